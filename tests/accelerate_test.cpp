#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "interrupt/interrupt.h"
#include "machine_builder.h"
#include "rule_texts.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {
namespace {

using Machine = NondeterministicTuringMachine;

// A machine as the texts of its definition.
struct Definition {
  std::uint32_t tapes = 1;
  std::string initial = "q0";
  std::string halting = "qf";
  std::string internal = "q1 q2 q3";
  std::string empty_symbols = "B";
  std::string internal_symbols = "x";
  std::string input_symbols = "a";
  std::vector<std::string> rules;
};

// How one run is made.
struct RunCase {
  std::uint64_t configurations = 100000;
  std::uint64_t held_bytes = DEFAULT__MAX_HELD_BYTES;
  TraceMode trace = TraceMode::none;
  std::function<void(const RunProgress&)> progress = {};
};

// Everything a run of `definition_i` on `words_i` writes, from its definition on.
std::string output_of(const Definition& definition_i, const std::vector<std::string>& words_i,
                      const RunCase& run_i, bool accelerate_i) {
  CapturedOutput captured;
  const Definition& d = definition_i;
  const auto machine =
      build_machine(MachineTexts{d.tapes, d.initial, d.halting, d.internal, d.empty_symbols,
                                 d.internal_symbols, d.input_symbols, d.rules});
  EXPECT_TRUE(machine->get_check_results());
  RunOptions options{run_i.configurations, run_i.held_bytes, run_i.trace};
  options.progress_ = run_i.progress;
  options.accelerate_ = accelerate_i;
  FileData words;
  for (const std::string& row : words_i) words.push_back(row_of(row));
  process_input_words(*machine, words, options, {});
  return captured.text();
}

// Random machines whose rules often keep their state and direction, so that their heads
// cross long runs, with dead ends, a halting state, a second empty symbol and, now and
// then, a rule of two alternatives.
struct RandomMachine {
  Definition definition;
  std::vector<std::string> words;
  bool branching = false;
};

RandomMachine random_machine(std::mt19937_64& random_io, std::uint32_t tapes_i,
                             std::uint32_t symbols_i) {
  const std::vector<std::string> states = {"q0", "q1", "q2", "q3"};
  // B and E are empty; B is the blank of new cells.
  const std::vector<std::string> all_symbols = {"B", "a", "E", "b"};
  const std::vector<std::string> symbols(all_symbols.begin(), all_symbols.begin() + symbols_i);
  const char* shifts[] = {"L", "N", "R"};
  auto pick = [&random_io](std::size_t n) { return std::size_t(random_io() % n); };
  RandomMachine m;
  m.definition.tapes = tapes_i;
  m.definition.empty_symbols = symbols_i >= 3 ? "B E" : "B";
  m.definition.input_symbols = symbols_i == 4 ? "a b" : "a";
  const bool branching = pick(4) == 0;
  m.branching = branching;
  // Each state has a direction of its own on each tape, which most of its rules keep.
  std::vector<std::vector<std::size_t>> direction(states.size());
  for (auto& d : direction) {
    for (std::uint32_t j = 0; j < tapes_i; ++j) d.push_back(pick(3) == 0 ? 1 : pick(2) * 2);
  }
  std::size_t combinations = 1;
  for (std::uint32_t j = 0; j < tapes_i; ++j) combinations *= symbols_i;
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (std::size_t c = 0; c < combinations; ++c) {
      if (pick(12) == 0) continue;  // a dead end
      std::string left = states[s];
      for (std::size_t j = 0, rest = c; j < tapes_i; ++j, rest /= symbols_i) {
        left += " " + symbols[rest % symbols_i];
      }
      const std::size_t alternatives = branching && pick(10) == 0 ? 2 : 1;
      for (std::size_t a = 0; a < alternatives; ++a) {
        const bool stay = pick(3) != 0;
        std::string rule = left + " -> ";
        rule += pick(40) == 0 ? "qf" : stay ? states[s] : states[pick(states.size())];
        for (std::uint32_t j = 0; j < tapes_i; ++j) {
          rule += " " + symbols[pick(symbols_i)];
          rule += std::string(" ") + shifts[stay && pick(4) != 0 ? direction[s][j] : pick(3)];
        }
        m.definition.rules.push_back(rule);
      }
    }
  }
  const std::vector<std::string> input =
      symbols_i == 4 ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"a"};
  for (std::uint32_t j = 0; j < tapes_i; ++j) {
    const std::size_t length = 1 + pick(6);
    const std::size_t head = pick(length);
    std::string row;
    for (std::size_t i = 0; i < length; ++i) {
      if (i == head) row += "- ";
      row += (pick(3) == 0 ? "B" : input[pick(input.size())]) + " ";
    }
    m.words.push_back(row);
  }
  return m;
}

