#include "run/file_reader.h"

#include <fstream>
#include <string_view>

#include "common/message.h"
#include "common/output.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "run";
constexpr std::string_view HYPHENS_LINE = "\t-----------------------";

bool is_field_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Appends the fields of `line` to `row_o`.
void split_fields(std::string_view line, FileRow& row_o) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && is_field_separator(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !is_field_separator(line[pos])) ++pos;
    if (pos > start) row_o.emplace_back(line.substr(start, pos - start));
  }
}

}  // namespace

bool read_file(const std::string& filename_i, FileData& file_data_o) {
  std::ifstream file;
  // A name with a NUL byte would open the file named by its part before the NUL.
  const bool nameable = !filename_i.empty() && filename_i.find('\0') == std::string::npos;
  if (nameable) file.open(filename_i, std::ios::in | std::ios::binary);
  Output& o = out();
  if (!file.is_open()) {
    o << line_end;
    REPORT(open_failure, "Unable to open file <" + filename_i + ">");
    return false;
  }

  o << line_end;
  o << HYPHENS_LINE << line_end;
  o << "\t--- File " << filename_i << line_end;
  o << HYPHENS_LINE << line_end;

  file_data_o.clear();
  std::string line;
  std::size_t row_no = 0;
  // A read error ends the file as its end would: the rows read so far stand.
  while (std::getline(file, line)) {
    FileRow& row = file_data_o.emplace_back();
    split_fields(line, row);
    o << "\t  Row#" << field(decimal(++row_no).view(), 3) << " ---> ";
    for (const std::string& f : row) o << f << ' ';
    o << line_end;
  }

  o << HYPHENS_LINE << line_end;
  o << line_end;
  return true;
}

}  // namespace tesselite
