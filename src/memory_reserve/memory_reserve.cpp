#include "memory_reserve/memory_reserve.h"

#include <atomic>
#include <cstdlib>

namespace tesselite {

namespace {

// Taken from malloc, not operator new: holding it back is not an allocation that may fail
// the program's work. Atomic, as rows that run as jobs hold and release it side by side.
std::atomic<void*> reserve_s = nullptr;

}  // namespace

void hold_memory_reserve() noexcept {
  if (reserve_s.load() != nullptr) return;
  void* reserve = std::malloc(MEMORY_RESERVE__BYTES);
  void* none = nullptr;
  // Another job may have held it back meanwhile.
  if (!reserve_s.compare_exchange_strong(none, reserve)) std::free(reserve);
}

void release_memory_reserve() noexcept {
  std::free(reserve_s.exchange(nullptr));
}

bool memory_reserve_held() noexcept {
  return reserve_s != nullptr;
}

}  // namespace tesselite
