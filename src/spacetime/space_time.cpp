/*
 * Turns the recorded rows into one pixel grid and sets the limits that recording keeps to. Each
 * row holds its tapes at the scale in force when it was recorded, so picture() resamples them all
 * to the final, widest scale. Giving up drops the rows for good, and the picture is then empty.
 */
#include "spacetime/space_time.h"

#include <algorithm>
#include <utility>

namespace tesselite {

namespace {

// The columns between two tapes' panels.
constexpr std::size_t GAP__COLUMNS = 2;

}  // namespace

// `last_` starts one below `first_`, an empty range. At least two rows are kept, so that thinning
// in record() frees one and record_last() can drop one without losing the first.
SpaceTime::SpaceTime(std::size_t tapes_i, std::uint32_t blank_i,
                     std::vector<std::uint8_t> is_blank_i, std::size_t max_rows_i,
                     std::size_t max_columns_i)
    : tapes_(tapes_i),
      blank_(blank_i),
      is_blank_(std::move(is_blank_i)),
      max_rows_(std::max<std::size_t>(max_rows_i, 2)),
      max_columns_(max_columns_i),
      first_(tapes_i, 0),
      last_(tapes_i, -1),
      scale_(tapes_i, 1) {
  // Checks the member, since the parameter has been moved from.
  TM_ASSERT(tapes_i > 0 && blank_i < is_blank_.size());
}

std::size_t SpaceTime::panel_width() const {
  const std::size_t gaps = GAP__COLUMNS * (tapes_ - 1);
  return std::max<std::size_t>(1, max_columns_ > gaps ? (max_columns_ - gaps) / tapes_ : 1);
}

void SpaceTime::give_up() {
  given_up_ = true;
  // Swapping with a temporary releases the storage, which clear() would keep.
  std::vector<Row>().swap(rows_);
}

SpaceTime::Picture SpaceTime::picture() const {
  Picture picture;
  if (given_up_ || rows_.empty()) return picture;
  picture.steps_per_row_ = interval_;
  // Each tape's panel: every cell any row covered, at the scale of the widest.
  std::vector<std::int64_t> first(tapes_);
  std::vector<std::size_t> columns(tapes_);
  for (std::size_t j = 0; j < tapes_; ++j) {
    // With first_ -5, last_ 6 and scale 4, the panel starts at -8 and has (6 + 8) / 4 + 1 = 4
    // columns.
    first[j] = aligned_down(first_[j], scale_[j]);
    columns[j] = std::size_t((last_[j] - first[j]) / std::int64_t(scale_[j])) + 1;
    picture.width_ += columns[j] + (j == 0 ? 0 : GAP__COLUMNS);
  }
  picture.height_ = rows_.size();
  picture.pixels_.assign(picture.width_ * picture.height_, GAP);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::uint32_t* pixel = picture.pixels_.data() + r * picture.width_;
    for (std::size_t j = 0; j < tapes_; ++j) {
      if (j != 0) pixel += GAP__COLUMNS;
      const TapeRow& tape = rows_[r].tapes_[j];
      const auto scale = std::int64_t(scale_[j]);
      for (std::size_t x = 0; x < columns[j]; ++x, ++pixel) {
        // The cells of the pixel, and the row's columns that hold them.
        const std::int64_t from = first[j] + std::int64_t(x) * scale;
        const std::int64_t to = from + scale;
        if (tape.head_ >= from && tape.head_ < to) {
          *pixel = HEAD;
          continue;
        }
        // The row's columns of the pixel, the cells past its ends blank.
        const auto row_scale = std::int64_t(tape.scale_);
        const std::int64_t row_end = tape.first_ + std::int64_t(tape.cells_.size()) * row_scale;
        // At most ROOM samples a pixel, on the row's own column starts: scale 64 over row scale 4
        // gives stride 8; scale 16 gives 0, raised to 4.
        const std::int64_t stride = std::max<std::int64_t>(
            row_scale, scale / std::int64_t(Tally::ROOM) / row_scale * row_scale);
        Tally tally;
        for (std::int64_t p = from; p < to; p += stride) {
          tally.add(p >= tape.first_ && p < row_end
                        ? tape.cells_[std::size_t((p - tape.first_) / row_scale)]
                        : blank_,
                    1);
        }
        const std::uint32_t value = tally.most(blank_);
        *pixel = value;
      }
    }
  }
  return picture;
}

}  // namespace tesselite
