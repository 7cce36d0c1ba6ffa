#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/run_limits.h"
#include "common/types.h"
#include "rules/rules.h"
#include "step/compiled_machine.h"
#include "tape/tape.h"
#include "turing-m/configuration_queue.h"
#include "turing-m/parallel_search.h"
#include "turing-m/search.h"
#include "turing-m/trace.h"

namespace tesselite {

// What a run is allowed and asked to do beyond its trace.
struct RunOptions {
  std::uint64_t configuration_limit_;
  std::size_t held_bytes_limit_;
  TraceMode trace_ = TraceMode::full;
  // Runs that create at most this many configurations keep their computation tree.
  std::size_t tree_limit_ = 0;
  // Called every PROGRESS__STEPS configurations taken up, when set.
  std::function<void(const RunProgress&)> progress_ = {};
  // A configuration equal to one created before in the run is not created again.
  bool merge_ = false;
  // Lone stretches that show none of their steps are taken accelerated.
  bool accelerate_ = false;
  // The threads that take up configurations, and how they share them out.
  unsigned threads_ = 1;
  WaveShape wave_shape_ = {};
};

// The outcome of the last run, for what reports it after the trace.
struct RunReport {
  std::string_view verdict_;  // "ACCEPTED", "REJECTED" or "UNDECIDED"; empty when no run
  StopReason stop_ = StopReason::none;
  // The memory bound was the system's: an allocation failed.
  bool out_of_memory_ = false;
  std::uint64_t created_ = 0;
  std::uint64_t taken_up_ = 0;
  // Children merged into the configuration they repeat; 0 when the run did not merge.
  std::uint64_t merged_ = 0;
  // The written word of each tape of the configuration created last, its state (empty
  // when the run made no configuration) and the non-blank cells of each word.
  FileData output_words_;
  std::string_view final_state_;
  std::vector<std::uint64_t> output_non_blank_cells_;
  // The computation tree, when the run kept it; empty otherwise.
  std::vector<TreeNode> tree_;
};

// A multi-tape nondeterministic Turing machine: its definition, checked, compiled and
// printed when it is built, and the breadth-first computation on one input-words set at a
// time, each run a Search of its own over the compiled definition.
class NondeterministicTuringMachine {
 public:
  // The bounds of a run that no setting changed.
  static constexpr std::uint64_t MAX__CONFIGURATIONS = DEFAULT__MAX_CONFIGURATIONS;
  static constexpr std::uint64_t MAX__HELD_BYTES = DEFAULT__MAX_HELD_BYTES;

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

  // Computes on one input-words set and reports it all; true when the words are accepted.
  bool process_input_words(const FileData& input_words_i, const std::string& caption_i);

  // Validates a set, taking the first head-start marker out of each word it examines
  // and recording the start positions.
  bool check_input_words(FileData& input_words_io, std::vector<std::int32_t>& init_pos_o) const;
  void show_input_words(const FileData& input_words_i, const std::vector<std::int32_t>& init_pos_i,
                        bool with_label_i) const;
  void init_run();
  // Builds the initial configuration, which the next run starts from.
  // REQUIRES: init_run() was called and the set passed check_input_words.
  void set_initial_configuration(const FileData& input_words_i,
                                 const std::vector<std::int32_t>& init_pos_i);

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
  // The short label "< Run 1.1 > " or the long one "< NTM #1, Input #1 > ".
  std::string run_label(bool long_i) const;

  void show_definition() const;
  // Whether building it wrote nothing but its definition printout, so that
  // take_next_serial_no() and show_definition() stand for building it again.
  bool wrote_only_its_definition() const;
  // Forgets its runs, as a machine just built from the same definition would have made none.
  void forget_runs();
  // Takes the serial number that a machine built now would take.
  void take_next_serial_no() { serial_no_ = ++machine_counter_s; }
  void show_resource_report() const;
  void show_statistics() const;

