// Cross-checks the machine against a small, plainly written reference engine on many
// random machines and input words: verdict, configurations taken up, time used, input and
// output size, space used and the per-rule expansion counts must all agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture.h"
#include "random_machines.h"
#include "rule_texts.h"
#include "rules/rules.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {
namespace {

// What one run reports

struct Figures {
  std::string verdict;  // ACCEPTED, REJECTED or UNDECIDED
  std::size_t taken_up = 0;
  std::uint64_t input_size = 0;
  std::uint64_t output_size = 0;
  std::uint64_t space_used = 0;
  std::uint64_t time_used = 0;
  std::vector<std::uint64_t> rule_counts;  // by rule number, in table order

  bool operator==(const Figures&) const = default;
};

std::string describe(const Figures& f) {
  std::ostringstream text;
  text << "verdict " << f.verdict << ", taken up " << f.taken_up << ", input size " << f.input_size
       << ", output size " << f.output_size << ", space used " << f.space_used << ", time used "
       << f.time_used << ", rule counts";
  for (std::uint64_t count : f.rule_counts) text << ' ' << count;
  return text.str();
}

// The reference engine

bool contains(const std::vector<symbol_t>& list, const symbol_t& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// One tape: the cells that exist on either side of the origin, the head's cell, and
// every cell that counts as used.
class ReferenceTape {
 public:
  ReferenceTape(const std::vector<symbol_t>& empty_symbols, const std::vector<symbol_t>& word,
                long start)
      : empty_symbols_(&empty_symbols), right_(word), head_(start) {
    for (std::size_t k = 0; k < word.size(); ++k) mark_used(long(k));
    mark_used(head_);
  }

  const symbol_t& read() const { return cell(head_); }
  void write(const symbol_t& symbol) { cell(head_) = symbol; }

  void move(const std::string& shift) {
    if (shift == "R") {
      ++head_;
      if (head_ < 0) {
        drop_blank_end(left_);  // back towards the origin
      } else if (std::size_t(head_) == right_.size()) {
        right_.push_back(empty_symbols_->front());
      }
    } else if (shift == "L") {
      --head_;
      if (head_ >= 0) {
        drop_blank_end(right_);  // back towards the origin
      } else if (std::size_t(-head_ - 1) == left_.size()) {
        left_.push_back(empty_symbols_->front());
      }
    }
    mark_used(head_);
  }

  // The symbols from the leftmost cell to the rightmost, without blanks at either end.
  std::size_t output_length() const {
    std::vector<symbol_t> word(left_.rbegin(), left_.rend());
    word.insert(word.end(), right_.begin(), right_.end());
    auto first = word.begin();
    auto last = word.end();
    while (first != last && is_blank(*first)) ++first;
    while (last != first && is_blank(*(last - 1))) --last;
    return std::size_t(last - first);
  }

  std::size_t space_used() const { return used_.size(); }

  // What a step can read of the tape: its cells and where the head and the origin are.
  std::string key() const {
    std::string text = std::to_string(head_) + ":";
    for (auto cell = left_.rbegin(); cell != left_.rend(); ++cell) text += *cell + " ";
    text += "|";
    for (const symbol_t& cell : right_) text += cell + " ";
    return text;
  }

 private:
  // Cell p >= 0 is right_[p]; cell p < 0 is left_[-p - 1].
  symbol_t& cell(long p) {
    return p >= 0 ? right_.at(std::size_t(p)) : left_.at(std::size_t(-p - 1));
  }
  const symbol_t& cell(long p) const {
    return p >= 0 ? right_.at(std::size_t(p)) : left_.at(std::size_t(-p - 1));
  }

  bool is_blank(const symbol_t& symbol) const { return contains(*empty_symbols_, symbol); }

  // Removes the farthest cell of the head's side when it is blank.
  void drop_blank_end(std::vector<symbol_t>& side) {
    if (is_blank(side.back())) side.pop_back();
  }

  // used_ stays sorted and holds every cell once.
  void mark_used(long p) {
    const auto at = std::lower_bound(used_.begin(), used_.end(), p);
    if (at == used_.end() || *at != p) used_.insert(at, p);
  }

  const std::vector<symbol_t>* empty_symbols_;
  std::vector<symbol_t> left_;
  std::vector<symbol_t> right_;
  long head_;
  std::vector<long> used_;
};

struct ReferenceConfiguration {
  symbol_t state;
  std::vector<ReferenceTape> tapes;
  std::uint64_t depth = 0;
};

std::string key_of(const ReferenceConfiguration& c) {
  std::string key = c.state + "/";
  for (const ReferenceTape& tape : c.tapes) key += tape.key() + "/";
  return key;
}

// Breadth-first over the configurations in the order they were created; when merging, a
// child equal to a configuration created before is not created again, and the time used
// is left out (it is the time without merging, which the plain run gives).
Figures reference_run(const MachineDefinition& m, const FileData& input_words,
                      std::size_t configuration_limit, bool merge = false) {
  Figures figures;
  figures.rule_counts.assign(m.rules.size(), 0);

  ReferenceConfiguration initial;
  initial.state = m.initial_states.front();
  for (const FileRow& row : input_words) {
    std::vector<symbol_t> word = row.strings();
    long start = 0;
    const auto marker = std::find(word.begin(), word.end(), "-");
    if (marker != word.end()) {
      start = long(marker - word.begin());
      word.erase(marker);
    }
    const bool one_blank = word.size() == 1 && contains(m.empty_symbols, word[0]);
    figures.input_size += one_blank ? 0 : word.size();
    initial.tapes.emplace_back(m.empty_symbols, word, start);
  }

  std::vector<ReferenceConfiguration> configurations{initial};
  std::set<std::string> created{key_of(initial)};
  std::size_t next = 0;
  while (true) {
    if (next >= configurations.size()) {
      figures.verdict = "REJECTED";
      break;
    }
    if (configurations.size() >= configuration_limit) {
      figures.verdict = "UNDECIDED";
      break;
    }
    ++figures.taken_up;
    if (contains(m.halting_states, configurations[next].state)) {
      figures.verdict = "ACCEPTED";
      break;
    }
    std::vector<symbol_t> read;
    for (const ReferenceTape& tape : configurations[next].tapes) read.push_back(tape.read());
    const auto rule = m.rules.find(CurSituation(configurations[next].state, read));
    if (rule != m.rules.end()) {
      ++figures.rule_counts[std::size_t(std::distance(m.rules.begin(), rule))];
      for (const NextSituation& alternative : rule->second) {
        ReferenceConfiguration child = configurations[next];
        ++child.depth;
        figures.time_used = std::max(figures.time_used, child.depth);
        child.state = alternative.get_state();
        for (std::size_t j = 0; j < child.tapes.size(); ++j) {
          child.tapes[j].write(alternative.get_next_symbol(j));
          child.tapes[j].move(alternative.get_shift(j));
        }
        if (merge && !created.insert(key_of(child)).second) continue;
        configurations.push_back(std::move(child));
      }
    }
    // Only the configuration created last is read once it has been taken up.
    if (next + 1 < configurations.size()) configurations[next].tapes.clear();
    ++next;
  }

  for (const ReferenceTape& tape : configurations.back().tapes) {
    figures.output_size += tape.output_length();
    figures.space_used += tape.space_used();
  }
  if (merge) figures.time_used = 0;
  return figures;
}

// The machine under test

struct MachineRun {
  Figures figures;
  bool accepted = false;
  bool limit_warning = false;
};

// The configurations taken up are the ones whose header the trace shows.
std::size_t count_taken_up(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    const bool repeat = line.find(" Repeat of ") != std::string::npos;
    if (line.starts_with("\t----- ") && !repeat &&
        (line.ends_with(" Initial Configuration -----") ||
         line.find(" Configuration#") != std::string::npos)) {
      ++count;
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return count;
}

// The verdict box comes after the trace, near the end of a run's output.
std::string verdict_of(const std::string& text) {
  const std::string lead = " Result : Input word(s) ";
  const std::size_t at = text.rfind(lead);
  if (at == std::string::npos) return "(no verdict)";
  const std::size_t begin = at + lead.size();
  return text.substr(begin, text.find(' ', begin) - begin);
}

MachineRun machine_run(const NondeterministicTuringMachine& machine, const FileData& input_words,
                       std::size_t configuration_limit, TraceMode trace, bool merge = false) {
  MachineRun run;
  CapturedOutput captured;
  RunOptions options{configuration_limit, DEFAULT__MAX_HELD_BYTES, trace};
  options.merge_ = merge;
  const RunResult result = process_input_words(machine, input_words, options, {});
  run.accepted = result.accepted();
  const std::string& text = captured.text();
  run.figures.verdict = verdict_of(text);
  // Without the whole trace, the run's own count is all there is; with it, both agree.
  run.figures.taken_up =
      trace == TraceMode::full ? count_taken_up(text) : std::size_t(result.taken_up_);
  if (trace == TraceMode::full && result.taken_up_ != run.figures.taken_up) {
    run.figures.taken_up = std::size_t(-1);
  }
  run.figures.input_size = result.input_size_;
  run.figures.output_size = result.output_size_;
  run.figures.space_used = result.space_used_;
  run.figures.time_used = result.time_used_;
  run.figures.rule_counts = result.transition_times_;
  run.limit_warning = text.rfind("Computation stopped : limit of") != std::string::npos;
  return run;
}

// Runs both engines and reports where they disagree; returns the reference's figures.
Figures cross_check(NondeterministicTuringMachine& machine, const MachineDefinition& m,
                    const FileData& input_words, std::size_t configuration_limit, bool& same) {
  const Figures expected = reference_run(m, input_words, configuration_limit);
  same = true;
  // A shorter trace takes other paths through the run, which must reach the same figures.
  for (const TraceMode trace :
       {TraceMode::full, TraceMode::none, TraceMode::last, TraceMode::path}) {
    const MachineRun actual = machine_run(machine, input_words, configuration_limit, trace);
    const bool agree = actual.figures == expected &&
                       actual.accepted == (expected.verdict == "ACCEPTED") &&
                       actual.limit_warning == (expected.verdict == "UNDECIDED");
    if (!agree) {
      ADD_FAILURE() << "The machine and the reference disagree.\n"
                    << describe(m) << "input words:\n"
                    << describe(input_words) << "configuration limit " << configuration_limit
                    << ", trace " << int(trace) << "\nreference: " << describe(expected)
                    << "\nmachine  : " << describe(actual.figures) << ", returned "
                    << actual.accepted << (actual.limit_warning ? ", limit warning" : "");
    }
    same = same && agree;
  }
  return expected;
}

// Small machines with figures worked out by hand: they hold the reference to account
// before it holds the machine to account.

MachineDefinition one_tape_machine(const std::vector<std::string>& rules) {
  return {.tapes = 1,
          .initial_states = {"s0"},
          .halting_states = {"h"},
          .internal_states = {"p0"},
          .empty_symbols = {"B", "C"},
          .internal_symbols = {"x"},
          .input_symbols = {"a", "b", "c"},
          .rules = transitions_of(rules)};
}

// The reference gives the expected figures, and the machine agrees with it.
void expect_figures(const MachineDefinition& m, const std::string& word, std::size_t limit,
                    const Figures& expected) {
  const FileData words{row_of(word)};
  EXPECT_EQ(describe(reference_run(m, words, limit)), describe(expected));
  const auto machine = build(m);
  ASSERT_TRUE(machine->get_check_results());
  bool same = true;
  cross_check(*machine, m, words, limit, same);
}

TEST(ReferenceTape, DropsOneLeftBehindBlankPerInwardStepAndNoneAtTheOrigin) {
  const std::vector<symbol_t> blanks = {"B", "C"};
  ReferenceTape tape(blanks, {"a", "b", "C", "C"}, 2);
  tape.move("L");  // cell 3 goes
  tape.move("L");  // cell 2 goes
  tape.move("L");  // a new cell -1
  EXPECT_EQ(tape.read(), "B");
  tape.write("C");
  tape.move("R");  // crossing the origin keeps cell -1
  tape.move("L");
  EXPECT_EQ(tape.read(), "C");
  tape.move("R");
  tape.move("R");
  tape.move("R");  // cell 2 comes back with the first blank
  EXPECT_EQ(tape.read(), "B");
  EXPECT_EQ(tape.output_length(), 2u);  // C a b B
  EXPECT_EQ(tape.space_used(), 5u);     // cells -1 to 3
}

TEST(ReferenceTape, SpaceCountsTheWordsCellsWhereverTheHeadStarts) {
  const std::vector<symbol_t> blanks = {"B"};
  ReferenceTape tape(blanks, {"a", "b", "c"}, 2);
  EXPECT_EQ(tape.space_used(), 3u);
  tape.move("N");
  EXPECT_EQ(tape.space_used(), 3u);
  tape.move("R");
  EXPECT_EQ(tape.space_used(), 4u);
}

TEST(Reference, HaltingAfterOneStepFromAMarkedStart) {
  expect_figures(one_tape_machine({"s0 c -> h c R"}), "a b - c", 1000,
                 {.verdict = "ACCEPTED",
                  .taken_up = 2,
                  .input_size = 3,
                  .output_size = 3,
                  .space_used = 4,
                  .time_used = 1,
                  .rule_counts = {1}});
}

TEST(Reference, TheLimitStopsARunawayBeforeTheNextTakeUp) {
  // Five configurations created: the initial one and four steps; four taken up.
  expect_figures(one_tape_machine({"s0 B -> s0 B R"}), "B", 5,
                 {.verdict = "UNDECIDED",
                  .taken_up = 4,
                  .input_size = 0,
                  .output_size = 0,
                  .space_used = 5,
                  .time_used = 4,
                  .rule_counts = {4}});
}

TEST(Reference, ADeadEndEndsOnlyItsOwnBranch) {
  // p0 reads the blank beyond the word and has no rule; the second branch halts.
  expect_figures(one_tape_machine({"s0 a -> p0 a R", "s0 a -> p0 b N", "p0 b -> h b N"}), "a", 1000,
                 {.verdict = "ACCEPTED",
                  .taken_up = 4,
                  .input_size = 1,
                  .output_size = 1,
                  .space_used = 1,
                  .time_used = 2,
                  .rule_counts = {1, 1}});
}

TEST(Reference, TimeUsedIsTheDeepestConfigurationCreated) {
  // The halting configuration has depth 1, but its sibling was expanded first.
  expect_figures(one_tape_machine({"s0 a -> p0 a N", "s0 a -> h a N", "p0 a -> p0 a R"}), "a", 1000,
                 {.verdict = "ACCEPTED",
                  .taken_up = 3,
                  .input_size = 1,
                  .output_size = 1,
                  .space_used = 2,
                  .time_used = 2,
                  .rule_counts = {1, 1}});
}

TEST(Reference, RejectedWhenTheQueueRunsDry) {
  // The last configuration reads x x in p0, which has no rule for x.
  expect_figures(one_tape_machine({"s0 a -> p0 x R", "p0 b -> p0 x L"}), "a b", 1000,
                 {.verdict = "REJECTED",
                  .taken_up = 3,
                  .input_size = 2,
                  .output_size = 2,
                  .space_used = 2,
                  .time_used = 2,
                  .rule_counts = {1, 1}});
}

// The cross-check

constexpr int MACHINES_PER_SEED = 150;
constexpr int INPUTS_PER_MACHINE = 5;
// A run of mismatches rarely needs more than a few examples to be understood.
constexpr int MISMATCHES_SHOWN = 5;

class RandomMachines : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RandomMachines, AgreeWithTheReference) {
  Generator generate(GetParam());
  int mismatches = 0;
  std::map<std::string, int> verdicts;
  for (int n = 0; n < MACHINES_PER_SEED && mismatches < MISMATCHES_SHOWN; ++n) {
    const MachineDefinition m = generate.machine();
    const auto machine = build(m);
    ASSERT_TRUE(machine->get_check_results()) << describe(m);
    for (int k = 0; k < INPUTS_PER_MACHINE && mismatches < MISMATCHES_SHOWN; ++k) {
      const FileData words = generate.input_words(m);
      const std::size_t limit = generate.configuration_limit();
      bool same = true;
      ++verdicts[cross_check(*machine, m, words, limit, same).verdict];
      if (!same) ++mismatches;
    }
  }
  // The random machines exercise every way a run can end.
  EXPECT_GT(verdicts["ACCEPTED"], 0);
  EXPECT_GT(verdicts["REJECTED"], 0);
  EXPECT_GT(verdicts["UNDECIDED"], 0);
}

// Merging: the machine agrees with the merging reference, and wherever the plain run
// decides, the merging run gives its verdict and its time used.
TEST_P(RandomMachines, MergeRepeatsAsTheReferenceAndKeepVerdictAndTime) {
  Generator generate(GetParam() + 1);
  int mismatches = 0;
  std::map<std::string, int> verdicts;
  int fewer = 0;
  for (int n = 0; n < MACHINES_PER_SEED && mismatches < MISMATCHES_SHOWN; ++n) {
    const MachineDefinition m = generate.machine();
    const auto machine = build(m);
    ASSERT_TRUE(machine->get_check_results()) << describe(m);
    for (int k = 0; k < INPUTS_PER_MACHINE && mismatches < MISMATCHES_SHOWN; ++k) {
      const FileData words = generate.input_words(m);
      const std::size_t limit = generate.configuration_limit();
      const Figures plain = reference_run(m, words, limit);
      Figures expected = reference_run(m, words, limit, true);
      const bool decided = plain.verdict != "UNDECIDED";
      if (decided) expected.time_used = plain.time_used;
      ++verdicts[expected.verdict];
      fewer += expected.taken_up < plain.taken_up ? 1 : 0;
      for (const TraceMode trace :
           {TraceMode::full, TraceMode::none, TraceMode::last, TraceMode::path}) {
        MachineRun actual = machine_run(*machine, words, limit, trace, true);
        if (!decided) actual.figures.time_used = 0;
        const bool agree = actual.figures == expected &&
                           (!decided || expected.verdict == plain.verdict) &&
                           actual.limit_warning == (expected.verdict == "UNDECIDED");
        if (!agree) {
          ++mismatches;
          ADD_FAILURE() << "Merging: the machine and the reference disagree.\n"
                        << describe(m) << "input words:\n"
                        << describe(words) << "configuration limit " << limit << ", trace "
                        << int(trace) << "\nplain    : " << describe(plain)
                        << "\nreference: " << describe(expected)
                        << "\nmachine  : " << describe(actual.figures);
          break;
        }
      }
    }
  }
  EXPECT_GT(verdicts["ACCEPTED"], 0);
  EXPECT_GT(verdicts["REJECTED"], 0);
  // Repeats are common enough among random machines for merging to be tried.
  EXPECT_GT(fewer, 0);
}

// A configuration that is its own child stands, once merged, for a subtree that never ends:
// without merging it makes a configuration at every level up to the one that accepts, so the
// time used is one more than the accepting configuration's depth. The cycle comes before the
// accepting branch in the level's order, directly or a level further down.
TEST(MergingTime, ACycleBeforeTheAcceptingBranchReachesPastItsDepth) {
  const std::vector<std::vector<std::string>> machines = {
      {"S B -> A B N", "S B -> P B N", "A B -> A B N", "P B -> Q B N", "Q B -> H B N"},
      {"S B -> X B N", "S B -> P B N", "X B -> A B N", "A B -> A B N", "P B -> Q B N",
       "Q B -> R B N", "R B -> H B N"},
      {"S B -> A B N", "S B -> P B N", "A B -> A2 B N", "A2 B -> A B N", "P B -> Q B N",
       "Q B -> R B N", "R B -> H B N"}};
  for (const std::vector<std::string>& rules : machines) {
    const MachineDefinition m = {.tapes = 1,
                                 .initial_states = {"S"},
                                 .halting_states = {"H"},
                                 .internal_states = {"A", "A2", "P", "Q", "R", "X"},
                                 .empty_symbols = {"B"},
                                 .internal_symbols = {},
                                 .input_symbols = {"a"},
                                 .rules = transitions_of(rules)};
    SCOPED_TRACE(describe(m));
    const FileData words{row_of("B")};
    const auto machine = build(m);
    const MachineRun plain = machine_run(*machine, words, 1000, TraceMode::none);
    ASSERT_TRUE(plain.accepted);
    EXPECT_EQ(plain.figures.time_used, reference_run(m, words, 1000).time_used);
    for (const TraceMode trace : {TraceMode::full, TraceMode::none}) {
      const MachineRun merged = machine_run(*machine, words, 1000, trace, true);
      EXPECT_TRUE(merged.accepted);
      EXPECT_EQ(merged.figures.time_used, plain.figures.time_used) << int(trace);
    }
  }
}

// What a run writes after its trace: the warning of a bound, the verdict, the resource
// report and the statistics.
std::string after_trace(const std::string& text) {
  const std::size_t processing = text.find("Processing #####");
  const std::size_t warning = text.find("\n[ turing-m", processing);
  const std::size_t verdict = text.find("\n   ---", processing);
  return text.substr(std::min(warning, verdict));
}

// A deterministic run that merges and shows none of its steps finds its first repeat
// without the set, by stepping again: it reports, and in mode last shows, what the run
// that keeps every configuration in the set does.
TEST_P(RandomMachines, FindTheFirstRepeatOfADeterministicRunWithoutTheSet) {
  Generator generate(GetParam() + 2);
  int cycles = 0;
  int compared = 0;
  for (int n = 0; n < MACHINES_PER_SEED; ++n) {
    const MachineDefinition m = generate.machine();
    const bool deterministic = std::all_of(
        m.rules.begin(), m.rules.end(), [](const auto& rule) { return rule.second.size() == 1; });
    if (!deterministic) continue;
    for (int k = 0; k < INPUTS_PER_MACHINE; ++k) {
      const FileData words = generate.input_words(m);
      const std::size_t limit = generate.configuration_limit();
      std::string text[3];
      const TraceMode modes[3] = {TraceMode::full, TraceMode::none, TraceMode::last};
      for (int t = 0; t < 3; ++t) {
        // A new machine each time, for the same labels.
        const auto machine = build(m);
        ASSERT_TRUE(machine->get_check_results()) << describe(m);
        CapturedOutput captured;
        RunOptions options{limit, DEFAULT__MAX_HELD_BYTES, modes[t]};
        options.merge_ = true;
        process_input_words(*machine, words, options, {});
        text[t] = captured.text();
      }
      ++compared;
      cycles += text[0].find(" Repeat of ") != std::string::npos ? 1 : 0;
      // The set keeps every configuration of a run with the full trace.
      ASSERT_EQ(after_trace(text[1]), after_trace(text[0])) << describe(m) << "input words:\n"
                                                            << describe(words) << "limit " << limit;
      ASSERT_EQ(after_trace(text[2]).substr(after_trace(text[2]).find("\n   ---")),
                after_trace(text[0]).substr(after_trace(text[0]).find("\n   ---")))
          << describe(m) << "input words:\n"
          << describe(words) << "limit " << limit;
    }
  }
  EXPECT_GT(compared, 100);
  EXPECT_GT(cycles, 3);
}

// A sweep over 5 cells: configuration 11 begins a cycle of 12, so the first repeat is the
// child of configuration 22; the constant-memory watch first sees a repeat at configuration
// 28. Bounds around both give the verdicts and figures of the run that keeps the set.
TEST(FirstRepeat, IsFoundExactlyAroundTheConfigurationBound) {
  MachineDefinition m;
  m.initial_states = {"r"};
  m.halting_states = {"h"};
  m.internal_states = {"l"};
  m.empty_symbols = {"B"};
  m.input_symbols = {"a"};
  m.rules[CurSituation("r", {"a"})].push_back(NextSituation("r", {{"a", "R"}}));
  m.rules[CurSituation("r", {"B"})].push_back(NextSituation("l", {{"B", "L"}}));
  m.rules[CurSituation("l", {"a"})].push_back(NextSituation("l", {{"a", "L"}}));
  m.rules[CurSituation("l", {"B"})].push_back(NextSituation("r", {{"B", "R"}}));
  FileData words;
  FileRow word;
  for (int i = 0; i < 5; ++i) word.push_back("a");
  words.push_back(word);
  int rejected = 0;
  for (std::size_t limit = 2; limit <= 40; ++limit) {
    std::string text[2];
    const TraceMode modes[2] = {TraceMode::full, TraceMode::none};
    for (int t = 0; t < 2; ++t) {
      const auto machine = build(m);
      CapturedOutput captured;
      RunOptions options{limit, DEFAULT__MAX_HELD_BYTES, modes[t]};
      options.merge_ = true;
      const RunResult result = process_input_words(*machine, words, options, {});
      (void)result;
      text[t] = captured.text();
    }
    ASSERT_EQ(after_trace(text[1]), after_trace(text[0])) << "limit " << limit;
    rejected += text[1].find("REJECTED") != std::string::npos ? 1 : 0;
  }
  // Rejected from a bound of 24 on, when the repeat's parent is taken up before it.
  EXPECT_EQ(rejected, 40 - 24 + 1);
}

// The path trace of a nondeterministic run, read back from its full trace

// The lines of a trace, cut before every configuration: the initial one's header, and the
// empty line before the branch line of each later one.
std::vector<std::vector<std::string>> configuration_blocks(const std::string& trace) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::vector<std::string>> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool initial = lines[i].find("> Initial Configuration -----") != std::string::npos;
    const bool next = lines[i].empty() && i + 1 < lines.size() &&
                      lines[i + 1].find("> Branch : ") != std::string::npos;
    if (blocks.empty() || initial || next) blocks.emplace_back();
    // A merged child is no configuration of the run.
    if (lines[i].find(" Repeat of ") == std::string::npos) blocks.back().push_back(lines[i]);
  }
  // What ends the trace (a warning, the verdict box) cuts the empty lines of the last one.
  for (auto& block : blocks) {
    while (!block.empty() && block.back().empty()) block.pop_back();
  }
  return blocks;
}

