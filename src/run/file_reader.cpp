#include "run/file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "run";
constexpr std::string_view HYPHENS_LINE = "\t-----------------------";
// Bytes asked of the file at a time; a signal is heeded between two full blocks, so a
// huge file does not hold up the end of the program.
constexpr std::size_t READ__BLOCK_BYTES = std::size_t(1) << 16;

bool is_field_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Calls `visit` with each field of `line`, in order.
template <typename Visit>
void for_each_field(std::string_view line, Visit visit) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && is_field_separator(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !is_field_separator(line[pos])) ++pos;
    // A line of millions of fields takes a while.
    exit_if_interrupted();
    if (pos > start) visit(line.substr(start, pos - start));
  }
}

// The number of fields of `line` and their bytes in all.
struct LineSize {
  std::size_t fields = 0;
  std::size_t bytes = 0;
};

LineSize size_of_line(std::string_view line) {
  LineSize size;
  for_each_field(line, [&size](std::string_view f) {
    ++size.fields;
    size.bytes += f.size();
  });
  return size;
}

// The fields of `line`, of `size_i`, which a first pass counted, so that a line of a hundred
// million fields fills its row without growing it step by step.
FileRow fields_of_line(std::string_view line, const LineSize& size_i) {
  FileRow row;
  row.reserve(size_i.fields, size_i.bytes);
  for_each_field(line, [&](std::string_view f) { row.push_back(f); });
  return row;
}

// Opens for reading; -1 when the file cannot be opened.
int open_file(const std::string& filename_i) {
  // A name with a NUL byte would open the file named by its part before the NUL.
  if (filename_i.empty() || filename_i.find('\0') != std::string::npos) return -1;
  for (;;) {
    const int fd = ::open(filename_i.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
    if (interrupted()) exit_after_interrupt();
  }
}

// Closes a file descriptor when it goes out of scope.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// Reads the next block of `fd` into `block_o`, of READ__BLOCK_BYTES, again after a signal
// that does not end the program: the bytes read, 0 at the end, less than 0 on an error.
ssize_t read_block(int fd, char* block_o) {
  for (;;) {
    const ssize_t got = ::read(fd, block_o, READ__BLOCK_BYTES);
    if (got >= 0 || errno != EINTR) return got;
    if (interrupted()) exit_after_interrupt();
  }
}

void add_row(std::string_view line, const LineSize& size_i, FileData& rows_io) {
  const FileRow& row = rows_io.emplace_back(fields_of_line(line, size_i));
  Output& o = out();
  o << "\t  Row#" << field(decimal(rows_io.size()).view(), 3) << " ---> ";
  for (std::string_view f : row) {
    exit_if_interrupted();
    o << f << ' ';
  }
  o << line_end;
}

// How reading a file ended; for a line too long or a definition too large, the rows read
// whole before it; for a read error, the system's error number.
struct ReadResult {
  enum Outcome { read, line_too_long, too_large, out_of_memory, read_error } outcome;
  std::size_t rows;
  int error = 0;
};

// What the rows of one file take of a definition's budget: all of it is given back unless
// the file is kept.
class RowCharges {
 public:
  explicit RowCharges(const DefinitionCharge* charge_i) : charge_(charge_i) {}
  ~RowCharges() {
    if (charge_ != nullptr) charge_->budget->give_back(taken_);
  }
  RowCharges(const RowCharges&) = delete;
  RowCharges& operator=(const RowCharges&) = delete;

  // False when the row would take more than is left.
  bool take(const LineSize& size_i) {
    if (charge_ == nullptr) return true;
    const std::uint64_t cost = DefinitionBudget::cost(charge_->cost, size_i.fields, size_i.bytes);
    if (!charge_->budget->take(cost)) return false;
    taken_ += cost;
    return true;
  }
  void keep() { taken_ = 0; }

 private:
  const DefinitionCharge* charge_;
  std::uint64_t taken_ = 0;
};

// Reads and lists the rows of `fd`, charging each to `charge_i` when there is one; on
// success they replace `file_data_o`. A read error (a failing disk, a folder) makes the file
// unreadable: it is never taken for its end. Whatever was read is released before returning.
ReadResult read_rows(int fd, std::size_t max_line_bytes_i, const DefinitionCharge* charge_i,
                     FileData& file_data_o) {
  try {
    RowCharges charges(charge_i);
    FileData rows;
    // Charges a row, then adds it; false when it is not added.
    const auto add_charged_row = [&charges, &rows](std::string_view line_i) {
      const LineSize size = size_of_line(line_i);
      if (!charges.take(size)) return false;
      add_row(line_i, size, rows);
      return true;
    };
    // The line is reused from row to row, keeping its capacity.
    std::string line;
    const auto block = std::make_unique<char[]>(READ__BLOCK_BYTES);
    for (;;) {
      const ssize_t got = read_block(fd, block.get());
      if (got < 0) return {ReadResult::read_error, rows.size(), errno};
      if (got == 0) break;
      std::string_view rest(block.get(), std::size_t(got));
      while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        const std::string_view piece = rest.substr(0, newline);
        if (piece.size() > max_line_bytes_i - line.size()) {
          return {ReadResult::line_too_long, rows.size()};
        }
        line.append(piece);
        if (newline == std::string_view::npos) break;
        if (!add_charged_row(line)) return {ReadResult::too_large, rows.size()};
        line.clear();
        rest.remove_prefix(newline + 1);
      }
      if (std::size_t(got) == READ__BLOCK_BYTES && interrupted()) exit_after_interrupt();
    }
    // The last line needs no newline; a newline at the very end starts no row.
    if (!line.empty() && !add_charged_row(line)) return {ReadResult::too_large, rows.size()};
    charges.keep();
    file_data_o = std::move(rows);
    return {ReadResult::read, file_data_o.size()};
  } catch (const std::bad_alloc&) {
    return {ReadResult::out_of_memory, 0};
  }
}

