#include "run/row_precheck.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "run/definition_budget.h"
#include "run/file_reader.h"
#include "run/metafile.h"
#include "run/run.h"

namespace tesselite {

namespace {

// A definition file's rows, each of `cost_i`, add up to the file's cost; the visit of each
// row tells whether its shape is sound.
template <typename RowIsSound>
std::optional<std::uint64_t> file_cost(const std::string& filename_i, const FieldCost& cost_i,
                                       RowIsSound row_is_sound_i) {
  std::uint64_t total = 0;
  const bool read = scan_file(filename_i, [&](std::size_t fields_i, std::size_t bytes_i) {
    total += DefinitionBudget::cost(cost_i, fields_i, bytes_i);
    return row_is_sound_i(fields_i);
  });
  if (!read) return std::nullopt;
  return total;
}

// What a states or alphabet file costs when it loads: three rows, those marked not empty.
std::optional<std::uint64_t> three_row_file_cost(const std::string& filename_i,
                                                 const FieldCost& cost_i,
                                                 const std::array<bool, 3>& row_needs_fields_i) {
  std::size_t rows = 0;
  const std::optional<std::uint64_t> cost =
      file_cost(filename_i, cost_i, [&row_needs_fields_i, &rows](std::size_t fields_i) {
        // One row too many settles it.
        if (rows == row_needs_fields_i.size()) return false;
        const bool needs_fields = row_needs_fields_i[rows++];
        return fields_i > 0 || !needs_fields;
      });
  if (rows != row_needs_fields_i.size()) return std::nullopt;
  return cost;
}

// What a transitions file costs when it loads for `number_of_tapes_i` tapes: one row at
// least, each of 3n + 2 fields.
std::optional<std::uint64_t> transitions_file_cost(const std::string& filename_i,
                                                   std::uint32_t number_of_tapes_i) {
  const std::uint64_t total_fields = TRANSITIONS_FILE__TOTAL_FIELDS(number_of_tapes_i);
  std::size_t rows = 0;
  const std::optional<std::uint64_t> cost =
      file_cost(filename_i, TRANSITIONS__FIELD_COST, [total_fields, &rows](std::size_t fields_i) {
        ++rows;
        return fields_i == total_fields;
      });
  if (rows == 0) return std::nullopt;
  return cost;
}

// The answer kept for `key_i` in `answers_io`, found by `find_i` the first time.
template <typename Key, typename Answers, typename Find>
auto kept_answer(Answers& answers_io, Key&& key_i, Find find_i) {
  const auto [entry, added] = answers_io.try_emplace(std::forward<Key>(key_i));
  if (added) entry->second = find_i();
  return entry->second;
}

}  // namespace

bool MachineForecast::would_be_built(const FileRow& metafile_row_i,
                                     std::uint64_t definition_bytes_limit_i) {
  // As Run::set_number_of_tapes: from 1 to the most that 32 bits hold.
  const std::string_view tapes_field = metafile_row_i[METAFILE__TAPES];
  std::uint32_t tapes = 0;
  const char* const end = tapes_field.data() + tapes_field.size();
  const auto [stop, error] = std::from_chars(tapes_field.data(), end, tapes);
  if (error != std::errc() || stop != end || tapes == 0) return false;
  DefinitionBudget budget(definition_bytes_limit_i);
  // The description file may be missing, empty or too large: it stops nothing, and takes
  // its part of the budget only when it is read.
  const std::string descr(metafile_row_i[METAFILE__DESCR]);
  const Cost descr_cost = kept_answer(descr_files_, descr, [&descr] {
    return file_cost(descr, DESCRIPTION__FIELD_COST, [](std::size_t) { return true; });
  });
  if (descr_cost) budget.take(*descr_cost);
  const std::string states(metafile_row_i[METAFILE__STATES]);
  const Cost states_cost = kept_answer(states_files_, states, [&states] {
    return three_row_file_cost(states, STATES__FIELD_COST, STATES_FILE__ROWS_NEED_FIELDS);
  });
  if (!states_cost || !budget.take(*states_cost)) return false;
  const std::string alphabet(metafile_row_i[METAFILE__ALPHABET]);
  const Cost alphabet_cost = kept_answer(alphabet_files_, alphabet, [&alphabet] {
    return three_row_file_cost(alphabet, ALPHABET__FIELD_COST, ALPHABET_FILE__ROWS_NEED_FIELDS);
  });
  if (!alphabet_cost || !budget.take(*alphabet_cost)) return false;
  const std::string transitions(metafile_row_i[METAFILE__TRANSITIONS]);
  const Cost transitions_cost =
      kept_answer(transitions_files_, std::make_pair(transitions, tapes),
                  [&transitions, tapes] { return transitions_file_cost(transitions, tapes); });
  if (!transitions_cost || !budget.take(*transitions_cost)) return false;
  return std::all_of(metafile_row_i.begin() + METAFILE__FIRST_INPUT_WORDS, metafile_row_i.end(),
                     [this](std::string_view name_i) {
                       const std::string name(name_i);
                       return kept_answer(input_words_files_, name, [&name] {
                         return scan_file(name, [](std::size_t, std::size_t) { return true; });
                       });
                     });
}

}  // namespace tesselite
