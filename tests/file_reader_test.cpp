/*
 * Checks read_file against real files written to a temporary folder, looking at its return value,
 * the rows it leaves in the caller's data and the text it prints. A table of contents drives the
 * parameterized test, while separate tests cover wide row numbers, names that cannot be opened, a
 * directory, the bound on line length and very long fields. CapturedOutput is created before each
 * call so that the listing and any error message can be compared afterwards. Tests that expect an
 * error message pass the text through mask_line_numbers first, so the expected strings hold ### in
 * place of a number.
 */
#include <gtest/gtest.h>

#include "capture.h"
#include "run/file_reader.h"
#include "temp_folder.h"

namespace tesselite {
namespace {

struct ReaderCase {
  const char* name;
  std::string content;
  FileData rows;
  // Only the row lines: the frame around them contains the path, which is known only once the
  // temporary file exists.
  std::string listing_rows;
};

class ReadFileTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReadFileTest, ReadsRowsAndListsThem) {
  const ReaderCase& c = GetParam();
  const TempFolder folder;
  const std::string path = folder.write("reader.txt", c.content);
  // The stale row must be gone after a successful read, even for the empty file, which proves that
  // rows are replaced and not appended to.
  FileData data = {{"stale"}};
  CapturedOutput captured;
  ASSERT_TRUE(read_file(path, data));
  EXPECT_EQ(data, c.rows);
  EXPECT_EQ(captured.text(), "\n\t-----------------------\n\t--- File " + path +
                                 "\n\t-----------------------\n" + c.listing_rows +
                                 "\t-----------------------\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFileTest,
    ::testing::Values(
        ReaderCase{"empty_file", "", {}, ""},
        ReaderCase{"no_final_newline", "q0 q1", {{"q0", "q1"}}, "\t  Row#  1 ---> q0 q1 \n"},
        ReaderCase{
            "empty_last_line", "q0\n\n", {{"q0"}, {}}, "\t  Row#  1 ---> q0 \n\t  Row#  2 ---> \n"},
        ReaderCase{"crlf_and_runs_of_blanks",
                   " %% \t q0\r\n\v a\f\"b\" \r\n",
                   {{"%%", "q0"}, {"a", "\"b\""}},
                   "\t  Row#  1 ---> %% q0 \n\t  Row#  2 ---> a \"b\" \n"},
        ReaderCase{"whitespace_only_line",
                   "a\n \t \nb\n",
                   {{"a"}, {}, {"b"}},
                   "\t  Row#  1 ---> a \n\t  Row#  2 ---> \n\t  Row#  3 ---> b \n"},
        ReaderCase{"nul_and_other_bytes",
                   std::string("a\0b \xff\n", 6),
                   {{std::string("a\0b", 3), "\xff"}},
                   std::string("\t  Row#  1 ---> a\0b \xff \n", 23)}),
    CaseName());

// Row numbers are padded to three places, so 999 fills the field exactly and 1000 must widen it
// without losing a digit.
TEST(ReadFile, RowNumbersOfFourDigitsAreWrittenInFull) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += "x\n";
  const TempFolder folder;
  const std::string path = folder.write("reader.txt", content);
  FileData data;
  CapturedOutput captured;
  ASSERT_TRUE(read_file(path, data));
  EXPECT_EQ(data.size(), 1000u);
  EXPECT_NE(captured.text().find("\t  Row#999 ---> x \n\t  Row#1000 ---> x \n"), std::string::npos);
}

TEST(ReadFile, MissingUnnamedOrNulNamedFileLeavesDataUntouched) {
  const TempFolder folder;
  const std::string existing = folder.write("reader.txt", "q0\n");
  // The third name starts with the path of an existing file; cut at its NUL it would open that
  // file, so success here would mean the name had been truncated.
  for (const std::string& name :
       {std::string("no-such-file.txt"), std::string(), existing + std::string(1, '\0') + "rest"}) {
    FileData data;
    CapturedOutput captured;
    EXPECT_FALSE(read_file(name, data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(mask_line_numbers(captured.text()),
              "\n[ run         , ### ] ----------- : Unable to open file <" + name + ">\n");
  }
}

// A folder opens but cannot be read: it is a file that cannot be read, never an empty one.
TEST(ReadFile, DirectoryIsAFileThatCannotBeRead) {
  FileData data = {{"stale"}};
  CapturedOutput captured;
  const TempFolder folder;
  const std::string path = folder.path().string();
  EXPECT_FALSE(read_file(path, data));
  EXPECT_EQ(data, FileData({{"stale"}}));
  const std::string hyphens = "\t-----------------------\n";
  // The heading is printed before the read fails, so the listing is still closed by its hyphens,
  // with no rows between, ahead of the message.
  EXPECT_EQ(mask_line_numbers(captured.text()),
            "\n" + hyphens + "\t--- File " + path + "\n" + hyphens + hyphens +
                "\n[ run         , ### ] ----------- : Unable to read file <" + path +
                "> : Is a directory\n");
}

// A line may be as long as the bound, not longer; a longer one makes the file unreadable
// and leaves the data passed in untouched, whatever rows came before it.
TEST(ReadFile, LineLongerThanTheBoundMakesTheFileUnreadable) {
  struct BoundCase {
    std::string content;
    FileData rows;            // what the data holds afterwards
    std::string listed_rows;  // the row lines of the listing
    int long_row;             // the row found too long, or 0 when the file is read
  };
  // With a bound of 3, "abc" and "a b" just fit: blanks count towards the length, the newline does
  // not. In the third case row 1 is listed before row 2 fails, yet the data keeps its stale row.
  const BoundCase cases[] = {
      {"abc\nab", {{"abc"}, {"ab"}}, "\t  Row#  1 ---> abc \n\t  Row#  2 ---> ab \n", 0},
      {"a b\n", {{"a", "b"}}, "\t  Row#  1 ---> a b \n", 0},
      {"ab\nabcd\nab\n", {{"stale"}}, "\t  Row#  1 ---> ab \n", 2},
      {"abcd", {{"stale"}}, "", 1},
  };
  const std::string hyphens = "\t-----------------------\n";
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.content);
    const TempFolder folder;
    const std::string path = folder.write("reader.txt", c.content);
    FileData data = {{"stale"}};
    CapturedOutput captured;
    EXPECT_EQ(read_file(path, data, 3), c.long_row == 0);
    EXPECT_EQ(data, c.rows);
    std::string expected =
        "\n" + hyphens + "\t--- File " + path + "\n" + hyphens + c.listed_rows + hyphens;
    if (c.long_row == 0) {
      expected += "\n";
    } else {
      expected += "\n[ run         , ### ] ----------- : Unable to read file <" + path +
                  "> : Row#" + std::to_string(c.long_row) + " is longer than 3 bytes\n";
    }
    EXPECT_EQ(mask_line_numbers(captured.text()), expected);
  }
}

// Reading goes block by block: lines and fields that span two blocks stay whole.
TEST(ReadFile, LinesAcrossReadBlocksStayWhole) {
  // The content is 200007 bytes, and its last row, "c", has no newline, so it must be completed by
  // the end of the file.
  const std::string long_field(100000, 'x');
  const TempFolder folder;
  const std::string path =
      folder.write("reader.txt", "a " + long_field + " b\n" + long_field + "\nc");
  FileData data;
  CapturedOutput captured;
  ASSERT_TRUE(read_file(path, data));
  EXPECT_EQ(data, (FileData{{"a", long_field, "b"}, {long_field}, {"c"}}));
}

}  // namespace
}  // namespace tesselite