  std::uint32_t serial_no() const { return serial_no_; }
  std::uint32_t input_no() const { return input_no_; }
  // The next run is that of input `input_no_i + 1`, as when that many ran before.
  void set_input_no(std::uint32_t input_no_i) { input_no_ = input_no_i; }
  std::uint64_t input_size() const { return input_size_; }
  std::uint64_t output_size() const { return output_size_; }
  std::uint64_t space_used() const { return space_used_; }
  std::uint64_t time_used() const { return time_used_; }
  const std::vector<std::uint64_t>& transition_times() const { return transition_times_; }
  // Stores the number of the configuration the last run would take up next; true when
  // that run created it.
  bool get_next_id(std::uint64_t& next_id_o) const;
  // Lowers the bound on created configurations, so tests can reach it.
  void set_configuration_limit(std::uint64_t limit_i) { options_.configuration_limit_ = limit_i; }
  void set_held_bytes_limit(std::size_t limit_i) { options_.held_bytes_limit_ = limit_i; }
  void set_run_options(const RunOptions& options_i) { options_ = options_i; }
  // Keeps ready applied-rule texts only while they take at most `limit_i` bytes, so tests
  // can reach the texts built when printed.
  void set_ready_rule_texts_limit(std::size_t limit_i);
  const RunReport& last_run() const { return report_; }
  const symbol_t& symbol_text(std::uint32_t symbol_id_i) const {
    return init_tapes_.front().symbol_text(symbol_id_i);
  }
  const Transitions& transitions() const { return transitions_; }
  std::size_t number_of_tapes() const { return init_tapes_.size(); }
  // What a run reads of a valid machine. REQUIRES: get_check_results().
  const CompiledMachine& compiled() const { return compiled_; }
  const CellTexts& cell_texts() const { return *cell_texts_; }
  // " -----\n\tState  : <state>\nTape#0 : ": the end of a configuration's heading line, its
  // state and the first tape's label. REQUIRES: a run has made the trace texts.
  std::string_view trace_state_line(std::uint32_t state_id_i) const {
    return state_lines_[state_id_i];
  }

  // Machines constructed on this thread, whose serial numbers they took. A thread that runs
  // rows as jobs sets it before each row to the machines built by the rows before it.
  static thread_local std::uint32_t machine_counter_s;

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

  // Runs the search on the initial configuration and reports what the trace and the
  // figures need of it, its configurations going when it returns.
  template <typename Cell>
  Outcome run_search(const std::string& label_i);
  template <typename Cell>
  void push_initial_configuration(const FileData& input_words_i,
                                  const std::vector<std::int32_t>& init_pos_i);
  // Shows, after a run, the configuration it ended on, with its lines.
  template <typename Cell>
  void show_last(const Search<Cell>& search_i, const TracePrinter& printer_i, Outcome outcome_i);
  // Shows, after a run, the configurations on the path to the one it ended on, and that
  // one; `shown_i` is the last that the run showed itself, `start_io` a copy of its initial
  // configuration. Lets the run's configurations go.
  template <typename Cell>
  void show_path(Search<Cell>& search_io, const TracePrinter& printer_i, Outcome outcome_i,
                 std::uint64_t shown_i, ConfigurationQueue& start_io);
  // The figures, output words and tree of the run just ended.
  template <typename Cell>
  void finish_report(const Search<Cell>& search_i);
  // Writes the warning of a run cut short: the bound it reached, or the signal.
  void report_limit() const;
  void make_trace_texts();

  void show_descr() const;
  void show_states() const;
  void show_alphabet_definition() const;
  void show_transitions() const;
  // Appends the rule line of alternative `k_i` (from 1) of rule `rule_no_i`, no line end.
  void append_rule_line(std::string& text_io, std::size_t rule_no_i, std::size_t k_i) const;
  void show_verdict(std::string_view verdict_i) const;

  bool actually_nondeterministic_ = false;
  FileData descr_;
  std::vector<symbol_t> initial_states_;
  std::vector<symbol_t> halting_states_;
  std::vector<symbol_t> internal_states_;
  Transitions transitions_;
  bool check_results_ = true;
  // The initial configuration, between set_initial_configuration and the run, which
  // takes it over.
  ConfigurationQueue initial_;
  std::uint32_t input_no_ = 0;
  std::vector<Tape> init_tapes_;
  std::vector<std::uint64_t> transition_times_;
  std::size_t max_state_size_ = 0;
  std::size_t max_symbol_size_ = 0;
  std::uint32_t serial_no_ = 0;
  std::uint64_t input_size_ = 0;
  std::uint64_t output_size_ = 0;
  std::uint64_t space_used_ = 0;
  std::uint64_t time_used_ = 0;
  // The last run's next configuration to take up, and how many it created.
  std::uint64_t next_id_ = 0;
  RunOptions options_{MAX__CONFIGURATIONS, MAX__HELD_BYTES};
  RunReport report_;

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
  // Reused by every rule line the definition printout builds.
  mutable std::string rule_line_;
  std::optional<CellTexts> cell_texts_;
  // By state id, made by the first run (see trace_state_line).
  std::vector<std::string> state_lines_;
};

}  // namespace tesselite
