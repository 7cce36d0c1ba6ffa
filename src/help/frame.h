#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tesselite::help_frame {

// The frame of every structure text and sample: a header of ten marks on each side of the
// title, and a closing line just as long.
inline constexpr std::size_t MARKS_PER_SIDE = 10;
inline constexpr char METAFILE_MARK = '#';
inline constexpr char DATA_FILE_MARK = '=';

// A line of marks as long as the header of `title_i`.
std::string frame_line(std::string_view title_i, char mark_i);
// An empty line, then the header.
void show_header(std::string_view title_i, char mark_i);
void show_closing(std::string_view title_i, char mark_i);

}  // namespace tesselite::help_frame
