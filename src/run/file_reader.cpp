#include "run/file_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "common/compat.h"
#include "common/error_text.h"
#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "jobs/job_threads.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "run";
constexpr std::string_view HYPHENS_LINE = "\t-----------------------";
// Bytes asked of the file at a time; a signal is heeded between two full blocks, so a
// huge file does not hold up the end of the program.
constexpr std::size_t READ__BLOCK_BYTES = std::size_t(1) << 16;
// A file read in parts on several threads: at least this large, in parts of about this many
// bytes; a line longer than PART__MOST_LINE_BYTES, rare in such files, has it read at once, as
// does a file so large that holding its bytes and its listing whole would weigh.
constexpr std::size_t PARTS__LEAST_BYTES = std::size_t(1) << 16;
constexpr std::size_t PARTS__MOST_BYTES = std::size_t(1) << 28;
constexpr std::size_t PART__BYTES = std::size_t(1) << 14;
constexpr std::size_t PART__MOST_LINE_BYTES = std::size_t(1) << 16;

// The bytes that separate fields: blanks, tabs, line ends and the other white space.
constexpr auto FIELD_SEPARATORS = [] {
  struct Table {
    bool is[256] = {};
  } table;
  for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'})
    table.is[static_cast<unsigned char>(c)] = true;
  return table;
}();

// How long a wait for input lasts before the signal is looked at again: the signal comes to
// the main thread only, and a job's thread would not see it end the wait.
constexpr int WAIT__STEP_MILLISECONDS = 100;

// Waits until `fd` has bytes to read, its writers are gone or it fails, which the next read
// then tells.
void wait_readable(int fd) {
  pollfd readable = {fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&readable, 1, WAIT__STEP_MILLISECONDS);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
    if (interrupted()) exit_after_interrupt();
  }
}

