#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "common/output_file.h"
#include "expect/expect.h"
#include "settings/row_selection.h"
#include "summary/summary.h"

namespace tesselite {

// The results table, for a spreadsheet: a header line, then one CSV line per input-words set,
// fields quoted as RFC 4180 says (a field with a comma, a quote or a line break in quotes,
// its quotes doubled; lines end with CR LF):
//   row,set,description_file,states_file,alphabet_file,transitions_file,input_words_file,
//   verdict,expected,met,time_used,space_used,stopped_by,reason
// A run gives its verdict, TM-Time and TM-Space used and what stopped it when it decided
// nothing; a set whose words were refused the verdict INVALID and the reason; each set of a
// row that cannot run no verdict and the row's reason. A reason of several lines is one field,
// its lines joined by " / ", so that every line of the table stays one set's. expected and met
// stand for a set that has an expectation, met true or false.
//
// The lines are in the order of the rows and sets whatever order the runs end in, as rows run
// as jobs do: a line waits until every line before it is written, the rows to come told by
// the selection. Any thread may write. A failed write ends the program as the summary's does.
class TableWriter {
 public:
  TableWriter() = default;
  // Writes the lines still waiting, those after a set that never ran, and closes the file.
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Opens `file_name_i` as SummaryWriter::open does (the file of standard output gets the
  // lines through the output of the thread that writes each, in its place) and writes the
  // header line. The rows to come are those of `rows_i` up to row `last_row_i`; the
  // expectations, when given, are those of the sets of rows that cannot run. False, with the
  // system's reason, when the file cannot be opened.
  bool open(const std::string& file_name_i, const RowSelection& rows_i, std::uint64_t last_row_i,
            const ExpectationBook* expectations_i, std::string& reason_o);
  bool is_open() const { return output_.fd >= 0 || output_.standard_output; }

  // REQUIRES: is_open().
  void write(const RunSummary& run_i);
  void write(const InvalidInputWords& invalid_i);
  void write(const RowFailure& row_i);

 private:
  // The line of set `set_no_i` of the row of `files_i`, up to its verdict.
  static std::string line_start(std::uint32_t row_i, std::uint32_t set_no_i,
                                const RowFiles& files_i, std::string_view input_words_file_i);
  // Writes the line of a set, once those before it are written, or keeps it until then.
  void add(std::uint32_t row_i, std::uint32_t set_no_i, std::size_t sets_i, std::string line_i);
  // The next row the selection runs after `row_i`; 0 when none.
  std::uint64_t next_row(std::uint64_t row_i) const;

  NamedOutput output_;
  std::string file_name_;
  RowSelection rows_;
  std::uint64_t last_row_ = 0;
  const ExpectationBook* expectations_ = nullptr;

  std::mutex mutex_;
  // The set whose line comes next: row 0 once the last row is written.
  std::uint64_t next_row_ = 0;
  std::uint64_t next_set_ = 1;
  // The lines that wait, by row and set, and the number of sets of their rows.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> waiting_;
  std::map<std::uint64_t, std::size_t> sets_;
};

}  // namespace tesselite
