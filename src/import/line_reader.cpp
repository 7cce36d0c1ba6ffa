#include "import/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/line_limit.h"

namespace tesselite {

namespace {

// Bytes asked of a file at a time.
constexpr std::size_t READ__BLOCK_BYTES = std::size_t(1) << 16;

}  // namespace

std::string endless_line_text() {
  return "a line longer than " + std::to_string(MAX__LINE_BYTES) +
         " bytes: the file is read no further";
}

LineReader::LineReader(int fd_i) : fd_(fd_i), block_(std::make_unique<char[]>(READ__BLOCK_BYTES)) {}

LineReader::Got LineReader::next(std::string& line_o) {
  line_o.clear();
  if (ended_) return Got::end;
  bool too_long = false;
  // The bytes of the line so far, held or passed over.
  std::size_t line_bytes = 0;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      if (error_ != 0) return Got::read_error;
      if (!partial_) return Got::end;
      // The last line needs no newline.
      partial_ = false;
      return too_long ? Got::too_long : Got::line;
    }
    partial_ = true;
    const char* const start = block_.get() + begin_;
    const void* const newline = std::memchr(start, '\n', end_ - begin_);
    const std::size_t size =
        newline ? std::size_t(static_cast<const char*>(newline) - start) : end_ - begin_;
    line_bytes += size;
    if (line_bytes > MAX__LINE_BYTES) {
      ended_ = true;
      line_o.clear();
      return Got::endless;
    }
    if (!too_long && size <= IMPORT__MAX_LINE_BYTES - line_o.size()) {
      line_o.append(start, size);
    } else {
      // The rest of a line too long is passed over, never held.
      too_long = true;
      line_o.clear();
    }
    begin_ += size;
    if (newline) {
      ++begin_;
      partial_ = false;
      return too_long ? Got::too_long : Got::line;
    }
  }
}

bool LineReader::fill() {
  for (;;) {
    const ssize_t got = ::read(fd_, block_.get(), READ__BLOCK_BYTES);
    // A signal that arrives before any data is no failure, so the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    if (got <= 0) return false;
    begin_ = 0;
    end_ = std::size_t(got);
    return true;
  }
}

}  // namespace tesselite
