#include "run/run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <span>

#include "common/check.h"
#include "common/margins.h"
#include "common/message.h"
#include "common/output.h"
#include "dot/dot.h"
#include "help/help_texts.h"
#include "interrupt/interrupt.h"
#include "memory_reserve/memory_reserve.h"
#include "png/space_time_png.h"
#include "progress/progress.h"
#include "run/file_reader.h"
#include "run/metafile.h"
#include "turing-m/machine.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "run";

// The label columns of the states and alphabet echoes, as wide as their longest labels.
constexpr std::size_t STATES_ECHO__LABEL_WIDTH = 15;
constexpr std::size_t ALPHABET_ECHO__LABEL_WIDTH = 16;
// The set and tape numbers of the input-words echo.
constexpr std::size_t INPUT_WORDS_ECHO__NUMBER_WIDTH = 3;

const std::string RULE_LINE = std::string(MARGIN__8) + "%%" + std::string(43, '=');

std::string title_line(std::size_t machine_no) {
  return std::string(MARGIN__8) + "%%=== Nondeterministic Turing Machine# " + to_text(machine_no) +
         " ====";
}

// An opening and its closing around a word: "BEGIN", or " END " for an END line.
std::string framed(std::string_view opening, std::string_view word, std::string_view closing) {
  return std::string(opening) + std::string(word) + std::string(closing);
}

const std::string LOADING_OPENING = std::string(MARGIN__8) + "%%=== PreProcessing Metafile Data : ";
constexpr std::string_view LOADING_CLOSING = " ===";
const std::string DEFINITION_OPENING = std::string(MARGIN__8) + "%%======= Machine Definition : ";
constexpr std::string_view DEFINITION_CLOSING = " ========";
// The frame lines that name no number, made once.
const std::string LOADING_BEGIN_LINE = framed(LOADING_OPENING, "BEGIN", LOADING_CLOSING);
const std::string LOADING_END_LINE = framed(LOADING_OPENING, " END ", LOADING_CLOSING);
const std::string DEFINITION_BEGIN_LINE = framed(DEFINITION_OPENING, "BEGIN", DEFINITION_CLOSING);
const std::string DEFINITION_END_LINE = framed(DEFINITION_OPENING, " END ", DEFINITION_CLOSING);
const std::string WORDS_LINE =
    std::string(MARGIN__8) + "%%========= Processing Input Words " + " =========";

// A set's frame line: the opening, the set's number and " : ", the word, the closing.
const std::string SET_OPENING = std::string(MARGIN__8) + "%%============= Set# ";
constexpr std::string_view SET_CLOSING = " ==============";

void write_lines(std::initializer_list<std::string_view> lines) {
  Output& o = out();
  for (std::string_view line : lines) o << line << line_end;
}

void show_fields(const FileRow& row) {
  out().write_fields(row, exit_if_interrupted);
}

// The fields of a row as strings of their own, as the machine keeps its names.
std::vector<symbol_t> names_of(const FileRow& row) {
  std::vector<symbol_t> names;
  names.reserve(row.size());
  for (std::string_view name : row) {
    exit_if_interrupted();
    names.emplace_back(name);
  }
  return names;
}

// Help after a rejected file: its structure and sample, framed by line ends.
template <typename ShowStructure, typename ShowSample>
void show_file_help(ShowStructure structure, ShowSample sample) {
  out() << line_end;
  structure();
  sample();
  out() << line_end;
}

// machine_would_be_built (row_precheck.h) follows the checks of these loaders.
// A states, alphabet or transitions file: how its messages name it, how its rows are
// checked once it has some, and the help written when it is rejected.
struct DataFile {
  std::string_view kind;         // as in "Unable to read states file"
  std::string_view capitalized;  // as in "States file <...> is empty"
  FieldCost cost;                // what its rows take of the definition's budget
  // Checks the rows of `data_i`, named `file_i` ("States file <...>") in the messages;
  // writes the message of the first fault.
  std::function<bool(const std::string& file_i, const FileData& data_i)> rows_are_sound;
  std::function<void()> show_structure;
  std::function<void()> show_sample;
};

