#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/check.h"
#include "common/types.h"
#include "tape/tape_cells.h"

namespace tesselite {

// Which semi-tape holds a logical cell, and the cell's index in it.
struct ActualLocation {
  enum class SemiTape : std::uint8_t { left, right };
  SemiTape actual_semi_tape_;
  std::size_t actual_position_;
};

// Hashes any text form of a symbol, so look-ups take a view without making a string.
struct SymbolHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view symbol) const {
    return std::hash<std::string_view>{}(symbol);
  }
};

// The three alphabets of a tape and the look-ups over them, shared by every copy of it.
// A symbol's id is its first position in the full alphabet (empty, input, internal).
struct Alphabets {
  Alphabets(std::vector<symbol_t> empty_symbols, std::vector<symbol_t> internal,
            std::vector<symbol_t> input);

  // Bits of `kinds_`: the alphabets a symbol belongs to.
  static constexpr std::uint8_t EMPTY__KIND = 1, INPUT__KIND = 2, INTERNAL__KIND = 4;

  std::vector<symbol_t> empty_symbols_;
  std::vector<symbol_t> internal_;
  std::vector<symbol_t> input_;
  std::vector<symbol_t> full_;
  std::unordered_map<symbol_t, std::uint32_t, SymbolHash, std::equal_to<>> id_of_;
  std::vector<std::uint32_t> id_at_;    // by position in full_: the id of the symbol there
  std::vector<std::uint8_t> kinds_;     // by symbol id
  std::vector<std::uint8_t> is_blank_;  // by symbol id: 1 for an empty symbol
  // By byte: the id of the one-byte symbol of that byte, or UINT32_MAX; most alphabets are
  // of such symbols, and a long input word is looked up symbol by symbol.
  std::uint32_t one_byte_id_[256];
  // The length of the longest symbol: the width of a printed cell.
  std::size_t max_symbol_size_ = 0;
  // The symbol that fills every new cell: the first empty symbol.
  std::uint32_t blank_id_ = 0;
};

// One tape of a machine: cells on both sides of the origin, a head, and the cells the
// head has used. Intentionally copyable: copies share the alphabets and hold each cell as
// a symbol id. The machine keeps one per tape as the model of its runs, whose
// configurations hold their tapes packed (see TapeLayout).
class Tape {
 public:
  // A symbol id that no alphabet holds.
  static constexpr std::uint32_t NO__SYMBOL = UINT32_MAX;
  // The most cells a semi-tape may hold: positions are 32-bit.
  static constexpr std::size_t SEMI_TAPE__MAX_CELLS = INT32_MAX;

  // Checks the alphabets (printing what it finds) and measures the widest symbol.
  Tape(const std::vector<symbol_t>& empty_symbols_alphabet_i,
       const std::vector<symbol_t>& internal_alphabet_i,
       const std::vector<symbol_t>& input_alphabet_i);

  bool get_check_results() const { return check_results_; }
  std::size_t get_max_symbol_size() const { return max_symbol_size_; }

  // Head to cell 0, no cells, no visits; the alphabets stay.
  void clear_tape();
  // REQUIRES: a cleared tape, 0 <= init_pos_i < input_words_i.size().
  void set_input(const std::vector<symbol_t>& input_words_i, std::int32_t init_pos_i);

  ActualLocation get_actual_location() const;
  std::size_t get_actual_position() const { return get_actual_location().actual_position_; }
  bool actual_semi_tape_is_right() const { return layout_.logical_position_ >= 0; }
  bool actual_semi_tape_is_left() const { return layout_.logical_position_ < 0; }
  std::int32_t get_logical_position() const { return layout_.logical_position_; }
  std::size_t get_left_semi_tape_size() const { return layout_.left_semi_tape_size(); }
  std::size_t get_right_semi_tape_size() const { return layout_.right_semi_tape_size(); }

  static bool is_valid_shift(std::string_view shift_i);
  // REQUIRES: is_valid_shift(shift_i).
  static Shift to_shift(std::string_view shift_i);
  void shift_head(std::string_view shift_i);
  void shift_head(Shift shift_i);

  symbol_t get_head_symbol() const;
  std::uint32_t get_head_symbol_id() const { return cells_[head_cell()]; }
  void set_head_symbol(const symbol_t& symbol_i);
  // REQUIRES: symbol_id_i is the id of a symbol of this tape.
  void set_head_symbol_id(std::uint32_t symbol_id_i) { cells_[head_cell()] = symbol_id_i; }

  // The content without its blank ends.
  std::vector<symbol_t> get_output_word() const;
  std::size_t get_output_word_size() const;
  std::size_t get_total_visited_cells() const;

  // Writes the cells on one line, the head's cell between brackets.
  void show_tape() const;

  bool is_empty_symbol(std::string_view symbol_i) const;
  bool is_input_symbol(std::string_view symbol_i) const;
  bool is_internal_symbol(std::string_view symbol_i) const;
  bool is_valid_symbol(std::string_view symbol_i) const;
  // The id of a symbol of this tape, or NO__SYMBOL.
  std::uint32_t symbol_id(std::string_view symbol_i) const;
  const symbol_t& symbol_text(std::uint32_t symbol_id_i) const {
    return alphabets_->full_[symbol_id_i];
  }
  const Alphabets& alphabets() const { return *alphabets_; }
  // The cells from the leftmost to the rightmost, and where they lie.
  const std::uint32_t* cells() const { return cells_.data() + layout_.begin_; }
  const TapeLayout& layout() const { return layout_; }

  // Empty symbols, then input symbols, then internal symbols.
  std::vector<symbol_t> get_full_alphabet() const { return alphabets_->full_; }
  // Reports every fault of the alphabets; keeps no state.
  bool check_alphabets() const;
  void show_alphabets() const;

 private:
  void set_max_symbol_size();
  std::size_t head_cell() const {
    TM_ASSERT(layout_.head_index() < std::size_t(layout_.begin_) + layout_.size_);
    return layout_.head_index();
  }
  bool has_kind(std::string_view symbol_i, std::uint8_t kind) const;
  // Makes room for one more cell on each side, keeping the cells where they are logically.
  void grow_region();

  std::shared_ptr<const Alphabets> alphabets_;
  // The region of cells that layout_ describes.
  std::vector<std::uint32_t> cells_;
  TapeLayout layout_;
  std::uint32_t max_symbol_size_ = 0;
  bool check_results_ = false;
};

}  // namespace tesselite
