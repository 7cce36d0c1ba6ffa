#pragma once

#include <string>
#include <string_view>

#include "common/types.h"

namespace tesselite {

// The metafile's rows, filled by read_metafile; empty until then and after a failure.
extern FileData metafile_data_s;
// The metafile's name, set by read_metafile.
extern std::string metafile_name_s;

// Reads and checks the metafile; on success echoes the data selected and returns true.
// On failure writes one message, leaves metafile_data_s empty and returns false.
bool read_metafile(const std::string& metafile_name_i);

// Writes the echo of metafile_data_s.
void show_metafile_data();

// True when `text_i` is one or more decimal digits and nothing else.
bool is_decimal(std::string_view text_i);

}  // namespace tesselite
