#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/check.h"
#include "common/output.h"
#include "common/types.h"

namespace tesselite {

// A head move: one cell to the left, none, or one cell to the right.
enum class Shift : std::uint8_t { left, none, right };

// Where one tape's cells lie in a region of cells, where its head stands and which cells
// it has used. The cells run from the leftmost to the rightmost, region[begin_] to
// region[begin_ + size_ - 1]; logical cell p is region[begin_ + origin_ + p].
struct TapeLayout {
  // Where the region starts, in bytes from the start of the block that holds it (a
  // configuration's block; unused by a stand-alone tape).
  std::uint32_t region_offset_ = 0;
  // The cells the region has room for.
  std::uint32_t capacity_ = 0;
  std::uint32_t begin_ = 0;
  std::uint32_t size_ = 0;
  // The size of the left semi-tape (cells -1, -2, ...).
  std::uint32_t origin_ = 0;
  std::int32_t logical_position_ = 0;
  // The used cells always form one interval (the head moves one cell at a time from a
  // cell of the word); first > last when no cell is used.
  std::int32_t first_visited_cell_ = 0;
  std::int32_t last_visited_cell_ = -1;

  std::size_t head_index() const {
    return std::size_t(begin_) + std::size_t(std::int64_t(origin_) + logical_position_);
  }
  std::size_t left_semi_tape_size() const { return origin_; }
  std::size_t right_semi_tape_size() const { return size_ - origin_; }
  std::size_t visited_cells() const {
    if (first_visited_cell_ > last_visited_cell_) return 0;
    return std::size_t(std::int64_t(last_visited_cell_) - first_visited_cell_ + 1);
  }
  // Whether a move along `shift_i` could add a cell where the region has no room left.
  bool needs_room_for(Shift shift_i) const {
    if (shift_i == Shift::right) return begin_ + size_ == capacity_;
    if (shift_i == Shift::left) return begin_ == 0;
    return false;
  }
};

// What a head move needs to know of a tape's alphabet.
template <typename Cell>
struct BlankCells {
  Cell blank_;                    // the symbol of every new cell: the first empty symbol
  const std::uint8_t* is_blank_;  // by symbol id: 1 for every empty symbol
};

// Moves the head, adding the new cell past an end and dropping one left-behind blank on
// an inward step (none when crossing the origin), and counts the visit.
// REQUIRES: !layout_io.needs_room_for(shift_i).
template <typename Cell>
inline void move_head(TapeLayout& layout_io, Cell* region_io, Shift shift_i,
                      BlankCells<Cell> blanks_i) {
  TapeLayout& t = layout_io;
  if (shift_i == Shift::right) {
    TM_ASSERT(t.logical_position_ < INT32_MAX);
    ++t.logical_position_;
    if (t.logical_position_ < 0) {
      // Back towards the origin within the left semi-tape.
      TM_ASSERT(t.head_index() > t.begin_);
      if (blanks_i.is_blank_[region_io[t.begin_]] != 0) {
        ++t.begin_;
        --t.size_;
        --t.origin_;
      }
    } else if (std::size_t(t.logical_position_) == t.right_semi_tape_size()) {
      TM_ASSERT(t.begin_ + t.size_ < t.capacity_);
      region_io[t.begin_ + t.size_] = blanks_i.blank_;
      ++t.size_;
    }
  } else if (shift_i == Shift::left) {
    TM_ASSERT(t.logical_position_ > INT32_MIN + 1);
    --t.logical_position_;
    if (t.logical_position_ >= 0) {
      // Back towards the origin within the right semi-tape.
      TM_ASSERT(t.head_index() + 1 < std::size_t(t.begin_) + t.size_);
      if (blanks_i.is_blank_[region_io[t.begin_ + t.size_ - 1]] != 0) --t.size_;
    } else if (std::size_t(-std::int64_t(t.logical_position_) - 1) == t.origin_) {
      TM_ASSERT(t.begin_ > 0);
      --t.begin_;
      region_io[t.begin_] = blanks_i.blank_;
      ++t.size_;
      ++t.origin_;
    }
  }
  t.first_visited_cell_ = std::min(t.first_visited_cell_, t.logical_position_);
  t.last_visited_cell_ = std::max(t.last_visited_cell_, t.logical_position_);
}

// Where the written word lies among the cells: from the first to past the last non-blank.
struct WordBounds {
  std::size_t first_;
  std::size_t end_;
};

template <typename Cell>
WordBounds output_word_bounds(const Cell* cells_i, std::size_t size_i,
                              const std::uint8_t* is_blank_i) {
  std::size_t first = 0;
  std::size_t end = size_i;
  while (first != end && is_blank_i[cells_i[first]] != 0) ++first;
  while (end != first && is_blank_i[cells_i[end - 1]] != 0) --end;
  return {first, end};
}

template <typename Cell>
std::size_t output_word_size(const Cell* cells_i, std::size_t size_i,
                             const std::uint8_t* is_blank_i) {
  const WordBounds word = output_word_bounds(cells_i, size_i, is_blank_i);
  return word.end_ - word.first_;
}

// Every printed cell of an alphabet: " sym  " or "[sym] ", the symbol padded to the width
// of the longest. Texts are made when first needed, for the alignment in use; for long
// symbols, whose table would be large, each cell is written as it is printed.
class CellTexts {
 public:
  // REQUIRES: the symbols outlive this object.
  CellTexts(const std::vector<symbol_t>& symbols_i, std::size_t max_symbol_size_i);

