#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dot/dot.h"
#include "spacetime/space_time.h"

namespace tesselite {

// "metafile-row2-set1-spacetime.png": the space-time diagram of set 1 of row 2, named as the
// row's other pictures are.
std::string space_time_file_name(const PictureOrigin& origin_i, std::uint64_t set_i);

// The diagram as the bytes of a PNG file: a pixel per value, white for the empty symbols
// (`is_blank_i` by symbol id), red for a head, grey between tapes, and for the other symbols
// colours that tell them apart, the first of them black.
std::string space_time_png(const SpaceTime::Picture& picture_i,
                           const std::vector<std::uint8_t>& is_blank_i);

// The same pixels and colours as 4 bytes each, red, green, blue and 255, row after row: the
// diagram drawn elsewhere than in a file (the page's canvas).
std::string space_time_rgba(const SpaceTime::Picture& picture_i,
                            const std::vector<std::uint8_t>& is_blank_i);

// Writes the diagram of set `set_i` into `folder_i`, as the pictures of the row are written.
// On failure returns false with `message_o` saying which file and why.
bool write_space_time(const std::string& folder_i, const PictureOrigin& origin_i,
                      std::uint64_t set_i, const SpaceTime::Picture& picture_i,
                      const std::vector<std::uint8_t>& is_blank_i, std::string& message_o);

}  // namespace tesselite
