#include <gtest/gtest.h>

#include <cerrno>

#include "capture.h"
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
  EXPECT_EQ(to_text(7, 3), "7  ");
  EXPECT_EQ(to_text(7, 3, '0', false), "007");
  EXPECT_EQ(to_text(std::string("abcd"), 2), "abcd");
  EXPECT_EQ(to_text(5, -1, ' ', true, "Tape#"), "Tape#5");
}

TEST(ErrorText, IsTheCLibrarysTextForTheNumber) {
  EXPECT_EQ(error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(error_text(EACCES), "Permission denied");
  // A number without a text of its own: the one text made in the buffer.
  EXPECT_EQ(error_text(123456), "Unknown error 123456");
}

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
  EXPECT_EQ(first_fatal_message(), text);
}

TEST(Output, ChosenAlignmentStaysInForce) {
  CapturedOutput captured;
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
  ASSERT_EQ(std::size(cases), std::size(STOP__REASONS));
  for (const auto& [reason, name] : cases) {
    EXPECT_EQ(stop_reason_name(reason), name);
    EXPECT_TRUE(is_stop_reason_name(name));
  }
  EXPECT_FALSE(is_stop_reason_name("bound"));
  EXPECT_FALSE(is_stop_reason_name("Memory"));
}

}  // namespace
}  // namespace tesselite
