#include "interrupt/interrupt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "capture.h"
#include "run/command_line.h"

namespace tesselite {
namespace {

TEST(Interrupt, FirstSignalIsNotedAndSecondEndsTheProgram) {
  EXPECT_EXIT(
      {
        install_interrupt_handlers();
        std::raise(SIGTERM);
        if (interrupting_signal_s != SIGTERM) _exit(3);
        std::raise(SIGINT);
        _exit(4);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

// A program started under nohup keeps ignoring SIGHUP.
TEST(Interrupt, SignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        install_interrupt_handlers();
        std::raise(SIGHUP);
        _exit(interrupting_signal_s == 0 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Interrupt, NamesAndExitStatuses) {
  const struct {
    int signal;
    const char* name;
    int exit_status;
  } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
  for (const auto& c : cases) {
    interrupting_signal_s = c.signal;
    EXPECT_EQ(signal_name(c.signal), c.name);
    EXPECT_EQ(interrupted_exit_status(), c.exit_status);
  }
  interrupting_signal_s = 0;
  EXPECT_EQ(signal_name(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

// A signal that came before the metafile is read ends the program after the echo.
TEST(Interrupt, SignalBeforeTheMetafileEndsAfterTheCommandLine) {
  const char* const argv[] = {"tesselite", "no-such.meta"};
  interrupting_signal_s = SIGTERM;
  CapturedOutput captured;
  EXPECT_EQ(run_program(2, argv), 143);
  interrupting_signal_s = 0;
  EXPECT_EQ(captured.text(), "\n\n\t---> YOUR COMMAND LINE : tesselite no-such.meta \n\n");
}

}  // namespace
}  // namespace tesselite