// Reads a data file and checks its shape; on failure writes the message and the file
// kind's help, and leaves `data_o` empty.
bool load_data_file(const DataFile& file_i, const std::string& filename_i, FileCache* cache_io,
                    DefinitionBudget& budget_io, SharedRows& data_o, std::uint64_t& version_o) {
  TM_ASSERT(!filename_i.empty() && "metafile fields are never empty");
  const std::string name = "<" + filename_i + ">";
  const std::string file = std::string(file_i.capitalized) + " file " + name;
  bool ok = false;
  const DefinitionCharge charge{&budget_io, file_i.cost};
  if (!read_file(filename_i, data_o, MAX__LINE_BYTES, cache_io, &charge, &version_o)) {
    TM_ASSERT(data_o == nullptr);
    REPORT_AFTER_BLANK_LINE(fatal, "Unable to read " + std::string(file_i.kind) + " file " + name);
  } else if (data_o->empty()) {
    REPORT_AFTER_BLANK_LINE(fatal, file + " is empty");
  } else {
    ok = file_i.rows_are_sound(file, *data_o);
  }
  if (!ok) {
    data_o.reset();
    show_file_help(file_i.show_structure, file_i.show_sample);
  }
  return ok;
}

// The rows of a states or alphabet file: three, of which those that `row_needs_fields_i`
// marks must not be empty.
static_assert(STATES_FILE__TOTAL_ROWS == 3 && ALPHABET_FILE__TOTAL_ROWS == 3);
bool three_rows_are_sound(const std::string& file_i, const FileData& data_i,
                          const std::array<bool, 3>& row_needs_fields_i) {
  if (data_i.size() != row_needs_fields_i.size()) {
    REPORT_AFTER_BLANK_LINE(fatal, "Illegal number of rows in " + file_i + " : must be " +
                                       to_text(row_needs_fields_i.size()) + ", actulally - " +
                                       to_text(data_i.size()));
    return false;
  }
  for (std::size_t k = 0; k < data_i.size(); ++k) {
    if (row_needs_fields_i[k] && data_i[k].empty()) {
      REPORT_AFTER_BLANK_LINE(fatal, file_i + ", Row#" + to_text(k + 1) + " is empty");
      return false;
    }
  }
  return true;
}

// The rows of a transitions file for `number_of_tapes_i` tapes: none empty (all rows are
// looked at for that first), then each of 3n + 2 fields.
bool transitions_rows_are_sound(const std::string& file_i, const FileData& data_i,
                                std::uint32_t number_of_tapes_i) {
  for (std::size_t k = 0; k < data_i.size(); ++k) {
    if (data_i[k].empty()) {
      REPORT_AFTER_BLANK_LINE(fatal, file_i + ", Row#" + to_text(k + 1) + " is empty");
      return false;
    }
  }
  const std::uint64_t total_fields = TRANSITIONS_FILE__TOTAL_FIELDS(number_of_tapes_i);
  for (std::size_t k = 0; k < data_i.size(); ++k) {
    const std::size_t fields = data_i[k].size();
    if (fields != total_fields) {
      // One message of three lines, so that the reason a summary keeps is whole.
      REPORT_AFTER_BLANK_LINE(fatal, file_i + "\nRow#" + to_text(k + 1) +
                                         " ---> Invalid number of fields\nMust be (for "
                                         "Nondeterministic Turing Machine with " +
                                         to_text(number_of_tapes_i) + " tapes) " +
                                         to_text(total_fields) + ", actually - " + to_text(fields));
      return false;
    }
  }
  return true;
}

// Writes a picture to `path_i` through `write_i`; memory that does not suffice for it
// costs the picture only, and a file that cannot be written ends the program. `kind_i`
// names the picture's kind in the warning.
template <typename Write>
void write_picture(const std::string& path_i, Write write_i, std::string_view kind_i = "DOT") {
  std::string failure;
  bool written = false;
  try {
    written = write_i(failure);
  } catch (const std::bad_alloc&) {
    release_memory_reserve();
    REPORT(warning, "Can't write the " + std::string(kind_i) + " file " + path_i + " : " +
                        OUT_OF_MEMORY__REASON);
    return;
  }
  if (!written) fail_on_write_error(path_i, errno);
}

// The summary's and the table's line of a run, a refused set or a row that cannot run.
template <typename Report>
void write_reports(const RunSetup& setup_i, const Report& report_i) {
  if (setup_i.summary != nullptr) setup_i.summary->write(report_i);
  if (setup_i.table != nullptr) setup_i.table->write(report_i);
}

}  // namespace

