#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tesselite {

// The longest line read: a machine of 25 states and 10 symbols takes 774 characters, and
// a description a short text; a longer line is refused without holding it whole.
inline constexpr std::size_t IMPORT__MAX_LINE_BYTES = std::size_t(1) << 20;

// What a message says of a line that ended its file: "a line longer than 1073741824 bytes:
// the file is read no further".
std::string endless_line_text();

// True for the whitespace that separates fields, as the program's file reader sees it.
inline bool is_field_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The lines of a file, each without its newline, none held beyond IMPORT__MAX_LINE_BYTES.
// A line longer than MAX__LINE_BYTES, as the program's reader bounds a line, ends the file
// there, so that a file that never ends, such as /dev/zero, is not read for ever.
class LineReader {
 public:
  // too_long: a line passed over; endless: a line passed MAX__LINE_BYTES, and nothing
  // more is read.
  enum class Got { line, too_long, endless, end, read_error };

  explicit LineReader(int fd_i);

  // The next line, in `line_o`, or why there is none.
  Got next(std::string& line_o);
  int error() const { return error_; }

 private:
  bool fill();

  int fd_;
  std::unique_ptr<char[]> block_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Set while a line has begun and not yet ended.
  bool partial_ = false;
  // Set once a line has passed MAX__LINE_BYTES.
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace tesselite
