#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tesselite {

// The longest line read: a machine of 25 states and 10 symbols takes 774 characters, and
// a description a short text; a longer line is refused without holding it whole.
inline constexpr std::size_t IMPORT__MAX_LINE_BYTES = std::size_t(1) << 20;

// True for the whitespace that separates fields, as the program's file reader sees it.
inline bool is_field_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The lines of a file, each without its newline, none held beyond IMPORT__MAX_LINE_BYTES.
class LineReader {
 public:
  enum class Got { line, too_long, end, read_error };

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
  int error_ = 0;
};

}  // namespace tesselite