  // Writes one tape line's cells, the one at `head_i` between brackets, padding on the
  // side the output chose last; does not end the line.
  template <typename Cell>
  void show_cells(Output& o, const Cell* cells_i, std::size_t size_i, std::size_t head_i) const;
  CellTexts(const CellTexts&) = delete;
  CellTexts& operator=(const CellTexts&) = delete;

 private:
  // A table larger than this is not made; its cells are written one by one instead.
  static constexpr std::size_t TABLE__MAX_BYTES = std::size_t(1) << 20;

  // The tables of one alignment, made on first use, once, whichever thread asks.
  const std::string* tables(Align align_i) const {
    const std::size_t side = align_i == Align::left ? 0 : 1;
    if (!made_[side].load(std::memory_order_acquire)) make_tables(side, align_i);
    return tables_[side];
  }
  void make_tables(std::size_t side_i, Align align_i) const;
  void write_cell(Output& o, std::uint32_t symbol_i, bool under_head_i) const;

  const std::vector<symbol_t>* symbols_;
  std::size_t width_;
  bool tabled_;
  // By alignment (left, right), then whether the head is on the cell: the texts of all
  // symbols one after another, width_ characters each, in symbol id order.
  mutable std::string tables_[2][2];
  mutable std::atomic<bool> made_[2] = {false, false};
  mutable std::mutex making_;
};

// Copies the text of every cell, `width_i` characters each, from `texts_i`.
template <typename Cell>
inline void copy_cell_texts(char* __restrict text_o, const char* __restrict texts_i,
                            const Cell* __restrict cells_i, std::size_t size_i,
                            std::size_t width_i) {
  // One-character symbols are the common case: a copy of known size is a single move.
  if (width_i == 4) {
    for (std::size_t i = 0; i < size_i; ++i) {
      std::memcpy(text_o + 4 * i, texts_i + 4 * std::size_t(cells_i[i]), 4);
    }
  } else {
    for (std::size_t i = 0; i < size_i; ++i) {
      std::memcpy(text_o + width_i * i, texts_i + width_i * std::size_t(cells_i[i]), width_i);
    }
  }
}

template <typename Cell>
void CellTexts::show_cells(Output& o, const Cell* cells_i, std::size_t size_i,
                           std::size_t head_i) const {
  TM_ASSERT(head_i < size_i);
  if (!tabled_ || width_ > Output::CAPACITY) {
    for (std::size_t i = 0; i < size_i; ++i) write_cell(o, cells_i[i], i == head_i);
    return;
  }
  const std::string* const tables = this->tables(o.align());
  // A long tape goes out in blocks of as many cells as the output holds at once.
  const std::size_t block_cells = Output::CAPACITY / width_;
  for (std::size_t first = 0; first < size_i; first += block_cells) {
    const std::size_t cells = std::min(block_cells, size_i - first);
    char* text = o.room(cells * width_);
    copy_cell_texts(text, tables[0].data(), cells_i + first, cells, width_);
    if (head_i >= first && head_i - first < cells) {
      std::memcpy(text + width_ * (head_i - first),
                  tables[1].data() + width_ * std::size_t(cells_i[head_i]), width_);
    }
    o.advance(cells * width_);
  }
}

}  // namespace tesselite
