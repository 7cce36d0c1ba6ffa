#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "step/compiled_machine.h"

namespace tesselite {

// A space-time diagram of a run that has one configuration all along: a row of cells for
// every so many steps, every tape side by side. It holds at most so many rows and, per row,
// so many columns, whatever the run's length and the tapes' sizes: when the rows are all
// taken, every second one goes and the rows come twice as far apart; a tape wider than its
// share of the columns shows a column for every 2, 4, ... cells: the symbol most of a few of
// its cells hold.
// Its memory is in proportion to the picture, not to the run.
class SpaceTime {
 public:
  static constexpr std::size_t MAX__SIDE = 4096;
  // Pixels that are no symbol: the cell under a head, and the gap between two tapes.
  static constexpr std::uint32_t HEAD = UINT32_MAX;
  static constexpr std::uint32_t GAP = UINT32_MAX - 1;

  // For a machine of `tapes_i` tapes whose new cells are `blank_i`, whose symbol ids
  // `is_blank_i` marks (1: an empty symbol).
  SpaceTime(std::size_t tapes_i, std::uint32_t blank_i, std::vector<std::uint8_t> is_blank_i,
            std::size_t max_rows_i = MAX__SIDE, std::size_t max_columns_i = MAX__SIDE);

  // The number of the configuration whose row is due next.
  std::uint64_t next_due() const { return next_due_; }
  // Records configuration `number_i`, the run's only one, as its row.
  // REQUIRES: number_i == next_due() and the diagram is not given up.
  template <typename Cell>
  void record(std::uint64_t number_i, const MachineStatus& status_i);
  // Records the configuration the run ended on, `number_i`, unless it is the last row.
  template <typename Cell>
  void record_last(std::uint64_t number_i, const MachineStatus& status_i);
  // The run has had more than one configuration at once: it has no diagram.
  void give_up();
  bool given_up() const { return given_up_; }

  // The diagram: `width_` by `height_` values, row after row, each a symbol id, HEAD or GAP.
  struct Picture {
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::vector<std::uint32_t> pixels_;
    // The steps between two rows, but the last: the configuration the run ended on.
    std::uint64_t steps_per_row_ = 1;
  };
  Picture picture() const;

 private:
  // The symbol most of a few cells hold: a column's, when a column stands for several cells.
  class Tally {
   public:
    static constexpr std::size_t ROOM = 8;
    void add(std::uint32_t symbol_i, std::uint32_t count_i) {
      std::size_t k = 0;
      while (k < kinds_ && symbols_[k] != symbol_i) ++k;
      if (k == kinds_) {
        if (kinds_ == ROOM) return;
        symbols_[kinds_++] = symbol_i;
      }
      counts_[k] += count_i;
    }
    // The first of the most frequent, or `none_i` when none was added.
    std::uint32_t most(std::uint32_t none_i) const {
      if (kinds_ == 0) return none_i;
      std::size_t most = 0;
      for (std::size_t k = 1; k < kinds_; ++k) {
        if (counts_[k] > counts_[most]) most = k;
      }
      return symbols_[most];
    }

   private:
    std::uint32_t symbols_[ROOM] = {};
    std::uint32_t counts_[ROOM] = {};
    std::size_t kinds_ = 0;
  };
  // One tape of a row: its cells from logical position `first_`, one for every `scale_`.
  struct TapeRow {
    std::int64_t first_ = 0;
    std::uint64_t scale_ = 1;
    std::int64_t head_ = 0;
    std::vector<std::uint32_t> cells_;
  };
  struct Row {
    std::uint64_t number_ = 0;
    std::vector<TapeRow> tapes_;
  };
  // The cells each tape's panel may take.
  std::size_t panel_width() const;
  // The greatest multiple of `scale_i` at most `position_i`: columns start there, so that
  // the columns of every row line up.
  static std::int64_t aligned_down(std::int64_t position_i, std::uint64_t scale_i) {
    const auto scale = std::int64_t(scale_i);
    return position_i >= 0 ? position_i / scale * scale
                           : -((-position_i + scale - 1) / scale) * scale;
  }
  template <typename Cell>
  Row row_of(std::uint64_t number_i, const MachineStatus& status_i);

