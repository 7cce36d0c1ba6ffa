/*
 * Checks the help texts line by line: a text function runs while a CapturedOutput collects what it
 * writes, and the collected text is split into lines and compared with a table of expected lines.
 * The tables also serve as building blocks, since the tests of the per-tape transitions text and
 * of the whole sample definition join them with extra lines into longer expectations. Two case
 * tables pair functions with their lines, so that one loop covers several texts. The last test
 * looks at what a text leaves behind instead: the alignment of the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "capture.h"
#include "common/output.h"
#include "help/help_texts.h"

namespace tesselite {
namespace {

using Lines = std::vector<std::string>;

// The lines of `text`, each without its line end; text after the last line end is kept too.
Lines lines_of(const std::string& text) {
  // Only a line feed splits the text, so blank lines survive as empty strings: "a\n\nb\n" gives
  // "a", "" and "b". An empty text gives no lines at all.
  Lines lines;
  std::size_t pos = 0;
  // `pos` is the start of the current line and `end` its line feed; going on from end + 1 skips
  // the line feed. When the loop stops, `pos` is at an unended rest, or at text.size() if the text
  // closed with a line end.
  for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
    lines.push_back(text.substr(pos, end - pos));
  }
  // The marker makes a missing final line end visible. "a\nb" gives "a" and "b<no line end>",
  // which matches no expected line; without the marker it would give the same result as "a\nb\n".
  if (pos < text.size()) lines.push_back(text.substr(pos) + "<no line end>");
  return lines;
}

// The capture has to exist before `show` is called. Its text is split into strings of their own
// before it goes out of scope, so the result can be used after the capture has ended.
Lines shown_lines(void (*show)()) {
  CapturedOutput captured;
  show();
  return lines_of(captured.text());
}

// Puts the parts one after another with nothing between them, so a separating blank line has to be
// passed as a part of its own, {""}. An empty part adds nothing.
Lines joined(std::initializer_list<Lines> parts) {
  Lines lines;
  for (const Lines& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// Every text begins with an empty line.
const Lines METAFILE_STRUCTURE = {
    "",
    "   ########## Metafile structure ##########",
    "    Each row contains data related to some Nondeterministic Turing Machine",
    "   ----------------------------------------",
    "    Field#1 : description file name",
    "    Field#2 : number of tapes",
    "    Field#3 : states file name",
    "    Field#4 : alphabet file name",
    "    Field#5 : transitions file name",
    "    Field#6 : input words file#1 name",
    "    Field#7 : input words file#2 name [optional]",
    "    ....... : .........",
    "    Field#n : input words file#(n-5) name [optional]",
    "   ########################################",
};

const Lines DESCRIPTION_FILE_STRUCTURE = {
    "",
    "   ========== Description file structure ==========",
    "    --- Your text :",
    "    --- Description of your Nondeterministic Turing Machine",
    "   ================================================",
};

// STATES_FILE_SAMPLE fills these rows in the same order: q0 is initial, q5 halting, and q1 to q4
// are internal.
const Lines STATES_FILE_STRUCTURE = {
    "",
    "   ========== States file structure ==========",
    "    Row#1 : list of initial states",
    "    Row#2 : list of halting states",
    "    Row#3 : list of internal states",
    "   ===========================================",
};

// ALPHABET_FILE_SAMPLE follows this order: b is the empty symbol, x the internal one, and 0 and 1
// are input symbols.
const Lines ALPHABET_FILE_STRUCTURE = {
    "",
    "   ========== Alphabet file structure ==========",
    "    Row#1 : list of empty symbols (empty symbols alphabet)",
    "    Row#2 : list of internal symbols",
    "    Row#3 : list of input symbols",
    "   =============================================",
};

// The general form has 3n + 2 fields: the state, n symbols read, the next state, then a symbol and
// a shift for each tape. Tape k is read in field k+1, written in field n+2+2k and shifted in field
// n+3+2k. Three tapes are spelled out and a dotted line stands for the rest, once among the
// symbols read and once among the pairs.
const Lines TRANSITIONS_FILE_STRUCTURE = {
    "",
    "   ========== Transition file structure ==========",
    "    Each row contains some transition rule",
    "    Let n be number of tapes",
    "   -----------------------------------------------",
    "    Field#    0 : current state",
    "    Field#    1 : current symbol on tape#0",
    "    Field#    2 : current symbol on tape#1",
    "    Field#    3 : current symbol on tape#2",
    "    ....................",
    "    Field#  n+1 : next state",
    "    Field#  n+2 : next symbol    on tape#0",
    "    Field#  n+3 : shift          on tape#0",
    "    Field#  n+4 : next symbol    on tape#1",
    "    Field#  n+5 : shift          on tape#1",
    "    Field#  n+6 : next symbol    on tape#2",
    "    Field#  n+7 : shift          on tape#2",
    "    ....................",
    "   ===============================================",
};

// Rows are numbered by tape from 0, so n tapes end at row n-1. The text goes on after its closing
// rule with a note, so the rule is not its last line here.
const Lines INPUT_WORDS_FILE_STRUCTURE = {
    "",
    "   ========== Input words file structure ==========",
    "    Each row contains input word for some tape",
    "    Let n be number of tapes",
    "   ------------------------------------------------",
    "    Row#    0 : input word on tape#0",
    "    Row#    1 : input word on tape#1",
    "    Row#    2 : input word on tape#2",
    "    ....................",
    "    Row#  n-1 : input word on tape#(n-1)",
    "   ================================================",
    "   Note! Symbol \"-\" may be used as (optional) pointer",
    "         to start position of machine head on tape(s).",
    "         In this case that symbol should be inserted",
    "         before a pointed position",
};

// Sample rows: every field is followed by one blank.
const Lines METAFILE_SAMPLE = {
    "",
    "   ########## Metafile sample ##########",
    "sample1.dsc 2 sample1.sta sample1.abt sample1.rul sample11.in sample12.in sample13.in ",
    "sample2.dsc 5 sample2.sta sample2.abt sample2.rul sample21.in ",
    "descr.txt 3 states.txt alphabet.txt rules.txt input1.txt input2.txt ",
    "sample3.dsc 1 sample3.sta sample3.abt sample3.rul sample31.in sample32.in ",
    "   #####################################",
};

// The citation rows end in a blank here but not in DEFINITION_INTRODUCTION, which also indents
// them, so the two tables cannot share these lines.
const Lines DESCRIPTION_FILE_SAMPLE = {
    "",
    "   ========== Description file sample ==========",
    "A Noneterministic Turing Machine example : Partition Problem ",
    "* from \"The Design and Analysis of Computer Algorithms [1976]\" ",
    "* by A.V. Aho, J.E. Hopcroft, J.D. Ullman ",
    "* --> See examples 10.1 ",
    "   =============================================",
};

// The rules in TRANSITIONS_FILE_SAMPLE use these state names, so the two samples have to change
// together.
const Lines STATES_FILE_SAMPLE = {
    "",
    "   ========== States file sample ==========",
    "q0 ",
    "q5 ",
    "q1 q2 q3 q4 ",
    "   ========================================",
};

// One line per element, as the sample prints.
// clang-format off
const Lines ALPHABET_FILE_SAMPLE = {
    "",
    "   ========== Alphabet file sample ==========",
    "b ",
    "x ",
    "0 1 ",
    "   ==========================================",
};
// clang-format on

const Lines TRANSITIONS_FILE_SAMPLE = {
    "",
    "   ========== Transitions file sample ==========",
    "   ------------ Number of tapes = 3 ------------",
    "q0  1 b b     q1  1 N  x R  x R ",
    "q1  1 b b     q2  1 R  b N  b N ",
    "q1  1 b b     q3  1 R  b N  b N ",
    "q2  0 b b     q2  0 R  0 R  b N ",
    "q2  1 b b     q1  1 N  b N  b N ",
    "q2  b b b     q4  b N  b L  b L ",
    "q3  0 b b     q3  0 R  b N  0 R ",
    "q3  1 b b     q1  1 N  b N  b N ",
    "q3  b b b     q4  b N  b L  b L ",
    "q4  b 0 0     q4  b N  0 L  0 L ",
    "q4  b x x     q5  b N  x N  x N ",
    "   =============================================",
};

// Sample 1, an empty line, then sample 2 (with its own leading empty line) and the note.
const Lines INPUT_WORDS_FILE_SAMPLES = {
    "",
    "   ========== Input words file sample-1 ==========",
    "   ------------ Number of tapes = 3 ------------",
    "1 0 1 0 0 1 0 ",
    "b ",
    "b ",
    "   ===============================================",
    "",
    "",
    "   ========== Input words file sample-2 ==========",
    "   ------------ Number of tapes = 3 ------------",
    "1 0 - 1 0 0 1 0 ",
    "b ",
    "- b ",
    "   ===============================================",
    "   Note! Symbol \"-\" is (optional) pointer to start position of machine head",
};

// Each pair of backslashes in the source is one in the text, so the line ends in three. The
// definition tests search for this line as a whole and expect it exactly once.
const std::string DEFINITION_BEGIN =
    "     /// --- Sample of Nondeterministic Turing Machine Definition : BEGIN --- \\\\\\";
const std::string DEFINITION_END =
    "     /// --- Sample of Nondeterministic Turing Machine Definition : END --- \\\\\\";

// Starts without an empty line, unlike the file texts, because it comes directly under
// DEFINITION_BEGIN.
const Lines DEFINITION_INTRODUCTION = {
    "         A Nondeterministic Turing Machine example : Partition Problem",
    "         * from \"The Design and Analysis of Computer Algorithms [1976]\"",
    "         * by A.V. Aho, J.E. Hopcroft, J.D. Ullman",
    "         * --> See examples 10.1",
    "         is used in samples below",
};

// `expected` points to one of the tables above instead of copying it, and `name` appears only in
// the trace of a failure.
struct TextCase {
  const char* name;
  void (*show)();
  const Lines* expected;
};

// `show` takes no argument, so the transitions text for a given number of tapes cannot be listed
// here and has a test of its own.
const TextCase STRUCTURE_CASES[] = {
    {"metafile", show_metafile_structure, &METAFILE_STRUCTURE},
    {"description", show_description_file_structure, &DESCRIPTION_FILE_STRUCTURE},
    {"states", show_states_file_structure, &STATES_FILE_STRUCTURE},
    {"alphabet", show_alphabet_file_structure, &ALPHABET_FILE_STRUCTURE},
    {"transitions", show_transitions_file_structure, &TRANSITIONS_FILE_STRUCTURE},
    {"input words", show_input_words_file_structure, &INPUT_WORDS_FILE_STRUCTURE},
};

// An entry added here is checked twice: for its exact lines, and for its place in the sample
// machine definition, where every text but the metafile sample must lie between the begin and end
// lines.
const TextCase SAMPLE_CASES[] = {
    {"metafile", show_metafile_sample, &METAFILE_SAMPLE},
    {"description", show_description_file_sample, &DESCRIPTION_FILE_SAMPLE},
    {"states", show_states_file_sample, &STATES_FILE_SAMPLE},
    {"alphabet", show_alphabet_file_sample, &ALPHABET_FILE_SAMPLE},
    {"transitions", show_transitions_file_sample, &TRANSITIONS_FILE_SAMPLE},
    {"input words", show_input_words_file_samples, &INPUT_WORDS_FILE_SAMPLES},
};

TEST(HelpStructures, EachTextIsPrintedExactly) {
  for (const TextCase& c : STRUCTURE_CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown_lines(c.show), *c.expected);
  }
}

// The per-tape text is expected to repeat the whole general form and then add a second block with
// real numbers. Small counts list every field; huge ones list the first three tapes and the last,
// with dotted lines between.
TEST(HelpStructures, TransitionsForTapesFollowTheGeneralFormWithEveryFieldNumbered) {
  struct ForTapes {
    // 32 bits hold the tape count but not every field number: with 4294967295 tapes the last field
    // is 3n + 1 = 12884901886.
    std::uint32_t tapes;
    Lines fields;
  };
  // For 3 tapes the numbering runs 0 for the state, 1 to 3 for the symbols read, 4 for the next
  // state and 5 to 10 for the pairs. Numbers are padded to four places and longer ones are shown
  // whole. The last count is a boundary: one tape fewer, 178956970, comes to 1073741823 bytes,
  // just under the 1073741824 of 1 GiB.
  const ForTapes cases[] = {
      {1,
       {
           "    Field#   0 : current state",
           "    Field#   1 : current symbol on tape#0",
           "    Field#   2 : next state",
           "    Field#   3 : next symbol    on tape#0",
           "    Field#   4 : shift          on tape#0",
       }},
      {3,
       {
           "    Field#   0 : current state",
           "    Field#   1 : current symbol on tape#0",
           "    Field#   2 : current symbol on tape#1",
           "    Field#   3 : current symbol on tape#2",
           "    Field#   4 : next state",
           "    Field#   5 : next symbol    on tape#0",
           "    Field#   6 : shift          on tape#0",
           "    Field#   7 : next symbol    on tape#1",
           "    Field#   8 : shift          on tape#1",
           "    Field#   9 : next symbol    on tape#2",
           "    Field#  10 : shift          on tape#2",
       }},
      {4,
       {
           "    Field#   0 : current state",
           "    Field#   1 : current symbol on tape#0",
           "    Field#   2 : current symbol on tape#1",
           "    Field#   3 : current symbol on tape#2",
           "    Field#   4 : current symbol on tape#3",
           "    Field#   5 : next state",
           "    Field#   6 : next symbol    on tape#0",
           "    Field#   7 : shift          on tape#0",
           "    Field#   8 : next symbol    on tape#1",
           "    Field#   9 : shift          on tape#1",
           "    Field#  10 : next symbol    on tape#2",
           "    Field#  11 : shift          on tape#2",
           "    Field#  12 : next symbol    on tape#3",
           "    Field#  13 : shift          on tape#3",
       }},
      // A count from a typing slip: the first tapes and the last stand for billions.
      {4294967295,
       {
           "    Field#   0 : current state",
           "    Field#   1 : current symbol on tape#0",
           "    Field#   2 : current symbol on tape#1",
           "    Field#   3 : current symbol on tape#2",
           "    ....................",
           "    Field#4294967295 : current symbol on tape#4294967294",
           "    Field#4294967296 : next state",
           "    Field#4294967297 : next symbol    on tape#0",
           "    Field#4294967298 : shift          on tape#0",
           "    Field#4294967299 : next symbol    on tape#1",
           "    Field#4294967300 : shift          on tape#1",
           "    Field#4294967301 : next symbol    on tape#2",
           "    Field#4294967302 : shift          on tape#2",
           "    ....................",
           "    Field#12884901885 : next symbol    on tape#4294967294",
           "    Field#12884901886 : shift          on tape#4294967294",
       }},
      // The fewest tapes whose rule line could not fit in a line of 1 GiB: 3n + 2 fields
      // of one byte and 3n + 1 blanks come to 1073741829 bytes.
      {178956971,
       {
           "    Field#   0 : current state",
           "    Field#   1 : current symbol on tape#0",
           "    Field#   2 : current symbol on tape#1",
           "    Field#   3 : current symbol on tape#2",
           "    ....................",
           "    Field#178956971 : current symbol on tape#178956970",
           "    Field#178956972 : next state",
           "    Field#178956973 : next symbol    on tape#0",
           "    Field#178956974 : shift          on tape#0",
           "    Field#178956975 : next symbol    on tape#1",
           "    Field#178956976 : shift          on tape#1",
           "    Field#178956977 : next symbol    on tape#2",
           "    Field#178956978 : shift          on tape#2",
           "    ....................",
           "    Field#536870913 : next symbol    on tape#178956970",
           "    Field#536870914 : shift          on tape#178956970",
       }},
  };
  // A machine of 1000 tapes can exist: every one of its 3002 fields is listed.
  {
    // The list is too long to spell out, so it is built from the numbering of the general form.
    const std::uint32_t n = 1000;
    Lines fields = {"    Field#   0 : current state"};
    const auto number = [](std::uint64_t field_no) {
      const std::string digits = std::to_string(field_no);
      // The size test guards an unsigned subtraction: for five digits, 4 - digits.size() would
      // wrap round to an enormous blank count. Field 12 gets two blanks, "    Field#  12 : ", and
      // field 1001 gets none.
      return "    Field#" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, ' ') + digits +
             " : ";
    };
    // Field 0 is the state, so tape k is read in field k + 1: fields 1 to 1000.
    for (std::uint32_t k = 0; k < n; ++k) {
      fields.push_back(number(k + 1) + "current symbol on tape#" + std::to_string(k));
    }
    fields.push_back(number(n + 1) + "next state");
    // Each tape takes two fields after the next state in field 1001. Tape 0 has 1002 and 1003, and
    // tape 999 has 3000 and 3001.
    for (std::uint32_t k = 0; k < n; ++k) {
      fields.push_back(number(n + 2 + 2 * k) + "next symbol    on tape#" + std::to_string(k));
      fields.push_back(number(n + 3 + 2 * k) + "shift          on tape#" + std::to_string(k));
    }
    // Checks the test's own list before it serves as the expectation: 1 + 1000 + 1 + 2000 = 3002
    // fields.
    ASSERT_EQ(fields.size(), 3 * n + 2);
    // A literal last line ties the computed list to the real format, so that a slip in the
    // formulas above is caught here and not blamed on the text.
    EXPECT_EQ(fields.back(), "    Field#3001 : shift          on tape#999");
    CapturedOutput captured;
    show_transitions_file_structure_for_tapes(n);
    // The second block opens with an empty line of its own, and the line with the tape count takes
    // the place of the general form's "Let n be number of tapes".
    const Lines expected = joined({
        TRANSITIONS_FILE_STRUCTURE,
        {"", "   ========== Transition file structure ==========",
         "    Each row contains some transition rule", "    Number of tapes = 1000",
         "   -----------------------------------------------"},
        fields,
        {"   ==============================================="},
    });
    EXPECT_EQ(lines_of(captured.text()), expected);
  }
  // Up to 100 tapes every field is listed.
  {
    CapturedOutput captured;
    show_transitions_file_structure_for_tapes(100);
    const Lines shown = lines_of(captured.text());
    // The last field of 100 tapes is 3 * 100 + 1 = 301, the shift of tape 99, padded to four
    // places.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "    Field# 301 : shift          on tape#99"),
              1);
    // A shortened list would bring two dotted lines of its own and make the count four.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "    ...................."),
              2);  // general form
  }
  for (const ForTapes& c : cases) {
    SCOPED_TRACE(c.tapes);
    CapturedOutput captured;
    show_transitions_file_structure_for_tapes(c.tapes);
    // The same frame as for 1000 tapes, with the count and the fields taken from the case.
    const Lines expected = joined({
        TRANSITIONS_FILE_STRUCTURE,
        {"", "   ========== Transition file structure ==========",
         "    Each row contains some transition rule",
         "    Number of tapes = " + std::to_string(c.tapes),
         "   -----------------------------------------------"},
        c.fields,
        {"   ==============================================="},
    });
    EXPECT_EQ(lines_of(captured.text()), expected);
  }
}

TEST(HelpSamples, EachSampleIsPrintedExactly) {
  for (const TextCase& c : SAMPLE_CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown_lines(c.show), *c.expected);
  }
}

// Each file sample brings its own leading empty line, so a {""} before it makes two blank lines in
// the output. The metafile sample comes before the begin line, with three blank lines above its
// title.
TEST(HelpSamples, MachineDefinitionFramesTheFileSamplesAfterTheMetafileSample) {
  const Lines expected = joined({
      {"", ""},
      METAFILE_SAMPLE,
      {"", "", "", "", DEFINITION_BEGIN},
      DEFINITION_INTRODUCTION,
      {""},
      DESCRIPTION_FILE_SAMPLE,
      {""},
      STATES_FILE_SAMPLE,
      {""},
      ALPHABET_FILE_SAMPLE,
      {""},
      TRANSITIONS_FILE_SAMPLE,
      {""},
      INPUT_WORDS_FILE_SAMPLES,
      {"", "", DEFINITION_END, ""},
  });
  EXPECT_EQ(shown_lines(show_sample_machine_definition), expected);
}

// Checks order and number only, so it still tells which sample is misplaced or repeated when the
// exact comparison above fails on spacing.
TEST(HelpSamples, MachineDefinitionShowsEachSampleOnceInItsPlace) {
  const Lines shown = shown_lines(show_sample_machine_definition);
  const auto begin = std::find(shown.begin(), shown.end(), DEFINITION_BEGIN);
  const auto end = std::find(shown.begin(), shown.end(), DEFINITION_END);
  // These have to stop the test: with a frame line not found, its iterator would be shown.end()
  // and the position checks below would mean nothing.
  ASSERT_NE(begin, shown.end());
  ASSERT_NE(end, shown.end());
  ASSERT_LT(begin, end);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), DEFINITION_BEGIN), 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), DEFINITION_END), 1);
  for (const TextCase& c : SAMPLE_CASES) {
    SCOPED_TRACE(c.name);
    const std::string& header = (*c.expected)[1];
    EXPECT_EQ(std::count(shown.begin(), shown.end(), header), 1);
    const auto at = std::find(shown.begin(), shown.end(), header);
    // The function pointer tells the metafile sample apart, the one text that belongs before the
    // frame.
    if (c.show == show_metafile_sample) {
      EXPECT_LT(at, begin);
    } else {
      EXPECT_GT(at, begin);
      // Also fails for a title that was not found, because shown.end() lies beyond the end line.
      EXPECT_LT(at, end);
    }
  }
}

TEST(Help, TextsLeaveTheAlignmentTheyChoseLast) {
  struct AlignCase {
    const char* name;
    void (*show)();
    std::optional<Align> chosen;  // None: the text keeps the alignment it found.
  };
  // The text for 2 tapes needs an argument, so a lambda without captures wraps it and converts to
  // the plain function pointer.
  const AlignCase cases[] = {
      {"metafile structure", show_metafile_structure, std::nullopt},
      {"description structure", show_description_file_structure, std::nullopt},
      {"states structure", show_states_file_structure, std::nullopt},
      {"alphabet structure", show_alphabet_file_structure, std::nullopt},
      {"transitions structure", show_transitions_file_structure, Align::left},
      {"transitions for 2 tapes", [] { show_transitions_file_structure_for_tapes(2); },
       Align::left},
      {"input words structure", show_input_words_file_structure, Align::left},
      {"sample machine definition", show_sample_machine_definition, std::nullopt},
  };
  for (const AlignCase& c : cases) {
    // Both starting values are needed. From left alone, a text that sets left could not be told
    // from one that leaves the alignment as it was.
    for (const Align start : {Align::left, Align::right}) {
      SCOPED_TRACE(c.name);
      CapturedOutput captured;
      // Set once the capture is in place and just before the call, so that the alignment the text
      // finds is known.
      out().set_align(start);
      c.show();
      // With no choice recorded, the starting value must come back; with Align::left recorded,
      // left is expected even after a start from right.
      EXPECT_EQ(out().align(), c.chosen.value_or(start));
    }
  }
}

}  // namespace
}  // namespace tesselite
