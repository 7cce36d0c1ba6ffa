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
#include "turing-m/machine.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "turing-m";

// Appends a copy of the configuration `status_i` to `queue_io`.
void copy_configuration(const MachineStatus& status_i, ConfigurationQueue& queue_io) {
  std::memcpy(queue_io.push_back(status_i.bytes_), &status_i, status_i.bytes_);
}

}  // namespace

bool NondeterministicTuringMachine::process_input_words(const FileData& input_words_i,
                                                        const std::string& caption_i) {
  Output& o = out();
  if (!caption_i.empty()) o << "\t===== " << caption_i << " =====" << line_end;
  if (!check_results_) {
    REPORT_AFTER_BLANK_LINE(fatal, "Invalid Nondeterministic Turing Machine definition");
    return false;
  }

  FileData input_words = input_words_i;
  std::vector<std::int32_t> init_pos;
  o << line_end;
  if (!check_input_words(input_words, init_pos)) {
    show_input_words(input_words, init_pos, false);
    REPORT_AFTER_BLANK_LINE(fatal, "Invalid input words");
    ++input_no_;
    // No run: nothing is left to report of one.
    report_ = RunReport{};
    return false;
  }
  init_run();
  show_input_words(input_words, init_pos, true);
  Outcome outcome = Outcome::cut_short;
  bool out_of_memory = false;
  try {
    set_initial_configuration(input_words, init_pos);
    // The first configuration holds the words now; the edited copy goes before the search.
    input_words = FileData();
    // Before the run is announced, so that a signal while they are made ends the program
    // before a run that would have nothing to report.
    make_trace_texts();
    const std::string label = run_label(false);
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
    report_.stop_ = StopReason::memory;
    report_.out_of_memory_ = true;
    report_limit();
  }

  // A search cut short has not shown that the words are rejected.
  report_.verdict_ = outcome == Outcome::accepted   ? "ACCEPTED"
                     : outcome == Outcome::rejected ? "REJECTED"
                                                    : "UNDECIDED";
  show_verdict(report_.verdict_);
  show_resource_report();
  show_statistics();
  return outcome == Outcome::accepted;
}

template <typename Cell>
Outcome NondeterministicTuringMachine::run_search(const std::string& label_i) {
  const SearchLimits limits{options_.configuration_limit_,
                            options_.held_bytes_limit_,
                            options_.progress_ ? &options_.progress_ : nullptr,
                            label_i,
                            options_.merge_,
                            options_.accelerate_};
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
  const TracePrinter printer(*this, label_i);
  Outcome outcome = Outcome::cut_short;
  std::uint64_t path_shown = PathTrace<Cell>::NONE;
  try {
    // The observers are chosen once: the trace, and the tree when the run keeps one.
    const auto run_with = [&](auto& observer_io) {
      if (options_.tree_limit_ == 0) return search.run(observer_io);
      TreeKeeper<Cell> tree(report_.tree_, options_.tree_limit_, compiled_.tapes_);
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
    report_.out_of_memory_ = true;
  }
  if (options_.trace_ == TraceMode::last && !search.empty()) show_last(search, printer, outcome);
  finish_report(search);
  if (path && !search.empty()) show_path(search, printer, outcome, path_shown, path_start);
  if (outcome == Outcome::cut_short) report_limit();
  return outcome;
}

template <typename Cell>
void NondeterministicTuringMachine::show_path(Search<Cell>& search_io,
                                              const TracePrinter& printer_i, Outcome outcome_i,
                                              std::uint64_t shown_i, ConfigurationQueue& start_io) {
  const std::uint64_t number = search_io.front_number();
  Output& o = out();
  // The configuration the run ended on, as show_last finds it, kept aside while the
  // configurations of the run go. A run that the system's memory stopped would stop a
  // second one too: only that configuration is shown then.
  ConfigurationQueue end;
  if (compiled_.nondeterministic_ && !report_.out_of_memory_) {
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
  const std::uint64_t created = report_.created_;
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
void NondeterministicTuringMachine::show_last(const Search<Cell>& search_i,
                                              const TracePrinter& printer_i, Outcome outcome_i) {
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
void NondeterministicTuringMachine::finish_report(const Search<Cell>& search_i) {
  report_.stop_ = search_i.stop();
  // The configuration at which a bound stopped the run, when the tree has it.
  if (report_.stop_ != StopReason::none && search_i.next_number() < report_.tree_.size()) {
    report_.tree_[search_i.next_number()].fate_ = NodeFate::stopped;
  }
  report_.created_ = search_i.created();
  report_.taken_up_ = search_i.taken_up();
  report_.merged_ = search_i.merged();
  next_id_ = search_i.next_number();
  time_used_ = search_i.time_used();
  transition_times_ = search_i.transition_times();
  report_.output_words_.assign(init_tapes_.size(), {});
  report_.output_non_blank_cells_.assign(init_tapes_.size(), 0);
  report_.final_state_ = {};
  if (search_i.empty()) return;
  const MachineStatus& last = search_i.last_created();
  report_.final_state_ = all_states_[last.state_];
  const std::uint8_t* is_blank = compiled_.is_blank_.data();
  output_size_ = 0;
  space_used_ = 0;
  for (std::size_t j = 0; j < init_tapes_.size(); ++j) {
    const TapeLayout& t = last.tapes()[j];
    const Cell* cells = last.cells<Cell>(t);
    const WordBounds bounds = output_word_bounds(cells, t.size_, is_blank);
    output_size_ += bounds.end_ - bounds.first_;
    space_used_ += t.visited_cells();
    FileRow& word = report_.output_words_[j];
    word.reserve(bounds.end_ - bounds.first_, bounds.end_ - bounds.first_);
    std::uint64_t non_blank = 0;
    for (std::size_t i = bounds.first_; i < bounds.end_; ++i) {
      word.push_back(symbol_text(cells[i]));
      non_blank += is_blank[cells[i]] == 0 ? 1 : 0;
    }
    report_.output_non_blank_cells_[j] = non_blank;
  }
}

void NondeterministicTuringMachine::report_limit() const {
  // A reason added to the enum gets its warning here, or the build fails (-Wswitch).
  switch (report_.stop_) {
    case StopReason::memory:
      if (report_.out_of_memory_) {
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

bool NondeterministicTuringMachine::get_next_id(std::uint64_t& next_id_o) const {
  next_id_o = next_id_;
  return next_id_ < report_.created_;
}

std::string NondeterministicTuringMachine::run_label(bool long_i) const {
  const Decimal serial = decimal(serial_no_);
  const Decimal input = decimal(input_no_);
  // Made for every run, more than once: one allocation, for the longest label.
  std::string label;
  label.reserve(48);
  if (long_i) {
    label += actually_nondeterministic_ ? "< NTM #" : "< DTM #";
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

}  // namespace tesselite
