/*
 * Runs small Turing machines on input words and compares the printed trace, verdict, report and
 * statistics, and the returned figures, with exact expectations. A Session holds the captured
 * output, the machine, its options and the last result; a test sets options, calls run(), then
 * reads text() and result(). The input number and the output alignment carry over from one run to
 * the next, so the order of runs inside a test matters. Helper functions build the fixed blocks of
 * expected text, which leaves the tests to spell out the trace. Tables of cases drive the
 * parameterized suites, each through a single test body.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "interrupt/interrupt.h"
#include "machine_builder.h"
#include "rule_texts.h"
#include "rules/rules.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"
#include "turing-m/reports.h"

namespace tesselite {
namespace {

using Machine = NondeterministicTuringMachine;

// Building machines and input words

using Definition = MachineTexts;

// Captures everything from before the machine is built, so that the alignment its
// definition printout leaves behind is the one its first run meets. Runs its sets in order,
// numbered from 1, each with the options in force.
class Session {
 public:
  // Moving start_ past the definition printout lets a test call the machine's own methods before
  // any run and find just their output in text(). A failed definition check is reported with
  // EXPECT, because the ASSERT macros return from the enclosing function and cannot be used in a
  // constructor.
  explicit Session(const Definition& d, std::uint32_t serial_no = 1) : serial_no_(serial_no) {
    machine_ = build_machine(d);
    EXPECT_TRUE(machine_->get_check_results());
    start_ = captured_.text().size();
  }

  // Runs one set; text() then holds what this run wrote.
  bool run(const std::vector<std::string>& rows) {
    // The start is moved and the input number raised before the call, since identity() reads the
    // number while the arguments are formed. An invalid set therefore uses up a number too. The
    // return value is true for acceptance alone: rejected, undecided and invalid sets all give
    // false, and a test that must tell them apart looks at the text or at result().
    start_ = captured_.text().size();
    ++input_no_;
    result_ = process_input_words(*machine_, words_of(rows), options_, identity());
    return result_.accepted();
  }

  // Gives everything written since start_, however often it is asked for. The number inside a
  // message's brackets is replaced by ###, so expected texts do not depend on where in the sources
  // a message is written.
  std::string text() { return mask_line_numbers(captured_.text().substr(start_)); }
  Machine& machine() { return *machine_; }
  // Options stay in force for later runs of the same session until a test changes them.
  RunOptions& options() { return options_; }
  // The last run's result, and which run it was.
  const RunResult& result() const { return result_; }
  // Combines the serial number given at construction with the current input number, which is 0
  // before the first run. The two appear in labels as "Run 1.2" or "#1, Input #2".
  RunIdentity identity() const { return {serial_no_, input_no_}; }
  std::uint32_t input_no() const { return input_no_; }

 private:
  // Declared first, so that capturing starts before the machine exists and ends after it is
  // destroyed.
  CapturedOutput captured_;
  std::unique_ptr<Machine> machine_;
  std::uint32_t serial_no_;
  std::uint32_t input_no_ = 0;
  RunOptions options_;
  RunResult result_;
  // Offset into the captured text at which the last run, or the time after construction, begins.
  std::size_t start_ = 0;
};

// Returns whole lines without their line ends, in the order in which they were written. Comparing
// the result with a full list therefore checks the number and the order of the matches as well as
// their wording.
std::vector<std::string> lines_containing(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Expected texts

const std::string FATAL = "\n[ turing-m    , ### ] FATAL ERROR : ";
// Closes both complaints about the head marker: the one about a second marker in a word and the
// one about a marker with no symbol behind it.
const std::string MARKER_NOTE =
    " \"-\"; Note! That symbol is used to point at initial position of the machine head";

// The rules above and below are as long as the title, so the box grows with its label and its
// word: with "< DTM #1, Input #1 > " the title has 61 characters for ACCEPTED and 62 for
// UNDECIDED. The label brings its own trailing blank, which is why two blanks stand before
// "Result".
std::string verdict_box(const std::string& long_label, const std::string& word) {
  const std::string t = "--- " + long_label + " Result : Input word(s) " + word + " ---";
  const std::string rule(t.size(), '-');
  return "\n   " + rule + "\n   " + t + "\n   " + rule + "\n\n";
}

// Builds the report together with the three empty lines that separate it from the statistics. The
// smart flag adds "(smart)" to the time line, as the runs of nondeterministic machines show it.
// Like the verdict box, it expects a long label that ends in a blank.
std::string resource_report(const std::string& long_label, std::uint64_t input,
                            std::uint64_t output, std::uint64_t space, std::uint64_t time,
                            bool smart) {
  // Right-aligns a number in ten columns. The comparison comes before the subtraction because the
  // sizes are unsigned: an eleven-digit number would otherwise ask for an enormous run of blanks.
  auto value = [](std::uint64_t v) {
    const std::string digits = std::to_string(v);
    return std::string(digits.size() < 10 ? 10 - digits.size() : 0, ' ') + digits;
  };
  const std::string title = long_label + " Resource Report";
  const std::string row = "   " + long_label + " * ";
  return "   " + title + "\n   " + std::string(title.size(), '-') + "\n" + row +
         "Input size    : " + value(input) + " symbols\n" + row +
         "Output size   : " + value(output) + " symbols\n" + row +
         "TM-Space used : " + value(space) + " cells\n" + row + "TM-Time used  : " + value(time) +
         (smart ? " (smart)" : "") + " transitions\n" + "\n\n\n";
}

// Builds the table from one count per rule, the index being the rule number, and adds up the total
// itself. Counts {1, 2} give the rows 0 and 1 and a total of 3.
std::string statistics(const std::vector<std::uint64_t>& counts) {
  auto cell = [](const std::string& text, std::size_t width) {
    // The text must not be longer than the width, because the unsigned difference would wrap
    // around. The columns take rule numbers of up to 7 digits and counts of up to 8.
    return std::string(width - text.size(), ' ') + text;
  };
  const std::string margin = "\t      |";
  std::string box = margin + "==================|\n" + margin + "--- Statistics ---|\n" + margin +
                    "... Transition ...|\n" + margin + "------------------|\n" + margin +
                    "  Rules :   Times |\n" + margin + "------------------|\n";
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    box += margin + cell(std::to_string(i), 7) + " :" + cell(std::to_string(counts[i]), 8) + " |\n";
    total += counts[i];
  }
  return box + margin + "------------------|\n" + margin +
         "  Total :" + cell(std::to_string(total), 8) + " |\n" + margin + "==================|\n";
}

// Only a nondeterministic machine speaks of a branch. The situation is the state with the symbols
// under all heads, such as "q0 [ a b ]" for two tapes.
std::string failure_block(const std::string& label, bool nondeterministic,
                          const std::string& situation, const std::string& state) {
  return "\t" + label + "Failure" + (nondeterministic ? " of the Branch" : "") +
         "\n\t  1) There exists no appropriate rule for\n\t     " + situation +
         "\n\t  2) Current state (" + state + ") is not halting one\n\n\n";
}

// The breadth-first run

TEST(Computation, DeterministicMachineHaltsAfterThreeSteps) {
  // Spells out the whole output of one run, from the input words to the statistics, and so serves
  // as the reference for the layout that the helpers above rebuild piece by piece. Each step
  // replaces an a by b and moves right, so three steps leave the head on a fourth cell that did
  // not exist at the start.
  Session s({.internal = "q1 q2", .rules = {"q0 a -> q1 b R", "q1 a -> q2 b R", "q2 a -> qf b R"}});
  EXPECT_TRUE(s.run({"a a a"}));
  EXPECT_EQ(s.text(),
            "\n"
            "\n"
            "\t##### < Run 1.1 > Input word(s) & head start position(s) on tape(s) #####\n"
            "Tape#0 : Word = a a a ;  Head pos = 0\n"
            "\n"
            "\n"
            "\n"
            "\t##### < Run 1.1 > Processing #####\n"
            "\t----- < Run 1.1 > Initial Configuration -----\n"
            "\tState  : q0\n"
            "Tape#0 : [a]  a   a  \n"
            "\t< Run 1.1 > Applied Rule#   0 :   q0 [ a ] ---> q1 [ (b, R) ]\n"
            "\n"
            "\n"
            "\t----- < Run 1.1 > Configuration#1 -----\n"
            "\tState  : q1\n"
            "Tape#0 :  b  [a]  a  \n"
            "\t< Run 1.1 > Applied Rule#   1 :   q1 [ a ] ---> q2 [ (b, R) ]\n"
            "\n"
            "\n"
            "\t----- < Run 1.1 > Configuration#2 -----\n"
            "\tState  : q2\n"
            "Tape#0 :  b   b  [a] \n"
            "\t< Run 1.1 > Applied Rule#   2 :   q2 [ a ] ---> qf [ (b, R) ]\n"
            "\n"
            "\n"
            "\t----- < Run 1.1 > Configuration#3 -----\n"
            "\tState  : qf\n"
            "Tape#0 :  b   b   b  [B] \n"
            "\t< Run 1.1 > Success : Current state (qf) is halting one\n"
            "\n"
            "\n"
            "\n"
            "   -------------------------------------------------------------\n"
            "   --- < DTM #1, Input #1 >  Result : Input word(s) ACCEPTED ---\n"
            "   -------------------------------------------------------------\n"
            "\n"
            "   < DTM #1, Input #1 >  Resource Report\n"
            "   -------------------------------------\n"
            "   < DTM #1, Input #1 >  * Input size    :          3 symbols\n"
            "   < DTM #1, Input #1 >  * Output size   :          3 symbols\n"
            "   < DTM #1, Input #1 >  * TM-Space used :          4 cells\n"
            "   < DTM #1, Input #1 >  * TM-Time used  :          3 transitions\n"
            "\n"
            "\n"
            "\n"
            "\t      |==================|\n"
            "\t      |--- Statistics ---|\n"
            "\t      |... Transition ...|\n"
            "\t      |------------------|\n"
            "\t      |  Rules :   Times |\n"
            "\t      |------------------|\n"
            "\t      |      0 :       1 |\n"
            "\t      |      1 :       1 |\n"
            "\t      |      2 :       1 |\n"
            "\t      |------------------|\n"
            "\t      |  Total :       3 |\n"
            "\t      |==================|\n");
  // The new blank cell under the head counts as space but not as output: 4 cells against 3
  // symbols. The time is 3 because the single branch is three transitions deep, and each of the
  // three rules was applied once.
  EXPECT_EQ(s.result().input_size_, 3u);
  EXPECT_EQ(s.result().output_size_, 3u);
  EXPECT_EQ(s.result().space_used_, 4u);
  EXPECT_EQ(s.result().time_used_, 3u);
  EXPECT_EQ(s.result().transition_times_, (std::vector<std::uint64_t>{1, 1, 1}));
  EXPECT_EQ(s.input_no(), 1u);
}

// A run that stops at its initial configuration leaves the tapes as they were, so the one
// input_size stands for the input size, the output size and the space in the expected report.
struct NoRuleCase {
  const char* name;
  bool nondeterministic;
  Definition definition;
  std::vector<std::string> input;
  std::string tape_lines;
  std::string situation;
  std::uint64_t input_size;
};

class ComputationNoRule : public ::testing::TestWithParam<NoRuleCase> {};

// The comparison runs from the Processing header to the end of the output, so anything extra after
// the statistics would fail it. The part before the header, which lists the input words, is left
// to other tests. The initial configuration has no branch line even in a nondeterministic machine,
// since no alternative led to it.
TEST_P(ComputationNoRule, InitialConfigurationIsADeadEnd) {
  const NoRuleCase& c = GetParam();
  Session s(c.definition);
  EXPECT_FALSE(s.run(c.input));
  const std::string label = "< Run 1.1 > ";
  const std::string long_label =
      std::string("< ") + (c.nondeterministic ? "N" : "D") + "TM #1, Input #1 > ";
  const std::string text = s.text();
  const std::string trace =
      "\t##### < Run 1.1 > Processing #####\n"
      "\t----- < Run 1.1 > Initial Configuration -----\n"
      "\tState  : q0\n" +
      c.tape_lines + "\t< Run 1.1 > No Applied Rule\n\n" +
      failure_block(label, c.nondeterministic, c.situation, "q0") +
      verdict_box(long_label, "REJECTED") +
      resource_report(long_label, c.input_size, c.input_size, c.input_size, 0, c.nondeterministic) +
      statistics({0});
  const std::size_t at = text.find("\t##### < Run 1.1 > Processing");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at), trace);
  EXPECT_EQ(text.find("Branch : "), std::string::npos);
  EXPECT_EQ(s.result().time_used_, 0u);
  EXPECT_EQ(s.result().transition_times_, std::vector<std::uint64_t>{0});
}

// In the second case both rows have the left side "q0 x x". They form one rule with two
// alternatives, which makes the machine nondeterministic while the statistics still have a single
// row, as in the first case. The rules ask for x and the words have none, so nothing applies. The
// size of 3 is one symbol on the first tape and two on the second.
INSTANTIATE_TEST_SUITE_P(
    Computation, ComputationNoRule,
    ::testing::Values(NoRuleCase{"deterministic_one_tape",
                                 false,
                                 {.rules = {"q0 x -> qf x N"}},
                                 {"a b"},
                                 "Tape#0 : [a]  b  \n",
                                 "q0 [ a ]",
                                 2},
                      NoRuleCase{
                          "nondeterministic_two_tapes",
                          true,
                          {.tapes = 2, .rules = {"q0 x x -> qf x N x N", "q0 x x -> q1 a R a R"}},
                          {"a", "b b"},
                          "Tape#0 : [a] \nTape#1 : [b]  b  \n",
                          "q0 [ a b ]",
                          3}),
    CaseName());

// Both children are created when the initial configuration is expanded, before either is taken up.
// The space is therefore 1, from the second child created last, although the first child had grown
// to two cells. Two alternatives were followed, yet the time is 1, the depth of the tree, and the
// rule counts once.
TEST(Computation, FirstChildDeadEndSecondChildHalts) {
  Session s({.rules = {"q0 a -> q1 a R", "q0 a -> qf b N"}});
  EXPECT_TRUE(s.run({"a"}));
  const std::string text = s.text();
  const std::size_t at = text.find("\t##### < Run 1.1 > Processing");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at),
            "\t##### < Run 1.1 > Processing #####\n"
            "\t----- < Run 1.1 > Initial Configuration -----\n"
            "\tState  : q0\n"
            "Tape#0 : [a] \n"
            "\t< Run 1.1 > Applied Rule#   0-1 :   q0 [ a ] ---> q1 [ (a, R) ]\n"
            "\t< Run 1.1 > Applied Rule#   0-2 :   q0 [ a ] ---> qf [ (b, N) ]\n"
            "\n"
            "\n"
            "\t< Run 1.1 > Branch : 1\n"
            "\t----- < Run 1.1 > Configuration#1 -----\n"
            "\tState  : q1\n"
            "Tape#0 :  a  [B] \n"
            "\t< Run 1.1 > No Applied Rule\n"
            "\n"
            "\t< Run 1.1 > Failure of the Branch\n"
            "\t  1) There exists no appropriate rule for\n"
            "\t     q1 [ B ]\n"
            "\t  2) Current state (q1) is not halting one\n"
            "\n"
            "\n"
            "\n"
            "\t< Run 1.1 > Branch : 2\n"
            "\t----- < Run 1.1 > Configuration#2 -----\n"
            "\tState  : qf\n"
            "Tape#0 : [b] \n"
            "\t< Run 1.1 > Success : Current state (qf) is halting one\n"
            "\n"
            "\n"
            "\n"
            "   -------------------------------------------------------------\n"
            "   --- < NTM #1, Input #1 >  Result : Input word(s) ACCEPTED ---\n"
            "   -------------------------------------------------------------\n"
            "\n"
            "   < NTM #1, Input #1 >  Resource Report\n"
            "   -------------------------------------\n"
            "   < NTM #1, Input #1 >  * Input size    :          1 symbols\n"
            "   < NTM #1, Input #1 >  * Output size   :          1 symbols\n"
            "   < NTM #1, Input #1 >  * TM-Space used :          1 cells\n"
            "   < NTM #1, Input #1 >  * TM-Time used  :          1 (smart) transitions\n"
            "\n"
            "\n"
            "\n" +
                statistics({1}));
  EXPECT_EQ(s.result().time_used_, 1u);
}

// The length is checked as a plain number, 3 blanks of indentation plus 61 characters, so that a
// change to both verdict_box() and the printer would still be noticed here.
TEST(Computation, VerdictLineHasSixtyOneCharacters) {
  Session s({.rules = {"q0 a -> q1 a R", "q0 a -> qf b N"}});
  ASSERT_TRUE(s.run({"a"}));
  const std::string line = "   --- < NTM #1, Input #1 >  Result : Input word(s) ACCEPTED ---";
  EXPECT_EQ(line.size(), 3u + 61u);
  EXPECT_EQ(lines_containing(s.text(), "Result : "), std::vector<std::string>{line});
}

TEST(Computation, FirstHaltingConfigurationOfADepthDecides) {
  // Both children halt; the first one created is taken up, the second never is. The
  // figures still come from the configuration created last.
  Session s({.halting = "qf qg", .rules = {"q0 a -> qf B N", "q0 a -> qg a R"}});
  EXPECT_TRUE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_EQ(lines_containing(text, "Success"),
            std::vector<std::string>{"\t< Run 1.1 > Success : Current state (qf) is halting one"});
  EXPECT_NE(text.find("Configuration#1 -----"), std::string::npos);
  EXPECT_EQ(text.find("Configuration#2"), std::string::npos);
  EXPECT_EQ(text.find("Branch : 2"), std::string::npos);
  // Configuration 1 holds only a blank on one cell; configuration 2 holds "a B".
  EXPECT_EQ(s.result().output_size_, 1u);
  // Two cells and one symbol can come from the second child alone, so it had been created before
  // the first one ended the run, though its header is missing from the trace.
  EXPECT_EQ(s.result().space_used_, 2u);
  EXPECT_NE(text.find("   < NTM #1, Input #1 >  * Output size   :          1 symbols\n"
                      "   < NTM #1, Input #1 >  * TM-Space used :          2 cells\n"),
            std::string::npos);
}

TEST(Computation, BranchesAreTakenUpBreadthFirstAndTimeIsTheDeepestBranch) {
  // Depth 1: q1 (1), q2 (2). Depth 2: q3 (1-1, dead end), q4 (1-2), q5 (2-1).
  // Depth 3: q6 (1-2-1), qf (2-1-1). Depth 4: q7 (1-2-1-1), created before qf is taken up.
  Session s({.internal = "q1 q2 q3 q4 q5 q6 q7",
             .rules = {"q0 a -> q1 a N", "q0 a -> q2 a N", "q1 a -> q3 a N", "q1 a -> q4 a N",
                       "q2 a -> q5 a N", "q4 a -> q6 a N", "q5 a -> qf a N", "q6 a -> q7 a N"}});
  EXPECT_TRUE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_EQ(lines_containing(text, "Branch : "),
            (std::vector<std::string>{"\t< Run 1.1 > Branch : 1", "\t< Run 1.1 > Branch : 2",
                                      "\t< Run 1.1 > Branch : 1-1", "\t< Run 1.1 > Branch : 1-2",
                                      "\t< Run 1.1 > Branch : 2-1", "\t< Run 1.1 > Branch : 1-2-1",
                                      "\t< Run 1.1 > Branch : 2-1-1"}));
  EXPECT_EQ(lines_containing(text, "State  : "),
            (std::vector<std::string>{"\tState  : q0", "\tState  : q1", "\tState  : q2",
                                      "\tState  : q3", "\tState  : q4", "\tState  : q5",
                                      "\tState  : q6", "\tState  : qf"}));
  EXPECT_NE(text.find("\t< Run 1.1 > Branch : 2-1-1\n\t----- < Run 1.1 > Configuration#7 -----\n"),
            std::string::npos);
  EXPECT_EQ(text.find("Configuration#8"), std::string::npos);
  EXPECT_EQ(lines_containing(text, "Failure of the Branch").size(), 1u);
  // The accepting configuration lies at depth 3, but q7 at depth 4 was already in the tree when it
  // was taken up, and the time is the greatest depth created. Configuration 8 is that waiting q7,
  // hence no header for it. Six configurations were expanded, each by a rule of its own, which
  // gives six counts of 1.
  EXPECT_EQ(s.result().time_used_, 4u);
  EXPECT_NE(text.find("* TM-Time used  :          4 (smart) transitions\n"), std::string::npos);
  EXPECT_EQ(s.result().transition_times_, (std::vector<std::uint64_t>{1, 1, 1, 1, 1, 1}));
  EXPECT_NE(text.find(statistics({1, 1, 1, 1, 1, 1})), std::string::npos);
}

TEST(Computation, RuleCountsOnceForEveryConfigurationItExpands) {
  // Three configurations are expanded, each along two alternatives.
  Session s({.rules = {"q0 a -> q0 a N", "q0 a -> q0 a N"}});
  // Before each expansion 1, 3 and then 5 configurations have been created, all below 6, so three
  // expansions go ahead and the third reaches the limit. That makes six applied lines for a rule
  // counted 3 times. The children of configurations 1 and 2 lie at depth 2, which is the time.
  s.options().configuration_limit_ = 6;
  EXPECT_FALSE(s.run({"a"}));
  EXPECT_EQ(s.result().transition_times_, std::vector<std::uint64_t>{3});
  EXPECT_EQ(lines_containing(s.text(), "Applied Rule#").size(), 6u);
  EXPECT_EQ(s.result().time_used_, 2u);
}

TEST(Computation, StopsUndecidedAtTheLimitOfCreatedConfigurations) {
  // Holds the default in place, so that a change of it has to be made here as well.
  EXPECT_EQ(DEFAULT__MAX_CONFIGURATIONS, 10000000u);
  Session s({.rules = {"q0 a -> q0 a N"}});
  s.options().configuration_limit_ = 3;
  EXPECT_FALSE(s.run({"a"}));
  const std::string text = s.text();
  const std::size_t at = text.find("\t##### < Run 1.1 > Processing");
  ASSERT_NE(at, std::string::npos) << text;
  // Configurations 0 and 1 are taken up; configuration 2 is the third one created.
  EXPECT_EQ(text.substr(at),
            "\t##### < Run 1.1 > Processing #####\n"
            "\t----- < Run 1.1 > Initial Configuration -----\n"
            "\tState  : q0\n"
            "Tape#0 : [a] \n"
            "\t< Run 1.1 > Applied Rule#   0 :   q0 [ a ] ---> q0 [ (a, N) ]\n"
            "\n"
            "\n"
            "\t----- < Run 1.1 > Configuration#1 -----\n"
            "\tState  : q0\n"
            "Tape#0 : [a] \n"
            "\t< Run 1.1 > Applied Rule#   0 :   q0 [ a ] ---> q0 [ (a, N) ]\n"
            "\n"
            "[ turing-m    , ### ] WARNING     : Computation stopped : limit of 3 configurations "
            "reached\n"
            "\n"
            "   --------------------------------------------------------------\n"
            "   --- < DTM #1, Input #1 >  Result : Input word(s) UNDECIDED ---\n"
            "   --------------------------------------------------------------\n"
            "\n" +
                resource_report("< DTM #1, Input #1 > ", 1, 1, 1, 2, false) + statistics({2}));
  // The time is 2 although only configurations 0 and 1 were taken up: configuration 2 had been
  // created at depth 2, and depth counts from creation. The rule was applied twice, once for each
  // expansion.
  EXPECT_EQ(s.result().time_used_, 2u);
  EXPECT_EQ(s.result().transition_times_, std::vector<std::uint64_t>{2});
}

// With a limit of 1 the initial configuration alone reaches it, and the limit is tested before a
// configuration is taken up. The warning therefore follows the Processing header directly, no
// configuration is shown, and the figures are those of a run without a step.
TEST(Computation, LimitCountsTheInitialConfiguration) {
  Session s({.rules = {"q0 a -> q0 a N"}});
  s.options().configuration_limit_ = 1;
  EXPECT_FALSE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_EQ(text.find("Initial Configuration"), std::string::npos);
  EXPECT_NE(text.find("\t##### < Run 1.1 > Processing #####\n"
                      "[ turing-m    , ### ] WARNING     : Computation stopped : limit of 1 "
                      "configurations reached\n\n   ---"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Result : Input word(s) UNDECIDED ---"), std::string::npos);
  EXPECT_EQ(s.result().time_used_, 0u);
  EXPECT_EQ(s.result().transition_times_, std::vector<std::uint64_t>{0});
}

TEST(Computation, StopsUndecidedWhenTheHeldConfigurationsTakeTooMuchMemory) {
  // The default is two to the power of 31 bytes. The shift is done on std::size_t because an int
  // of 32 bits could not hold the result.
  EXPECT_EQ(DEFAULT__MAX_HELD_BYTES, std::size_t(1) << 31);
  Session s({.rules = {"q0 a -> q0 a R", "q0 a -> q0 a L"}});
  // Even the initial configuration takes more than one byte.
  s.options().held_bytes_limit_ = 1;
  EXPECT_FALSE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_EQ(text.find("Initial Configuration"), std::string::npos);
  EXPECT_NE(text.find("\t##### < Run 1.1 > Processing #####\n"
                      "[ turing-m    , ### ] WARNING     : Computation stopped : limit of 1 bytes "
                      "held by configurations reached\n"
                      "\n"
                      "   --------------------------------------------------------------\n"
                      "   --- < NTM #1, Input #1 >  Result : Input word(s) UNDECIDED ---\n"),
            std::string::npos)
      << text;

  // Configurations taken up are let go: a deterministic run holds two at a time, so a
  // limit above what two take lets it go on to the configuration limit.
  Session chain({.rules = {"q0 a -> q0 a N"}});
  chain.options().held_bytes_limit_ = 4096;
  // If all 1000 configurations stayed in memory, 4096 bytes would leave about 4 for each, so
  // reaching the configuration limit shows that the used ones were released.
  chain.options().configuration_limit_ = 1000;
  EXPECT_FALSE(chain.run({"a"}));
  EXPECT_NE(chain.text().find("limit of 1000 configurations reached"), std::string::npos);
}

// A hundred equal rows make one rule with a hundred alternatives; equal rows are not merged. A
// limit of 5000 bytes would leave 50 bytes for each child. The configuration is shown, but the
// need of its children is found too great before the rule is applied: no applied line appears, the
// rule's count stays 0 and so does the time.
TEST(Computation, StopsBeforeAnExpansionThatWouldTakeTooMuchMemory) {
  // The initial configuration takes a few hundred bytes, its hundred children far more.
  Session s({.rules = std::vector<std::string>(100, "q0 a -> q0 a R")});
  s.options().held_bytes_limit_ = 5000;
  EXPECT_FALSE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_NE(
      text.find("\t----- < Run 1.1 > Initial Configuration -----\n"
                "\tState  : q0\n"
                "Tape#0 : [a] \n"
                "[ turing-m    , ### ] WARNING     : Computation stopped : limit of 5000 bytes "
                "held by configurations reached\n"
                "\n"
                "   -"),
      std::string::npos)
      << text;
  EXPECT_EQ(s.result().transition_times_, std::vector<std::uint64_t>{0});
  EXPECT_EQ(s.result().time_used_, 0u);
}

// The step writes b, moves right and enters q1, which has no rule, so the run ends with 2
// configurations created. One below the limit of 3 is enough for a proper verdict of REJECTED in
// place of UNDECIDED, and no warning is written.
TEST(Computation, RunEndingBelowTheLimitIsNotCutShort) {
  // Two configurations are created and both are taken up before the queue runs dry.
  Session s({.rules = {"q0 a -> q1 b R"}});
  s.options().configuration_limit_ = 3;
  EXPECT_FALSE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_EQ(text.find("WARNING"), std::string::npos);
  EXPECT_NE(text.find("Result : Input word(s) REJECTED ---"), std::string::npos);
}

TEST(Computation, FiguresComeFromTheConfigurationCreatedLast) {
  // The run ends at a dead end, the last configuration created: "b a" with the head on
  // the new blank cell 2 after two moves to the right.
  Session s({.rules = {"q0 a -> q1 b R", "q1 a -> q1 a R"}});
  EXPECT_FALSE(s.run({"a a"}));
  // The blank cell that the head has just reached adds to the space, 3 cells, but not to the
  // output, which is the 2 symbols of "b a".
  EXPECT_EQ(s.result().output_size_, 2u);
  EXPECT_EQ(s.result().space_used_, 3u);
  EXPECT_EQ(s.result().time_used_, 2u);
  EXPECT_NE(s.text().find(resource_report("< DTM #1, Input #1 > ", 2, 2, 3, 2, false)),
            std::string::npos);
}

// The states are listed with p1 before p0 and both have a rule for a that accepts. The verdict
// would thus be the same from either, and it is the list of states in the trace that proves the
// run began in p1, the first one written, and not in the first one by name.
TEST(Computation, RunStartsInTheFirstInitialState) {
  Session s({.initial = "p1 p0", .rules = {"p0 a -> qf a N", "p1 a -> qf b N"}});
  EXPECT_TRUE(s.run({"a"}));
  EXPECT_EQ(lines_containing(s.text(), "State  : "),
            (std::vector<std::string>{"\tState  : p1", "\tState  : qf"}));
}

TEST(Computation, TwoSetsOnOneMachineHaveIndependentFiguresAndInputNumbers) {
  // Rules in key order: 0 is (q0, B), 1 is (q0, a).
  Session s({.rules = {"q0 a -> q0 b R", "q0 B -> qf B N"}});
  EXPECT_TRUE(s.run({"a a"}));
  EXPECT_EQ(s.input_no(), 1u);
  EXPECT_EQ(s.result().input_size_, 2u);
  EXPECT_EQ(s.result().output_size_, 2u);
  EXPECT_EQ(s.result().space_used_, 3u);
  EXPECT_EQ(s.result().time_used_, 3u);
  // On "a a" the rule for a is applied twice and the rule for the blank once, after the head has
  // left the word. In rule order that is {1, 2}.
  EXPECT_EQ(s.result().transition_times_, (std::vector<std::uint64_t>{1, 2}));

  // The second set is shorter, so that figures left over from the first would show: counts added
  // to the old ones would be {2, 3}, where the run alone gives {1, 1}. The space falls from 3
  // cells to 2 in the same way.
  EXPECT_TRUE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_EQ(s.input_no(), 2u);
  EXPECT_EQ(s.result().input_size_, 1u);
  EXPECT_EQ(s.result().output_size_, 1u);
  EXPECT_EQ(s.result().space_used_, 2u);
  EXPECT_EQ(s.result().time_used_, 2u);
  EXPECT_EQ(s.result().transition_times_, (std::vector<std::uint64_t>{1, 1}));
  EXPECT_EQ(run_label(s.machine(), s.identity(), false), "< Run 1.2 > ");
  EXPECT_EQ(run_label(s.machine(), s.identity(), true), "< DTM #1, Input #2 > ");
  EXPECT_NE(text.find("\t##### < Run 1.2 > Input word(s) & head start position(s) on tape(s)"),
            std::string::npos);
  EXPECT_NE(text.find("\t----- < Run 1.2 > Configuration#2 -----\n"), std::string::npos);
  EXPECT_NE(
      text.find(verdict_box("< DTM #1, Input #2 > ", "ACCEPTED") +
                resource_report("< DTM #1, Input #2 > ", 1, 1, 2, 2, false) + statistics({1, 1})),
      std::string::npos)
      << text;
  // text() begins at the second run, so the first run's label could only be here if the second run
  // had written it.
  EXPECT_EQ(text.find("Input #1"), std::string::npos);
}

// The serial number comes from the session's second argument and reaches both kinds of label, the
// short one of the trace and the long one of the verdict, through the identity handed to the run.
TEST(Computation, LabelsCarryTheSerialNumber) {
  Session s({.rules = {"q0 a -> qf a N"}}, 2);
  EXPECT_TRUE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_NE(text.find("\t##### < Run 2.1 > Processing #####\n"), std::string::npos);
  EXPECT_NE(text.find("--- < DTM #2, Input #1 >  Result : Input word(s) ACCEPTED ---"),
            std::string::npos);
}

TEST(Computation, ThreeTapesAreListedInOrder) {
  // One rule moves the three heads in three ways. On tape 0 the move left from the first cell adds
  // a blank in front, giving "[B] b". Tape 1 stays where it is. On tape 2 the blank is overwritten
  // by a and the move right adds a new blank, so this tape counts 0 symbols at the start and 1 at
  // the end: 2 in all become 3.
  Session s({.tapes = 3, .rules = {"q0 a b B -> qf b L a N a R"}});
  EXPECT_TRUE(s.run({"a", "b", "B"}));
  const std::string text = s.text();
  EXPECT_NE(text.find("\t----- < Run 1.1 > Configuration#1 -----\n"
                      "\tState  : qf\n"
                      "Tape#0 : [B]  b  \n"
                      "Tape#1 : [a] \n"
                      "Tape#2 :  a  [B] \n"),
            std::string::npos)
      << text;
  // The blank word of tape 2 counts 0.
  EXPECT_EQ(s.result().input_size_, 2u);
  EXPECT_EQ(s.result().output_size_, 3u);
}

// Input words

Definition two_tapes() {
  // Its only rule accepts when both heads start on an a, so the set "a", "a" is the shortest one
  // that gives a full accepted run. The remaining texts of the definition keep their defaults.
  return {.tapes = 2, .rules = {"q0 a a -> qf a N a N"}};
}

// The check edits its arguments in place, so a case states the words and head positions expected
// afterwards, for failing sets too: those values are what the error output goes on to show.
struct CheckCase {
  const char* name;
  FileData set;
  std::string message;  // empty for a valid set
  FileData words_after;
  std::vector<std::int32_t> init_pos;
};

class InputWordsCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(InputWordsCheck, ReportsTheFirstProblemAndTakesOutMarkers) {
  const CheckCase& c = GetParam();
  Session s(two_tapes());
  FileData edited = c.set;
  // The 7 is a value that no case produces, so it reveals whether the positions were touched. A
  // set without rows leaves it alone, while the other cases replace it by one position per row.
  std::vector<std::int32_t> init_pos = {7};
  const bool ok = s.machine().check_input_words(edited, init_pos);
  EXPECT_EQ(ok, c.message.empty());
  EXPECT_EQ(s.text(), c.message.empty() ? "" : FATAL + c.message + "\n");
  EXPECT_EQ(edited, c.words_after);
  EXPECT_EQ(init_pos, c.init_pos);
}

// The row count is checked first, then markers, then symbols, and the first problem ends the
// check. In "a - b - a" the first marker is taken out and sets position 1, the second is reported,
// and the next row keeps its marker and position 0. The message quotes the word as it was given. A
// marker at the end is taken out before it is reported, so "b -" leaves position 1, one past its
// only symbol. Symbols are counted after removal: z in "a - a z" is symbol 2.
INSTANTIATE_TEST_SUITE_P(
    InputWords, InputWordsCheck,
    ::testing::Values(
        CheckCase{"valid_with_marker_and_blank",
                  words_of({"B", "a - b"}),
                  "",
                  words_of({"B", "a b"}),
                  {0, 1}},
        CheckCase{"marker_first", words_of({"- a b", "a"}), "", words_of({"a b", "a"}), {0, 0}},
        CheckCase{"no_rows", {}, "No input words", {}, {7}},
        CheckCase{"three_rows_for_two_tapes",
                  words_of({"a", "b", "a"}),
                  "Number of input words (3) is NOT equal number of tapes (2)",
                  words_of({"a", "b", "a"}),
                  {0, 0, 0}},
        CheckCase{"row_without_symbols",
                  words_of({"a", ""}),
                  "No input word for tape#1",
                  words_of({"a", ""}),
                  {0, 0}},
        CheckCase{
            "two_markers",
            words_of({"a - b - a", "- b"}),
            "Tape#0, input word <a - b - a > contains more than one reserved symbol" + MARKER_NOTE,
            words_of({"a b - a", "- b"}),
            {1, 0}},
        CheckCase{
            "two_markers_first_at_the_start",
            words_of({"- - a", "a"}),
            "Tape#0, input word <- - a > contains more than one reserved symbol" + MARKER_NOTE,
            words_of({"- a", "a"}),
            {0, 0}},
        CheckCase{"marker_last",
                  words_of({"a - b", "b -"}),
                  "Tape#1, input word <b - > ends with reserved symbol" + MARKER_NOTE,
                  words_of({"a b", "b"}),
                  {1, 1}},
        CheckCase{"marker_alone",
                  words_of({"-", "a"}),
                  "Tape#0, input word <- > ends with reserved symbol" + MARKER_NOTE,
                  words_of({"", "a"}),
                  {0, 0}},
        CheckCase{"marker_last_checked_before_symbols",
                  words_of({"a", "z -"}),
                  "Tape#1, input word <z - > ends with reserved symbol" + MARKER_NOTE,
                  words_of({"a", "z"}),
                  {0, 1}},
        CheckCase{"internal_symbol",
                  words_of({"a", "b x"}),
                  "Tape#1, symbol#1 : \"x\" is NOT an input symbol",
                  words_of({"a", "b x"}),
                  {0, 0}},
        CheckCase{"unknown_symbol_counted_after_marker",
                  words_of({"a - a z", "b"}),
                  "Tape#0, symbol#2 : \"z\" is NOT an input symbol",
                  words_of({"a a z", "b"}),
                  {1, 0}}),
    CaseName());

// The messages are those written by the check itself. The closing "Invalid input words" is common
// to all cases and is added by the test. The shown words are in the state in which the check left
// them.
struct InvalidSetCase {
  const char* name;
  std::vector<std::string> input;
  std::string messages;
  std::string shown_words;
};

class InputWordsInvalidSet : public ::testing::TestWithParam<InvalidSetCase> {};

TEST_P(InputWordsInvalidSet, ShowsTheWordsAndConsumesAnInputNumber) {
  const InvalidSetCase& c = GetParam();
  Session s(two_tapes());
  EXPECT_FALSE(s.run(c.input));
  // The reason comes first, then the words, then the closing message. The heading of the words has
  // no run label here, unlike that of a valid set, because the set does not become a run.
  EXPECT_EQ(s.text(), "\n" + c.messages +
                          "\n\t##### Input word(s) & head start position(s) on tape(s) #####\n" +
                          c.shown_words + "\n" + FATAL + "Invalid input words\n");
  EXPECT_EQ(s.input_no(), 1u);

  // A valid set on the same session shows that the failure did no lasting harm to the machine and
  // that the failed set kept number 1, so this run is 1.2.
  EXPECT_TRUE(s.run({"a", "a"}));
  EXPECT_EQ(s.input_no(), 2u);
  const std::string text = s.text();
  EXPECT_NE(text.find("\t##### < Run 1.2 > Processing #####\n"), std::string::npos);
  EXPECT_NE(text.find("--- < DTM #1, Input #2 >  Result : Input word(s) ACCEPTED ---"),
            std::string::npos);
}

// The shown positions follow the check's progress. With three rows for two tapes no marker is
// looked at, so "- a" keeps its marker and position 0. For "b a -" the marker has been taken out,
// and position 2 points behind the two remaining symbols.
INSTANTIATE_TEST_SUITE_P(
    InputWords, InputWordsInvalidSet,
    ::testing::Values(
        InvalidSetCase{"no_rows", {}, FATAL + "No input words\n", ""},
        InvalidSetCase{"three_rows_shown_with_head_zero",
                       {"a", "b", "- a"},
                       FATAL + "Number of input words (3) is NOT equal number of tapes (2)\n",
                       "Tape#0 : Word = a ;  Head pos = 0\n"
                       "Tape#1 : Word = b ;  Head pos = 0\n"
                       "Tape#2 : Word = - a ;  Head pos = 0\n"},
        InvalidSetCase{"row_without_symbols",
                       {"a", ""},
                       FATAL + "No input word for tape#1\n",
                       "Tape#0 : Word = a ;  Head pos = 0\n"
                       "Tape#1 : Word = ;  Head pos = 0\n"},
        InvalidSetCase{"two_markers",
                       {"a - b - a", "- b"},
                       FATAL +
                           "Tape#0, input word <a - b - a > contains more than one reserved "
                           "symbol" +
                           MARKER_NOTE + "\n",
                       "Tape#0 : Word = a b - a ;  Head pos = 1\n"
                       "Tape#1 : Word = - b ;  Head pos = 0\n"},
        InvalidSetCase{
            "marker_last",
            {"a", "b a -"},
            FATAL + "Tape#1, input word <b a - > ends with reserved symbol" + MARKER_NOTE + "\n",
            "Tape#0 : Word = a ;  Head pos = 0\n"
            "Tape#1 : Word = b a ;  Head pos = 2\n"},
        InvalidSetCase{"not_an_input_symbol",
                       {"x", "a"},
                       FATAL + "Tape#0, symbol#0 : \"x\" is NOT an input symbol\n",
                       "Tape#0 : Word = x ;  Head pos = 0\n"
                       "Tape#1 : Word = a ;  Head pos = 0\n"}),
    CaseName());

// The first run is valid and leaves figures behind, so the empty verdict, the zeros and the empty
// counts after the second set prove that the result was replaced and not merely left unset.
TEST(InputWords, InvalidSetIsNoRunAndHasNoFigures) {
  Session s(two_tapes());
  ASSERT_TRUE(s.run({"a b", "a"}));
  EXPECT_FALSE(s.run({"x", "a"}));
  EXPECT_TRUE(s.result().verdict_.empty());
  EXPECT_EQ(s.result().input_size_, 0u);
  EXPECT_EQ(s.result().time_used_, 0u);
  EXPECT_TRUE(s.result().transition_times_.empty());
}

TEST(InputWords, ShowsOneLinePerRow) {
  Session s(two_tapes());
  // Displaying does no checking: three rows are listed for a machine of two tapes, with the
  // positions exactly as passed. An empty label leaves the heading without a run number.
  s.machine().show_input_words(words_of({"a b", "b", "a"}), {1, 0, 0}, "");
  EXPECT_EQ(s.text(),
            "\n\t##### Input word(s) & head start position(s) on tape(s) #####\n"
            "Tape#0 : Word = a b ;  Head pos = 1\n"
            "Tape#1 : Word = b ;  Head pos = 0\n"
            "Tape#2 : Word = a ;  Head pos = 0\n"
            "\n");
}

// With no rows the heading is followed directly by the empty line that ends the block. A label
// given by the caller is printed even then.
TEST(InputWords, ShowsNoTapeLineForASetWithoutRows) {
  Session s(two_tapes());
  s.machine().show_input_words({}, {}, "< Run 1.1 > ");
  EXPECT_EQ(s.text(),
            "\n\t##### < Run 1.1 > Input word(s) & head start position(s) on tape(s) #####\n\n");
}

struct InputSizeCase {
  const char* name;
  std::vector<std::string> input;
  std::uint64_t size;
};

class InputWordsSize : public ::testing::TestWithParam<InputSizeCase> {};

TEST_P(InputWordsSize, CountsSymbolsAfterTheMarkerIsTakenOut) {
  const InputSizeCase& c = GetParam();
  // No rule applies to input symbols: every run stops at its initial configuration.
  Session s({.tapes = 2, .input_symbols = "a b", .rules = {"q0 x x -> qf x N x N"}});
  EXPECT_FALSE(s.run(c.input));
  EXPECT_EQ(s.result().input_size_, c.size);
}

// Only a word that is exactly one blank counts 0; that is how an empty tape is written. Two blanks
// count 2, and a blank beside a symbol counts like any other, so "a B" with "- b" gives 2 + 1 = 3.
// The marker goes first: "- B" is a lone blank and counts 0.
INSTANTIATE_TEST_SUITE_P(
    InputWords, InputWordsSize,
    ::testing::Values(InputSizeCase{"one_blank_counts_zero", {"B", "a"}, 1},
                      InputSizeCase{"two_blanks_count_two", {"B B", "a"}, 3},
                      InputSizeCase{"marker_is_not_counted", {"- a b a", "b"}, 4},
                      InputSizeCase{"marker_and_one_blank_count_zero", {"- B", "B"}, 0},
                      InputSizeCase{"blank_among_symbols", {"a B", "- b"}, 3}),
    CaseName());

// The only rule needs a b under the head, and the word begins with a, so the run can be accepted
// only if the head starts at position 1. The marker itself is gone from the shown word and from
// the tape.
TEST(InputWords, InitialConfigurationStartsOnTheMarkedSymbol) {
  Session s({.rules = {"q0 b -> qf b N"}});
  EXPECT_TRUE(s.run({"a - b a"}));
  const std::string text = s.text();
  EXPECT_NE(text.find("Tape#0 : Word = a b a ;  Head pos = 1\n"), std::string::npos);
  EXPECT_NE(text.find("\t----- < Run 1.1 > Initial Configuration -----\n"
                      "\tState  : q0\n"
                      "Tape#0 :  a  [b]  a  \n"),
            std::string::npos)
      << text;
}

// Trace: the alignment left in force by earlier printers

TEST(Trace, PaddingFollowsTheAlignmentLeftInForce) {
  // Symbols of two widths; the definition printout leaves left alignment, the statistics
  // table right alignment. Rule lines format on their own and do not change.
  Session s({.input_symbols = "a bb", .rules = {"q0 a -> qf a N"}});
  // The widest symbol has two characters, so a is padded to two wherever it is printed. In a rule
  // line the padding stands behind the symbol in both runs, while the tape and word lines change
  // between them.
  const std::string rule = "\t< Run 1.1 > Applied Rule#   0 :   q0 [ a  ] ---> qf [ (a , N) ]\n";

  // First run, left alignment in force: a is padded behind, which gives "[a ]" on the tape and two
  // blanks before bb in the word line. The statistics table at the end of this run then switches
  // to right alignment.
  EXPECT_TRUE(s.run({"a bb"}));
  std::string text = s.text();
  EXPECT_NE(text.find("Tape#0 : Word = a  bb ;  Head pos = 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tState  : q0\nTape#0 : [a ]  bb  \n" + rule), std::string::npos) << text;
  EXPECT_NE(text.find("\tState  : qf\nTape#0 : [a ]  bb  \n"), std::string::npos) << text;

  // Second run, right alignment in force: the same word now shows a with its blank in front, "[
  // a]". The expected rule line is the earlier one with the run number exchanged, the old and new
  // numbers both being three characters long.
  EXPECT_TRUE(s.run({"a bb"}));
  text = s.text();
  EXPECT_NE(text.find("Tape#0 : Word =  a bb ;  Head pos = 0\n"), std::string::npos) << text;
  std::string second_rule = rule;
  second_rule.replace(second_rule.find("1.1"), 3, "1.2");
  EXPECT_NE(text.find("\tState  : q0\nTape#0 : [ a]  bb  \n" + second_rule), std::string::npos)
      << text;
  EXPECT_NE(text.find("\tState  : qf\nTape#0 : [ a]  bb  \n"), std::string::npos) << text;
}

TEST(Trace, ConfigurationNumbersHaveNoLeadingZeros) {
  Session s({.rules = {"q0 a -> q0 a N"}});
  // The twelfth configuration created has number 11 and stops the run before it is taken up, so 10
  // is the last number shown. This takes the trace across the step from one digit to two.
  s.options().configuration_limit_ = 12;
  EXPECT_FALSE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_NE(text.find("\t----- < Run 1.1 > Configuration#9 -----\n"), std::string::npos);
  EXPECT_NE(text.find("\t----- < Run 1.1 > Configuration#10 -----\n"), std::string::npos);
  EXPECT_EQ(text.find("Configuration#11"), std::string::npos);
}

// A branch is written alternative by alternative, one-digit and two-digit ones alike, however
// long and wherever a two-digit one stands: at the end of a run of ones, or at its start.
TEST(Trace, BranchesOfOneAndTwoDigitAlternatives) {
  std::vector<std::string> rules = {"q0 a -> q0 a R", "q0 a -> q1 a N", "q0 B -> qf B N"};
  // Eleven dead ends in q1, which has no rules, come before the one alternative that goes on in
  // q0. Reading a b therefore always continues as alternative 12. On a the first alternative goes
  // on, and the blank behind the word leads to the halting state.
  for (int k = 1; k <= 11; ++k) rules.push_back("q0 b -> q1 b N");
  rules.push_back("q0 b -> q0 b R");
  Session s({.rules = rules});
  // The accepted configuration is the last one taken up, so the last branch line names the whole
  // path to it. Without any branch line the result is an empty string, which makes the comparison
  // fail instead of reading past an empty list.
  const auto last_branch = [&s] {
    const std::vector<std::string> branches = lines_containing(s.text(), "Branch : ");
    return branches.empty() ? std::string() : branches.back();
  };
  // Nine symbols a give nine ones, b gives 12 and the blank gives the final 1. In the second word
  // b comes first, so 12 is followed by nine ones for the symbols a and one more for the blank.
  ASSERT_TRUE(s.run({"a a a a a a a a a b"}));
  EXPECT_EQ(last_branch(), "\t< Run 1.1 > Branch : 1-1-1-1-1-1-1-1-1-12-1");
  ASSERT_TRUE(s.run({"b a a a a a a a a a"}));
  EXPECT_EQ(last_branch(), "\t< Run 1.2 > Branch : 12-1-1-1-1-1-1-1-1-1-1");
}

// The three applied lines stand together under the configuration that was expanded, before the
// first child is shown. The q1 child comes up ahead of the accepting one and is expanded in its
// turn, which is why a line for rule 1 appears although the run is accepted at depth 1.
TEST(Trace, ThreeAlternativesGiveThreeAppliedLines) {
  Session s({.halting = "qf",
             .internal = "q1 q2",
             .rules = {"q0 a -> q1 a N", "q0 a -> q2 a N", "q0 a -> qf a N", "q1 a -> q1 a N"}});
  EXPECT_TRUE(s.run({"a"}));
  const std::string text = s.text();
  EXPECT_NE(text.find("Tape#0 : [a] \n"
                      "\t< Run 1.1 > Applied Rule#   0-1 :   q0 [ a ] ---> q1 [ (a, N) ]\n"
                      "\t< Run 1.1 > Applied Rule#   0-2 :   q0 [ a ] ---> q2 [ (a, N) ]\n"
                      "\t< Run 1.1 > Applied Rule#   0-3 :   q0 [ a ] ---> qf [ (a, N) ]\n"
                      "\n\n\t< Run 1.1 > Branch : 1\n"),
            std::string::npos)
      << text;
  // A rule with one alternative in a nondeterministic machine carries sub-number 1.
  EXPECT_NE(text.find("\t< Run 1.1 > Applied Rule#   1-1 :   q1 [ a ] ---> q1 [ (a, N) ]\n"),
            std::string::npos);
}

// Resource report and statistics

TEST(Report, ReportLayoutAndThreeEmptyLinesBeforeStatistics) {
  Session s({.rules = {"q0 a -> qf a N"}});
  ASSERT_TRUE(s.run({"a"}));
  // Calls the two printers directly with the finished result. The text then holds the run's own
  // report and statistics followed by the same blocks again, and the comparison from the first
  // title to the end shows that they are alike, with three empty lines between report and table
  // each time.
  show_resource_report("< DTM #1, Input #1 > ", s.result(), false, false);
  show_statistics(s.result().transition_times_);
  EXPECT_EQ(s.text().substr(s.text().find("   < DTM #1, Input #1 >  Resource Report")),
            "   < DTM #1, Input #1 >  Resource Report\n"
            "   -------------------------------------\n"
            "   < DTM #1, Input #1 >  * Input size    :          1 symbols\n"
            "   < DTM #1, Input #1 >  * Output size   :          1 symbols\n"
            "   < DTM #1, Input #1 >  * TM-Space used :          1 cells\n"
            "   < DTM #1, Input #1 >  * TM-Time used  :          1 transitions\n"
            "\n\n\n"
            "\t      |==================|\n"
            "\t      |--- Statistics ---|\n"
            "\t      |... Transition ...|\n"
            "\t      |------------------|\n"
            "\t      |  Rules :   Times |\n"
            "\t      |------------------|\n"
            "\t      |      0 :       1 |\n"
            "\t      |------------------|\n"
            "\t      |  Total :       1 |\n"
            "\t      |==================|\n"
            // The same block again, written by the calls above.
            "   < DTM #1, Input #1 >  Resource Report\n"
            "   -------------------------------------\n"
            "   < DTM #1, Input #1 >  * Input size    :          1 symbols\n"
            "   < DTM #1, Input #1 >  * Output size   :          1 symbols\n"
            "   < DTM #1, Input #1 >  * TM-Space used :          1 cells\n"
            "   < DTM #1, Input #1 >  * TM-Time used  :          1 transitions\n"
            "\n\n\n" +
                statistics({1}));
}

// Serial number 10 makes the title one character longer than number 1 does, 38 in place of 37, and
// the rule under it must follow.
TEST(Report, TitleRuleGrowsWithTheSerialNumber) {
  Session s({.rules = {"q0 a -> qf a N"}}, 10);
  ASSERT_TRUE(s.run({"a"}));
  EXPECT_NE(s.text().find("   < DTM #10, Input #1 >  Resource Report\n"
                          "   --------------------------------------\n"
                          "   < DTM #10, Input #1 >  * Input size    :          1 symbols\n"),
            std::string::npos);
}

TEST(Report, StatisticsNumberTenAndMoreRules) {
  // Symbols c0 ... c10 order by bytes: c0 c1 c10 c2 ... c9; only (q0, c2) applies.
  std::string symbols;
  std::vector<std::string> rules;
  for (int i = 0; i <= 10; ++i) {
    // Each symbol is given its own rule for the same state, so rule numbers follow the order of
    // the symbols. The blank after each name separates it from the next.
    symbols += "c" + std::to_string(i) + " ";
    rules.push_back("q0 c" + std::to_string(i) + " -> qf c0 N");
  }
  Session s({.input_symbols = symbols, .rules = rules});
  ASSERT_TRUE(s.run({"c2"}));
  const std::string text = s.text();
  // Byte order puts c10 before c2, so c2 belongs to rule 3 and not to rule 2. The table still has
  // eleven rows, the last with a two-digit number. In the applied line c2 and c0 are padded to
  // three columns, the width of c10.
  EXPECT_NE(text.find(statistics({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})), std::string::npos) << text;
  EXPECT_NE(text.find("\t      |     10 :       0 |\n"), std::string::npos);
  EXPECT_NE(text.find("\t< Run 1.1 > Applied Rule#   3 :   q0 [ c2  ] ---> qf [ (c0 , N) ]\n"),
            std::string::npos)
      << text;
}

// Trace modes, the kept tree and progress

struct TraceModeCase {
  const char* name;
  Definition definition;
  std::vector<std::string> input;
  // Bounds the run on LOOP, which would not end by itself. The cases that decide their word use
  // 100, far more than they need.
  std::size_t configuration_limit;
  TraceMode trace;
  std::string after_processing;  // what follows the Processing header, up to the verdict box
  std::string verdict;
  std::string long_label;
};

class ComputationTraceMode : public ::testing::TestWithParam<TraceModeCase> {};

// Cuts out what stands between the Processing header and the verdict box and compares just that.
// Both ends are asserted before they are used, because the length is a difference of unsigned
// positions. The return value of run() is not needed: finding the box with the expected word
// already proves the verdict.
TEST_P(ComputationTraceMode, ShowsOnlyWhatItsModeAsks) {
  const TraceModeCase& c = GetParam();
  Session s(c.definition);
  s.options() = RunOptions{c.configuration_limit, DEFAULT__MAX_HELD_BYTES, c.trace};
  s.run(c.input);
  const std::string text = s.text();
  const std::string header = "\t##### < Run 1.1 > Processing #####\n";
  const std::size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string box = verdict_box(c.long_label, c.verdict);
  const std::size_t end = text.find(box, at);
  ASSERT_NE(end, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + header.size(), end - at - header.size()), c.after_processing);
}

// Accepts "a a a" in three steps along a single branch, with a fresh blank under the head at the
// end.
const Definition THREE_STEPS = {.internal = "q1 q2",
                                .rules = {"q0 a -> q1 b R", "q1 a -> q2 b R", "q2 a -> qf b R"}};
// Both alternatives enter q1, which has no rule. They write different symbols, so the trace tells
// which of the two dead ends is shown.
const Definition TWO_DEAD_ENDS = {.rules = {"q0 a -> q1 a N", "q0 a -> q1 b N"}};
// Each step rewrites the same a and stays in q0, so every configuration looks alike, exactly one
// new one is made per step, and only a limit ends the run.
const Definition LOOP = {.rules = {"q0 a -> q0 a N"}};
// The initial configuration on the word a, and the second configuration of TWO_DEAD_ENDS
// taken up, the last dead end.
const std::string INITIAL_A =
    "\t----- < Run 1.1 > Initial Configuration -----\n"
    "\tState  : q0\n"
    "Tape#0 : [a] \n";
// Opens with the empty line that stands between two blocks of the trace.
const std::string SECOND_DEAD_END =
    "\n\t< Run 1.1 > Branch : 2\n"
    "\t----- < Run 1.1 > Configuration#2 -----\n"
    "\tState  : q1\n"
    "Tape#0 : [b] \n"
    "\t< Run 1.1 > No Applied Rule\n\n" +
    failure_block("< Run 1.1 > ", true, "q1 [ b ]", "q1");
// Defined ahead of LOOP_STOPPED, which is built from it: strings at namespace scope are
// initialized in their order within the file.
const std::string LIMIT_3 =
    "[ turing-m    , ### ] WARNING     : Computation stopped : limit of 3 configurations reached\n";
// The full trace of LOOP's first two configurations.
const std::string LOOP_TWO_STEPS =
    INITIAL_A + "\t< Run 1.1 > Applied Rule#   0 :   q0 [ a ] ---> q0 [ (a, N) ]\n\n" +
    "\n\t----- < Run 1.1 > Configuration#1 -----\n"
    "\tState  : q0\n"
    "Tape#0 : [a] \n"
    "\t< Run 1.1 > Applied Rule#   0 :   q0 [ a ] ---> q0 [ (a, N) ]\n\n";
// The configuration of LOOP at which a bound of 3 stops it, not taken up.
const std::string LOOP_STOPPED =
    "\n\t----- < Run 1.1 > Configuration#2 -----\n"
    "\tState  : q0\n"
    "Tape#0 : [a] \n" +
    LIMIT_3;

// The mode "none" leaves only a warning, if there is one. "last" adds the configuration at which
// the run ended, even if it was not taken up; such a one has no applied or failure line. "path"
// shows the line of configurations leading there, each with the one alternative that was followed.
// "full" shows what was taken up, with all alternatives, and so omits the configuration that
// waited when the limit struck: with a limit of 3 on LOOP, "path" ends with configuration 2 and
// "full" with configuration 1.
INSTANTIATE_TEST_SUITE_P(
    Computation, ComputationTraceMode,
    ::testing::Values(
        TraceModeCase{"accepted_last",
                      THREE_STEPS,
                      {"a a a"},
                      100,
                      TraceMode::last,
                      "\n\t----- < Run 1.1 > Configuration#3 -----\n"
                      "\tState  : qf\n"
                      "Tape#0 :  b   b   b  [B] \n"
                      "\t< Run 1.1 > Success : Current state (qf) is halting one\n\n\n",
                      "ACCEPTED",
                      "< DTM #1, Input #1 > "},
        TraceModeCase{"accepted_none",
                      THREE_STEPS,
                      {"a a a"},
                      100,
                      TraceMode::none,
                      "",
                      "ACCEPTED",
                      "< DTM #1, Input #1 > "},
        TraceModeCase{"rejected_last",
                      TWO_DEAD_ENDS,
                      {"a"},
                      100,
                      TraceMode::last,
                      SECOND_DEAD_END,
                      "REJECTED",
                      "< NTM #1, Input #1 > "},
        TraceModeCase{"rejected_none",
                      TWO_DEAD_ENDS,
                      {"a"},
                      100,
                      TraceMode::none,
                      "",
                      "REJECTED",
                      "< NTM #1, Input #1 > "},
        TraceModeCase{"undecided_last",
                      LOOP,
                      {"a"},
                      3,
                      TraceMode::last,
                      LOOP_STOPPED,
                      "UNDECIDED",
                      "< DTM #1, Input #1 > "},
        TraceModeCase{"undecided_none",
                      LOOP,
                      {"a"},
                      3,
                      TraceMode::none,
                      LIMIT_3,
                      "UNDECIDED",
                      "< DTM #1, Input #1 > "},
        // The path: the alternative taken from each configuration on it, and the last one
        // as the full trace writes it.
        TraceModeCase{"accepted_path",
                      {.rules = {"q0 a -> q1 a R", "q0 a -> qf b N"}},
                      {"a"},
                      100,
                      TraceMode::path,
                      INITIAL_A +
                          "\t< Run 1.1 > Applied Rule#   0-2 :   q0 [ a ] ---> qf [ (b, N) ]\n\n"
                          "\n\t< Run 1.1 > Branch : 2\n"
                          "\t----- < Run 1.1 > Configuration#2 -----\n"
                          "\tState  : qf\n"
                          "Tape#0 : [b] \n"
                          "\t< Run 1.1 > Success : Current state (qf) is halting one\n\n\n",
                      "ACCEPTED",
                      "< NTM #1, Input #1 > "},
        TraceModeCase{"rejected_path",
                      TWO_DEAD_ENDS,
                      {"a"},
                      100,
                      TraceMode::path,
                      INITIAL_A +
                          "\t< Run 1.1 > Applied Rule#   0-2 :   q0 [ a ] ---> q1 [ (b, N) ]\n\n" +
                          SECOND_DEAD_END,
                      "REJECTED",
                      "< NTM #1, Input #1 > "},
        // Configuration 1 makes the third and fourth, and the bound stops the run before
        // the second is taken up.
        TraceModeCase{"undecided_path",
                      {.rules = {"q0 a -> q0 a N", "q0 a -> q0 b N"}},
                      {"a"},
                      4,
                      TraceMode::path,
                      INITIAL_A +
                          "\t< Run 1.1 > Applied Rule#   0-2 :   q0 [ a ] ---> q0 [ (b, N) ]\n\n"
                          "\n\t< Run 1.1 > Branch : 2\n"
                          "\t----- < Run 1.1 > Configuration#2 -----\n"
                          "\tState  : q0\n"
                          "Tape#0 : [b] \n"
                          "[ turing-m    , ### ] WARNING     : Computation stopped : limit of 4 "
                          "configurations reached\n",
                      "UNDECIDED",
                      "< NTM #1, Input #1 > "},
        // Every configuration of a deterministic run is on its path.
        TraceModeCase{"undecided_deterministic_path",
                      LOOP,
                      {"a"},
                      3,
                      TraceMode::path,
                      LOOP_TWO_STEPS + LOOP_STOPPED,
                      "UNDECIDED",
                      "< DTM #1, Input #1 > "},
        TraceModeCase{"undecided_full",
                      LOOP,
                      {"a"},
                      3,
                      TraceMode::full,
                      LOOP_TWO_STEPS + LIMIT_3,
                      "UNDECIDED",
                      "< DTM #1, Input #1 > "}),
    CaseName());

// The fourth option is the largest number of configurations for which the tree is kept. Nodes
// stand in order of creation, so a node's index is its configuration number, and a parent comes
// before its children.
TEST(Computation, KeepsTheTreeOfASmallRun) {
  Session s({.rules = {"q0 a -> q1 a N", "q0 a -> qf b R", "q1 a -> q1 a N"}});
  s.options() = RunOptions{100, DEFAULT__MAX_HELD_BYTES, TraceMode::none, 10};
  EXPECT_TRUE(s.run({"a"}));
  const std::vector<TreeNode>& tree = s.result().tree_;
  ASSERT_EQ(tree.size(), 4u);  // the root, its two children, the first child's child
  // States are stored as indices into the machine's list of all states and are compared by name.
  // The node number is added to each failure, since the checks share these lines for all nodes.
  const auto expect_node = [&](std::size_t n, std::uint32_t parent, std::uint32_t rule,
                               std::uint32_t alternative, const std::string& state, NodeFate fate) {
    EXPECT_EQ(tree[n].parent_, parent) << n;
    EXPECT_EQ(tree[n].rule_, rule) << n;
    EXPECT_EQ(tree[n].alternative_, alternative) << n;
    EXPECT_EQ(s.machine().get_all_states()[tree[n].state_], state) << n;
    EXPECT_EQ(tree[n].fate_, fate) << n;
  };
  // The root has no parent and carries zeros for rule and alternative; real alternatives count
  // from 1. Node 3 is still waiting because node 1 was expanded before node 2, taken up next,
  // ended the run by accepting.
  expect_node(0, TreeNode::NO__PARENT, 0, 0, "q0", NodeFate::expanded);
  expect_node(1, 0, 0, 1, "q1", NodeFate::expanded);
  expect_node(2, 0, 0, 2, "qf", NodeFate::accepted);
  expect_node(3, 1, 1, 1, "q1", NodeFate::waiting);
  // The alternative that led to node 2 wrote b and moved right, so its head stands on a new blank
  // cell.
  EXPECT_EQ(s.machine().symbol_text(tree[2].head_symbols_[0]), "B");

  // A run that creates more configurations than the limit keeps none.
  s.options() = RunOptions{100, DEFAULT__MAX_HELD_BYTES, TraceMode::none, 3};
  // The same run creates 4 configurations against a limit of 3. The tree is then dropped as a
  // whole, not cut off after three nodes.
  EXPECT_TRUE(s.run({"a"}));
  EXPECT_TRUE(s.result().tree_.empty());
}

TEST(Computation, ALoneConfigurationThatOutgrowsItsBlockRunsOnWithoutATrace) {
  // Every step adds a cell, so the block in place runs out of room again and again.
  Session s({.rules = {"q0 a -> q0 a R", "q0 B -> q0 a R"}});
  s.options() = RunOptions{20000, DEFAULT__MAX_HELD_BYTES, TraceMode::none};
  // The first step rewrites the a, and each later one meets a blank, writes a and moves on. The
  // run stops with 20000 configurations created, the last one not taken up. That last one is 19999
  // steps deep and has 20000 cells, of which the one under the head is blank, leaving 19999
  // symbols of output.
  EXPECT_FALSE(s.run({"a"}));
  EXPECT_EQ(s.result().stop_, StopReason::configurations);
  EXPECT_EQ(s.result().taken_up_, 19999u);
  EXPECT_EQ(s.result().space_used_, 20000u);
  EXPECT_EQ(s.result().output_size_, 19999u);
  EXPECT_EQ(s.result().time_used_, 19999u);
}

// A signal stops the run; its path is still shown whole, up to the configuration at which
// the run stopped. Configurations in q0 make one in q0 and one in q1, a dead end: q0 holds
// the odd numbers. The signal comes with the progress report before configuration 4096 is
// taken up, and the run stops before the next one, 4097, the q0 child of 4095.
TEST(Computation, PathOfAnInterruptedRunLeadsToWhereItStopped) {
  Session s({.rules = {"q0 a -> q0 a N", "q0 a -> q1 a N"}});
  RunOptions options{100000, DEFAULT__MAX_HELD_BYTES, TraceMode::path};
  // Sets the variable that the run watches, in place of a real signal, so the moment of the
  // interruption is the same each time.
  options.progress_ = [](const RunProgress&) { interrupting_signal_s = SIGINT; };
  s.options() = options;
  EXPECT_FALSE(s.run({"a"}));
  // The variable is shared by the whole program; left set, it would interrupt the runs of later
  // tests.
  interrupting_signal_s = 0;
  const std::string text = s.text();
  EXPECT_EQ(s.result().stop_, StopReason::interruption);
  EXPECT_NE(text.find("WARNING     : Computation interrupted : SIGINT\n"), std::string::npos);
  const std::vector<std::string> headers = lines_containing(text, "\t----- < Run 1.1 > ");
  // The initial configuration, the 2048 odd numbers from 1 to 4095, and 4097, at which the run
  // stopped. Entry k of the list, from 1 on, is configuration 2k - 1, so entry 2048 is 4095 and
  // entry 2049 is 4097.
  ASSERT_EQ(headers.size(), 1u + 2048u + 1u);
  EXPECT_EQ(headers[1], "\t----- < Run 1.1 > Configuration#1 -----");
  EXPECT_EQ(headers[2], "\t----- < Run 1.1 > Configuration#3 -----");
  EXPECT_EQ(headers[2048], "\t----- < Run 1.1 > Configuration#4095 -----");
  EXPECT_EQ(headers[2049], "\t----- < Run 1.1 > Configuration#4097 -----");
  // One applied line per configuration but the last, which was not taken up: always the
  // first alternative.
  EXPECT_EQ(lines_containing(text, " Applied Rule#").size(), 2049u);
  EXPECT_EQ(lines_containing(text, " Applied Rule#   0-1 :   q0 [ a ] ---> q0 [ (a, N) ]").size(),
            2049u);
}

TEST(Computation, ReportsProgressEveryFewThousandConfigurations) {
  Session s(LOOP);
  std::vector<RunProgress> reports;
  // The label lives as long as its run.
  std::vector<std::string> labels;
  RunOptions options{10000, DEFAULT__MAX_HELD_BYTES, TraceMode::none};
  // The report is copied, but the label inside it only refers to text that belongs to the run, so
  // its characters are copied into strings while they still exist.
  options.progress_ = [&reports, &labels](const RunProgress& p) {
    reports.push_back(p);
    labels.emplace_back(p.label_);
  };
  s.options() = options;
  EXPECT_FALSE(s.run({"a"}));
  // Reports come after every 4096 configurations taken up. A limit of 10000 lets 9999 be taken up,
  // which covers 4096 and 8192 but not 12288. In LOOP exactly one configuration is waiting at any
  // time, so the number created is one more than the number taken up, both in the first report and
  // at the end.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(labels[0], "< Run 1.1 > ");
  EXPECT_EQ(reports[0].taken_up_, 4096u);
  EXPECT_EQ(reports[0].created_, 4097u);
  EXPECT_EQ(reports[1].taken_up_, 8192u);
  EXPECT_EQ(s.result().taken_up_, 9999u);
  EXPECT_EQ(s.result().created_, 10000u);
  EXPECT_EQ(s.result().stop_, StopReason::configurations);
}

}  // namespace
}  // namespace tesselite
