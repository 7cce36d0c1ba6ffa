#include "settings/settings.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/check.h"
#include "common/compat.h"
#include "common/error_text.h"
#include "common/line_limit.h"
#include "common/message.h"
#include "common/output_file.h"
#include "common/picture_names.h"
#include "common/types.h"

// The program's environment, as POSIX declares it.
extern char** environ;

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "settings";

constexpr const char* VARIABLE__MAX_CONFIGURATIONS = "TESSELITE_MAX_CONFIGURATIONS";
constexpr const char* VARIABLE__MAX_MEMORY = "TESSELITE_MAX_MEMORY";
constexpr const char* VARIABLE__MAX_DEFINITION_MEMORY = "TESSELITE_MAX_DEFINITION_MEMORY";
constexpr const char* VARIABLE__TRACE = "TESSELITE_TRACE";
constexpr const char* VARIABLE__SUMMARY = "TESSELITE_SUMMARY";
constexpr const char* VARIABLE__SUMMARY_WORDS = "TESSELITE_SUMMARY_WORDS";
constexpr const char* VARIABLE__TABLE = "TESSELITE_TABLE";
constexpr const char* VARIABLE__DOT = "TESSELITE_DOT";
constexpr const char* VARIABLE__DOT_MAX_CONFIGURATIONS = "TESSELITE_DOT_MAX_CONFIGURATIONS";
constexpr const char* VARIABLE__PROGRESS = "TESSELITE_PROGRESS";
constexpr const char* VARIABLE__EXPECT = "TESSELITE_EXPECT";
constexpr const char* VARIABLE__MERGE = "TESSELITE_MERGE";
constexpr const char* VARIABLE__ROWS = "TESSELITE_ROWS";
constexpr const char* VARIABLE__SHARD = "TESSELITE_SHARD";
constexpr const char* VARIABLE__ACCELERATE = "TESSELITE_ACCELERATE";
constexpr const char* VARIABLE__THREADS = "TESSELITE_THREADS";
constexpr const char* VARIABLE__JOBS = "TESSELITE_JOBS";
constexpr const char* VARIABLE__SPACETIME = "TESSELITE_SPACETIME";

// The one list of the program's settings, in the order they are read, reported and shown.
// Every reader's name must stand here (VariableReader asserts it), and any other
// TESSELITE_ name in the environment is refused as unknown, so a setting added here is
// clang-format off: one name a line, so that settings added side by side merge line by line.
constexpr std::string_view SETTING__NAMES[] = {
    VARIABLE__MAX_CONFIGURATIONS,
    VARIABLE__MAX_MEMORY,
    VARIABLE__MAX_DEFINITION_MEMORY,
    VARIABLE__TRACE,
    VARIABLE__SUMMARY,
    VARIABLE__SUMMARY_WORDS,
    VARIABLE__TABLE,
    VARIABLE__DOT,
    VARIABLE__DOT_MAX_CONFIGURATIONS,
    VARIABLE__SPACETIME,
    VARIABLE__PROGRESS,
    VARIABLE__EXPECT,
    VARIABLE__MERGE,
    VARIABLE__ROWS,
    VARIABLE__SHARD,
    VARIABLE__ACCELERATE,
    VARIABLE__THREADS,
    VARIABLE__JOBS,
};
// clang-format on

// Every variable whose name starts so is taken for a setting.
constexpr std::string_view SETTING__PREFIX = "TESSELITE_";

bool is_setting(std::string_view name_i) {
  return std::find(std::begin(SETTING__NAMES), std::end(SETTING__NAMES), name_i) !=
         std::end(SETTING__NAMES);
}

// Configurations are counted in 64 bits.
constexpr std::uint64_t CONFIGURATIONS__MOST = UINT64_MAX;

