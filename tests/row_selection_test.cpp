/*
 * Checks how texts of row numbers and shards become a RowSelection, and which rows such a
 * selection then picks out of a given total. The parser tests compare the return value and the
 * selection's own text, for accepted and refused input alike. The later tests build selections
 * through the same parsers, by selection_of, and list the picked rows with selected. The last two
 * read both variables through read_settings, with lookups over small tables.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capture.h"
#include "settings/row_selection.h"
#include "settings/settings.h"

namespace tesselite {
namespace {

struct RowsCase {
  const char* name;
  std::string text;
  std::string shown;  // the selection's text after parsing; empty when the text is refused
};

class ParseRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(ParseRowsTest, ReadsNumbersAndRangesOrRefusesTheText) {
  const RowsCase& c = GetParam();
  RowSelection selection;
  // Starts from row 7 so that both outcomes show: an accepted text must replace the ranges, 3
  // giving 3 and not 3,7, and a refused one must leave 7 in place.
  selection.ranges = {{7, 7}};
  const bool ok = parse_row_ranges(c.text, selection.ranges);
  EXPECT_EQ(ok, !c.shown.empty());
  // A refused text leaves the ranges as they were.
  EXPECT_EQ(selection.text(), ok ? c.shown + ", shard 1/1" : "7, shard 1/1");
}

// Ranges are sorted and joined where they overlap or touch: 3-8,5-12,1 becomes 1 and 3-12, and
// 4-,6,2-5 becomes 2-, since 2-5 reaches the open range from 4. The largest row is 2^32 - 1; one
// more is refused and does not wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRowsTest,
    ::testing::Values(RowsCase{"one_row", "3", "3"}, RowsCase{"range", "5-9", "5-9"},
                      RowsCase{"open_end", "12-", "12-"},
                      RowsCase{"list_in_any_order", "9,3,5-7", "3,5-7,9"},
                      RowsCase{"overlaps_join", "3-8,5-12,1", "1,3-12"},
                      RowsCase{"neighbours_join", "1-2,3,4-5", "1-5"},
                      RowsCase{"open_end_swallows_later", "4-,6,2-5", "2-"},
                      RowsCase{"range_of_one", "6-6", "6"}, RowsCase{"leading_zeros", "007", "7"},
                      RowsCase{"largest", "4294967295", "4294967295"}, RowsCase{"zero", "0", ""},
                      RowsCase{"beyond_32_bits", "4294967296", ""},
                      RowsCase{"backwards", "9-5", ""}, RowsCase{"empty", "", ""},
                      RowsCase{"empty_item", "3,,4", ""}, RowsCase{"trailing_comma", "3,", ""},
                      RowsCase{"open_start", "-4", ""}, RowsCase{"two_dashes", "1-2-3", ""},
                      RowsCase{"blank", " 3", ""}, RowsCase{"sign", "+3", ""},
                      RowsCase{"word", "all", ""}, RowsCase{"semicolon", "3;4", ""}),
    CaseName());

TEST(ParseShard, ReadsKOfNOrRefusesTheText) {
  // An empty second text marks a refusal. K must lie from 1 to N, so 0/3 and 4/3 are both refused,
  // and N must fit 32 bits.
  const std::map<std::string, std::string> cases = {
      {"1/1", "all, shard 1/1"},
      {"2/8", "all, shard 2/8"},
      {"8/8", "all, shard 8/8"},
      {"4294967295/4294967295", "all, shard 4294967295/4294967295"},
      {"0/3", ""},
      {"4/3", ""},
      {"1/0", ""},
      {"3", ""},
      {"/3", ""},
      {"1/", ""},
      {"1/2/3", ""},
      {"1/2x", ""},
      {" 1/2", ""},
      {"-1/2", ""},
      {"1/4294967296", ""},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) {
    // A fresh selection for each text, so a refusal must show the default 1/1; its ranges stay
    // empty, which prints as all.
    RowSelection selection;
    const bool ok = parse_shard(text, selection);
    EXPECT_EQ(ok, !shown.empty()) << text;
    EXPECT_EQ(selection.text(), ok ? shown : "all, shard 1/1") << text;
  }
}

// The rows from 1 to `total_i` that `selection_i` selects.
std::vector<std::uint64_t> selected(const RowSelection& selection_i, std::uint64_t total_i) {
  std::vector<std::uint64_t> rows;
  for (std::uint64_t row = 1; row <= total_i; ++row) {
    if (selection_i.selects(row)) rows.push_back(row);
  }
  return rows;
}

// An empty text leaves its half at the default, all rows or shard 1/1. EXPECT is used because the
// ASSERT macros need a function that returns void; a refused text fails the test but a selection
// is still returned.
RowSelection selection_of(const std::string& rows_i, const std::string& shard_i) {
  RowSelection selection;
  if (!rows_i.empty()) {
    EXPECT_TRUE(parse_row_ranges(rows_i, selection.ranges)) << rows_i;
  }
  if (!shard_i.empty()) {
    EXPECT_TRUE(parse_shard(shard_i, selection)) << shard_i;
  }
  return selection;
}

TEST(RowSelection, SelectsTheRowsOfTheRangesInTheShard) {
  using Rows = std::vector<std::uint64_t>;
  EXPECT_EQ(selected(RowSelection(), 4), (Rows{1, 2, 3, 4}));
  EXPECT_EQ(selected(selection_of("3,5-7", ""), 10), (Rows{3, 5, 6, 7}));
  EXPECT_EQ(selected(selection_of("8-", ""), 10), (Rows{8, 9, 10}));
  // Shard K of N takes the rows K, K + N, K + 2N and so on: 1/3 of ten rows gives 1, 4, 7 and 10.
  EXPECT_EQ(selected(selection_of("", "1/3"), 10), (Rows{1, 4, 7, 10}));
  EXPECT_EQ(selected(selection_of("", "3/3"), 10), (Rows{3, 6, 9}));
  // The shard goes by the row's own number, not by its place among the selected rows: 2-9 with 2/2
  // gives 2, 4, 6, 8, where counting places would give 3, 5, 7, 9.
  EXPECT_EQ(selected(selection_of("2-9", "2/2"), 12), (Rows{2, 4, 6, 8}));
  EXPECT_EQ(selected(selection_of("1,3,5", "2/2"), 6), Rows{});
  // The shards of a split share no row and leave none out.
  for (std::uint64_t n = 1; n <= 7; ++n) {
    std::vector<int> times(30, 0);
    for (std::uint64_t k = 1; k <= n; ++k) {
      for (const std::uint64_t row :
           selected(selection_of("", std::to_string(k) + "/" + std::to_string(n)), 29)) {
        ++times[row];
      }
    }
    EXPECT_EQ(std::vector<int>(times.begin() + 1, times.end()), std::vector<int>(29, 1)) << n;
  }
}

TEST(RowSelection, FindsTheLastSelectedRowOfAMetafile) {
  // A last of 0 means that no row is selected. The total cuts ranges short: 3,5-7 ends at 6 for
  // six rows, but at 3 for four, as 4 lies in the gap.
  const struct {
    std::string rows, shard;
    std::uint64_t total, last;
  } cases[] = {
      {"", "", 10, 10},       {"", "", 0, 0},         {"3,5-7", "", 10, 7},
      {"3,5-7", "", 6, 6},    {"3,5-7", "", 4, 3},    {"3,5-7", "", 2, 0},
      {"8-", "", 10, 10},     {"8-", "", 7, 0},       {"", "2/3", 10, 8},
      {"", "1/3", 10, 10},    {"", "4/4", 3, 0},      {"2-9", "2/2", 12, 8},
      {"1,3,5", "2/2", 6, 0}, {"1-4,9", "2/2", 8, 4}, {"1-4,9", "1/2", 20, 9},
  };
  for (const auto& c : cases) {
    const RowSelection selection = selection_of(c.rows, c.shard);
    EXPECT_EQ(selection.last_selected(c.total), c.last)
        << c.rows << " " << c.shard << " " << c.total;
    const std::vector<std::uint64_t> rows = selected(selection, c.total);
    EXPECT_EQ(rows.empty() ? 0 : rows.back(), c.last) << c.rows << " " << c.shard << " " << c.total;
  }
}

TEST(RowSelection, TellsRangesThatGoBeyondTheMetafile) {
  EXPECT_FALSE(RowSelection().names_row_beyond(0));
  EXPECT_FALSE(selection_of("3,5-7", "").names_row_beyond(7));
  // A range that is partly inside counts as well: 5-7 names row 7 when there are just 6.
  EXPECT_TRUE(selection_of("3,5-7", "").names_row_beyond(6));
  EXPECT_TRUE(selection_of("3,5-7", "").names_row_beyond(2));
  // An open end names no row in particular.
  EXPECT_FALSE(selection_of("5-", "").names_row_beyond(5));
  EXPECT_TRUE(selection_of("6-", "").names_row_beyond(5));
}

TEST(RowSettings, AreReadApartFromTheSettingsLine) {
  const std::map<std::string, std::string> variables = {{"TESSELITE_ROWS", "11,2-4"},
                                                        {"TESSELITE_SHARD", "2/3"}};
  const VariableLookup lookup = [&variables](const std::string& name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  Settings settings;
  std::string failure;
  ASSERT_TRUE(read_settings(lookup, settings, failure)) << failure;
  // The two row variables do not count as settings for the settings line; rows_set tells that they
  // were given.
  EXPECT_FALSE(settings.any_set);
  EXPECT_TRUE(settings.rows_set);
  EXPECT_EQ(rows_line(settings), "\t---> ROWS : 2-4,11, shard 2/3");
  // Shard 2/3 allows 2, 5, 8 and 11, and the ranges 2-4,11 keep 2 and 11 of them.
  EXPECT_EQ(selected(settings.rows, 12), (std::vector<std::uint64_t>{2, 11}));
}

TEST(RowSettings, NameTheBadValueAndWhatIsAccepted) {
  const struct {
    std::string variable, value, message;
  } cases[] = {
      {"TESSELITE_ROWS", "5-3",
       "Illegal value of TESSELITE_ROWS <5-3> : must be row numbers from 1 to 4294967295 and "
       "ranges of them separated by commas, such as 3,5-9,12-"},
      {"TESSELITE_SHARD", "3/2",
       "Illegal value of TESSELITE_SHARD <3/2> : must be K/N with 1 <= K <= N <= 4294967295, "
       "such as 2/8"},
  };
  for (const auto& c : cases) {
    const VariableLookup lookup = [&c](const std::string& name) {
      return name == c.variable ? std::optional<std::string>(c.value) : std::nullopt;
    };
    Settings settings;
    std::string failure;
    EXPECT_FALSE(read_settings(lookup, settings, failure));
    EXPECT_EQ(failure, c.message);
    EXPECT_EQ(settings, Settings());
  }
}

}  // namespace
}  // namespace tesselite
