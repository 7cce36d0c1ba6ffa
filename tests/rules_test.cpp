/*
 * Checks the records behind a transition table: the key a machine is in, made of a state and one
 * symbol per tape, and the step it takes, made of a state and a symbol with a shift per tape. The
 * key's order comes first, because the table test relies on it when it walks the entries.
 * Building, copying and printing the records follow, with one set of texts run through both kinds
 * of record. The last tests run a bad index and an uneven comparison as death tests, since both
 * end the program instead of returning an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "common/output.h"
#include "rules/rules.h"

namespace tesselite {
namespace {

// One pair of keys where `less` must sort strictly before `greater`; `what` appears in the trace
// of a failing case.
struct KeyOrderCase {
  const char* what;
  CurSituation less;
  CurSituation greater;
};

TEST(RulesKeyOrder, OrdersByStateThenTapeByTapeOnUnsignedBytes) {
  // Most rows let a later part point the other way, so a comparison that looks too far fails. For
  // example q10 sorts before q2 because the second byte '1' is below '2', and z sorts before byte
  // 0xe9, which would be negative as a signed char.
  const KeyOrderCase cases[] = {
      {"the state decides before any symbol", {"q0", {"b"}}, {"q1", {"a"}}},
      {"state names order by bytes, not by number", {"q10", {"a"}}, {"q2", {"a"}}},
      {"an upper-case letter comes before a lower-case one", {"Q", {"a"}}, {"q", {"a"}}},
      {"a state that is a prefix of another comes first", {"q", {"z"}}, {"q0", {"a"}}},
      {"a symbol that is a prefix of another comes first", {"q", {"a", "z"}}, {"q", {"ab", "a"}}},
      {"the first differing tape decides", {"q", {"a", "b", "z"}}, {"q", {"a", "c", "a"}}},
      {"later tapes are not consulted", {"q", {"a", "a", "z", "z"}}, {"q", {"a", "b", "a", "a"}}},
      {"symbol bytes compare as unsigned", {"q", {"z"}}, {"q", {"\xe9"}}},
      {"state bytes compare as unsigned", {"\x7f", {"a"}}, {"\x80", {"a"}}},
      {"the empty text comes first", {"q", {""}}, {"q", {"\x01"}}},
  };
  for (const KeyOrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both directions are checked because an ordered map needs a strict order: if each key were
    // less than the other, lookups could miss entries that are there.
    EXPECT_TRUE(c.less < c.greater);
    EXPECT_FALSE(c.greater < c.less);
  }
}

TEST(RulesKeyOrder, EqualKeysAreNeitherLess) {
  const CurSituation a{"q", {"a", "b"}};
  const CurSituation b{"q", {"a", "b"}};
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  // Two default keys have no symbols, so their counts agree and they compare as equal.
  EXPECT_FALSE(CurSituation{} < CurSituation{});
}

TEST(RulesRecords, KeepTheirPartsAndAreValues) {
  const CurSituation empty_cur;
  EXPECT_EQ(empty_cur.get_state(), "");
  EXPECT_EQ(empty_cur.get_total_symbols(), 0u);
  const NextSituation empty_next;
  EXPECT_EQ(empty_next.get_state(), "");
  EXPECT_EQ(empty_next.get_total_symbols(), 0u);

  std::vector<symbol_t> symbols{"a", "bc"};
  CurSituation cur("q0", symbols);
  // The source vector is changed after construction, so the checks below hold only if the record
  // has its own copy of the symbols.
  symbols[0] = "changed";
  EXPECT_EQ(cur.get_state(), "q0");
  EXPECT_EQ(cur.get_total_symbols(), 2u);
  EXPECT_EQ(cur.get_cur_symbol(0), "a");
  EXPECT_EQ(cur.get_cur_symbol(1), "bc");

  std::vector<SymbolAndShift> pairs{{"b", "R"}, {"d", "L"}, {"e", "N"}};
  NextSituation next("q1", pairs);
  pairs[0].first = "changed";
  EXPECT_EQ(next.get_state(), "q1");
  EXPECT_EQ(next.get_total_symbols(), 3u);
  EXPECT_EQ(next.get_next_symbol(0), "b");
  EXPECT_EQ(next.get_shift(0), "R");
  EXPECT_EQ(next.get_next_symbol(2), "e");
  EXPECT_EQ(next.get_shift(2), "N");

  CurSituation copy = cur;
  // Assigning a key of another state and another tape count to the copy must leave `cur` as it
  // was.
  copy = CurSituation("q9", {"z"});
  EXPECT_EQ(cur.get_cur_symbol(0), "a");
  EXPECT_EQ(copy.get_state(), "q9");
}

// Texts as a record keeps them: any bytes, any length, none at all.
struct RecordTextsCase {
  const char* what;
  symbol_t state;
  std::vector<symbol_t> texts;
};

// Shared by the two tests below, for keys and for steps. The texts with a NUL are built with an
// explicit length, because a plain literal would end at the NUL: "q\0r" would shrink from 3 bytes
// to 1.
const RecordTextsCase RECORD_TEXTS_CASES[] = {
    {"no tapes", "q", {}},
    {"an empty state and empty symbols", "", {"", "", ""}},
    {"one tape", "q0", {"a"}},
    {"lengths that are not a multiple of four", "abcde", {"xyz", "1234567"}},
    {"a NUL and high bytes inside a text",
     std::string("q\0r", 3),
     {std::string("\0", 1), "\xff\x80"}},
    {"a long state and a long symbol", std::string(100000, 'L'), {"a", std::string(70000, 'z')}},
    {"many tapes", "q", std::vector<symbol_t>(300, "sym")},
};

TEST(RulesRecords, CurrentSideFromFieldsKeepsEveryText) {
  for (const RecordTextsCase& c : RECORD_TEXTS_CASES) {
    SCOPED_TRACE(c.what);
    // The views point into `c.texts`, which outlives them.
    const std::vector<std::string_view> fields(c.texts.begin(), c.texts.end());
    const CurSituation from_fields = CurSituation::of_fields(c.state, fields);
    const CurSituation built(c.state, c.texts);
    for (const CurSituation* cur : {&from_fields, &built}) {
      EXPECT_EQ(cur->get_state(), c.state);
      // Stops the test on a wrong count, because reading a symbol past the end would abort the
      // whole test program.
      ASSERT_EQ(cur->get_total_symbols(), c.texts.size());
      for (std::size_t i = 0; i < c.texts.size(); ++i)
        EXPECT_EQ(cur->get_cur_symbol(i), c.texts[i]);
    }
    // Neither key being less means that a map treats both as the same key, however each was built.
    EXPECT_FALSE(from_fields < built);
    EXPECT_FALSE(built < from_fields);
  }
}

TEST(RulesRecords, NextSideFromFieldsPairsSymbolsWithShifts) {
  for (const RecordTextsCase& c : RECORD_TEXTS_CASES) {
    SCOPED_TRACE(c.what);
    // The fields of a row alternate symbol and shift; here the shifts are the texts reversed.
    std::vector<std::string_view> fields;
    std::vector<SymbolAndShift> pairs;
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      // For the texts xyz and 1234567 the fields become xyz, 1234567, 1234567, xyz, which must be
      // read back as the pairs (xyz, 1234567) and (1234567, xyz). Swapping symbol and shift would
      // therefore show.
      const std::string& shift = c.texts[c.texts.size() - 1 - i];
      fields.push_back(c.texts[i]);
      fields.push_back(shift);
      pairs.emplace_back(c.texts[i], shift);
    }
    const NextSituation from_fields = NextSituation::of_fields(c.state, fields);
    const NextSituation built(c.state, pairs);
    for (const NextSituation* next : {&from_fields, &built}) {
      EXPECT_EQ(next->get_state(), c.state);
      // The record counts pairs, so its total is half the number of fields.
      ASSERT_EQ(next->get_total_symbols(), pairs.size());
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(next->get_next_symbol(i), pairs[i].first);
        EXPECT_EQ(next->get_shift(i), pairs[i].second);
      }
    }
  }
}

TEST(RulesRecords, CopiesAndMovesOwnTheirTexts) {
  const std::string long_symbol(1000, 'y');
  CurSituation cur("q0", {"a", long_symbol});
  CurSituation copy(cur);
  CurSituation assigned;
  assigned = cur;
  const CurSituation& same = cur;
  cur = same;  // assigned to itself, it keeps its texts
  CurSituation moved(std::move(copy));
  // `cur` is overwritten only now, after it was copied to `assigned` and, by way of `copy`, moved
  // into `moved`. Both must still hold the old texts, which fails if a record shares storage with
  // its source.
  cur = CurSituation("q1", {"b"});
  for (const CurSituation* kept : {&assigned, &moved}) {
    EXPECT_EQ(kept->get_state(), "q0");
    ASSERT_EQ(kept->get_total_symbols(), 2u);
    EXPECT_EQ(kept->get_cur_symbol(1), long_symbol);
  }
  EXPECT_EQ(cur.get_state(), "q1");

  NextSituation next("q2", {{"c", "L"}});
  NextSituation next_copy = next;
  next = NextSituation();
  EXPECT_EQ(next.get_total_symbols(), 0u);
  EXPECT_EQ(next_copy.get_state(), "q2");
  EXPECT_EQ(next_copy.get_shift(0), "L");
}

TEST(RulesText, SymbolsArePaddedOnTheRightAndNeverCut) {
  const CurSituation cur("q", {"a", "bc"});
  // Each symbol is filled up to the width and then followed by one blank: at width 2, a becomes a
  // and two blanks, while bc gets just the one. A width below the symbol's length adds nothing.
  EXPECT_EQ(cur.symbols_text(2), "a  bc ");
  EXPECT_EQ(cur.symbols_text(0), "a bc ");
  EXPECT_EQ(cur.symbols_text(1), "a bc ");
  EXPECT_EQ(cur.symbols_text(3), "a   bc  ");
  EXPECT_EQ(CurSituation().symbols_text(3), "");
}

TEST(RulesText, SymbolsAndShiftsArePairsInParentheses) {
  const NextSituation next("q", {{"b", "R"}, {"d", "L"}});
  EXPECT_EQ(next.symbols_and_shifts_text(1), "(b, R) (d, L) ");
  EXPECT_EQ(next.symbols_and_shifts_text(0), "(b, R) (d, L) ");
  // The width applies to the symbol alone; the shift is printed as it is.
  EXPECT_EQ(next.symbols_and_shifts_text(3), "(b  , R) (d  , L) ");
  EXPECT_EQ(NextSituation("q", {{"xyz", "N"}}).symbols_and_shifts_text(1), "(xyz, N) ");
}

TEST(RulesText, LeavesTheAlignmentOfStandardOutputAlone) {
  CapturedOutput captured;
  // `field` is expected to follow the alignment last set by `left_field` or `right_field`. Each
  // alignment is set, the text methods run, and the next `field` shows whether they changed it;
  // both sides are tried so that a fixed alignment cannot pass.
  out() << left_field("<", 2) << line_end;
  (void)CurSituation("q", {"a"}).symbols_text(3);
  (void)NextSituation("q", {{"a", "N"}}).symbols_and_shifts_text(3);
  out() << field(">", 2) << line_end;
  out() << right_field("<", 2) << line_end;
  (void)CurSituation("q", {"a"}).symbols_text(3);
  (void)NextSituation("q", {{"a", "N"}}).symbols_and_shifts_text(3);
  out() << field(">", 2) << line_end;
  EXPECT_EQ(captured.text(), "< \n> \n <\n >\n");
}

TEST(RulesTransitions, KeepsKeysInOrderAndAlternativesInRowOrder) {
  Transitions table;
  // Rows as a transitions file could give them: q1 first, then two rows on one key.
  table[CurSituation("q1", {"a"})].push_back(NextSituation("q2", {{"a", "N"}}));
  // Indexing creates an empty list the first time a key is seen and finds the same list
  // afterwards, so the three rows on q0 and b gather under one entry.
  table[CurSituation("q0", {"b"})].push_back(NextSituation("q1", {{"x", "R"}}));
  table[CurSituation("q0", {"b"})].push_back(NextSituation("q2", {{"y", "L"}}));
  table[CurSituation("q0", {"b"})].push_back(NextSituation("q1", {{"x", "R"}}));
  table[CurSituation("q0", {"a"})].push_back(NextSituation("q0", {{"a", "R"}}));

  // Five rows on three different keys give three entries.
  ASSERT_EQ(table.size(), 3u);
  // Iteration follows the key order, not the row order: q0 with a, q0 with b, then q1, although q1
  // was inserted first.
  auto entry = table.begin();
  EXPECT_EQ(entry->first.get_state(), "q0");
  EXPECT_EQ(entry->first.get_cur_symbol(0), "a");
  ASSERT_EQ(entry->second.size(), 1u);

  ++entry;
  EXPECT_EQ(entry->first.get_state(), "q0");
  EXPECT_EQ(entry->first.get_cur_symbol(0), "b");
  ASSERT_EQ(entry->second.size(), 3u);
  EXPECT_EQ(entry->second[0].get_state(), "q1");
  EXPECT_EQ(entry->second[0].get_next_symbol(0), "x");
  EXPECT_EQ(entry->second[1].get_state(), "q2");
  EXPECT_EQ(entry->second[1].get_shift(0), "L");
  // An alternative equal to an earlier one stays in the list.
  EXPECT_EQ(entry->second[2].get_state(), "q1");
  EXPECT_EQ(entry->second[2].get_next_symbol(0), "x");
  EXPECT_EQ(entry->second[2].get_shift(0), "R");

  ++entry;
  EXPECT_EQ(entry->first.get_state(), "q1");
}

TEST(RulesDeathTest, IndexBeyondTheSymbolsEndsTheProgram) {
  const CurSituation cur("q", {"a"});
  // Index 1 is the first one out of range for a single tape. EXPECT_DEATH takes a regular
  // expression, and the expected condition contains parentheses and dots, hence `literally`.
  EXPECT_DEATH((void)cur.get_cur_symbol(1), literally("index_i < cur_symbols_.size()"));
  const NextSituation next("q", {{"a", "N"}});
  EXPECT_DEATH((void)next.get_next_symbol(1),
               literally("index_i < next_symbols_and_shifts_.size()"));
  EXPECT_DEATH((void)next.get_shift(1), literally("index_i < next_symbols_and_shifts_.size()"));
}

TEST(RulesDeathTest, EqualStatesWithDifferentSymbolCountsEndTheProgram) {
  const CurSituation one("q", {"a"});
  const CurSituation two("q", {"a", "b"});
  // The states are equal and so is the first symbol, so only the tape counts differ. The statement
  // runs in a child process, which lets the test program go on after the abort.
  EXPECT_DEATH((void)(one < two),
               literally("inst1_i.cur_symbols_.size() == inst2_i.cur_symbols_.size()"));
}

}  // namespace
}  // namespace tesselite
