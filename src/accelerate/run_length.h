#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/check.h"
#include "interrupt/interrupt.h"
#include "step/compiled_machine.h"
#include "tape/tape_cells.h"

// Accelerated stepping of a lone deterministic stretch of a run: the tapes kept as runs of
// equal cells, and a rule that stays in its state while its heads cross runs of the symbols
// it reads taken across the whole runs at once. Every step leaves exactly what stepping one
// transition at a time leaves: cells, head, the tape's ends (with their dropped blanks),
// the visited cells, the state, the branch and every rule's count.

namespace tesselite {

// One run of a tape's cells: equal cells, or two symbols in turn (a tape of alternating
// cells stays a few runs), counted from the end of the run away from the head. No tape holds
// 2^32 cells, since its region's capacity is a 32-bit count.
struct CellRun {
  std::uint32_t symbol_;  // the cell farthest from the head, and every second one from it
  std::uint32_t other_;   // the cells between; symbol_ in a run of equal cells
  std::uint32_t count_;

  bool equal_cells() const { return symbol_ == other_; }
  // The symbol of the cell `index_i` from the far end.
  std::uint32_t at(std::uint32_t index_i) const { return index_i % 2 == 0 ? symbol_ : other_; }
  std::uint32_t nearest() const { return at(count_ - 1); }
};

// The cells on one side of a head as runs, the nearest at the back; the farthest run is
// runs_[far_], so that the far end shrinks without moving the others.
class RunStack {
 public:
  bool empty() const { return far_ == top_; }
  std::size_t runs() const { return top_ - far_; }
  const CellRun& near() const { return runs_[top_ - 1]; }
  // REQUIRES: count_i > 0.
  [[gnu::always_inline]] void push(std::uint32_t symbol_i, std::uint64_t count_i) {
    if (!empty()) {
      CellRun& run = runs_[top_ - 1];
      if (run.equal_cells() && run.symbol_ == symbol_i) {
        run.count_ += std::uint32_t(count_i);
        return;
      }
      // A single cell goes on a run of two symbols in turn, or makes one of a lone cell.
      if (count_i == 1 && !run.equal_cells() && run.at(run.count_) == symbol_i) {
        ++run.count_;
        return;
      }
      if (count_i == 1 && run.count_ == 1) {
        run.other_ = symbol_i;
        run.count_ = 2;
        return;
      }
    }
    if (top_ == room_) grow();
    runs_[top_++] = {symbol_i, symbol_i, std::uint32_t(count_i)};
  }
  // Takes `count_i` > 0 cells, the nearest first, cells past the far end being `blank_i`;
  // returns the symbol of the last one taken.
  [[gnu::always_inline]] std::uint32_t take(std::uint64_t count_i, std::uint32_t blank_i) {
    if (!empty() && runs_[top_ - 1].count_ > count_i) {
      CellRun& run = runs_[top_ - 1];
      run.count_ -= std::uint32_t(count_i);
      return run.at(run.count_);
    }
    return take_runs(count_i, blank_i);
  }
  // Drops up to `most_i` cells at the far end while they are blank; returns how many.
  [[gnu::always_inline]] std::uint64_t drop_far_blanks(std::uint64_t most_i,
                                                       const std::uint8_t* is_blank_i) {
    if (empty() || is_blank_i[runs_[far_].symbol_] == 0) return 0;
    return drop_blank_runs(most_i, is_blank_i);
  }
  void clear() {
    top_ = 0;
    far_ = 0;
  }
  // The runs from the far end to the nearest.
  const CellRun* begin() const { return runs_.get() + far_; }
  const CellRun* end() const { return runs_.get() + top_; }

 private:
  // Dropped runs are let go once they are this many and half of the vector: a tape that
  // drifts one way keeps its memory in proportion to what it holds.
  static constexpr std::size_t COMPACT__RUNS = 64;

