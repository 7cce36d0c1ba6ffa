#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "memory_reserve/memory_reserve.h"
#include "turing-m/computation.h"
#include "turing-m/parallel_search.h"
#include "turing-m/reports.h"
#include "turing-m/search.h"
#include "turing-m/trace.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "turing-m";

// Appends a copy of the configuration `status_i` to `queue_io`.
void copy_configuration(const MachineStatus& status_i, ConfigurationQueue& queue_io) {
  std::memcpy(queue_io.push_back(status_i.bytes_), &status_i, status_i.bytes_);
}

// One run on one input-words set: its initial configuration, its search, and what it writes
// and reports of them.
class Computation {
 public:
  Computation(const NondeterministicTuringMachine& machine_i, const RunOptions& options_i,
              RunIdentity identity_i)
      : machine_(machine_i),
        compiled_(machine_i.compiled()),
        options_(options_i),
        identity_(identity_i) {}

  RunResult run(const FileData& input_words_i);

 private:
  static constexpr std::uint32_t NO__RULE = CompiledMachine::NO__RULE;

  // Builds the initial configuration, which the run starts from, and counts the input.
  // REQUIRES: the set passed check_input_words.
  void set_initial_configuration(const FileData& input_words_i,
                                 const std::vector<std::int32_t>& init_pos_i);
  // Runs the search on the initial configuration and reports what the trace and the
  // figures need of it, its configurations going when it returns.
  template <typename Cell>
  Outcome run_search(const std::string& label_i);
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
  void result_limit() const;

  const NondeterministicTuringMachine& machine_;
  const CompiledMachine& compiled_;
  const RunOptions& options_;
  const RunIdentity identity_;
  RunResult result_;
  // The initial configuration, between set_initial_configuration and the search, which
  // takes it over.
  ConfigurationQueue initial_;
};

}  // namespace

std::string run_label(const NondeterministicTuringMachine& machine_i, RunIdentity identity_i,
                      bool long_i) {
  const Decimal serial = decimal(identity_i.serial_no_);
  const Decimal input = decimal(identity_i.input_no_);
  // Made for every run, more than once: one allocation, for the longest label.
  std::string label;
  label.reserve(48);
  if (long_i) {
    label += machine_i.is_actually_nondeterministic() ? "< NTM #" : "< DTM #";
    label += serial.view();
    label += ", Input #";
  } else {
    label += "< Run ";
    label += serial.view();
    label += '.';
  }
  label += input.view();
  label += " > ";
  return label;
}

RunResult process_input_words(const NondeterministicTuringMachine& machine_i,
                              const FileData& input_words_i, const RunOptions& options_i,
                              RunIdentity identity_i) {
  return Computation(machine_i, options_i, identity_i).run(input_words_i);
}

RunResult Computation::run(const FileData& input_words_i) {
  if (!machine_.get_check_results()) {
    REPORT_AFTER_BLANK_LINE(fatal, "Invalid Nondeterministic Turing Machine definition");
    return result_;
  }

  FileData input_words = input_words_i;
  std::vector<std::int32_t> init_pos;
  Output& o = out();
  o << line_end;
  if (!machine_.check_input_words(input_words, init_pos)) {
    machine_.show_input_words(input_words, init_pos, "");
    REPORT_AFTER_BLANK_LINE(fatal, "Invalid input words");
    // No run: nothing is left to report of one.
    return result_;
  }
  const std::string label = run_label(machine_, identity_, false);
  machine_.show_input_words(input_words, init_pos, label);
  result_.transition_times_.assign(compiled_.rules(), 0);
  Outcome outcome = Outcome::cut_short;
  bool out_of_memory = false;
  try {
    set_initial_configuration(input_words, init_pos);
    // The first configuration holds the words now; the edited copy goes before the search.
    input_words = FileData();
    // Before the run is announced, so that a signal while they are made ends the program
    // before a run that would have nothing to report.
    machine_.make_trace_texts();
    o << line_end << line_end << "\t##### " << label << "Processing #####" << line_end;
    // Cells are as wide as the alphabet needs; each width has its own search.
    outcome = compiled_.cell_bytes_ == 1   ? run_search<std::uint8_t>(label)
              : compiled_.cell_bytes_ == 2 ? run_search<std::uint16_t>(label)
                                           : run_search<std::uint32_t>(label);
  } catch (const std::bad_alloc&) {
    // Only the building of the initial configuration, which is then no run, gets here.
    // The reserve makes room for the reports.
    release_memory_reserve();
    out_of_memory = true;
  }
  if (out_of_memory) {
    result_.stop_ = StopReason::memory;
    result_.out_of_memory_ = true;
    result_limit();
  }

  // A search cut short has not shown that the words are rejected.
  result_.verdict_ = outcome == Outcome::accepted   ? "ACCEPTED"
                     : outcome == Outcome::rejected ? "REJECTED"
                                                    : "UNDECIDED";
  const std::string long_label = run_label(machine_, identity_, true);
  show_verdict(long_label, result_.verdict_);
  show_resource_report(long_label, result_, machine_.is_actually_nondeterministic(),
                       options_.merge_);
  show_statistics(result_.transition_times_);
  return std::move(result_);
}