// Reads `fd` as read_rows does, giving `visit_i` the number of fields of each row instead of
// keeping them; false at a read error, a line too long or the first visit that returns false.
bool scan_rows(int fd, const RowVisit& visit_i, std::size_t max_line_bytes_i) {
  const auto block = std::make_unique_for_overwrite<char[]>(READ__BLOCK_BYTES);
  // The line in hand: its bytes, its fields and their bytes, and whether its last byte is
  // part of a field.
  std::size_t line_bytes = 0;
  std::size_t fields = 0;
  std::size_t field_bytes = 0;
  bool in_field = false;
  for (;;) {
    const ssize_t got = read_block(fd, block.get());
    if (got < 0) return false;
    if (got == 0) break;
    for (const char c : std::string_view(block.get(), std::size_t(got))) {
      if (c == '\n') {
        if (!visit_i(fields, field_bytes)) return false;
        line_bytes = 0;
        fields = 0;
        field_bytes = 0;
        in_field = false;
      } else {
        if (++line_bytes > max_line_bytes_i) return false;
        const bool separator = is_field_separator(c);
        if (!separator && !in_field) ++fields;
        if (!separator) ++field_bytes;
        in_field = !separator;
      }
    }
    if (std::size_t(got) == READ__BLOCK_BYTES && interrupted()) exit_after_interrupt();
  }
  // The last line needs no newline; a newline at the very end starts no row.
  return line_bytes == 0 || visit_i(fields, field_bytes);
}

// read_file, with the rows charged to `charge_i` when there is one.
bool read_charged_file(const std::string& filename_i, FileData& file_data_o,
                       std::size_t max_line_bytes_i, const DefinitionCharge* charge_i) {
  const int fd = open_file(filename_i);
  Output& o = out();
  if (fd < 0) {
    o << line_end;
    REPORT(open_failure, "Unable to open file <" + filename_i + ">");
    return false;
  }
  const FileCloser closer(fd);

  o << line_end;
  o << HYPHENS_LINE << line_end;
  o << "\t--- File " << filename_i << line_end;
  o << HYPHENS_LINE << line_end;

  const ReadResult result = read_rows(fd, max_line_bytes_i, charge_i, file_data_o);
  o << HYPHENS_LINE << line_end;
  if (result.outcome == ReadResult::line_too_long) {
    REPORT_AFTER_BLANK_LINE(open_failure, "Unable to read file <" + filename_i + "> : Row#" +
                                              to_text(result.rows + 1) + " is longer than " +
                                              to_text(max_line_bytes_i) + " bytes");
    return false;
  }
  if (result.outcome == ReadResult::too_large) {
    REPORT_AFTER_BLANK_LINE(open_failure, "Unable to read file <" + filename_i + "> : limit of " +
                                              to_text(charge_i->budget->limit()) +
                                              " bytes held by the definition reached (" +
                                              std::string(DEFINITION_LIMIT__SETTING) + ")");
    return false;
  }
  if (result.outcome == ReadResult::out_of_memory) {
    REPORT_AFTER_BLANK_LINE(open_failure,
                            "Unable to read file <" + filename_i + "> : out of memory");
    return false;
  }
  if (result.outcome == ReadResult::read_error) {
    REPORT_AFTER_BLANK_LINE(
        open_failure, "Unable to read file <" + filename_i + "> : " + std::strerror(result.error));
    return false;
  }
  o << line_end;
  return true;
}

}  // namespace

bool read_file(const std::string& filename_i, FileData& file_data_o, std::size_t max_line_bytes_i) {
  return read_charged_file(filename_i, file_data_o, max_line_bytes_i, nullptr);
}

bool read_file(const std::string& filename_i, FileData& file_data_o,
               const DefinitionCharge& charge_i) {
  return read_charged_file(filename_i, file_data_o, MAX__LINE_BYTES, &charge_i);
}

bool scan_file(const std::string& filename_i, const RowVisit& visit_i,
               std::size_t max_line_bytes_i) {
  const int fd = open_file(filename_i);
  if (fd < 0) return false;
  const FileCloser closer(fd);
  return scan_rows(fd, visit_i, max_line_bytes_i);
}

}  // namespace tesselite