  std::size_t tapes_;
  std::uint32_t blank_;
  std::vector<std::uint8_t> is_blank_;
  std::size_t max_rows_;
  std::size_t max_columns_;
  std::vector<Row> rows_;
  std::uint64_t interval_ = 1;
  std::uint64_t next_due_ = 0;
  bool given_up_ = false;
  // By tape, the logical positions every row so far has covered, and the scale of the
  // widest.
  std::vector<std::int64_t> first_;
  std::vector<std::int64_t> last_;
  std::vector<std::uint64_t> scale_;
};

template <typename Cell>
SpaceTime::Row SpaceTime::row_of(std::uint64_t number_i, const MachineStatus& status_i) {
  Row row;
  row.number_ = number_i;
  row.tapes_.resize(tapes_);
  const TapeLayout* layouts = status_i.tapes();
  const std::size_t panel = panel_width();
  for (std::size_t j = 0; j < tapes_; ++j) {
    const TapeLayout& t = layouts[j];
    const Cell* cells = status_i.cells<Cell>(t);
    const std::int64_t first = -std::int64_t(t.origin_);
    const std::int64_t end = first + std::int64_t(t.size_);
    first_[j] = std::min(first_[j], first);
    last_[j] = std::max(last_[j], end - 1);
    // The smallest power of two that fits every cell covered so far into the panel.
    while (std::uint64_t(last_[j] - first_[j]) / scale_[j] + 1 > panel) scale_[j] *= 2;
    TapeRow& tape = row.tapes_[j];
    tape.scale_ = scale_[j];
    const auto scale = std::int64_t(tape.scale_);
    tape.first_ = aligned_down(first, tape.scale_);
    tape.head_ = t.logical_position_;
    tape.cells_.assign(std::size_t((end - tape.first_ + scale - 1) / scale), blank_);
    // The symbol most of a few cells of each column, spread over it, hold: a row costs no
    // more than its columns however wide the tape, and a column's colour is its cells' own.
    const std::int64_t stride = std::max<std::int64_t>(1, scale / std::int64_t(Tally::ROOM));
    for (std::size_t c = 0; c < tape.cells_.size(); ++c) {
      const std::int64_t from = std::max(first, tape.first_ + std::int64_t(c) * scale);
      const std::int64_t to = std::min(end, tape.first_ + std::int64_t(c + 1) * scale);
      Tally tally;
      // Cells past the tape's ends are blanks too.
      const std::int64_t outside = scale - (to - from);
      if (outside > 0) tally.add(blank_, std::uint32_t((outside + stride - 1) / stride));
      for (std::int64_t p = from; p < to; p += stride) tally.add(cells[p - first], 1);
      tape.cells_[c] = tally.most(blank_);
    }
  }
  return row;
}

template <typename Cell>
void SpaceTime::record(std::uint64_t number_i, const MachineStatus& status_i) {
  TM_ASSERT(!given_up_ && number_i == next_due_);
  if (rows_.size() == max_rows_) {
    // Every second row goes; those left stand twice as far apart.
    std::size_t kept = 0;
    for (std::size_t r = 0; r < rows_.size(); r += 2, ++kept) {
      if (kept != r) rows_[kept] = std::move(rows_[r]);
    }
    rows_.resize(kept);
    interval_ *= 2;
    next_due_ = rows_.back().number_ + interval_;
    if (number_i != next_due_) return;
  }
  rows_.push_back(row_of<Cell>(number_i, status_i));
  next_due_ = number_i + interval_;
}

template <typename Cell>
void SpaceTime::record_last(std::uint64_t number_i, const MachineStatus& status_i) {
  if (given_up_ || (!rows_.empty() && rows_.back().number_ == number_i)) return;
  // The last row may stand closer to the one before it than the others.
  if (rows_.size() == max_rows_) rows_.pop_back();
  rows_.push_back(row_of<Cell>(number_i, status_i));
}

}  // namespace tesselite
