#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>

namespace tesselite {

// The number of the first SIGINT, SIGTERM or SIGHUP received, or 0 while none has come.
// Written by the signal handler only; tests and the fuzz target stand in for it. Atomic, so
// that every thread of the program sees it; lock-free, so that a handler may write it.
extern std::atomic<int> interrupting_signal_s;
static_assert(std::atomic<int>::is_always_lock_free);

// A plain load, cheap enough to ask once per configuration of a run.
inline bool interrupted() {
  return interrupting_signal_s.load(std::memory_order_relaxed) != 0;
}

// Installs the handlers of SIGINT, SIGTERM and SIGHUP, except for a signal that the program
// was started with ignored (as under nohup). The first signal is only noted, for the main
// flow to stop at its next check; a second one ends the program at once, as by default.
void install_interrupt_handlers();

// "SIGINT", "SIGTERM" or "SIGHUP"; "signal N" for any other number.
std::string signal_name(int signal_i);

// Ends the program as exit_after_interrupt() does once a signal has come. For every item of
// the long loops that read, build, check and print a machine before it runs, so that a
// signal is heeded at once there too; a run heeds it itself, and writes its reports first.
inline void exit_if_interrupted();

// 128 + the number of the interrupting signal, as a shell reports a program it ended.
// REQUIRES: interrupted().
int interrupted_exit_status();

// Ends the program as its main flow would have: the FINISH banner, then all output
// flushed, with interrupted_exit_status(). On the thread of a job (InterruptEndsJob) it ends
// the job instead, by throwing JobInterrupted. REQUIRES: interrupted().
[[noreturn]] void exit_after_interrupt();

// exit_after_interrupt() for a signal whose place was noted already: for the flow that a job
// the signal ended hands the end on to.
[[noreturn]] void end_after_interrupt();

// Thrown by exit_after_interrupt() on the thread of a job: the job's text so far is written in
// its place, no later job's is, and once the jobs before it are done the main flow ends the
// program as exit_after_interrupt() does on one thread. No thread but the main one ends it, so
// nothing is destroyed at exit while a job still works.
struct JobInterrupted {};

// While it lives, exit_after_interrupt() on the calling thread ends its job, not the program.
class InterruptEndsJob {
 public:
  InterruptEndsJob();
  ~InterruptEndsJob();
  InterruptEndsJob(const InterruptEndsJob&) = delete;
  InterruptEndsJob& operator=(const InterruptEndsJob&) = delete;

 private:
  bool outer_;
};

// Makes exit_after_interrupt() call `end_i` with the exit status instead of exiting: for the
// fuzz target, which runs the program inside its own process and stands in for the signals.
// `end_i` must not return (it throws, to leave the program's frames); null restores exit.
void set_exit_after_interrupt(void (*end_i)(int status_i));

// Makes the program, when it exits after a signal, die by that signal once the objects
// destroyed at exit have written their part: the signal's default action is restored and
// the signal raised again, so that the parent sees it (a shell then stops its loop, and
// still reports 128 + the number). Before that it says on standard error where the signal
// stopped it, when set_interruption_line_shown(true). Call it before the objects that must
// write first are constructed: exit destroys them before it runs what is registered earlier.
void die_by_interrupting_signal_at_exit();

// Where the signal stopped the program: the first row in row order that it stopped (0: what
// comes before the rows, as the metafile's listing), and the run of that row it stopped, if it
// stopped one (its set from 1, 0 for none).
struct InterruptionPlace {
  bool noted = false;
  std::uint64_t row = 0;
  std::uint64_t set = 0;
  std::uint64_t configuration = 0;
};

// The row the calling thread works on from now on, by its number in the metafile; 0 for
// what comes before the rows.
void note_current_row(std::uint64_t row_i);
// The calling thread's row, as last noted.
std::uint64_t current_row();
// The signal stopped the calling thread's row, or what comes before the rows.
void note_interrupted_row();
// The run of set `set_i` of the calling thread's row stopped at configuration
// `configuration_i` for the signal: for the run to call as it stops so.
void note_interrupted_run(std::uint64_t set_i, std::uint64_t configuration_i);
// The place noted first in row order, a run before its row.
InterruptionPlace interruption_place();

// "tesselite: interrupted by SIGINT in row 3, set 2 at configuration 1234; the reports are
// in the output", "... in row 3; ..." when no run was stopped, "... before the first row;
// ..." or "tesselite: interrupted by SIGINT; ..." when no row was.
std::string interruption_line(int signal_i, const InterruptionPlace& place_i);
// Whether the program, dying by the signal, writes interruption_line() on standard error.
void set_interruption_line_shown(bool shown_i);

inline void exit_if_interrupted() {
  if (interrupted()) exit_after_interrupt();
}

}  // namespace tesselite