  std::uint32_t take_runs(std::uint64_t count_i, std::uint32_t blank_i) {
    while (!empty()) {
      CellRun& run = runs_[top_ - 1];
      if (run.count_ > count_i) {
        run.count_ -= std::uint32_t(count_i);
        return run.at(run.count_);
      }
      count_i -= run.count_;
      const std::uint32_t symbol = run.symbol_;
      --top_;
      if (count_i == 0) {
        if (empty()) clear();
        return symbol;
      }
    }
    clear();
    return blank_i;
  }
  std::uint64_t drop_blank_runs(std::uint64_t most_i, const std::uint8_t* is_blank_i) {
    std::uint64_t dropped = 0;
    while (dropped < most_i && !empty() && is_blank_i[runs_[far_].symbol_] != 0) {
      CellRun& run = runs_[far_];
      // Of a run of two symbols in turn, one cell: the next is the other symbol.
      const std::uint64_t d =
          run.equal_cells() ? std::min<std::uint64_t>(run.count_, most_i - dropped) : 1;
      run.count_ -= std::uint32_t(d);
      if (!run.equal_cells()) std::swap(run.symbol_, run.other_);
      dropped += d;
      if (run.count_ == 0) ++far_;
    }
    if (empty()) {
      clear();
    } else if (far_ >= COMPACT__RUNS && 2 * far_ >= top_) {
      std::copy(runs_.get() + far_, runs_.get() + top_, runs_.get());
      top_ -= far_;
      far_ = 0;
    }
    return dropped;
  }
  // New room is not zeroed: only runs_[far_] to runs_[top_ - 1] are ever read.
  void grow() {
    const std::size_t room = std::max<std::size_t>(COMPACT__RUNS, 2 * room_);
    std::unique_ptr<CellRun[]> runs(new CellRun[room]);
    std::copy(runs_.get() + far_, runs_.get() + top_, runs.get());
    top_ -= far_;
    far_ = 0;
    runs_ = std::move(runs);
    room_ = room;
  }

  // The runs are runs_[far_] to runs_[top_ - 1], in room for room_.
  std::unique_ptr<CellRun[]> runs_;
  std::size_t room_ = 0;
  std::size_t far_ = 0;
  std::size_t top_ = 0;
};

// One tape of a configuration as runs: the cells left and right of the head, the head's
// cell, and the figures of its TapeLayout as logical cell numbers. Cells past either end
// are the blank of new cells.
class RunLengthTape {
 public:
  // Steps a crossing may take when nothing bounds it.
  static constexpr std::uint64_t UNBOUNDED = UINT64_MAX;

  // Takes the tape over from its layout and region. False, taking nothing, for a tape
  // whose ends do not lie on both sides of cell 0.
  template <typename Cell>
  bool load(const TapeLayout& layout_i, const Cell* region_i) {
    const std::int64_t zero = std::int64_t(layout_i.begin_) + layout_i.origin_;
    leftmost_ = -std::int64_t(layout_i.origin_);
    rightmost_ = std::int64_t(layout_i.size_) - layout_i.origin_ - 1;
    position_ = layout_i.logical_position_;
    if (leftmost_ > 0 || rightmost_ < 0 || position_ < leftmost_ || position_ > rightmost_) {
      return false;
    }
    zero_ = zero;
    capacity_ = layout_i.capacity_;
    first_visited_ = layout_i.first_visited_cell_;
    last_visited_ = layout_i.last_visited_cell_;
    left_.clear();
    right_.clear();
    for (std::int64_t p = leftmost_; p < position_; ++p) left_.push(region_i[zero + p], 1);
    head_ = region_i[zero + position_];
    for (std::int64_t p = rightmost_; p > position_; --p) right_.push(region_i[zero + p], 1);
    return true;
  }
  // Writes the tape back into its layout and region.
  template <typename Cell>
  void store(TapeLayout& layout_o, Cell* region_o) const {
    layout_o.begin_ = std::uint32_t(zero_ + leftmost_);
    layout_o.size_ = std::uint32_t(rightmost_ - leftmost_ + 1);
    layout_o.origin_ = std::uint32_t(-leftmost_);
    layout_o.logical_position_ = std::int32_t(position_);
    layout_o.first_visited_cell_ = std::int32_t(first_visited_);
    layout_o.last_visited_cell_ = std::int32_t(last_visited_);
    Cell* cell = region_o + zero_ + leftmost_;
    for (const CellRun& run : left_) cell = fill(cell, run, false);
    *cell++ = Cell(head_);
    for (const CellRun* run = right_.end(); run != right_.begin();) {
      cell = fill(cell, *--run, true);
    }
    TM_ASSERT(cell == region_o + zero_ + rightmost_ + 1 && "the runs hold the tape's cells");
  }

