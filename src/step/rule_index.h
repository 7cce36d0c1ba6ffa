#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselite {

// Finds a rule by a state id and the symbol ids under the heads. Where every such
// combination fits in a small table, the table holds them all; otherwise the rules' keys
// are laid end to end and found through an open-addressing hash of their ids.
class RuleIndex {
 public:
  static constexpr std::uint32_t NO__RULE = UINT32_MAX;
  // A dense table is used while it has at most this many entries (4 MiB).
  static constexpr std::size_t DENSE__MAX_ENTRIES = std::size_t(1) << 20;

  // `keys_i` holds, rule by rule, the state id then one symbol id per tape.
  // REQUIRES: no two rules have the same key.
  void build(std::size_t states_i, std::size_t symbols_i, std::size_t tapes_i,
             std::vector<std::uint32_t> keys_i);

  // The dense table as a plain value, for a loop that keeps it in registers.
  struct DenseTable {
    const std::uint32_t* entries_ = nullptr;
    std::size_t symbols_ = 0;
    std::size_t tapes_ = 0;
    std::size_t stride_ = 0;
    std::uint32_t find(std::uint32_t state_i, const std::uint32_t* symbols_i) const {
      std::size_t index = 0;
      for (std::size_t j = tapes_; j-- > 0;) index = index * symbols_ + symbols_i[j];
      return entries_[std::size_t(state_i) * stride_ + index];
    }
  };

  std::uint32_t find(std::uint32_t state_i, const std::uint32_t* symbols_i) const {
    if (!dense_.empty()) return dense_[dense_index(state_i, symbols_i)];
    return find_hashed(state_i, symbols_i);
  }
  // Empty (no entries) where the index is hashed.
  DenseTable dense_table_view() const {
    return {dense_.empty() ? nullptr : dense_.data(), symbols_, tapes_, stride_};
  }
  bool is_dense() const { return !dense_.empty(); }
  // The dense table's entry for a state and symbols. REQUIRES: is_dense().
  std::size_t dense_index(std::uint32_t state_i, const std::uint32_t* symbols_i) const {
    std::size_t index = 0;
    for (std::size_t j = tapes_; j-- > 0;) index = index * symbols_ + symbols_i[j];
    return std::size_t(state_i) * stride_ + index;
  }
  const std::uint32_t* dense_table() const { return dense_.data(); }
  // The hashed look-up, for an index that is not dense.
  std::uint32_t find_hashed(std::uint32_t state_i, const std::uint32_t* symbols_i) const;

 private:
  static std::uint64_t hash(std::uint32_t state_i, const std::uint32_t* symbols_i,
                            std::size_t tapes_i);

  std::size_t symbols_ = 0;
  std::size_t tapes_ = 0;
  std::size_t stride_ = 0;  // symbols^tapes: the entries of one state
  std::vector<std::uint32_t> dense_;
  // The hashed form: keys_ as given, and slots_ of rule numbers, at most half full.
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace tesselite