constexpr std::string_view ACCEPTED__CONFIGURATIONS = "a number from 1 to 18446744073709551615";
// The nodes of a computation tree are numbered in 32 bits.
constexpr std::uint64_t TREE_CONFIGURATIONS__MOST = UINT32_MAX;
constexpr std::string_view ACCEPTED__TREE_CONFIGURATIONS = "a number from 1 to 4294967295";
constexpr std::string_view ACCEPTED__MEMORY =
    "a number of bytes from 1 to 18446744073709551615, with an optional suffix K, M or G "
    "(powers of 1024)";
constexpr std::string_view ACCEPTED__SUMMARY = "the name of a file that can be written";
constexpr std::string_view ACCEPTED__TABLE = ACCEPTED__SUMMARY;
constexpr std::string_view ACCEPTED__DOT = "the name of a folder that can be created and written";
constexpr std::string_view ACCEPTED__EXPECT =
    "the name of a file of lines ROW SET VERDICT that can be read";
constexpr std::string_view ACCEPTED__ROWS =
    "row numbers from 1 to 4294967295 and ranges of them separated by commas, such as 3,5-9,12-";
constexpr std::string_view ACCEPTED__SHARD = "K/N with 1 <= K <= N <= 4294967295, such as 2/8";
constexpr std::string_view ACCEPTED__THREADS = "a number from 1 to 256, or auto";
constexpr std::string_view THREADS__AUTO_WORD = "auto";
constexpr std::string_view ACCEPTED__JOBS = ACCEPTED__THREADS;

// A word that a variable accepts and the choice it stands for.
template <typename Choice>
struct Word {
  std::string_view text;
  Choice choice;
};

template <typename Choice>
using Words = std::span<const Word<Choice>>;

constexpr Word<TraceMode> TRACE__WORD_LIST[] = {{"full", TraceMode::full},
                                                {"last", TraceMode::last},
                                                {"none", TraceMode::none},
                                                {"path", TraceMode::path}};
constexpr Words<TraceMode> TRACE__WORDS = TRACE__WORD_LIST;
constexpr Word<SummaryWords> SUMMARY_WORDS__WORD_LIST[] = {
    {"all", SummaryWords::all}, {"output", SummaryWords::output}, {"none", SummaryWords::none}};
constexpr Words<SummaryWords> SUMMARY_WORDS__WORDS = SUMMARY_WORDS__WORD_LIST;
constexpr Word<ProgressMode> PROGRESS__WORD_LIST[] = {{"auto", ProgressMode::automatic},
                                                      {"always", ProgressMode::always},
                                                      {"never", ProgressMode::never}};
constexpr Words<ProgressMode> PROGRESS__WORDS = PROGRESS__WORD_LIST;
constexpr Word<bool> SWITCH__WORD_LIST[] = {{"off", false}, {"on", true}};
constexpr Words<bool> SWITCH__WORDS = SWITCH__WORD_LIST;

// The words in order, as a message lists them: "full, last, none or path".
template <typename Choice>
std::string word_list(Words<Choice> words_i) {
  std::string list;
  for (std::size_t i = 0; i < words_i.size(); ++i) {
    if (i > 0) list += i + 1 == words_i.size() ? " or " : ", ";
    list += words_i[i].text;
  }
  return list;
}

template <typename Choice>
std::string_view word_of(Choice choice_i, Words<Choice> words_i) {
  const auto word = std::find_if(words_i.begin(), words_i.end(), [choice_i](const Word<Choice>& w) {
    return w.choice == choice_i;
  });
  TM_ASSERT(word != words_i.end() && "every choice has a word");
  return word->text;
}

// Decimal digits only: no sign, no blank, and a value that fits 64 bits.
bool parse_decimal(std::string_view text_i, std::uint64_t& value_o) {
  const char* end = text_i.data() + text_i.size();
  const auto [stop, error] = std::from_chars(text_i.data(), end, value_o);
  return error == std::errc() && stop == end;
}

