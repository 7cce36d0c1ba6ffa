#include "run/row_precheck.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "run/file_reader.h"
#include "run/metafile.h"
#include "run/run.h"

namespace tesselite {

namespace {

// Whether a states or alphabet file loads: three rows, those marked not empty.
bool three_row_file_loads(const std::string& filename_i,
                          const std::array<bool, 3>& row_needs_fields_i) {
  std::size_t rows = 0;
  const bool read = scan_file(filename_i, [&row_needs_fields_i, &rows](std::size_t fields_i) {
    // One row too many settles it.
    if (rows == row_needs_fields_i.size()) return false;
    const bool needs_fields = row_needs_fields_i[rows++];
    return fields_i > 0 || !needs_fields;
  });
  return read && rows == row_needs_fields_i.size();
}

// Whether a transitions file loads for `number_of_tapes_i` tapes: one row at least, each of
// 3n + 2 fields.
bool transitions_file_loads(const std::string& filename_i, std::uint32_t number_of_tapes_i) {
  const std::uint64_t total_fields = TRANSITIONS_FILE__TOTAL_FIELDS(number_of_tapes_i);
  std::size_t rows = 0;
  const bool read = scan_file(filename_i, [total_fields, &rows](std::size_t fields_i) {
    ++rows;
    return fields_i == total_fields;
  });
  return read && rows > 0;
}

// The answer kept for `key_i` in `answers_io`, found by `find_i` the first time.
template <typename Key, typename Answers, typename Find>
bool kept_answer(Answers& answers_io, Key&& key_i, Find find_i) {
  const auto [entry, added] = answers_io.try_emplace(std::forward<Key>(key_i), false);
  if (added) entry->second = find_i();
  return entry->second;
}

}  // namespace

bool MachineForecast::would_be_built(const FileRow& metafile_row_i) {
  // As Run::set_number_of_tapes: from 1 to the most that 32 bits hold.
  const std::string_view tapes_field = metafile_row_i[METAFILE__TAPES];
  std::uint32_t tapes = 0;
  const char* const end = tapes_field.data() + tapes_field.size();
  const auto [stop, error] = std::from_chars(tapes_field.data(), end, tapes);
  if (error != std::errc() || stop != end || tapes == 0) return false;
  // The description file may be missing or empty: it stops nothing.
  const std::string states(metafile_row_i[METAFILE__STATES]);
  if (!kept_answer(states_files_, states, [&states] {
        return three_row_file_loads(states, STATES_FILE__ROWS_NEED_FIELDS);
      })) {
    return false;
  }
  const std::string alphabet(metafile_row_i[METAFILE__ALPHABET]);
  if (!kept_answer(alphabet_files_, alphabet, [&alphabet] {
        return three_row_file_loads(alphabet, ALPHABET_FILE__ROWS_NEED_FIELDS);
      })) {
    return false;
  }
  const std::string transitions(metafile_row_i[METAFILE__TRANSITIONS]);
  if (!kept_answer(transitions_files_, std::make_pair(transitions, tapes),
                   [&transitions, tapes] { return transitions_file_loads(transitions, tapes); })) {
    return false;
  }
  return std::all_of(metafile_row_i.begin() + METAFILE__FIRST_INPUT_WORDS, metafile_row_i.end(),
                     [this](std::string_view name_i) {
                       const std::string name(name_i);
                       return kept_answer(input_words_files_, name, [&name] {
                         return scan_file(name, [](std::size_t) { return true; });
                       });
                     });
}

}  // namespace tesselite