// Opens for reading; -1 when the file cannot be opened. Nothing blocks: a FIFO opens before
// it has a writer, and is waited for until one writes or goes; a terminal or a pipe is waited
// for at each read (read_block).
int open_file(const std::string& filename_i) {
  // A name with a NUL byte would open the file named by its part before the NUL.
  if (filename_i.empty() || filename_i.find('\0') != std::string::npos) return -1;
  for (;;) {
    const int fd = ::open(filename_i.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      struct stat identity {};
      // Read before a writer came, a FIFO would seem empty.
      if (::fstat(fd, &identity) == 0 && S_ISFIFO(identity.st_mode)) wait_readable(fd);
      return fd;
    }
    if (errno != EINTR) return fd;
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
// that does not end the program and once a file with nothing to read yet has some: the bytes
// read, 0 at the end, less than 0 on an error.
ssize_t read_block(int fd, char* block_o) {
  for (;;) {
    const ssize_t got = ::read(fd, block_o, READ__BLOCK_BYTES);
    if (got >= 0) return got;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_readable(fd);
    } else if (errno != EINTR) {
      return got;
    } else if (interrupted()) {
      exit_after_interrupt();
    }
  }
}

// Lists row `number_i` of a file; `between_blocks_i`, when given, is called between the
// blocks of a long row.
void list_row(const FileRow& row_i, std::size_t number_i,
              void (*between_blocks_i)() = exit_if_interrupted) {
  Output& o = out();
  o << "\t  Row#" << field(decimal(number_i).view(), 3) << " ---> ";
  o.write_fields(row_i, between_blocks_i);
  o << line_end;
}

// What the rows of one file take of a definition's budget, when they are charged to one:
// all of it is given back unless the file is kept.
class RowCharges {
 public:
  explicit RowCharges(const DefinitionCharge* charge_i) : charge_(charge_i) {}
  ~RowCharges() {
    if (charge_ != nullptr) charge_->budget->give_back(taken_);
  }
  RowCharges(const RowCharges&) = delete;
  RowCharges& operator=(const RowCharges&) = delete;

  // False when the row would take more than is left.
  bool take(const FileRow& row_i) {
    if (charge_ == nullptr) return true;
    const std::uint64_t cost = DefinitionBudget::cost(charge_->cost, row_i.size(), row_i.bytes());
    if (!charge_->budget->take(cost)) return false;
    taken_ += cost;
    return true;
  }
  void keep() { taken_ = 0; }

 private:
  const DefinitionCharge* charge_;
  std::uint64_t taken_ = 0;
};

// Adds and lists a row, once it is charged; false when it is not added.
bool add_row(std::string_view line, RowCharges& charges_io, FileData& rows_io) {
  // A line of millions of fields takes a while.
  FileRow row = FileRow::of_line(line, FIELD_SEPARATORS.is, exit_if_interrupted);
  if (!charges_io.take(row)) return false;
  const FileRow& added = rows_io.emplace_back(std::move(row));
  list_row(added, rows_io.size());
  exit_if_interrupted();
  return true;
}

void list_file_head(const std::string& filename_i) {
  Output& o = out();
  o << line_end;
  o << HYPHENS_LINE << line_end;
  o << "\t--- File " << filename_i << line_end;
  o << HYPHENS_LINE << line_end;
}

// How reading a file ended; for a line too long or a definition too large, the rows read
// whole before it; for a read error, the system's error number.
struct ReadResult {
  enum Outcome { read, line_too_long, too_large, out_of_memory, read_error } outcome;
  std::size_t rows;
  int error = 0;
};

// Reads and lists the rows of `fd`, charging each to `charge_i` when there is one; on
// success they replace `file_data_o`. A read error (a failing disk, a folder) makes the file
// unreadable: it is never taken for its end. Whatever was read is released before returning.
ReadResult read_rows(int fd, std::size_t max_line_bytes_i, const DefinitionCharge* charge_i,
                     FileData& file_data_o) {
  try {
    RowCharges charges(charge_i);
    FileData rows;
    // The line is reused from row to row, keeping its capacity.
    std::string line;
    const auto block = make_unique_for_overwrite<char[]>(READ__BLOCK_BYTES);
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
        if (!add_row(line, charges, rows)) return {ReadResult::too_large, rows.size()};
        line.clear();
        rest.remove_prefix(newline + 1);
      }
      if (std::size_t(got) == READ__BLOCK_BYTES && interrupted()) exit_after_interrupt();
    }
    // The last line needs no newline; a newline at the very end starts no row.
    if (!line.empty() && !add_row(line, charges, rows)) {
      return {ReadResult::too_large, rows.size()};
    }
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
  const auto block = make_unique_for_overwrite<char[]>(READ__BLOCK_BYTES);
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
        const bool separator = FIELD_SEPARATORS.is[(unsigned char)c];
        if (!separator && !in_field) ++fields;
        field_bytes += !separator;
        in_field = !separator;
      }
    }
    if (std::size_t(got) == READ__BLOCK_BYTES && interrupted()) exit_after_interrupt();
  }
  // The last line needs no newline; a newline at the very end starts no row.
  return line_bytes == 0 || visit_i(fields, field_bytes);
}

// The message line of a file that passes its definition's bound.
void report_too_large(const std::string& filename_i, const DefinitionCharge& charge_i) {
  REPORT_AFTER_BLANK_LINE(open_failure, "Unable to read file <" + filename_i + "> : limit of " +
                                            to_text(charge_i.budget->limit()) +
                                            " bytes held by the definition reached (" +
                                            std::string(DEFINITION_LIMIT__SETTING) + ")");
}

// A file read in parts: its bytes, and where each part starts, in bytes and in rows.
struct FileParts {
  std::string bytes;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> first_rows;
  std::size_t rows = 0;
};

// Reads the whole regular file `fd` of `size_i` bytes; false when it cannot, or it has grown.
bool read_whole(int fd, std::size_t size_i, std::string& bytes_o) {
  bytes_o.resize(size_i + 1);
  std::size_t got = 0;
  for (;;) {
    const ssize_t read = ::read(fd, bytes_o.data() + got, bytes_o.size() - got);
    if (read < 0 && errno == EINTR) {
      if (interrupted()) exit_after_interrupt();
      continue;
    }
    if (read < 0 || got + std::size_t(read) > size_i) return false;
    if (read == 0) break;
    got += std::size_t(read);
  }
  bytes_o.resize(got);
  return true;
}

