#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/types.h"
#include "import/standard_format.h"
#include "rules/rules.h"

namespace tesselite {

// A one-tape machine as its files give it, to be put in the standard text format.
struct MachineFiles {
  std::vector<symbol_t> initial_states;
  std::vector<symbol_t> halting_states;
  std::vector<symbol_t> internal_states;
  std::vector<symbol_t> empty_symbols;
  std::vector<symbol_t> internal_symbols;
  std::vector<symbol_t> input_symbols;
  // REQUIRES: a table the machine's checks passed, one alternative per left-hand side.
  const Transitions* transitions = nullptr;
};

// Puts a valid deterministic one-tape machine in the standard format. States and symbols
// already named as the format names them keep their letters and digits (states and
// symbols no rule names and the format cannot name are left out); others are lettered
// and numbered in the order of the files: the start state A, the blank 0. Returns false,
// with the reason in `reason_o`, when the machine does not fit the format.
bool standard_machine_of(const MachineFiles& files_i, StandardMachine& machine_o,
                         std::string& reason_o);

// Prints on `lines_o` the standard line of every row of the metafile whose machine fits,
// followed by its description, and says on `errors_o` why for the other rows. Returns
// the exit status: 0, 1 when some row was not exported, 2 when the metafile is refused.
int export_metafile(const std::string& metafile_i, std::FILE* lines_o, std::FILE* errors_o);

}  // namespace tesselite
