// The space-time diagram of a run with one configuration: a row per step, or per sampled step
// once the rows are many, a column per cell, or per few cells once a tape is wide; the same
// picture whether the run is accelerated or not; none for a run that branches.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "machine_builder.h"
#include "turing-m/computation.h"

namespace tesselite {
namespace {

// The diagram of a run of `m` on `words_i` within `configurations_i` configurations.
SpaceTime::Picture diagram_of(const MachineTexts& m, const std::vector<std::string>& words_i,
                              std::uint64_t configurations_i, bool accelerate_i = true) {
  CapturedOutput quiet;
  const auto machine = build_machine(m);
  RunOptions options{configurations_i, DEFAULT__MAX_HELD_BYTES, TraceMode::none};
  options.accelerate_ = accelerate_i;
  options.space_time_ = true;
  return process_input_words(*machine, words_of(words_i), options, {}).space_time_;
}

// A walk to the right that writes a 1 on every cell it leaves.
const MachineTexts WALK = {
    .internal_symbols = "", .input_symbols = "1", .rules = {"q0 B -> q0 1 R"}};

TEST(SpaceTime, ARowPerStepAndAColumnPerCell) {
  const SpaceTime::Picture p = diagram_of(WALK, {"B"}, 10);
  ASSERT_EQ(p.height_, 10u);
  ASSERT_EQ(p.width_, 10u);
  EXPECT_EQ(p.steps_per_row_, 1u);
  const std::uint32_t blank = 0, one = 1;
  for (std::size_t r = 0; r < p.height_; ++r) {
    for (std::size_t x = 0; x < p.width_; ++x) {
      const std::uint32_t expected = x == r ? SpaceTime::HEAD : x < r ? one : blank;
      EXPECT_EQ(p.pixels_[r * p.width_ + x], expected) << "row " << r << ", column " << x;
    }
  }
}

TEST(SpaceTime, ALongRunIsSampledAndAWideTapeNarrowed) {
  // Configurations 0 to 9999: rows every step up to 4096, then every 2, then every 4, and
  // the last configuration; 10000 cells shown four to a column.
  const SpaceTime::Picture p = diagram_of(WALK, {"B"}, 10000, false);
  EXPECT_EQ(p.steps_per_row_, 4u);
  EXPECT_EQ(p.height_, 2048u + 452u + 1u);
  EXPECT_EQ(p.width_, 2500u);
  EXPECT_LE(p.height_, SpaceTime::MAX__SIDE);
  // The last row: ones up to the head, in its last column.
  const std::uint32_t* last = p.pixels_.data() + (p.height_ - 1) * p.width_;
  EXPECT_EQ(last[p.width_ - 1], SpaceTime::HEAD);
  EXPECT_EQ(last[0], 1u);
}

TEST(SpaceTime, TapesStandSideBySideApart) {
  const MachineTexts copy = {.tapes = 2,
                             .internal_symbols = "",
                             .input_symbols = "1",
                             .rules = {"q0 1 B -> q0 1 R 1 R", "q0 B B -> qf B N B N"}};
  const SpaceTime::Picture p = diagram_of(copy, {"1 1 1", "B"}, 100);
  // Three copying steps and the halting one; four cells a tape (the word and the blank
  // after it), and the gap between them.
  ASSERT_EQ(p.height_, 5u);
  ASSERT_EQ(p.width_, 4u + 2u + 4u);
  EXPECT_EQ(p.pixels_[4], SpaceTime::GAP);
  EXPECT_EQ(p.pixels_[5], SpaceTime::GAP);
  const std::uint32_t* last = p.pixels_.data() + 4 * p.width_;
  EXPECT_EQ(last[3], SpaceTime::HEAD);
  EXPECT_EQ(last[6 + 3], SpaceTime::HEAD);
  EXPECT_EQ(last[6 + 2], 1u);
}

TEST(SpaceTime, ARunThatBranchesHasNone) {
  const MachineTexts choice = {
      .internal_symbols = "", .input_symbols = "1", .rules = {"q0 B -> q0 1 R", "q0 B -> q1 1 R"}};
  EXPECT_TRUE(diagram_of(choice, {"B"}, 100).pixels_.empty());
  // A nondeterministic machine whose run keeps one configuration has one.
  const MachineTexts lone = {
      .internal_symbols = "",
      .input_symbols = "1",
      .rules = {"q0 B -> q1 1 R", "q1 B -> qf 1 N", "q1 1 -> qf 1 N", "q1 1 -> q1 1 N"}};
  EXPECT_EQ(diagram_of(lone, {"B"}, 100).height_, 3u);
}

// Random machines whose heads cross long runs, as acceleration crosses them: the diagram of
// an accelerated run is the diagram of the run stepped one at a time.
TEST(SpaceTime, AcceleratedRunsDrawWhatSteppingOneAtATimeDraws) {
  std::mt19937_64 random(2027);
  const std::vector<std::string> states = {"q0", "q1", "q2"};
  const std::vector<std::string> symbols = {"B", "a", "b"};
  const char* shifts[] = {"L", "N", "R"};
  int drawn = 0;
  for (int n = 0; n < 36; ++n) {
    MachineTexts m{
        .internal = "q1 q2", .internal_symbols = "", .input_symbols = "a b", .rules = {}};
    for (const std::string& state : states) {
      for (const std::string& symbol : symbols) {
        if (random() % 6 == 0) continue;
        // Most rules keep their state and direction, so that stretches cross whole runs.
        const bool keep = random() % 3 != 0;
        const std::string next = keep ? state : random() % 8 == 0 ? "qf" : states[random() % 3];
        const std::string write = keep ? symbol : symbols[random() % 3];
        m.rules.push_back(state + " " + symbol + " -> " + next + " " + write + " " +
                          shifts[keep ? (state == "q1" ? 0 : 2) : random() % 3]);
      }
    }
    if (m.rules.empty()) continue;
    // Short runs, drawn a row a step, and long ones, sampled, whose stretches are crossed.
    const std::uint64_t bound = n % 3 != 0 ? 500 + random() % 6000 : 50000 + random() % 150000;
    const SpaceTime::Picture fast = diagram_of(m, {"a a b a"}, bound, true);
    const SpaceTime::Picture plain = diagram_of(m, {"a a b a"}, bound, false);
    ASSERT_EQ(fast.height_, plain.height_) << n;
    ASSERT_EQ(fast.width_, plain.width_) << n;
    ASSERT_TRUE(fast.pixels_ == plain.pixels_) << n;
    drawn += fast.height_ > 100 ? 1 : 0;
  }
  EXPECT_GT(drawn, 6);
}

}  // namespace
}  // namespace tesselite
