#include "run/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "help/help_texts.h"
#include "interrupt/interrupt.h"
#include "memory_reserve/memory_reserve.h"
#include "progress/progress.h"
#include "run/metafile.h"
#include "run/row_jobs.h"
#include "run/row_precheck.h"
#include "run/run.h"
#include "settings/settings.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "run";

// The exit status of a TESSELITE_* setting that cannot be used, as for any usage error.
constexpr int EXIT__BAD_SETTING = 2;
// The exit status of a run whose expected verdict was not met, or that never ran.
constexpr int EXIT__EXPECTATION_FAILED = 3;

// The exit status when memory did not suffice for the settings or the metafile, as for a
// write error: the program could not do its work.
constexpr int EXIT__OUT_OF_MEMORY = 1;

const HelpRequestKeys help_request_keys_object;

// Runs the selected rows, with the numbers they have in the whole metafile, after what
// `echo_i` writes, when set. A row before the last selected one that is not run still takes
// a machine serial number when it would build its machine, so that every machine gets the one
// it has in a run of every row. After a signal no further row starts.
void run_metafile_rows(const RunSetup& setup_i, const RowSelection& rows_i,
                       const std::function<void()>& echo_i) {
  const auto before_rows = [&rows_i, &echo_i] {
    if (echo_i) echo_i();
    if (rows_i.names_row_beyond(metafile_data_s.size())) {
      REPORT(warning, "TESSELITE_ROWS names rows beyond the end of metafile <" + metafile_name_s +
                          ">, which has " + to_text(metafile_data_s.size()) + " rows");
    }
  };
  const std::uint64_t last_row = rows_i.last_selected(metafile_data_s.size());
  // With none of the jobs' threads started, the rows run as one job.
  const bool threads_started = setup_i.job_threads == nullptr || setup_i.job_threads->size() > 0;
  if (setup_i.jobs > 1 && last_row > 0 && threads_started) {
    run_rows_as_jobs(setup_i, rows_i, last_row, setup_i.jobs, before_rows);
    return;
  }
  before_rows();
  MachineForecast forecast;
  run_row_range(0, last_row, setup_i, rows_i, forecast);
}

// The metafile and every file its rows name.
std::vector<std::string> input_files(const std::string& metafile_name_i) {
  std::vector<std::string> files = {metafile_name_i};
  for (const FileRow& row : metafile_data_s) {
    for (std::size_t j = 0; j < row.size(); ++j) {
      if (j != METAFILE__TAPES) files.emplace_back(row[j]);
    }
  }
  return files;
}

// A signal ends the program after the work in hand, with a status that names it.
int exit_status() {
  return interrupted() ? interrupted_exit_status() : 0;
}

// The closing line of the expectations, once every row that could run has run; a signal
// keeps its own status.
int exit_status(const ExpectationBook* expectations_i) {
  if (expectations_i == nullptr) return exit_status();
  out() << line_end << expectations_i->counts_line() << line_end;
  if (interrupted() || expectations_i->all_met()) return exit_status();
  return EXIT__EXPECTATION_FAILED;
}

// The bounds and trace mode of every run, as the settings chose them.
RunSetup run_setup(const Settings& settings_i) {
  RunSetup setup;
  setup.run.configuration_limit_ = settings_i.max_configurations;
  // Beyond what a 32-bit address space holds, the bound is that space.
  setup.run.held_bytes_limit_ =
      std::size_t(std::min<std::uint64_t>(settings_i.max_memory, SIZE_MAX));
  setup.definition_bytes_limit = settings_i.max_definition_memory;
  setup.run.trace_ = settings_i.trace;
  setup.run.merge_ = settings_i.merge;
  setup.run.accelerate_ = settings_i.accelerate;
  setup.dot_folder = settings_i.dot_folder;
  setup.space_time_folder = settings_i.spacetime_folder;
  setup.dot_max_configurations = std::size_t(settings_i.dot_max_configurations);
  setup.run.threads_ = run_threads(settings_i);
  setup.jobs = run_jobs(settings_i);
  return setup;
}

}  // namespace

HelpRequestKeys::HelpRequestKeys() {
  TM_ASSERT(help_request_keys_.empty());
  help_request_keys_.push_back("-h");
  help_request_keys_.push_back("--help");
  help_request_keys_.push_back("?");
}

const std::vector<std::string> help_request_keys_s = help_request_keys_object.help_request_keys_;

void show_usage(const std::string& program_name_i) {
  Output& o = out();
  o << "\tUSAGE    : " << program_name_i
    << " [ metafile-name : Default = " << DEFAULT__METAFILE_NAME << " ]" << line_end;
  o << "\t         : " << program_name_i << " [ ";
  for (std::size_t i = 0; i < help_request_keys_s.size(); ++i) {
    if (i > 0) o << " | ";
    o << help_request_keys_s[i];
  }
  o << " ]" << line_end;
  o << line_end;
  o << "\tEXAMPLES : " << program_name_i << line_end;
  o << "\t         : " << program_name_i << " metafile1" << line_end;
  for (const std::string& key : help_request_keys_s) {
    o << "\t         : " << program_name_i << " " << key << line_end;
  }
}

void show_help(const std::string& program_name_i) {
  show_usage(program_name_i);
  Output& o = out();
  o << line_end;
  show_metafile_structure();
  o << line_end;
  show_description_file_structure();
  o << line_end;
  show_states_file_structure();
  o << line_end;
  show_alphabet_file_structure();
  o << line_end;
  show_transitions_file_structure();
  o << line_end;
  show_input_words_file_structure();
  o << line_end;
  show_sample_machine_definition();
}