  std::uint32_t head() const { return head_; }
  // Writes a run's cells from left to right: from the far end for the cells left of the
  // head, from the nearest (`reversed_i`) for those right of it.
  template <typename Cell>
  static Cell* fill(Cell* cell_o, const CellRun& run_i, bool reversed_i) {
    if (run_i.equal_cells()) return std::fill_n(cell_o, run_i.count_, Cell(run_i.symbol_));
    const std::uint32_t first = reversed_i ? run_i.nearest() : run_i.symbol_;
    const std::uint32_t second = first == run_i.symbol_ ? run_i.other_ : run_i.symbol_;
    for (std::uint32_t i = 0; i < run_i.count_; ++i) cell_o[i] = Cell(i % 2 == 0 ? first : second);
    return cell_o + run_i.count_;
  }
  // The cells from the head on along `shift_i` that hold the head's symbol.
  [[gnu::always_inline]] std::uint64_t run_ahead(Shift shift_i, std::uint32_t blank_i) const {
    if (shift_i == Shift::none) return UNBOUNDED;
    const RunStack& ahead = shift_i == Shift::right ? right_ : left_;
    std::uint64_t cells = 1;
    bool to_the_end = ahead.empty();
    if (!ahead.empty()) {
      const CellRun& run = ahead.near();
      if (run.equal_cells() && run.symbol_ == head_) {
        cells += run.count_;
        to_the_end = ahead.runs() == 1;
      } else if (run.nearest() == head_) {
        cells += 1;  // of two symbols in turn, the nearest cell alone
      }
    }
    // Past the end every cell is a new blank.
    if (to_the_end && head_ == blank_i) return UNBOUNDED;
    return cells;
  }
  // The steps along `shift_i` that find room in the region: a step stops where the tape's
  // end on its side touches the region's.
  [[gnu::always_inline]] std::uint64_t room_ahead(Shift shift_i) const {
    if (shift_i == Shift::right) {
      return zero_ + rightmost_ + 1 >= capacity_ ? 0
                                                 : std::uint64_t(capacity_ - zero_ - 1 - position_);
    }
    if (shift_i == Shift::left) {
      return zero_ + leftmost_ <= 0 ? 0 : std::uint64_t(zero_ + position_);
    }
    return UNBOUNDED;
  }
  // Takes `steps_i` steps that each write `symbol_i` and move along `shift_i`.
  // REQUIRES: steps_i <= room_ahead(shift_i); the cells crossed all hold the head's symbol
  // (steps_i <= run_ahead), or steps_i == 1; for Shift::none, steps_i == 1 or the symbol
  // written is the head's.
  [[gnu::always_inline]] void cross(Shift shift_i, std::uint32_t symbol_i, std::uint64_t steps_i,
                                    const BlankCells<std::uint32_t>& blanks_i) {
    const std::int64_t from = position_;
    const std::int64_t steps = std::int64_t(steps_i);
    if (shift_i == Shift::none) {
      head_ = symbol_i;
      first_visited_ = std::min(first_visited_, from);
      last_visited_ = std::max(last_visited_, from);
    } else if (shift_i == Shift::right) {
      left_.push(symbol_i, steps_i);
      head_ = right_.take(steps_i, blanks_i.blank_);
      position_ = from + steps;
      rightmost_ = std::max(rightmost_, position_);
      first_visited_ = std::min(first_visited_, from + 1);
      last_visited_ = std::max(last_visited_, position_);
      // Each step that ends left of cell 0 drops the leftmost cell when it is blank.
      if (from < -1) {
        leftmost_ += std::int64_t(left_.drop_far_blanks(
            std::min<std::uint64_t>(steps_i, std::uint64_t(-1 - from)), blanks_i.is_blank_));
      }
    } else {
      right_.push(symbol_i, steps_i);
      head_ = left_.take(steps_i, blanks_i.blank_);
      position_ = from - steps;
      leftmost_ = std::min(leftmost_, position_);
      first_visited_ = std::min(first_visited_, position_);
      last_visited_ = std::max(last_visited_, from - 1);
      // Each step that ends at or right of cell 0 drops the rightmost cell when it is blank.
      if (from > 0) {
        rightmost_ -= std::int64_t(right_.drop_far_blanks(
            std::min<std::uint64_t>(steps_i, std::uint64_t(from)), blanks_i.is_blank_));
      }
    }
  }

