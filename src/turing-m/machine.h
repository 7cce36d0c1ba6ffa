#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/run_limits.h"
#include "common/types.h"
#include "rules/rules.h"
#include "tape/tape.h"
#include "turing-m/configuration_queue.h"
#include "turing-m/rule_index.h"

namespace tesselite {

// One configuration of a run, packed in one block of a ConfigurationQueue: this record,
// then one TapeLayout per tape, then the cells of every tape, each cell a symbol id of
// the machine's cell width, then its branch and room for it to grow up to the block's end.
struct MachineStatus {
  // The size of the whole block.
  std::uint32_t bytes_ = 0;
  // Position of its state in get_all_states().
  std::uint32_t state_ = 0;
  // The bytes of its branch: the alternative numbers chosen from the initial
  // configuration on, each in 7-bit groups, low first, the high bit set on all groups but
  // a number's last. Kept only by a nondeterministic machine, whose trace shows it.
  std::uint32_t branch_bytes_ = 0;

  TapeLayout* tapes() { return reinterpret_cast<TapeLayout*>(this + 1); }
  const TapeLayout* tapes() const { return reinterpret_cast<const TapeLayout*>(this + 1); }
  template <typename Cell>
  Cell* region(const TapeLayout& tape_i) {
    return reinterpret_cast<Cell*>(reinterpret_cast<std::byte*>(this) + tape_i.region_offset_);
  }
  template <typename Cell>
  const Cell* cells(const TapeLayout& tape_i) const {
    return reinterpret_cast<const Cell*>(reinterpret_cast<const std::byte*>(this) +
                                         tape_i.region_offset_) +
           tape_i.begin_;
  }
};

// The bytes a tape's region of cells takes in a block: whole 4-byte words, so that
// every part of a block stays aligned.
constexpr std::size_t region_bytes(std::size_t cell_bytes_i) {
  return (cell_bytes_i + 3) / 4 * 4;
}

// How far a run in progress has come, for a progress display.
struct RunProgress {
  std::string_view label_;  // the short run label
  std::uint64_t created_;
  std::uint64_t taken_up_;
  std::uint64_t depth_;
  std::uint64_t held_bytes_;
};

// What a run is allowed and asked to do beyond its trace.
struct RunOptions {
  std::size_t configuration_limit_;
  std::size_t held_bytes_limit_;
  TraceMode trace_ = TraceMode::full;
  // Runs that create at most this many configurations keep their computation tree.
  std::size_t tree_limit_ = 0;
  // Called every PROGRESS__STEPS configurations taken up, when set.
  std::function<void(const RunProgress&)> progress_ = {};
};

// What happens to a configuration of a kept computation tree.
enum class NodeFate : std::uint8_t { waiting, expanded, dead_end, accepted, stopped };

// One configuration of a kept computation tree, numbered as in the trace.
struct TreeNode {
  static constexpr std::uint32_t NO__PARENT = UINT32_MAX;
  std::uint32_t parent_ = NO__PARENT;
  // The number of the rule applied at the parent and its alternative, from 1; 0 and 0
  // for the root.
  std::uint32_t rule_ = 0;
  std::uint32_t alternative_ = 0;
  std::uint32_t state_ = 0;  // position in get_all_states()
  NodeFate fate_ = NodeFate::waiting;
  // The symbol id under each head when it was created.
  std::vector<std::uint32_t> head_symbols_;
};

// The outcome of the last run, for what reports it after the trace.
struct RunReport {
  std::string_view verdict_;  // "ACCEPTED", "REJECTED" or "UNDECIDED"; empty when no run
  StopReason stop_ = StopReason::none;
  std::uint64_t created_ = 0;
  std::uint64_t taken_up_ = 0;
  // The written word of each tape of the configuration created last, its state (empty
  // when the run made no configuration) and the non-blank cells of each word.
  FileData output_words_;
  std::string_view final_state_;
  std::vector<std::uint64_t> output_non_blank_cells_;
  // The computation tree, when the run kept it; empty otherwise.
  std::vector<TreeNode> tree_;
};

// A multi-tape nondeterministic Turing machine: its definition, checked and printed when
// it is built, and the breadth-first computation on one input-words set at a time.
class NondeterministicTuringMachine {
 public:
  // The bounds of a run that no setting changed.
  static constexpr std::size_t MAX__CONFIGURATIONS = DEFAULT__MAX_CONFIGURATIONS;
  static constexpr std::size_t MAX__HELD_BYTES = DEFAULT__MAX_HELD_BYTES;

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

