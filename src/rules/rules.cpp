#include "rules/rules.h"

#include "common/check.h"

namespace tesselite {

namespace {

void append_left_aligned(std::string& text_io, const std::string& symbol, std::size_t width) {
  text_io += symbol;
  if (symbol.size() < width) text_io.append(width - symbol.size(), ' ');
}

}  // namespace

CurSituation::CurSituation(symbol_t state_i, std::vector<symbol_t> cur_symbols_i)
    : cur_state_(std::move(state_i)), cur_symbols_(std::move(cur_symbols_i)) {}

symbol_t CurSituation::get_cur_symbol(std::size_t index_i) const {
  TM_ASSERT(index_i < cur_symbols_.size());
  return cur_symbols_[index_i];
}

std::string CurSituation::symbols_text(std::size_t width_i) const {
  std::string text;
  for (const symbol_t& symbol : cur_symbols_) {
    append_left_aligned(text, symbol, width_i);
    text += ' ';
  }
  return text;
}

// std::string compares its bytes as unsigned values, a prefix before the longer string.
bool operator<(const CurSituation& inst1_i, const CurSituation& inst2_i) {
  if (inst1_i.cur_state_ != inst2_i.cur_state_) return inst1_i.cur_state_ < inst2_i.cur_state_;
  TM_ASSERT(inst1_i.cur_symbols_.size() == inst2_i.cur_symbols_.size());
  for (std::size_t k = 0; k < inst1_i.cur_symbols_.size(); ++k) {
    if (inst1_i.cur_symbols_[k] != inst2_i.cur_symbols_[k]) {
      return inst1_i.cur_symbols_[k] < inst2_i.cur_symbols_[k];
    }
  }
  return false;
}

NextSituation::NextSituation(symbol_t state_i,
                             std::vector<SymbolAndShift> next_symbols_and_shifts_i)
    : next_state_(std::move(state_i)),
      next_symbols_and_shifts_(std::move(next_symbols_and_shifts_i)) {}

symbol_t NextSituation::get_next_symbol(std::size_t index_i) const {
  TM_ASSERT(index_i < next_symbols_and_shifts_.size());
  return next_symbols_and_shifts_[index_i].first;
}

std::string NextSituation::get_shift(std::size_t index_i) const {
  TM_ASSERT(index_i < next_symbols_and_shifts_.size());
  return next_symbols_and_shifts_[index_i].second;
}

std::string NextSituation::symbols_and_shifts_text(std::size_t width_i) const {
  std::string text;
  for (const SymbolAndShift& pair : next_symbols_and_shifts_) {
    text += '(';
    append_left_aligned(text, pair.first, width_i);
    text += ", ";
    text += pair.second;
    text += ") ";
  }
  return text;
}

}  // namespace tesselite
