/*
 * Builds small Turing machines from short texts, runs them on given words, and compares the DOT
 * text of their state diagrams and computation trees with expected lines. A shared fixture holds
 * the last machine and the last run's result, so a test builds first, then runs, then asks for a
 * tree; a state diagram needs no run. Some tests compare the whole text, which also pins the order
 * of lines, while others look for single lines. The rest cover label escaping byte by byte and the
 * files written to disk, including the error message for a folder that does not exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "dot/dot.h"
#include "machine_builder.h"
#include "rule_texts.h"
#include "temp_folder.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {
namespace {

using Machine = NondeterministicTuringMachine;

// A machine of one tape, built as machine 1, its printouts captured and dropped.
struct Definition {
  std::uint32_t tapes = 1;
  std::string initial = "q0";
  std::string halting = "qf";
  std::string internal = "q1";
  std::string input_symbols = "a b";
  // One text per alternative: the state and a symbol read per tape, then after the arrow the next
  // state and a symbol and shift per tape. Texts with the same left side become alternatives of
  // one rule.
  std::vector<std::string> rules;
};

// Keeps the machine and the result as members because the tree text needs both. The result must
// come from the machine currently held, so a new build calls for a new run before a tree is drawn.
class Pictures : public ::testing::Test {
 protected:
  // The returned reference lasts until the next build, which replaces the machine it points to.
  // "B" is what a head reads beyond its word, and "x" is an extra symbol that rules may write.
  Machine& build(const Definition& d) {
    machine_ = build_machine(MachineTexts{d.tapes, d.initial, d.halting, d.internal, "B", "x",
                                          d.input_symbols, d.rules});
    // A machine that fails its checks prints the reasons to the captured output, so they are added
    // to the failure message here; otherwise they would be lost.
    EXPECT_TRUE(machine_->get_check_results()) << captured_.text();
    return *machine_;
  }

  // Runs on one word per tape, keeping the tree, within `limit` configurations.
  void run(const std::vector<std::string>& words, std::size_t limit = DEFAULT__MAX_CONFIGURATIONS) {
    // The last value bounds the size of the kept tree and is separate from `limit`, which stops
    // the run itself. The small `limit` of a test therefore cuts the run short, not the picture.
    const RunOptions options{limit, DEFAULT__MAX_HELD_BYTES, TraceMode::none, 5000};
    FileData data;
    for (const std::string& word : words) data.push_back(row_of(word));
    // The empty identity stands for machine 1 and input 1, as the expected titles show; the tree
    // texts below are asked for with the same one.
    result_ = process_input_words(*machine_, data, options, {});
  }

  // Declared first, so the capture starts before a machine exists and, as members are destroyed in
  // reverse order, ends after the machine is gone.
  CapturedOutput captured_;
  std::unique_ptr<Machine> machine_;
  RunResult result_;
};

// A final line break adds no empty line at the end, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether `text` has `line` as one of its lines.
bool has_line(const std::string& text, const std::string& line) {
  // Compares whole lines, so a line with an extra attribute at its end does not pass for the
  // expected one.
  const std::vector<std::string> lines = lines_of(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Rule 0 offers two alternatives in q0 on "a"; on "a b" the first ends in a dead end
// and the second goes on to accept: configurations 0 and 2 are expanded, 1 is a dead
// end and 3 accepts.
const Definition CHOICE = {1,    "q0",  "qf",
                           "q1", "a b", {"q0 a -> q0 x R", "q0 a -> q1 a R", "q1 b -> qf b N"}};

// The machine of row 2 of a metafile in another folder: the folder does not name the files.
const PictureOrigin ORIGIN = {"classes/meta", 2};

// States are numbered initial, halting, internal: q0 is s0, qf is s1 and q1 is s2. A label such as
// "0-1: a/x,R" gives the rule from 0, its alternative from 1, the symbol read, the symbol written
// and the shift. Blue marks rules that offer a choice, so rule 1, with one alternative, stays
// plain.
TEST_F(Pictures, StateDiagramOfASmallNondeterministicMachine) {
  const std::vector<std::string> expected = {
      R"(digraph "meta-row2-states" {)",
      R"(  label="classes/meta row 2 : NTM #1";)",
      R"(  labelloc="t";)",
      R"(  rankdir="LR";)",
      R"(  node [shape="circle"];)",
      R"(  "s0" [label="q0"];)",
      R"(  "s1" [label="qf", shape="doublecircle"];)",
      R"(  "s2" [label="q1"];)",
      R"(  "start0" [shape="point", style="invis"];)",
      R"(  "start0" -> "s0";)",
      R"(  "s0" -> "s0" [label=<<font color="blue3">0-1: a/x,R</font><br align="left"/>>, color="blue3"];)",
      R"(  "s0" -> "s2" [label=<<font color="blue3">0-2: a/a,R</font><br align="left"/>>, color="blue3"];)",
      R"(  "s2" -> "s1" [label=<1-1: b/b,N<br align="left"/>>];)",
      R"(})",
  };
  EXPECT_EQ(lines_of(state_diagram_text(build(CHOICE), 1, ORIGIN)), expected);
  EXPECT_EQ(state_diagram_file_name(ORIGIN), "meta-row2-states.dot");
}

// Rules that join the same two states share one edge, a line each in rule order, so that
// loops on one state do not stack; a line keeps the colour of its rule's alternatives, and
// the edge takes a colour only when all its lines have it.
TEST_F(Pictures, StateDiagramDrawsOneEdgePerOrderedPairOfStates) {
  // Six texts make five rules, since the first two share q0 and B. Their edges follow the first
  // line each pair of states gets: 0-1 opens s0 to s2, then 0-2 opens the loop on s0, which 1-1
  // and 2-1 join.
  build({1,
         "q0",
         "qf",
         "q1",
         "a b",
         {"q0 B -> q1 B L", "q0 B -> q0 x N", "q0 a -> q0 a R", "q0 b -> q0 b R", "q1 a -> q0 a L",
          "q1 b -> qf b N"}});
  const std::string diagram = state_diagram_text(*machine_, 1, ORIGIN);
  const std::vector<std::string> lines = lines_of(diagram);
  // The last line is the closing brace, so the four lines before it are the edges.
  const std::vector<std::string> edges(lines.end() - 5, lines.end() - 1);
  const std::vector<std::string> expected = {
      R"(  "s0" -> "s2" [label=<<font color="blue3">0-1: B/B,L</font><br align="left"/>>, color="blue3"];)",
      R"(  "s0" -> "s0" [label=<<font color="blue3">0-2: B/x,N</font><br align="left"/>1-1: a/a,R<br align="left"/>2-1: b/b,R<br align="left"/>>];)",
      R"(  "s2" -> "s0" [label=<3-1: a/a,L<br align="left"/>>];)",
      R"(  "s2" -> "s1" [label=<4-1: b/b,N<br align="left"/>>];)",
  };
  EXPECT_EQ(edges, expected) << diagram;
  // Counts over the whole diagram, since a stray edge drawn before the last four lines would
  // escape the comparison above.
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& line) { return line.find(" -> \"s") != line.npos; }),
      5)  // the four edges and the arrow into the initial state
      << diagram;
}

struct TreeCase {
  const char* name;
  std::vector<std::string> words;
  std::size_t limit;
  std::vector<std::string> expected;
};

// The fixture already derives from `::testing::Test`, so the parameter comes from
// `WithParamInterface`; `TestWithParam` would bring in a second `Test` base.
class ComputationTree : public Pictures, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(ComputationTree, IsDrawnWithTheFateOfEveryConfiguration) {
  build(CHOICE);
  run(GetParam().words, GetParam().limit);
  EXPECT_EQ(lines_of(computation_tree_text(*machine_, {}, result_, ORIGIN)), GetParam().expected);
  EXPECT_EQ(computation_tree_file_name(ORIGIN, 1), "meta-row2-set1.dot");
}

// Closes the line of a node or edge on the accepting branch, starting right after the label's
// closing quote.
const std::string BRANCH = R"(, color="green4", fontcolor="green4", style="bold"];)";

// Configurations are numbered as they are created. On "a b", 0 creates 1 (q0 on b, no rule, red)
// and 2 (q1 on b), and 2 creates 3 in qf, so the path 0, 2, 3 is green. With a bound of 3, the run
// stops at 1, dashed orange, and leaves 2 waiting in grey. On "b" the root itself has no rule and
// is the whole tree.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ComputationTree,
    ::testing::Values(
        TreeCase{"Accepted",
                 {"a b"},
                 DEFAULT__MAX_CONFIGURATIONS,
                 {
                     R"(digraph "meta-row2-set1" {)",
                     R"(  label="classes/meta row 2 set 1 : < NTM #1, Input #1 > ACCEPTED";)",
                     R"(  labelloc="t";)",
                     R"(  "c0" [label="0\nq0\na")" + BRANCH,
                     R"(  "c1" [label="1\nq0\nb", color="red3", fontcolor="red3"];)",
                     R"(  "c2" [label="2\nq1\nb")" + BRANCH,
                     R"(  "c3" [label="3\nqf\nb")" + BRANCH,
                     R"(  "c0" -> "c1" [label="0-1"];)",
                     R"(  "c0" -> "c2" [label="0-2")" + BRANCH,
                     R"(  "c2" -> "c3" [label="1-1")" + BRANCH,
                     R"(})",
                 }},
        // The bound is met once configurations 1 and 2 exist: 1 was to be taken up next.
        TreeCase{
            "StoppedByTheBound",
            {"a b"},
            3,
            {
                R"(digraph "meta-row2-set1" {)",
                R"(  label="classes/meta row 2 set 1 : < NTM #1, Input #1 > UNDECIDED";)",
                R"(  labelloc="t";)",
                R"(  "c0" [label="0\nq0\na"];)",
                R"(  "c1" [label="1\nq0\nb", color="darkorange3", fontcolor="darkorange3", style="dashed"];)",
                R"(  "c2" [label="2\nq1\nb", color="grey60", fontcolor="grey60"];)",
                R"(  "c0" -> "c1" [label="0-1"];)",
                R"(  "c0" -> "c2" [label="0-2"];)",
                R"(})",
            }},
        TreeCase{"Rejected",
                 {"b"},
                 DEFAULT__MAX_CONFIGURATIONS,
                 {
                     R"(digraph "meta-row2-set1" {)",
                     R"(  label="classes/meta row 2 set 1 : < NTM #1, Input #1 > REJECTED";)",
                     R"(  labelloc="t";)",
                     R"(  "c0" [label="0\nq0\nb", color="red3", fontcolor="red3"];)",
                     R"(})",
                 }}),
    CaseName());

// No rule here has a second alternative, so labels say "0" rather than "0-1" and the title says
// DTM. The parts of the tapes are joined by " | ".
TEST_F(Pictures, DeterministicMachineNumbersRulesAloneAndLabelsEveryTape) {
  build({2, "q0", "qf", "q1", "a b", {"q0 a B -> q1 b R B N", "q1 B B -> qf B L a R"}});
  const std::string diagram = state_diagram_text(*machine_, 1, ORIGIN);
  EXPECT_TRUE(has_line(diagram, R"(  label="classes/meta row 2 : DTM #1";)")) << diagram;
  EXPECT_TRUE(has_line(diagram, R"(  "s0" -> "s2" [label=<0: a/b,R | B/B,N<br align="left"/>>];)"))
      << diagram;
  EXPECT_TRUE(has_line(diagram, R"(  "s2" -> "s1" [label=<1: B/B,L | B/a,R<br align="left"/>>];)"))
      << diagram;

  // Rule 0 writes b on the first tape and moves right past the word, while the second head stays,
  // so configuration 1 reads "B | B" and rule 1 applies.
  run({"a", "B"});
  const std::string tree = computation_tree_text(*machine_, {}, result_, ORIGIN);
  EXPECT_TRUE(has_line(tree, R"(  "c0" [label="0\nq0\na | B")" + BRANCH)) << tree;
  EXPECT_TRUE(has_line(tree, R"(  "c1" [label="1\nq1\nB | B")" + BRANCH)) << tree;
  EXPECT_TRUE(has_line(tree, R"(  "c0" -> "c1" [label="0")" + BRANCH)) << tree;
  EXPECT_TRUE(has_line(tree, R"(  "c1" -> "c2" [label="1")" + BRANCH)) << tree;
}

TEST_F(Pictures, TreeLeavesTheHeadsOutWhenTheyWouldCrowdTheNodes) {
  struct Case {
    Definition definition;
    std::vector<std::string> words;
  };
  // One case has too many tapes, four, and the other a symbol too long, ten characters. Either way
  // the node keeps just its number and state.
  const std::vector<Case> cases = {
      {{4, "q0", "qf", "q1", "a", {"q0 a a a a -> qf a N a N a N a N"}}, {"a", "a", "a", "a"}},
      {{1, "q0", "qf", "q1", "a123456789", {"q0 a123456789 -> qf a123456789 N"}}, {"a123456789"}},
  };
  for (const Case& c : cases) {
    build(c.definition);
    run(c.words);
    const std::string tree = computation_tree_text(*machine_, {}, result_, ORIGIN);
    EXPECT_TRUE(has_line(tree, R"(  "c0" [label="0\nq0")" + BRANCH)) << tree;
  }
}

TEST(DotLabel, ShowsEveryNameByteForByte) {
  struct Case {
    std::string name;
    std::string label;
  };
  // A byte that can't be shown is written as a doubled backslash, x and two hex digits, which
  // Graphviz draws with one backslash. Bad UTF-8 is escaped byte by byte, so an overlong pair
  // gives two such escapes. The NUL case passes its length because a plain literal would end at
  // that byte.
  const std::vector<Case> cases = {
      {"q0", "q0"},
      {"say\"hi\"", R"(say\"hi\")"},
      {R"(a\b)", R"(a\\b)"},
      {R"(\N\l)", R"(\\N\\l)"},  // not Graphviz's own escapes
      {"{<|>}", "{<|>}"},        // special only in record shapes, which are not used
      {"&amp;", "&amp;amp;"},    // Graphviz would read an entity
      {"line\nbreak", R"(line\nbreak)"},
      {"tab\there", R"(tab\\x09here)"},
      {std::string("nul\0", 4), R"(nul\\x00)"},
      {"\x7F", R"(\\x7F)"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 stays
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"caf\xE9", R"(caf\\xE9)"},                       // Latin-1
      {"\xC0\x80", R"(\\xC0\\x80)"},                    // overlong
      {"\xED\xA0\x80", R"(\\xED\\xA0\\x80)"},           // surrogate
      {"\xE2\x82", R"(\\xE2\\x82)"},                    // cut short
      {"\xF4\x90\x80\x80", R"(\\xF4\\x90\\x80\\x80)"},  // beyond U+10FFFF
      {"\xF5", R"(\\xF5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dot_label_text(c.name), c.label) << c.label;
}

TEST_F(Pictures, StrangeNamesAreEscapedInEveryLabel) {
  // The space after \xE9 separates the symbols and also ends the hex escape, which would otherwise
  // take in the "a" as another digit.
  build({1,
         R"(q"0\)",
         "{<end>}",
         "q&1",
         "\xE9 a <&\">",
         {"q\"0\\ \xE9 -> q&1 a R", "q&1 a -> {<end>} <&\"> L"}});
  const std::string diagram = state_diagram_text(*machine_, 1, {"me\"ta", 1});
  EXPECT_TRUE(has_line(diagram, R"(digraph "me\"ta-row1-states" {)")) << diagram;
  EXPECT_TRUE(has_line(diagram, R"(  "s0" [label="q\"0\\"];)")) << diagram;
  EXPECT_TRUE(has_line(diagram, R"(  "s1" [label="{<end>}", shape="doublecircle"];)")) << diagram;
  EXPECT_TRUE(has_line(diagram, R"(  "s2" [label="q&amp;1"];)")) << diagram;
  // In the HTML-like labels of the edges a backslash is no escape and markup is entities.
  EXPECT_TRUE(has_line(diagram, R"(  "s0" -> "s2" [label=<0: \xE9/a,R<br align="left"/>>];)"))
      << diagram;
  EXPECT_TRUE(has_line(diagram,
                       R"(  "s2" -> "s1" [label=<1: a/&lt;&amp;&quot;&gt;,L<br align="left"/>>];)"))
      << diagram;

  run({"\xE9 a"});
  const std::string tree = computation_tree_text(*machine_, {}, result_, ORIGIN);
  EXPECT_TRUE(has_line(tree, R"(  "c0" [label="0\nq\"0\\\n\\xE9")" + BRANCH)) << tree;
}

TEST_F(Pictures, FilesHoldTheTextsOrSayWhyTheyCouldNotBeWritten) {
  build(CHOICE);
  run({"a b"});
  const TempFolder folder;
  std::string message;
  // Asserted rather than expected, as the comparisons below read the files these two calls leave.
  ASSERT_TRUE(write_state_diagram(folder.path(), *machine_, 1, ORIGIN, message)) << message;
  ASSERT_TRUE(write_computation_tree(folder.path(), *machine_, {}, result_, ORIGIN, message))
      << message;
  // Binary mode keeps the bytes as written. A file that can't be opened reads as empty and so
  // fails the comparison.
  const auto content = [&](const char* name) {
    std::ifstream in(folder.path() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(content("meta-row2-states.dot"), state_diagram_text(*machine_, 1, ORIGIN));
  EXPECT_EQ(content("meta-row2-set1.dot"), computation_tree_text(*machine_, {}, result_, ORIGIN));

  // This subfolder is never created: the writers must report the failure instead of making the
  // folder. The message names the full path and ends with the system's own error text.
  const std::string missing = folder.path() / "missing";
  EXPECT_FALSE(write_state_diagram(missing, *machine_, 1, ORIGIN, message));
  EXPECT_EQ(message, "Can't write the DOT file " + missing +
                         "/meta-row2-states.dot : No such file or directory");
  EXPECT_FALSE(write_computation_tree(missing, *machine_, {}, result_, ORIGIN, message));
  EXPECT_EQ(message, "Can't write the DOT file " + missing +
                         "/meta-row2-set1.dot : No such file or directory");
}

}  // namespace
}  // namespace tesselite
