#pragma once

#include <cstddef>

namespace tesselite {

// Memory held back while all goes well and let go when an allocation fails, so that the
// program can still write its messages and reports, end the work in hand and go on.

// Enough for the messages, the verdict and the reports of a run, and the line of a row that
// failed.
inline constexpr std::size_t MEMORY_RESERVE__BYTES = std::size_t(8) << 20;

// What a message says when memory did not suffice, as in "Computation stopped : the system
// ran out of memory".
inline constexpr const char* OUT_OF_MEMORY__REASON = "the system ran out of memory";

// Holds the reserve back again if it was let go; without memory for it, goes on without.
void hold_memory_reserve() noexcept;

// Lets the reserve go, if it is held.
void release_memory_reserve() noexcept;

// Whether the reserve is held.
bool memory_reserve_held() noexcept;

}  // namespace tesselite
