#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "settings/row_selection.h"

namespace tesselite {

// How much of each run's configurations the trace shows.
enum class TraceSetting { full, last, none };

// When the progress line is shown on standard error; automatic: only when standard error
// is a terminal and standard output is not.
enum class ProgressSetting { automatic, always, never };

// Everything the TESSELITE_* environment variables choose, read once at start-up and
// handed to the units as plain values. The default bounds are the machine's own
// (MAX__CONFIGURATIONS, MAX__HELD_BYTES). Intentionally copyable.
struct Settings {
  std::uint64_t max_configurations = 10000000;
  // Bytes held by one run's configurations.
  std::uint64_t max_memory = std::uint64_t(1) << 31;
  TraceSetting trace = TraceSetting::full;
  // Empty: no summary is written.
  std::string summary_file;
  // Empty: no DOT files are written.
  std::string dot_folder;
  ProgressSetting progress = ProgressSetting::automatic;
  // Whether any of the variables above is set, even to its default; then the settings line
  // is written.
  bool any_set = false;
  // The rows to run, from TESSELITE_ROWS and TESSELITE_SHARD.
  RowSelection rows;
  // Whether either of them is set; then the rows line is written. It stands apart from the
  // settings line, so that the parts of a run put together have the lines of the whole run.
  bool rows_set = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The value of an environment variable, or nothing when it is unset.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Looks variables up in the program's environment.
std::optional<std::string> environment_variable(const std::string& name_i);

// Reads and checks every TESSELITE_* variable through `lookup_i`. False, with the text of one
// message line naming the first bad variable in settings_o's order, its value and what it
// accepts, and settings_o as it was, when a value cannot be used; an empty value is such a
// value. Touches no file.
bool read_settings(const VariableLookup& lookup_i, Settings& settings_o, std::string& failure_o);

// Makes sure the outputs that the settings ask for can be written: creates the summary file
// when it is missing (SummaryWriter::open empties it), and the DOT folder with its parents.
// False, with a message text of the same form as read_settings's, when one cannot be written.
bool check_outputs(const Settings& settings_i, std::string& failure_o);

// read_settings and then check_outputs; on failure writes the message line itself.
bool load_settings(const VariableLookup& lookup_i, Settings& settings_o);

// The line that records the settings in force, defaults included, without its line end:
// "\t---> SETTINGS : max configurations 10000000, max memory 2147483648 bytes, trace full,
// summary <runs.jsonl>, dot (none), progress auto".
std::string settings_line(const Settings& settings_i);

// The line that records which rows run, without its line end: "\t---> ROWS : 3,5-9, shard 2/4".
std::string rows_line(const Settings& settings_i);

}  // namespace tesselite
