#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tesselite {

// The set of the configurations a run has created, each given as the bytes of its key and
// the number it was created with: a configuration whose key is already here is a repeat of
// that one. Keys are compared whole after their hashes, so that a repeat is never probable
// but certain. Keys are laid end to end in large chunks, as the run's queue lays its blocks.
class ConfigurationSet {
 public:
  static constexpr std::uint64_t ABSENT = UINT64_MAX;

  ConfigurationSet();

  // Adds the key under `number_i` and returns ABSENT, or returns the number of the equal key
  // already here and adds nothing.
  std::uint64_t insert(std::span<const std::byte> key_i, std::uint64_t number_i);

  std::size_t size() const { return size_; }
  // The bytes the set takes: its table and its keys.
  std::size_t held_bytes() const { return slots_.size() * sizeof(Slot) + chunk_bytes_; }

  static std::uint64_t hash(std::span<const std::byte> key_i);

 private:
  static constexpr std::size_t CHUNK__BYTES = std::size_t(4) << 20;
  // A key's place (its chunk in the high 32 bits, its offset there in the low ones, plus
  // one, so that 0 is an empty slot), and its hash, which settles most comparisons.
  struct Slot {
    std::uint64_t hash_ = 0;
    std::uint64_t place_ = 0;
  };
  // The header of a stored key, before its bytes.
  struct Stored {
    std::uint64_t number_;
    std::uint64_t size_;
  };

  const Stored& stored(std::uint64_t place_i) const;
  std::uint64_t store(std::span<const std::byte> key_i, std::uint64_t number_i);
  void grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  // A key larger than a chunk gets a chunk of its own.
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::size_t chunk_used_ = CHUNK__BYTES;
  std::size_t chunk_bytes_ = 0;
};

}  // namespace tesselite
