#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_limits.h"
#include "common/types.h"
#include "spacetime/space_time.h"
#include "turing-m/machine.h"

namespace tesselite {

class ConfigurationQueue;

// How far a run in progress has come, for a progress display.
struct RunProgress {
  std::string_view label_;  // the short run label
  std::uint64_t created_;
  std::uint64_t taken_up_;
  std::uint64_t depth_;
  std::uint64_t held_bytes_;
};

// When a search shares its configurations out among threads, and in what parts.
struct WaveShape {
  // Fewer configurations in the queue are taken up faster on one thread.
  std::size_t least_configurations_ = 16384;
  // The fewest configurations one thread takes up as one task: enough that a task costs far
  // more than handing it out. A large wave has larger tasks, some for each thread, so that
  // the threads stay evenly busy.
  std::size_t task_configurations_ = 4096;
  // The same when the threads write the trace, which costs far more for each configuration.
  std::size_t least_printed_configurations_ = 512;
  std::size_t printed_task_configurations_ = 64;
  // The threads that make the trace's text: more only wait more often for the one that
  // writes it, and for one another at the end of a wave.
  std::size_t printing_threads_ = 4;
};

// What a run is allowed and asked to do beyond its trace.
struct RunOptions {
  std::uint64_t configuration_limit_ = DEFAULT__MAX_CONFIGURATIONS;
  std::size_t held_bytes_limit_ = DEFAULT__MAX_HELD_BYTES;
  TraceMode trace_ = TraceMode::full;
  // Runs that create at most this many configurations keep their computation tree.
  std::size_t tree_limit_ = 0;
  // Called every so many configurations taken up, when set.
  std::function<void(const RunProgress&)> progress_ = {};
  // A configuration equal to one created before in the run is not created again.
  bool merge_ = false;
  // Lone stretches that show none of their steps are taken accelerated.
  bool accelerate_ = false;
  // The threads that take up configurations, and how they share them out.
  unsigned threads_ = 1;
  WaveShape wave_shape_ = {};
  // A run that has one configuration all along keeps its space-time diagram.
  bool space_time_ = false;
  // The result holds the written words of the configuration created last: a word the size
  // of the tape, which only a summary that writes words reads.
  bool output_words_ = true;
};

// Which run of which machine: the trace's "< Run 1.2 > " and the reports' "< DTM #1, Input #2 > ".
struct RunIdentity {
  std::uint32_t serial_no_ = 1;  // the machine's number among those the program built
  std::uint32_t input_no_ = 1;   // the input-words set's number in its row
};

// What happens to a configuration of a kept computation tree.
enum class NodeFate : std::uint8_t { waiting, expanded, dead_end, accepted, stopped };

// One configuration of a kept computation tree, numbered as in the trace.
struct TreeNode {
  static constexpr std::uint32_t NO__PARENT = UINT32_MAX;
  std::uint32_t parent_ = NO__PARENT;
  // The number of the rule applied at the parent, and its alternative from 1; 0 and 0 for
  // the root.
  std::uint32_t rule_ = 0;
  std::uint32_t alternative_ = 0;
  std::uint32_t state_ = 0;  // position in get_all_states()
  NodeFate fate_ = NodeFate::waiting;
  // The symbol id under each head when it was created.
  std::vector<std::uint32_t> head_symbols_;
};

// What one run on one input-words set came to, for what reports it after the trace.
struct RunResult {
  std::string_view verdict_;  // "ACCEPTED", "REJECTED" or "UNDECIDED"; empty when no run
  StopReason stop_ = StopReason::none;
  // The memory bound was the system's: an allocation failed.
  bool out_of_memory_ = false;
  std::uint64_t created_ = 0;
  std::uint64_t taken_up_ = 0;
  // Children merged into the configuration they repeat; 0 when the run did not merge.
  std::uint64_t merged_ = 0;
  // The number of the configuration the run would have taken up next.
  std::uint64_t next_number_ = 0;
  std::uint64_t input_size_ = 0;
  std::uint64_t output_size_ = 0;
  std::uint64_t space_used_ = 0;
  std::uint64_t time_used_ = 0;
  // By rule number, the configurations each rule was applied to.
  std::vector<std::uint64_t> transition_times_;
  // The written word of each tape of the configuration created last (empty words unless
  // the options asked for them), its state (empty when the run made no configuration) and
  // the non-blank cells of each word.
  FileData output_words_;
  std::string_view final_state_;
  std::vector<std::uint64_t> output_non_blank_cells_;
  // The computation tree, when the run kept it; empty otherwise.
  std::vector<TreeNode> tree_;
  // The space-time diagram, when the run kept one and had one configuration all along;
  // empty otherwise.
  SpaceTime::Picture space_time_;

  bool accepted() const { return verdict_ == "ACCEPTED"; }
};

// The short label "< Run 1.1 > " or the long one "< NTM #1, Input #1 > ".
std::string run_label(const NondeterministicTuringMachine& machine_i, RunIdentity identity_i,
                      bool long_i);

// Computes on one input-words set of a valid or invalid machine and writes it all: the
// words, the trace, the verdict, the resource report and the statistics. Reads the machine
// and nothing else shared, so that runs of one machine may go on side by side.
RunResult process_input_words(const NondeterministicTuringMachine& machine_i,
                              const FileData& input_words_i, const RunOptions& options_i,
                              RunIdentity identity_i);

// Puts into the empty `queue_o` the initial configuration of a run on `input_words_i`, as
// check_input_words left them with the head positions `init_pos_i`; returns the input size
// the resource report counts. REQUIRES: the machine is valid.
std::uint64_t push_initial_configuration(const NondeterministicTuringMachine& machine_i,
                                         const FileData& input_words_i,
                                         const std::vector<std::int32_t>& init_pos_i,
                                         ConfigurationQueue& queue_o);

}  // namespace tesselite
