/*
 * Draws a run's progress on one terminal line, lets threads share that line, and tallies the
 * outcomes of runs for a recap at exit. start_at() resets the state of a run; update() counts down
 * its calls and reaches update_at() when the clock is due, which sets the next countdown and
 * redraws if enough time has passed; finish() erases the line. The shared line adds a mutex and
 * remembers which thread's run is on show. The tally is kept in atomics that an exit handler
 * reads.
 */
#include "progress/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/output.h"

namespace tesselite {
namespace {

// Clock reads this far apart cost nothing against a run and still catch every redraw
// on time; the pace between them adapts to how often update() is called.
constexpr auto CLOCK__READS_TOO_CLOSE = std::chrono::milliseconds(1);
// The band from 1 to 4 ms is wider than one doubling or halving, so the pace settles: 0.9 ms
// doubles to about 1.8 and 5 ms halves to about 2.5, both inside it.
constexpr auto CLOCK__READS_TOO_FAR = std::chrono::milliseconds(4);
// Bounds the doubling, and with it the wait for the next clock read when calls suddenly become
// slow.
constexpr std::uint32_t CLOCK__MAX_CALLS_PER_READ = std::uint32_t(1) << 16;

constexpr std::uint64_t KIB = 1024;
constexpr std::uint64_t MIB = KIB * 1024;

// Appends `number_i` in decimal with a comma between groups of three digits.
void append_grouped(std::string& text_io, std::uint64_t number_i) {
  const Decimal digits = decimal(number_i);
  const std::string_view view = digits.view();
  for (std::size_t i = 0; i < view.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: in 1234567 before the 2 (6 left)
    // and the 5 (3 left). The test on `i` keeps 123456 from starting with one.
    if (i > 0 && (view.size() - i) % 3 == 0) text_io += ',';
    text_io += view[i];
  }
}

}  // namespace

bool progress_shown(ProgressMode mode_i, bool stderr_is_terminal_i, bool stdout_is_terminal_i) {
  switch (mode_i) {
    case ProgressMode::always:
      return true;
    case ProgressMode::never:
      return false;
    case ProgressMode::automatic:
      // With both streams on the terminal, ordinary output would land in the middle of the line
      // being redrawn.
      return stderr_is_terminal_i && !stdout_is_terminal_i;
  }
  return false;
}

ProgressLine::ProgressLine(bool on_i, int fd_i) : on_(on_i), fd_(fd_i) {}

ProgressLine ProgressLine::on_standard_error(ProgressMode mode_i) {
  // Returned directly as a temporary, since the class can't be copied or moved; a named local
  // would not compile.
  return ProgressLine(
      progress_shown(mode_i, isatty(STDERR_FILENO) != 0, isatty(STDOUT_FILENO) != 0),
      STDERR_FILENO);
}

ProgressLine::~ProgressLine() {
  finish();
}

void ProgressLine::start_at(std::string_view label_i, Clock::time_point now_i) {
  if (!on_) return;
  // Erases what an earlier run left drawn if it was not finished.
  finish();
  running_ = true;
  one_at_a_time_ = true;
  label_ = label_i;
  started_ = last_drawn_ = last_clock_read_ = now_i;
  // The first update() of a run reads the clock, and the pace is learned anew from there.
  calls_until_clock_ = calls_per_clock_read_ = 1;
  // Asked at each start, so a resized terminal counts from the next run on. 80 columns allow 79
  // characters; if the size can't be had, 0 means no cutting.
  winsize size{};
  // Wider than the terminal, the line would wrap and "\r" could no longer overwrite it.
  max_width_ = ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1u : 0;
}

// The chain test runs at each call, even when nothing is drawn, and once it fails it stays false
// until the next start. A chain with 5 taken up has 6 created and depth 4.
void ProgressLine::update_at(Clock::time_point now_i, std::uint64_t created_i,
                             std::uint64_t taken_up_i, std::uint64_t depth_i,
                             std::uint64_t held_bytes_i) {
  if (!running_) return;
  // The configurations of such a run make a chain: each has the depth of the ones before it.
  one_at_a_time_ = one_at_a_time_ && created_i == taken_up_i + 1 && depth_i + 1 == taken_up_i;
  // Must come before the return below, as it reloads the countdown that update() has brought to 0.
  // Left there, the next decrement would wrap around and silence the line for some four billion
  // calls.
  pace_clock_reads(now_i);
  if (now_i - last_drawn_ < REDRAW__INTERVAL) return;
  last_drawn_ = now_i;

  line_ = label_;
  if (one_at_a_time_) {
    const std::chrono::duration<double> seconds = now_i - started_;
    append_grouped(line_, taken_up_i);
    line_ += " steps, ";
    // The mean rate since the start: 5,000 steps in 2.5 s show as 2,000. The divisor is at least
    // 0.1, because the interval check above has passed.
    append_grouped(line_, std::uint64_t(double(taken_up_i) / seconds.count()));
    line_ += " steps a second, ";
  } else {
    append_grouped(line_, created_i);
    line_ += " created, ";
    append_grouped(line_, taken_up_i);
    line_ += " taken up, depth ";
    append_grouped(line_, depth_i);
    line_ += ", ";
  }
  // Division rounds down: 1,048,575 bytes show as 1,023 KiB, and 1,572,864 as 1 MiB.
  const bool in_mib = held_bytes_i >= MIB;
  append_grouped(line_, held_bytes_i / (in_mib ? MIB : KIB));
  line_ += in_mib ? " MiB held, " : " KiB held, ";
  // Whole tenths, cut and not rounded: 12.39 s gives 123, written as "12", a point and "3".
  const auto tenths =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::deci>>(now_i - started_)
          .count();
  append_grouped(line_, std::uint64_t(tenths / 10));
  line_ += '.';
  line_ += char('0' + tenths % 10);
  line_ += " s";
  // Cut before the control characters are added: they take up no column, and cutting into the
  // escape sequence would break it.
  if (max_width_ != 0 && line_.size() > max_width_) line_.resize(max_width_);
  line_.insert(0, 1, '\r');
  // Clears to the end of the line, or the tail of a longer earlier drawing would remain.
  line_ += "\x1b[K";
  write_all(line_);
  drawn_ = true;
}

void ProgressLine::finish() {
  running_ = false;
  // Nothing is written unless something was drawn, so calling this again, as the destructor may,
  // has no effect.
  if (!drawn_) return;
  write_all("\r\x1b[K");
  drawn_ = false;
}

// `since` is the time that the last calls_per_clock_read_ calls took. If 64 calls took 0.5 ms, the
// next read comes after 128; if they took 6 ms, after 32.
void ProgressLine::pace_clock_reads(Clock::time_point now_i) {
  const Clock::duration since = now_i - last_clock_read_;
  last_clock_read_ = now_i;
  if (since < CLOCK__READS_TOO_CLOSE && calls_per_clock_read_ < CLOCK__MAX_CALLS_PER_READ) {
    calls_per_clock_read_ *= 2;
  } else if (since > CLOCK__READS_TOO_FAR && calls_per_clock_read_ > 1) {
    calls_per_clock_read_ /= 2;
  }
  calls_until_clock_ = calls_per_clock_read_;
}

// A write may accept just part of the text, so the rest is sent again. An interrupted write is
// retried; any other failure drops what is left.
void ProgressLine::write_all(std::string_view text_i) const {
  while (!text_i.empty()) {
    const ssize_t written = ::write(fd_, text_i.data(), text_i.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text_i.remove_prefix(std::size_t(written));
  }
}

void SharedProgressLine::start(std::string_view label_i) {
  const std::lock_guard lock(mutex_);
  // The newest run takes over the line; updates from the thread shown before are ignored from here
  // on.
  shown_ = std::this_thread::get_id();
  line_.start(label_i);
}

void SharedProgressLine::update(std::uint64_t created_i, std::uint64_t taken_up_i,
                                std::uint64_t depth_i, std::uint64_t held_bytes_i) {
  const std::lock_guard lock(mutex_);
  if (shown_ == std::this_thread::get_id())
    line_.update(created_i, taken_up_i, depth_i, held_bytes_i);
}

void SharedProgressLine::finish() {
  const std::lock_guard lock(mutex_);
  // An older run that ends later must not erase the line of the run now shown.
  if (shown_ != std::this_thread::get_id()) return;
  // A default id matches no running thread, so updates are dropped until the next start().
  shown_ = {};
  line_.finish();
}

void RunTally::count_run(std::string_view verdict_i) {
  std::atomic<std::uint64_t>& count = verdict_i == "ACCEPTED"    ? accepted_
                                      : verdict_i == "REJECTED"  ? rejected_
                                      : verdict_i == "UNDECIDED" ? undecided_
                                                                 : refused_;
  // Relaxed order is enough: the increment must not be lost, but no other data depends on seeing
  // it.
  count.fetch_add(1, std::memory_order_relaxed);
}

void RunTally::count_expectation(bool met_i) {
  (met_i ? met_ : not_met_).fetch_add(1, std::memory_order_relaxed);
}

void RunTally::count_row_that_cannot_run() {
  rows_that_cannot_run_.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// "1 run", "2 runs": `count_i` and the noun, its plural ending in an s.
std::string counted(std::uint64_t count_i, std::string_view noun_i) {
  return std::to_string(count_i) + " " + std::string(noun_i) + (count_i == 1 ? "" : "s");
}

}  // namespace

std::string RunTally::recap_line(bool with_expectations_i) const {
  // Each count is read once, so the total below agrees with the figures printed beside it even if
  // other threads are still counting.
  const std::uint64_t accepted = accepted_.load(std::memory_order_relaxed);
  const std::uint64_t rejected = rejected_.load(std::memory_order_relaxed);
  const std::uint64_t undecided = undecided_.load(std::memory_order_relaxed);
  const std::uint64_t refused = refused_.load(std::memory_order_relaxed);
  const std::uint64_t rows = rows_that_cannot_run_.load(std::memory_order_relaxed);
  std::string line = "tesselite: " + counted(accepted + rejected + undecided + refused, "run") +
                     ": " + std::to_string(accepted) + " ACCEPTED, " + std::to_string(rejected) +
                     " REJECTED, " + std::to_string(undecided) + " UNDECIDED";
  if (refused > 0) line += ", " + std::to_string(refused) + " with input words refused";
  line +=
      "; " + std::to_string(rows) + (rows == 1 ? " row that cannot" : " rows that cannot") + " run";
  if (with_expectations_i) {
    line += "; expectations " + std::to_string(met_.load(std::memory_order_relaxed)) + " met, " +
            std::to_string(not_met_.load(std::memory_order_relaxed)) + " not met";
  }
  return line;
}

bool RunTally::counted_any() const {
  for (const std::atomic<std::uint64_t>* count :
       {&accepted_, &rejected_, &undecided_, &refused_, &rows_that_cannot_run_}) {
    if (count->load(std::memory_order_relaxed) != 0) return true;
  }
  return false;
}

RunTally& run_tally() {
  // Constructed on first use. Its atomics need no destruction, so the exit handler can still read
  // them late in the program's end.
  static RunTally tally;
  return tally;
}

namespace {

std::atomic<bool> recap_shown{false};
std::atomic<bool> recap_with_expectations{false};

extern "C" void write_recap() {
  if (!recap_shown || !run_tally().counted_any()) return;
  const std::string line = run_tally().recap_line(recap_with_expectations) + "\n";
  // Standard error may be gone; the program ends all the same.
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void write_recap_at_exit() {
  // Exit handlers and destructors of static objects run in reverse order, so an early registration
  // makes the recap late. Each call registers it once more, so a second call would repeat the
  // line.
  std::atexit(write_recap);
}

void set_recap_shown(bool shown_i, bool with_expectations_i) {
  // Stored before recap_shown, so that whoever sees the recap switched on also sees this choice.
  recap_with_expectations = with_expectations_i;
  recap_shown = shown_i;
}

}  // namespace tesselite