  // Computes on one input-words set and reports it all; true when the words are accepted.
  bool process_input_words(const FileData& input_words_i, const std::string& caption_i);

  // Validates a set, taking the first head-start marker out of each word it examines
  // and recording the start positions.
  bool check_input_words(FileData& input_words_io, std::vector<std::int32_t>& init_pos_o) const;
  void show_input_words(const FileData& input_words_i, const std::vector<std::int32_t>& init_pos_i,
                        bool with_label_i) const;
  void init_run();
  // REQUIRES: init_run() was called and the set passed check_input_words.
  void set_initial_configuration(const FileData& input_words_i,
                                 const std::vector<std::int32_t>& init_pos_i);

  // The rule lines of rule `rule_no_i`: all alternatives for subno_i -1, else alternative
  // subno_i alone (empty when it has fewer).
  std::string get_rule_text(std::size_t rule_no_i, int subno_i) const;
  // Ready applied-rule texts are kept while they take at most this many bytes in all: a
  // step's lines are then plain copies. A larger set (very many rules, or names that pad
  // every line out to their length) builds each text when it is printed instead.
  static constexpr std::size_t APPLIED_RULES__MAX_READY_BYTES = std::size_t(64) << 20;
  // The short label "< Run 1.1 > " or the long one "< NTM #1, Input #1 > ".
  std::string run_label(bool long_i) const;

  void show_definition() const;
  void show_resource_report() const;
  void show_statistics() const;

  std::uint32_t serial_no() const { return serial_no_; }
  std::uint32_t input_no() const { return input_no_; }
  std::uint64_t input_size() const { return input_size_; }
  std::uint64_t output_size() const { return output_size_; }
  std::uint64_t space_used() const { return space_used_; }
  std::uint64_t time_used() const { return time_used_; }
  const std::vector<std::uint64_t>& transition_times() const { return transition_times_; }
  // Stores next_id_s; true when it indexes a configuration of the run.
  bool get_next_id(std::uint32_t& next_id_o) const;
  // Lowers the bound on created configurations, so tests can reach it.
  void set_configuration_limit(std::size_t limit_i) { options_.configuration_limit_ = limit_i; }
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

  // Machines constructed in this process.
  static std::uint32_t machine_counter_s;
  // Index, among the configurations of the run in progress, of the one to take up next.
  static std::uint32_t next_id_s;

 private:
  // Configurations taken up between two reports of progress: few enough for a display
  // to stay lively, many enough to cost nothing.
  static constexpr std::uint64_t PROGRESS__STEPS = 4096;
  // Marks a look-up that found no rule.
  static constexpr std::uint32_t NO__RULE = RuleIndex::NO__RULE;

  // One tape's part of a compiled alternative.
  struct TapeWrite {
    std::uint32_t symbol_id_;
    Shift shift_;
  };
  // How a run ended.
  enum class Outcome { accepted, rejected, cut_short };
  // The fixed texts of a run's trace, made once per run around its label.
  struct TraceTexts {
    std::string label_;                  // the short run label
    std::string initial_heading_;        // "\t----- <label>Initial Configuration"
    std::string branch_heading_;         // "\n\t<label>Branch : "
    std::string configuration_heading_;  // "\t----- <label>Configuration#", after a line end
    std::string applied_;                // "\t<label>Applied "
    std::string no_applied_;             // "\t<label>No Applied Rule\n\n"
    // "\nTape#k : " for k from 1: a tape's line end and the next tape's label.
    std::vector<std::string> tape_labels_;
    // " -----\n\tState  : <state>\nTape#0 : ", by state id: the end of a heading line,
    // the state and the first tape's label.
    std::vector<std::string> state_lines_;
  };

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
  // The slot of state_slots_ that holds the name, or the empty one where it would go.
  std::size_t state_slot(std::string_view state_i) const;
  bool has_state_kind(std::string_view state_i, std::uint8_t kind_i) const;

