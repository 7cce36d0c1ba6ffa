#include "common/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/check.h"
#include "common/message.h"

namespace tesselite {

namespace {

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // Nowhere left to write to: the text is dropped, as a closed pipe would.
    }
    data += written;
    size -= std::size_t(written);
  }
}

[[noreturn]] void terminate_after_flush() {
  out().flush();
  std::fputs("tesselite: terminated by an unhandled failure\n", stderr);
  std::abort();
}

}  // namespace

Output::Output() : line_buffered_(::isatty(STDOUT_FILENO) == 1) {
  buffer_.reserve(FLUSH__THRESHOLD + 4096);
  std::set_terminate(terminate_after_flush);
}

Output::~Output() {
  flush();
}

Output& Output::operator<<(const Field& f) {
  if (f.has_align) align_ = f.align;
  const std::size_t padding = f.text.size() < f.width ? f.width - f.text.size() : 0;
  if (align_ == Align::right) buffer_.append(padding, ' ');
  *this << f.text;
  if (align_ == Align::left) buffer_.append(padding, ' ');
  return *this;
}

void Output::flush() {
  if (buffer_.empty()) return;
  if (capture_ != nullptr) {
    capture_->append(buffer_);
  } else {
    write_all(STDOUT_FILENO, buffer_.data(), buffer_.size());
  }
  buffer_.clear();
}

void Output::capture_into(std::string* sink) {
  flush();
  capture_ = sink;
  align_ = Align::right;
}

Output& out() {
  static Output the_output;
  return the_output;
}

void assertion_failed(const char* condition, const char* file, int line) {
  out().flush();
  std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, condition);
  std::abort();
}

void write_message(std::string_view source, int line, Severity severity, std::string_view text) {
  std::string_view label = "FATAL ERROR : ";
  if (severity == Severity::warning) label = "WARNING     : ";
  if (severity == Severity::open_failure) label = "----------- : ";
  out() << "[ " << left_field(source, 12) << ", " << right_field(decimal(line).view(), 3) << " ] "
        << label << text << line_end;
}

void write_message_after_blank_line(std::string_view source, int line, Severity severity,
                                    std::string_view text) {
  out() << line_end;
  write_message(source, line, severity, text);
}

}  // namespace tesselite
