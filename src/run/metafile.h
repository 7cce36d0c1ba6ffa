#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/types.h"
#include "settings/row_selection.h"

namespace tesselite {

class JobThreads;

// The fields of a metafile row, counted from 0: the input-words files run from
// METAFILE__FIRST_INPUT_WORDS to the end of the row, one at least.
enum MetafileField : std::size_t {
  METAFILE__DESCR = 0,
  METAFILE__TAPES = 1,
  METAFILE__STATES = 2,
  METAFILE__ALPHABET = 3,
  METAFILE__TRANSITIONS = 4,
  METAFILE__FIRST_INPUT_WORDS = 5,
};
// A row names the description, tapes, states, alphabet, transitions and one input-words file.
inline constexpr std::size_t METAFILE__MIN_FIELDS = METAFILE__FIRST_INPUT_WORDS + 1;

// The metafile's rows, filled by read_metafile; empty until then and after a failure. Never
// destroyed: freeing a large metafile's rows one by one would only delay the program's end.
extern FileData& metafile_data_s;
// The metafile's name, set by read_metafile.
extern std::string metafile_name_s;

// Reads and checks the metafile, every row of it; on success echoes the data of the rows
// that `rows_i` selects, unless `echo_i` leaves that to the caller, and returns true. On
// failure writes one message, leaves metafile_data_s empty and returns false. With
// `threads_i`, a large metafile is read in parts on them.
bool read_metafile(const std::string& metafile_name_i, const RowSelection& rows_i = {},
                   bool echo_i = true, JobThreads* threads_i = nullptr);

// Writes the echo of the rows of metafile_data_s that `rows_i` selects.
void show_metafile_data(const RowSelection& rows_i = {});

// True when `text_i` is one or more decimal digits and nothing else.
bool is_decimal(std::string_view text_i);

}  // namespace tesselite