 private:
  RunStack left_;
  RunStack right_;
  std::uint32_t head_ = 0;
  // Logical cell numbers, as in TapeLayout: the head, the tape's ends, the visited cells.
  std::int64_t position_ = 0;
  std::int64_t leftmost_ = 0;
  std::int64_t rightmost_ = 0;
  std::int64_t first_visited_ = 0;
  std::int64_t last_visited_ = -1;
  // Where cell 0 lies in the region, which no step moves, and the region's room.
  std::int64_t zero_ = 0;
  std::int64_t capacity_ = 0;
};

// The accelerated steps of a lone configuration. Reused by every stretch of a run, to save
// the tapes' allocations.
class RunLengthStepper {
 public:
  // Takes `status_io` through at most `most_i` steps, counting each rule applied in
  // `counts_io`, and stops before the first step that halts, has no rule or a rule of more
  // than one alternative, or needs more room than the block has; also stops when
  // interrupted, or when `check_i(steps)`, asked every `check_every_i` steps or more,
  // returns false. Returns the steps taken.
  // `taken_up_i`: the configurations taken up before the stretch. A stretch whose crossings
  // on several tapes turn out short stops early, and it, like a stretch whose steps were few
  // beside the cells its tapes hold, is followed by steps one at a time until resume_at().
  template <typename Cell, typename Check>
  std::uint64_t run(const Stepper<Cell>& stepper_i, MachineStatus& status_io,
                    std::uint64_t* counts_io, std::uint64_t most_i, std::uint64_t check_every_i,
                    std::uint64_t taken_up_i, Check&& check_i);
  // Before this many configurations are taken up, stepping one at a time costs less.
  std::uint64_t resume_at() const { return resume_at_; }

 private:
  // Every this many crossings, a stretch on several tapes that took fewer than twice as
  // many steps is short of gain: the runs' upkeep costs more than the steps it saves (on one
  // tape, a crossing costs no more than a step one at a time).
  static constexpr std::uint64_t GAIN__CROSSINGS = 4096;
  // The steps then taken one at a time: at least four per cell converted to runs and back,
  // and doubled for each such stretch in a row, up to the largest.
  static constexpr std::uint64_t FIRST__PAUSE = 4096;
  static constexpr std::uint64_t LARGEST__PAUSE = std::uint64_t(1) << 24;

  // The bounds of a stretch and what it carries from step to step.
  struct Stretch {
    std::uint64_t most_;
    std::uint64_t check_every_;
    std::uint8_t* branch_;
    std::uint64_t branch_room_;
    std::uint32_t state_;
    bool short_of_gain_ = false;
  };
  // The steps of `run`; returns how many. ONE_TAPE: the machine has one tape and a dense
  // rule table, so that a step's rule is one look-up and every tape loop a single pass.
  template <bool ONE_TAPE, typename Cell, typename Check>
  std::uint64_t cross_tapes(const Stepper<Cell>& s, MachineStatus& status_io,
                            std::uint64_t* counts_io, const BlankCells<std::uint32_t>& blanks,
                            Stretch& stretch_io, Check& check_i);

