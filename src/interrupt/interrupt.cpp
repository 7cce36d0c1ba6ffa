#include "interrupt/interrupt.h"

#include <cstdlib>

namespace tesselite {

std::atomic<int> interrupting_signal_s = 0;

namespace {

constexpr int INTERRUPTING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Null: exit.
void (*end_after_interrupt)(int status_i) = nullptr;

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

namespace {

thread_local std::function<void()> exit_preparation;

}  // namespace

void set_exit_preparation(std::function<void()> prepare_i) {
  exit_preparation = std::move(prepare_i);
}

void set_exit_after_interrupt(void (*end_i)(int status_i)) {
  end_after_interrupt = end_i;
}

void exit_after_interrupt() {
  if (exit_preparation) exit_preparation();
  if (end_after_interrupt != nullptr) end_after_interrupt(interrupted_exit_status());
  // The banner and the output are static objects: exit() destroys them, which writes the
  // FINISH banner and flushes. One thread gets here: a job's first waits for its turn and
  // stops the others.
  std::exit(interrupted_exit_status());  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace tesselite
