/*
 * Turns the outcome of each input-words set into one CSV line and puts the lines out in row and
 * set order. Each write() builds its lines from line_start() and the append functions, then hands
 * them to add(), which holds a line back until its turn comes. The place reached and the waiting
 * lines are shared by the writing threads under mutex_. open() must succeed before the first
 * write(), and the destructor puts out what still waits.
 */
#include "table/table.h"

#include <unistd.h>

#include <algorithm>

#include "common/check.h"
#include "common/output.h"
#include "common/output_file.h"

namespace tesselite {

namespace {

// Fourteen columns: line_start() fills the first seven and each write() the other seven, so a
// column added here needs a field on every path.
constexpr std::string_view TABLE__HEADER =
    "row,set,description_file,states_file,alphabet_file,transitions_file,input_words_file,"
    "verdict,expected,met,time_used,space_used,stopped_by,reason\r\n";
constexpr std::string_view RECORD__END = "\r\n";
// What stands between the lines of a reason in its one field.
constexpr std::string_view REASON__LINE_BREAK = " / ";

// Appends `text_i` as one field after a comma, in quotes when it holds a comma, a quote or a
// line break.
void append_field(std::string& line_io, std::string_view text_i) {
  // The comma comes first, so the line must already hold its first field.
  line_io += ',';
  if (text_i.find_first_of(",\"\r\n") == std::string_view::npos) {
    line_io += text_i;
    return;
  }
  line_io += '"';
  for (const char c : text_i) {
    // A quote inside is doubled: a"b goes out as "a""b".
    if (c == '"') line_io += '"';
    line_io += c;
  }
  line_io += '"';
}

void append_number(std::string& line_io, std::uint64_t value_i) {
  line_io += ',';
  line_io += decimal(value_i).view();
}

// The fields from the expectation on: expected and met when the set has an expectation.
void append_expectation(std::string& line_io, std::string_view expected_i, bool met_i) {
  append_field(line_io, expected_i);
  // Without an expectation both fields stay empty, and met_i is ignored.
  append_field(line_io, expected_i.empty() ? "" : met_i ? "true" : "false");
}

void append_reason(std::string& line_io, std::string_view message_i) {
  std::string reason;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(message_i.find('\n', start), message_i.size());
    // start is 0 only for the first line, even an empty one, so two lines a and b become "a / b"
    // with no separator in front.
    if (start > 0) reason += REASON__LINE_BREAK;
    reason += message_i.substr(start, end - start);
    if (end == message_i.size()) break;
    start = end + 1;
  }
  append_field(line_io, reason);
}

}  // namespace

TableWriter::~TableWriter() {
  if (!is_open()) return;
  // The map is sorted by row and set, so these lines keep their order, with gaps where sets never
  // ran. No lock is taken here: no thread may still be writing.
  for (const auto& [set, line] : waiting_) write_named_output(output_, line, file_name_);
  if (output_.fd >= 0) ::close(output_.fd);
}

bool TableWriter::open(const std::string& file_name_i, const RowSelection& rows_i,
                       std::uint64_t last_row_i, const ExpectationBook* expectations_i,
                       std::string& reason_o) {
  TM_ASSERT(!is_open());
  if (!open_named_output(file_name_i, output_, reason_o)) return false;
  file_name_ = file_name_i;
  rows_ = rows_i;
  last_row_ = last_row_i;
  expectations_ = expectations_i;
  // next_row() reads rows_ and last_row_, so both are set before this call.
  next_row_ = next_row(0);
  write_named_output(output_, TABLE__HEADER, file_name_);
  return true;
}

void TableWriter::write(const RunSummary& run_i) {
  const InputWordsSet& set = run_i.set;
  std::string line = line_start(set.machine, set.set_no, *set.files, set.input_words_file);
  append_field(line, run_i.verdict);
  append_expectation(line, run_i.expected, run_i.met);
  append_number(line, run_i.time_used);
  append_number(line, run_i.space_used);
  append_field(line, run_i.stopped_by);
  append_field(line, "");
  add(set.machine, set.set_no, set.files->input_words_files.size(), std::move(line));
}

void TableWriter::write(const InvalidInputWords& invalid_i) {
  const InputWordsSet& set = invalid_i.set;
  std::string line = line_start(set.machine, set.set_no, *set.files, set.input_words_file);
  append_field(line, "INVALID");
  append_expectation(line, invalid_i.expected, invalid_i.met);
  // Three commas leave time_used, space_used and stopped_by empty; append_reason() brings the
  // comma of the last field.
  line += ",,,";
  append_reason(line, invalid_i.message);
  add(set.machine, set.set_no, set.files->input_words_files.size(), std::move(line));
}

void TableWriter::write(const RowFailure& row_i) {
  TM_ASSERT(row_i.files != nullptr);
  const std::vector<std::string>& sets = row_i.files->input_words_files;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const std::uint32_t set_no = std::uint32_t(k + 1);
    std::string line = line_start(row_i.machine, set_no, *row_i.files, sets[k]);
    append_field(line, "");
    const Expectation* expectation =
        expectations_ == nullptr ? nullptr : expectations_->find(row_i.machine, set_no);
    // met is false whatever was expected, as the set gets no verdict here.
    append_expectation(line, expectation == nullptr ? "" : expectation->verdict, false);
    line += ",,,";
    append_reason(line, row_i.message);
    add(row_i.machine, set_no, sets.size(), std::move(line));
  }
}

std::string TableWriter::line_start(std::uint32_t row_i, std::uint32_t set_no_i,
                                    const RowFiles& files_i, std::string_view input_words_file_i) {
  TM_ASSERT(set_no_i > 0 && "the run numbers its sets from 1");
  std::string line(decimal(row_i).view());
  append_number(line, set_no_i);
  append_field(line, files_i.description_file);
  append_field(line, files_i.states_file);
  append_field(line, files_i.alphabet_file);
  append_field(line, files_i.transitions_file);
  append_field(line, input_words_file_i);
  return line;
}

void TableWriter::add(std::uint32_t row_i, std::uint32_t set_no_i, std::size_t sets_i,
                      std::string line_i) {
  TM_ASSERT(is_open());
  line_i += RECORD__END;
  // The output of a thread is put in order with the others'.
  if (output_.standard_output) {
    write_named_output(output_, line_i, file_name_);
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  // A set written already, before its row failed, keeps its line.
  if (next_row_ == 0 || row_i < next_row_ || (row_i == next_row_ && set_no_i < next_set_)) return;
  // A second line for a set that already waits is dropped; the first one stays.
  waiting_.try_emplace({row_i, set_no_i}, std::move(line_i));
  sets_[row_i] = sets_i;
  // With rows 1 and 3 selected and two sets in row 1, a line for row 3, set 1 that comes first
  // waits; row 1, set 1 goes out at once, and row 1, set 2 then releases the waiting line too.
  for (;;) {
    const auto next = waiting_.find({next_row_, next_set_});
    if (next == waiting_.end()) break;
    write_named_output(output_, next->second, file_name_);
    waiting_.erase(next);
    if (++next_set_ <= sets_[next_row_]) continue;
    sets_.erase(next_row_);
    // After the last row this gives 0, a row no waiting line has, so the loop ends.
    next_row_ = next_row(next_row_);
    next_set_ = 1;
  }
}

std::uint64_t TableWriter::next_row(std::uint64_t row_i) const {
  for (std::uint64_t row = row_i + 1; row <= last_row_; ++row) {
    if (rows_.selects(row)) return row;
  }
  return 0;
}

}  // namespace tesselite
