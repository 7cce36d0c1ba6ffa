#pragma once

#include <string>
#include <vector>

namespace tesselite {

struct MachineHandOver;

// Builds the list of help request keys before the entry runs.
class HelpRequestKeys {
 public:
  HelpRequestKeys();
  std::vector<std::string> help_request_keys_;
};

// "-h", "--help" and "?", in this order.
extern const std::vector<std::string> help_request_keys_s;

// The metafile read when the command line names none.
inline constexpr const char* DEFAULT__METAFILE_NAME = "metafile";

void show_usage(const std::string& program_name_i);
void show_help(const std::string& program_name_i);

// The program's main flow over the command line; returns the exit status: 0, 2 when a
// TESSELITE_* setting cannot be used, 1 when memory did not suffice for the settings or the
// metafile (a row that memory does not suffice for fails alone), or after a signal 128 +
// its number. With `hand_over_o`, a row's valid machine is handed over there instead of run.
int run_program(int argc, const char* const* argv, MachineHandOver* hand_over_o = nullptr);

}  // namespace tesselite
