/*
 * Makes the printed text of tape cells, as whole tables of an alphabet's symbols or one cell at a
 * time.
 */
#include "tape/tape_cells.h"

namespace tesselite {

// Each symbol gets one character before it and two after, so a longest symbol of 1 gives cells of
// 4.
CellTexts::CellTexts(const std::vector<symbol_t>& symbols_i, std::size_t max_symbol_size_i)
    : symbols_(&symbols_i),
      width_(max_symbol_size_i + 3),
      tabled_(symbols_i.size() * (max_symbol_size_i + 3) <= TABLE__MAX_BYTES) {}

void CellTexts::make_tables(std::size_t side_i, Align align_i) const {
  const std::lock_guard lock(making_);
  // Another thread may have made the tables while this one waited for the lock.
  if (made_[side_i].load(std::memory_order_relaxed)) return;
  for (const bool under_head : {false, true}) {
    std::string& texts = tables_[side_i][under_head ? 1 : 0];
    texts.clear();
    texts.reserve(symbols_->size() * width_);
    for (const symbol_t& symbol : *symbols_) {
      const std::size_t padding = width_ - 3 - symbol.size();
      texts += under_head ? '[' : ' ';
      if (align_i == Align::right) texts.append(padding, ' ');
      texts += symbol;
      if (align_i == Align::left) texts.append(padding, ' ');
      texts += under_head ? "] " : "  ";
    }
  }
  // Set after both texts are complete, so a thread that reads true in tables() sees them whole.
  made_[side_i].store(true, std::memory_order_release);
}

void CellTexts::write_cell(Output& o, std::uint32_t symbol_i, bool under_head_i) const {
  o << (under_head_i ? '[' : ' ') << field((*symbols_)[symbol_i], width_ - 3)
    << (under_head_i ? "] " : "  ");
}

}  // namespace tesselite
