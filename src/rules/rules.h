#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/check.h"
#include "common/compat.h"
#include "common/types.h"

namespace tesselite {

// One tape's part of a rule's right-hand side: the symbol to write and the head move
// ("L", "N" or "R").
using SymbolAndShift = std::pair<symbol_t, std::string>;

// A head text and a list of items of PARTS texts each, all in one heap block: the number
// of texts, where each of them ends, then their bytes. A rule record is then one block
// however many tapes it has, so a table of millions of rules stays small. Empty (no
// block) it has an empty head and no items. Intentionally copyable.
template <std::size_t PARTS>
class PackedTexts {
 public:
  PackedTexts() = default;
  // Packs `count_i` texts, text t being text_of_i(t): the head first, then the items'.
  // REQUIRES: count_i is 1 plus a multiple of PARTS.
  template <typename TextOf>
  PackedTexts(std::size_t count_i, TextOf text_of_i);
  PackedTexts(const PackedTexts& other_i) : block_(copy_of(other_i)) {}
  PackedTexts& operator=(const PackedTexts& other_i) {
    if (this != &other_i) block_ = copy_of(other_i);
    return *this;
  }
  PackedTexts(PackedTexts&&) noexcept = default;
  PackedTexts& operator=(PackedTexts&&) noexcept = default;

  std::string_view head() const { return block_ ? text(0) : std::string_view(); }
  // The number of items.
  std::size_t size() const { return block_ ? (block_[0] - 1) / PARTS : 0; }
  // REQUIRES: index_i < size(), part_i < PARTS.
  std::string_view part(std::size_t index_i, std::size_t part_i) const {
    return text(1 + index_i * PARTS + part_i);
  }

 private:
  std::string_view text(std::size_t t) const {
    const std::uint32_t* ends = block_.get() + 1;
    const char* bytes = reinterpret_cast<const char*>(ends + block_[0]);
    const std::uint32_t begin = t == 0 ? 0 : ends[t - 1];
    return {bytes + begin, ends[t] - begin};
  }
  static std::size_t words_for(std::size_t count, std::size_t bytes) {
    return 1 + count + (bytes + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);
  }
  static std::unique_ptr<std::uint32_t[]> copy_of(const PackedTexts& other) {
    if (!other.block_) return nullptr;
    const std::uint32_t count = other.block_[0];
    const std::size_t words = words_for(count, other.block_[count]);
    auto block = make_unique_for_overwrite<std::uint32_t[]>(words);
    std::memcpy(block.get(), other.block_.get(), words * sizeof(std::uint32_t));
    return block;
  }

  // [number of texts] [end of each text, counted from the first byte] [bytes]
  std::unique_ptr<std::uint32_t[]> block_;
};

template <std::size_t PARTS>
template <typename TextOf>
PackedTexts<PARTS>::PackedTexts(std::size_t count_i, TextOf text_of_i) {
  TM_ASSERT(count_i % PARTS == 1 % PARTS && count_i >= 1);
  std::size_t bytes = 0;
  for (std::size_t t = 0; t < count_i; ++t) bytes += std::string_view(text_of_i(t)).size();
  // A record comes from one line of a file, which the reader keeps far below 4 GiB.
  TM_ASSERT(bytes < UINT32_MAX && count_i < UINT32_MAX);
  block_ = make_unique_for_overwrite<std::uint32_t[]>(words_for(count_i, bytes));
  block_[0] = std::uint32_t(count_i);
  char* const first_byte = reinterpret_cast<char*>(block_.get() + 1 + count_i);
  std::size_t end = 0;
  for (std::size_t t = 0; t < count_i; ++t) {
    const std::string_view piece = text_of_i(t);
    if (!piece.empty()) std::memcpy(first_byte + end, piece.data(), piece.size());
    end += piece.size();
    block_[1 + t] = std::uint32_t(end);
  }
}

// The left-hand side of a rule: a state and the symbol read on each tape, tape 0 first.
class CurSituation {
 public:
  CurSituation() = default;
  CurSituation(const symbol_t& state_i, const std::vector<symbol_t>& cur_symbols_i);
  // From the fields of a transitions-file row: the state and the symbols read.
  static CurSituation of_fields(std::string_view state_i,
                                std::span<const std::string_view> symbols_i);

  symbol_t get_state() const { return symbol_t(cur_symbols_.head()); }
  symbol_t get_cur_symbol(std::size_t index_i) const;
  std::size_t get_total_symbols() const { return cur_symbols_.size(); }

  // The symbols as a rule line shows them: each left-aligned in `width_i`, then a blank.
  std::string symbols_text(std::size_t width_i) const;
  void append_symbols_text(std::string& text_io, std::size_t width_i) const;

  // The table's key order: the state, then tape by tape, by unsigned bytes.
  friend bool operator<(const CurSituation& inst1_i, const CurSituation& inst2_i);

 private:
  explicit CurSituation(PackedTexts<1> cur_symbols_i) : cur_symbols_(std::move(cur_symbols_i)) {}

  // The state as head, then one symbol per tape.
  PackedTexts<1> cur_symbols_;
};

// The right-hand side of a rule: the next state and, per tape, the symbol to write and
// the head move, tape 0 first.
class NextSituation {
 public:
  NextSituation() = default;
  NextSituation(const symbol_t& state_i,
                const std::vector<SymbolAndShift>& next_symbols_and_shifts_i);
  // From the fields of a transitions-file row: the next state, then the symbol and the
  // shift of each tape in turn.
  static NextSituation of_fields(std::string_view state_i,
                                 std::span<const std::string_view> symbols_and_shifts_i);

  symbol_t get_state() const { return symbol_t(next_symbols_and_shifts_.head()); }
  symbol_t get_next_symbol(std::size_t index_i) const;
  std::string get_shift(std::size_t index_i) const;
  std::size_t get_total_symbols() const { return next_symbols_and_shifts_.size(); }

  // The pairs as a rule line shows them: "(" symbol left-aligned in `width_i` ", " shift ") ".
  std::string symbols_and_shifts_text(std::size_t width_i) const;
  void append_symbols_and_shifts_text(std::string& text_io, std::size_t width_i) const;

 private:
  explicit NextSituation(PackedTexts<2> next_symbols_and_shifts_i)
      : next_symbols_and_shifts_(std::move(next_symbols_and_shifts_i)) {}

  // The next state as head, then a (symbol, shift) item per tape.
  PackedTexts<2> next_symbols_and_shifts_;
};

// Every rule of a machine: each left-hand side with its alternatives in transitions-file
// order. A key's position in this order is its rule number; an alternative's position in
// its list, from 1, is its sub-number.
using Transitions = std::map<CurSituation, std::vector<NextSituation>>;

}  // namespace tesselite
