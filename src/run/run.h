#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_limits.h"
#include "common/types.h"
#include "dot/dot.h"
#include "expect/expect.h"
#include "progress/progress.h"
#include "rules/rules.h"
#include "run/definition_budget.h"
#include "run/file_cache.h"
#include "summary/summary.h"
#include "table/table.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {

// A transitions-file row of n tapes: current state, n symbols, next state, n (symbol, shift).
constexpr std::uint64_t TRANSITIONS_FILE__TOTAL_FIELDS(std::uint64_t number_of_tapes_i) {
  return 3 * number_of_tapes_i + 2;
}
// Initial, halting and internal states.
inline constexpr std::size_t STATES_FILE__TOTAL_ROWS = 3;
// Empty, internal and input symbols.
inline constexpr std::size_t ALPHABET_FILE__TOTAL_ROWS = 3;
// Which rows must not be empty: every row of a states file; an alphabet may have no
// internal symbols.
inline constexpr std::array<bool, STATES_FILE__TOTAL_ROWS> STATES_FILE__ROWS_NEED_FIELDS = {
    true, true, true};
inline constexpr std::array<bool, ALPHABET_FILE__TOTAL_ROWS> ALPHABET_FILE__ROWS_NEED_FIELDS = {
    true, false, true};

// The machine of the last row whose definition files all came from the file cache, kept so
// that a later row naming the same unchanged files takes it up again instead of building it
// anew: it is the machine those rows define, and it wrote nothing but its definition.
struct KeptMachine {
  // The number of tapes and the cache's versions of the description, states, alphabet and
  // transitions files it was built from.
  std::uint32_t tapes = 0;
  std::array<std::uint64_t, 4> versions{};
  std::unique_ptr<NondeterministicTuringMachine> machine;
};

// The machines built on this thread, each of which took the next serial number. A thread
// that runs rows as jobs sets it before each row to the machines built by the rows before it.
inline thread_local std::uint32_t machine_counter_s = 0;

// A row's machine and its input-words sets, handed over instead of run: for a caller that
// steps its runs itself.
struct MachineHandOver {
  std::unique_ptr<NondeterministicTuringMachine> machine;
  std::uint32_t serial_no = 0;
  std::vector<SharedRows> sets;
  RunOptions options;
};

struct RunSetup;
class JobThreads;
// Runs the input-words sets from `first_i` to `end_i - 1` of a row, on the calling thread and
// with the setup it writes through, on the row's one machine.
using SetRange =
    std::function<void(std::size_t first_i, std::size_t end_i, const struct RunSetup& setup_i)>;

// How the rows of one invocation run and what they report besides standard output, as
// the settings chose.
struct RunSetup {
  // What every run may do and is asked to: its bounds, trace, merging, acceleration and
  // threads. Each run adds its tree and its progress display.
  RunOptions run = {.accelerate_ = true};
  // Bytes a row's definition may take while it is read and built.
  std::uint64_t definition_bytes_limit = DEFAULT__MAX_DEFINITION_BYTES;
  SummaryWriter* summary = nullptr;  // none: no summary
  TableWriter* table = nullptr;      // none: no results table
  std::string dot_folder;            // empty: no pictures
  std::string space_time_folder;     // empty: no space-time diagrams
  // Runs that created at most this many configurations get a picture of their tree.
  std::size_t dot_max_configurations = DEFAULT__DOT_MAX_CONFIGURATIONS;
  SharedProgressLine* progress = nullptr;   // none: no progress line
  ExpectationBook* expectations = nullptr;  // none: no expectations
  unsigned jobs = 1;                        // that run rows side by side
  // The threads of those jobs, started ahead; none: the jobs start their own.
  JobThreads* job_threads = nullptr;
  FileCache* file_cache = nullptr;      // none: every file is read anew
  KeptMachine* kept_machine = nullptr;  // none: every row builds its machine
  // Runs the `sets_i` input-words sets of a row side by side through `run_i`, each set's
  // output in set order; false when it would not, and the sets then run one after another.
  // None: they always do.
  std::function<bool(std::size_t sets_i, const SetRange& run_i)> share_sets = {};
  // Takes a valid machine built by a row instead of running its sets; none: they run.
  MachineHandOver* hand_over = nullptr;
};

