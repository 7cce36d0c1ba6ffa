#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesselite {

// Metafile row numbers from `first` to `last`, both included; a range open at its end has
// `last` ROWS__OPEN_END.
struct RowRange {
  std::uint64_t first;
  std::uint64_t last;
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

// The end of a range written "12-": every row from 12 on.
inline constexpr std::uint64_t ROWS__OPEN_END = UINT64_MAX;
// Row numbers and shard counts fit 32 bits, as machine numbers do.
inline constexpr std::uint64_t ROWS__MOST = UINT32_MAX;

// The metafile rows that an invocation runs: the rows of `ranges` (every row when it is empty)
// whose number leaves shard_index - 1 modulo shard_count. Rows keep the numbers they have in
// the whole metafile. Intentionally copyable.
struct RowSelection {
  // Ascending and apart: each range starts more than one row after the one before it ends.
  std::vector<RowRange> ranges;
  std::uint64_t shard_index = 1;
  std::uint64_t shard_count = 1;

  bool selects(std::uint64_t row_no_i) const;
  // The number of the last selected row of a metafile of `total_rows_i` rows; 0 when none.
  std::uint64_t last_selected(std::uint64_t total_rows_i) const;
  // Whether the ranges name a row that a metafile of `total_rows_i` rows does not have.
  bool names_row_beyond(std::uint64_t total_rows_i) const;
  // "3,5-9,12-, shard 2/4"; "all" stands for the ranges when there are none.
  std::string text() const;

  friend bool operator==(const RowSelection&, const RowSelection&) = default;
};

// Parses row numbers and ranges separated by commas ("3,5-9,12-") into ascending ranges apart
// from each other; the items may come in any order and overlap. False, with ranges_o as it
// was, when an item is not a number from 1 to ROWS__MOST, a range A-B with A <= B, or A-.
bool parse_row_ranges(std::string_view text_i, std::vector<RowRange>& ranges_o);

// Parses "K/N" with 1 <= K <= N <= ROWS__MOST into the selection's shard. False, with the
// selection as it was, for anything else.
bool parse_shard(std::string_view text_i, RowSelection& selection_io);

}  // namespace tesselite