void run_machine(std::size_t machine_no_i, std::string_view number_of_tapes_i,
                 const std::string& descr_file_name_i, const std::string& states_file_name_i,
                 const std::string& alphabet_file_name_i,
                 const std::string& transitions_file_name_i,
                 const std::vector<std::string>& input_words_files_names_i,
                 const RunSetup& setup_i) {
  Output& o = out();
  const std::string opening = std::string(MARGIN__5) +
                              "########## Nondeterministic Turing Machine# " +
                              to_text(machine_no_i) + " : ";
  constexpr std::string_view closing = " ##########";
  o << line_end << line_end << line_end << line_end;
  o << opening << "BEGIN" << closing << line_end;
  const auto report_invalid_data = [&](const RowFiles& files_i) {
    o << MARGIN__5 << "---> Invalid Data !!!" << line_end;
    run_tally().count_row_that_cannot_run();
    write_reports(setup_i,
                  RowFailure{std::uint32_t(machine_no_i), &files_i, first_fatal_message()});
  };
  hold_memory_reserve();
  mark_messages();
  try {
    const Run run(machine_no_i, number_of_tapes_i, descr_file_name_i, states_file_name_i,
                  alphabet_file_name_i, transitions_file_name_i, input_words_files_names_i,
                  setup_i);
    if (!run.data_is_valid()) report_invalid_data(run.row_files());
  } catch (const std::bad_alloc&) {
    // All that the row held went with its Run; the reserve makes room for the messages.
    if (setup_i.kept_machine != nullptr) setup_i.kept_machine->machine.reset();
    release_memory_reserve();
    REPORT_AFTER_BLANK_LINE(fatal, std::string("Machine stopped : ") + OUT_OF_MEMORY__REASON);
    REPORT_AFTER_BLANK_LINE(fatal, "Can't invoke this Nondeterministic Turing Machine");
    report_invalid_data(RowFiles{descr_file_name_i, states_file_name_i, alphabet_file_name_i,
                                 transitions_file_name_i, input_words_files_names_i});
  }
  o << line_end << line_end;
  o << opening << " END " << closing << line_end;
}

Run::Run(std::size_t machine_no_i, std::string_view number_of_tapes_i,
         const std::string& descr_file_name_i, const std::string& states_file_name_i,
         const std::string& alphabet_file_name_i, const std::string& transitions_file_name_i,
         const std::vector<std::string>& input_words_files_names_i, const RunSetup& setup_i)
    : machine_no_(machine_no_i),
      title_(title_line(machine_no_i)),
      setup_(setup_i),
      definition_budget_(setup_i.definition_bytes_limit),
      files_{descr_file_name_i, states_file_name_i, alphabet_file_name_i, transitions_file_name_i,
             input_words_files_names_i} {
  out() << line_end;
  write_lines({RULE_LINE, title_, LOADING_BEGIN_LINE, RULE_LINE});

  data_is_valid_ = set_number_of_tapes(number_of_tapes_i) && load_descr_file(descr_file_name_i) &&
                   load_states_file(states_file_name_i) &&
                   load_alphabet_file(alphabet_file_name_i) &&
                   load_transitions_file(transitions_file_name_i) && build_transitions() &&
                   load_input_words_files(input_words_files_names_i);

  write_lines({RULE_LINE, LOADING_END_LINE, title_, RULE_LINE});

  if (data_is_valid_) data_is_valid_ = invoke_machine();
  if (!data_is_valid_) {
    REPORT_AFTER_BLANK_LINE(fatal, "Can't invoke this Nondeterministic Turing Machine");
  }
}

bool Run::set_number_of_tapes(std::string_view number_of_tapes_i) {
  std::uint32_t n = 0;
  const char* const end = number_of_tapes_i.data() + number_of_tapes_i.size();
  const auto [ptr, error] = std::from_chars(number_of_tapes_i.data(), end, n);
  if (error != std::errc() || ptr != end) {
    // Decimal digits that do not fit: the field as written is all that can be shown.
    REPORT_AFTER_BLANK_LINE(fatal, "Illegal number of tapes : " + std::string(number_of_tapes_i));
    return false;
  }
  number_of_tapes_ = n;
  if (number_of_tapes_ == 0) {
    REPORT_AFTER_BLANK_LINE(fatal, "Illegal number of tapes : " + to_text(number_of_tapes_));
    return false;
  }
  return true;
}

