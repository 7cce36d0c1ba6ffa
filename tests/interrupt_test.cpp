#include "interrupt/interrupt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <thread>

#include "capture.h"
#include "machine_builder.h"
#include "rule_texts.h"
#include "run/command_line.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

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

// The word on standard error says where the signal stopped the program, as far as it knows.
TEST(Interrupt, LineSaysWhereTheSignalStoppedTheProgram) {
  const struct {
    InterruptionPlace place;
    const char* line;
  } cases[] = {
      {{true, 3, 2, 1234},
       "tesselite: interrupted by SIGINT in row 3, set 2 at configuration 1234; "
       "the reports are in the output"},
      {{true, 3, 0, 0}, "tesselite: interrupted by SIGINT in row 3; the reports are in the output"},
      {{true, 0, 0, 0},
       "tesselite: interrupted by SIGINT before the first row; the reports are in the output"},
      {{}, "tesselite: interrupted by SIGINT; the reports are in the output"},
  };
  for (const auto& c : cases) EXPECT_EQ(interruption_line(SIGINT, c.place), c.line);
}

// Of the places that jobs note side by side, the first in row order counts, a run of a row
// before the row, its earliest set first: what comes after it is not written.
TEST(Interrupt, FirstPlaceInRowOrderIsTheOneSaid) {
  EXPECT_EXIT(
      {
        const auto note = [](std::uint64_t row, std::uint64_t set, std::uint64_t configuration) {
          std::thread([=] {
            note_current_row(row);
            if (set == 0) {
              note_interrupted_row();
            } else {
              note_interrupted_run(set, configuration);
            }
          }).join();
        };
        note(7, 1, 50);
        note(4, 0, 0);
        note(4, 3, 90);
        note(4, 2, 80);
        note(5, 1, 10);
        const InterruptionPlace place = interruption_place();
        _exit(place.noted && place.row == 4 && place.set == 2 && place.configuration == 80 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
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

// A deterministic machine that stays on its one cell for ever, the first of the process.
struct EndlessRun {
  EndlessRun() {
    machine = build_machine(
        MachineTexts{.internal_symbols = "", .input_symbols = "a", .rules = {"q0 a -> q0 a N"}});
  }
  CapturedOutput captured;
  std::unique_ptr<NondeterministicTuringMachine> machine;
};

// A signal stops a run at its next configuration, in every trace mode, the stretch of a lone
// configuration that shows nothing included; the run then reports as usual.
TEST(Interrupt, SignalStopsTheRunAtTheNextConfiguration) {
  for (TraceMode trace : {TraceMode::full, TraceMode::last, TraceMode::none, TraceMode::path}) {
    SCOPED_TRACE(int(trace));
    EndlessRun run;
    // The progress display is the one hook inside the run: the signal comes with its first call.
    std::uint64_t taken_up_at_signal = 0;
    const RunOptions options{DEFAULT__MAX_CONFIGURATIONS, DEFAULT__MAX_HELD_BYTES, trace, 0,
                             [&](const RunProgress& progress) {
                               taken_up_at_signal = progress.taken_up_;
                               interrupting_signal_s = SIGTERM;
                             }};
    const RunResult result = process_input_words(*run.machine, {{"a"}}, options, {});
    EXPECT_FALSE(result.accepted());
    interrupting_signal_s = 0;
    EXPECT_EQ(result.stop_, StopReason::interruption);
    EXPECT_GT(taken_up_at_signal, 0u);
    EXPECT_LE(result.taken_up_, taken_up_at_signal + 1);
    const std::string text = mask_line_numbers(run.captured.text());
    EXPECT_NE(text.find("[ turing-m    , ### ] WARNING     : Computation interrupted : SIGTERM\n"
                        "\n   --------------------------------------------------------------\n"
                        "   --- < DTM #1, Input #1 >  Result : Input word(s) UNDECIDED ---\n"),
              std::string::npos)
        << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_NE(text.find("Resource Report"), std::string::npos);
  }
}

}  // namespace
}  // namespace tesselite