namespace {

// The same, for cells of type Cell.
template <typename Cell>
std::uint64_t push_initial_cells(const NondeterministicTuringMachine& machine_i,
                                 const FileData& input_words_i,
                                 const std::vector<std::int32_t>& init_pos_i,
                                 ConfigurationQueue& queue_o) {
  const CompiledMachine& compiled = machine_i.compiled();
  const std::size_t tapes = compiled.tapes_;
  std::uint64_t input_size = 0;
  std::size_t bytes = sizeof(MachineStatus) + tapes * sizeof(TapeLayout);
  for (const FileRow& word : input_words_i) bytes += region_bytes((word.size() + 2) * sizeof(Cell));
  // Room for the first steps of a branch.
  if (compiled.nondeterministic_) bytes += 8;
  bytes = ConfigurationQueue::aligned(bytes);
  TM_ASSERT(bytes <= UINT32_MAX);
  MachineStatus& initial = *new (queue_o.push_back(bytes)) MachineStatus{};
  initial.bytes_ = std::uint32_t(bytes);
  initial.state_ = compiled.initial_state_;
  TapeLayout* layouts = new (initial.tapes()) TapeLayout[tapes];
  std::size_t offset = sizeof(MachineStatus) + tapes * sizeof(TapeLayout);
  for (std::size_t i = 0; i < tapes; ++i) {
    const FileRow& word = input_words_i[i];
    const Tape& tape = machine_i.tape(i);
    TM_ASSERT(init_pos_i[i] >= 0 && std::size_t(init_pos_i[i]) < word.size());
    TM_ASSERT(word.size() < Tape::SEMI_TAPE__MAX_CELLS);
    TapeLayout& t = layouts[i];
    t.region_offset_ = std::uint32_t(offset);
    t.capacity_ = std::uint32_t(word.size() + 2);
    t.begin_ = 1;
    t.size_ = std::uint32_t(word.size());
    t.logical_position_ = init_pos_i[i];
    // The word's own cells count as used; the head's start cell is one of them.
    t.first_visited_cell_ = 0;
    t.last_visited_cell_ = std::int32_t(word.size()) - 1;
    Cell* cells = initial.region<Cell>(t) + t.begin_;
    for (std::size_t k = 0; k < word.size(); ++k) {
      const std::uint32_t id = tape.symbol_id(word[k]);
      TM_ASSERT(id != Tape::NO__SYMBOL && "input words are checked against the alphabets first");
      cells[k] = Cell(id);
    }
    offset += region_bytes(t.capacity_ * sizeof(Cell));
    // A word of one blank is how an empty input is written.
    const bool empty_input = word.size() == 1 && tape.is_empty_symbol(word[0]);
    if (!empty_input) input_size += word.size();
  }
  return input_size;
}

}  // namespace

std::uint64_t push_initial_configuration(const NondeterministicTuringMachine& machine_i,
                                         const FileData& input_words_i,
                                         const std::vector<std::int32_t>& init_pos_i,
                                         ConfigurationQueue& queue_o) {
  TM_ASSERT(queue_o.empty());
  const std::size_t cell_bytes = machine_i.compiled().cell_bytes_;
  return cell_bytes == 1
             ? push_initial_cells<std::uint8_t>(machine_i, input_words_i, init_pos_i, queue_o)
         : cell_bytes == 2
             ? push_initial_cells<std::uint16_t>(machine_i, input_words_i, init_pos_i, queue_o)
             : push_initial_cells<std::uint32_t>(machine_i, input_words_i, init_pos_i, queue_o);
}

void Computation::set_initial_configuration(const FileData& input_words_i,
                                            const std::vector<std::int32_t>& init_pos_i) {
  TM_ASSERT(initial_.empty());
  TM_ASSERT(result_.input_size_ == 0);
  TM_ASSERT(input_words_i.size() == compiled_.tapes_ && init_pos_i.size() == compiled_.tapes_);
  result_.input_size_ = push_initial_configuration(machine_, input_words_i, init_pos_i, initial_);
}

