#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselite {

// The format's bounds: symbols are the digits, states the letters before the halting Z.
inline constexpr std::size_t STANDARD__MAX_SYMBOLS = 10;
inline constexpr std::size_t STANDARD__MAX_STATES = 25;
inline constexpr char STANDARD__HALT = 'Z';

// One rule of a one-tape machine: the digit written, 'L' or 'R', and the next state's
// letter ('A' for the first state, STANDARD__HALT to halt).
struct StandardRule {
  char write;
  char shift;
  char next;
  friend bool operator==(const StandardRule&, const StandardRule&) = default;
};

// A one-tape deterministic machine in the standard busy beaver text format: states A, B, ...
// (A starts), symbols 0, 1, ... (0 is the blank), at most one rule per state and symbol.
struct StandardMachine {
  std::size_t states = 0;
  std::size_t symbols = 0;
  // The rule of state s reading symbol d is rules[s * symbols + d]; none where the
  // machine has no rule.
  std::vector<std::optional<StandardRule>> rules;

  const std::optional<StandardRule>& rule(std::size_t state_i, std::size_t symbol_i) const {
    return rules[state_i * symbols + symbol_i];
  }
};

// The letter of state `index_i` (0 is A).
inline char state_letter(std::size_t index_i) {
  return char('A' + index_i);
}

// Reads a machine such as 1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA: per state, separated by '_',
// per symbol read, the symbol written, L or R and the next state, or --- for no rule.
// Returns false with the reason in `error_o` when `text_i` is no such machine.
bool parse_standard_machine(std::string_view text_i, StandardMachine& machine_o,
                            std::string& error_o);

// The machine in the standard text format.
std::string standard_text(const StandardMachine& machine_i);

}  // namespace tesselite
