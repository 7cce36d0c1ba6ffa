#include "common/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "common/check.h"
#include "common/compat.h"
#include "common/error_text.h"
#include "common/message.h"

namespace tesselite {

namespace {

constexpr std::string_view STANDARD_OUTPUT__NAME = "standard output";

// Waits until a non-blocking descriptor that was full takes text again; 0, or the error
// that ended the wait.
int wait_until_writable(int fd) {
  pollfd writable = {fd, POLLOUT, 0};
  // The events returned are not examined: an error or hang-up also ends the wait, and the next
  // write then reports it.
  while (::poll(&writable, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// 0 when all is written, or the error that stopped the writing.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted write leaves `error` at 0 and is simply tried again.
    const ssize_t written = ::write(fd, data, size);
    int error = 0;
    if (written >= 0) {
      data += written;
      size -= std::size_t(written);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      error = wait_until_writable(fd);
    } else if (errno != EINTR) {
      error = errno;
    }
    if (error != 0) return error;
  }
  return 0;
}

[[noreturn]] void terminate_after_flush() {
  // abort() runs no destructors, so text still in the buffer would be lost without this flush.
  out().flush();
  std::fputs("tesselite: terminated by an unhandled failure\n", stderr);
  std::abort();
}

}  // namespace

Output::Output()
    : buffer_(make_unique_for_overwrite<char[]>(CAPACITY)),
      line_buffered_(::isatty(STDOUT_FILENO) == 1) {
  std::set_terminate(terminate_after_flush);
}

Output::Output(std::string* sink_o)
    : buffer_(make_unique_for_overwrite<char[]>(CAPACITY)), capture_(sink_o) {}

Output::Output(Sink sink_i, bool line_buffered_i, std::function<void()> wait_for_turn_i)
    : buffer_(make_unique_for_overwrite<char[]>(CAPACITY)),
      line_buffered_(line_buffered_i),
      sink_(std::move(sink_i)),
      wait_for_turn_(std::move(wait_for_turn_i)) {}

Output::Output(Sink sink_i, Handover handover_i, std::function<void()> wait_for_turn_i)
    : buffer_(make_unique_for_overwrite<char[]>(CAPACITY)),
      sink_(std::move(sink_i)),
      handover_(std::move(handover_i)),
      wait_for_turn_(std::move(wait_for_turn_i)) {}

Output::~Output() {
  // A job's failed write ends its task from the flush its owner makes before; what is left
  // for the destructor to flush may not end anything by an exception.
  try {
    flush();
  } catch (...) {
    failed_ = true;
  }
}

Output& Output::operator<<(const Field& f) {
  if (f.has_align) align_ = f.align;
  // Text wider than the field is written whole, without padding. Right-aligned, "42" in a width of
  // 5 gets three blanks before it.
  const std::size_t padding = f.text.size() < f.width ? f.width - f.text.size() : 0;
  if (align_ == Align::right) write_blanks(padding);
  *this << f.text;
  if (align_ == Align::left) write_blanks(padding);
  return *this;
}

void Output::write_blanks(std::size_t count_i) {
  // Padding is mostly a few blanks.
  if (count_i < 16 && count_i <= CAPACITY - size_) {
    for (std::size_t i = 0; i < count_i; ++i) buffer_[size_ + i] = ' ';
    size_ += count_i;
    return;
  }
  while (count_i > 0) {
    // Flushing a full buffer first guarantees that each turn writes at least one blank, however
    // long the padding.
    if (size_ == CAPACITY) flush();
    const std::size_t blanks = std::min(count_i, CAPACITY - size_);
    std::memset(buffer_.get() + size_, ' ', blanks);
    size_ += blanks;
    count_i -= blanks;
  }
}

// Lets the row copy its fields straight into the buffer's free room, flushing whenever the next
// field does not fit. The last part stays in the buffer for a later flush.
void Output::write_fields(const FileRow& row_i, void (*between_blocks_i)()) {
  std::size_t next = 0;
  while (next < row_i.size()) {
    const FileRow::Listed listed = row_i.list_into(next, buffer_.get() + size_, CAPACITY - size_);
    size_ += listed.bytes;
    next += listed.fields;
    if (next == row_i.size()) break;
    // Flushing an empty buffer makes no room, so without this case the loop would never get past
    // such a field.
    if (listed.fields == 0 && size_ == 0) {
      // A field that no block holds.
      *this << row_i[next] << ' ';
      ++next;
    } else {
      flush();
    }
    if (between_blocks_i != nullptr) between_blocks_i();
  }
}

void Output::write_large(std::string_view text) {
  // What was gathered goes first, to keep the order. With 600,000 bytes held, a text of 500,000
  // exceeds the 448,576 free, so the old text is flushed and the new one starts the empty buffer.
  flush();
  if (text.size() < CAPACITY) {
    std::memcpy(buffer_.get(), text.data(), text.size());
    size_ = text.size();
  } else {
    write_out(text.data(), text.size());
  }
}

void Output::flush() {
  // Emptied first: a write that fails on its way out flushes no part of it again.
  const std::size_t size = std::exchange(size_, 0);
  if (handover_ && capture_ == nullptr && size > 0 && !failed_) {
    buffer_ = handover_(std::move(buffer_), size);
  } else {
    write_out(buffer_.get(), size);
  }
}

void Output::settle() {
  flush();
  if (wait_for_turn_) wait_for_turn_();
}

void Output::write_out(const char* data, std::size_t size) {
  if (size == 0 || failed_) return;
  if (sink_) {
    sink_(std::string_view(data, size));
    return;
  }
  if (capture_ != nullptr) {
    capture_->append(data, size);
    return;
  }
  const int error = write_all(STDOUT_FILENO, data, size);
  if (error == 0) return;
  // Set before reporting, because fail_on_write_error() flushes this output again; the flag makes
  // that flush return instead of repeating the failed write.
  failed_ = true;
  fail_on_write_error(STANDARD_OUTPUT__NAME, error);
}

void Output::capture_into(std::string* sink) {
  // Text gathered so far belongs to the old destination.
  flush();
  capture_ = sink;
  align_ = Align::right;
}

namespace {

// The output of a thread that runs a job; none for standard output.
thread_local Output* thread_output = nullptr;

}  // namespace

Output& standard_output() {
  static Output the_output;
  return the_output;
}

Output& out() {
  Output* const output = thread_output;
  return output != nullptr ? *output : standard_output();
}

OutputRedirect::OutputRedirect(Output& output_i) : previous_(thread_output) {
  thread_output = &output_i;
}

OutputRedirect::~OutputRedirect() {
  release();
}

void OutputRedirect::release() {
  // The pointer is per thread, so this must run on the thread that made the redirect, and nested
  // redirects must end in reverse order.
  thread_output = previous_;
}

namespace {

// What a failed write on the calling thread ends.
thread_local FailedWriteEnds failed_write_ends = FailedWriteEnds::program;

}  // namespace

FailedWriteScope::FailedWriteScope(FailedWriteEnds ends_i) : outer_(failed_write_ends) {
  failed_write_ends = ends_i;
}

FailedWriteScope::~FailedWriteScope() {
  failed_write_ends = outer_;
}

void fail_on_write_error(std::string_view destination_i, int error_i) {
  if (failed_write_ends == FailedWriteEnds::job) {
    throw JobWriteFailed{std::string(destination_i), error_i};
  }
  if (failed_write_ends == FailedWriteEnds::program) out().settle();
  standard_output().flush();
  std::fprintf(stderr, "tesselite: write error on %.*s: %s\n", int(destination_i.size()),
               destination_i.data(), error_text(error_i).c_str());
  std::_Exit(1);
}

void assertion_failed(const char* condition, const char* file, int line) {
  // A job's output goes to jobs whose lock the failed check may hold.
  if (failed_write_ends == FailedWriteEnds::program) out().flush();
  std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, condition);
  std::abort();
}

namespace {

// The lines after a message's first start under its label, as they do after the prefix of a
// message from a source line below 1000: "[ run         , 166 ] ".
constexpr std::size_t MESSAGE__CONTINUATION_MARGIN = 22;

}  // namespace

void mark_messages() {
  out().forget_fatal();
}

const std::string& first_fatal_message() {
  return out().first_fatal();
}

std::string message_line(std::string_view source, int line, Severity severity,
                         std::string_view text) {
  std::string_view label = "FATAL ERROR : ";
  if (severity == Severity::warning) label = "WARNING     : ";
  if (severity == Severity::open_failure) label = "----------- : ";
  const Decimal digits = decimal(line);
  const std::string_view number = digits.view();
  std::string message = "[ ";
  message += source;
  message.append(source.size() < 12 ? 12 - source.size() : 0, ' ');
  message += ", ";
  message.append(number.size() < 3 ? 3 - number.size() : 0, ' ');
  message += number;
  message += " ] ";
  message += label;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) message.append(1, '\n').append(MESSAGE__CONTINUATION_MARGIN, ' ');
    message += text.substr(start, end - start);
    if (end == text.size()) break;
    start = end + 1;
  }
  return message;
}

void write_message(std::string_view source, int line, Severity severity, std::string_view text) {
  if (severity == Severity::fatal) out().note_fatal(text);
  out() << message_line(source, line, severity, text) << line_end;
  // The line number is written right-aligned, and that choice stays in force.
  out().set_align(Align::right);
}

void write_message_after_blank_line(std::string_view source, int line, Severity severity,
                                    std::string_view text) {
  out() << line_end;
  write_message(source, line, severity, text);
}

void write_message_on_both_streams(std::string_view source, int line, Severity severity,
                                   std::string_view text) {
  write_message_after_blank_line(source, line, severity, text);
  // Standard output first, so that a terminal that shows both shows them in order.
  out().flush();
  const std::string message = message_line(source, line, severity, text) + "\n";
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tesselite
