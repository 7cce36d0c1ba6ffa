// A run on several threads writes and reports byte for byte what the run on one thread
// does: random machines in every trace mode, with the computation tree kept or not, merging
// or not, with progress, stopped by either bound (mostly in the middle of a level) or by a
// signal, taken up in waves of every shape.

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "interrupt/interrupt.h"
#include "random_machines.h"
#include "rule_texts.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {
namespace {

// Everything a run wrote and reported.
struct Record {
  std::string text;
  std::vector<std::string> progress;
  std::string report;
};

std::string describe(const RunResult& r) {
  std::ostringstream text;
  text << "verdict " << r.verdict_ << ", stop " << int(r.stop_) << ", created " << r.created_
       << ", taken up " << r.taken_up_ << ", time used " << r.time_used_ << ", output size "
       << r.output_size_ << ", space used " << r.space_used_ << ", rule counts";
  for (const std::uint64_t count : r.transition_times_) text << ' ' << count;
  text << ", next " << (r.next_number_ < r.created_) << ' ' << r.next_number_ << ", output words";
  for (const FileRow& word : r.output_words_) text << " <" << joined(word.strings()) << '>';
  text << ", tree";
  for (const TreeNode& node : r.tree_) {
    text << ' ' << node.parent_ << '/' << node.rule_ << '/' << node.alternative_ << '/'
         << node.state_ << '/' << int(node.fate_);
    for (const std::uint32_t symbol : node.head_symbols_) text << ':' << symbol;
  }
  return text.str();
}

// The run of `m` on `words` as the first of a new program: the same run label every time.
// After `interrupt_after` progress reports, if any, a signal comes.
Record run(const MachineDefinition& m, const FileData& words, RunOptions options,
           int interrupt_after) {
  const auto machine = build(m);
  Record record;
  int reports = 0;
  options.progress_ = [&](const RunProgress& p) {
    record.progress.push_back(std::string(p.label_) + ' ' + std::to_string(p.created_) + ' ' +
                              std::to_string(p.taken_up_) + ' ' + std::to_string(p.depth_) + ' ' +
                              std::to_string(p.held_bytes_));
    if (++reports == interrupt_after) interrupting_signal_s = SIGINT;
  };
  RunResult result;
  {
    CapturedOutput captured;
    result = process_input_words(*machine, words, options, {});
    record.text = captured.text();
  }
  interrupting_signal_s = 0;
  record.report = describe(result);
  return record;
}

// The first line where two texts differ, with its number, for a failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream one(a), two(b);
  std::string line_one, line_two;
  for (int line = 1;; ++line) {
    const bool more_one = bool(std::getline(one, line_one));
    const bool more_two = bool(std::getline(two, line_two));
    if (!more_one && !more_two) return "same lines";
    if (line_one != line_two || more_one != more_two) {
      return "line " + std::to_string(line) + ":\n  one thread: " + line_one +
             "\n  threads   : " + line_two;
    }
  }
}