  // The configuration at next_id_s, and the one created last.
  const MachineStatus& status_at_next_id() const;
  const MachineStatus& last_status() const;
  std::size_t total_configurations() const {
    return dropped_configurations_ + configurations_.size();
  }
  // The memory the configurations of the run take: the blocks of the queue.
  std::size_t held_bytes() const { return configurations_.held_bytes(); }
  // The block size of a copy of `parent_i` with `room_i` more cells on each side of every
  // tape and room for `branch_room_i` more bytes of branch.
  template <typename Cell>
  std::size_t block_bytes(const MachineStatus& parent_i, std::size_t room_i,
                          std::size_t branch_room_i) const;
  // The room alternative number k_i takes in a branch.
  std::size_t branch_room(std::uint32_t k_i) const {
    if (!actually_nondeterministic_) return 0;
    std::size_t bytes = 1;
    for (; k_i >= 0x80; k_i >>= 7) ++bytes;
    return bytes;
  }
  // Whether `status_i` can take a step along `alternative_i` within its own block.
  template <typename Cell>
  bool has_room_for(const MachineStatus& status_i, std::uint32_t alternative_i) const;
  // Where the branch of a configuration starts in its block.
  template <typename Cell>
  std::size_t branch_offset(const MachineStatus& status_i) const {
    const TapeLayout& last = status_i.tapes()[init_tapes_.size() - 1];
    return last.region_offset_ + region_bytes(last.capacity_ * sizeof(Cell));
  }
  // Writes the warning of a run cut short: the bound it reached, or the signal.
  void report_limit() const;
  template <typename Cell>
  Outcome compute();
  // Takes the lone configuration through as many steps in place as it can without a
  // tree, a branch or a new block, stopping before the first that needs more or after
  // `most_i` steps; SHOW: with their trace, numbered from number_text_io.
  template <typename Cell, bool SHOW>
  void step_alone(std::uint64_t most_i, DecimalCounter& number_text_io);
  void report_progress();
  // The rule number for state `state_i` and the symbols under its heads, or NO__RULE.
  std::uint32_t find_rule(std::uint32_t state_i, const std::vector<std::uint32_t>& symbols_i) const;
  // Whether expanding along rule `found_i` stays within the memory bound.
  template <typename Cell>
  bool expansion_fits(std::uint32_t found_i) const;
  template <typename Cell>
  void read_head_symbols(const MachineStatus& status_i) {
    const TapeLayout* tapes = status_i.tapes();
    for (std::size_t j = 0; j < head_symbols_.size(); ++j) {
      head_symbols_[j] = status_i.cells<Cell>(tapes[j])[tapes[j].head_index() - tapes[j].begin_];
    }
  }
  // Shows, after a run, the configuration it ended on, with its lines.
  void show_last(Outcome outcome_i);
  // The figures, output words and tree of the run just ended.
  void finish_report();
  // Whether the run keeps its computation tree: it asked to, and has not grown past it.
  bool keeps_tree() const { return !report_.tree_.empty(); }
  // Adds the configuration created last to the kept tree, or gives the tree up when the
  // run has grown past its limit.
  template <typename Cell>
  void add_tree_node(std::uint32_t parent_i, std::uint32_t rule_i, std::uint32_t alternative_i);
  // Expands the configuration at next_id_s along every alternative of rule `found_i`;
  // false, changing nothing, when found_i is NO__RULE.
  template <typename Cell>
  bool make_step(std::uint32_t found_i);
  // Appends a copy of `parent_i` with room for `room_i` more cells on each side of every
  // tape and for `branch_room_i` more bytes of branch.
  template <typename Cell>
  MachineStatus& push_copy(const MachineStatus& parent_i, std::size_t room_i,
                           std::size_t branch_room_i);
  // Takes `status_io` one step along alternative `alternative_i`, number k_i of its rule:
  // the next state, every tape written and moved, and k_i added to its branch.
  template <typename Cell>
  void apply(MachineStatus& status_io, std::uint32_t alternative_i, std::uint32_t k_i) const;
  template <typename Cell>
  void push_initial_configuration(const FileData& input_words_i,
                                  const std::vector<std::int32_t>& init_pos_i);
  // Forgets the configurations already taken up, but never the one created last.
  void drop_taken_up();
  std::uint64_t compute_output_size() const;
  std::uint64_t compute_space_used() const;

