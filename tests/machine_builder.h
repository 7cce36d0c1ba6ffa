#pragma once

// The one way tests build machines: from a definition as symbol lists and a rules table, or
// as short texts, with the compiled form's invariants checked after every build of a valid
// machine; and a run of one input-words set that keeps its result.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rule_texts.h"
#include "rules/rules.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {

// A machine definition.
struct MachineDefinition {
  std::uint32_t tapes = 1;
  std::vector<symbol_t> initial_states;
  std::vector<symbol_t> halting_states;
  std::vector<symbol_t> internal_states;
  std::vector<symbol_t> empty_symbols;
  std::vector<symbol_t> internal_symbols;
  std::vector<symbol_t> input_symbols;
  Transitions rules;
};

// A machine as the texts of its files: names separated by blanks, one rule text per
// alternative as transitions_of() reads them.
struct MachineTexts {
  std::uint32_t tapes = 1;
  std::string initial = "q0";
  std::string halting = "qf";
  std::string internal = "q1";
  std::string empty_symbols = "B";
  std::string internal_symbols = "x";
  std::string input_symbols = "a b";
  std::vector<std::string> rules;

  MachineDefinition definition() const {
    return {tapes,
            fields_of(initial),
            fields_of(halting),
            fields_of(internal),
            fields_of(empty_symbols),
            fields_of(internal_symbols),
            fields_of(input_symbols),
            transitions_of(rules)};
  }
};

// What holds of the compiled form of every valid machine: its tables agree in size, every id
// names a state or symbol, and the index finds every rule under its own left-hand side.
inline void expect_compiled_invariants(const NondeterministicTuringMachine& machine_i) {
  const CompiledMachine& c = machine_i.compiled();
  const std::size_t states = machine_i.get_all_states().size();
  const std::size_t symbols = machine_i.tape(0).alphabets().full_.size();
  EXPECT_EQ(c.tapes_, machine_i.number_of_tapes());
  EXPECT_TRUE(c.cell_bytes_ == 1 || c.cell_bytes_ == 2 || c.cell_bytes_ == 4);
  EXPECT_LE(symbols, std::size_t(1) << (8 * std::min<std::size_t>(c.cell_bytes_, 7)));
  EXPECT_EQ(c.rules(), machine_i.transitions().size());
  ASSERT_FALSE(c.first_alternative_.empty());
  EXPECT_EQ(c.first_alternative_.back(), c.next_states_.size());
  EXPECT_EQ(c.writes_.size(), c.next_states_.size() * c.tapes_);
  EXPECT_EQ(c.halting_.size(), states);
  EXPECT_EQ(c.is_blank_.size(), symbols);
  EXPECT_LT(c.initial_state_, states);
  EXPECT_LT(c.blank_id_, symbols);
  bool branching = false;
  for (std::size_t r = 0; r < c.rules(); ++r) {
    EXPECT_LT(c.first_alternative_[r], c.first_alternative_[r + 1]) << "rule " << r;
    branching = branching || c.alternatives(std::uint32_t(r)) > 1;
  }
  EXPECT_EQ(c.nondeterministic_, branching);
  EXPECT_EQ(machine_i.is_actually_nondeterministic(), branching);
  for (const std::uint32_t state : c.next_states_) EXPECT_LT(state, states);
  for (const TapeWrite& write : c.writes_) EXPECT_LT(write.symbol_id_, symbols);
  std::unordered_map<std::string, std::uint32_t> state_ids;
  const std::vector<symbol_t> all_states = machine_i.get_all_states();
  for (std::size_t i = all_states.size(); i-- > 0;) state_ids[all_states[i]] = std::uint32_t(i);
  std::vector<std::uint32_t> heads(c.tapes_);
  std::uint32_t rule = 0;
  for (const auto& [lhs, alternatives] : machine_i.transitions()) {
    const auto state = state_ids.find(lhs.get_state());
    ASSERT_NE(state, state_ids.end());
    for (std::size_t j = 0; j < c.tapes_; ++j) {
      heads[j] = machine_i.tape(j).symbol_id(lhs.get_cur_symbol(j));
    }
    EXPECT_EQ(c.rule_index_.find(state->second, heads.data()), rule);
    EXPECT_EQ(c.alternatives(rule), alternatives.size());
    ++rule;
  }
}

// Builds the machine; its definition printout goes to the output in use.
inline std::unique_ptr<NondeterministicTuringMachine> build_machine(
    const MachineDefinition& m, const FileData& descr_i = {}, const std::string& caption_i = "") {
  auto machine = std::make_unique<NondeterministicTuringMachine>(
      m.tapes, descr_i, m.initial_states, m.halting_states, m.internal_states, m.empty_symbols,
      m.internal_symbols, m.input_symbols, m.rules, caption_i);
  if (machine->get_check_results()) expect_compiled_invariants(*machine);
  return machine;
}

inline std::unique_ptr<NondeterministicTuringMachine> build_machine(const MachineTexts& m) {
  return build_machine(m.definition());
}

// An input-words set, one text per row (tape), symbols separated by blanks.
inline FileData words_of(const std::vector<std::string>& rows_i) {
  FileData data;
  for (const std::string& row : rows_i) data.push_back(row_of(row));
  return data;
}

}  // namespace tesselite
