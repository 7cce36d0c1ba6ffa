#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/types.h"
#include "rules/rules.h"
#include "step/compiled_machine.h"
#include "tape/tape.h"

namespace tesselite {

// A multi-tape nondeterministic Turing machine's definition: checked, compiled and printed
// when it is built, and never changed after. Its runs (computation.h) only read it, so one
// definition serves every input-words set of a row at once, on any number of threads.
class NondeterministicTuringMachine {
 public:
  NondeterministicTuringMachine(std::uint32_t number_of_tapes_i, FileData descr_i,
                                std::vector<symbol_t> initial_states_i,
                                std::vector<symbol_t> halting_states_i,
                                std::vector<symbol_t> internal_states_i,
                                const std::vector<symbol_t>& empty_symbols_alphabet_i,
                                const std::vector<symbol_t>& internal_alphabet_i,
                                const std::vector<symbol_t>& input_alphabet_i,
                                Transitions transitions_i, const std::string& caption_i);
  NondeterministicTuringMachine(const NondeterministicTuringMachine&) = delete;
  NondeterministicTuringMachine& operator=(const NondeterministicTuringMachine&) = delete;

  bool get_check_results() const { return check_results_; }
  bool is_actually_nondeterministic() const { return actually_nondeterministic_; }

  bool is_initial_state(std::string_view state_i) const;
  bool is_halting_state(std::string_view state_i) const;
  bool is_internal_state(std::string_view state_i) const;
  bool is_state(std::string_view state_i) const;
  // Initial, then halting, then internal states.
  std::vector<symbol_t> get_all_states() const { return all_states_; }
  const symbol_t& state_name(std::uint32_t state_id_i) const { return all_states_[state_id_i]; }

  // Validates a set, taking the first head-start marker out of each word it examines
  // and recording the start positions.
  bool check_input_words(FileData& input_words_io, std::vector<std::int32_t>& init_pos_o) const;
  // Shows a set's words and head positions under a heading that starts with `label_i`.
  void show_input_words(const FileData& input_words_i, const std::vector<std::int32_t>& init_pos_i,
                        std::string_view label_i) const;
  // The tape `tape_i` of the definition, with its alphabets.
  const Tape& tape(std::size_t tape_i) const { return init_tapes_[tape_i]; }

  // The rule lines of rule `rule_no_i`: all alternatives for subno_i -1, else alternative
  // subno_i alone (empty when it has fewer).
  std::string get_rule_text(std::size_t rule_no_i, int subno_i) const;
  // The rule line of alternative `k_i` (from 1) of rule `rule_no_i`, no line end: its ready
  // text when there is one, else built in `scratch_io` (and then good until its next use).
  std::string_view rule_line(std::size_t rule_no_i, std::size_t k_i, std::string& scratch_io) const;
  // Ready applied-rule texts are kept while they take at most this many bytes in all: a
  // step's lines are then plain copies. A larger set (very many rules, or names that pad
  // every line out to their length) builds each text when it is printed instead.
  static constexpr std::size_t APPLIED_RULES__MAX_READY_BYTES = std::size_t(64) << 20;

  void show_definition() const;
  // Whether building it wrote nothing but its definition printout, so that
  // show_definition() stands for building it again.
  bool wrote_only_its_definition() const;
  // Keeps ready applied-rule texts only while they take at most `limit_i` bytes, so tests
  // can reach the texts built when printed.
  void set_ready_rule_texts_limit(std::size_t limit_i);
  const symbol_t& symbol_text(std::uint32_t symbol_id_i) const {
    return init_tapes_.front().symbol_text(symbol_id_i);
  }
  const Transitions& transitions() const { return transitions_; }
  std::size_t number_of_tapes() const { return init_tapes_.size(); }
  // What a run reads of a valid machine. REQUIRES: get_check_results().
  const CompiledMachine& compiled() const { return compiled_; }
  const CellTexts& cell_texts() const { return *cell_texts_; }
  // " -----\n\tState  : <state>\nTape#0 : ": the end of a configuration's heading line, its
  // state and the first tape's label. REQUIRES: make_trace_texts() was called.
  std::string_view trace_state_line(std::uint32_t state_id_i) const {
    return state_lines_[state_id_i];
  }
  // Makes the texts the trace reads, on the first call from any thread: most runs show no
  // configuration, and a machine of many states would make them for nothing.
  void make_trace_texts() const;

