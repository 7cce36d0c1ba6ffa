#include "merge/configuration_set.h"

#include <cstring>

#include "common/check.h"

namespace tesselite {

namespace {

constexpr std::size_t INITIAL__SLOTS = 1024;

std::uint64_t mixed(std::uint64_t x_i) {
  x_i ^= x_i >> 32;
  x_i *= 0xd6e8feb86659fd93ULL;
  x_i ^= x_i >> 32;
  return x_i;
}

}  // namespace

ConfigurationSet::ConfigurationSet() : slots_(INITIAL__SLOTS) {}

std::uint64_t ConfigurationSet::hash(std::span<const std::byte> key_i) {
  // Eight bytes at a time, each word mixed into the state: keys are tapes of small symbol
  // ids, where a byte-wise hash would be slow and a plain sum would collide.
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ key_i.size();
  std::size_t i = 0;
  for (; i + 8 <= key_i.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, key_i.data() + i, 8);
    h = mixed(h ^ word) + 0x9e3779b97f4a7c15ULL;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, key_i.data() + i, key_i.size() - i);
  return mixed(h ^ tail ^ (std::uint64_t(key_i.size() - i) << 56));
}

const ConfigurationSet::Stored& ConfigurationSet::stored(std::uint64_t place_i) const {
  const std::uint64_t place = place_i - 1;
  return *reinterpret_cast<const Stored*>(chunks_[place >> 32].get() + (place & UINT32_MAX));
}

std::uint64_t ConfigurationSet::store(std::span<const std::byte> key_i, std::uint64_t number_i) {
  // Headers stay aligned: every key takes whole headers' worth of bytes.
  const std::size_t bytes =
      sizeof(Stored) + (key_i.size() + sizeof(Stored) - 1) / sizeof(Stored) * sizeof(Stored);
  if (bytes > CHUNK__BYTES) {
    chunks_.push_back(std::make_unique<std::byte[]>(bytes));
    chunk_bytes_ += bytes;
    // The chunk is full: the next key starts a new one.
    chunk_used_ = CHUNK__BYTES;
    std::byte* at = chunks_.back().get();
    *reinterpret_cast<Stored*>(at) = {number_i, key_i.size()};
    std::memcpy(at + sizeof(Stored), key_i.data(), key_i.size());
    return (std::uint64_t(chunks_.size() - 1) << 32) + 1;
  }
  if (chunk_used_ + bytes > CHUNK__BYTES) {
    chunks_.push_back(std::make_unique<std::byte[]>(CHUNK__BYTES));
    chunk_bytes_ += CHUNK__BYTES;
    chunk_used_ = 0;
  }
  TM_ASSERT(chunks_.size() <= UINT32_MAX);
  std::byte* at = chunks_.back().get() + chunk_used_;
  *reinterpret_cast<Stored*>(at) = {number_i, key_i.size()};
  std::memcpy(at + sizeof(Stored), key_i.data(), key_i.size());
  const std::uint64_t place = (std::uint64_t(chunks_.size() - 1) << 32) + chunk_used_ + 1;
  chunk_used_ += bytes;
  return place;
}

std::uint64_t ConfigurationSet::insert(std::span<const std::byte> key_i, std::uint64_t number_i) {
  const std::uint64_t h = hash(key_i);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = std::size_t(h) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.place_ == 0) {
      slot.place_ = store(key_i, number_i);
      slot.hash_ = h;
      // At most half full, so that a probe stays short.
      if (++size_ * 2 > slots_.size()) grow();
      return ABSENT;
    }
    if (slot.hash_ != h) continue;
    const Stored& s = stored(slot.place_);
    if (s.size_ == key_i.size() &&
        std::memcmp(reinterpret_cast<const std::byte*>(&s + 1), key_i.data(), key_i.size()) == 0) {
      return s.number_;
    }
  }
}

void ConfigurationSet::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.place_ == 0) continue;
    std::size_t i = std::size_t(slot.hash_) & mask;
    while (slots_[i].place_ != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace tesselite
