#pragma once

#include <cstdint>
#include <string_view>

// The bounds and modes of a run and their defaults, in one home: src/settings reads the
// TESSELITE_* variables into them, and the machine, the progress line and the pictures
// take them as they are.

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
// taken up, or none. The verdict, the warnings and the reports are always written.
enum class TraceMode : std::uint8_t { full, last, none };

// When the progress line is shown: always, never, or only when standard error is a
// terminal and standard output is not (the trace goes to a file, the user watches).
enum class ProgressMode : std::uint8_t { automatic, always, never };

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

}  // namespace tesselite
