#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/types.h"

namespace tesselite {

// One tape's part of a rule's right-hand side: the symbol to write and the head move
// ("L", "N" or "R").
using SymbolAndShift = std::pair<symbol_t, std::string>;

// The left-hand side of a rule: a state and the symbol read on each tape, tape 0 first.
class CurSituation {
 public:
  CurSituation() = default;
  CurSituation(symbol_t state_i, std::vector<symbol_t> cur_symbols_i);

  symbol_t get_state() const { return cur_state_; }
  symbol_t get_cur_symbol(std::size_t index_i) const;
  std::size_t get_total_symbols() const { return cur_symbols_.size(); }

  // The symbols as a rule line shows them: each left-aligned in `width_i`, then a blank.
  std::string symbols_text(std::size_t width_i) const;

  // The table's key order: the state, then tape by tape, by unsigned bytes.
  friend bool operator<(const CurSituation& inst1_i, const CurSituation& inst2_i);

 private:
  symbol_t cur_state_;
  std::vector<symbol_t> cur_symbols_;
};

// The right-hand side of a rule: the next state and, per tape, the symbol to write and
// the head move, tape 0 first.
class NextSituation {
 public:
  NextSituation() = default;
  NextSituation(symbol_t state_i, std::vector<SymbolAndShift> next_symbols_and_shifts_i);

  symbol_t get_state() const { return next_state_; }
  symbol_t get_next_symbol(std::size_t index_i) const;
  std::string get_shift(std::size_t index_i) const;
  std::size_t get_total_symbols() const { return next_symbols_and_shifts_.size(); }

  // The pairs as a rule line shows them: "(" symbol left-aligned in `width_i` ", " shift ") ".
  std::string symbols_and_shifts_text(std::size_t width_i) const;

 private:
  symbol_t next_state_;
  std::vector<SymbolAndShift> next_symbols_and_shifts_;
};

// Every rule of a machine: each left-hand side with its alternatives in transitions-file
// order. A key's position in this order is its rule number; an alternative's position in
// its list, from 1, is its sub-number.
using Transitions = std::map<CurSituation, std::vector<NextSituation>>;

}  // namespace tesselite
