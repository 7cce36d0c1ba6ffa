#pragma once

#include <atomic>
#include <csignal>
#include <functional>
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
// flushed, with interrupted_exit_status(). REQUIRES: interrupted().
[[noreturn]] void exit_after_interrupt();

// What exit_after_interrupt does first on the calling thread, while it is set: a thread that
// runs a row as a job writes that row's output in its place and waits until the other jobs
// have stopped. An empty function sets none.
void set_exit_preparation(std::function<void()> prepare_i);

// Makes exit_after_interrupt() call `end_i` with the exit status instead of exiting: for the
// fuzz target, which runs the program inside its own process and stands in for the signals.
// `end_i` must not return (it throws, to leave the program's frames); null restores exit.
void set_exit_after_interrupt(void (*end_i)(int status_i));

// Makes the program, when it exits after a signal, die by that signal once the objects
// destroyed at exit have written their part: the signal's default action is restored and
// the signal raised again, so that the parent sees it (a shell then stops its loop, and
// still reports 128 + the number). Call it before the objects that must write first are
// constructed: exit destroys them before it runs what is registered earlier.
void die_by_interrupting_signal_at_exit();

inline void exit_if_interrupted() {
  if (interrupted()) exit_after_interrupt();
}

}  // namespace tesselite
