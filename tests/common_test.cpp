/*
 * Pins down the shared helpers behind the printed text: padding, shortest decimal text of doubles,
 * system error texts, message lines, field alignment and stop reason names. Tests of written
 * output create a CapturedOutput first, write through the helpers, then compare text() byte for
 * byte. The message tests also rely on the remembered first fatal text, which outlives a single
 * test, so those that read it call mark_messages() before writing.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>

#include "capture.h"
#include "common/compat.h"
#include "common/error_text.h"
#include "common/message.h"
#include "common/output.h"
#include "common/run_limits.h"
#include "common/types.h"

namespace tesselite {
namespace {

TEST(ToText, PadsAndPrefixes) {
  EXPECT_EQ(to_text(42), "42");
  EXPECT_EQ(to_text(std::string("ab")), "ab");
  // The width is a minimum: 7 in width 3 gains two blanks behind it, or two zeros in front once
  // the fourth argument is false, while "abcd" in width 2 is not cut. A width of -1 pads nothing.
  EXPECT_EQ(to_text(7, 3), "7  ");
  EXPECT_EQ(to_text(7, 3, '0', false), "007");
  EXPECT_EQ(to_text(std::string("abcd"), 2), "abcd");
  EXPECT_EQ(to_text(5, -1, ' ', true, "Tape#"), "Tape#5");
}

// The text that an older standard library is given in place of std::to_chars: the same for
// short and long digit strings, both notations, ties and every range of exponents.
TEST(ShortestDoubleText, IsWhatToCharsWrites) {
  // Neither text is terminated, so both are compared by length.
  const auto check = [](double value) {
    char expected[DOUBLE_TEXT__CHARS];
    const auto end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    char actual[DOUBLE_TEXT__CHARS];
    const std::size_t size = shortest_double_text_by_printf(value, actual);
    EXPECT_EQ(std::string_view(actual, size), std::string_view(expected, end)) << value;
  };
  // The shorter notation wins and a tie goes to the fixed one: 1e4 is "10000", as long as "1e+04",
  // but 1e5 becomes "1e+05", one character shorter than "100000".
  for (const double value : {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             0.001,
                             1e4,
                             1e5,
                             12300000.0,
                             123456.0,
                             1e20,
                             1e22,
                             1e23,
                             0.30000000000000004,
                             5e-324,
                             1.7976931348623157e308,
                             0.0009765625,
                             1152921504606846976.0,
                             2.5,
                             -42.125,
                             3.0e-5}) {
    check(value);
  }
  // The fixed seed gives the same values in each run, so a failure can be repeated. Random bit
  // patterns reach exponents of all sizes; infinities and NaNs are filtered out.
  std::mt19937_64 random(25);
  for (int i = 0; i < 20000; ++i) {
    const double bits = std::bit_cast<double>(random());
    if (std::isfinite(bits)) check(bits);
    // Seconds as a run's summary gives them.
    check(double(random() % 100000000) / 1000.0);
  }
}

TEST(ErrorText, IsTheCLibrarysTextForTheNumber) {
  EXPECT_EQ(error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(error_text(EACCES), "Permission denied");
  // A number without a text of its own: the one text made in the buffer.
  EXPECT_EQ(error_text(123456), "Unknown error 123456");
}

// The name fills 12 columns, the number at least 3 and the severity 11, so 1234 widens its line by
// one. The closing field shows that padding still goes to the left after messages that pad on the
// right.
TEST(MessageLine, HasOneShapeAndLeavesRightAlignment) {
  CapturedOutput captured;
  write_message("run", 42, Severity::fatal, "Unable to select data from metafile");
  write_message("turing-m", 7, Severity::warning, "w");
  write_message("tape", 1234, Severity::open_failure, "Unable to open file <x>");
  out() << field("7", 3) << line_end;
  EXPECT_EQ(captured.text(),
            "[ run         ,  42 ] FATAL ERROR : Unable to select data from metafile\n"
            "[ turing-m    ,   7 ] WARNING     : w\n"
            "[ tape        , 1234 ] ----------- : Unable to open file <x>\n"
            "  7\n");
}

TEST(MessageLine, TheFirstFatalErrorSinceAMarkIsKept) {
  CapturedOutput captured;
  mark_messages();
  EXPECT_EQ(first_fatal_message(), "");
  write_message("run", 1, Severity::open_failure, "Unable to open file <x>");
  write_message("run", 2, Severity::warning, "a warning");
  EXPECT_EQ(first_fatal_message(), "");
  write_message("run", 3, Severity::fatal, "Unable to read states file <x>");
  write_message("run", 4, Severity::fatal, "Can't invoke this Nondeterministic Turing Machine");
  EXPECT_EQ(first_fatal_message(), "Unable to read states file <x>");
  mark_messages();
  EXPECT_EQ(first_fatal_message(), "");
}

// A rule of too few fields is one message of three lines, kept whole as the reason a row
// cannot run.
TEST(MessageLine, AMessageOfSeveralLinesGoesOnUnderItsLabelAndIsKeptWhole) {
  CapturedOutput captured;
  mark_messages();
  const std::string text =
      "Transitions file <r>\nRow#1 ---> Invalid number of fields\nMust be (for "
      "Nondeterministic Turing Machine with 1 tapes) 5, actually - 4";
  write_message("run", 1166, Severity::fatal, text);
  EXPECT_EQ(captured.text(),
            "[ run         , 1166 ] FATAL ERROR : Transitions file <r>\n"
            "                      Row#1 ---> Invalid number of fields\n"
            "                      Must be (for Nondeterministic Turing Machine with 1 tapes) "
            "5, actually - 4\n");
  // The kept reason is the text as passed in, without the indentation printed before its later
  // lines.
  EXPECT_EQ(first_fatal_message(), text);
}

TEST(Output, ChosenAlignmentStaysInForce) {
  CapturedOutput captured;
  // A plain field() takes the alignment last chosen: "c" follows left_field() and is padded
  // behind, "e" follows right_field() and is padded in front.
  out() << field("a", 3) << "|" << left_field("b", 3) << "|" << field("c", 3) << "|"
        << right_field("d", 3) << "|" << field("e", 3) << line_end;
  EXPECT_EQ(captured.text(), "  a|b  |c  |  d|  e\n");
}

TEST(StopReason, EveryReasonHasTheNameTheSummaryWrites) {
  const std::pair<StopReason, std::string_view> cases[] = {
      {StopReason::none, ""},
      {StopReason::configurations, "configurations"},
      {StopReason::memory, "memory"},
      {StopReason::interruption, "interruption"},
  };
  // Comparing the sizes makes a reason added to the table without a case here fail the test.
  ASSERT_EQ(std::size(cases), std::size(STOP__REASONS));
  for (const auto& [reason, name] : cases) {
    EXPECT_EQ(stop_reason_name(reason), name);
    EXPECT_TRUE(is_stop_reason_name(name));
  }
  // Names match exactly, capitals included. The empty name of StopReason::none counts as valid in
  // the loop above.
  EXPECT_FALSE(is_stop_reason_name("bound"));
  EXPECT_FALSE(is_stop_reason_name("Memory"));
}

}  // namespace
}  // namespace tesselite