TEST(Accelerated, RandomMachinesWriteWhatSteppingOneAtATimeWrites) {
  std::mt19937_64 random(20001);
  int compared = 0;
  for (std::uint32_t tapes = 1; tapes <= 3; ++tapes) {
    for (std::uint32_t symbols = 2; symbols <= 4; ++symbols) {
      for (int n = 0; n < 25; ++n) {
        const RandomMachine m = random_machine(random, tapes, symbols);
        // Bounds that fall anywhere: at the first steps, inside a crossing, at the ends of
        // blocks, and far beyond most runs' ends; and memory that runs out as a tape grows.
        const std::uint64_t bounds[] = {1, 2, 3 + random() % 50, 50 + random() % 5000,
                                        m.branching ? std::uint64_t(20000) : 100000};
        for (const std::uint64_t bound : bounds) {
          for (const TraceMode trace : {TraceMode::none, TraceMode::last}) {
            RunCase run{bound, DEFAULT__MAX_HELD_BYTES, trace};
            if (random() % 4 == 0) run.held_bytes = 200 + random() % 3000;
            const std::string plain = output_of(m.definition, m.words, run, false);
            const std::string fast = output_of(m.definition, m.words, run, true);
            ASSERT_EQ(fast, plain) << "tapes " << tapes << ", symbols " << symbols << ", run " << n
                                   << ", bound " << bound;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 3 * 3 * 25 * 5 * 2);
}

// Runs that last past 100 steps, stopped by every bound from the first configuration on:
// at a turn, inside a crossing, at its last cell, past a tape's end and at a state change.
TEST(Accelerated, EveryBoundStopsWhereSteppingOneAtATimeStops) {
  std::mt19937_64 random(7019);
  const std::uint64_t longest = 100;
  int machines = 0;
  for (std::uint32_t tapes = 1; tapes <= 3; ++tapes) {
    for (std::uint32_t symbols = 2; symbols <= 4; ++symbols) {
      int found = 0;
      for (int tries = 0; tries < 200 && found < 2; ++tries) {
        const RandomMachine m = random_machine(random, tapes, symbols);
        const RunCase probe{longest, DEFAULT__MAX_HELD_BYTES, TraceMode::none};
        if (output_of(m.definition, m.words, probe, false).find("limit of 100 configurations") ==
            std::string::npos) {
          continue;
        }
        ++found;
        for (std::uint64_t bound = 1; bound <= longest; ++bound) {
          const RunCase run{bound, DEFAULT__MAX_HELD_BYTES,
                            bound % 2 == 0 ? TraceMode::last : TraceMode::none};
          ASSERT_EQ(output_of(m.definition, m.words, run, true),
                    output_of(m.definition, m.words, run, false))
              << "tapes " << tapes << ", symbols " << symbols << ", bound " << bound;
        }
      }
      machines += found;
    }
  }
  EXPECT_EQ(machines, 3 * 3 * 2);
}

// Two tapes swept to and fro over alternating symbols, a step each crossing: the run goes
// over to steps one at a time and back, and writes what stepping one at a time writes
// wherever a bound stops it.
TEST(Accelerated, ShortCrossingsOnSeveralTapesAreSteppedOneAtATime) {
  Definition d;
  d.tapes = 2;
  d.internal = "q1";
  d.internal_symbols = "";
  d.input_symbols = "a b";
  d.rules = {"q0 a a -> q0 a R a R", "q0 b b -> q0 b R b R", "q0 B B -> q1 B L B L",
             "q1 a a -> q1 a L a L", "q1 b b -> q1 b L b L", "q1 B B -> q0 B R B R"};
  std::string word;
  for (int i = 0; i < 100; ++i) word += i % 2 == 0 ? "a " : "b ";
  for (const std::uint64_t bound : {4097u, 4098u, 8200u, 12289u, 30000u, 70001u}) {
    const RunCase run{bound, DEFAULT__MAX_HELD_BYTES, TraceMode::last};
    EXPECT_EQ(output_of(d, {word, word}, run, true), output_of(d, {word, word}, run, false))
        << bound;
  }
}

// A chain of 33,000 states past the room of the one-tape step table: the steps of its far
// states are made as they come.
TEST(Accelerated, StatesPastTheStepTableStepAsTheOthers) {
  Definition d;
  d.internal.clear();
  const int states = 33000;
  for (int k = 0; k < states; ++k) {
    const std::string next = k + 1 == states ? "qf" : "q" + std::to_string(k + 1);
    if (k > 0) d.internal += "q" + std::to_string(k) + " ";
    d.rules.push_back("q" + std::to_string(k) + " a -> " + next + " B R");
    d.rules.push_back("q" + std::to_string(k) + " B -> " + next + " a L");
  }
  const RunCase run{100000, DEFAULT__MAX_HELD_BYTES, TraceMode::last};
  EXPECT_EQ(output_of(d, {"a a B a"}, run, true), output_of(d, {"a a B a"}, run, false));
}

// The progress line is fed from within an accelerated stretch, and a signal that comes
// meanwhile stops the run there, which then reports as usual.
TEST(Accelerated, ProgressAndSignalsReachALongStretch) {
  Definition d;
  d.internal = "q1";
  d.rules = {"q0 a -> q0 a R", "q0 B -> q1 B L", "q1 a -> q1 a L", "q1 B -> q0 B R"};
  std::uint64_t reports = 0, taken_up_at_signal = 0;
  RunCase run{5000000000, DEFAULT__MAX_HELD_BYTES, TraceMode::none};
  run.progress = [&](const RunProgress& progress_i) {
    ++reports;
    if (progress_i.taken_up_ >= 20000000 && taken_up_at_signal == 0) {
      taken_up_at_signal = progress_i.taken_up_;
      interrupting_signal_s = SIGTERM;
    }
  };
  const std::string text = output_of(d, {"a a a a a a a a a a"}, run, true);
  interrupting_signal_s = 0;
  EXPECT_GT(reports, 1u);
  ASSERT_GT(taken_up_at_signal, 0u);
  EXPECT_NE(text.find("WARNING     : Computation interrupted : SIGTERM\n"), std::string::npos);
  EXPECT_NE(text.find("Result : Input word(s) UNDECIDED"), std::string::npos);
  // Stopped at the next configuration after the signal, not one crossing later.
  const std::size_t time = text.find("TM-Time used  : ");
  ASSERT_NE(time, std::string::npos);
  const std::uint64_t time_used = std::stoull(text.substr(time + 16, 10));
  EXPECT_GE(time_used, taken_up_at_signal);
  EXPECT_LE(time_used, taken_up_at_signal + 1);
}

// The 2- to 5-state busy beavers on a blank tape: "s0 s1" for each state, each field the
// symbol written, the move and the next state (H halts), and the published steps and ones.
struct BusyBeaver {
  const char* name;
  std::vector<const char*> states;
  std::uint64_t steps;
  std::uint64_t ones;
};

Definition busy_beaver_definition(const BusyBeaver& b) {
  Definition d;
  d.initial = "A";
  d.halting = "H";
  d.internal.clear();
  d.empty_symbols = "0";
  d.internal_symbols = "";
  d.input_symbols = "1";
  for (std::size_t s = 0; s < b.states.size(); ++s) {
    const std::string state(1, char('A' + s));
    if (s > 0) d.internal += state + " ";
    const std::vector<std::string> fields = fields_of(b.states[s]);
    for (std::size_t read = 0; read < 2; ++read) {
      const std::string& f = fields[read];
      d.rules.push_back(state + " " + std::to_string(read) + " -> " + f.substr(2, 1) + " " +
                        f.substr(0, 1) + " " + f.substr(1, 1));
    }
  }
  return d;
}

TEST(Accelerated, BusyBeaversReachThePublishedFigures) {
  const BusyBeaver beavers[] = {
      {"2 states", {"1RB 1LB", "1LA 1RH"}, 6, 4},
      {"3 states", {"1RB 1RH", "1LB 0RC", "1LC 1LA"}, 21, 5},
      {"4 states", {"1RB 1LB", "1LA 0LC", "1RH 1LD", "1RD 0RA"}, 107, 13},
      {"5 states", {"1RB 1LC", "1RC 1RB", "1RD 0LE", "1LA 1LD", "1RH 0LA"}, 47176870, 4098},
  };
  for (const BusyBeaver& b : beavers) {
    const Definition d = busy_beaver_definition(b);
    const RunCase run{100000000, DEFAULT__MAX_HELD_BYTES, TraceMode::last};
    const std::string text = output_of(d, {"0"}, run, true);
    EXPECT_NE(text.find("TM-Time used  : " + to_text(b.steps, 10, ' ', false) + " transitions"),
              std::string::npos)
        << b.name;
    // The last configuration's tape: each cell " s  " or "[s] ".
    const std::size_t tape = text.find("Tape#0 : ", text.find("Configuration#" + to_text(b.steps)));
    ASSERT_NE(tape, std::string::npos) << b.name;
    std::uint64_t ones = 0;
    for (std::size_t i = tape + 9; text[i] != '\n'; ++i) ones += text[i] == '1';
    EXPECT_EQ(ones, b.ones) << b.name;
    if (b.steps < 1000000) {
      EXPECT_EQ(text, output_of(d, {"0"}, run, false)) << b.name;
    }
  }
}

// A head that sweeps to and fro over a word of a's: each sweep crosses the word at once.
TEST(Accelerated, ReachesABoundAbove32BitsExactly) {
  Definition d;
  d.internal = "q1";
  d.rules = {"q0 a -> q0 a R", "q0 B -> q1 B L", "q1 a -> q1 a L", "q1 B -> q0 B R"};
  const std::uint64_t bound = 5000000000, width = 1000;
  std::string word;
  for (std::uint64_t i = 0; i < width; ++i) word += "a ";
  const std::string text =
      output_of(d, {word}, {bound, DEFAULT__MAX_HELD_BYTES, TraceMode::last}, true);
  // Configurations 0 to bound - 1 are created; the last is where the bound stops the run.
  const std::uint64_t steps = bound - 1;
  // A sweep: the word to the right (rule 1), a turn (rule 0), the word to the left (rule 3),
  // a turn (rule 2). The run stops inside a rightward crossing.
  const std::uint64_t sweeps = steps / (2 * width + 2), rest = steps % (2 * width + 2);
  ASSERT_LT(rest, width);
  const std::uint64_t counts[] = {sweeps, sweeps * width + rest, sweeps, sweeps * width};
  const std::vector<std::string> expected = {
      "WARNING     : Computation stopped : limit of 5000000000 configurations reached",
      "\t----- < Run 1.1 > Configuration#4999999999 -----",
      "Output size   :       1000 symbols",
      "TM-Space used :       1002 cells",
      "TM-Time used  : 4999999999 transitions",
  };
  for (const std::string& line : expected) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  std::uint64_t total = 0;
  for (std::size_t rule = 0; rule < 4; ++rule) {
    const std::string line = "\t      |" + to_text(rule, 7, ' ', false) + " :" +
                             to_text(counts[rule], 8, ' ', false) + " |\n";
    EXPECT_NE(text.find(line), std::string::npos) << line;
    total += counts[rule];
  }
  EXPECT_EQ(total, steps);
  EXPECT_NE(text.find("\t      |  Total :" + to_text(total) + " |\n"), std::string::npos);
}

}  // namespace
}  // namespace tesselite