// Splits `parts_io.bytes` into about `count_i` parts of whole lines.
void split_into_parts(FileParts& parts_io, std::size_t count_i) {
  const std::string_view bytes = parts_io.bytes;
  std::size_t start = 0;
  for (std::size_t k = 1; k <= count_i && start < bytes.size(); ++k) {
    std::size_t end = bytes.size();
    if (k < count_i) {
      const std::size_t newline = bytes.find('\n', std::max(start, bytes.size() * k / count_i));
      end = newline == std::string_view::npos ? bytes.size() : newline + 1;
    }
    parts_io.starts.push_back(start);
    parts_io.first_rows.push_back(parts_io.rows);
    parts_io.rows += std::size_t(std::count(bytes.begin() + std::ptrdiff_t(start),
                                            bytes.begin() + std::ptrdiff_t(end), '\n'));
    start = end;
  }
  parts_io.starts.push_back(bytes.size());
  // The last line needs no newline; a newline at the very end starts no row.
  if (!bytes.empty() && bytes.back() != '\n') ++parts_io.rows;
}

// Splits and lists the rows of part `k_i` into `rows_o` and `listing_o`, listed with
// alignment `align_i`; false at a line longer than PART__MOST_LINE_BYTES.
bool read_part(const FileParts& parts_i, std::size_t k_i, Align align_i, FileData& rows_o,
               std::string& listing_o) {
  // Each thread lists into a buffer of its own, kept from part to part.
  thread_local std::string text;
  thread_local Output lister(&text);
  const OutputRedirect redirect(lister);
  lister.set_align(align_i);
  std::string_view rest =
      std::string_view(parts_i.bytes)
          .substr(parts_i.starts[k_i], parts_i.starts[k_i + 1] - parts_i.starts[k_i]);
  std::size_t row = parts_i.first_rows[k_i];
  bool sound = true;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    if (line.size() > PART__MOST_LINE_BYTES) {
      sound = false;
      break;
    }
    rows_o[row] = FileRow::of_line(line, FIELD_SEPARATORS.is);
    list_row(rows_o[row], row + 1, nullptr);
    ++row;
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
  }
  lister.flush();
  listing_o = std::move(text);
  text.clear();
  return sound;
}

}  // namespace

bool read_file_in_parts(const std::string& filename_i, FileData& file_data_o,
                        JobThreads& threads_i) {
  const auto read_at_once = [&] { return read_file(filename_i, file_data_o); };
  FileParts parts;
  {
    const int fd = open_file(filename_i);
    if (fd < 0) return read_at_once();
    const FileCloser closer(fd);
    struct stat identity {};
    if (::fstat(fd, &identity) != 0 || !S_ISREG(identity.st_mode) ||
        std::size_t(identity.st_size) < PARTS__LEAST_BYTES ||
        std::size_t(identity.st_size) > PARTS__MOST_BYTES) {
      return read_at_once();
    }
    try {
      if (!read_whole(fd, std::size_t(identity.st_size), parts.bytes)) return read_at_once();
    } catch (const std::bad_alloc&) {
      return read_at_once();
    }
  }
  const std::size_t count = std::clamp<std::size_t>(parts.bytes.size() / PART__BYTES, 1,
                                                    std::size_t(8) * threads_i.size());
  FileData rows;
  std::vector<std::string> listings;
  try {
    split_into_parts(parts, count);
    rows.resize(parts.rows);
    listings.resize(parts.starts.size() - 1);
  } catch (const std::bad_alloc&) {
    return read_at_once();
  }
  const Align align = out().align();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> sound{true};
  threads_i.run([&] {
    for (std::size_t k = next++; k < listings.size(); k = next++) {
      try {
        if (!read_part(parts, k, align, rows, listings[k])) sound = false;
      } catch (const std::bad_alloc&) {
        sound = false;
      }
    }
  });
  // Whatever read_at_once would report, it reports; the listing is written only once whole.
  if (!sound) return read_at_once();
  Output& o = out();
  list_file_head(filename_i);
  for (const std::string& listing : listings) o.write_through(listing);
  o << HYPHENS_LINE << line_end;
  o << line_end;
  file_data_o = std::move(rows);
  exit_if_interrupted();
  return true;
}