bool Run::load_descr_file(const std::string& filename_i) {
  descr_file_name_ = filename_i;
  TM_ASSERT(!descr_file_name_.empty());
  const DefinitionCharge charge{&definition_budget_, DESCRIPTION__FIELD_COST};
  if (!read_file(descr_file_name_, descr_file_data_, MAX__LINE_BYTES, setup_.file_cache, &charge,
                 &versions_[0])) {
    TM_ASSERT(descr_file_data_ == nullptr);
    REPORT(warning, "Unable to read descr file <" + descr_file_name_ + ">");
  } else if (descr_file_data_->empty()) {
    REPORT(warning, "Description file <" + descr_file_name_ + "> is empty");
  } else {
    show_descr_file_data();
  }
  return true;
}

bool Run::load_states_file(const std::string& filename_i) {
  states_file_name_ = filename_i;
  const auto rows_are_sound = [](const std::string& file_i, const FileData& data_i) {
    return three_rows_are_sound(file_i, data_i, STATES_FILE__ROWS_NEED_FIELDS);
  };
  const DataFile states_file = {"states",
                                "States",
                                STATES__FIELD_COST,
                                rows_are_sound,
                                show_states_file_structure,
                                show_states_file_sample};
  if (!load_data_file(states_file, states_file_name_, setup_.file_cache, definition_budget_,
                      states_file_data_, versions_[1])) {
    return false;
  }
  show_states_file_data();
  return true;
}

bool Run::load_alphabet_file(const std::string& filename_i) {
  alphabet_file_name_ = filename_i;
  const auto rows_are_sound = [](const std::string& file_i, const FileData& data_i) {
    return three_rows_are_sound(file_i, data_i, ALPHABET_FILE__ROWS_NEED_FIELDS);
  };
  const DataFile alphabet_file = {"alphabet",
                                  "Alphabet",
                                  ALPHABET__FIELD_COST,
                                  rows_are_sound,
                                  show_alphabet_file_structure,
                                  show_alphabet_file_sample};
  if (!load_data_file(alphabet_file, alphabet_file_name_, setup_.file_cache, definition_budget_,
                      alphabet_file_data_, versions_[2])) {
    return false;
  }
  show_alphabet_file_data();
  return true;
}

bool Run::load_transitions_file(const std::string& filename_i) {
  transitions_file_name_ = filename_i;
  const std::uint32_t n = number_of_tapes_;
  const auto rows_are_sound = [n](const std::string& file_i, const FileData& data_i) {
    return transitions_rows_are_sound(file_i, data_i, n);
  };
  const auto show_structure = [n] { show_transitions_file_structure_for_tapes(n); };
  const DataFile transitions_file = {"transitions",  "Transitions",  TRANSITIONS__FIELD_COST,
                                     rows_are_sound, show_structure, show_transitions_file_sample};
  if (!load_data_file(transitions_file, transitions_file_name_, setup_.file_cache,
                      definition_budget_, transitions_file_data_, versions_[3])) {
    return false;
  }
  show_transitions_file_data();
  return true;
}

bool Run::kept_machine_fits() const {
  const KeptMachine* kept = setup_.kept_machine;
  return kept != nullptr && kept->machine != nullptr && kept->tapes == number_of_tapes_ &&
         kept->versions == versions_ &&
         std::find(versions_.begin(), versions_.end(), 0) == versions_.end();
}

