/*
 * Loads the metafile into a table shared by the whole program and echoes the selected rows.
 * Reading comes first, then a check of every row, and only then the echo, so one faulty row
 * rejects the whole metafile even when the selection leaves that row out. Code that runs rows or
 * echoes them indexes fields without checking again, so it relies on read_metafile having returned
 * true.
 */
#include "run/metafile.h"

#include <cstddef>

#include "common/check.h"
#include "common/margins.h"
#include "common/message.h"
#include "common/output.h"
#include "run/file_reader.h"

namespace tesselite {

FileData& metafile_data_s = *new FileData;
std::string metafile_name_s;

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "run";

// The width of the longest label of the echo, "Input words files names".
constexpr std::size_t METAFILE__LABEL_WIDTH = 23;

// Returns the message of the first faulty row, or an empty text when every row is sound.
std::string first_row_fault() {
  const std::string file = "Metafile <" + metafile_name_s + ">, Row#";
  for (std::size_t i = 0; i < metafile_data_s.size(); ++i) {
    const FileRow& row = metafile_data_s[i];
    for (std::size_t j = 0; j < row.size(); ++j) TM_ASSERT(!metafile_data_s[i][j].empty());
    // Tested before the field count so that an empty row gets its own message; the loop above
    // passes over it.
    if (row.empty()) return file + to_text(i + 1) + " is empty";
    // Must precede the tapes test, which indexes the row: a row of 5 fields stops here, as 6 are
    // needed.
    if (row.size() < METAFILE__MIN_FIELDS) {
      return file + to_text(i + 1) + " ---> illegal number of fields : " + to_text(row.size()) +
             "; MIN ALLOWED = " + to_text(METAFILE__MIN_FIELDS);
    }
    // Only the form is checked: "2x" or "-1" rejects the metafile, while "0" or a number beyond 32
    // bits passes and fails just its own row, in Run::set_number_of_tapes.
    if (!is_decimal(row[METAFILE__TAPES])) {
      return file + to_text(i + 1) + " ---> non-numeric Number-Of-Tapes: <" +
             std::string(row[METAFILE__TAPES]) + ">";
    }
  }
  return {};
}

void show_label_line(std::string_view label, std::string_view value) {
  out() << MARGIN__6 << left_field(label, METAFILE__LABEL_WIDTH) << " : " << value << line_end;
}

}  // namespace

bool is_decimal(std::string_view text_i) {
  // Without this, empty text would pass the loop and count as a number.
  if (text_i.empty()) return false;
  for (char c : text_i) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool read_metafile(const std::string& metafile_name_i, const RowSelection& rows_i, bool echo_i,
                   JobThreads* threads_i) {
  // Set before reading, as the fault messages take the name from here.
  metafile_name_s = metafile_name_i;
  const bool read = threads_i != nullptr
                        ? read_file_in_parts(metafile_name_s, metafile_data_s, *threads_i)
                        : read_file(metafile_name_s, metafile_data_s);
  if (!read) {
    TM_ASSERT(metafile_data_s.empty());
    REPORT_AFTER_BLANK_LINE(fatal, "Unable to read metafile <" + metafile_name_s + ">");
    return false;
  }

  std::string fault;
  // first_row_fault finds nothing wrong in a table without rows, so that case is caught here.
  if (metafile_data_s.empty()) {
    fault = "Metafile <" + metafile_name_s + "> is empty";
  } else {
    fault = first_row_fault();
  }
  if (!fault.empty()) {
    REPORT_AFTER_BLANK_LINE(fatal, fault);
    metafile_data_s.clear();
    return false;
  }

  if (echo_i) show_metafile_data(rows_i);
  return true;
}

void show_metafile_data(const RowSelection& rows_i) {
  Output& o = out();
  o << MARGIN__3 << "========== Data selected from Metafile " << metafile_name_s
    << " ==========" << line_end;
  for (std::size_t i = 0; i < metafile_data_s.size(); ++i) {
    // Selections count rows from 1, the table from 0.
    if (!rows_i.selects(i + 1)) continue;
    const FileRow& row = metafile_data_s[i];
    o << MARGIN__5 << "---------- Nondeterministic Turing Machine# " << (i + 1) << " ----------"
      << line_end;
    show_label_line("Description file name", row[METAFILE__DESCR]);
    show_label_line("Number of tapes", row[METAFILE__TAPES]);
    show_label_line("States file name", row[METAFILE__STATES]);
    show_label_line("Alphabet file name", row[METAFILE__ALPHABET]);
    show_label_line("Transitions file name", row[METAFILE__TRANSITIONS]);
    std::string names;
    for (std::size_t j = METAFILE__FIRST_INPUT_WORDS; j < row.size(); ++j) (names += row[j]) += ' ';
    show_label_line("Input words files names", names);
    o << line_end;
  }
}

}  // namespace tesselite
