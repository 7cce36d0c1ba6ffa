/*
 * Checks RuleIndex against a std::map filled with the same rules: random keys, a state followed by
 * one symbol per tape, are laid end to end and built into the index, which must then return a
 * key's place in that list, or NO__RULE.
 */
#include "step/rule_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "capture.h"

namespace tesselite {
namespace {

struct IndexShape {
  const char* name;
  std::size_t states;
  std::size_t symbols;
  std::size_t tapes;
  bool dense;
};

class RuleIndexShapes : public ::testing::TestWithParam<IndexShape> {};

// Random keys, found or not found alike through either form of the index.
TEST_P(RuleIndexShapes, FindsEveryRuleAndNothingElse) {
  const IndexShape& c = GetParam();
  std::mt19937 random(7);
  const auto id = [&random](std::size_t count) {
    return std::uint32_t(std::uniform_int_distribution<std::size_t>(0, count - 1)(random));
  };
  std::map<std::vector<std::uint32_t>, std::uint32_t> rules;
  std::vector<std::uint32_t> keys;
  // A shape must allow at least 500 different keys or this loop would not end; the smallest has 30
  // * 5 * 5 = 750.
  while (rules.size() < 500) {
    std::vector<std::uint32_t> key = {id(c.states)};
    for (std::size_t j = 0; j < c.tapes; ++j) key.push_back(id(c.symbols));
    // A repeated key is skipped before it reaches keys, so the number in the map stays equal to
    // the key's position there.
    if (!rules.emplace(key, std::uint32_t(rules.size())).second) continue;
    keys.insert(keys.end(), key.begin(), key.end());
  }
  RuleIndex index;
  index.build(c.states, c.symbols, c.tapes, keys);
  EXPECT_EQ(index.is_dense(), c.dense);
  for (int probe = 0; probe < 5000; ++probe) {
    std::vector<std::uint32_t> key = {id(c.states)};
    for (std::size_t j = 0; j < c.tapes; ++j) key.push_back(id(c.symbols));
    const auto rule = rules.find(key);
    EXPECT_EQ(index.find(key[0], key.data() + 1),
              rule == rules.end() ? RuleIndex::NO__RULE : rule->second);
  }
  // Random probes rarely hit a rule in the large shapes, so each rule is looked up once more by
  // its own key.
  for (const auto& [key, rule] : rules) EXPECT_EQ(index.find(key[0], key.data() + 1), rule);
}

INSTANTIATE_TEST_SUITE_P(RuleIndex, RuleIndexShapes,
                         ::testing::Values(IndexShape{"small_dense", 30, 5, 2, true},
                                           IndexShape{"many_states_hashed", 2000000, 3, 1, false},
                                           IndexShape{"many_tapes_hashed", 40, 128, 3, false},
                                           IndexShape{"wide_alphabet_hashed", 3, 70000, 2, false}),
                         CaseName());

}  // namespace
}  // namespace tesselite