bool parse_configurations(std::string_view text_i, std::uint64_t& count_o) {
  std::uint64_t count = 0;
  if (!parse_decimal(text_i, count) || count == 0 || count > CONFIGURATIONS__MOST) return false;
  count_o = count;
  return true;
}

bool parse_tree_configurations(std::string_view text_i, std::uint64_t& count_o) {
  std::uint64_t count = 0;
  if (!parse_decimal(text_i, count) || count == 0 || count > TREE_CONFIGURATIONS__MOST) {
    return false;
  }
  count_o = count;
  return true;
}

// Digits with an optional K, M or G, which multiply by 1024 once, twice or three times.
bool parse_bytes(std::string_view text_i, std::uint64_t& bytes_o) {
  unsigned shift = 0;
  if (!text_i.empty()) {
    if (text_i.back() == 'K') shift = 10;
    if (text_i.back() == 'M') shift = 20;
    if (text_i.back() == 'G') shift = 30;
  }
  if (shift > 0) text_i.remove_suffix(1);
  std::uint64_t count = 0;
  if (!parse_decimal(text_i, count) || count == 0 || count > (UINT64_MAX >> shift)) return false;
  bytes_o = count << shift;
  return true;
}

bool parse_threads(std::string_view text_i, unsigned& threads_o) {
  if (text_i == THREADS__AUTO_WORD) {
    threads_o = THREADS__AUTO;
    return true;
  }
  std::uint64_t count = 0;
  if (!parse_decimal(text_i, count) || count == 0 || count > THREADS__MOST) return false;
  threads_o = unsigned(count);
  return true;
}

bool parse_name(std::string_view text_i, std::string& name_o) {
  if (text_i.empty()) return false;
  name_o = text_i;
  return true;
}

template <typename Choice>
bool parse_word(std::string_view text_i, Words<Choice> words_i, Choice& choice_o) {
  for (const Word<Choice>& word : words_i) {
    if (word.text == text_i) {
      choice_o = word.choice;
      return true;
    }
  }
  return false;
}

// A value as a message line shows it: a control byte, which would break the line, as \xNN.
std::string shown(std::string_view value_i) {
  static constexpr char HEX__DIGITS[] = "0123456789abcdef";
  std::string text;
  for (const char c : value_i) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      text += c;
      continue;
    }
    text += "\\x";
    text += HEX__DIGITS[byte >> 4];
    text += HEX__DIGITS[byte & 0xf];
  }
  return text;
}

std::string illegal_value(std::string_view variable_i, std::string_view value_i,
                          std::string_view accepted_i) {
  return "Illegal value of " + std::string(variable_i) + " <" + shown(value_i) + "> : must be " +
         std::string(accepted_i);
}

// Reads the variables one by one into the settings, and keeps the message about the first
// value that cannot be used.
class VariableReader {
 public:
  VariableReader(const VariableLookup& lookup_i, Settings& settings_io, std::string& failure_o)
      : lookup_(lookup_i), settings_(settings_io), failure_(failure_o) {}

  // Leaves value_io as it is when the variable is unset; raises `set_io` when it is set.
  template <typename Value, typename Parse>
  bool read(const char* variable_i, std::string_view accepted_i, Parse parse_i, Value& value_io,
            bool& set_io) {
    TM_ASSERT(is_setting(variable_i) && "every setting is listed in SETTING__NAMES");
    const std::optional<std::string> text = lookup_(variable_i);
    if (!text) return true;
    set_io = true;
    if (parse_i(*text, value_io)) return true;
    failure_ = illegal_value(variable_i, *text, accepted_i);
    return false;
  }

  // A setting of the settings line.
  template <typename Value, typename Parse>
  bool read(const char* variable_i, std::string_view accepted_i, Parse parse_i, Value& value_io) {
    return read(variable_i, accepted_i, parse_i, value_io, settings_.any_set);
  }

