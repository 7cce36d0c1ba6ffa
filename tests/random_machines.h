#pragma once

// Random machine definitions and input words for the tests that run many machines, and the
// text of a definition for a failure message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "machine_builder.h"
#include "rules/rules.h"
#include "turing-m/machine.h"

namespace tesselite {

inline std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
  return text;
}

// Rows of fields as the lines of a states or alphabet file.
inline std::string lines_of(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const std::vector<std::string>& row : rows) text += joined(row) + "\n";
  return text;
}

// The rules as the lines of a transitions file, one per alternative.
inline std::string transitions_file(const MachineDefinition& m) {
  std::string text;
  for (const auto& [lhs, alternatives] : m.rules) {
    for (const NextSituation& rhs : alternatives) {
      text += lhs.get_state();
      for (std::size_t j = 0; j < lhs.get_total_symbols(); ++j) text += " " + lhs.get_cur_symbol(j);
      text += " " + rhs.get_state();
      for (std::size_t j = 0; j < rhs.get_total_symbols(); ++j) {
        text += " " + rhs.get_next_symbol(j) + " " + rhs.get_shift(j);
      }
      text += "\n";
    }
  }
  return text;
}

// The definition, its rules written as transitions_of() reads them, one per alternative
// and each with its rule number.
inline std::string describe(const MachineDefinition& m) {
  std::ostringstream text;
  text << "tapes " << m.tapes << "\ninitial states  : " << joined(m.initial_states)
       << "\nhalting states  : " << joined(m.halting_states)
       << "\ninternal states : " << joined(m.internal_states)
       << "\nempty symbols   : " << joined(m.empty_symbols)
       << "\ninternal symbols: " << joined(m.internal_symbols)
       << "\ninput symbols   : " << joined(m.input_symbols) << '\n';
  std::size_t rule_no = 0;
  for (const auto& [lhs, alternatives] : m.rules) {
    for (const NextSituation& rhs : alternatives) {
      text << "  \"" << lhs.get_state();
      for (std::size_t j = 0; j < lhs.get_total_symbols(); ++j) {
        text << ' ' << lhs.get_cur_symbol(j);
      }
      text << " -> " << rhs.get_state();
      for (std::size_t j = 0; j < rhs.get_total_symbols(); ++j) {
        text << ' ' << rhs.get_next_symbol(j) << ' ' << rhs.get_shift(j);
      }
      text << "\",  // Rule#" << rule_no << '\n';
    }
    ++rule_no;
  }
  return text.str();
}

inline std::string describe(const FileData& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    text += "Tape#" + std::to_string(i) + " : " + joined(words[i].strings()) + "\n";
  }
  return text;
}

// Builds the machine with its definition printout kept out of the test's output.
inline std::unique_ptr<NondeterministicTuringMachine> build(const MachineDefinition& m) {
  CapturedOutput definition_printout;
  return build_machine(m);
}

// Random machines and input words

class Generator {
  using names = std::vector<symbol_t>;

 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  MachineDefinition machine() {
    MachineDefinition m;
    m.tapes = std::uint32_t(between(1, 3));
    // Half of the machines have names where one is a prefix of another or where byte
    // order differs from number order.
    const bool plain = between(0, 1) == 0;
    m.empty_symbols = first_of(plain ? names{"B", "C"} : names{"B", "BB"}, between(1, 2));
    m.input_symbols = first_of(plain ? names{"a", "b", "c"} : names{"a", "ab", "A"}, between(1, 3));
    m.internal_symbols = first_of(plain ? names{"x", "y"} : names{"x1", "x"}, between(0, 2));
    m.initial_states = first_of(plain ? names{"s0", "s1"} : names{"q10", "q2"}, between(1, 2));
    m.halting_states = {plain ? "h" : "Q"};
    m.internal_states =
        first_of(plain ? names{"p0", "p1", "p2"} : names{"q", "q1", "qq"}, between(1, 3));
    const symbol_t& halt = m.halting_states.front();

    std::vector<symbol_t> tape_symbols = m.empty_symbols;
    tape_symbols.insert(tape_symbols.end(), m.input_symbols.begin(), m.input_symbols.end());
    tape_symbols.insert(tape_symbols.end(), m.internal_symbols.begin(), m.internal_symbols.end());
    std::vector<symbol_t> from_states = m.initial_states;
    from_states.insert(from_states.end(), m.internal_states.begin(), m.internal_states.end());

    // The share of left-hand sides that get a rule (the others are dead ends), how often
    // a rule has more than one alternative, and how often an alternative halts.
    const int coverage = pick<int>({30, 60, 85, 100});
    const int nondeterminism = pick<int>({0, 0, 10, 25, 50});
    const int halting = pick<int>({3, 10, 25});
    const std::vector<std::string> shifts = {"L", "N", "R"};
    std::size_t left_hand_sides = from_states.size();
    for (std::uint32_t j = 0; j < m.tapes; ++j) left_hand_sides *= tape_symbols.size();
    for (std::size_t n = 0; n < left_hand_sides; ++n) {
      if (between(1, 100) > coverage) continue;
      // n counts through every state and every combination of symbols read.
      const symbol_t state = from_states[n % from_states.size()];
      std::vector<symbol_t> read;
      for (std::size_t rest = n / from_states.size(); read.size() < m.tapes;
           rest /= tape_symbols.size()) {
        read.push_back(tape_symbols[rest % tape_symbols.size()]);
      }
      const int alternatives = between(1, 100) <= nondeterminism ? between(2, 3) : 1;
      std::vector<NextSituation>& rule = m.rules[CurSituation(state, read)];
      for (int k = 0; k < alternatives; ++k) {
        std::vector<SymbolAndShift> writes;
        for (std::uint32_t j = 0; j < m.tapes; ++j) {
          writes.emplace_back(pick(tape_symbols), pick(shifts));
        }
        rule.push_back(
            NextSituation(between(1, 100) <= halting ? halt : pick(from_states), writes));
      }
    }
    // A machine needs at least one rule.
    if (m.rules.empty()) {
      m.rules[CurSituation(m.initial_states.front(), std::vector<symbol_t>(m.tapes, "B"))]
          .push_back(NextSituation(halt, std::vector<SymbolAndShift>(m.tapes, {"B", "N"})));
    }
    return m;
  }

  FileData input_words(const MachineDefinition& m) {
    std::vector<symbol_t> word_symbols = m.input_symbols;
    word_symbols.insert(word_symbols.end(), m.empty_symbols.begin(), m.empty_symbols.end());
    FileData words;
    for (std::uint32_t i = 0; i < m.tapes; ++i) {
      FileRow word;
      const int length = between(1, 5);
      for (int k = 0; k < length; ++k) word.push_back(pick(word_symbols));
      if (between(1, 3) == 1) word.insert(word.begin() + between(0, length - 1), "-");
      words.push_back(word);
    }
    return words;
  }

  std::size_t configuration_limit() { return std::size_t(between(200, 2000)); }

 private:
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  template <typename T>
  T pick(const std::vector<T>& items) {
    return items[std::size_t(between(0, int(items.size()) - 1))];
  }

  static names first_of(const names& items, int count) {
    return {items.begin(), items.begin() + count};
  }

  std::mt19937 random_;
};

}  // namespace tesselite
