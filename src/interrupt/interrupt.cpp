#include "interrupt/interrupt.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace tesselite {

std::atomic<int> interrupting_signal_s = 0;

namespace {

constexpr int INTERRUPTING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Null: exit.
void (*exit_replacement)(int status_i) = nullptr;

// Whether the calling thread runs a job, which the signal ends rather than the program.
thread_local bool interrupt_ends_job = false;

// The calling thread's row; 0 before the rows.
thread_local std::uint64_t thread_row = 0;

// Noted from any thread; read at exit, when one is left.
std::mutex place_mutex;
InterruptionPlace first_place;
std::atomic<bool> interruption_line_shown{false};

// Whether `candidate_i` comes before `noted_i` in the output: an earlier row, or in the same
// row a run, and an earlier set. Rows after the first one stopped may have been stopped too,
// on other threads: their text is not written.
bool comes_first(const InterruptionPlace& candidate_i, const InterruptionPlace& noted_i) {
  if (!noted_i.noted || candidate_i.row < noted_i.row) return true;
  if (candidate_i.row > noted_i.row || candidate_i.set == 0) return false;
  return noted_i.set == 0 || candidate_i.set < noted_i.set;
}

void note_place(const InterruptionPlace& place_i) {
  const std::lock_guard lock(place_mutex);
  if (comes_first(place_i, first_place)) first_place = place_i;
}

// Through sigaction, which is safe on any thread, unlike signal().
void restore_default_action(int signal_i) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_i, &action, nullptr);
}

extern "C" void note_interrupting_signal(int signal_i) {
  if (interrupting_signal_s != 0) {
    // The user insists: the signal is blocked while this runs, and ends the program
    // with its default action as soon as the handler returns.
    restore_default_action(signal_i);
    std::raise(signal_i);
    return;
  }
  interrupting_signal_s = signal_i;
}

extern "C" void die_by_interrupting_signal() {
  const int signal = interrupting_signal_s;
  if (signal == 0) return;
  if (interruption_line_shown) {
    const std::string line = interruption_line(signal, interruption_place()) + "\n";
    // Standard error may be gone; the signal ends the program all the same.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  }
  restore_default_action(signal);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, signal);
  // On this thread, which the signal raised next goes to: sigprocmask is unspecified once
  // there are threads.
  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  std::raise(signal);
}

}  // namespace

void die_by_interrupting_signal_at_exit() {
  std::atexit(die_by_interrupting_signal);
}

void install_interrupt_handlers() {
  struct sigaction action = {};
  action.sa_handler = note_interrupting_signal;
  // No SA_RESTART: a read or write blocked on a pipe or terminal returns, so the main flow
  // gets to its next check.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int signal : INTERRUPTING_SIGNALS) sigaddset(&action.sa_mask, signal);
  for (int signal : INTERRUPTING_SIGNALS) {
    struct sigaction previous = {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

std::string signal_name(int signal_i) {
  switch (signal_i) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal_i);
  }
}

int interrupted_exit_status() {
  return 128 + interrupting_signal_s;
}

InterruptEndsJob::InterruptEndsJob() : outer_(interrupt_ends_job) {
  interrupt_ends_job = true;
}

InterruptEndsJob::~InterruptEndsJob() {
  interrupt_ends_job = outer_;
}

void set_exit_after_interrupt(void (*end_i)(int status_i)) {
  exit_replacement = end_i;
}

void exit_after_interrupt() {
  note_interrupted_row();
  end_after_interrupt();
}

void end_after_interrupt() {
  if (interrupt_ends_job) throw JobInterrupted{};
  if (exit_replacement != nullptr) exit_replacement(interrupted_exit_status());
  // The banner and the output are static objects: exit() destroys them, which writes the
  // FINISH banner and flushes. One thread gets here: a job's first waits for its turn and
  // stops the others.
  std::exit(interrupted_exit_status());  // NOLINT(concurrency-mt-unsafe)
}

void note_current_row(std::uint64_t row_i) {
  thread_row = row_i;
}

std::uint64_t current_row() {
  return thread_row;
}

void note_interrupted_row() {
  note_place({true, thread_row, 0, 0});
}

void note_interrupted_run(std::uint64_t set_i, std::uint64_t configuration_i) {
  note_place({true, thread_row, set_i, configuration_i});
}

InterruptionPlace interruption_place() {
  const std::lock_guard lock(place_mutex);
  return first_place;
}

std::string interruption_line(int signal_i, const InterruptionPlace& place_i) {
  std::string line = "tesselite: interrupted by " + signal_name(signal_i);
  if (place_i.noted) {
    line += place_i.row == 0 ? " before the first row" : " in row " + std::to_string(place_i.row);
  }
  if (place_i.set != 0) {
    line += ", set " + std::to_string(place_i.set) + " at configuration " +
            std::to_string(place_i.configuration);
  }
  return line + "; the reports are in the output";
}

void set_interruption_line_shown(bool shown_i) {
  interruption_line_shown = shown_i;
}

}  // namespace tesselite
