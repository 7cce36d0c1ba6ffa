#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "progress/progress.h"

namespace tesselite {
namespace {

using std::chrono::milliseconds;
using Clock = ProgressLine::Clock;

TEST(ProgressShown, DependsOnTheModeAndOnWhatIsATerminal) {
  struct Case {
    ProgressMode mode;
    bool stderr_is_terminal;
    bool stdout_is_terminal;
    bool shown;
  };
  const Case cases[] = {
      // Automatic: only while the user watches standard error and the trace goes elsewhere.
      {ProgressMode::automatic, true, false, true},   {ProgressMode::automatic, true, true, false},
      {ProgressMode::automatic, false, false, false}, {ProgressMode::automatic, false, true, false},
      {ProgressMode::always, false, true, true},      {ProgressMode::always, true, false, true},
      {ProgressMode::never, true, false, false},      {ProgressMode::never, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_shown(c.mode, c.stderr_is_terminal, c.stdout_is_terminal), c.shown)
        << int(c.mode) << ' ' << c.stderr_is_terminal << ' ' << c.stdout_is_terminal;
  }
}

// The read end of a pipe that a progress line writes into.
class Pipe {
 public:
  // Non-blocking, because the write end stays open in this process: a read from the empty pipe
  // would otherwise wait forever instead of ending the loop in take().
  Pipe() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  // A copy would close the same two descriptors a second time.
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int write_end() const { return fds_[1]; }
  // Everything written since the last call.
  std::string take() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, std::size_t(n));
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Back to the first column, then clear to the end of the row.
constexpr char ERASE[] = "\r\x1b[K";

TEST(ProgressLine, DrawsAtMostTenTimesASecondAndErasesWhenDone) {
  Pipe pipe;
  ProgressLine line(true, pipe.write_end());
  const Clock::time_point t0 = Clock::now();
  line.start_at("< Run 1.1 > ", t0);
  // Nothing within the first interval: a short run shows no line at all.
  line.update_at(t0 + milliseconds(99), 5, 4, 1, 512);
  EXPECT_EQ(pipe.take(), "");

  // Exactly 100 ms is already due. The extra byte above 393 MiB does not show, as the size is
  // rounded down.
  line.update_at(t0 + milliseconds(100), 1234567, 617283, 21, 393 * 1048576ull + 1);
  EXPECT_EQ(pipe.take(),
            "\r< Run 1.1 > 1,234,567 created, 617,283 taken up, depth 21, 393 MiB held, 0.1 s"
            "\x1b[K");
  // Only 99 ms after the last drawing, so the interval counts from there and not from the start.
  line.update_at(t0 + milliseconds(199), 2, 2, 2, 2048);
  EXPECT_EQ(pipe.take(), "");
  // One byte short of 1 MiB stays in KiB, and 12345 ms is cut to 12.3 s.
  line.update_at(t0 + milliseconds(12345), 999, 1000, 0, 1048575);
  EXPECT_EQ(pipe.take(),
            "\r< Run 1.1 > 999 created, 1,000 taken up, depth 0, 1,023 KiB held, 12.3 s\x1b[K");

  line.finish();
  EXPECT_EQ(pipe.take(), ERASE);
  // Until the next run starts, nothing more is drawn or erased.
  line.update_at(t0 + milliseconds(20000), 1, 1, 1, 1);
  line.finish();
  EXPECT_EQ(pipe.take(), "");
}

// A run of one configuration at a time counts its steps, where its three figures would say
// one number three times; once a configuration makes two, it shows them to its end.
TEST(ProgressLine, ARunOfOneConfigurationAtATimeCountsItsSteps) {
  Pipe pipe;
  ProgressLine line(true, pipe.write_end());
  const Clock::time_point t0 = Clock::now();
  line.start_at("< Run 1.1 > ", t0);
  line.update_at(t0 + milliseconds(2000), 643035137, 643035136, 643035135, 512);
  EXPECT_EQ(pipe.take(),
            "\r< Run 1.1 > 643,035,136 steps, 321,517,568 steps a second, 0 KiB held, 2.0 s"
            "\x1b[K");
  line.update_at(t0 + milliseconds(2100), 10, 8, 5, 512);
  line.update_at(t0 + milliseconds(2200), 11, 10, 9, 512);
  EXPECT_EQ(pipe.take(),
            "\r< Run 1.1 > 10 created, 8 taken up, depth 5, 0 KiB held, 2.1 s\x1b[K"
            "\r< Run 1.1 > 11 created, 10 taken up, depth 9, 0 KiB held, 2.2 s\x1b[K");
  // The next run starts as one of one configuration again.
  line.start_at("< Run 1.2 > ", t0);
  line.update_at(t0 + milliseconds(500), 5, 4, 3, 0);
  EXPECT_EQ(pipe.take(),
            "\r\x1b[K\r< Run 1.2 > 4 steps, 8 steps a second, 0 KiB held, 0.5 s\x1b[K");
}

// What the runs came to, in one line: the runs by verdict, those whose input words were
// refused when there are some, the rows that cannot run, the expectations when there are.
TEST(RunTally, RecapsWhatTheRunsCameTo) {
  RunTally tally;
  EXPECT_FALSE(tally.counted_any());
  tally.count_run("ACCEPTED");
  EXPECT_TRUE(tally.counted_any());
  EXPECT_EQ(tally.recap_line(false),
            "tesselite: 1 run: 1 ACCEPTED, 0 REJECTED, 0 UNDECIDED; 0 rows that cannot run");
  for (const char* verdict : {"ACCEPTED", "REJECTED", "UNDECIDED", "INVALID"}) {
    tally.count_run(verdict);
  }
  tally.count_row_that_cannot_run();
  tally.count_expectation(true);
  tally.count_expectation(false);
  tally.count_expectation(true);
  EXPECT_EQ(tally.recap_line(true),
            "tesselite: 5 runs: 2 ACCEPTED, 1 REJECTED, 1 UNDECIDED, 1 with input words refused; "
            "1 row that cannot run; expectations 2 met, 1 not met");
}

TEST(ProgressLine, WritesNothingWhenOffOrWhenNothingWasDue) {
  struct Case {
    bool on;
    milliseconds update_after;
  };
  // The first case is on but 1 ms too early; the second is late enough but off.
  for (const Case c : {Case{true, milliseconds(99)}, Case{false, milliseconds(500)}}) {
    Pipe pipe;
    {
      ProgressLine line(c.on, pipe.write_end());
      const Clock::time_point t0 = Clock::now();
      line.start_at("< Run 1.2 > ", t0);
      line.update_at(t0 + c.update_after, 1, 1, 1, 1);
      line.finish();
      // Started and never finished, so the destructor too must write nothing when no line was
      // drawn. The inner scope ends the line before the pipe is read.
      line.start_at("< Run 1.3 > ", t0);
    }
    EXPECT_EQ(pipe.take(), "") << c.on;
  }
}

TEST(ProgressLine, OnTheClockTwoUpdatesInARowDrawOnce) {
  Pipe pipe;
  ProgressLine line(true, pipe.write_end());
  line.start("< Run 2.1 > ");
  std::this_thread::sleep_for(milliseconds(110));
  line.update(10, 9, 3, 4096);
  line.update(11, 10, 3, 4096);
  const std::string drawn = pipe.take();
  // Compares only the beginning, since the elapsed time after it depends on the real clock.
  EXPECT_EQ(drawn.rfind("\r< Run 2.1 > 10 created, 9 taken up, depth 3, 4 KiB held, ", 0), 0u)
      << drawn;
  // Each drawing begins with a carriage return, so a second one past position 0 would mean that
  // the second update drew too.
  EXPECT_EQ(drawn.find('\r', 1), std::string::npos) << drawn;
}

TEST(ProgressLine, CallsInAFastLoopReadTheClockSparinglyButStillRedraw) {
  Pipe pipe;
  ProgressLine line(true, pipe.write_end());
  line.start("");
  const Clock::time_point end = Clock::now() + milliseconds(250);
  for (std::uint64_t n = 0; Clock::now() < end; ++n) line.update(n, n, 0, 0);
  line.finish();
  const std::string drawn = pipe.take();
  // Drawn at least once in 250 ms, then erased.
  EXPECT_NE(drawn.find(" created, "), std::string::npos) << drawn;
  EXPECT_TRUE(drawn.ends_with(ERASE)) << drawn;
}

TEST(ProgressLine, StaysWithinTheWidthOfTheTerminal) {
  int controller = -1;
  int terminal = -1;
  winsize size{};
  size.ws_col = 30;
  size.ws_row = 10;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, &size), 0);
  {
    ProgressLine line(true, terminal);
    const Clock::time_point t0 = Clock::now();
    line.start_at("< Run 1.1 > ", t0);
    line.update_at(t0 + milliseconds(100), 1234567, 617283, 21, 0);
  }
  std::string text;
  char buffer[256];
  fcntl(controller, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(controller, buffer, sizeof buffer)) > 0;)
    text.append(buffer, std::size_t(n));
  // 29 columns: one less than the terminal, so the line never wraps; then the erasure.
  EXPECT_EQ(text, "\r< Run 1.1 > 1,234,567 created\x1b[K\r\x1b[K");
  close(controller);
  close(terminal);
}

}  // namespace
}  // namespace tesselite
