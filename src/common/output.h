#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_row.h"

namespace tesselite {

enum class Align { left, right };

// A value written in a field of `width` characters. Without an alignment of its own
// it pads on the side the output chose last; with one, it chooses that side.
struct Field {
  std::string_view text;
  std::size_t width;
  bool has_align;
  Align align;
};

// An integer made text without allocating, for writing in a field.
struct Decimal {
  char digits[24];
  std::size_t size;
  std::string_view view() const { return {digits, size}; }
};

template <std::integral T>
Decimal decimal(T value) {
  Decimal number{};
  number.size =
      std::size_t(std::to_chars(number.digits, number.digits + 24, value).ptr - number.digits);
  return number;
}

// A count and its decimal text, kept together so that counting up costs a digit or two
// instead of a conversion.
class DecimalCounter {
 public:
  DecimalCounter() { digits_[SIZE - 1] = '0'; }
  explicit DecimalCounter(std::uint64_t value_i) {
    begin_ = SIZE;
    do {
      digits_[--begin_] = char('0' + value_i % 10);
      value_i /= 10;
    } while (value_i != 0);
  }
  void increment() {
    for (std::size_t i = SIZE; i-- > 0;) {
      if (digits_[i] != '9') {
        ++digits_[i];
        begin_ = std::min(begin_, i);
        return;
      }
      digits_[i] = '0';
      if (i == begin_) {
        digits_[--begin_] = '1';
        return;
      }
    }
  }
  std::string_view view() const { return {digits_ + begin_, SIZE - begin_}; }

 private:
  // Room for every 64-bit count.
  static constexpr std::size_t SIZE = 20;
  char digits_[SIZE]{};
  std::size_t begin_ = SIZE - 1;
};

inline Field field(std::string_view text, std::size_t width) {
  return {text, width, false, {}};
}
inline Field left_field(std::string_view text, std::size_t width) {
  return {text, width, true, Align::left};
}
inline Field right_field(std::string_view text, std::size_t width) {
  return {text, width, true, Align::right};
}

// The end of a line: a newline, flushed at once when the output is a terminal.
struct LineEnd {};
inline constexpr LineEnd line_end;

// Standard output as every printer of the program writes it. The chosen alignment is
// part of its state and stays in force until a printer chooses again; at start none is
// chosen, which pads on the left. Text is gathered in a large buffer and written in
// blocks, or line by line when standard output is a terminal. A write that standard output
// refuses (other than for a moment, as a full non-blocking pipe does) ends the program at
// once with status 1 and a line on standard error: the output owed is lost.
class Output {
 public:
  // The buffer's size: text is written out in blocks of up to this many bytes.
  static constexpr std::size_t CAPACITY = std::size_t(1) << 20;
  // A text at least this long costs more to copy into the buffer than to write on its own.
  static constexpr std::size_t WRITE_THROUGH__LEAST = std::size_t(64) << 10;

  // Where the text of an output that is not standard output goes, block by block.
  using Sink = std::function<void(std::string_view)>;
  // Takes a full buffer of CAPACITY bytes whose first bytes, so many, are text, and gives
  // back one to fill next: blocks are then passed on, not copied.
  using Handover =
      std::function<std::unique_ptr<char[]>(std::unique_ptr<char[]> full_i, std::size_t size_i)>;

  Output();
  // Text gathered into `sink_o` alone, as a thread of a run formats its part of the trace.
  explicit Output(std::string* sink_o);
  // Text sent through `sink_i`, line by line when `line_buffered_i`, as a job gathers the
  // output of its row; `wait_for_turn_i`, when set, is called before the program ends at
  // once, to write what this output holds in its place among the others.
  Output(Sink sink_i, bool line_buffered_i, std::function<void()> wait_for_turn_i);
  // The same, its buffer handed over through `handover_i` whenever it is written out.
  Output(Sink sink_i, Handover handover_i, std::function<void()> wait_for_turn_i);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& operator<<(std::string_view text) {
    if (text.size() <= CAPACITY - size_) {
      std::memcpy(buffer_.get() + size_, text.data(), text.size());
      size_ += text.size();
    } else {
      write_large(text);
    }
    if (line_buffered_ && text.find('\n') != std::string_view::npos) flush();
    return *this;
  }
  Output& operator<<(const std::string& text) { return *this << std::string_view(text); }
  Output& operator<<(const char* text) { return *this << std::string_view(text); }
  Output& operator<<(char c) {
    if (size_ == CAPACITY) flush();
    buffer_[size_++] = c;
    return *this;
  }
  template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>) Output& operator<<(T value) {
    return *this << decimal(value).view();
  }
  Output& operator<<(const Field& f);
  // The fields of a row, each followed by a blank, as the listings show a row.
  // `between_blocks_i`, when given, is called after each block written out.
  void write_fields(const FileRow& row_i, void (*between_blocks_i)() = nullptr);
  Output& operator<<(LineEnd) {
    *this << '\n';
    if (line_buffered_) flush();
    return *this;
  }

