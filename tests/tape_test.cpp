/*
 * Checks Tape: how its cells grow and shrink as the head moves, what counts as visited, how the
 * tape is printed, and which faults in its alphabets it reports. The movement tests load a word
 * with set_input, drive the tape through apply and compare its getters and its printed line with
 * expected values. The alphabet tests compare captured text, with line numbers masked where whole
 * messages are compared. Printing goes through the shared out(), whose alignment setting outlives
 * a single call and affects later lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "common/output.h"
#include "tape/tape.h"

namespace tesselite {
namespace {

using Symbols = std::vector<symbol_t>;

// One fatal message of the tape, with the empty line before it.
std::string tape_fatal(const std::string& text) {
  // The ### is what the reporting line number reads as after mask_line_numbers, so messages can be
  // compared without tying the tests to positions in the tape's source.
  return "\n[ tape        , ### ] FATAL ERROR : " + text + "\n";
}

// Blanks B (the one new cells get) and C, internal symbol x, input symbols a, b, e.
Tape make_tape() {
  CapturedOutput quiet;
  // The constructor takes empty, internal, then input symbols, whereas the full alphabet and the
  // printed one list input before internal.
  return Tape({"B", "C"}, {"x"}, {"a", "b", "e"});
}

std::string line_of(const Tape& tape) {
  CapturedOutput captured;
  tape.show_tape();
  return captured.text();
}

// Applies each step: a shift code moves the head, any other text is written under it.
void apply(Tape& tape, const Symbols& steps) {
  for (const symbol_t& step : steps) {
    // Shift codes are tried first, so L, N and R can't be written this way; the alphabets of
    // make_tape avoid them. Other text must be in an alphabet, or set_head_symbol ends the
    // program.
    if (Tape::is_valid_shift(step)) {
      tape.shift_head(step);
    } else {
      tape.set_head_symbol(step);
    }
  }
}

// One row: a word, the head's start cell, the steps, and the state expected after them. position
// counts from the first cell of the word and is negative to its left; right_cells includes cell 0,
// and left_cells counts the cells before it. visited_cells can exceed their sum, because dropping
// a cell doesn't take back its visit. In line, the head's cell stands in brackets.
struct TapeCase {
  const char* what;
  Symbols word;
  std::int32_t start;
  Symbols steps;
  std::int32_t position;
  std::size_t left_cells;
  std::size_t right_cells;
  symbol_t head_symbol;
  Symbols output_word;
  std::size_t visited_cells;
  std::string line;
};

TEST(TapeMoves, AddAndDropBlankCellsAndCountVisitedCells) {
  // A step inwards drops the outermost cell behind the head if it is blank, one cell a step. With
  // a, b, B, B and the head on 2, L leaves three cells, a second L leaves two, and a third goes to
  // -1 and adds a blank: 1 left, 2 right, 4 + 1 = 5 visited. In the row with four L and five R,
  // the left side grows to 4, shrinks to 1 on the way to -1, keeps that cell when crossing to 0,
  // and the last R adds a cell: 1 + 4 + 1 = 6 visited.
  const TapeCase cases[] = {
      {"input set, head on its start cell",
       {"a", "b", "e"},
       1,
       {},
       1,
       0,
       3,
       "b",
       {"a", "b", "e"},
       3,
       " a  [b]  e  \n"},
      {"left of the origin: a new blank cell",
       {"a", "b", "e"},
       0,
       {"L"},
       -1,
       1,
       3,
       "B",
       {"a", "b", "e"},
       4,
       "[B]  a   b   e  \n"},
      {"back across the origin: the blank cell stays",
       {"a", "b", "e"},
       0,
       {"L", "R"},
       0,
       1,
       3,
       "a",
       {"a", "b", "e"},
       4,
       " B  [a]  b   e  \n"},
      {"past the right end: new blank cells",
       {"a"},
       0,
       {"R", "R"},
       2,
       0,
       3,
       "B",
       {"a"},
       3,
       " a   B  [B] \n"},
      {"back inwards: the blank beyond the head is dropped",
       {"a"},
       0,
       {"R", "R", "L"},
       1,
       0,
       2,
       "B",
       {"a"},
       3,
       " a  [B] \n"},
      {"blank ends of the word go one per inward step",
       {"a", "b", "B", "B"},
       2,
       {"L"},
       1,
       0,
       3,
       "b",
       {"a", "b"},
       4,
       " a  [b]  B  \n"},
      {"blank ends of the word go, then a new cell left of the origin",
       {"a", "b", "B", "B"},
       2,
       {"L", "L", "L"},
       -1,
       1,
       2,
       "B",
       {"a", "b"},
       5,
       "[B]  a   b  \n"},
      {"a symbol that is not blank is never dropped",
       {"a", "b", "e"},
       2,
       {"L"},
       1,
       0,
       3,
       "b",
       {"a", "b", "e"},
       3,
       " a  [b]  e  \n"},
      {"a written symbol is not dropped",
       {"a"},
       0,
       {"R", "x", "R", "L", "L"},
       0,
       0,
       2,
       "a",
       {"a", "x"},
       3,
       "[a]  x  \n"},
      {"a blank written over a symbol is dropped",
       {"a", "b"},
       0,
       {"R", "B", "L"},
       0,
       0,
       1,
       "a",
       {"a"},
       2,
       "[a] \n"},
      {"left-behind blanks on the left go one per step, the crossing keeps one",
       {"a"},
       0,
       {"L", "L", "L", "L", "R", "R", "R", "R", "R"},
       1,
       1,
       2,
       "B",
       {"a"},
       6,
       " B   a  [B] \n"},
      {"a symbol written left of the origin",
       {"a", "b"},
       0,
       {"L", "x", "R"},
       0,
       1,
       2,
       "a",
       {"x", "a", "b"},
       3,
       " x  [a]  b  \n"},
      {"the second blank symbol is dropped like the first",
       {"a", "C"},
       0,
       {"R", "L"},
       0,
       0,
       1,
       "a",
       {"a"},
       2,
       "[a] \n"},
      {"new cells get the first blank symbol",
       {"C"},
       0,
       {"L", "R", "R"},
       1,
       1,
       2,
       "B",
       {},
       3,
       " B   C  [B] \n"},
      {"no move: the same cell",
       {"a", "b"},
       1,
       {"N", "N"},
       1,
       0,
       2,
       "b",
       {"a", "b"},
       2,
       " a  [b] \n"},
      {"visits: the word's cells, then the cells stepped onto",
       {"a", "b", "e"},
       2,
       {"R"},
       3,
       0,
       4,
       "B",
       {"a", "b", "e"},
       4,
       " a   b   e  [B] \n"},
      {"visits: the word's cells and one left of the origin",
       {"a", "b", "e"},
       2,
       {"L", "L", "L"},
       -1,
       1,
       3,
       "B",
       {"a", "b", "e"},
       4,
       "[B]  a   b   e  \n"},
      {"the written word loses blank ends on both sides",
       {"C", "a", "B", "b", "C"},
       1,
       {},
       1,
       0,
       5,
       "a",
       {"a", "B", "b"},
       5,
       " C  [a]  B   b   C  \n"},
      {"a tape of blanks writes the empty word",
       {"B", "C", "B"},
       0,
       {},
       0,
       0,
       3,
       "B",
       {},
       3,
       "[B]  C   B  \n"},
  };
  for (const TapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Tape tape = make_tape();
    tape.clear_tape();
    // The cells of the word count as visited at once, before any step, even those the head never
    // stands on.
    tape.set_input(c.word, c.start);
    apply(tape, c.steps);
    EXPECT_EQ(tape.get_logical_position(), c.position);
    EXPECT_EQ(tape.get_left_semi_tape_size(), c.left_cells);
    EXPECT_EQ(tape.get_right_semi_tape_size(), c.right_cells);
    EXPECT_EQ(tape.get_head_symbol(), c.head_symbol);
    // Only blanks at the two ends are left out of the output word; one between symbols stays, as
    // in C a B b C, which gives a B b.
    EXPECT_EQ(tape.get_output_word(), c.output_word);
    EXPECT_EQ(tape.get_total_visited_cells(), c.visited_cells);
    EXPECT_EQ(line_of(tape), c.line);
  }
}

TEST(TapeLocation, NamesTheSemiTapeAndTheIndexInIt) {
  Tape tape = make_tape();
  tape.clear_tape();
  tape.set_input({"a", "b"}, 1);
  EXPECT_TRUE(tape.actual_semi_tape_is_right());
  EXPECT_FALSE(tape.actual_semi_tape_is_left());
  EXPECT_EQ(tape.get_actual_position(), 1u);
  EXPECT_EQ(tape.get_actual_location().actual_semi_tape_, ActualLocation::SemiTape::right);

  apply(tape, {"L", "L"});
  EXPECT_TRUE(tape.actual_semi_tape_is_left());
  EXPECT_FALSE(tape.actual_semi_tape_is_right());
  // Cells left of the origin are numbered outwards from it: logical -1 is index 0 and -3 is index
  // 2, so the index is -1 minus the logical position. On the right, both numbers agree.
  EXPECT_EQ(tape.get_actual_position(), 0u);
  EXPECT_EQ(tape.get_actual_location().actual_semi_tape_, ActualLocation::SemiTape::left);

  apply(tape, {"L", "L"});
  EXPECT_EQ(tape.get_logical_position(), -3);
  EXPECT_EQ(tape.get_actual_position(), 2u);
  EXPECT_EQ(tape.get_actual_location().actual_position_, 2u);
}

TEST(TapeShifts, OnlyLNAndRAreShiftCodes) {
  for (const char* code : {"L", "N", "R"}) EXPECT_TRUE(Tape::is_valid_shift(code)) << code;
  for (const char* code : {"", "l", "n", "r", "LL", "X", "-", " L"}) {
    EXPECT_FALSE(Tape::is_valid_shift(code)) << '<' << code << '>';
  }
}

TEST(TapeClear, EmptiesCellsAndVisitsButKeepsTheAlphabets) {
  CapturedOutput captured;
  // The reserved symbol - makes the check fail, which here prints a message and leaves the tape
  // usable. clear_tape must keep that result, along with the alphabets and the width 3 of xyz.
  Tape tape({"B"}, {"xyz"}, {"a", "-"});
  ASSERT_FALSE(tape.get_check_results());
  tape.set_input({"a", "a"}, 0);
  apply(tape, {"L", "L", "xyz"});
  tape.clear_tape();
  EXPECT_EQ(tape.get_logical_position(), 0);
  EXPECT_EQ(tape.get_left_semi_tape_size(), 0u);
  EXPECT_EQ(tape.get_right_semi_tape_size(), 0u);
  EXPECT_EQ(tape.get_total_visited_cells(), 0u);
  EXPECT_FALSE(tape.get_check_results());
  EXPECT_EQ(tape.get_max_symbol_size(), 3u);
  EXPECT_TRUE(tape.is_internal_symbol("xyz"));

  // The count starts again: before clearing it was 2 for the word and 2 for the new cells on the
  // left, now it is 1.
  tape.set_input({"a"}, 0);
  EXPECT_EQ(tape.get_total_visited_cells(), 1u);
  EXPECT_EQ(tape.get_output_word(), Symbols{"a"});
}

TEST(TapeCopies, EvolveIndependently) {
  Tape original = make_tape();
  original.clear_tape();
  original.set_input({"a", "b"}, 0);

  Tape copy = original;
  // x replaces a, L adds a cell that takes e, and the next L adds one more: 2 + 2 = 4 visited
  // cells. The tape it was copied from must still show a and b.
  apply(copy, {"x", "L", "e", "L"});
  Tape assigned = make_tape();
  assigned = original;
  apply(assigned, {"R", "R", "R"});

  EXPECT_EQ(line_of(original), "[a]  b  \n");
  EXPECT_EQ(original.get_total_visited_cells(), 2u);
  EXPECT_EQ(original.get_output_word(), (Symbols{"a", "b"}));

  EXPECT_EQ(line_of(copy), "[B]  e   x   b  \n");
  EXPECT_EQ(copy.get_total_visited_cells(), 4u);
  EXPECT_EQ(copy.get_output_word(), (Symbols{"e", "x", "b"}));

  EXPECT_EQ(line_of(assigned), " a   b   B  [B] \n");
  EXPECT_EQ(assigned.get_total_visited_cells(), 4u);
  EXPECT_EQ(assigned.get_output_word(), (Symbols{"a", "b"}));
}

TEST(TapePrint, PadsCellsOnTheSideChosenLast) {
  CapturedOutput captured;
  // bb makes the cells two wide. The side of the padding is a setting of out() and not of the
  // tape, so the same tape prints differently after set_align; Align::left puts the text left and
  // the padding right of it.
  Tape tape({"B"}, {}, {"a", "bb"});
  tape.set_input({"a", "bb", "a"}, 0);
  tape.show_tape();  // nothing chosen yet: padded on the left
  out().set_align(Align::left);
  tape.show_tape();
  out().set_align(Align::right);
  tape.show_tape();
  EXPECT_EQ(captured.text(),
            "[ a]  bb    a  \n"
            "[a ]  bb   a   \n"
            "[ a]  bb    a  \n");
}

TEST(TapePrint, AfterTheAlphabetsCellsAreLeftAligned) {
  CapturedOutput captured;
  Tape tape({"B"}, {}, {"a", "bb"});
  tape.set_input({"bb", "a"}, 1);
  tape.show_alphabets();
  tape.show_tape();
  const std::string text = captured.text();
  // The search starts before the final newline and finds the one that ends the previous line, so
  // this is the last line alone. Its left alignment comes from show_alphabets, as the test sets
  // none.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), " bb  [a ] \n");
}

TEST(TapeDeathTest, WritingASymbolOfNoAlphabetEndsTheProgram) {
  Tape tape = make_tape();
  tape.clear_tape();
  tape.set_input({"a"}, 0);
  // The expected text holds parentheses, which a gtest pattern would take as grouping, hence
  // literally. The reserved - is refused like z, since it is in no alphabet of this tape.
  EXPECT_DEATH(tape.set_head_symbol("z"), literally("is_valid_symbol(symbol_i)"));
  EXPECT_DEATH(tape.set_head_symbol("-"), literally("is_valid_symbol(symbol_i)"));
}

TEST(TapeDeathTest, AnUnknownShiftCodeEndsTheProgram) {
  Tape tape = make_tape();
  tape.clear_tape();
  tape.set_input({"a"}, 0);
  // An unknown code isn't ignored, so a caller with unchecked text must ask is_valid_shift first,
  // as apply does.
  EXPECT_DEATH(tape.shift_head("X"), literally("is_valid_shift (shift_i)"));
}

// Alphabets

struct AlphabetFaultCase {
  const char* what;
  Symbols empty_symbols;
  Symbols internal;
  Symbols input;
  std::string messages;
};

TEST(AlphabetCheck, ReportsEveryFaultInOrder) {
  // Messages come in three passes: reserved symbols, physically empty ones, then repeats. The
  // first two go through the empty, input and internal alphabets and name just the first hit in
  // each. The repeats follow the joined list in that order: B, a, b, b, a, a gives a, b, a, since
  // the first a, the first b and the second a have a later equal, while the last b and the last a
  // have none.
  const AlphabetFaultCase cases[] = {
      {"reserved symbol among the input symbols",
       {"B"},
       {"x"},
       {"a", "b", "-"},
       tape_fatal("Sorry. Input alphabet -> symbol#2 is reserved symbol (for machine head) : <->")},
      {"reserved symbol among the empty symbols",
       {"-", "B"},
       {"x"},
       {"a"},
       tape_fatal("Sorry. Empty symbols alphabet -> symbol#0 is reserved symbol (for machine "
                  "head) : <->")},
      {"reserved symbol twice among the internal symbols",
       {"B"},
       {"x", "-", "y", "-"},
       {"a"},
       tape_fatal("Sorry. Internal alphabet -> symbol#1 is reserved symbol (for machine head) "
                  ": <->") +
           tape_fatal("Alphabets -> symbol <-> occurs more than once")},
      {"reserved symbol in every alphabet",
       {"B", "-"},
       {"-"},
       {"a", "-"},
       tape_fatal("Sorry. Empty symbols alphabet -> symbol#1 is reserved symbol (for machine "
                  "head) : <->") +
           tape_fatal("Sorry. Input alphabet -> symbol#1 is reserved symbol (for machine head) "
                      ": <->") +
           tape_fatal("Sorry. Internal alphabet -> symbol#0 is reserved symbol (for machine "
                      "head) : <->") +
           tape_fatal("Alphabets -> symbol <-> occurs more than once") +
           tape_fatal("Alphabets -> symbol <-> occurs more than once")},
      {"empty symbol among the empty symbols",
       {"B", ""},
       {"x"},
       {"a"},
       tape_fatal("Empty symbols alphabet -> symbol#1 is phisically empty : <>")},
      {"empty symbol twice among the input symbols",
       {"B"},
       {"x"},
       {"a", "", "b", ""},
       tape_fatal("Input alphabet -> symbol#1 is phisically empty : <>") +
           tape_fatal("Alphabets -> symbol <> occurs more than once")},
      {"empty symbol among the internal symbols",
       {"B"},
       {""},
       {"a"},
       tape_fatal("Internal alphabet -> symbol#0 is phisically empty : <>")},
      {"a symbol both input and internal",
       {"B"},
       {"x", "a"},
       {"a", "b"},
       tape_fatal("Alphabets -> symbol <a> occurs more than once")},
      {"a blank that is also an input symbol",
       {"B"},
       {"x"},
       {"a", "B"},
       tape_fatal("Alphabets -> symbol <B> occurs more than once")},
      {"a symbol three times: reported at each occurrence but the last",
       {"B"},
       {"b", "a", "a"},
       {"a", "b"},
       tape_fatal("Alphabets -> symbol <a> occurs more than once") +
           tape_fatal("Alphabets -> symbol <b> occurs more than once") +
           tape_fatal("Alphabets -> symbol <a> occurs more than once")},
      {"reserved, then empty, then repeated symbols",
       {"B"},
       {"", "-"},
       {"-", "a"},
       tape_fatal("Sorry. Input alphabet -> symbol#0 is reserved symbol (for machine head) "
                  ": <->") +
           tape_fatal("Sorry. Internal alphabet -> symbol#1 is reserved symbol (for machine "
                      "head) : <->") +
           tape_fatal("Internal alphabet -> symbol#0 is phisically empty : <>") +
           tape_fatal("Alphabets -> symbol <-> occurs more than once")},
  };
  for (const AlphabetFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedOutput captured;
    const Tape tape(c.empty_symbols, c.internal, c.input);
    EXPECT_FALSE(tape.get_check_results());
    // The check keeps no state: asked again, it reports the same faults again.
    EXPECT_FALSE(tape.check_alphabets());
    // One set of messages comes from the constructor and one from the call above.
    EXPECT_EQ(mask_line_numbers(captured.text()), c.messages + c.messages);
  }
}

TEST(AlphabetCheck, ConsistentAlphabetsPrintNothing) {
  CapturedOutput captured;
  const Tape tape({"B", "C"}, {}, {"a"});
  EXPECT_TRUE(tape.get_check_results());
  EXPECT_TRUE(tape.check_alphabets());
  EXPECT_EQ(captured.text(), "");
}

TEST(AlphabetCheck, EachFaultOfEachAlphabetHasItsOwnReportingLine) {
  CapturedOutput captured;
  // Joined, the lists read - and the empty symbol three times over. The first four entries recur
  // later, which makes four repeats after the six other messages.
  const Tape tape({"-", ""}, {"-", ""}, {"-", ""});
  const std::string text = captured.text();
  std::vector<std::string> numbers;
  for (std::size_t pos = 0; (pos = text.find("[ tape        , ", pos)) != std::string::npos;) {
    // 16 is the length of the searched text, so pos then stands on the line number, which runs up
    // to the closing bracket.
    pos += 16;
    numbers.push_back(text.substr(pos, text.find(" ]", pos) - pos));
  }
  // Reserved and empty symbol in each of the three alphabets, then four repeats.
  ASSERT_EQ(numbers.size(), 10u) << text;
  // The six reports of reserved and empty symbols must carry different numbers, so they can't
  // share one reporting statement, while the first and last repeat must show the same one.
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = i + 1; j < 6; ++j) EXPECT_NE(numbers[i], numbers[j]) << i << ", " << j;
  }
  EXPECT_EQ(numbers[6], numbers[9]);
}

TEST(AlphabetCheck, HundredThousandDistinctSymbolsPass) {
  Symbols input;
  // Comparing each pair of 100,002 symbols would take about five billion comparisons, so the check
  // for repeats has to scale better than that for this test to finish quickly.
  for (int i = 0; i < 100000; ++i) input.push_back("s" + std::to_string(i));
  CapturedOutput captured;
  const Tape tape({"B"}, {"x"}, input);
  EXPECT_TRUE(tape.get_check_results());
  EXPECT_EQ(tape.get_max_symbol_size(), 6u);
  EXPECT_EQ(captured.text(), "");

  const Tape repeated({"B"}, {"x", "s99999", "s0"}, input);
  EXPECT_FALSE(repeated.get_check_results());
  // s0 comes first although the internal list names s99999 first: a repeat is reported where the
  // earlier occurrence stands, here among the input symbols. The first tape printed nothing, so
  // the captured text is from this one alone.
  EXPECT_EQ(mask_line_numbers(captured.text()),
            tape_fatal("Alphabets -> symbol <s0> occurs more than once") +
                tape_fatal("Alphabets -> symbol <s99999> occurs more than once"));
}

TEST(AlphabetMembership, TestsWholeSymbolsOfEachAlphabet) {
  const Tape tape = make_tape();
  EXPECT_TRUE(tape.is_empty_symbol("B"));
  EXPECT_TRUE(tape.is_empty_symbol("C"));
  EXPECT_FALSE(tape.is_empty_symbol("a"));
  EXPECT_TRUE(tape.is_input_symbol("e"));
  EXPECT_FALSE(tape.is_input_symbol("B"));
  EXPECT_FALSE(tape.is_input_symbol("x"));
  EXPECT_TRUE(tape.is_internal_symbol("x"));
  EXPECT_FALSE(tape.is_internal_symbol("a"));
  for (const char* symbol : {"B", "C", "a", "b", "e", "x"}) {
    EXPECT_TRUE(tape.is_valid_symbol(symbol)) << symbol;
  }
  for (const char* symbol : {"-", "", "ab", "A", "xx", "B "}) {
    EXPECT_FALSE(tape.is_valid_symbol(symbol)) << '<' << symbol << '>';
  }
}

TEST(AlphabetFull, ListsEmptyThenInputThenInternalSymbols) {
  CapturedOutput quiet;
  const Tape tape({"B", "C"}, {"x", "y"}, {"a", "b"});
  EXPECT_EQ(tape.get_full_alphabet(), (Symbols{"B", "C", "a", "b", "x", "y"}));
}

TEST(AlphabetMaxSymbolSize, IsTheLongestSymbolOfAllThreeAlphabets) {
  struct Case {
    Symbols empty_symbols, internal, input;
    std::size_t size;
  };
  // The longest symbol sits in a different alphabet in each of the last three rows, so leaving one
  // alphabet out of the maximum would be noticed.
  const Case cases[] = {
      {{"B"}, {"x"}, {"0", "1"}, 1},
      {{"B"}, {"xyz"}, {"0", "1"}, 3},
      {{"BLANK"}, {"x"}, {"0", "1"}, 5},
      {{"B"}, {}, {"0", "1234"}, 4},
  };
  for (const Case& c : cases) {
    CapturedOutput quiet;
    EXPECT_EQ(Tape(c.empty_symbols, c.internal, c.input).get_max_symbol_size(), c.size);
  }
}

TEST(AlphabetPrint, ThreeLabelledLinesLeftAligned) {
  CapturedOutput captured;
  const Tape tape({"B"}, {"x"}, {"0", "1"});
  tape.show_alphabets();
  const Tape wide({"B"}, {"xyz"}, {"0", "1"});
  wide.show_alphabets();
  // A symbol is padded to the widest of all three alphabets and followed by a space: with xyz
  // present, 0 takes three columns plus one.
  EXPECT_EQ(captured.text(),
            "Empty symbols alphabet : B \n"
            "Input alphabet         : 0 1 \n"
            "Internal alphabet      : x \n"
            "Empty symbols alphabet : B   \n"
            "Input alphabet         : 0   1   \n"
            "Internal alphabet      : xyz \n");
}

TEST(AlphabetPrint, EmptyInternalAlphabetLeavesItsLineBare) {
  CapturedOutput captured;
  const Tape tape({"B"}, {}, {"0"});
  tape.show_alphabets();
  EXPECT_EQ(captured.text(),
            "Empty symbols alphabet : B \n"
            "Input alphabet         : 0 \n"
            "Internal alphabet      : \n");
}

TEST(AlphabetPrint, LeavesLeftAlignmentInForce) {
  CapturedOutput captured;
  const Tape tape({"B"}, {"x"}, {"0"});
  // Right alignment is chosen first, so the left-aligned 7 can only come from show_alphabets
  // changing the setting.
  out().set_align(Align::right);
  tape.show_alphabets();
  out() << field("7", 3) << "|" << line_end;
  const std::string text = captured.text();
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "7  |\n");
}

}  // namespace
}  // namespace tesselite
