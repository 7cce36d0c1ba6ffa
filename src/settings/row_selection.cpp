/*
 * Turns the text of row ranges and of a shard into a RowSelection, then answers which rows it
 * covers. Parsing sorts and joins the ranges, and selects relies on that order for its binary
 * search, as last_selected does for its walk from the back. A row is selected when it belongs to
 * the shard and, if there are ranges, lies in one of them.
 */
#include "settings/row_selection.h"

#include <algorithm>
#include <charconv>

#include "common/types.h"

namespace tesselite {

namespace {

// A row number or a shard count: decimal digits only, from 1 to ROWS__MOST.
bool parse_number(std::string_view text_i, std::uint64_t& number_o) {
  const char* end = text_i.data() + text_i.size();
  std::uint64_t number = 0;
  const auto [stop, error] = std::from_chars(text_i.data(), end, number);
  // An empty text or a value beyond 64 bits sets error; stop short of end means a trailing
  // character, as in "12x".
  if (error != std::errc() || stop != end || number == 0 || number > ROWS__MOST) return false;
  number_o = number;
  return true;
}

// "7", "5-9" or "12-".
bool parse_range(std::string_view text_i, RowRange& range_o) {
  const std::size_t dash = text_i.find('-');
  if (dash == std::string_view::npos) {
    if (!parse_number(text_i, range_o.first)) return false;
    range_o.last = range_o.first;
    return true;
  }
  if (!parse_number(text_i.substr(0, dash), range_o.first)) return false;
  if (dash + 1 == text_i.size()) {
    range_o.last = ROWS__OPEN_END;
    return true;
  }
  // A second dash is refused here: for "1-2-3" the remaining text "2-3" is not digits to its end.
  return parse_number(text_i.substr(dash + 1), range_o.last) && range_o.first <= range_o.last;
}

// The largest row number from 1 to `bound_i` in the shard; 0 when there is none.
std::uint64_t last_in_shard(std::uint64_t bound_i, std::uint64_t index_i, std::uint64_t count_i) {
  if (bound_i < index_i) return 0;
  // Steps back to the nearest row of the shard: with bound 9, index 2 and count 4, (9 - 2) % 4 is
  // 3, so the result is 6.
  return bound_i - (bound_i - index_i) % count_i;
}

}  // namespace

bool RowSelection::selects(std::uint64_t row_no_i) const {
  // Row numbers start at 1; a 0 would wrap around in the subtraction.
  if ((row_no_i - 1) % shard_count != shard_index - 1) return false;
  if (ranges.empty()) return true;
  // The first range that ends at or after the row.
  const auto range = std::lower_bound(
      ranges.begin(), ranges.end(), row_no_i,
      [](const RowRange& range_i, std::uint64_t row_i) { return range_i.last < row_i; });
  return range != ranges.end() && range->first <= row_no_i;
}

std::uint64_t RowSelection::last_selected(std::uint64_t total_rows_i) const {
  if (ranges.empty()) return last_in_shard(total_rows_i, shard_index, shard_count);
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    const std::uint64_t row =
        last_in_shard(std::min(range->last, total_rows_i), shard_index, shard_count);
    // A range may hold no row of the shard, or start after total_rows_i; the row found then lies
    // before its start, and the search moves to the range before.
    if (row >= range->first) return row;
  }
  return 0;
}

bool RowSelection::names_row_beyond(std::uint64_t total_rows_i) const {
  return std::any_of(ranges.begin(), ranges.end(), [total_rows_i](const RowRange& range_i) {
    return range_i.first > total_rows_i ||
           (range_i.last != ROWS__OPEN_END && range_i.last > total_rows_i);
  });
}

std::string RowSelection::text() const {
  std::string text = ranges.empty() ? "all" : "";
  for (const RowRange& range : ranges) {
    if (&range != &ranges.front()) text += ',';
    text += to_text(range.first);
    if (range.last == ROWS__OPEN_END) {
      text += '-';
    } else if (range.last != range.first) {
      text += '-' + to_text(range.last);
    }
  }
  return text + ", shard " + to_text(shard_index) + "/" + to_text(shard_count);
}

bool parse_row_ranges(std::string_view text_i, std::vector<RowRange>& ranges_o) {
  std::vector<RowRange> items;
  for (;;) {
    const std::size_t comma = text_i.find(',');
    RowRange range{};
    // An empty item, as in "3,,5" or after a trailing comma, fails here.
    if (!parse_range(text_i.substr(0, comma), range)) return false;
    items.push_back(range);
    if (comma == std::string_view::npos) break;
    text_i.remove_prefix(comma + 1);
  }
  std::sort(items.begin(), items.end(),
            [](const RowRange& a, const RowRange& b) { return a.first < b.first; });
  // Overlapping and neighbouring ranges become one.
  std::vector<RowRange> ranges;
  for (const RowRange& item : items) {
    // Subtracting from first, which is at least 1, cannot wrap, whereas adding 1 to a last of
    // ROWS__OPEN_END would. So 5-9 and 10 join into 5-10, while 12- stays apart.
    if (!ranges.empty() && item.first - 1 <= ranges.back().last) {
      // The item may end inside the range before it, as 3-4 does in 1-9, so the larger end is
      // kept.
      ranges.back().last = std::max(ranges.back().last, item.last);
    } else {
      ranges.push_back(item);
    }
  }
  ranges_o = std::move(ranges);
  return true;
}

bool parse_shard(std::string_view text_i, RowSelection& selection_io) {
  const std::size_t slash = text_i.find('/');
  if (slash == std::string_view::npos) return false;
  std::uint64_t index = 0;
  std::uint64_t count = 0;
  if (!parse_number(text_i.substr(0, slash), index) ||
      !parse_number(text_i.substr(slash + 1), count) || index > count) {
    return false;
  }
  selection_io.shard_index = index;
  selection_io.shard_count = count;
  return true;
}

}  // namespace tesselite
