#pragma once

#include <atomic>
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
// or, while the run has one configuration at a time (each taken up has made the next):
//   "\r< Run 1.1 > 643,035,136 steps, 12,345,678 steps a second, 0 KiB held, 52.1 s\x1b[K"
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
  // Whether every configuration the run took up so far made one child only.
  bool one_at_a_time_ = true;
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

// What the runs of the program came to, counted from any thread as each run ends, for the
// recap on standard error at the end.
class RunTally {
 public:
  // A run's verdict: "ACCEPTED", "REJECTED" or "UNDECIDED"; anything else (as "INVALID", for
  // input words that were refused) counts as a run with no verdict.
  void count_run(std::string_view verdict_i);
  // A run that had an expectation, met or not.
  void count_expectation(bool met_i);
  // A row whose machine cannot run, for a file that is missing or unsound.
  void count_row_that_cannot_run();

  // "tesselite: 12 runs: 7 ACCEPTED, 3 REJECTED, 2 UNDECIDED; 1 row that cannot run;
  // expectations 9 met, 1 not met": the runs with no verdict after the UNDECIDED when there are
  // some ("1 with input words refused"), the expectations only when `with_expectations_i`.
  std::string recap_line(bool with_expectations_i) const;
  // Whether anything was counted: a program that ran no row has nothing to recap.
  bool counted_any() const;

 private:
  std::atomic<std::uint64_t> accepted_{0};
  std::atomic<std::uint64_t> rejected_{0};
  std::atomic<std::uint64_t> undecided_{0};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> rows_that_cannot_run_{0};
  std::atomic<std::uint64_t> met_{0};
  std::atomic<std::uint64_t> not_met_{0};
};

// The program's tally.
RunTally& run_tally();

// Makes the program write run_tally()'s recap line on standard error when it exits, once the
// objects destroyed at exit have written their part, if set_recap_shown() said so and
// anything was counted. Call it
// before those objects are constructed. Not after a failed write, which exits at once.
void write_recap_at_exit();
// Whether the recap is written, with the expectations' counts when `with_expectations_i`.
void set_recap_shown(bool shown_i, bool with_expectations_i);

}  // namespace tesselite
