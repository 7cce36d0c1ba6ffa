#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/check.h"

namespace tesselite {

// What a row of a definition file is counted to take in memory, from the file as it is read
// to the machine built from it: a part for the row, one for each field and one for each byte
// of its fields. The figures are a little above the peak memory measured on machines of a
// million states, symbols, rules or description words (see bench/README.md).
struct FieldCost {
  std::uint64_t per_row;
  std::uint64_t per_field;
  std::uint64_t per_byte;
};

// A description is kept as read.
inline constexpr FieldCost DESCRIPTION__FIELD_COST = {80, 12, 2};
// A state is held by name in several look-ups and in the printouts' texts.
inline constexpr FieldCost STATES__FIELD_COST = {80, 160, 6};
// A symbol likewise, and in the tapes' alphabets.
inline constexpr FieldCost ALPHABET__FIELD_COST = {80, 140, 8};
// A rule is one entry of the table and of the compiled machine; its names are shared.
inline constexpr FieldCost TRANSITIONS__FIELD_COST = {300, 6, 2};

// The setting that bounds a definition, which the message of a definition too large names.
inline constexpr std::string_view DEFINITION_LIMIT__SETTING = "TESSELITE_MAX_DEFINITION_MEMORY";

// The bytes that one row's definition may still take. Intentionally copyable.
class DefinitionBudget {
 public:
  explicit DefinitionBudget(std::uint64_t limit_i) : limit_(limit_i), left_(limit_i) {}

  // The cost of a row of `fields_i` fields of `bytes_i` bytes in all.
  static std::uint64_t cost(const FieldCost& cost_i, std::size_t fields_i, std::size_t bytes_i) {
    return cost_i.per_row + cost_i.per_field * fields_i + cost_i.per_byte * bytes_i;
  }

  // Takes `bytes_i`; false, taking nothing, when fewer are left.
  bool take(std::uint64_t bytes_i) {
    if (bytes_i > left_) return false;
    left_ -= bytes_i;
    return true;
  }
  // Gives back what was taken for something that is not kept after all.
  void give_back(std::uint64_t bytes_i) {
    TM_ASSERT(bytes_i <= limit_ - left_ && "only what was taken is given back");
    left_ += bytes_i;
  }

  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_;
  std::uint64_t left_;
};

// A definition file to read: the budget of its row and what its rows cost.
struct DefinitionCharge {
  DefinitionBudget* budget;
  FieldCost cost;
};

}  // namespace tesselite
