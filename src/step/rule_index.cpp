/*
 * Maps a state id and the symbols under the heads to a rule number. build() picks one of two
 * forms: a table indexed directly by the key, or linear probing over slots that point into the
 * stored keys. It must finish before any look-up, and find_hashed() serves only the second form.
 */
#include "step/rule_index.h"

#include <algorithm>
#include <bit>

#include "common/check.h"

namespace tesselite {

std::uint64_t RuleIndex::hash(std::uint32_t state_i, const std::uint32_t* symbols_i,
                              std::size_t tapes_i) {
  // A multiply and a rotation per id mixes every bit of the key into the high bits.
  constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = (state_i + 1) * MULTIPLIER;
  for (std::size_t j = 0; j < tapes_i; ++j) {
    h = std::rotl((h ^ symbols_i[j]) * MULTIPLIER, 29);
  }
  // Callers mask off the low bits, so the well-mixed high half is folded into them.
  return h ^ (h >> 32);
}

void RuleIndex::build(std::size_t states_i, std::size_t symbols_i, std::size_t tapes_i,
                      std::vector<std::uint32_t> keys_i) {
  TM_ASSERT(symbols_i > 0 && states_i > 0);
  symbols_ = symbols_i;
  tapes_ = tapes_i;
  const std::size_t width = tapes_i + 1;
  TM_ASSERT(keys_i.size() % width == 0);
  const std::size_t rules = keys_i.size() / width;
  dense_.clear();
  keys_.clear();
  slots_.clear();

  std::size_t stride = 1;
  bool fits = true;
  for (std::size_t j = 0; j < tapes_i && fits; ++j) {
    // Dividing first keeps the product from overflowing. With 1000 symbols and two tapes, 1000 <=
    // 1048 passes and stride becomes 1000000, which leaves room for one state but not two.
    fits = stride <= DENSE__MAX_ENTRIES / symbols_i;
    stride *= symbols_i;
  }
  if (fits && stride <= DENSE__MAX_ENTRIES / states_i) {
    stride_ = stride;
    dense_.assign(states_i * stride, NO__RULE);
    for (std::size_t r = 0; r < rules; ++r) {
      const std::uint32_t* key = &keys_i[r * width];
      dense_[dense_index(key[0], key + 1)] = std::uint32_t(r);
    }
    return;
  }

  keys_ = std::move(keys_i);
  // A power of two lets a mask replace the modulo: 9 rules give 18, rounded up to 32 slots. At
  // least half stay empty, which ends every probe.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * rules, 16)), NO__RULE);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t r = 0; r < rules; ++r) {
    const std::uint32_t* key = &keys_[r * width];
    std::size_t slot = hash(key[0], key + 1, tapes_) & mask;
    while (slots_[slot] != NO__RULE) slot = (slot + 1) & mask;
    slots_[slot] = std::uint32_t(r);
  }
}

std::uint32_t RuleIndex::find_hashed(std::uint32_t state_i, const std::uint32_t* symbols_i) const {
  // Nothing is hashed before build() or after a dense one, and the mask would wrap.
  if (slots_.empty()) return NO__RULE;
  const std::size_t width = tapes_ + 1;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash(state_i, symbols_i, tapes_) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t rule = slots_[slot];
    // Slots are never emptied singly, so a gap proves the key absent.
    if (rule == NO__RULE) return NO__RULE;
    const std::uint32_t* key = &keys_[rule * width];
    if (key[0] == state_i && std::equal(symbols_i, symbols_i + tapes_, key + 1)) return rule;
  }
}

}  // namespace tesselite