template <typename Cell>
Outcome Computation::run_search(const std::string& label_i) {
  std::optional<SpaceTime> space_time;
  if (options_.space_time_) {
    space_time.emplace(compiled_.tapes_, compiled_.blank_id_, compiled_.is_blank_);
  }
  const SearchLimits limits{options_.configuration_limit_,
                            options_.held_bytes_limit_,
                            options_.progress_ ? &options_.progress_ : nullptr,
                            label_i,
                            options_.merge_,
                            options_.accelerate_,
                            true,
                            space_time ? &*space_time : nullptr};
  // The pool of the threads' chunks outlives the search, whose queue they end up in.
  std::optional<ChunkPool> pool;
  if (options_.threads_ > 1) pool.emplace(Waves<Cell>::CHUNK__BYTES);
  // The path of a nondeterministic run is known once it has ended: a second run from a copy
  // of the initial configuration meets its configurations again.
  const bool path = options_.trace_ == TraceMode::path;
  ConfigurationQueue path_start;
  if (path && compiled_.nondeterministic_) {
    copy_configuration(*reinterpret_cast<const MachineStatus*>(initial_.front()), path_start);
  }
  Search<Cell> search(compiled_, limits, std::move(initial_));
  std::optional<Waves<Cell>> waves;
  if (options_.threads_ > 1) {
    waves.emplace(compiled_, options_.threads_, *pool, options_.wave_shape_);
    search.set_waves(&*waves);
  }
  const TracePrinter printer(machine_, label_i);
  Outcome outcome = Outcome::cut_short;
  std::uint64_t path_shown = PathTrace<Cell>::NONE;
  try {
    // The observers are chosen once: the trace, and the tree when the run keeps one.
    const auto run_with = [&](auto& observer_io) {
      if (options_.tree_limit_ == 0) return search.run(observer_io);
      TreeKeeper<Cell> tree(result_.tree_, options_.tree_limit_, compiled_.tapes_);
      tree.root(search.front());
      if constexpr (std::is_same_v<std::decay_t<decltype(observer_io)>, Silent>) {
        return search.run(tree);
      } else {
        BothObservers both(observer_io, tree);
        return search.run(both);
      }
    };
    if (options_.trace_ == TraceMode::full) {
      FullTrace<Cell> trace(printer, out());
      outcome = run_with(trace);
    } else if (path && !compiled_.nondeterministic_) {
      PathTrace<Cell> trace(printer, out());
      outcome = run_with(trace);
      path_shown = trace.shown();
    } else {
      Silent silent;
      outcome = run_with(silent);
    }
  } catch (const std::bad_alloc&) {
    // The queue is left as it was before the allocation that failed. All but the
    // configuration created last, which the figures need, go at once, and the reserve
    // makes room for the reports.
    release_memory_reserve();
    search.give_up_memory();
    search.set_stop(StopReason::memory);
    result_.out_of_memory_ = true;
  }
  if (options_.trace_ == TraceMode::last && !search.empty()) show_last(search, printer, outcome);
  finish_report(search);
  if (space_time && !space_time->given_up() && !search.empty()) {
    space_time->record_last<Cell>(search.created() - 1, search.last_created());
    result_.space_time_ = space_time->picture();
  }
  if (path && !search.empty()) show_path(search, printer, outcome, path_shown, path_start);
  if (outcome == Outcome::cut_short) result_limit();
  return outcome;
}

template <typename Cell>
void Computation::show_path(Search<Cell>& search_io, const TracePrinter& printer_i,
                            Outcome outcome_i, std::uint64_t shown_i,
                            ConfigurationQueue& start_io) {
  const std::uint64_t number = search_io.front_number();
  Output& o = out();
  // The configuration the run ended on, as show_last finds it, kept aside while the
  // configurations of the run go. A run that the system's memory stopped would stop a
  // second one too: only that configuration is shown then.
  ConfigurationQueue end;
  if (compiled_.nondeterministic_ && !result_.out_of_memory_) {
    try {
      copy_configuration(search_io.front(), end);
    } catch (const std::bad_alloc&) {
      end.clear();
    }
  }
  if (end.empty()) {
    if (shown_i != number) {
      printer_i.show_configuration<Cell>(o, number, decimal(number).view(), search_io.front());
    }
    return;
  }
  search_io.give_up_memory();
  const auto& last = *reinterpret_cast<const MachineStatus*>(end.front());
  // The second run takes up the same configurations in the same order, up to the one the
  // first ended on: it is not stopped again by what stopped the first, and a bound stops it
  // before it takes up that configuration.
  const std::uint64_t created = result_.created_;
  const SearchLimits limits{outcome_i == Outcome::cut_short ? created : created + 1,
                            UINT64_MAX,
                            nullptr,
                            printer_i.label(),
                            options_.merge_,
                            false,
                            false};
  PathTrace<Cell> trace(printer_i, o, compiled_.branch(last), last.branch_bytes_);
  try {
    Search<Cell> again(compiled_, limits, std::move(start_io));
    again.run(trace);
  } catch (const std::bad_alloc&) {
    // The path is shown as far as the memory of the second run went.
  }
  // A configuration at which a bound stopped the run was not taken up.
  if (trace.shown() != number) {
    printer_i.show_configuration<Cell>(o, number, decimal(number).view(), last);
  }
}

