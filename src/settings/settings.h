#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_limits.h"
#include "expect/expect.h"
#include "settings/row_selection.h"

namespace tesselite {

// Everything the TESSELITE_* environment variables choose, read once at start-up and
// handed to the units as plain values. Intentionally copyable.
struct Settings {
  std::uint64_t max_configurations = DEFAULT__MAX_CONFIGURATIONS;
  // Bytes held by one run's configurations.
  std::uint64_t max_memory = DEFAULT__MAX_HELD_BYTES;
  // Bytes a row's definition may take while it is read and built.
  std::uint64_t max_definition_memory = DEFAULT__MAX_DEFINITION_BYTES;
  TraceMode trace = TraceMode::full;
  // Empty: no summary is written.
  std::string summary_file;
  // Empty: no DOT files are written.
  std::string dot_folder;
  ProgressMode progress = ProgressMode::automatic;
  // A configuration equal to one created before in the same run is not created again.
  bool merge = false;
  // Whether any of the variables above is set, even to its default; then the settings line
  // is written.
  bool any_set = false;
  // Empty: no expectations; else the file they were read from, and its lines.
  std::string expect_file = {};
  std::vector<Expectation> expectations = {};
  // The largest computation tree drawn, in configurations.
  std::uint64_t dot_max_configurations = DEFAULT__DOT_MAX_CONFIGURATIONS;
  // The rows to run, from TESSELITE_ROWS and TESSELITE_SHARD.
  RowSelection rows = {};
  // Whether either of them is set; then the rows line is written. It stands apart from the
  // settings line, so that every part of a run has the settings line of the whole run.
  bool rows_set = false;
  // Which words the summary holds.
  SummaryWords summary_words = SummaryWords::all;
  // Lone stretches of a run that show none of their steps are taken accelerated.
  bool accelerate = true;
  // The threads of a run, or THREADS__AUTO: as many as the cores the process may use.
  unsigned threads = 1;
  // The rows, and the input-words sets of a row, run side by side, or THREADS__AUTO: as many
  // as the cores the process may use.
  unsigned jobs = 1;
  // Empty: no space-time diagrams are written.
  std::string spacetime_folder = {};

  friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr unsigned THREADS__AUTO = 0;
inline constexpr unsigned THREADS__MOST = 256;

// The threads of a run the settings ask for, `auto` made a number.
unsigned run_threads(const Settings& settings_i);
// The jobs the settings ask for, `auto` made a number.
unsigned run_jobs(const Settings& settings_i);

// The value of an environment variable, or nothing when it is unset.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Looks variables up in the program's environment.
std::optional<std::string> environment_variable(const std::string& name_i);

// The variable of every setting, in the order they are read.
std::span<const std::string_view> setting_names();

// The names of the TESSELITE_* variables in the program's environment, set or empty.
std::vector<std::string> environment_setting_names();

// Every TESSELITE_* name among `names_i` must be a setting's. False, with the text of one
// message line naming the first that is not (in sorted order) and the setting whose name is
// closest to it, when one is not.
bool check_setting_names(std::vector<std::string> names_i, std::string& failure_o);

// Reads and checks every TESSELITE_* variable through `lookup_i`. False, with the text of one
// message line naming the first bad variable in settings_o's order, its value and what it
// accepts, and settings_o as it was, when a value cannot be used; an empty value is such a
// value. Touches no file.
bool read_settings(const VariableLookup& lookup_i, Settings& settings_o, std::string& failure_o);

// Reads the files that the settings name: the expectations. False, with a message text of the
// same form as read_settings's, when one cannot be read or has a bad line, which it names.
bool read_setting_files(Settings& settings_io, std::string& failure_o);

// Makes sure the outputs that the settings ask for can be written: creates the summary file
// when it is missing (SummaryWriter::open empties it), and the DOT folder with its parents.
// False, with a message text of the same form as read_settings's, when one cannot be written.
bool check_outputs(const Settings& settings_i, std::string& failure_o);

// No output that the settings ask for may be one of `inputs_i`, the files the program reads
// (the metafile first, then the files it names), nor the expectations file: not the summary
// file, not a file of the DOT folder named as one of the metafile's pictures is. False, with a
// message text of the same form as read_settings's naming the input, when one is. Writes nothing.
bool check_outputs_spare_inputs(const Settings& settings_i, std::vector<std::string> inputs_i,
                                std::string& failure_o);
// The same, writing the message line itself, as load_settings does.
bool outputs_spare_inputs(const Settings& settings_i, const std::vector<std::string>& inputs_i);

// check_setting_names on `names_i`, the names set, then read_settings, read_setting_files
// and check_outputs;
// on failure writes the message line itself, on standard output and on standard error.
bool load_settings(const VariableLookup& lookup_i, const std::vector<std::string>& names_i,
                   Settings& settings_o);

// The line that records the settings in force, defaults included, without its line end:
// "\t---> SETTINGS : max configurations 10000000, max memory 2147483648 bytes, max definition
// memory 2147483648 bytes, trace full,
// summary <runs.jsonl>, summary words all, dot (none), dot max configurations 5000, spacetime
// (none), progress auto, expect (none), merge off, accelerate on, threads 1, jobs 1".
std::string settings_line(const Settings& settings_i);

// The line that records which rows run, without its line end: "\t---> ROWS : 3,5-9, shard 2/4".
std::string rows_line(const Settings& settings_i);

}  // namespace tesselite
