#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

// The bounds and modes of a run and their defaults, in one home: src/settings reads the
// TESSELITE_* variables into them, and the machine, the progress line, the summary and the
// pictures take them as they are.

namespace tesselite {

// A run stops undecided once it has created this many configurations, so that a
// machine that never halts cannot exhaust memory.
inline constexpr std::uint64_t DEFAULT__MAX_CONFIGURATIONS = 10000000;
// A run also stops undecided once the configurations it holds take about this much
// memory (2 GiB): long tapes, many tapes or long branches in a wide search would
// otherwise exhaust memory before the configuration limit is reached.
inline constexpr std::uint64_t DEFAULT__MAX_HELD_BYTES = std::uint64_t(1) << 31;
// A row's definition (its description, states, alphabet and rules) may take about this much
// memory (2 GiB) while it is read, built and kept: a file of a hundred million states would
// otherwise exhaust memory before its machine is built.
inline constexpr std::uint64_t DEFAULT__MAX_DEFINITION_BYTES = std::uint64_t(1) << 31;

// A run that created at most this many configurations gets a picture of its computation
// tree, when pictures are asked for: larger trees are beyond reading, and near this size dot
// already draws them many thousand pixels wide.
inline constexpr std::uint64_t DEFAULT__DOT_MAX_CONFIGURATIONS = 5000;

// How much of a run's configurations the trace shows: all of them, only the last one
// taken up, none, or those on the path from the initial one to the last one. The verdict,
// the warnings and the reports are always written.
enum class TraceMode : std::uint8_t { full, last, none, path };

// When the progress line is shown: always, never, or only when standard error is a
// terminal and standard output is not (the trace goes to a file, the user watches).
enum class ProgressMode : std::uint8_t { automatic, always, never };

// Which words the objects of a summary hold: the words read and the words written, only
// the words written, or none.
enum class SummaryWords { all, output, none };

// What ended a run before it decided, if anything.
enum class StopReason : std::uint8_t { none, configurations, memory, interruption };

// The name of a reason as the summary writes it: "configurations", "memory" or
// "interruption"; empty for none. A reason added without a name fails the build, since
// the switch names every one (-Wswitch).
constexpr std::string_view stop_reason_name(StopReason reason_i) {
  switch (reason_i) {
    case StopReason::none:
      return "";
    case StopReason::configurations:
      return "configurations";
    case StopReason::memory:
      return "memory";
    case StopReason::interruption:
      return "interruption";
  }
  return "";
}

// Every reason, in the order of the enum; the last is the largest value.
inline constexpr StopReason STOP__REASONS[] = {StopReason::none, StopReason::configurations,
                                               StopReason::memory, StopReason::interruption};
static_assert(std::size(STOP__REASONS) == std::size_t(StopReason::interruption) + 1,
              "every stop reason is listed");

// Each named reason has a name of its own, so that the name stands for one reason.
constexpr bool stop_reason_names_are_distinct() {
  for (std::size_t i = 0; i < std::size(STOP__REASONS); ++i) {
    if (std::size_t(STOP__REASONS[i]) != i) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (stop_reason_name(STOP__REASONS[i]) == stop_reason_name(STOP__REASONS[j])) return false;
    }
  }
  return stop_reason_name(StopReason::none).empty();
}
static_assert(stop_reason_names_are_distinct());

// Whether `text_i` is the name of a reason, the empty name of none included.
constexpr bool is_stop_reason_name(std::string_view text_i) {
  for (const StopReason reason : STOP__REASONS) {
    if (stop_reason_name(reason) == text_i) return true;
  }
  return false;
}

}  // namespace tesselite
