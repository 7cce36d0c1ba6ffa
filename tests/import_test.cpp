/*
 * Tests the one-line standard format of a machine in both directions, and the conversion of a
 * machine given as files into that format. A line has one group per state, joined by underscores,
 * and each group has three characters per symbol: the symbol written, the move and the next state,
 * or --- for no rule. Parsing fills a StandardMachine that standard_text turns back into a line,
 * and failures are checked by their exact message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/export.h"
#include "import/import.h"
#include "import/standard_format.h"

namespace tesselite {
namespace {

// The number of groups gives the states and the length of a group divided by three gives the
// symbols: 1RB2LA1RA_1LB1LA2RB has two groups of nine characters, so 2 states and 3 symbols. Z is
// the halt and is not counted.
TEST(StandardFormat, GoodLinesReadAndWriteBack) {
  struct Case {
    const char* line;
    std::size_t states;
    std::size_t symbols;
  };
  const Case cases[] = {
      {"1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA", 5, 2},
      {"1RZ---", 1, 2},
      {"0RZ", 1, 1},
      {"1RB2LA1RA_1LB1LA2RB", 2, 3},
      {"---1RB_0LA---", 2, 2},
      {"9RZ8LA7RA6LA5RA4LA3RA2LA1RA0LA", 1, 10},
      // 25 states: every letter before Z.
      {"0RB_0RC_0RD_0RE_0RF_0RG_0RH_0RI_0RJ_0RK_0RL_0RM_0RN_0RO_0RP_0RQ_0RR_0RS_0RT_0RU_0RV_"
       "0RW_0RX_0RY_0RZ",
       25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StandardMachine machine;
    std::string error;
    // The checks below read `machine`, so a failed parse has to end the test here.
    ASSERT_TRUE(parse_standard_machine(c.line, machine, error)) << error;
    EXPECT_EQ(machine.states, c.states);
    EXPECT_EQ(machine.symbols, c.symbols);
    EXPECT_EQ(standard_text(machine), c.line);
  }
}

TEST(StandardFormat, BadLinesSayWhatIsWrong) {
  struct Case {
    const char* line;
    const char* error;
  };
  // State A's group sets the length the others must match. Within a rule the first fault from the
  // left is the one reported: <--Z> is blamed for its write although its move is wrong too, and
  // <1rz> for its move although z is no state.
  const Case cases[] = {
      {"1RB1L_1LA1RZ",
       "state A has 5 characters: it needs three for each symbol, from 1 to 10 "
       "symbols"},
      {"_1RB", "state A has 0 characters: it needs three for each symbol, from 1 to 10 symbols"},
      {"1RB1LB_1LA", "state B has 3 characters where state A has 6"},
      {"1RB1LB_", "state B has 0 characters where state A has 6"},
      {"1RB1LB_1LA1RZ1RA", "state B has 9 characters where state A has 6"},
      {"1RB1XB_1LA1RZ", "state A reading 1: <1XB> moves <X>, not L or R"},
      {"1RB1LB_1LA2RZ", "state B reading 1: <2RZ> writes <2>, not a symbol from 0 to 1"},
      {"1RB1LB_1LA1rz", "state B reading 1: <1rz> moves <r>, not L or R"},
      {"1RC1LB_1LA1RZ",
       "state A reading 0: <1RC> goes to <C>, not a state from A to B nor Z to "
       "halt"},
      {"1RH---", "state A reading 0: <1RH> goes to <H>, not the one state, A, nor Z to halt"},
      {"1RZ", "state A reading 0: <1RZ> writes <1>, not the one symbol, 0"},
      {"xRZ---", "state A reading 0: <xRZ> writes <x>, not a symbol from 0 to 1"},
      {"--Z---", "state A reading 0: <--Z> writes <->, not a symbol from 0 to 1"},
      {"------_------", "no rule at all: every rule is ---"},
      {"1RB_1RC_1RD_1RE_1RF_1RG_1RH_1RI_1RJ_1RK_1RL_1RM_1RN_1RO_1RP_1RQ_1RR_1RS_1RT_1RU_1RV_"
       "1RW_1RX_1RY_1RZ_1RA",
       "26 states, more than the 25 letters A to Y (Z halts)"},
      {"0RZ0RZ0RZ0RZ0RZ0RZ0RZ0RZ0RZ0RZ0RZ",
       "state A has 33 characters: it needs three for each symbol, from 1 to 10 symbols"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StandardMachine machine;
    std::string error;
    EXPECT_FALSE(parse_standard_machine(c.line, machine, error));
    EXPECT_EQ(error, c.error);
  }
}

// Blanks, tabs and a carriage return are trimmed from the ends, and the first blank after the
// machine begins the description, whose inner double blanks stay. A line of white space gives an
// empty machine.
TEST(StandardFormat, LineSplitsIntoMachineAndDescription) {
  const MachineLine plain = split_machine_line("1RB1LB_1LA1RZ");
  EXPECT_EQ(plain.machine, "1RB1LB_1LA1RZ");
  EXPECT_EQ(plain.description, "");
  const MachineLine described = split_machine_line(" \t1RB1LB_1LA1RZ   BB(2):  6 steps \r");
  EXPECT_EQ(described.machine, "1RB1LB_1LA1RZ");
  EXPECT_EQ(described.description, "BB(2):  6 steps");
  EXPECT_EQ(split_machine_line(" \t\r").machine, "");
}

// A machine's files in a few words: rules "state read next write shift".
struct FilesCase {
  const char* what;
  MachineFiles files;
  std::vector<std::vector<const char*>> rules;
  bool fits;
  // Holds the expected line when `fits` is true and the expected refusal otherwise.
  const char* line_or_reason;
};

// Builds a table for one tape. Rules with the same state and symbol read collect under one key in
// the order given. Each rule needs all five entries, since they are read without a check.
Transitions table_of(const std::vector<std::vector<const char*>>& rules) {
  Transitions table;
  for (const auto& r : rules) {
    table[CurSituation(r[0], {r[1]})].push_back(NextSituation(r[2], {{r[3], r[4]}}));
  }
  return table;
}

TEST(StandardFormat, MachineFilesGiveTheirStandardLine) {
  // The lists are the initial, halting and other states, the blank symbols, and two more lists of
  // symbols. In the third case B becomes 0, then a, b and x become 1, 2 and 3, so the last list is
  // numbered before the one ahead of it. The rule that reads a and writes x is therefore 3LZ in
  // the second place of state B's group.
  const FilesCase cases[] = {
      {"names of the format keep their letters and digits",
       {{"A"}, {"Z"}, {"B"}, {"0"}, {}, {"1"}},
       {{"A", "0", "B", "1", "R"},
        {"A", "1", "B", "1", "L"},
        {"B", "0", "A", "1", "L"},
        {"B", "1", "Z", "1", "R"}},
       true,
       "1RB1LB_1LA1RZ"},
      {"any halting state is Z, letters keep their places",
       {{"A"}, {"H"}, {"C", "B"}, {"0"}, {"2"}, {"1"}},
       {{"A", "0", "C", "2", "R"}, {"C", "2", "H", "1", "L"}},
       true,
       "2RC------_---------_------1LZ"},
      {"other names are lettered and numbered in file order, the blank 0",
       {{"q0"}, {"stop"}, {"q1"}, {"B"}, {"x"}, {"a", "b"}},
       {{"q0", "B", "q1", "a", "R"}, {"q1", "a", "stop", "x", "L"}, {"q1", "b", "q0", "B", "R"}},
       true,
       "1RB---------_---3LZ0RA---"},
      {"a state or symbol that no rule names and the format cannot name is left out",
       {{"A"}, {"Z"}, {"_"}, {"0"}, {}, {"_"}},
       {{"A", "0", "Z", "0", "R"}},
       true,
       "0RZ"},
      {"a rule that does not move the head does not fit",
       {{"A"}, {"Z"}, {"B"}, {"0"}, {}, {"1"}},
       {{"A", "0", "B", "1", "N"}},
       false,
       "state <A> reading <0> leaves the head in place (N); the format moves it L or R"},
      {"a second blank symbol does not fit",
       {{"A"}, {"Z"}, {"B"}, {"0", "b"}, {}, {"1"}},
       {{"A", "0", "B", "1", "R"}},
       false,
       "it has 2 blank symbols; the format has one, 0"},
      {"eleven symbols do not fit",
       {{"A"}, {"Z"}, {"B"}, {"_"}, {}, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
       {{"A", "_", "B", "1", "R"}},
       false,
       "it has 11 symbols; the format has 10 at most (0 to 9)"},
      {"twenty-six states do not fit",
       {{"s"},
        {"Z"},
        {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y"},
        {"0"},
        {},
        {"1"}},
       {{"s", "0", "A", "1", "R"}},
       false,
       "it has 26 states; the format letters 25 at most (A to Y, Z halts)"},
  };
  for (const FilesCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Transitions table = table_of(c.rules);
    // The case is const, so a copy takes the pointer to the table, which lives until the end of
    // this pass.
    MachineFiles files = c.files;
    files.transitions = &table;
    StandardMachine machine;
    std::string reason;
    ASSERT_EQ(standard_machine_of(files, machine, reason), c.fits) << reason;
    EXPECT_EQ(c.fits ? standard_text(machine) : reason, c.line_or_reason);
  }
}

}  // namespace
}  // namespace tesselite