 private:
  static constexpr std::uint32_t NO__RULE = CompiledMachine::NO__RULE;

  bool check_states() const;
  bool check_tapes_alphabets() const;
  bool check_transitions() const;
  void check_rule(std::size_t rule_no_i, const CurSituation& lhs_i,
                  const std::vector<NextSituation>& alternatives_i, bool& result_io) const;
  void detect_nondeterminism();
  void compile_rules();
  // Fills applied_rule_texts_, or leaves it empty when the texts would take more than
  // `limit_i` bytes.
  void prepare_applied_rule_texts(std::size_t limit_i);
  std::uint32_t state_id(std::string_view state_i) const;
  // The slot of state_slots_ that holds the name of hash `hash_i`, or the empty one where
  // it would go.
  std::size_t state_slot(std::string_view state_i, std::size_t hash_i) const;
  // The id of a name, or NO__STATE.
  std::uint32_t find_state(std::string_view state_i) const;
  bool has_state_kind(std::string_view state_i, std::uint8_t kind_i) const;

  void show_descr() const;
  void show_states() const;
  void show_alphabet_definition() const;
  void show_transitions() const;
  // Appends the rule line of alternative `k_i` (from 1) of rule `rule_no_i`, no line end.
  void append_rule_line(std::string& text_io, std::size_t rule_no_i, std::size_t k_i) const;
  bool actually_nondeterministic_ = false;
  FileData descr_;
  std::vector<symbol_t> initial_states_;
  std::vector<symbol_t> halting_states_;
  std::vector<symbol_t> internal_states_;
  Transitions transitions_;
  bool check_results_ = true;
  std::vector<Tape> init_tapes_;
  std::size_t max_state_size_ = 0;
  std::size_t max_symbol_size_ = 0;

  // Look-ups built once from the definition.
  std::vector<symbol_t> all_states_;
  // The index of the state names: open addressing over all_states_, at most half full.
  // A slot holds the id of a name (its first position in all_states_) or NO__STATE.
  static constexpr std::uint32_t NO__STATE = UINT32_MAX;
  // With the id, the high half of the name's hash.
  struct StateSlot {
    std::uint32_t id_;
    std::uint32_t tag_;
  };
  std::vector<StateSlot> state_slots_;
  // Whether some name stands more than once in all_states_.
  bool states_repeat_ = false;
  // Bits of state_kinds_: the lists a state name stands in.
  static constexpr std::uint8_t INITIAL__KIND = 1, HALTING__KIND = 2, INTERNAL__KIND = 4;
  std::vector<std::uint8_t> state_kinds_;                  // by state id
  std::vector<Transitions::const_iterator> rule_entries_;  // by rule number
  // Filled only for a valid machine, whose states and symbols all have ids.
  CompiledMachine compiled_;
  // The rule line of every alternative, ready for the definition and the trace, one after
  // another in the order of compiled_.first_alternative_; empty when the lines are built
  // when printed (see APPLIED_RULES__MAX_READY_BYTES). Alternative a spans
  // [applied_text_starts_[a], applied_text_starts_[a + 1]).
  std::string applied_rule_texts_;
  std::vector<std::uint32_t> applied_text_starts_;
  std::optional<CellTexts> cell_texts_;
  // By state id, made by the first run that shows a configuration (see trace_state_line).
  mutable std::vector<std::string> state_lines_;
  mutable std::once_flag state_lines_made_;
};

}  // namespace tesselite