namespace {

int run_program_steps(int argc, const char* const* argv, MachineHandOver* hand_over_o) {
  Output& o = out();
  const std::string program_name = argc > 0 ? argv[0] : "";
  o << line_end << line_end << "\t---> YOUR COMMAND LINE : ";
  for (int i = 0; i < argc; ++i) o << argv[i] << ' ';
  o << line_end << line_end;

  // A setting that cannot be used is a usage error: nothing else is done.
  Settings settings;
  if (!load_settings(environment_variable, environment_setting_names(), settings)) {
    return EXIT__BAD_SETTING;
  }
  // With standard output in a file, a signal would end the program in silence.
  set_interruption_line_shown(settings.progress != ProgressMode::never &&
                              ::isatty(STDOUT_FILENO) == 0);
  if (settings.any_set) o << settings_line(settings) << line_end << line_end;
  if (settings.rows_set) o << rows_line(settings) << line_end << line_end;

  TM_ASSERT(!help_request_keys_s.empty());
  if (argc > 1 && std::find(help_request_keys_s.begin(), help_request_keys_s.end(), argv[1]) !=
                      help_request_keys_s.end()) {
    show_help(program_name);
    return exit_status();
  }

  std::optional<ExpectationBook> expectations;
  if (!settings.expect_file.empty()) {
    // A part of a run answers for the expectations of its own rows only.
    std::erase_if(settings.expectations, [&settings](const Expectation& expectation_i) {
      return !settings.rows.selects(expectation_i.row);
    });
    expectations.emplace(std::move(settings.expectations));
  }
  ExpectationBook* const book = expectations ? &*expectations : nullptr;

  std::string metafile_name = DEFAULT__METAFILE_NAME;
  if (argc > 1) {
    metafile_name = argv[1];
  } else {
    o << line_end;
    show_usage(program_name);
    o << line_end << line_end;
  }

  if (interrupted()) return exit_status(book);
  // An output must not replace a file that is still to be read.
  const bool writes_files = !settings.summary_file.empty() || !settings.table_file.empty() ||
                            !settings.dot_folder.empty();
  // With several jobs and nothing to report between the echo and the rows, the job that runs
  // the first rows writes the echo while the others run theirs.
  const unsigned jobs = run_jobs(settings);
  const bool echo_with_rows = jobs > 1 && !writes_files;
  // Up and ready while the metafile is read.
  const std::unique_ptr<JobThreads> job_threads = start_row_job_threads(jobs);
  if (!read_metafile(metafile_name, settings.rows, !echo_with_rows, job_threads.get())) {
    o << line_end << line_end;
    REPORT(fatal, "Unable to select data from metafile");
    o << line_end;
    show_metafile_structure();
    show_metafile_sample();
    o << line_end;
    return exit_status(book);
  }

  if (writes_files && !outputs_spare_inputs(settings, input_files(metafile_name))) {
    return EXIT__BAD_SETTING;
  }
  const auto echo = [&settings] {
    show_metafile_data(settings.rows);
    out() << line_end;
  };
  if (!echo_with_rows) o << line_end;
  RunSetup setup = run_setup(settings);
  SummaryWriter summary;
  std::string reason;
  if (!settings.summary_file.empty()) {
    if (!summary.open(settings.summary_file, settings.summary_words, reason)) {
      REPORT(fatal, "Unable to write summary file <" + settings.summary_file + "> : " + reason);
      return EXIT__BAD_SETTING;
    }
    setup.summary = &summary;
  }
  TableWriter table;
  if (!settings.table_file.empty()) {
    if (!table.open(settings.table_file, settings.rows, metafile_data_s.size(), book, reason)) {
      REPORT(fatal, "Unable to write table file <" + settings.table_file + "> : " + reason);
      return EXIT__BAD_SETTING;
    }
    setup.table = &table;
  }
  ProgressLine progress = ProgressLine::on_standard_error(settings.progress);
  // A reader of the progress line that goes away must not end the program.
  if (progress.is_on()) std::signal(SIGPIPE, SIG_IGN);
  SharedProgressLine shared_progress(progress);
  setup.progress = &shared_progress;
  setup.expectations = book;
  // Kept files are checked once a round of rows (see run_row_range).
  FileCache file_cache(true);
  setup.file_cache = &file_cache;
  KeptMachine kept_machine;
  setup.kept_machine = &kept_machine;
  setup.job_threads = job_threads.get();
  // Shown where the progress line is: what the runs came to, where the output does not say it.
  set_recap_shown(progress.is_on(), book != nullptr);
  setup.hand_over = hand_over_o;
  run_metafile_rows(setup, settings.rows, echo_with_rows ? echo : std::function<void()>());
  return exit_status(book);
}

}  // namespace

int run_program(int argc, const char* const* argv, MachineHandOver* hand_over_o) {
  hold_memory_reserve();
  try {
    return run_program_steps(argc, argv, hand_over_o);
  } catch (const std::bad_alloc&) {
    // Outside a row: the settings or the metafile. Only the message is left to write.
    release_memory_reserve();
    REPORT_AFTER_BLANK_LINE(fatal, std::string("Program stopped : ") + OUT_OF_MEMORY__REASON);
    return EXIT__OUT_OF_MEMORY;
  }
}

}  // namespace tesselite
