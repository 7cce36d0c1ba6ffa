#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "table/table.h"
#include "temp_folder.h"

namespace tesselite {
namespace {

const std::string HEADER =
    "row,set,description_file,states_file,alphabet_file,transitions_file,input_words_file,"
    "verdict,expected,met,time_used,space_used,stopped_by,reason\r\n";

std::string whole_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A table in a folder of its own, of the rows `rows` selects among the first `last_row`.
class TableFile {
 public:
  explicit TableFile(const RowSelection& rows = {}, std::uint64_t last_row = 9,
                     const ExpectationBook* expectations = nullptr)
      : path_((folder_.path() / "t.csv").string()), writer_(std::make_unique<TableWriter>()) {
    std::string reason;
    EXPECT_TRUE(writer_->open(path_, rows, last_row, expectations, reason)) << reason;
  }
  TableWriter& writer() { return *writer_; }
  std::string text() const { return whole_file(path_); }
  // Closes the table, which writes out the lines still waiting.
  std::string closed_text() {
    writer_.reset();
    return text();
  }

 private:
  TempFolder folder_;
  std::string path_;
  std::unique_ptr<TableWriter> writer_;
};

const RowFiles FILES = {"m.dsc", "m.sta", "m.abt", "m.rul", {"w1.in", "w2.in"}};

RunSummary run(std::uint32_t row, std::uint32_t set, std::string_view verdict = "ACCEPTED") {
  RunSummary summary;
  summary.set = {row, true, &FILES, FILES.input_words_files[set - 1], {}, set};
  summary.verdict = verdict;
  summary.time_used = 10 * row + set;
  summary.space_used = 3;
  return summary;
}

std::string run_line(std::uint32_t row, std::uint32_t set) {
  return std::to_string(row) + "," + std::to_string(set) + ",m.dsc,m.sta,m.abt,m.rul,w" +
         std::to_string(set) + ".in,ACCEPTED,,," + std::to_string(10 * row + set) + ",3,,\r\n";
}

// Every kind of line, each field quoted where RFC 4180 says: a comma, a quote or a line break
// in it; a reason of several lines one field.
TEST(TableWriter, WritesALineOfEveryKindQuotedAsRfc4180Says) {
  TableFile table;
  const RowFiles one_set = {"m.dsc", "m.sta", "m.abt", "m.rul", {"w1.in"}};
  RunSummary undecided = run(1, 1, "UNDECIDED");
  undecided.set.files = &one_set;
  undecided.stopped_by = "configurations";
  undecided.expected = "ACCEPTED";
  table.writer().write(undecided);
  const RowFiles odd = {"a,b.dsc", "say \"s\".sta", "line\nbreak.abt", "r.rul", {"w.in"}};
  table.writer().write(InvalidInputWords{
      {2, false, &odd, "w.in", {}, 1}, "Tape#0 : \"x\", not an input", "", false});
  const RowFiles row_files = {"d", "s", "a", "r", {"i1", "i2"}};
  table.writer().write(RowFailure{3, &row_files, "Transitions file <r>\nRow#1 ---> Invalid"});
  EXPECT_EQ(
      table.text(),
      HEADER +
          "1,1,m.dsc,m.sta,m.abt,m.rul,w1.in,UNDECIDED,ACCEPTED,false,11,3,configurations,\r\n"
          "2,1,\"a,b.dsc\",\"say \"\"s\"\".sta\",\"line\nbreak.abt\",r.rul,w.in,INVALID,,,,,,"
          "\"Tape#0 : \"\"x\"\", not an input\"\r\n"
          "3,1,d,s,a,r,i1,,,,,,,Transitions file <r> / Row#1 ---> Invalid\r\n"
          "3,2,d,s,a,r,i2,,,,,,,Transitions file <r> / Row#1 ---> Invalid\r\n");
}

// Jobs end their runs out of turn: a line waits for the lines before it, the rows to come
// told by the selection; a row that fails after a set of it ran keeps that set's line.
TEST(TableWriter, WritesInRowOrderWhateverOrderTheRunsEndIn) {
  RowSelection odd_rows;
  odd_rows.shard_count = 2;  // rows 1, 3, 5, 7 of 7
  TableFile table(odd_rows, 7);
  table.writer().write(run(5, 1));
  table.writer().write(run(3, 2));
  EXPECT_EQ(table.text(), HEADER);
  table.writer().write(run(1, 1));
  EXPECT_EQ(table.text(), HEADER + run_line(1, 1));
  table.writer().write(RowFailure{1, &FILES, "out of memory"});
  const std::string failed = "1,2,m.dsc,m.sta,m.abt,m.rul,w2.in,,,,,,,out of memory\r\n";
  EXPECT_EQ(table.text(), HEADER + run_line(1, 1) + failed);
  table.writer().write(run(3, 1));
  EXPECT_EQ(table.text(),
            HEADER + run_line(1, 1) + failed + run_line(3, 1) + run_line(3, 2) + run_line(5, 1));
  // Set 2 of row 5 never ran (a signal came): row 7 waits for it until the table closes.
  table.writer().write(run(7, 1));
  table.writer().write(run(7, 2));
  EXPECT_EQ(table.closed_text(), HEADER + run_line(1, 1) + failed + run_line(3, 1) +
                                     run_line(3, 2) + run_line(5, 1) + run_line(7, 1) +
                                     run_line(7, 2));
}

// A row that cannot run meets none of its expectations, which its sets' lines name.
TEST(TableWriter, SetsOfARowThatCannotRunCarryTheirExpectations) {
  const ExpectationBook book({{1, 2, "REJECTED", 1}});
  TableFile table({}, 1, &book);
  table.writer().write(RowFailure{1, &FILES, "Unable to read states file <m.sta>"});
  EXPECT_EQ(table.text(), HEADER +
                              "1,1,m.dsc,m.sta,m.abt,m.rul,w1.in,,,,,,,Unable to read states "
                              "file <m.sta>\r\n"
                              "1,2,m.dsc,m.sta,m.abt,m.rul,w2.in,,REJECTED,false,,,,Unable to "
                              "read states file <m.sta>\r\n");
}

}  // namespace
}  // namespace tesselite