bool read_file(const std::string& filename_i, SharedRows& rows_o, std::size_t max_line_bytes_i,
               FileCache* cache_io, const DefinitionCharge* charge_i,
               std::uint64_t* kept_version_o) {
  Output& o = out();
  std::uint64_t version = 0;
  if (kept_version_o != nullptr) *kept_version_o = 0;
  if (cache_io != nullptr) {
    if (const SharedRows* kept = cache_io->find(filename_i, version)) {
      const FileData* rows = kept->get();
      list_file_head(filename_i);
      // Rows kept from an earlier read are charged as if read again.
      RowCharges charges(charge_i);
      for (std::size_t k = 0; k < rows->size(); ++k) {
        if (!charges.take((*rows)[k])) {
          o << HYPHENS_LINE << line_end;
          report_too_large(filename_i, *charge_i);
          return false;
        }
        list_row((*rows)[k], k + 1);
      }
      charges.keep();
      o << HYPHENS_LINE << line_end;
      o << line_end;
      rows_o = *kept;
      if (kept_version_o != nullptr) *kept_version_o = version;
      return true;
    }
  }
  const timespec read_start = cache_io != nullptr ? FileCache::now() : timespec{};
  const int fd = open_file(filename_i);
  if (fd < 0) {
    o << line_end;
    REPORT(open_failure, "Unable to open file <" + filename_i + ">");
    return false;
  }
  const FileCloser closer(fd);
  // Taken before reading, so that a change while reading shows at the next check.
  struct stat identity {};
  const bool keeping =
      cache_io != nullptr && cache_io->wants(filename_i) && ::fstat(fd, &identity) == 0;

  list_file_head(filename_i);

  FileData file_data;
  ReadResult result = read_rows(fd, max_line_bytes_i, charge_i, file_data);
  // Not a const object: a read that nothing else holds may be taken over whole.
  std::shared_ptr<FileData> rows;
  if (result.outcome == ReadResult::read) {
    try {
      rows = std::make_shared<FileData>(std::move(file_data));
    } catch (const std::bad_alloc&) {
      result = {ReadResult::out_of_memory, 0};
    }
  }
  o << HYPHENS_LINE << line_end;
  if (result.outcome == ReadResult::line_too_long) {
    REPORT_AFTER_BLANK_LINE(open_failure, "Unable to read file <" + filename_i + "> : Row#" +
                                              to_text(result.rows + 1) + " is longer than " +
                                              to_text(max_line_bytes_i) + " bytes");
    return false;
  }
  if (result.outcome == ReadResult::too_large) {
    report_too_large(filename_i, *charge_i);
    return false;
  }
  if (result.outcome == ReadResult::out_of_memory) {
    REPORT_AFTER_BLANK_LINE(open_failure,
                            "Unable to read file <" + filename_i + "> : out of memory");
    return false;
  }
  if (result.outcome == ReadResult::read_error) {
    REPORT_AFTER_BLANK_LINE(
        open_failure, "Unable to read file <" + filename_i + "> : " + error_text(result.error));
    return false;
  }
  if (keeping) version = cache_io->keep(filename_i, identity, read_start, rows);
  if (kept_version_o != nullptr) *kept_version_o = version;
  rows_o = std::move(rows);
  o << line_end;
  return true;
}

bool read_file(const std::string& filename_i, FileData& file_data_o, std::size_t max_line_bytes_i,
               FileCache* cache_io, const DefinitionCharge* charge_i,
               std::uint64_t* kept_version_o) {
  SharedRows rows;
  if (!read_file(filename_i, rows, max_line_bytes_i, cache_io, charge_i, kept_version_o)) {
    return false;
  }
  file_data_o = own_rows(std::move(rows));
  return true;
}

// By value, so that the count is of the references left once the caller's is moved in.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
FileData own_rows(SharedRows rows_i) {
  if (rows_i == nullptr) return {};
  // read_file makes no const object, so what nothing else holds may be taken over.
  if (rows_i.use_count() == 1) return std::move(*std::const_pointer_cast<FileData>(rows_i));
  return *rows_i;
}

bool scan_file(const std::string& filename_i, const RowVisit& visit_i,
               std::size_t max_line_bytes_i) {
  const int fd = open_file(filename_i);
  if (fd < 0) return false;
  const FileCloser closer(fd);
  return scan_rows(fd, visit_i, max_line_bytes_i);
}

}  // namespace tesselite
