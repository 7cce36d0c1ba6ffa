#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/types.h"

namespace tesselite {

// Tells whether run_machine would build the machine of a metafile row, its files loading and
// passing their shape checks: found without listing the files or building anything, for a
// row that is not run but whose machine takes a serial number all the same. It follows the
// checks of Run's loaders, which must change with it, the bound on the bytes of a definition
// included. Each file's answer is kept, since the rows of a batch often share files.
class MachineForecast {
 public:
  // With the bound on the bytes of a row's definition that the rows are run with.
  bool would_be_built(const FileRow& metafile_row_i, std::uint64_t definition_bytes_limit_i);

 private:
  // What a definition file takes of its row's budget; none when it does not load whatever
  // is left.
  using Cost = std::optional<std::uint64_t>;

  std::unordered_map<std::string, Cost> descr_files_;
  std::unordered_map<std::string, Cost> states_files_;
  std::unordered_map<std::string, Cost> alphabet_files_;
  std::unordered_map<std::string, bool> input_words_files_;
  // By name and number of tapes.
  std::map<std::pair<std::string, std::uint32_t>, Cost> transitions_files_;
};

}  // namespace tesselite