class RandomMachinesOnThreads : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RandomMachinesOnThreads, WriteAndReportWhatOneThreadDoes) {
  Generator generate(GetParam());
  std::mt19937 random(GetParam());
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  constexpr TraceMode MODES[] = {TraceMode::full, TraceMode::last, TraceMode::none,
                                 TraceMode::path};
  int mismatches = 0;
  int memory_stops = 0, configuration_stops = 0, interruptions = 0;
  for (int n = 0; n < 120 && mismatches < 3; ++n) {
    const MachineDefinition m = generate.machine();
    for (int k = 0; k < 5 && mismatches < 3; ++k) {
      const FileData words = generate.input_words(m);
      RunOptions options;
      // Small bounds, and now and then runs long enough to report progress.
      options.configuration_limit_ =
          std::uint64_t(between(1, 3) == 1 ? between(5000, 20000) : between(1, 1500));
      if (between(1, 3) == 1) options.held_bytes_limit_ = std::size_t(between(200, 60000));
      options.trace_ = MODES[between(0, 3)];
      if (options.configuration_limit_ > 3000) options.trace_ = TraceMode::none;
      options.tree_limit_ = between(1, 3) == 1 ? std::size_t(between(1, 60)) : 0;
      options.merge_ = between(1, 3) == 1;
      options.accelerate_ = between(1, 2) == 1;
      const int interrupt_after = between(1, 2) == 1 ? between(1, 3) : 0;
      const Record one = run(m, words, options, interrupt_after);

      options.threads_ = unsigned(between(2, 5));
      const std::size_t least = std::size_t(between(2, 40)), task = std::size_t(between(1, 9));
      options.wave_shape_ = {least, task, least, task};
      const Record several = run(m, words, options, interrupt_after);

      const bool same = one.text == several.text && one.progress == several.progress &&
                        one.report == several.report;
      EXPECT_TRUE(same) << describe(m) << describe(words) << "threads " << options.threads_
                        << ", waves from " << options.wave_shape_.least_configurations_
                        << ", tasks of " << options.wave_shape_.task_configurations_ << ", trace "
                        << int(options.trace_) << ", limit " << options.configuration_limit_
                        << ", held bytes " << options.held_bytes_limit_ << ", tree "
                        << options.tree_limit_ << ", merge " << options.merge_ << ", accelerate "
                        << options.accelerate_ << "\n"
                        << first_difference(one.text, several.text)
                        << "\none thread: " << one.report << "\nthreads   : " << several.report;
      if (!same) ++mismatches;
      memory_stops += one.report.find("stop 2") != std::string::npos;
      configuration_stops += one.report.find("stop 1") != std::string::npos;
      interruptions += one.report.find("stop 3") != std::string::npos;
    }
  }
  // The runs end in every way a bound or a signal can end them.
  EXPECT_GT(memory_stops, 0);
  EXPECT_GT(configuration_stops, 0);
  EXPECT_GT(interruptions, 0);
}

// Four children at each of 7 levels, the last level all dead ends: the children of a
// configuration stand in one block until taken up, and a dead end among them is passed
// unmade. Every memory bound from none of the run to all of it, and the progress reports
// (every 4096 configurations) with the bytes held, are what one thread has.
TEST(BranchingOnThreads, HoldsAndReportsWhatOneThreadDoes) {
  MachineDefinition m;
  m.initial_states = {"s0"};
  m.halting_states = {"h"};
  m.internal_states = {"s1", "s2", "s3", "s4", "s5", "s6", "s7"};
  m.empty_symbols = {"B"};
  m.input_symbols = {"a", "b", "c", "d"};
  const std::vector<symbol_t> states = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};
  for (std::size_t level = 0; level + 1 < states.size(); ++level) {
    for (const symbol_t& written : m.input_symbols) {
      m.rules[CurSituation(states[level], {"B"})].push_back(
          NextSituation(states[level + 1], {{written, "R"}}));
    }
  }
  const FileData words = {FileRow{"B"}};
  RunOptions options{DEFAULT__MAX_CONFIGURATIONS, DEFAULT__MAX_HELD_BYTES, TraceMode::none};
  const Record whole = run(m, words, options, 0);
  ASSERT_NE(whole.report.find("verdict REJECTED, stop 0, created 21845,"), std::string::npos)
      << whole.report;
  ASSERT_FALSE(whole.progress.empty());
  for (std::size_t bound = 500; bound < 2000000; bound = bound * 5 / 4) {
    options.held_bytes_limit_ = bound;
    options.threads_ = 1;
    const Record one = run(m, words, options, 0);
    options.threads_ = 4;
    options.wave_shape_ = {64, 16, 64, 16};
    const Record several = run(m, words, options, 0);
    EXPECT_EQ(one.text, several.text) << "bound " << bound;
    EXPECT_EQ(one.progress, several.progress) << "bound " << bound;
    EXPECT_EQ(one.report, several.report) << "bound " << bound;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, RandomMachinesOnThreads, ::testing::Values(3u, 99u, 4242u),
                         SeedName());

}  // namespace
}  // namespace tesselite
