#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_row.h"

namespace tesselite {
namespace {

std::vector<std::string> fields(const FileRow& row) {
  return row.strings();
}

TEST(FileRow, KeepsEachFieldWhole) {
  const std::string long_field(70000, 'z');
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a"},
      {"q0", "a", "->", "q1", "b", "R"},
      {"", "x", ""},
      {std::string("a\0b", 3), "\xff\x80", long_field},
  };
  for (const std::vector<std::string>& texts : cases) {
    const FileRow row(texts.begin(), texts.end());
    ASSERT_EQ(row.size(), texts.size());
    EXPECT_EQ(row.empty(), texts.empty());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(row[i], texts[i]);
    EXPECT_EQ(fields(row), texts);
    if (!texts.empty()) {
      EXPECT_EQ(row.front(), texts.front());
      EXPECT_EQ(row.back(), texts.back());
    }
  }
}

TEST(FileRow, IteratorsWalkBothWaysAndJump) {
  const FileRow row{"a", "bb", "-", "ccc"};
  EXPECT_EQ(row.end() - row.begin(), 4);
  EXPECT_EQ(*(row.begin() + 3), "ccc");
  EXPECT_EQ(*(row.end() - 1), "ccc");
  EXPECT_EQ(row.begin()[1], "bb");
  EXPECT_EQ(std::find(row.begin(), row.end(), "-") - row.begin(), 2);
  EXPECT_EQ(std::find(row.begin(), row.end(), "b"), row.end());
  std::vector<std::string_view> backwards;
  for (auto it = row.end(); it != row.begin();) backwards.push_back(*--it);
  EXPECT_EQ(backwards, (std::vector<std::string_view>{"ccc", "-", "bb", "a"}));
  EXPECT_LT(row.begin(), row.end());
}

// Erasing or inserting moves the offsets of every later field; the row must then equal one
// built whole, field for field.
TEST(FileRow, EraseAndInsertKeepLaterFields) {
  struct Case {
    const char* what;
    FileRow before;
    std::size_t position;
    bool insert;
    FileRow after;
  };
  const Case cases[] = {
      {"erase the first", {"-", "ab", "c"}, 0, false, {"ab", "c"}},
      {"erase in the middle", {"ab", "---", "c", "de"}, 1, false, {"ab", "c", "de"}},
      {"erase the last", {"ab", "c"}, 1, false, {"ab"}},
      {"erase the only one", {"x"}, 0, false, {}},
      {"insert at the start", {"ab", "c"}, 0, true, {"-", "ab", "c"}},
      {"insert in the middle", {"ab", "c", "de"}, 2, true, {"ab", "c", "-", "de"}},
      {"insert at the end", {"ab"}, 1, true, {"ab", "-"}},
      {"insert into an empty row", {}, 0, true, {"-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileRow row = c.before;
    const auto at = row.begin() + std::ptrdiff_t(c.position);
    const auto result = c.insert ? row.insert(at, "-") : row.erase(at);
    EXPECT_EQ(result - row.begin(), std::ptrdiff_t(c.position));
    EXPECT_EQ(fields(row), fields(c.after));
    EXPECT_EQ(row, c.after);
  }
}

TEST(FileRow, EqualityIsFieldByField) {
  // The same bytes split differently are different rows.
  EXPECT_NE((FileRow{"ab", "c"}), (FileRow{"a", "bc"}));
  EXPECT_NE((FileRow{"a"}), (FileRow{"a", ""}));
  EXPECT_EQ((FileRow{"a", "bc"}), (FileRow{"a", "bc"}));
}

// The separators of the reader: blanks, tabs and the other white space.
constexpr auto WHITE_SPACE = [] {
  struct Table {
    bool is[256] = {};
  } table;
  for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'})
    table.is[static_cast<unsigned char>(c)] = true;
  return table;
}();

int blocks_seen = 0;
void count_block() {
  ++blocks_seen;
}

TEST(FileRow, ALongLineIsSplitIntoFieldsBlockByBlockWithACallBetween) {
  // Two and a half blocks of "ab " repeated: fields run across the blocks' edges.
  std::string line;
  while (line.size() < 5 * FileRow::LINE_BLOCK__BYTES / 2) line += "ab ";
  blocks_seen = 0;
  const FileRow row = FileRow::of_line(line, WHITE_SPACE.is, count_block);
  EXPECT_EQ(blocks_seen, 6) << "three blocks in each of the two passes";
  EXPECT_EQ(row, FileRow::of_line(line, WHITE_SPACE.is));
  EXPECT_EQ(row.size(), line.size() / 3);
  EXPECT_EQ(row.bytes(), 2 * row.size());
  EXPECT_EQ(row[12345], "ab");
}

// Lines short enough for the one-pass split and longer ones: any mix of fields and runs of
// separators, at the line's ends too, gives the fields a plain split finds.
TEST(FileRow, ShortAndLongLinesAreSplitAlike) {
  std::mt19937 random(7);
  const std::string bytes = "ab\t \r-";
  for (std::size_t length = 0; length <= FileRow::SHORT_LINE__BYTES + 40; ++length) {
    for (int trial = 0; trial < 8; ++trial) {
      std::string line;
      for (std::size_t i = 0; i < length; ++i) line += bytes[random() % bytes.size()];
      FileRow expected;
      std::string field;
      for (const char c : line + " ") {
        if (!WHITE_SPACE.is[(unsigned char)c]) {
          field += c;
        } else if (!field.empty()) {
          expected.push_back(field);
          field.clear();
        }
      }
      EXPECT_EQ(FileRow::of_line(line, WHITE_SPACE.is), expected) << "<" << line << ">";
    }
  }
}

}  // namespace
}  // namespace tesselite