  // What a one-tape step does in a state reading a symbol, by the dense table's index: made
  // on first use, for the stretches of one run, whose machine does not change.
  struct Action {
    enum Kind : std::uint8_t { unknown, step, stop };
    std::uint32_t rule_ = 0;
    std::uint32_t next_state_ = 0;
    TapeWrite write_{};
    Kind kind_ = unknown;
  };
  // The entries of the table at most: 1.25 MB.
  static constexpr std::size_t ACTIONS__ROOM = std::size_t(1) << 16;
  template <typename Cell>
  static Action action_of(const Stepper<Cell>& s, std::uint32_t state_i, std::uint32_t head_i) {
    const auto step = s.template lone_step<true>(state_i, &head_i);
    if (!step.found()) return {0, 0, {}, Action::stop};
    return {step.rule_, s.next_states_[step.alternative_], s.writes_[step.alternative_],
            Action::step};
  }

  std::vector<RunLengthTape> tapes_;
  std::vector<std::uint32_t> heads_;
  std::vector<Action> actions_;
  const std::uint32_t* actions_of_ = nullptr;
  std::uint64_t resume_at_ = 0;
  std::uint64_t pause_ = FIRST__PAUSE;
};

template <typename Cell, typename Check>
std::uint64_t RunLengthStepper::run(const Stepper<Cell>& stepper_i, MachineStatus& status_io,
                                    std::uint64_t* counts_io, std::uint64_t most_i,
                                    std::uint64_t check_every_i, std::uint64_t taken_up_i,
                                    Check&& check_i) {
  const Stepper<Cell>& s = stepper_i;
  const std::size_t tape_count = s.tapes_;
  // A stretch that cannot take its first step costs no conversion.
  std::uint32_t state = status_io.state_;
  if (most_i == 0 || s.halts(state)) return 0;
  heads_.resize(tape_count);
  s.read_heads(status_io, heads_.data());
  {
    const auto step = s.lone_step(state, heads_.data());
    if (!step.found() || !s.has_room_for_one(status_io, step.alternative_)) return 0;
  }
  tapes_.resize(tape_count);
  TapeLayout* layouts = status_io.tapes();
  for (std::size_t j = 0; j < tape_count; ++j) {
    if (!tapes_[j].load(layouts[j], status_io.region<Cell>(layouts[j]))) return 0;
  }
  const BlankCells<std::uint32_t> blanks{s.blanks_.blank_, s.blanks_.is_blank_};
  // A nondeterministic machine's branch takes one byte per step of a lone configuration.
  std::uint8_t* branch = nullptr;
  std::uint64_t branch_room = RunLengthTape::UNBOUNDED;
  if (s.nondeterministic_) {
    branch = reinterpret_cast<std::uint8_t*>(&status_io) + s.branch_offset(status_io);
    branch_room = status_io.bytes_ - s.branch_offset(status_io) - status_io.branch_bytes_;
  }
  Stretch stretch{most_i, check_every_i, branch, branch_room, state};
  if (actions_of_ != s.dense_.entries_) {
    actions_.clear();
    actions_of_ = s.dense_.entries_;
  }
  const std::uint64_t done =
      tape_count == 1 && s.dense_.entries_ != nullptr
          ? cross_tapes<true>(s, status_io, counts_io, blanks, stretch, check_i)
          : cross_tapes<false>(s, status_io, counts_io, blanks, stretch, check_i);
  state = stretch.state_;
  std::uint64_t cells = 0;
  for (std::size_t j = 0; j < tape_count; ++j) cells += layouts[j].size_;
  if (stretch.short_of_gain_ || done < cells / 4) {
    resume_at_ = taken_up_i + done + std::max(pause_, 4 * cells);
    pause_ = std::min(2 * pause_, LARGEST__PAUSE);
  }
  status_io.state_ = state;
  for (std::size_t j = 0; j < tape_count; ++j) {
    tapes_[j].store(layouts[j], status_io.region<Cell>(layouts[j]));
  }
  return done;
}

template <bool ONE_TAPE, typename Cell, typename Check>
std::uint64_t RunLengthStepper::cross_tapes(const Stepper<Cell>& s, MachineStatus& status_io,
                                            std::uint64_t* counts_io,
                                            const BlankCells<std::uint32_t>& blanks,
                                            Stretch& stretch_io, Check& check_i) {
  const std::size_t tape_count = ONE_TAPE ? 1 : s.tapes_;
  // What the steps read, in locals: the runs' stores may alias the machine's tables.
  RunLengthTape* const tapes = tapes_.data();
  std::uint32_t* const heads = heads_.data();
  const std::size_t stride = s.dense_.stride_;
  const std::uint32_t* const next_states = s.next_states_;
  const TapeWrite* const writes = s.writes_;
  const std::uint64_t check_every = stretch_io.check_every_;
  const std::uint64_t most_i = stretch_io.most_;
  std::uint8_t* const branch = stretch_io.branch_;
  std::uint64_t branch_room = stretch_io.branch_room_;
  std::uint32_t state = stretch_io.state_;
  std::uint64_t done = 0;
  std::uint64_t next_check = check_every;
  std::uint64_t crossings = 0, done_at_gain_check = 0;
  [[maybe_unused]] Action uncached;
  while (done < most_i && !interrupted()) {
    std::uint32_t rule, next_state;
    const TapeWrite* write;
    if constexpr (ONE_TAPE) {
      // One load decides the step; a machine of many states and symbols makes its steps
      // past the table's room as it goes.
      const std::size_t index = std::size_t(state) * stride + tapes[0].head();
      Action* cached = nullptr;
      if (index < ACTIONS__ROOM) {
        if (index >= actions_.size()) actions_.resize(std::min(index + stride, ACTIONS__ROOM));
        cached = &actions_[index];
      } else {
        uncached = {};
        cached = &uncached;
      }
      Action& action = *cached;
      if (action.kind_ == Action::unknown) action = action_of(s, state, tapes[0].head());
      if (action.kind_ == Action::stop) break;
      rule = action.rule_;
      next_state = action.next_state_;
      write = &action.write_;
    } else {
      for (std::size_t j = 0; j < tape_count; ++j) heads[j] = tapes[j].head();
      const auto step = s.lone_step(state, heads);
      if (!step.found()) break;
      rule = step.rule_;
      write = writes + std::size_t(step.alternative_) * tape_count;
      next_state = next_states[step.alternative_];
    }
    std::uint64_t steps = std::min(most_i - done, branch_room);
    for (std::size_t j = 0; j < tape_count && steps > 0; ++j) {
      const RunLengthTape& t = tapes[j];
      steps = std::min(steps, t.room_ahead(write[j].shift_));
      // A step that changes the state, or what a head reads next, is taken alone.
      if (next_state != state ||
          (write[j].shift_ == Shift::none && write[j].symbol_id_ != t.head())) {
        steps = std::min<std::uint64_t>(steps, 1);
      } else {
        steps = std::min(steps, t.run_ahead(write[j].shift_, blanks.blank_));
      }
    }
    if (steps == 0) break;
    for (std::size_t j = 0; j < tape_count; ++j) {
      tapes[j].cross(write[j].shift_, write[j].symbol_id_, steps, blanks);
    }
    if (branch != nullptr) {
      std::memset(branch + status_io.branch_bytes_, 1, steps);
      status_io.branch_bytes_ += std::uint32_t(steps);
      branch_room -= steps;
    }
    counts_io[rule] += steps;
    done += steps;
    state = next_state;
    if (!ONE_TAPE && ++crossings % GAIN__CROSSINGS == 0) {
      if (done - done_at_gain_check < 2 * GAIN__CROSSINGS) {
        stretch_io.short_of_gain_ = true;
        break;
      }
      pause_ = FIRST__PAUSE;
      done_at_gain_check = done;
    }
    if (done >= next_check) {
      if (!check_i(done)) break;
      next_check = done + check_every < done ? UINT64_MAX : done + check_every;
    }
  }
  stretch_io.state_ = state;
  return done;
}

}  // namespace tesselite
