/*
 * Drives a run by hand, one configuration at a time, and compares what it shows with a full run of
 * the same machine on the same word. The fixture first runs the machine to its end and keeps the
 * printed trace, then hands that very machine over for stepping, so both sides share one rule
 * table. The tests read the stepped run through its JSON view, after stepping, jumping to a
 * number, stopping at a breakpoint, following one branch or finishing the run.
 */
#include "stepping/stepping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "machine_builder.h"
#include "turing-m/computation.h"

namespace tesselite {
namespace {

using nlohmann::json;

// A machine over the input symbols 0 and 1, the blank b.
MachineTexts binary(std::string initial_i, std::string halting_i, std::string internal_i,
                    std::vector<std::string> rules_i) {
  MachineTexts m;
  m.initial = std::move(initial_i);
  m.halting = std::move(halting_i);
  m.internal = std::move(internal_i);
  m.empty_symbols = "b";
  m.internal_symbols = "";
  m.input_symbols = "0 1";
  m.rules = std::move(rules_i);
  return m;
}

// The second symbol from the end is 1: a guess at each 1, checked at the end.
MachineTexts guess() {
  // Two rules apply to scan on a 1, so each 1 read there doubles that branch. A wrong guess dies
  // in end, which has a rule for the blank only.
  return binary("scan", "found", "next end",
                {"scan 0 -> scan 0 R", "scan 1 -> scan 1 R", "scan 1 -> next 1 R",
                 "next 0 -> end 0 R", "next 1 -> end 1 R", "end b -> found b N"});
}

// Walks right to the blank, then turns every 1 before it into 0.
MachineTexts sweep() {
  // The way back stops at the first 0 it meets: 1 0 1 1 becomes 1 0 0 0, and done is reached in
  // configuration 8.
  return binary("right", "done", "back",
                {"right 0 -> right 0 R", "right 1 -> right 1 R", "right b -> back b L",
                 "back 1 -> back 0 L", "back 0 -> done 0 N", "back b -> done b N"});
}

// A machine's stepped runs beside the console's full trace of the same set.
class Stepped {
 public:
  Stepped(const MachineTexts& texts_i, const std::string& word_i) {
    {
      CapturedOutput captured;
      std::unique_ptr<NondeterministicTuringMachine> built = build_machine(texts_i);
      RunOptions options;
      // This must come before the hand-over, which moves the machine out of built.
      process_input_words(*built, words_of({word_i}), options, {1, 1});
      trace_ = captured.text();
      options.configuration_limit_ = 1000;
      MachineHandOver hand_over{
          std::move(built), 1, {std::make_shared<const FileData>(words_of({word_i}))}, options};
      machine_ = std::make_unique<SteppedMachine>(std::move(hand_over));
      run_ = machine_->start(0);
    }
    EXPECT_NE(run_, nullptr);
  }
  json view() const { return json::parse(run_->view()); }
  SteppedRun& run() { return *run_; }
  const std::string& trace() const { return trace_; }
  // The state's name of a view.
  std::string state(const json& view_i) const {
    return machine_->machine().state_name(view_i["state"].get<std::uint32_t>());
  }