// "1-2-1" for a block with that branch line; "" for the initial configuration's.
std::string branch_of(const std::vector<std::string>& block) {
  for (const std::string& line : block) {
    const std::size_t at = line.find("> Branch : ");
    if (at != std::string::npos) return line.substr(at + 11);
  }
  return "";
}

// The alternative of an "Applied Rule#   4-2 : ..." line: 2.
std::string alternative_of(const std::string& applied_line) {
  const std::size_t rule = applied_line.find("Rule#");
  const std::size_t dash = applied_line.find('-', rule);
  return applied_line.substr(dash + 1, applied_line.find(' ', dash) - dash - 1);
}

// What a run writes between its Processing header and its warning or verdict box, its
// label without the input number, which each run of a machine counts on.
std::string trace_of(const std::string& text) {
  const std::string_view processing = " Processing #####\n";
  const std::size_t header = text.find(processing) + processing.size();
  std::size_t end = text.find("\n[ turing-m");
  if (end == std::string::npos) end = text.find("\n   ---", header);
  static const std::regex LABEL("< Run [0-9]+\\.[0-9]+ > ");
  return std::regex_replace(text.substr(header, end - header), LABEL, "< Run > ");
}

// The path trace shows, of the full trace, the configurations whose branch leads to the one
// the run ended on, each with the applied line of the alternative taken on it, and that one
// as the full trace shows it, or, when a bound stopped the run there, without its lines;
// runs that merge repeats too.
TEST_P(RandomMachines, PathIsTheFullTraceOfTheBranchToTheLastConfiguration) {
  Generator generate(GetParam() + 2);
  int mismatches = 0;
  std::map<std::string, int> verdicts;
  // Full traces of nondeterministic runs are long: fewer machines do.
  for (int n = 0; n < MACHINES_PER_SEED / 3 && mismatches < MISMATCHES_SHOWN; ++n) {
    const MachineDefinition m = generate.machine();
    const auto machine = build(m);
    if (!machine->is_actually_nondeterministic()) continue;
    for (int k = 0; k < INPUTS_PER_MACHINE && mismatches < MISMATCHES_SHOWN; ++k) {
      const FileData words = generate.input_words(m);
      const std::size_t limit = generate.configuration_limit();
      std::string full;
      std::string path;
      RunResult result;
      for (const TraceMode trace : {TraceMode::full, TraceMode::path}) {
        CapturedOutput captured;
        RunOptions options{limit, DEFAULT__MAX_HELD_BYTES, trace};
        options.merge_ = k % 2 == 1;
        result = process_input_words(*machine, words, options, {});
        (trace == TraceMode::full ? full : path) = trace_of(captured.text());
      }
      const auto full_blocks = configuration_blocks(full);
      auto path_blocks = configuration_blocks(path);
      const std::string end_branch = branch_of(path_blocks.back());
      const bool stopped = result.stop_ != StopReason::none;
      std::vector<std::vector<std::string>> expected;
      for (const auto& block : full_blocks) {
        const std::string branch = branch_of(block);
        if (branch == end_branch) {
          if (!stopped) expected.push_back(block);
          continue;
        }
        if (!(branch.empty() || end_branch.starts_with(branch + "-")) || block.size() < 2) {
          continue;
        }
        // The alternative taken here is the next number of the branch.
        const std::string rest = end_branch.substr(branch.empty() ? 0 : branch.size() + 1);
        const std::string taken = rest.substr(0, rest.find('-'));
        std::vector<std::string> shown;
        for (const std::string& line : block) {
          if (line.find(" Applied Rule#") == std::string::npos || alternative_of(line) == taken) {
            shown.push_back(line);
          }
        }
        expected.push_back(shown);
      }
      if (stopped) path_blocks.pop_back();
      ++verdicts[std::string(result.verdict_)];
      if (path_blocks != expected) {
        ++mismatches;
        // The first configuration where they part, with the trace of both.
        std::size_t at = 0;
        while (at < path_blocks.size() && at < expected.size() && path_blocks[at] == expected[at]) {
          ++at;
        }
        const auto text_of = [](const auto& blocks, std::size_t at_i) {
          std::string text;
          for (std::size_t i = at_i; i < blocks.size() && i < at_i + 2; ++i) {
            for (const std::string& line : blocks[i]) text += line + "\n";
          }
          return text;
        };
        ADD_FAILURE() << "The path trace is not the full trace's path from its configuration " << at
                      << " on.\n"
                      << describe(m) << "input words:\n"
                      << describe(words) << "configuration limit " << limit << "\nexpected:\n"
                      << text_of(expected, at) << "\npath:\n"
                      << text_of(path_blocks, at);
      }
    }
  }
  EXPECT_GT(verdicts["ACCEPTED"], 0);
  EXPECT_GT(verdicts["REJECTED"], 0);
  EXPECT_GT(verdicts["UNDECIDED"], 0);
}

INSTANTIATE_TEST_SUITE_P(Reference, RandomMachines, ::testing::Values(1u, 7u, 2024u, 31337u),
                         SeedName());

}  // namespace
}  // namespace tesselite