bool Run::build_transitions() {
  TM_ASSERT(transitions_file_data_ != nullptr && !transitions_file_data_->empty());
  // The kept machine holds the table these rows make.
  takes_kept_machine_ = kept_machine_fits();
  if (takes_kept_machine_) return true;
  // A copy only when the cache holds the rows too, which it does for small files alone.
  FileData rows = own_rows(std::move(transitions_file_data_));
  const std::size_t n = number_of_tapes_;
  // The rows as rules in file order, sorted by their left-hand sides before the table is
  // filled in order: sorting a vector costs far less than a search of the tree per row.
  struct Rule {
    CurSituation lhs;
    NextSituation rhs;
  };
  std::vector<Rule> rules;
  rules.reserve(rows.size());
  // Reused from row to row: the row's fields seen as views.
  std::vector<std::string_view> field_views;
  for (FileRow& row : rows) {
    exit_if_interrupted();
    TM_ASSERT(row.size() == TRANSITIONS_FILE__TOTAL_FIELDS(number_of_tapes_));
    field_views.assign(row.begin(), row.end());
    const std::span<const std::string_view> fields(field_views);
    rules.push_back({CurSituation::of_fields(fields[0], fields.subspan(1, n)),
                     NextSituation::of_fields(fields[n + 1], fields.subspan(n + 2, 2 * n))});
    // The rules hold the row now: its fields go at once, so the rules are never held twice.
    row = FileRow();
  }
  FileData().swap(rows);
  const auto by_lhs = [](const Rule& a, const Rule& b) { return a.lhs < b.lhs; };
  // Stable, so that the alternatives of a left-hand side keep their file order.
  if (!std::is_sorted(rules.begin(), rules.end(), by_lhs)) {
    std::stable_sort(rules.begin(), rules.end(), by_lhs);
  }
  Transitions the_transitions;
  for (Rule& rule : rules) {
    if (the_transitions.empty() || std::prev(the_transitions.end())->first < rule.lhs) {
      the_transitions.emplace_hint(the_transitions.end(), std::move(rule.lhs),
                                   std::vector<NextSituation>());
    }
    std::prev(the_transitions.end())->second.push_back(std::move(rule.rhs));
  }
  transitions_table_ = std::move(the_transitions);
  return true;
}

bool Run::load_input_words_files(const std::vector<std::string>& filenames_i) {
  input_words_files_names_ = filenames_i;
  TM_ASSERT(!input_words_files_names_.empty());
  for (const std::string& filename : input_words_files_names_) {
    TM_ASSERT(!filename.empty());
    input_words_files_data_.emplace_back();
    if (!read_file(filename, input_words_files_data_.back(), MAX__LINE_BYTES, setup_.file_cache)) {
      TM_ASSERT(input_words_files_data_.back() == nullptr);
      REPORT_AFTER_BLANK_LINE(fatal, "Unable to read input words file <" + filename + ">");
      show_file_help(show_input_words_file_structure, show_input_words_file_samples);
      return false;
    }
  }
  show_input_words_files_data();
  return true;
}

bool Run::invoke_machine() {
  out() << line_end << line_end;
  write_lines({RULE_LINE, title_, DEFINITION_BEGIN_LINE, RULE_LINE});

  KeptMachine* const kept = setup_.kept_machine;
  std::unique_ptr<NondeterministicTuringMachine> built;
  // Every machine built takes a number, one that runs out of memory as it is built too.
  const std::uint32_t serial_no = ++machine_counter_s;
  if (takes_kept_machine_) {
    // As if built again: the same definition, numbered as a machine built now.
    kept->machine->show_definition();
  } else {
    // One machine at a time is held.
    if (kept != nullptr) kept->machine.reset();
    // The machine takes over the description, which the run has echoed and needs no more;
    // it keeps the states and symbols as strings of its own.
    built = std::make_unique<NondeterministicTuringMachine>(
        number_of_tapes_, own_rows(std::move(descr_file_data_)), names_of((*states_file_data_)[0]),
        names_of((*states_file_data_)[1]), names_of((*states_file_data_)[2]),
        names_of((*alphabet_file_data_)[0]), names_of((*alphabet_file_data_)[1]),
        names_of((*alphabet_file_data_)[2]), std::move(transitions_table_), "");
  }
  const NondeterministicTuringMachine& turing_machine = built ? *built : *kept->machine;
  const bool check_results = turing_machine.get_check_results();
  if (!check_results) {
    REPORT_AFTER_BLANK_LINE(fatal, "Invalid Nondeterministic Turing Machine definition");
  }
  write_lines({RULE_LINE, DEFINITION_END_LINE, title_, RULE_LINE});
  if (!check_results) return false;

  if (!setup_.dot_folder.empty()) {
    write_picture(setup_.dot_folder + "/" + state_diagram_file_name(picture_origin()),
                  [&](std::string& failure_o) {
                    return write_state_diagram(setup_.dot_folder, turing_machine, serial_no,
                                               picture_origin(), failure_o);
                  });
  }
  if (setup_.hand_over != nullptr && built) {
    *setup_.hand_over = {std::move(built), serial_no, input_words_files_data_, setup_.run};
    return true;
  }
  run_sets(turing_machine, serial_no);

  const bool all_kept = std::find(versions_.begin(), versions_.end(), 0) == versions_.end();
  if (built && kept != nullptr && all_kept && built->wrote_only_its_definition()) {
    kept->tapes = number_of_tapes_;
    kept->versions = versions_;
    kept->machine = std::move(built);
  }
  return true;
}