 private:
  std::string trace_;
  std::unique_ptr<SteppedMachine> machine_;
  // Declared after machine_, so it is destroyed before the machine that started it.
  std::unique_ptr<SteppedRun> run_;
};

// The dashes close the number, so that a search for 1 does not match 10.
std::string heading(std::uint64_t number_i) {
  return number_i == 0 ? "Initial Configuration -----"
                       : "Configuration#" + std::to_string(number_i) + " -----";
}

TEST(SteppingTest, EveryConfigurationShownIsTheOneTheTraceWritesUnderItsNumber) {
  for (const auto& [texts, word] : std::vector<std::pair<MachineTexts, std::string>>{
           {guess(), "0 1 1 0"}, {sweep(), "1 0 1 1"}}) {
    Stepped stepped(texts, word);
    for (std::uint64_t n = 0;; ++n) {
      const json view = stepped.view();
      const std::string text = view["trace"];
      // The halting configuration ends the run once it is taken up: it is shown still.
      const std::uint64_t number = view["ended"] == "" ? n : n - 1;
      ASSERT_EQ(view["number"], number);
      EXPECT_NE(text.find(heading(number)), std::string::npos) << text;
      EXPECT_NE(stepped.trace().find(text), std::string::npos) << text;
      if (view["ended"] != "") {
        EXPECT_EQ(view["ended"], "ACCEPTED");
        break;
      }
      ASSERT_LT(n, 100u);
      // False means that no breakpoint stopped the step; the step that ends the run returns it
      // too.
      EXPECT_FALSE(stepped.run().step(1, {}));
    }
  }
}

TEST(SteppingTest, GoingBackShowsWhatSteppingThereShowed) {
  Stepped stepped(guess(), "0 1 1 0 1 0");
  std::vector<std::string> views;
  for (int n = 0; n < 8; ++n) {
    views.push_back(stepped.run().view());
    stepped.run().step(1, {});
  }
  // Goes back three times, then forward from 0 to 5.
  for (const std::uint64_t n : {7u, 3u, 0u, 5u}) {
    stepped.run().go_to(n);
    EXPECT_EQ(stepped.run().view(), views[n]) << n;
  }
}

TEST(SteppingTest, BreakpointsStopBeforeWhatTheyName) {
  struct Case {
    Breakpoints breakpoints;
    std::uint64_t number;  // the configuration shown then
  };
  // guess on 0 1 1 0: #3 is the first in state next (id 2), #4 the first that rule 3
  // (scan 0, the fourth in the table's order) applies to after the start, #6 itself.
  const std::vector<Case> cases = {
      {{2, Breakpoints::NONE, UINT64_MAX}, 3},
      {{Breakpoints::NONE, 3, UINT64_MAX}, 4},
      {{Breakpoints::NONE, Breakpoints::NONE, 6}, 6},
  };
  // The search numbers level by level: 0 and 1 scan, 2 and 3 are the two choices on the first 1, 4
  // and 5 come from 2, and 6 comes from 3.
  for (const Case& one : cases) {
    Stepped stepped(guess(), "0 1 1 0");
    EXPECT_TRUE(stepped.run().step(UINT64_MAX, one.breakpoints));
    const json view = stepped.view();
    EXPECT_EQ(view["number"], one.number);
    EXPECT_NE(stepped.trace().find(view["trace"].get<std::string>()), std::string::npos);
    // Going on passes the configuration it stopped at.
    stepped.run().step(UINT64_MAX, one.breakpoints);
    EXPECT_GT(stepped.view()["number"].get<std::uint64_t>(), one.number);
  }
}

TEST(SteppingTest, ABranchFollowedIsTheSearchsConfigurationOfThatBranch) {
  Stepped stepped(guess(), "0 1 1 0");
  stepped.run().follow_branch(true);
  // Ten steps are asked for but one is taken: a followed branch halts where two rules apply, and
  // this is no breakpoint.
  EXPECT_FALSE(stepped.run().step(10, {}));
  json view = stepped.view();
  // Configuration 1 chooses: scan on, or next.
  EXPECT_EQ(view["steps"], 1);
  EXPECT_EQ(view["alternatives"], 2);
  EXPECT_TRUE(stepped.run().choose(2));
  // Choice 2 has already been taken, and next has a single rule for the 1 it now reads.
  EXPECT_FALSE(stepped.run().choose(3));
  const json branch = stepped.view();
  EXPECT_EQ(stepped.state(branch), "next");
  stepped.run().follow_branch(false);
  stepped.run().go_to(3);
  // Configuration 3 has branch 1-2.
  const json search = stepped.view();
  EXPECT_EQ(search["tapes"], branch["tapes"]);
  EXPECT_EQ(search["state"], branch["state"]);
}

TEST(SteppingTest, TheWaitingConfigurationsAreTheQueueInNumberOrder) {
  Stepped stepped(guess(), "1 1 1 1 1 0");
  stepped.run().step(9, {});
  const json view = stepped.view();
  const json waiting = view["waiting"];
  // The configuration shown counts as waiting. Here 0 to 11 exist after nine steps, so 9, 10 and
  // 11 wait.
  ASSERT_EQ(waiting.size(),
            view["created"].get<std::uint64_t>() - view["number"].get<std::uint64_t>());
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    EXPECT_EQ(waiting[i]["number"], view["number"].get<std::uint64_t>() + i);
  }
  EXPECT_EQ(waiting[0]["state"], view["state"]);
}

TEST(SteppingTest, TheWholeRunIsTheProgramsOwnWithItsSpaceTimeDiagram) {
  Stepped stepped(sweep(), "1 0 1 1");
  const FinishedRun finished = stepped.run().finish({});
  EXPECT_EQ(finished.verdict, "ACCEPTED");
  EXPECT_NE(finished.text.find("Result : Input word(s) ACCEPTED"), std::string::npos);
  EXPECT_GT(finished.picture.height_, 0u);
  EXPECT_EQ(finished.picture.pixels_.size(), finished.picture.width_ * finished.picture.height_);
  Stepped branching(guess(), "0 1 1 0");
  // guess holds several configurations at once, so there is no single tape history to draw.
  EXPECT_TRUE(branching.run().finish({}).picture.pixels_.empty());
}

}  // namespace
}  // namespace tesselite
