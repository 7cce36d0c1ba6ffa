#pragma once

#include <cstddef>

namespace tesselite {

// The longest line a file may have: 1 GiB, far above any real machine file (a 200 MB input
// word included), so that a file that never ends, such as /dev/zero, is stopped before it
// exhausts memory.
inline constexpr std::size_t MAX__LINE_BYTES = std::size_t(1) << 30;

}  // namespace tesselite