  template <typename Choice>
  bool read_word(const char* variable_i, Words<Choice> words_i, Choice& choice_io) {
    const auto parse = [words_i](std::string_view text_i, Choice& choice_o) {
      return parse_word(text_i, words_i, choice_o);
    };
    return read(variable_i, word_list(words_i), parse, choice_io);
  }

 private:
  const VariableLookup& lookup_;
  Settings& settings_;
  std::string& failure_;
};

char folded(char c_i) {
  return c_i >= 'a' && c_i <= 'z' ? char(c_i - 'a' + 'A') : c_i;
}

// The edits that turn one name into the other: a character put in, taken out, changed,
// or two neighbours swapped; case is no difference, as a misspelling goes.
std::size_t edit_distance(std::string_view a_i, std::string_view b_i) {
  // Three rows of the table: the row of a_i's character before last, the last, this one.
  std::vector<std::size_t> before(b_i.size() + 1), last(b_i.size() + 1), row(b_i.size() + 1);
  for (std::size_t j = 0; j <= b_i.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a_i.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b_i.size(); ++j) {
      const bool same = folded(a_i[i - 1]) == folded(b_i[j - 1]);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && folded(a_i[i - 1]) == folded(b_i[j - 2]) &&
          folded(a_i[i - 2]) == folded(b_i[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b_i.size()];
}

// The setting whose name is fewest edits away; the first in the table on a tie.
std::string_view closest_setting(std::string_view name_i) {
  std::string_view closest = SETTING__NAMES[0];
  std::size_t least = edit_distance(name_i, closest);
  for (const std::string_view setting : SETTING__NAMES) {
    const std::size_t distance = edit_distance(name_i, setting);
    if (distance < least) {
      closest = setting;
      least = distance;
    }
  }
  return closest;
}

bool can_write_folder(const std::string& name_i, std::string& reason_o) {
  std::error_code error;
  // An existing file that is not a folder is an error too.
  std::filesystem::create_directories(name_i, error);
  if (error) {
    reason_o = error.message();
    return false;
  }
  if (::access(name_i.c_str(), W_OK | X_OK) != 0) {
    reason_o = error_text(errno);
    return false;
  }
  return true;
}

// The whole text of a file, read as the other input files are: no line longer than the
// reader's bound, so that a file that never ends is refused instead of exhausting memory.
bool read_whole_file(const std::string& name_i, std::string& text_o, std::string& reason_o) {
  const int fd = ::open(name_i.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason_o = error_text(errno);
    return false;
  }
  std::string text;
  std::size_t line_start = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason_o = error_text(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    // Only the new bytes are looked at, so that a long line is not searched again and again.
    const std::string_view piece(buffer, std::size_t(got));
    const std::size_t last_newline = piece.rfind('\n');
    if (last_newline != std::string_view::npos) line_start = text.size() + last_newline + 1;
    text += piece;
    if (text.size() - line_start > MAX__LINE_BYTES) {
      reason_o = "a line longer than " + to_text(MAX__LINE_BYTES) + " bytes";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  text_o = std::move(text);
  return true;
}

// Whether two names stand for one existing file, through links and other spellings of its path.
bool same_file(const std::string& a_i, const std::string& b_i) {
  const std::optional<FileIdentity> a = file_identity(a_i);
  return a && a == file_identity(b_i);
}

// The first of `inputs_i` that a picture of the metafile `metafile_i` written into `folder_i`
// would replace: one that a file of the folder with one of those pictures' names is, as a
// file (itself, a hard link or a symbolic link to it); none when there is none.
std::optional<std::string> input_under_a_picture_name(const std::string& folder_i,
                                                      const std::string& metafile_i,
                                                      const std::vector<std::string>& inputs_i) {
  std::vector<std::optional<FileIdentity>> inputs;
  inputs.reserve(inputs_i.size());
  for (const std::string& input : inputs_i) inputs.push_back(file_identity(input));
  const std::string stem = picture_stem(metafile_i);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder_i, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!is_picture_name(entry->path().filename().string(), stem)) continue;
    const std::optional<FileIdentity> picture = file_identity(entry->path().string());
    if (!picture) continue;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i] == picture) return inputs_i[i];
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> environment_variable(const std::string& name_i) {
  // The settings are read before any thread starts, and nothing sets the environment.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  const char* value = std::getenv(name_i.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::span<const std::string_view> setting_names() {
  return SETTING__NAMES;
}

std::vector<std::string> environment_setting_names() {
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    if (!variable.starts_with(SETTING__PREFIX)) continue;
    names.emplace_back(variable.substr(0, variable.find('=')));
  }
  return names;
}

bool check_setting_names(std::vector<std::string> names_i, std::string& failure_o) {
  // The environment's order is nobody's choice: the first unknown name in sorted order.
  std::sort(names_i.begin(), names_i.end());
  for (const std::string& name : names_i) {
    if (!name.starts_with(SETTING__PREFIX) || is_setting(name)) continue;
    failure_o = "Unknown setting " + shown(name) + " : did you mean " +
                std::string(closest_setting(name)) + "?";
    return false;
  }
  return true;
}

bool read_settings(const VariableLookup& lookup_i, Settings& settings_o, std::string& failure_o) {
  Settings settings;
  VariableReader reader(lookup_i, settings, failure_o);
  if (!reader.read(VARIABLE__MAX_CONFIGURATIONS, ACCEPTED__CONFIGURATIONS, parse_configurations,
                   settings.max_configurations)) {
    return false;
  }
  if (!reader.read(VARIABLE__MAX_MEMORY, ACCEPTED__MEMORY, parse_bytes, settings.max_memory)) {
    return false;
  }
  if (!reader.read(VARIABLE__MAX_DEFINITION_MEMORY, ACCEPTED__MEMORY, parse_bytes,
                   settings.max_definition_memory)) {
    return false;
  }
  if (!reader.read_word(VARIABLE__TRACE, TRACE__WORDS, settings.trace)) return false;
  if (!reader.read(VARIABLE__SUMMARY, ACCEPTED__SUMMARY, parse_name, settings.summary_file)) {
    return false;
  }
  if (!reader.read_word(VARIABLE__SUMMARY_WORDS, SUMMARY_WORDS__WORDS, settings.summary_words)) {
    return false;
  }
  if (!reader.read(VARIABLE__TABLE, ACCEPTED__TABLE, parse_name, settings.table_file)) {
    return false;
  }
  if (!reader.read(VARIABLE__DOT, ACCEPTED__DOT, parse_name, settings.dot_folder)) return false;
  if (!reader.read(VARIABLE__DOT_MAX_CONFIGURATIONS, ACCEPTED__TREE_CONFIGURATIONS,
                   parse_tree_configurations, settings.dot_max_configurations)) {
    return false;
  }
  if (!reader.read(VARIABLE__SPACETIME, ACCEPTED__DOT, parse_name, settings.spacetime_folder)) {
    return false;
  }
  if (!reader.read_word(VARIABLE__PROGRESS, PROGRESS__WORDS, settings.progress)) {
    return false;
  }
  if (!reader.read(VARIABLE__EXPECT, ACCEPTED__EXPECT, parse_name, settings.expect_file)) {
    return false;
  }
  if (!reader.read_word(VARIABLE__MERGE, SWITCH__WORDS, settings.merge)) return false;
  // The rows run are not on the settings line, which every part of a run shares.
  if (!reader.read(VARIABLE__ROWS, ACCEPTED__ROWS, parse_row_ranges, settings.rows.ranges,
                   settings.rows_set) ||
      !reader.read(VARIABLE__SHARD, ACCEPTED__SHARD, parse_shard, settings.rows,
                   settings.rows_set)) {
    return false;
  }
  if (!reader.read_word(VARIABLE__ACCELERATE, SWITCH__WORDS, settings.accelerate)) return false;
  if (!reader.read(VARIABLE__THREADS, ACCEPTED__THREADS, parse_threads, settings.threads)) {
    return false;
  }
  if (!reader.read(VARIABLE__JOBS, ACCEPTED__JOBS, parse_threads, settings.jobs)) return false;
  settings_o = settings;
  return true;
}

bool read_setting_files(Settings& settings_io, std::string& failure_o) {
  if (settings_io.expect_file.empty()) return true;
  std::string text;
  std::string reason;
  if (!read_whole_file(settings_io.expect_file, text, reason)) {
    failure_o = illegal_value(VARIABLE__EXPECT, settings_io.expect_file, ACCEPTED__EXPECT) + " (" +
                reason + ")";
    return false;
  }
  std::vector<Expectation> expectations;
  if (!parse_expectations(text, expectations, reason)) {
    failure_o = "Illegal value of " + std::string(VARIABLE__EXPECT) + " <" +
                shown(settings_io.expect_file) + "> : " + reason;
    return false;
  }
  settings_io.expectations = std::move(expectations);
  return true;
}

bool check_outputs(const Settings& settings_i, std::string& failure_o) {
  std::string reason;
  // Created when missing but emptied only once the start has passed every check, so that a
  // start that fails later leaves an old summary whole.
  if (!settings_i.summary_file.empty() && !can_open_named_output(settings_i.summary_file, reason)) {
    failure_o = illegal_value(VARIABLE__SUMMARY, settings_i.summary_file, ACCEPTED__SUMMARY) +
                " (" + reason + ")";
    return false;
  }
  if (!settings_i.table_file.empty() && !can_open_named_output(settings_i.table_file, reason)) {
    failure_o = illegal_value(VARIABLE__TABLE, settings_i.table_file, ACCEPTED__TABLE) + " (" +
                reason + ")";
    return false;
  }
  // Two writers of one file would write over each other's lines; standard output and
  // standard error take both, each line in its place.
  if (!settings_i.summary_file.empty() && !settings_i.table_file.empty() &&
      same_file(settings_i.summary_file, settings_i.table_file) &&
      !names_standard_stream(settings_i.table_file)) {
    failure_o = illegal_value(VARIABLE__TABLE, settings_i.table_file, ACCEPTED__TABLE) +
                " (it is the summary file <" + shown(settings_i.summary_file) + ">)";
    return false;
  }
  if (!settings_i.dot_folder.empty() && !can_write_folder(settings_i.dot_folder, reason)) {
    failure_o =
        illegal_value(VARIABLE__DOT, settings_i.dot_folder, ACCEPTED__DOT) + " (" + reason + ")";
    return false;
  }
  if (!settings_i.spacetime_folder.empty() &&
      !can_write_folder(settings_i.spacetime_folder, reason)) {
    failure_o = illegal_value(VARIABLE__SPACETIME, settings_i.spacetime_folder, ACCEPTED__DOT) +
                " (" + reason + ")";
    return false;
  }
  return true;
}

bool check_outputs_spare_inputs(const Settings& settings_i, std::vector<std::string> inputs_i,
                                std::string& failure_o) {
  TM_ASSERT(!inputs_i.empty() && "the metafile comes first");
  if (!settings_i.expect_file.empty()) inputs_i.push_back(settings_i.expect_file);
  for (const std::string& input : inputs_i) {
    if (!settings_i.summary_file.empty() && same_file(settings_i.summary_file, input)) {
      failure_o = illegal_value(VARIABLE__SUMMARY, settings_i.summary_file, ACCEPTED__SUMMARY) +
                  " (it is the input file <" + shown(input) + ">)";
      return false;
    }
    if (!settings_i.table_file.empty() && same_file(settings_i.table_file, input)) {
      failure_o = illegal_value(VARIABLE__TABLE, settings_i.table_file, ACCEPTED__TABLE) +
                  " (it is the input file <" + shown(input) + ">)";
      return false;
    }
  }
  // The pictures' folders: the DOT files, then the space-time diagrams.
  const std::pair<const char*, const std::string*> folders[] = {
      {VARIABLE__DOT, &settings_i.dot_folder}, {VARIABLE__SPACETIME, &settings_i.spacetime_folder}};
  for (const auto& [variable, folder] : folders) {
    if (folder->empty()) continue;
    const std::optional<std::string> replaced =
        input_under_a_picture_name(*folder, inputs_i.front(), inputs_i);
    if (replaced) {
      failure_o = illegal_value(variable, *folder, ACCEPTED__DOT) +
                  " (a picture would replace the input file <" + shown(*replaced) + ">)";
      return false;
    }
  }
  return true;
}

bool outputs_spare_inputs(const Settings& settings_i, const std::vector<std::string>& inputs_i) {
  std::string failure;
  if (check_outputs_spare_inputs(settings_i, inputs_i, failure)) return true;
  REPORT_ON_BOTH_STREAMS(fatal, failure);
  return false;
}

bool load_settings(const VariableLookup& lookup_i, const std::vector<std::string>& names_i,
                   Settings& settings_o) {
  std::string failure;
  if (check_setting_names(names_i, failure) && read_settings(lookup_i, settings_o, failure) &&
      read_setting_files(settings_o, failure) && check_outputs(settings_o, failure)) {
    return true;
  }
  REPORT_ON_BOTH_STREAMS(fatal, failure);
  return false;
}

namespace {

// A count of threads as the settings line shows it.
std::string count_or_auto(unsigned count_i) {
  return count_i == THREADS__AUTO ? std::string(THREADS__AUTO_WORD) : to_text(count_i);
}

}  // namespace

std::string settings_line(const Settings& settings_i) {
  const auto name_or_none = [](const std::string& name_i) {
    return name_i.empty() ? std::string("(none)") : "<" + shown(name_i) + ">";
  };
  return "\t---> SETTINGS : max configurations " + to_text(settings_i.max_configurations) +
         ", max memory " + to_text(settings_i.max_memory) + " bytes, max definition memory " +
         to_text(settings_i.max_definition_memory) + " bytes, trace " +
         std::string(word_of(settings_i.trace, TRACE__WORDS)) + ", summary " +
         name_or_none(settings_i.summary_file) + ", summary words " +
         std::string(word_of(settings_i.summary_words, SUMMARY_WORDS__WORDS)) + ", table " +
         name_or_none(settings_i.table_file) + ", dot " + name_or_none(settings_i.dot_folder) +
         ", dot max configurations " + to_text(settings_i.dot_max_configurations) + ", spacetime " +
         name_or_none(settings_i.spacetime_folder) + ", progress " +
         std::string(word_of(settings_i.progress, PROGRESS__WORDS)) + ", expect " +
         name_or_none(settings_i.expect_file) + ", merge " +
         std::string(word_of(settings_i.merge, SWITCH__WORDS)) + ", accelerate " +
         std::string(word_of(settings_i.accelerate, SWITCH__WORDS)) + ", threads " +
         count_or_auto(settings_i.threads) + ", jobs " + count_or_auto(settings_i.jobs);
}

std::string rows_line(const Settings& settings_i) {
  return "\t---> ROWS : " + settings_i.rows.text();
}

namespace {

// A count of threads, THREADS__AUTO made the cores the process may use; one where no thread
// can be started.
unsigned thread_count(unsigned count_i) {
  if (!THREADS__AVAILABLE) return 1;
  if (count_i != THREADS__AUTO) return count_i;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof(cores), &cores) != 0) return 1;
  return unsigned(std::clamp(CPU_COUNT(&cores), 1, int(THREADS__MOST)));
}

}  // namespace

unsigned run_threads(const Settings& settings_i) {
  return thread_count(settings_i.threads);
}

unsigned run_jobs(const Settings& settings_i) {
  return thread_count(settings_i.jobs);
}

}  // namespace tesselite
