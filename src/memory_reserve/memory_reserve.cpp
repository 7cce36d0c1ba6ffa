#include "memory_reserve/memory_reserve.h"

#include <cstdlib>

namespace tesselite {

namespace {

// Taken from malloc, not operator new: holding it back is not an allocation that may fail
// the program's work.
void* reserve_s = nullptr;

}  // namespace

void hold_memory_reserve() noexcept {
  if (reserve_s == nullptr) reserve_s = std::malloc(MEMORY_RESERVE__BYTES);
}

void release_memory_reserve() noexcept {
  std::free(reserve_s);
  reserve_s = nullptr;
}

bool memory_reserve_held() noexcept {
  return reserve_s != nullptr;
}

}  // namespace tesselite