  void show_descr() const;
  void show_states() const;
  void show_alphabet_definition() const;
  void show_transitions() const;
  // Appends the rule line of alternative `k_i` (from 1) of rule `rule_no_i`, no line end.
  void append_rule_line(std::string& text_io, std::size_t rule_no_i, std::size_t k_i) const;
  // The same line: its ready text when there is one, else built in rule_line_ (and then
  // good until the next call).
  std::string_view rule_line(std::size_t rule_no_i, std::size_t k_i) const;
  void make_trace_texts(const std::string& label_i);
  template <typename Cell>
  void show_configuration(std::size_t number_i, std::string_view number_text_i,
                          const MachineStatus& status_i) const;
  template <typename Cell>
  void show_branch(const MachineStatus& status_i) const;
  void show_applied_rules(std::uint32_t found_i) const;
  void show_success(const MachineStatus& status_i) const;
  void show_dead_end(const MachineStatus& status_i,
                     const std::vector<std::uint32_t>& symbols_i) const;
  void show_verdict(std::string_view verdict_i) const;

  bool actually_nondeterministic_ = false;
  FileData descr_;
  std::vector<symbol_t> initial_states_;
  std::vector<symbol_t> halting_states_;
  std::vector<symbol_t> internal_states_;
  Transitions transitions_;
  bool check_results_ = true;
  // The configurations not yet taken up, after the last one taken up; the one created
  // last is kept even when taken up, for the run's output size and space used.
  ConfigurationQueue configurations_;
  // Configurations created before the front of configurations_.
  std::size_t dropped_configurations_ = 0;
  // The depth of the configuration taken up last, and the number of the first
  // configuration one level deeper: the queue holds the levels one after the other.
  std::uint32_t depth_ = 0;
  std::size_t next_level_start_ = 0;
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
  RunOptions options_{MAX__CONFIGURATIONS, MAX__HELD_BYTES};
  RunReport report_;
  // Configurations taken up in the run so far, and when progress was last reported.
  std::uint64_t taken_up_ = 0;
  std::uint64_t progress_taken_up_ = 0;

  // Look-ups built once from the definition.
  std::vector<symbol_t> all_states_;
  // The index of the state names: open addressing over all_states_, at most half full.
  // A slot holds the id of a name (its first position in all_states_) or NO__STATE.
  static constexpr std::uint32_t NO__STATE = UINT32_MAX;
  std::vector<std::uint32_t> state_slots_;
  // Whether some name stands more than once in all_states_.
  bool states_repeat_ = false;
  // Bits of state_kinds_: the lists a state name stands in.
  static constexpr std::uint8_t INITIAL__KIND = 1, HALTING__KIND = 2, INTERNAL__KIND = 4;
  std::vector<std::uint8_t> state_kinds_;                  // by state id
  std::vector<Transitions::const_iterator> rule_entries_;  // by rule number
  // Filled only for a valid machine, whose states and symbols all have ids. The
  // alternatives of rule r are first_alternative_[r] up to first_alternative_[r + 1];
  // alternative a writes writes_[a * tapes] up to writes_[(a + 1) * tapes].
  std::vector<std::uint32_t> first_alternative_;  // by rule number, and one past the last
  std::vector<std::uint32_t> next_states_;        // by alternative
  std::vector<TapeWrite> writes_;                 // by alternative, then tape
  RuleIndex rule_index_;
  // The rule line of every alternative, ready for the definition and the trace, one after
  // another in the order of first_alternative_; empty when the lines are built when
  // printed (see APPLIED_RULES__MAX_READY_BYTES). Alternative a spans
  // [applied_text_starts_[a], applied_text_starts_[a + 1]).
  std::string applied_rule_texts_;
  std::vector<std::uint32_t> applied_text_starts_;
  // Reused by every rule line built for printing, to save an allocation per line.
  mutable std::string rule_line_;
  // Bytes of a cell in a configuration: 1, 2 or 4, as the alphabet's size needs.
  std::size_t cell_bytes_ = 4;
  std::optional<CellTexts> cell_texts_;
  TraceTexts trace_;
  // Reused by every step: the symbols under the heads of the configuration taken up.
  std::vector<std::uint32_t> head_symbols_;
};

}  // namespace tesselite
