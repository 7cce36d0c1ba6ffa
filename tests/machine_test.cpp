/*
 * Checks the messages, printouts, rule texts and run traces a machine produces. A test takes a
 * definition whose defaults already form a valid machine, changes the parts it is about and builds
 * it while the output is captured. The text is split at the title of the definition: check
 * messages stand before it, the printout after it. Most expected texts are compared whole, so
 * wording, order and padding count. Rules are numbered by the order of their keys, alternatives by
 * the order in which their rows were added.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "common/output.h"
#include "common/types.h"
#include "machine_builder.h"
#include "rules/rules.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {
namespace {

using Symbols = std::vector<symbol_t>;
using Machine = NondeterministicTuringMachine;

// One row of a transitions file: state, current symbols, next state, writes and moves.
struct Row {
  symbol_t state;
  // One symbol per tape in a well-formed row; the rule checks are also fed rows with too few or
  // too many.
  Symbols symbols;
  symbol_t next_state;
  // What to write and where to move, tape by tape: {"x", "R"} at index 0 writes x on tape 0 and
  // moves right.
  std::vector<SymbolAndShift> writes;
};

// The table as the machine run builds it: each row appended to the list of its key.
Transitions table_of(std::initializer_list<Row> rows) {
  Transitions table;
  for (const Row& row : rows) {
    // The first row of a key creates its list and later rows with that key extend it, so two rows
    // for q0 reading a become alternatives 1 and 2 of one rule, even with other rows between them.
    table[CurSituation(row.state, row.symbols)].push_back(
        NextSituation(row.next_state, row.writes));
  }
  return table;
}

// One rule for every tape: in q0 reading a everywhere, halt.
Transitions one_rule_table(std::size_t tapes) {
  // The parentheses choose the constructors that take a count: for 100 tapes the row holds 100
  // symbols a and 100 writes of a without a move. One row means one alternative, so the machine
  // stays deterministic at any width.
  return table_of(
      {{"q0", Symbols(tapes, "a"), "qf", std::vector<SymbolAndShift>(tapes, {"a", "N"})}});
}

// A valid one-tape machine: q1 reads a symbol that is only blank and goes to a halting state.
Transitions base_rules() {
  // On the word a, q0 writes x and moves right, then q1 reads the blank B and halts in qf. The
  // three keys differ, so a machine with these rules is deterministic.
  return table_of({
      {"q0", {"a"}, "q1", {{"x", "R"}}},
      {"q0", {"b"}, "q0", {{"b", "R"}}},
      {"q1", {"B"}, "qf", {{"B", "N"}}},
  });
}

// The parts of a definition with defaults that fit together, so that a test names only what it
// changes. Designated initializers must follow the order of the fields. A test that changes the
// number of tapes has to replace the rules too if they are meant to be valid, because the default
// ones cover a single tape.
struct Definition {
  std::uint32_t tapes = 1;
  FileData descr{};
  Symbols initial{"q0"};
  Symbols halting{"qf"};
  Symbols internal{"q1"};
  Symbols empty_symbols{"B"};
  Symbols internal_alphabet{"x"};
  Symbols input{"a", "b"};
  Transitions rules = base_rules();
};

// The values are passed by position, in the order of the fields of MachineDefinition. Six
// neighbours share one type, so two of them swapped would still compile. For a machine that passes
// its checks, build_machine() also verifies the compiled form, which every test here gets without
// asking.
std::unique_ptr<Machine> build(const Definition& d, const std::string& caption = "") {
  return build_machine({d.tapes, d.initial, d.halting, d.internal, d.empty_symbols,
                        d.internal_alphabet, d.input, d.rules},
                       d.descr, caption);
}

// The ### stands where the message has its source line number; compare it with text that went
// through mask_line_numbers(). A fatal error starts with a line break of its own.
std::string fatal(const std::string& text) {
  return "\n[ turing-m    , ### ] FATAL ERROR : " + text + "\n";
}
// Unlike a fatal error, a warning has no line break in front.
std::string warning(const std::string& text) {
  return "[ turing-m    , ### ] WARNING     : " + text + "\n";
}
// Problems found in an alphabet are reported under the name of the tape, not of the machine.
std::string tape_fatal(const std::string& text) {
  return "\n[ tape        , ### ] FATAL ERROR : " + text + "\n";
}

// The leading line break belongs to the printout. Splitting here therefore leaves the messages
// with exactly their own line breaks.
constexpr std::string_view DEFINITION__START =
    "\n\t###### Nondeterministic Turing Machine Definition ######\n";

// What the construction printed before the definition: the checks' messages.
std::string messages_of(const std::string& text) {
  const std::size_t start = text.find(DEFINITION__START);
  // The added marker makes the comparison fail even where no messages are expected; returning the
  // bare text could let a construction that printed nothing pass as one without complaints.
  if (start == std::string::npos) return text + "<no definition printed>";
  return mask_line_numbers(text.substr(0, start));
}

// The definition printout that closes the construction.
std::string definition_of(const std::string& text) {
  const std::size_t start = text.find(DEFINITION__START);
  // An absent printout gives an empty string, so a search for a line that must be there fails
  // instead of substr() throwing.
  return start == std::string::npos ? std::string() : text.substr(start);
}

// One definition with all it should lead to. The verdict and the nondeterminism are separate
// expectations, since an invalid machine can still have two alternatives for one key.
struct CheckCase {
  const char* what;
  Definition definition;
  // The full text of the messages in order; empty means that nothing at all may be printed before
  // the definition.
  std::string messages;
  bool valid;
  bool nondeterministic;
};

TEST(MachineChecks, ReportEachProblemOfTheDefinition) {
  // The counts follow from the state lists joined as initial, halting, internal. With q0 | qf q1 |
  // q1 q0 q1, q0 occurs twice and gives one message, q1 three times and gives two. The four empty
  // names give three repeats, besides one message for the first empty name in each list, which for
  // the halting states is #1.
  const CheckCase cases[] = {
      {"a valid machine: a halting next state and a blank-only symbol are accepted",
       {},
       "",
       true,
       false},
      {"a hundred tapes: no warning",
       {.tapes = 100, .rules = one_rule_table(100)},
       "",
       true,
       false},
      {"a hundred and one tapes: a warning only",
       {.tapes = 101, .rules = one_rule_table(101)},
       warning("Unbelievable number of tapes : 101"),
       true,
       false},
      {"a tape with problems: no further tapes, no further checks",
       {.tapes = 3, .input = {"a", "-"}, .rules = {}},
       tape_fatal("Sorry. Input alphabet -> symbol#1 is reserved symbol (for machine head) : "
                  "<->") +
           fatal("Tape#0 has problems"),
       false,
       false},
      {"empty state names: the first of each list, then the repeats",
       {.initial = {""}, .halting = {"qf", "", ""}, .internal = {"", "q1"}},
       fatal("Initial state#0 is empty : <>") + fatal("Halting state#1 is empty : <>") +
           fatal("Internal state#0 is empty : <>") + fatal("State <> occurs more than once") +
           fatal("State <> occurs more than once") + fatal("State <> occurs more than once"),
       false,
       false},
      {"a state both initial and halting",
       {.halting = {"qf", "q0"}},
       fatal("State <q0> occurs more than once"),
       false,
       false},
      {"repeats reported at each occurrence but the last",
       {.halting = {"qf", "q1"}, .internal = {"q1", "q0", "q1"}},
       fatal("State <q0> occurs more than once") + fatal("State <q1> occurs more than once") +
           fatal("State <q1> occurs more than once"),
       false,
       false},
      {"failed state check: rule errors go unreported, nondeterminism is still detected",
       {.halting = {"qf", "qf"},
        .rules = table_of({{"qf", {"z"}, "qq", {{"z", "X"}}}, {"qf", {"z"}, "q0", {{"a", "N"}}}})},
       fatal("State <qf> occurs more than once"),
       false,
       true},
      {"no rules", {.rules = {}}, fatal("No transition function"), false, false},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, opened before the build, keeps the messages of one case out of
    // the next.
    CapturedOutput captured;
    const auto machine = build(c.definition);
    EXPECT_EQ(messages_of(captured.text()), c.messages);
    EXPECT_EQ(machine->get_check_results(), c.valid);
    // Holds for invalid machines as well: in the case with qf listed twice, two rows share the key
    // qf, z, so the answer is true although the rules themselves were not reported on.
    EXPECT_EQ(machine->is_actually_nondeterministic(), c.nondeterministic);
  }
}

TEST(MachineChecks, ReportEveryRuleProblemInTableOrder) {
  Definition d{.tapes = 2, .internal = {"q1", "q2"}};
  // Rows out of table order; positions follow the key order.
  d.rules = table_of({
      {"qz", {"B", "x"}, "qf", {{"B", "N"}, {"x", "L"}}},
      {"qf", {"a", "b"}, "q0", {{"a", "N"}, {"b", "N"}}},
      {"q2", {"a", "b", "zz"}, "qf", {{"a", "N"}}},
      {"q1", {"a"}, "q0", {{"a", "R"}, {"b", "L"}, {"zz", "Q"}}},
      {"q0", {"-", "z"}, "qq", {{"y", "L"}, {"a", "N"}}},
      {"q0", {"-", "z"}, "q1", {{"w", "LL"}, {"b", "X"}}},
  });
  CapturedOutput captured;
  const auto machine = build(d);
  EXPECT_EQ(messages_of(captured.text()),
            fatal("Transition Line#0, tape#0 : illegal cur-symbol = <->") +
                fatal("Transition Line#0, tape#1 : illegal cur-symbol = <z>") +
                fatal("Transition Line#0-1 : illegal next-state = <qq>") +
                fatal("Transition Line#0-1, tape#0 : illegal next-symbol = <y>") +
                fatal("Transition Line#0-2, tape#0 : illegal next-symbol = <w>") +
                fatal("Transition Line#0-2, tape#0 : illegal shift = <LL>") +
                fatal("Transition Line#0-2, tape#1 : illegal shift = <X>") +
                fatal("Transition Line#1 : number-of-cur-symbols = 1 is not equal "
                      "number-of-tapes = 2") +
                fatal("Transition Line#1-1 : number-of-next-symbols = 3 is not equal "
                      "number-of-tapes = 2") +
                fatal("Transition Line#2 : number-of-cur-symbols = 3 is not equal "
                      "number-of-tapes = 2") +
                fatal("Transition Line#2-1 : number-of-next-symbols = 1 is not equal "
                      "number-of-tapes = 2") +
                fatal("Transition Line#3 : illegal cur-state = <qf>") +
                fatal("Transition Line#4 : illegal cur-state = <qz>"));
  EXPECT_FALSE(machine->get_check_results());
  // The two rows for q0 reading - and z make two alternatives, whatever is wrong with their
  // contents.
  EXPECT_TRUE(machine->is_actually_nondeterministic());
}

// With no tape there is nothing to check the rules against, so one message is the whole output and
// no definition follows.
TEST(MachineChecks, ZeroTapesEndTheConstructionAtOnce) {
  CapturedOutput captured;
  const auto machine = build(
      {.tapes = 0,
       .rules = table_of({{"q0", {"a"}, "q0", {{"a", "R"}}}, {"q0", {"a"}, "q1", {{"a", "L"}}}})});
  // The whole text is compared, not messages_of(), which would add its marker for the missing
  // definition.
  EXPECT_EQ(mask_line_numbers(captured.text()), fatal("Illegal number of tapes : 0"));
  EXPECT_FALSE(machine->get_check_results());
  // Two rows share the key q0, a, yet the answer stays false: the construction ends before it
  // looks for alternatives.
  EXPECT_FALSE(machine->is_actually_nondeterministic());
}

// The reserved symbol - makes tape 0 fail, so tapes 1 and 2 never appear. The printout still shows
// the failed tape and the rules, which lets a user see what was read.
TEST(MachineChecks, AFailedTapeStillGetsItsDefinitionPrinted) {
  CapturedOutput captured;
  const auto machine = build({.tapes = 3, .input = {"a", "-"}});
  const std::string definition = definition_of(captured.text());
  EXPECT_NE(definition.find("\t      ------ Tape# 0 ------\n"), std::string::npos) << definition;
  EXPECT_EQ(definition.find("Tape# 1"), std::string::npos) << definition;
  EXPECT_NE(definition.find("Rule#   0 :   q0 [ a ] ---> q1 [ (x, R) ]\n"), std::string::npos)
      << definition;
}

// The size matters: comparing every pair of 100,000 names would take about five billion
// comparisons, while a check by lookup stays quick. Both a clean list and one with repeats are
// tried.
TEST(MachineChecks, HundredThousandStatesCheck) {
  Symbols internal;
  for (int i = 0; i < 100000; ++i) internal.push_back("s" + std::to_string(i));
  {
    // The inner block ends this capture and frees the first machine before the second build starts
    // its own capture.
    CapturedOutput captured;
    const auto machine = build({.internal = internal, .rules = one_rule_table(1)});
    EXPECT_EQ(messages_of(captured.text()), "");
    EXPECT_TRUE(machine->get_check_results());
  }
  // s0 now repeats an internal state and q0 repeats the initial one. The message for q0 comes
  // first although q0 was added last, because its first occurrence leads the joined list.
  internal.push_back("s0");
  internal.push_back("q0");
  CapturedOutput captured;
  const auto machine = build({.internal = internal, .rules = one_rule_table(1)});
  EXPECT_EQ(messages_of(captured.text()),
            fatal("State <q0> occurs more than once") + fatal("State <s0> occurs more than once"));
  EXPECT_FALSE(machine->get_check_results());
}

TEST(MachineStates, QueriesFollowTheThreeLists) {
  // The text is not examined; the capture only keeps the definition printout out of the test's own
  // output.
  CapturedOutput quiet;
  const auto machine = build({.initial = {"q0"}, .halting = {"qf", "qg"}, .internal = {"q1"}});
  // The joined order is initial, halting, internal, each list in its given order.
  EXPECT_EQ(machine->get_all_states(), (Symbols{"q0", "qf", "qg", "q1"}));
  EXPECT_TRUE(machine->is_initial_state("q0"));
  EXPECT_FALSE(machine->is_initial_state("q1"));
  EXPECT_TRUE(machine->is_halting_state("qg"));
  EXPECT_FALSE(machine->is_halting_state("q"));
  EXPECT_TRUE(machine->is_internal_state("q1"));
  EXPECT_FALSE(machine->is_internal_state("qf"));
  for (const char* state : {"q0", "qf", "qg", "q1"}) EXPECT_TRUE(machine->is_state(state));
  // Near misses of q0: nothing, a prefix, a longer name and another letter case. Only an exact
  // match counts as a state.
  for (const char* state : {"", "q", "q00", "Q0"}) EXPECT_FALSE(machine->is_state(state));
}

TEST(MachinePrintout, CaptionLineComesFirst) {
  CapturedOutput captured;
  const auto machine = build({}, "Demo");
  const std::string text = captured.text();
  EXPECT_EQ(text.substr(0, text.find(DEFINITION__START)), "\t===== Demo =====\n");
  EXPECT_EQ(definition_of(text).size() + std::string("\t===== Demo =====\n").size(), text.size());
}

// Five rows with five different keys, out of key order on purpose, so the printout has to show the
// sorted order. Capital letters sort before small ones, which puts the rules for B ahead of those
// for a.
Definition deterministic_two_tapes() {
  return {.tapes = 2,
          .descr = {{"A", "small", "machine"}, {"of", "two", "tapes"}},
          .internal_alphabet = {"x", "y"},
          .rules = table_of({
              {"q1", {"x", "y"}, "qf", {{"x", "N"}, {"y", "N"}}},
              {"q0", {"a", "b"}, "q1", {{"x", "R"}, {"y", "L"}}},
              {"q0", {"B", "a"}, "q0", {{"a", "L"}, {"B", "R"}}},
              {"q0", {"a", "B"}, "q0", {{"B", "N"}, {"b", "R"}}},
              {"q0", {"B", "B"}, "qf", {{"B", "N"}, {"B", "N"}}},
          })};
}

// Both tapes print this same block, and a blank follows each name, the last one included.
const char* const DETERMINISTIC__ALPHABETS =
    "Empty symbols alphabet : B \n"
    "Input alphabet         : a b \n"
    "Internal alphabet      : x y \n";

TEST(MachinePrintout, DeterministicMachine) {
  CapturedOutput captured;
  const auto machine = build(deterministic_two_tapes());
  // A probe for the alignment left behind: 7 in a field of three gives "7  " when aligned left and
  // "  7" when aligned right.
  out() << field("7", 3) << "|" << line_end;  // the printout leaves left alignment in force
  const std::string expected = std::string(
                                   "\n"
                                   "\t###### Nondeterministic Turing Machine Definition ######\n"
                                   "\t###### This Machine is actually Deterministic!!!  ######\n"
                                   "\n"
                                   "\t   ====== Description ======\n"
                                   "A small machine \n"
                                   "of two tapes \n"
                                   "\n"
                                   "\n"
                                   "\t   ====== States Definition ======\n"
                                   "Initial states  : q0 \n"
                                   "Halting states  : qf \n"
                                   "Internal states : q1 \n"
                                   "\n"
                                   "\n"
                                   "\t   ====== Alphabet Definition ======\n"
                                   "\t      ------ Tape# 0 ------\n") +
                               DETERMINISTIC__ALPHABETS +
                               "\n"
                               "\t      ------ Tape# 1 ------\n" +
                               DETERMINISTIC__ALPHABETS +
                               "\n"
                               "\n"
                               "\n"
                               "\t   ====== Transition Rules Definition ======\n"
                               "Rule#   0 :   q0 [ B B ] ---> qf [ (B, N) (B, N) ]\n"
                               "Rule#   1 :   q0 [ B a ] ---> q0 [ (a, L) (B, R) ]\n"
                               "Rule#   2 :   q0 [ a B ] ---> q0 [ (B, N) (b, R) ]\n"
                               "Rule#   3 :   q0 [ a b ] ---> q1 [ (x, R) (y, L) ]\n"
                               "Rule#   4 :   q1 [ x y ] ---> qf [ (x, N) (y, N) ]\n"
                               "\n";
  EXPECT_EQ(captured.text(), expected + "7  |\n");
  EXPECT_TRUE(machine->get_check_results());
  EXPECT_FALSE(machine->is_actually_nondeterministic());

  // Printed again from right alignment, it looks the same.
  out().set_align(Align::right);
  // The printout must set the alignment it needs itself. The capture keeps growing, so the
  // expected text is the first printout, the probe line and the same printout again.
  machine->show_definition();
  EXPECT_EQ(captured.text(), expected + "7  |\n" + expected);

  // -1 asks for all alternatives and 1 for the first. In a deterministic machine these are the
  // same single line, without a sub-number, and there is no second alternative to return.
  EXPECT_EQ(machine->get_rule_text(3, -1), "Rule#   3 :   q0 [ a b ] ---> q1 [ (x, R) (y, L) ]\n");
  EXPECT_EQ(machine->get_rule_text(3, 1), "Rule#   3 :   q0 [ a b ] ---> q1 [ (x, R) (y, L) ]\n");
  EXPECT_EQ(machine->get_rule_text(3, 2), "");
}

// The two rows for q0 reading a are kept apart by another row, yet form one rule. The names halt
// and xx are longer than the rest, so states get padded to four characters and symbols to two.
Definition nondeterministic_one_tape() {
  return {.halting = {"halt"},
          .internal = {"q1", "q2"},
          .internal_alphabet = {"xx"},
          .rules = table_of({
              {"q1", {"a"}, "halt", {{"a", "N"}}},
              {"q0", {"a"}, "q0", {{"xx", "R"}}},
              {"q0", {"b"}, "q0", {{"b", "L"}}},
              {"q0", {"a"}, "q1", {{"a", "R"}}},
          })};
}

// Names are padded on the right in the lists and states on the left in the rules. Since the
// machine as a whole is nondeterministic, even rules with one alternative carry a sub-number, as
// in 1-1.
TEST(MachinePrintout, NondeterministicMachine) {
  CapturedOutput captured;
  const auto machine = build(nondeterministic_one_tape());
  out() << field("7", 3) << "|" << line_end;
  EXPECT_EQ(captured.text(),
            "\n"
            "\t###### Nondeterministic Turing Machine Definition ######\n"
            "\t###### This Machine is actually Nondeterministic  ######\n"
            "\n"
            "\t   ====== Description ======\n"
            "No description\n"
            "\n"
            "\n"
            "\t   ====== States Definition ======\n"
            "Initial states  : q0   \n"
            "Halting states  : halt \n"
            "Internal states : q1   q2   \n"
            "\n"
            "\n"
            "\t   ====== Alphabet Definition ======\n"
            "\t      ------ Tape# 0 ------\n"
            "Empty symbols alphabet : B  \n"
            "Input alphabet         : a  b  \n"
            "Internal alphabet      : xx \n"
            "\n"
            "\n"
            "\n"
            "\t   ====== Transition Rules Definition ======\n"
            "Rule#   0-1 :     q0 [ a  ] --->   q0 [ (xx, R) ]\n"
            "Rule#   0-2 :     q0 [ a  ] --->   q1 [ (a , R) ]\n"
            "Rule#   1-1 :     q0 [ b  ] --->   q0 [ (b , L) ]\n"
            "Rule#   2-1 :     q1 [ a  ] ---> halt [ (a , N) ]\n"
            "\n"
            "7  |\n");
  EXPECT_TRUE(machine->get_check_results());
  EXPECT_TRUE(machine->is_actually_nondeterministic());
}

TEST(MachineRuleText, AllAlternativesOrOne) {
  CapturedOutput quiet;
  const auto machine = build(nondeterministic_one_tape());
  const std::string first = "Rule#   0-1 :     q0 [ a  ] --->   q0 [ (xx, R) ]\n";
  const std::string second = "Rule#   0-2 :     q0 [ a  ] --->   q1 [ (a , R) ]\n";
  EXPECT_EQ(machine->get_rule_text(0, -1), first + second);
  EXPECT_EQ(machine->get_rule_text(0, 1), first);
  EXPECT_EQ(machine->get_rule_text(0, 2), second);
  // A sub-number past the last alternative gives an empty text and not an error; the limit is per
  // rule, so 2 is already too far for rule 1.
  EXPECT_EQ(machine->get_rule_text(0, 3), "");
  EXPECT_EQ(machine->get_rule_text(1, 2), "");
  EXPECT_EQ(machine->get_rule_text(2, 1), "Rule#   2-1 :     q1 [ a  ] ---> halt [ (a , N) ]\n");
}

TEST(MachineRuleText, EveryAlternativeOfALongListHasItsOwnLine) {
  // One left-hand side with a thousand alternatives: odd ones stay and write a, even ones
  // halt and write b.
  Definition d{.rules = {}};
  // Counting from 1 makes k equal to the sub-number. The table starts empty because the default
  // rules already hold an alternative for q0 reading a, which would shift every number by one.
  for (int k = 1; k <= 1000; ++k) {
    d.rules[CurSituation("q0", {"a"})].push_back(
        NextSituation(k % 2 ? "q0" : "qf", {{k % 2 ? "a" : "b", "N"}}));
  }
  CapturedOutput quiet;
  const auto machine = build(d);
  // Both ends of the list, the step from three to four digits, and the first number past the end.
  const struct {
    int subno;
    std::string text;
  } cases[] = {
      {1, "Rule#   0-1 :   q0 [ a ] ---> q0 [ (a, N) ]\n"},
      {2, "Rule#   0-2 :   q0 [ a ] ---> qf [ (b, N) ]\n"},
      {999, "Rule#   0-999 :   q0 [ a ] ---> q0 [ (a, N) ]\n"},
      {1000, "Rule#   0-1000 :   q0 [ a ] ---> qf [ (b, N) ]\n"},
      {1001, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subno);
    EXPECT_EQ(machine->get_rule_text(0, c.subno), c.text);
  }
  std::string all;
  for (int k = 1; k <= 1000; ++k) all += machine->get_rule_text(0, k);
  // Asking for all alternatives must give the single texts joined in order, with nothing lost or
  // added between them.
  EXPECT_EQ(machine->get_rule_text(0, -1), all);
}

// Runs one machine twice, once under the normal limit for rule texts prepared in advance and once
// under a limit of 0, which leaves them to be built when printed. The choice must not show in the
// trace.
TEST(MachineAppliedRules, ReadyTextsAndTextsBuiltWhenPrintedAreTheSame) {
  // A long internal state pads every state of a rule line to its length, 12.
  const Definition d{.internal = {"q1", "long_state_1"},
                     .rules = table_of({
                         {"q0", {"a"}, "q1", {{"a", "R"}}},
                         {"q0", {"a"}, "qf", {{"b", "N"}}},
                         {"q1", {"B"}, "qf", {{"B", "N"}}},
                     })};
  // Both alternatives for q0 reading a are applied in the first step, in row order, followed by
  // one empty line.
  const std::string applied =
      "\t< Run 1.1 > Applied Rule#   0-1 :             q0 [ a ] --->           q1 [ (a, R) ]\n"
      "\t< Run 1.1 > Applied Rule#   0-2 :             q0 [ a ] --->           qf [ (b, N) ]\n"
      "\n";
  std::vector<std::string> traces;
  for (const std::size_t limit : {Machine::APPLIED_RULES__MAX_READY_BYTES, std::size_t(0)}) {
    SCOPED_TRACE(limit);
    CapturedOutput captured;
    const auto machine = build(d);
    machine->set_ready_rule_texts_limit(limit);
    // Marks the end of the definition printout, so that the stored trace holds the run alone.
    const std::size_t start = captured.text().size();
    // The word a is accepted: alternative 2 goes from q0 straight to qf.
    EXPECT_TRUE(process_input_words(*machine, {{"a"}}, {}, {}).accepted());
    traces.push_back(captured.text().substr(start));
    EXPECT_NE(traces.back().find("Tape#0 : [a] \n" + applied), std::string::npos) << traces.back();
  }
  // The search above covers one step; this compares everything the two runs printed.
  EXPECT_EQ(traces[1], traces[0]);
}

// EXPECT_DEATH runs its statement in a child process and matches the error output against a
// pattern, so the test itself survives. The two values break different conditions: 0 fails the
// first, while -2 passes it and fails the second.
TEST(MachineRuleTextDeathTest, SubNumberZeroOrBelowMinusOneEndsTheProgram) {
  CapturedOutput quiet;
  const auto machine = build(nondeterministic_one_tape());
  EXPECT_DEATH((void)machine->get_rule_text(0, 0), literally("subno_i != 0"));
  EXPECT_DEATH((void)machine->get_rule_text(0, -2), literally("(subno_i > 0) || (subno_i == -1)"));
}

}  // namespace
}  // namespace tesselite
