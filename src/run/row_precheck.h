#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/types.h"

namespace tesselite {

// Tells whether run_machine would build the machine of a metafile row, its files loading and
// passing their shape checks: found without listing the files or building anything, for a
// row that is not run but whose machine takes a serial number all the same. It follows the
// checks of Run's loaders, which must change with it. Each file's answer is kept, since the
// rows of a batch often share files.
class MachineForecast {
 public:
  bool would_be_built(const FileRow& metafile_row_i);

 private:
  std::unordered_map<std::string, bool> states_files_;
  std::unordered_map<std::string, bool> alphabet_files_;
  std::unordered_map<std::string, bool> input_words_files_;
  // By name and number of tapes.
  std::map<std::pair<std::string, std::uint32_t>, bool> transitions_files_;
};

}  // namespace tesselite