// Frames the output of one metafile row and runs its machine.
void run_machine(std::size_t machine_no_i, std::string_view number_of_tapes_i,
                 const std::string& descr_file_name_i, const std::string& states_file_name_i,
                 const std::string& alphabet_file_name_i,
                 const std::string& transitions_file_name_i,
                 const std::vector<std::string>& input_words_files_names_i,
                 const RunSetup& setup_i);

// One metafile row: loads and checks its files, builds the rules table, then builds the
// machine and computes on every input-words set, all inside the constructor.
class Run {
 public:
  Run(std::size_t machine_no_i, std::string_view number_of_tapes_i,
      const std::string& descr_file_name_i, const std::string& states_file_name_i,
      const std::string& alphabet_file_name_i, const std::string& transitions_file_name_i,
      const std::vector<std::string>& input_words_files_names_i, const RunSetup& setup_i);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  bool data_is_valid() const { return data_is_valid_; }
  const RowFiles& row_files() const { return files_; }

 private:
  // The metafile field as written: decimal digits, which may not fit 32 bits.
  bool set_number_of_tapes(std::string_view number_of_tapes_i);
  bool load_descr_file(const std::string& filename_i);
  bool load_states_file(const std::string& filename_i);
  bool load_alphabet_file(const std::string& filename_i);
  bool load_transitions_file(const std::string& filename_i);
  bool build_transitions();
  // Whether the kept machine is the one this row defines.
  bool kept_machine_fits() const;
  bool load_input_words_files(const std::vector<std::string>& filenames_i);
  bool invoke_machine();
  // Runs every input-words set on the row's machine, whose definition printout is written:
  // one after another, or side by side when the setup shares them out.
  void run_sets(const NondeterministicTuringMachine& machine_i, std::uint32_t serial_no_i);
  // Runs one input-words set in its frame, through `setup_i`.
  void run_set(const NondeterministicTuringMachine& machine_i, RunIdentity identity_i,
               const RunSetup& setup_i);
  // Runs one input-words set and hands its outcome to the summary and the pictures.
  void process_set(const NondeterministicTuringMachine& machine_i, RunIdentity identity_i,
                   const RunSetup& setup_i);
  // What a run of the row may do and is asked to, as `setup_i` says.
  RunOptions run_options(const RunSetup& setup_i) const;

  // What the row's pictures are named after.
  PictureOrigin picture_origin() const;

  void show_descr_file_data() const;
  void show_states_file_data() const;
  void show_alphabet_file_data() const;
  void show_transitions_file_data() const;
  void show_input_words_files_data() const;

  std::uint32_t number_of_tapes_ = 0;
  bool data_is_valid_ = false;
  std::size_t machine_no_;
  // The line that names the machine in every frame of the row.
  const std::string title_;
  const RunSetup& setup_;
  // What the definition's files may still take; each is charged as it is read.
  DefinitionBudget definition_budget_;
  RowFiles files_;
  std::string descr_file_name_;
  std::string states_file_name_;
  std::string alphabet_file_name_;
  std::string transitions_file_name_;
  std::vector<std::string> input_words_files_names_;
  SharedRows descr_file_data_;
  SharedRows states_file_data_;
  SharedRows alphabet_file_data_;
  // Emptied once build_transitions has made the table of it.
  SharedRows transitions_file_data_;
  std::vector<SharedRows> input_words_files_data_;
  // Handed over to the machine, which keeps the run's only copy of the rules.
  Transitions transitions_table_;
  // The cache's versions of the definition's files as read, 0 for those it does not hold;
  // in the order of KeptMachine::versions.
  std::array<std::uint64_t, 4> versions_{};
  bool takes_kept_machine_ = false;
};

}  // namespace tesselite
