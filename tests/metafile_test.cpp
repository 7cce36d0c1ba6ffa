/*
 * Checks which metafiles are accepted, what is reported for the others and what is left in the
 * shared metafile_data_s. Contents are written to a temporary file, read by read_metafile() with
 * the output captured, and the text after the listing of the file is compared with the expected
 * message.
 */
#include <gtest/gtest.h>

#include "capture.h"
#include "run/metafile.h"
#include "temp_folder.h"

namespace tesselite {
namespace {

TEST(Metafile, IsDecimalTakesDigitsOnly) {
  // Only the characters count, not the value: 4294967296 no longer fits 32 bits and the last
  // number fits no built-in integer, yet both pass.
  for (const char* text : {"0", "7", "007", "4294967296", "123456789012345678901234567890"}) {
    EXPECT_TRUE(is_decimal(text)) << text;
  }
  // The last text is a digit of another script, encoded in several bytes, none of them from 0 to
  // 9.
  for (const char* text : {"", "2a", "-2", "+2", "0x2", "2.0", " 2", "٣"}) {
    EXPECT_FALSE(is_decimal(text)) << text;
  }
}

struct MetafileCase {
  const char* name;
  std::string content;
  std::string message;  // the whole message line; empty for a metafile that passes
};

class ReadMetafileTest : public ::testing::TestWithParam<MetafileCase> {};

TEST_P(ReadMetafileTest, ChecksEveryRowBeforeAnyMachineRuns) {
  const MetafileCase& c = GetParam();
  const TempFolder folder;
  const std::string path = folder.write("metafile", c.content);
  CapturedOutput captured;
  const bool ok = read_metafile(path);
  const std::string text = mask_line_numbers(captured.text());

  EXPECT_EQ(ok, c.message.empty());
  // The rows are shared state, so a failure must leave none behind, even when good rows came
  // before the bad one.
  EXPECT_EQ(metafile_data_s.empty(), !ok);
  const std::string listing_end = "\t-----------------------\n\n";
  // The last end mark is taken, and its length added, to reach the first character after the
  // listing.
  const std::size_t after_listing = text.rfind(listing_end) + listing_end.size();
  if (ok) {
    EXPECT_EQ(text.substr(after_listing, 3), "   ");
  } else {
    const std::string fatal = "[ run         , ### ] FATAL ERROR : ";
    std::string message = c.message;
    // The path is known only at run time, so each expected message has to contain PATH.
    message.replace(message.find("PATH"), 4, path);
    EXPECT_EQ(text.substr(after_listing), "\n" + fatal + message + "\n");
  }
}

// Six fields, the smallest number a row may have.
const std::string GOOD_ROW = "d.txt 1 s.txt a.txt r.txt i.txt\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMetafileTest,
    ::testing::Values(
        MetafileCase{"two_good_rows", GOOD_ROW + "d 007 s a r i1 i2 i3\n", ""},
        MetafileCase{"empty", "", "Metafile <PATH> is empty"},
        MetafileCase{"empty_last_row", GOOD_ROW + "\n", "Metafile <PATH>, Row#2 is empty"},
        MetafileCase{"blank_only_row", " \t\n" + GOOD_ROW, "Metafile <PATH>, Row#1 is empty"},
        MetafileCase{"five_fields", GOOD_ROW + "d 1 s a r\n",
                     "Metafile <PATH>, Row#2 ---> illegal number of fields : 5; MIN ALLOWED = 6"},
        MetafileCase{"signed_tapes", "d -2 s a r i\n",
                     "Metafile <PATH>, Row#1 ---> non-numeric Number-Of-Tapes: <-2>"},
        MetafileCase{"first_fault_wins", "d 2a s a r i\nd 1\n",
                     "Metafile <PATH>, Row#1 ---> non-numeric Number-Of-Tapes: <2a>"}),
    CaseName());

// Opening and reading each report the failure, in that order, and no listing is printed.
TEST(Metafile, MissingFileCannotBeRead) {
  CapturedOutput captured;
  EXPECT_FALSE(read_metafile("no-such-metafile"));
  EXPECT_TRUE(metafile_data_s.empty());
  EXPECT_EQ(mask_line_numbers(captured.text()),
            "\n[ run         , ### ] ----------- : Unable to open file <no-such-metafile>\n"
            "\n[ run         , ### ] FATAL ERROR : Unable to read metafile <no-such-metafile>\n");
}

}  // namespace
}  // namespace tesselite
