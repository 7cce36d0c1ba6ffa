#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/line_limit.h"
#include "common/types.h"
#include "run/definition_budget.h"
#include "run/file_cache.h"

namespace tesselite {

class JobThreads;

// Reads a text file of rows of whitespace-separated fields into `file_data_o`, listing it
// on standard output as it goes. Returns false, with `file_data_o` untouched, when the
// file cannot be opened (an empty name, or one with a NUL byte, is such a file), or cannot
// be read whole: a read error (the file is then never taken as ending there; a folder is
// such a file), a line longer than `max_line_bytes_i`, or not enough memory for it. With a
// cache, a small file read before and unchanged since is listed from it instead. With a
// charge, the file is one of a row's definition: its rows are charged to the row's budget as
// they are read, a file that takes more than is left cannot be read either, and what it took
// is given back when it is not read whole. With `kept_version_o`, it gets the version of the
// rows in the cache when the cache holds the rows read (see FileCache), 0 otherwise.
bool read_file(const std::string& filename_i, FileData& file_data_o,
               std::size_t max_line_bytes_i = MAX__LINE_BYTES, FileCache* cache_io = nullptr,
               const DefinitionCharge* charge_i = nullptr, std::uint64_t* kept_version_o = nullptr);
// The same, the rows given as shared: those the cache holds are not copied.
bool read_file(const std::string& filename_i, SharedRows& rows_o, std::size_t max_line_bytes_i,
               FileCache* cache_io, const DefinitionCharge* charge_i = nullptr,
               std::uint64_t* kept_version_o = nullptr);

// Reads a file as read_file does (no cache, no charge), its rows split and listed in parts
// on `threads_i`: the same rows and the same listing, sooner. A small file, one that is not
// regular, and one with a line too long for a part, is read by read_file.
bool read_file_in_parts(const std::string& filename_i, FileData& file_data_o,
                        JobThreads& threads_i);

// The rows as a FileData of their own: taken over when nothing else holds them, else copied.
FileData own_rows(SharedRows rows_i);

// Reads a file as read_file does, without listing it or keeping its fields: `visit_i` gets
// the number of fields of each row and the bytes of those fields, in order, and the reading
// stops at the first visit that returns false. True when read_file would read the file and
// every visit returned true.
using RowVisit = std::function<bool(std::size_t fields_i, std::size_t bytes_i)>;
bool scan_file(const std::string& filename_i, const RowVisit& visit_i,
               std::size_t max_line_bytes_i = MAX__LINE_BYTES);

}  // namespace tesselite
