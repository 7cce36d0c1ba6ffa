#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/run_limits.h"

namespace tesselite {

// Whether a progress line in `mode_i` is shown, given what is a terminal.
bool progress_shown(ProgressMode mode_i, bool stderr_is_terminal_i, bool stdout_is_terminal_i);

// A one-line display of a run's progress, redrawn in place on a file descriptor
// (standard error in the program, never standard output):
//   "\r< Run 1.1 > 1,234,567 created, 617,283 taken up, depth 21, 393 MiB held, 12.3 s\x1b[K"
// It is drawn at most every REDRAW__INTERVAL and first one interval after start(), so a
// short run shows nothing; finish() erases it. Write errors are ignored: the display
// must never disturb the run. A line that is off does nothing at all.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // At most 10 redraws a second: faster is unreadable and costs the terminal.
  static constexpr Clock::duration REDRAW__INTERVAL = std::chrono::milliseconds(100);

  ProgressLine(bool on_i, int fd_i);
  // On standard error when `mode_i` says so for the program's own standard streams.
  static ProgressLine on_standard_error(ProgressMode mode_i);
  // Erases the line if it is still drawn.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool is_on() const { return on_; }

  // Begins a run; `label_i` is written as given, followed at once by the figures, so it
  // ends with its own separator (as "< Run 1.1 > " does).
  void start(std::string_view label_i) { start_at(label_i, Clock::now()); }
  void start_at(std::string_view label_i, Clock::time_point now_i);

  // Cheap enough to call for every configuration: it reads the clock only every so many
  // calls, as often as keeps the reads about a millisecond apart.
  // Outside a run, between finish() and the next start(), it does nothing.
  void update(std::uint64_t created_i, std::uint64_t taken_up_i, std::uint64_t depth_i,
              std::uint64_t held_bytes_i) {
    if (!running_ || --calls_until_clock_ != 0) return;
    update_at(Clock::now(), created_i, taken_up_i, depth_i, held_bytes_i);
  }
  // Redraws when REDRAW__INTERVAL has passed since the last drawing, or since start_at.
  void update_at(Clock::time_point now_i, std::uint64_t created_i, std::uint64_t taken_up_i,
                 std::uint64_t depth_i, std::uint64_t held_bytes_i);

  // Ends the run, erasing the line if anything was drawn since start.
  void finish();

 private:
  // Adapts how many update() calls pass between two clock reads.
  void pace_clock_reads(Clock::time_point now_i);
  void write_all(std::string_view text_i) const;

  bool on_;
  int fd_;
  // Between start and finish of a line that is on.
  bool running_ = false;
  bool drawn_ = false;
  std::string label_;
  Clock::time_point started_{};
  Clock::time_point last_drawn_{};
  Clock::time_point last_clock_read_{};
  std::uint32_t calls_until_clock_ = 1;
  std::uint32_t calls_per_clock_read_ = 1;
  // The widest line the terminal takes without wrapping; 0 when unknown.
  std::size_t max_width_ = 0;
  // Reused by every redraw.
  std::string line_;
};

// A progress line that the runs of rows run as jobs share, each on a thread of its own: it
// shows the run that started last, and only that run's end erases it.
class SharedProgressLine {
 public:
  explicit SharedProgressLine(ProgressLine& line_i) : line_(line_i) {}
  SharedProgressLine(const SharedProgressLine&) = delete;
  SharedProgressLine& operator=(const SharedProgressLine&) = delete;

  bool is_on() const { return line_.is_on(); }
  void start(std::string_view label_i);
  void update(std::uint64_t created_i, std::uint64_t taken_up_i, std::uint64_t depth_i,
              std::uint64_t held_bytes_i);
  void finish();

 private:
  ProgressLine& line_;
  std::mutex mutex_;
  // The thread whose run the line shows; none between runs.
  std::thread::id shown_{};
};

}  // namespace tesselite