  // Room for `size_i` bytes, which the caller fills and then commits with advance().
  // REQUIRES: size_i <= CAPACITY.
  char* room(std::size_t size_i) {
    if (size_i > CAPACITY - size_) flush();
    return buffer_.get() + size_;
  }
  void advance(std::size_t size_i) { size_ += size_i; }

  Align align() const { return align_; }
  // The bytes gathered and not yet written.
  std::size_t buffered() const { return size_; }
  void set_align(Align align) { align_ = align; }

  // Writes everything gathered so far.
  void flush();
  // Writes `text` after what is gathered; a long text goes out as it is, without a copy.
  void write_through(std::string_view text) {
    if (text.size() < WRITE_THROUGH__LEAST || line_buffered_) {
      *this << text;
    } else {
      flush();
      write_out(text.data(), text.size());
    }
  }
  // Writes everything gathered so far, and, for an output of a job, waits until what it
  // holds is written in its place, so that the program can end.
  void settle();
  bool is_line_buffered() const { return line_buffered_; }

  // Sends the output into `sink` instead of standard output, and resets the alignment
  // to its start state (for tests). A null sink restores standard output.
  void capture_into(std::string* sink);

  // The first fatal message written through this output since forget_fatal(), which is why
  // the row or set it writes for is refused (common/message.h): kept here, not by the thread,
  // as a thread-local string needs memory for its end that may be out when it is made.
  void forget_fatal() {
    first_fatal_.clear();
    fatal_seen_ = false;
  }
  void note_fatal(std::string_view text_i) {
    if (fatal_seen_) return;
    fatal_seen_ = true;
    first_fatal_ = text_i;
  }
  const std::string& first_fatal() const { return first_fatal_; }

 private:
  void write_large(std::string_view text);
  void write_blanks(std::size_t count_i);
  void write_out(const char* data, std::size_t size);

  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  Align align_ = Align::right;
  bool line_buffered_ = false;
  std::string* capture_ = nullptr;
  Sink sink_;
  Handover handover_;
  std::function<void()> wait_for_turn_;
  // Set once standard output has refused a write: nothing more is written to it.
  bool failed_ = false;
  std::string first_fatal_;
  bool fatal_seen_ = false;
};

// The output of the calling thread: the program's standard output, or the output of the
// row that the thread runs as a job.
Output& out();

// The program's standard output, whichever thread asks.
Output& standard_output();

// Makes `output_i` the calling thread's out() while it lives, or until release().
class OutputRedirect {
 public:
  explicit OutputRedirect(Output& output_i);
  ~OutputRedirect();
  OutputRedirect(const OutputRedirect&) = delete;
  OutputRedirect& operator=(const OutputRedirect&) = delete;

  // Gives the thread its earlier output back before the object goes.
  void release();

 private:
  Output* previous_;
};

// Ends the program at once with status 1 after a write to `destination_i` (a file name, or
// "standard output") failed with errno `error_i`: writes what standard output is still owed
// (nothing when standard output is what failed, as it could only fail again), then
// "tesselite: write error on DESTINATION: REASON" on standard error, as standard tools say
// it. The exit path's own flushes are skipped. What a FailedWriteScope says comes first.
[[noreturn]] void fail_on_write_error(std::string_view destination_i, int error_i);

// Thrown by fail_on_write_error() on the thread of a job: the job's text so far is written in
// its place, no later job's is, and once the jobs before it are done the main flow ends the
// program with fail_on_write_error(), as on one thread.
struct JobWriteFailed {
  std::string destination;
  int error;
};

// What a write that fails on the calling thread ends: the program, after what standard output
// is owed; the thread's job (it throws JobWriteFailed); or the program at once, after what
// standard output holds but nothing of the thread's own output, where the thread writes out
// the texts that jobs gathered (jobs/ordered_jobs.h), the only one that writes there then.
enum class FailedWriteEnds { program, job, program_at_once };

// Makes a failed write on the calling thread end `ends_i` while it lives.
class FailedWriteScope {
 public:
  explicit FailedWriteScope(FailedWriteEnds ends_i);
  ~FailedWriteScope();
  FailedWriteScope(const FailedWriteScope&) = delete;
  FailedWriteScope& operator=(const FailedWriteScope&) = delete;

 private:
  FailedWriteEnds outer_;
};

}  // namespace tesselite