RunOptions Run::run_options(const RunSetup& setup_i) const {
  RunOptions options = setup_i.run;
  options.tree_limit_ = setup_i.dot_folder.empty() ? 0 : setup_i.dot_max_configurations;
  options.space_time_ = !setup_i.space_time_folder.empty();
  options.output_words_ =
      setup_i.summary != nullptr && setup_i.summary->words() != SummaryWords::none;
  if (setup_i.progress != nullptr && setup_i.progress->is_on()) {
    SharedProgressLine& line = *setup_i.progress;
    options.progress_ = [&line, started = false](const RunProgress& p) mutable {
      if (!started) line.start(p.label_);
      started = true;
      line.update(p.created_, p.taken_up_, p.depth_, p.held_bytes_);
    };
  }
  return options;
}

void Run::run_sets(const NondeterministicTuringMachine& machine_i, std::uint32_t serial_no_i) {
  // After a signal no further set starts.
  const SetRange run_range = [&](std::size_t first_i, std::size_t end_i, const RunSetup& setup_i) {
    for (std::size_t s = first_i; s < end_i && !interrupted(); ++s) {
      run_set(machine_i, {serial_no_i, std::uint32_t(s + 1)}, setup_i);
    }
  };
  const std::size_t sets = input_words_files_data_.size();
  if (setup_.share_sets && sets > 1 && setup_.share_sets(sets, run_range)) return;
  run_range(0, sets, setup_);
}

void Run::run_set(const NondeterministicTuringMachine& machine_i, RunIdentity identity_i,
                  const RunSetup& setup_i) {
  Output& o = out();
  const Decimal set_no = decimal(identity_i.input_no_);
  const auto set_line = [&](std::string_view word) {
    o << SET_OPENING << set_no.view() << " : " << word << SET_CLOSING << line_end;
  };
  o << line_end << line_end << line_end;
  write_lines({RULE_LINE, title_, WORDS_LINE});
  set_line("BEGIN");
  o << RULE_LINE << line_end;
  process_set(machine_i, identity_i, setup_i);
  o << line_end << RULE_LINE << line_end;
  set_line(" END ");
  write_lines({WORDS_LINE, title_, RULE_LINE});
}

