#include "run/command_line.h"

#include <algorithm>
#include <csignal>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "help/help_texts.h"
#include "interrupt/interrupt.h"
#include "run/metafile.h"
#include "run/run.h"
#include "settings/settings.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "run";

// The exit status of a TESSELITE_* setting that cannot be used, as for any usage error.
constexpr int EXIT__BAD_SETTING = 2;

const HelpRequestKeys help_request_keys_object;

// After a signal no further row starts.
void run_metafile_rows(const RunSetup& setup_i) {
  for (std::size_t i = 0; i < metafile_data_s.size() && !interrupted(); ++i) {
    const FileRow& row = metafile_data_s[i];
    const std::vector<std::string> input_words_files(row.begin() + METAFILE__FIRST_INPUT_WORDS,
                                                     row.end());
    run_machine(i + 1, row[METAFILE__TAPES], std::string(row[METAFILE__DESCR]),
                std::string(row[METAFILE__STATES]), std::string(row[METAFILE__ALPHABET]),
                std::string(row[METAFILE__TRANSITIONS]), input_words_files, setup_i);
  }
}

// A signal ends the program after the work in hand, with a status that names it.
int exit_status() {
  return interrupted() ? interrupted_exit_status() : 0;
}

// The bounds and trace mode of every run, as the settings chose them.
RunSetup run_setup(const Settings& settings_i) {
  RunSetup setup;
  setup.configuration_limit = std::size_t(settings_i.max_configurations);
  setup.held_bytes_limit = std::size_t(settings_i.max_memory);
  setup.trace = settings_i.trace;
  setup.dot_folder = settings_i.dot_folder;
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

int run_program(int argc, const char* const* argv) {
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
  if (settings.any_set) o << settings_line(settings) << line_end << line_end;

  TM_ASSERT(!help_request_keys_s.empty());
  if (argc > 1 && std::find(help_request_keys_s.begin(), help_request_keys_s.end(), argv[1]) !=
                      help_request_keys_s.end()) {
    show_help(program_name);
    return exit_status();
  }

  std::string metafile_name = DEFAULT__METAFILE_NAME;
  if (argc > 1) {
    metafile_name = argv[1];
  } else {
    o << line_end;
    show_usage(program_name);
    o << line_end << line_end;
  }

  if (interrupted()) return exit_status();
  if (!read_metafile(metafile_name)) {
    o << line_end << line_end;
    REPORT(fatal, "Unable to select data from metafile");
    o << line_end;
    show_metafile_structure();
    show_metafile_sample();
    o << line_end;
    return exit_status();
  }

  o << line_end;
  RunSetup setup = run_setup(settings);
  SummaryWriter summary;
  std::string reason;
  if (!settings.summary_file.empty()) {
    if (!summary.open(settings.summary_file, reason)) {
      REPORT(fatal, "Unable to write summary file <" + settings.summary_file + "> : " + reason);
      return EXIT__BAD_SETTING;
    }
    setup.summary = &summary;
  }
  ProgressLine progress = ProgressLine::on_standard_error(settings.progress);
  // A reader of the progress line that goes away must not end the program.
  if (progress.is_on()) std::signal(SIGPIPE, SIG_IGN);
  setup.progress = &progress;
  FileCache file_cache;
  setup.file_cache = &file_cache;
  run_metafile_rows(setup);
  return exit_status();
}

}  // namespace tesselite