template <typename Cell>
void Computation::show_last(const Search<Cell>& search_i, const TracePrinter& printer_i,
                            Outcome outcome_i) {
  // The configuration taken up last, or the one at which a bound stopped the run, is
  // the front of the queue: a rejected run ends on the one created last.
  const MachineStatus& status = search_i.front();
  const std::uint64_t number = search_i.front_number();
  std::vector<std::uint32_t> heads(compiled_.tapes_);
  Stepper<Cell>(compiled_).read_heads(status, heads.data());
  Output& o = out();
  printer_i.show_configuration<Cell>(o, number, decimal(number).view(), status);
  if (outcome_i == Outcome::accepted) printer_i.show_success(o, status);
  if (outcome_i == Outcome::rejected) {
    // A run that merges may end on a configuration whose children all were repeats.
    const std::uint32_t rule = Stepper<Cell>(compiled_).find(status.state_, heads.data());
    printer_i.show_applied_rules(o, rule);
    if (rule == NO__RULE) printer_i.show_dead_end(o, status, heads.data());
  }
}

template <typename Cell>
void Computation::finish_report(const Search<Cell>& search_i) {
  result_.stop_ = search_i.stop();
  // The configuration at which a bound stopped the run, when the tree has it.
  if (result_.stop_ != StopReason::none && search_i.next_number() < result_.tree_.size()) {
    result_.tree_[search_i.next_number()].fate_ = NodeFate::stopped;
  }
  result_.created_ = search_i.created();
  result_.taken_up_ = search_i.taken_up();
  result_.merged_ = search_i.merged();
  result_.next_number_ = search_i.next_number();
  result_.time_used_ = search_i.time_used();
  result_.transition_times_ = search_i.transition_times();
  const std::size_t tapes = compiled_.tapes_;
  result_.output_words_.assign(tapes, {});
  result_.output_non_blank_cells_.assign(tapes, 0);
  result_.final_state_ = {};
  if (search_i.empty()) return;
  const MachineStatus& last = search_i.last_created();
  result_.final_state_ = machine_.state_name(last.state_);
  const std::uint8_t* is_blank = compiled_.is_blank_.data();
  result_.output_size_ = 0;
  result_.space_used_ = 0;
  for (std::size_t j = 0; j < tapes; ++j) {
    const TapeLayout& t = last.tapes()[j];
    const Cell* cells = last.cells<Cell>(t);
    const WordBounds bounds = output_word_bounds(cells, t.size_, is_blank);
    result_.output_size_ += bounds.end_ - bounds.first_;
    result_.space_used_ += t.visited_cells();
    std::uint64_t non_blank = 0;
    for (std::size_t i = bounds.first_; i < bounds.end_; ++i) {
      non_blank += is_blank[cells[i]] == 0 ? 1 : 0;
    }
    result_.output_non_blank_cells_[j] = non_blank;
    if (!options_.output_words_) continue;
    FileRow& word = result_.output_words_[j];
    word.reserve(bounds.end_ - bounds.first_, bounds.end_ - bounds.first_);
    for (std::size_t i = bounds.first_; i < bounds.end_; ++i) {
      word.push_back(machine_.symbol_text(cells[i]));
    }
  }
}

void Computation::result_limit() const {
  // A reason added to the enum gets its warning here, or the build fails (-Wswitch).
  switch (result_.stop_) {
    case StopReason::memory:
      if (result_.out_of_memory_) {
        REPORT(warning, "Computation stopped : the system ran out of memory");
      } else {
        REPORT(warning, "Computation stopped : limit of " + to_text(options_.held_bytes_limit_) +
                            " bytes held by configurations reached");
      }
      return;
    case StopReason::interruption:
      REPORT(warning, "Computation interrupted : " + signal_name(interrupting_signal_s));
      return;
    case StopReason::configurations:
      REPORT(warning, "Computation stopped : limit of " + to_text(options_.configuration_limit_) +
                          " configurations reached");
      return;
    case StopReason::none:
      break;
  }
  TM_ASSERT(false && "only a run cut short reports a limit");
}

}  // namespace tesselite