void Run::process_set(const NondeterministicTuringMachine& machine_i, RunIdentity identity_i,
                      const RunSetup& setup_i) {
  const std::size_t set_i = identity_i.input_no_ - 1;
  hold_memory_reserve();
  mark_messages();
  const auto start = std::chrono::steady_clock::now();
  // Acceptance, rejection and bad words are the machine's own report.
  const RunResult result = process_input_words(machine_i, *input_words_files_data_[set_i],
                                               run_options(setup_i), identity_i);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  // The line is shared by every job: only a run that showed it takes its lock.
  if (setup_i.progress != nullptr && setup_i.progress->is_on()) setup_i.progress->finish();

  if (!result.tree_.empty()) {
    write_picture(
        setup_i.dot_folder + "/" + computation_tree_file_name(picture_origin(), set_i + 1),
        [&](std::string& failure_o) {
          return write_computation_tree(setup_i.dot_folder, machine_i, identity_i, result,
                                        picture_origin(), failure_o);
        });
  }
  if (!result.space_time_.pixels_.empty()) {
    write_picture(
        setup_i.space_time_folder + "/" + space_time_file_name(picture_origin(), set_i + 1),
        [&](std::string& failure_o) {
          return write_space_time(setup_i.space_time_folder, picture_origin(), set_i + 1,
                                  result.space_time_, machine_i.compiled().is_blank_, failure_o);
        },
        "PNG");
  }
  // A run's tree is kept only while it stays small enough to draw.
  if (!setup_i.dot_folder.empty() && !result.verdict_.empty() && result.tree_.empty()) {
    REPORT(warning, "Computation tree not drawn : " + to_text(result.created_) +
                        " configurations created, more than " +
                        to_text(setup_i.dot_max_configurations) +
                        " (TESSELITE_DOT_MAX_CONFIGURATIONS)");
  }
  // Where a signal stopped the program, for the word it leaves on standard error.
  if (result.stop_ == StopReason::interruption) {
    note_interrupted_run(identity_i.input_no_, result.next_number_);
  }
  // Refused input words are a verdict of their own to a grader.
  const std::string_view verdict = result.verdict_.empty() ? "INVALID" : result.verdict_;
  run_tally().count_run(verdict);
  const Expectation* expectation = setup_i.expectations == nullptr
                                       ? nullptr
                                       : setup_i.expectations->find(machine_no_, set_i + 1);
  bool met = false;
  if (expectation != nullptr) {
    met = setup_i.expectations->record(*expectation, verdict);
    run_tally().count_expectation(met);
    // Labelled as the trace labels the run; the line in the file names the row and set.
    out() << line_end << '\t' << run_label(machine_i, identity_i, false)
          << ExpectationBook::outcome_text(*expectation, verdict) << line_end;
  }
  if (setup_i.summary == nullptr && setup_i.table == nullptr) return;
  const std::string expected = expectation == nullptr ? "" : expectation->verdict;
  const InputWordsSet set{std::uint32_t(machine_no_),
                          !machine_i.is_actually_nondeterministic(),
                          &files_,
                          files_.input_words_files[set_i],
                          *input_words_files_data_[set_i],
                          std::uint32_t(set_i + 1)};
  if (result.verdict_.empty()) {
    write_reports(setup_i, InvalidInputWords{set, first_fatal_message(), expected, met});
    return;
  }
  write_reports(
      setup_i,
      RunSummary{set, result.verdict_, stop_reason_name(result.stop_), result.created_,
                 result.taken_up_, result.time_used_, result.input_size_, result.output_size_,
                 result.space_used_, result.transition_times_, result.final_state_,
                 result.output_non_blank_cells_, result.output_words_, wall.count(), expected, met,
                 setup_i.run.merge_ ? std::optional<std::uint64_t>(result.merged_) : std::nullopt});
}

PictureOrigin Run::picture_origin() const {
  return {metafile_name_s, machine_no_};
}

void Run::show_descr_file_data() const {
  Output& o = out();
  for (const FileRow& row : *descr_file_data_) {
    o << MARGIN__6;
    show_fields(row);
    o << line_end;
  }
  o << line_end;
}

void Run::show_states_file_data() const {
  Output& o = out();
  const std::string_view labels[] = {"Initial state", "Halting state", "Internal states"};
  for (std::size_t k = 0; k < STATES_FILE__TOTAL_ROWS; ++k) {
    o << MARGIN__6 << left_field(labels[k], STATES_ECHO__LABEL_WIDTH) << " : ";
    show_fields((*states_file_data_)[k]);
    o << line_end;
  }
  o << line_end;
}

void Run::show_alphabet_file_data() const {
  Output& o = out();
  const std::string_view labels[] = {"Empty state", "Internal symbols", "Input symbols"};
  for (std::size_t k = 0; k < ALPHABET_FILE__TOTAL_ROWS; ++k) {
    o << MARGIN__6 << left_field(labels[k], ALPHABET_ECHO__LABEL_WIDTH) << " : ";
    show_fields((*alphabet_file_data_)[k]);
    o << line_end;
  }
  o << line_end;
}

void Run::show_transitions_file_data() const {
  Output& o = out();
  for (const FileRow& row : *transitions_file_data_) {
    o << MARGIN__6 << "Rule"
      << " :   ";
    show_fields(row);
    o << line_end;
  }
  o << line_end;
}

void Run::show_input_words_files_data() const {
  Output& o = out();
  for (std::size_t i = 0; i < input_words_files_data_.size(); ++i) {
    o << MARGIN__6 << "Input words --> Set#"
      << field(decimal(i + 1).view(), INPUT_WORDS_ECHO__NUMBER_WIDTH) << line_end;
    const FileData& set = *input_words_files_data_[i];
    for (std::size_t j = 0; j < set.size(); ++j) {
      o << MARGIN__9 << "Tape#" << field(decimal(j).view(), INPUT_WORDS_ECHO__NUMBER_WIDTH)
        << " : ";
      show_fields(set[j]);
      o << line_end;
    }
    o << line_end;
  }
}

}  // namespace tesselite
