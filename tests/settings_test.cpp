/*
 * Checks how settings are read from variables, validated and reported, from a single value up to
 * load_settings. Most reading tests hand read_settings a lookup over a small map, which keeps the
 * real environment out of them; two tests set real variables and remove them again. The table
 * tests compare a whole Settings with the defaults changed in one place, or the exact failure
 * text. The later tests try check_outputs on real files in a TempFolder, then the settings line
 * and the thread counts.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>

#include "capture.h"
#include "settings/settings.h"
#include "temp_folder.h"

namespace tesselite {

// GoogleTest finds this by the namespace of Settings, so it must stay outside the unnamed one
// below. any_set is printed apart, since the settings line does not show it and two settings that
// differ in it alone would otherwise look equal.
void PrintTo(const Settings& settings, std::ostream* os) {
  *os << settings_line(settings) << (settings.any_set ? " (set)" : " (unset)");
}

namespace {

using Variables = std::map<std::string, std::string>;

// A lookup over `variables`, which stand for the environment.
VariableLookup lookup_in(const Variables& variables) {
  // The lookup holds a reference to the map, so the map must outlive it; the callers keep theirs
  // in a named variable. The return type is spelled out because the two returns differ in type.
  return [&variables](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    // An unset variable gives nullopt, while one that is set but empty gives an empty string;
    // several settings refuse the latter.
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// The names of `variables`, as the environment lists them.
std::vector<std::string> names_of(const Variables& variables) {
  std::vector<std::string> names;
  for (const auto& [name, value] : variables) names.push_back(name);
  return names;
}

TEST(ReadSettings, NoVariableLeavesTheDefaultsAndNothingSet) {
  const Variables none;
  Settings settings;
  // Starts away from the default, full, so the test sees that reading puts unnamed settings back
  // to their defaults instead of keeping what was there.
  settings.trace = TraceMode::none;
  std::string failure;
  ASSERT_TRUE(read_settings(lookup_in(none), settings, failure));
  EXPECT_EQ(settings, Settings());
  EXPECT_FALSE(settings.any_set);
  // The comparison above would follow a changed default, so the numbers are pinned here;
  // 2147483648 is 2 GiB.
  EXPECT_EQ(settings.max_configurations, 10000000u);
  EXPECT_EQ(settings.max_memory, 2147483648u);
  EXPECT_EQ(settings.max_definition_memory, 2147483648u);
}

// An accepted value and what it changes, given as a function because the cases touch fields of
// different types; it does nothing where the value equals the default.
struct GoodValue {
  const char* name;
  const char* variable;
  std::string value;
  std::function<void(Settings&)> expect;  // the change from the defaults
};

class GoodValueTest : public ::testing::TestWithParam<GoodValue> {};

TEST_P(GoodValueTest, IsTakenAndCountsAsSet) {
  const GoodValue& c = GetParam();
  const Variables variables = {{c.variable, c.value}};
  Settings expected;
  c.expect(expected);
  // A value counts as set even when it equals the default: 10000000 configurations changes no
  // other field, but any_set turns true.
  expected.any_set = true;
  Settings settings;
  std::string failure;
  ASSERT_TRUE(read_settings(lookup_in(variables), settings, failure)) << failure;
  EXPECT_EQ(settings, expected);
}

constexpr std::uint64_t KIB = 1024;
constexpr std::uint64_t GIB = KIB * KIB * KIB;

// 2G is 2 * 1024^3 = 2147483648, the default. The most whole gibibytes that fit 64 bits are 2^34 -
// 1 = 17179869183. Leading zeros do not mean octal: 0050 is 50. File names are taken as they
// stand, blanks included.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodValueTest,
    ::testing::Values(
        GoodValue{"configurations_least", "TESSELITE_MAX_CONFIGURATIONS", "1",
                  [](Settings& s) { s.max_configurations = 1; }},
        GoodValue{"configurations_most", "TESSELITE_MAX_CONFIGURATIONS", "4294967295",
                  [](Settings& s) { s.max_configurations = 4294967295u; }},
        GoodValue{"configurations_leading_zeros", "TESSELITE_MAX_CONFIGURATIONS", "0050",
                  [](Settings& s) { s.max_configurations = 50; }},
        GoodValue{"configurations_default", "TESSELITE_MAX_CONFIGURATIONS", "10000000",
                  [](Settings&) {}},
        GoodValue{"memory_one_byte", "TESSELITE_MAX_MEMORY", "1",
                  [](Settings& s) { s.max_memory = 1; }},
        GoodValue{"memory_kibibyte", "TESSELITE_MAX_MEMORY", "1K",
                  [](Settings& s) { s.max_memory = KIB; }},
        GoodValue{"memory_mebibytes", "TESSELITE_MAX_MEMORY", "3M",
                  [](Settings& s) { s.max_memory = 3 * KIB * KIB; }},
        GoodValue{"memory_default_in_gibibytes", "TESSELITE_MAX_MEMORY", "2G", [](Settings&) {}},
        GoodValue{"memory_most_gibibytes", "TESSELITE_MAX_MEMORY", "17179869183G",
                  [](Settings& s) { s.max_memory = 17179869183u * GIB; }},
        GoodValue{"memory_most_bytes", "TESSELITE_MAX_MEMORY", "18446744073709551615",
                  [](Settings& s) { s.max_memory = UINT64_MAX; }},
        GoodValue{"definition_memory_mebibytes", "TESSELITE_MAX_DEFINITION_MEMORY", "64M",
                  [](Settings& s) { s.max_definition_memory = 64 * KIB * KIB; }},
        GoodValue{"definition_memory_default", "TESSELITE_MAX_DEFINITION_MEMORY", "2147483648",
                  [](Settings&) {}},
        GoodValue{"trace_full", "TESSELITE_TRACE", "full", [](Settings&) {}},
        GoodValue{"trace_last", "TESSELITE_TRACE", "last",
                  [](Settings& s) { s.trace = TraceMode::last; }},
        GoodValue{"trace_none", "TESSELITE_TRACE", "none",
                  [](Settings& s) { s.trace = TraceMode::none; }},
        GoodValue{"trace_path", "TESSELITE_TRACE", "path",
                  [](Settings& s) { s.trace = TraceMode::path; }},
        GoodValue{"summary", "TESSELITE_SUMMARY", "runs/out.jsonl",
                  [](Settings& s) { s.summary_file = "runs/out.jsonl"; }},
        GoodValue{"summary_with_blank", "TESSELITE_SUMMARY", " a b",
                  [](Settings& s) { s.summary_file = " a b"; }},
        GoodValue{"dot", "TESSELITE_DOT", "pictures",
                  [](Settings& s) { s.dot_folder = "pictures"; }},
        GoodValue{"dot_tree_least", "TESSELITE_DOT_MAX_CONFIGURATIONS", "1",
                  [](Settings& s) { s.dot_max_configurations = 1; }},
        GoodValue{"dot_tree_most", "TESSELITE_DOT_MAX_CONFIGURATIONS", "4294967295",
                  [](Settings& s) { s.dot_max_configurations = 4294967295u; }},
        GoodValue{"expect", "TESSELITE_EXPECT", "grades.txt",
                  [](Settings& s) { s.expect_file = "grades.txt"; }},
        GoodValue{"progress_auto", "TESSELITE_PROGRESS", "auto", [](Settings&) {}},
        GoodValue{"progress_always", "TESSELITE_PROGRESS", "always",
                  [](Settings& s) { s.progress = ProgressMode::always; }},
        GoodValue{"progress_never", "TESSELITE_PROGRESS", "never",
                  [](Settings& s) { s.progress = ProgressMode::never; }}),
    CaseName());

// auto is kept as THREADS__AUTO rather than turned into a number of cores while reading;
// run_threads and run_jobs resolve it later. The separate instantiation name lets this table reuse
// the test body of the one above.
INSTANTIATE_TEST_SUITE_P(
    Threads, GoodValueTest,
    ::testing::Values(
        GoodValue{"threads_one", "TESSELITE_THREADS", "1", [](Settings&) {}},
        GoodValue{"threads_most", "TESSELITE_THREADS", "256", [](Settings& s) { s.threads = 256; }},
        GoodValue{"threads_auto", "TESSELITE_THREADS", "auto",
                  [](Settings& s) { s.threads = THREADS__AUTO; }},
        GoodValue{"jobs_one", "TESSELITE_JOBS", "1", [](Settings&) {}},
        GoodValue{"jobs_most", "TESSELITE_JOBS", "256", [](Settings& s) { s.jobs = 256; }},
        GoodValue{"jobs_auto", "TESSELITE_JOBS", "auto",
                  [](Settings& s) { s.jobs = THREADS__AUTO; }}),
    CaseName());

// Configurations are counted in 64 bits: a bound may lie far above 2^32.
INSTANTIATE_TEST_SUITE_P(
    Counts64, GoodValueTest,
    ::testing::Values(GoodValue{"configurations_above_32_bits", "TESSELITE_MAX_CONFIGURATIONS",
                                "4294967296",
                                [](Settings& s) { s.max_configurations = 4294967296u; }},
                      GoodValue{"configurations_64_bits_most", "TESSELITE_MAX_CONFIGURATIONS",
                                "18446744073709551615",
                                [](Settings& s) { s.max_configurations = UINT64_MAX; }}),
    CaseName());

struct BadValue {
  const char* name;
  const char* variable;
  std::string value;
  std::string message;
};

class BadValueTest : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadValueTest, IsNamedWithWhatTheVariableAccepts) {
  const BadValue& c = GetParam();
  const Variables variables = {{c.variable, c.value}};
  Settings settings;
  // 7 is not the default, so a failed read that had put the defaults into the settings would show.
  settings.max_configurations = 7;
  std::string failure;
  EXPECT_FALSE(read_settings(lookup_in(variables), settings, failure));
  EXPECT_EQ(failure, c.message);
  EXPECT_EQ(settings.max_configurations, 7u) << "a failure leaves the settings as they were";
}

// Begins with the bracket that closes the shown value: a message is the variable's name, the value
// between < and >, then this text. The upper bound is 2^64 - 1.
const std::string CONFIGURATIONS_ACCEPT = "> : must be a number from 1 to 18446744073709551615";
// A computation tree's nodes are numbered in 32 bits.
const std::string TREE_ACCEPT = "> : must be a number from 1 to 4294967295";
// The bounds hold for the number of bytes after the suffix is applied, so 0K is refused like 0.
const std::string MEMORY_ACCEPT =
    "> : must be a number of bytes from 1 to 18446744073709551615, with an optional suffix K, M "
    "or G (powers of 1024)";

// Takes the shown text apart from the value, because control bytes are escaped in the message: 5
// with a newline appears as 5\x0a.
BadValue bad_configurations(const char* name, const std::string& value, const char* shown) {
  return {name, "TESSELITE_MAX_CONFIGURATIONS", value,
          "Illegal value of TESSELITE_MAX_CONFIGURATIONS <" + std::string(shown) +
              CONFIGURATIONS_ACCEPT};
}

BadValue bad_memory(const char* name, const std::string& value) {
  return {name, "TESSELITE_MAX_MEMORY", value,
          "Illegal value of TESSELITE_MAX_MEMORY <" + value + MEMORY_ACCEPT};
}

// 18446744073709551616 is 2^64 and would wrap to 0 in 64 bits, so it must be refused as too large.
// Blanks and signs are refused too, although strtoull would take the leading ones.
INSTANTIATE_TEST_SUITE_P(
    Configurations, BadValueTest,
    ::testing::Values(
        bad_configurations("zero", "0", "0"),
        bad_configurations("one_above_most", "18446744073709551616", "18446744073709551616"),
        bad_configurations("thirty_digits", "123456789012345678901234567890",
                           "123456789012345678901234567890"),
        bad_configurations("empty", "", ""), bad_configurations("leading_blank", " 5", " 5"),
        bad_configurations("trailing_blank", "5 ", "5 "),
        bad_configurations("plus_sign", "+5", "+5"), bad_configurations("minus_sign", "-5", "-5"),
        bad_configurations("suffix", "1K", "1K"), bad_configurations("letters", "12x", "12x"),
        bad_configurations("hexadecimal", "0x10", "0x10"),
        bad_configurations("newline_shown_escaped", "5\n", "5\\x0a"),
        bad_configurations("tab_and_delete_shown_escaped", "\t5\x7f", "\\x095\\x7f")),
    CaseName());

// 17179869184 fits 64 bits, but times 1024^3 it is 2^64, so the overflow has to be noticed in the
// scaling as well as in the digits. 16E names that same size and is refused for its suffix.
INSTANTIATE_TEST_SUITE_P(
    Memory, BadValueTest,
    ::testing::Values(bad_memory("zero", "0"), bad_memory("zero_kib", "0K"),
                      bad_memory("empty", ""), bad_memory("suffix_alone", "K"),
                      bad_memory("exbibytes", "16E"), bad_memory("lower_case_suffix", "1k"),
                      bad_memory("two_letter_suffix", "1KB"), bad_memory("fraction", "1.5G"),
                      bad_memory("blank_before_suffix", "1 G"), bad_memory("leading_blank", " 1G"),
                      bad_memory("sign", "+1G"),
                      bad_memory("overflow_after_scaling", "17179869184G"),
                      bad_memory("overflow_of_bytes", "18446744073709551616")),
    CaseName());

// For names of files and folders an empty value is refused, not read as none. The words are
// matched exactly, so FULL and a trailing blank fail. The tree's bound is 2^32 - 1, lower than the
// one for configurations.
INSTANTIATE_TEST_SUITE_P(
    Others, BadValueTest,
    ::testing::Values(
        BadValue{"definition_memory_zero", "TESSELITE_MAX_DEFINITION_MEMORY", "0",
                 "Illegal value of TESSELITE_MAX_DEFINITION_MEMORY <0" + MEMORY_ACCEPT},
        BadValue{"definition_memory_fraction", "TESSELITE_MAX_DEFINITION_MEMORY", "0.5G",
                 "Illegal value of TESSELITE_MAX_DEFINITION_MEMORY <0.5G" + MEMORY_ACCEPT},
        BadValue{"trace_upper_case", "TESSELITE_TRACE", "FULL",
                 "Illegal value of TESSELITE_TRACE <FULL> : must be full, last, none or path"},
        BadValue{"trace_empty", "TESSELITE_TRACE", "",
                 "Illegal value of TESSELITE_TRACE <> : must be full, last, none or path"},
        BadValue{"trace_with_blank", "TESSELITE_TRACE", "last ",
                 "Illegal value of TESSELITE_TRACE <last > : must be full, last, none or path"},
        BadValue{"summary_words_unknown", "TESSELITE_SUMMARY_WORDS", "input",
                 "Illegal value of TESSELITE_SUMMARY_WORDS <input> : must be all, output or "
                 "none"},
        BadValue{"progress_long_word", "TESSELITE_PROGRESS", "automatic",
                 "Illegal value of TESSELITE_PROGRESS <automatic> : must be auto, always or never"},
        BadValue{"progress_empty", "TESSELITE_PROGRESS", "",
                 "Illegal value of TESSELITE_PROGRESS <> : must be auto, always or never"},
        BadValue{
            "threads_zero", "TESSELITE_THREADS", "0",
            "Illegal value of TESSELITE_THREADS <0> : must be a number from 1 to 256, or auto"},
        BadValue{"threads_above_most", "TESSELITE_THREADS", "257",
                 "Illegal value of TESSELITE_THREADS <257> : must be a number from 1 to 256, or "
                 "auto"},
        BadValue{"threads_upper_case_auto", "TESSELITE_THREADS", "AUTO",
                 "Illegal value of TESSELITE_THREADS <AUTO> : must be a number from 1 to 256, or "
                 "auto"},
        BadValue{"threads_empty", "TESSELITE_THREADS", "",
                 "Illegal value of TESSELITE_THREADS <> : must be a number from 1 to 256, or auto"},
        BadValue{"jobs_zero", "TESSELITE_JOBS", "0",
                 "Illegal value of TESSELITE_JOBS <0> : must be a number from 1 to 256, or auto"},
        BadValue{"jobs_above_most", "TESSELITE_JOBS", "257",
                 "Illegal value of TESSELITE_JOBS <257> : must be a number from 1 to 256, or auto"},
        BadValue{"jobs_sign", "TESSELITE_JOBS", "+4",
                 "Illegal value of TESSELITE_JOBS <+4> : must be a number from 1 to 256, or auto"},
        BadValue{"merge_yes", "TESSELITE_MERGE", "yes",
                 "Illegal value of TESSELITE_MERGE <yes> : must be off or on"},
        BadValue{"summary_empty", "TESSELITE_SUMMARY", "",
                 "Illegal value of TESSELITE_SUMMARY <> : must be the name of a file that can be "
                 "written"},
        BadValue{"dot_empty", "TESSELITE_DOT", "",
                 "Illegal value of TESSELITE_DOT <> : must be the name of a folder that can be "
                 "created and written"},
        BadValue{"dot_tree_zero", "TESSELITE_DOT_MAX_CONFIGURATIONS", "0",
                 "Illegal value of TESSELITE_DOT_MAX_CONFIGURATIONS <0" + TREE_ACCEPT},
        BadValue{"dot_tree_beyond_32_bits", "TESSELITE_DOT_MAX_CONFIGURATIONS", "4294967296",
                 "Illegal value of TESSELITE_DOT_MAX_CONFIGURATIONS <4294967296" + TREE_ACCEPT},
        BadValue{"expect_empty", "TESSELITE_EXPECT", "",
                 "Illegal value of TESSELITE_EXPECT <> : must be the name of a file of lines ROW "
                 "SET VERDICT that can be read"}),
    CaseName());

TEST(ReadSettings, NamesTheFirstBadVariableInTableOrder) {
  // The map sorts PROGRESS before TRACE, yet the message must name TRACE: the order is that of the
  // settings' own table, not of the variables.
  const Variables variables = {{"TESSELITE_PROGRESS", "x"}, {"TESSELITE_TRACE", "y"}};
  Settings settings;
  std::string failure;
  EXPECT_FALSE(read_settings(lookup_in(variables), settings, failure));
  EXPECT_EQ(failure, "Illegal value of TESSELITE_TRACE <y> : must be full, last, none or path");
}

TEST(ReadSettings, TakesEveryVariableTogether) {
  const Variables variables = {{"TESSELITE_MAX_CONFIGURATIONS", "50000000"},
                               {"TESSELITE_MAX_MEMORY", "512M"},
                               {"TESSELITE_TRACE", "none"},
                               {"TESSELITE_SUMMARY", "s.jsonl"},
                               {"TESSELITE_SUMMARY_WORDS", "output"},
                               {"TESSELITE_DOT", "d"},
                               {"TESSELITE_PROGRESS", "never"},
                               {"TESSELITE_MERGE", "on"}};
  Settings settings;
  std::string failure;
  ASSERT_TRUE(read_settings(lookup_in(variables), settings, failure)) << failure;
  Settings expected;
  expected.max_configurations = 50000000;
  expected.max_memory = 512 * KIB * KIB;
  expected.trace = TraceMode::none;
  expected.summary_file = "s.jsonl";
  expected.summary_words = SummaryWords::output;
  expected.dot_folder = "d";
  expected.progress = ProgressMode::never;
  expected.merge = true;
  expected.any_set = true;
  EXPECT_EQ(settings, expected);
}

TEST(ReadSettings, LooksUpEveryListedSettingAndNoOther) {
  std::vector<std::string> asked;
  // Notes the names asked for and answers that none is set, so reading cannot stop early at a bad
  // value.
  const VariableLookup recording = [&asked](const std::string& name) {
    asked.push_back(name);
    return std::optional<std::string>();
  };
  Settings settings;
  std::string failure;
  ASSERT_TRUE(read_settings(recording, settings, failure)) << failure;
  const std::span<const std::string_view> listed = setting_names();
  // Order and number count as well: a name asked for twice, or in another place than setting_names
  // has it, fails.
  EXPECT_EQ(asked, std::vector<std::string>(listed.begin(), listed.end()));
}

struct UnknownName {
  const char* name;
  std::string variable;
  std::string closest;  // empty when the name passes
};

class UnknownNameTest : public ::testing::TestWithParam<UnknownName> {};

TEST_P(UnknownNameTest, NamesTheClosestSetting) {
  const UnknownName& c = GetParam();
  std::string failure;
  // The name under test stands between a known setting and PATH, which lacks the prefix; neither
  // may cause a refusal, and the failure must pick out the one in the middle.
  const bool ok = check_setting_names({"TESSELITE_TRACE", c.variable, "PATH"}, failure);
  EXPECT_EQ(ok, c.closest.empty());
  if (!c.closest.empty()) {
    std::string shown = c.variable;
    // The failure shows a newline as the four characters \x0a, so the expected text gets the same;
    // replacing the first newline is enough for these cases.
    if (const std::size_t at = shown.find('\n'); at != std::string::npos) {
      shown.replace(at, 1, "\\x0a");
    }
    EXPECT_EQ(failure, "Unknown setting " + shown + " : did you mean " + c.closest + "?");
  }
}

// The suggestion is the setting closest in spelling, given even for a name as far off as
// TESSELITE_MAX_STEPS. TESSELITE_ alone leads to TESSELITE_DOT, with three letters to add. Just
// names that begin with TESSELITE_, in capitals and with its underscore, are judged, so TESSELITEX
// and tesselite_trace pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownNameTest,
    ::testing::Values(
        UnknownName{"letter_missing", "TESSELITE_SUMARY", "TESSELITE_SUMMARY"},
        UnknownName{"letter_more", "TESSELITE_TRACEE", "TESSELITE_TRACE"},
        UnknownName{"lower_case", "TESSELITE_progress", "TESSELITE_PROGRESS"},
        UnknownName{"letters_swapped", "TESSELITE_PORGRESS", "TESSELITE_PROGRESS"},
        UnknownName{"singular", "TESSELITE_MAX_CONFIGURATION", "TESSELITE_MAX_CONFIGURATIONS"},
        UnknownName{"underscore_missing", "TESSELITE_MAXMEMORY", "TESSELITE_MAX_MEMORY"},
        UnknownName{"another_word", "TESSELITE_MAX_STEPS", "TESSELITE_MAX_MEMORY"},
        UnknownName{"prefix_alone", "TESSELITE_", "TESSELITE_DOT"},
        UnknownName{"control_byte_shown", "TESSELITE_DOT\n", "TESSELITE_DOT"},
        UnknownName{"every_setting_passes", "TESSELITE_MAX_CONFIGURATIONS", ""},
        UnknownName{"other_prefix_passes", "TESSELITEX", ""},
        UnknownName{"lower_case_prefix_passes", "tesselite_trace", ""}),
    CaseName());

TEST(CheckSettingNames, PassesEveryListedNameAndNamesTheFirstUnknownInSortedOrder) {
  const std::span<const std::string_view> listed = setting_names();
  std::string failure;
  EXPECT_TRUE(check_setting_names({listed.begin(), listed.end()}, failure)) << failure;
  EXPECT_TRUE(check_setting_names({}, failure));
  // TESSELITE_TRAC is given first, but DOTS sorts before TRAC and is the one named, so the message
  // does not depend on the order of the environment.
  EXPECT_FALSE(
      check_setting_names({"TESSELITE_TRAC", "TESSELITE_DOTS", "TESSELITE_TRACE"}, failure));
  EXPECT_EQ(failure, "Unknown setting TESSELITE_DOTS : did you mean TESSELITE_DOT?");
}

TEST(EnvironmentSettingNames, ListsTheTesseliteVariablesSetOrEmpty) {
  const std::string name = "TESSELITE_TEST_ONLY_VARIABLE";
  // Set to an empty value, since a variable that is set but empty must be listed as well; the last
  // argument lets setenv replace an older value.
  ASSERT_EQ(setenv(name.c_str(), "", 1), 0);
  // Holds TESSELITE_ in the middle, so a search that did not insist on the start of the name would
  // list it.
  ASSERT_EQ(setenv("NOT_TESSELITE_TEST_ONLY", "x", 1), 0);
  const std::vector<std::string> names = environment_setting_names();
  // Removed before the checks: the names are already copied into the vector, and tests that run
  // later in this process find no leftover.
  unsetenv(name.c_str());
  unsetenv("NOT_TESSELITE_TEST_ONLY");
  EXPECT_EQ(std::count(names.begin(), names.end(), name), 1);
  // rfind from position 0 matches just at the start. Other variables may be set where the tests
  // run, so the whole list is not compared.
  for (const std::string& found : names) EXPECT_EQ(found.rfind("TESSELITE_", 0), 0u) << found;
}

TEST(EnvironmentVariable, TellsAnEmptyValueFromAnUnsetOne) {
  const std::string name = "TESSELITE_TEST_ONLY_VARIABLE";
  // Clears a value that may have been there before, so the first answer can be nullopt; unsetenv
  // succeeds for a name that is not set.
  ASSERT_EQ(unsetenv(name.c_str()), 0);
  EXPECT_EQ(environment_variable(name), std::nullopt);
  ASSERT_EQ(setenv(name.c_str(), "", 1), 0);
  // The difference matters to read_settings: an unset TESSELITE_TRACE leaves the default, an empty
  // one is refused.
  EXPECT_EQ(environment_variable(name), std::optional<std::string>(""));
  ASSERT_EQ(setenv(name.c_str(), "last", 1), 0);
  EXPECT_EQ(environment_variable(name), std::optional<std::string>("last"));
  unsetenv(name.c_str());
}

struct OutputCase {
  const char* name;
  std::string summary;  // relative to a fresh folder; empty for none
  std::string dot;
  std::string message;  // with FOLDER for the folder's path; empty when the outputs can be used
};

class CheckOutputsTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CheckOutputsTest, RefusesWhatCannotBeWritten) {
  const OutputCase& c = GetParam();
  const TempFolder folder;
  folder.write("file", "x");
  std::filesystem::create_directory(folder.path() / "folder");
  // Nobody reads this fifo. Opening it for writing must fail at once with an error, where a plain
  // blocking open would wait for a reader and hang the test.
  ASSERT_EQ(mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  Settings settings;
  const auto in_folder = [&folder](const std::string& name) {
    // An empty name stays empty, meaning no output; joined to the folder it would name the folder
    // itself.
    return name.empty() ? name : (folder.path() / name).string();
  };
  settings.summary_file = in_folder(c.summary);
  settings.dot_folder = in_folder(c.dot);
  std::string failure;
  const bool ok = check_outputs(settings, failure);
  std::string message = c.message;
  if (const std::size_t at = message.find("FOLDER"); at != std::string::npos) {
    message.replace(at, 6, folder.path().string());
  }
  EXPECT_EQ(ok, message.empty());
  EXPECT_EQ(failure, message);
}

const std::string SUMMARY_REFUSED = "Illegal value of TESSELITE_SUMMARY <FOLDER/";
const std::string SUMMARY_ACCEPT = "> : must be the name of a file that can be written (";
const std::string DOT_REFUSED = "Illegal value of TESSELITE_DOT <FOLDER/";
const std::string DOT_ACCEPT = "> : must be the name of a folder that can be created and written (";

// The texts in parentheses are the system's error messages. Missing parents are created for the
// dot folder but not for the summary, so a/b/c passes and missing/s.jsonl fails. In the last case
// both are bad and the summary alone is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckOutputsTest,
    ::testing::Values(OutputCase{"neither", "", "", ""},
                      OutputCase{"new_summary_and_nested_dot", "s.jsonl", "a/b/c", ""},
                      OutputCase{"existing_ones", "file", "folder", ""},
                      OutputCase{"summary_in_missing_folder", "missing/s.jsonl", "",
                                 SUMMARY_REFUSED + "missing/s.jsonl" + SUMMARY_ACCEPT +
                                     "No such file or directory)"},
                      OutputCase{"summary_is_a_folder", "folder", "",
                                 SUMMARY_REFUSED + "folder" + SUMMARY_ACCEPT + "Is a directory)"},
                      OutputCase{
                          "summary_is_a_pipe_without_reader", "fifo", "",
                          SUMMARY_REFUSED + "fifo" + SUMMARY_ACCEPT + "No such device or address)"},
                      OutputCase{"dot_is_a_file", "", "file",
                                 DOT_REFUSED + "file" + DOT_ACCEPT + "Not a directory)"},
                      OutputCase{"dot_below_a_file", "", "file/d",
                                 DOT_REFUSED + "file/d" + DOT_ACCEPT + "Not a directory)"},
                      OutputCase{"summary_checked_before_dot", "folder", "file",
                                 SUMMARY_REFUSED + "folder" + SUMMARY_ACCEPT + "Is a directory)"}),
    CaseName());

TEST(CheckOutputs, CreatesTheSummaryAndTheDotFolderButEmptiesNothing) {
  const TempFolder folder;
  Settings settings;
  settings.summary_file = (folder.path() / "new.jsonl").string();
  settings.dot_folder = (folder.path() / "a" / "b").string();
  std::string failure;
  ASSERT_TRUE(check_outputs(settings, failure)) << failure;
  // The check itself creates the file, and size 0 shows that it writes nothing into it. The folder
  // a did not exist, so parents are created as well.
  EXPECT_EQ(std::filesystem::file_size(settings.summary_file), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(settings.dot_folder));

  const std::string old_summary = "{\"machine\":1}\n";
  settings.summary_file = folder.write("old.jsonl", old_summary);
  ASSERT_TRUE(check_outputs(settings, failure)) << failure;
  // A file in place of the dot folder makes the check fail after the summary has passed; even then
  // the old summary must keep its length, 14 bytes.
  settings.dot_folder = folder.write("not-a-folder", "");
  EXPECT_FALSE(check_outputs(settings, failure));
  EXPECT_EQ(std::filesystem::file_size(settings.summary_file), old_summary.size());
}

TEST(LoadSettings, WritesTheOneMessageLineOfAFailure) {
  const TempFolder folder;
  const std::string summary = (folder.path() / "missing" / "s.jsonl").string();
  // Both variables are bad here, but one message is expected: a value that cannot be read ends the
  // load before the outputs are checked. bad_summary has a good trace, so the summary's turn
  // comes.
  const Variables bad_trace = {{"TESSELITE_TRACE", "most"}, {"TESSELITE_SUMMARY", summary}};
  const Variables bad_summary = {{"TESSELITE_TRACE", "last"}, {"TESSELITE_SUMMARY", summary}};
  const Variables good = {{"TESSELITE_TRACE", "last"}};
  // The ### stands where the message has a source line number, masked by mask_line_numbers, so
  // edits to the settings code do not break the test.
  const std::string fatal = "\n[ settings    , ### ] FATAL ERROR : ";
  Settings settings;
  {
    CapturedOutput captured;
    EXPECT_FALSE(load_settings(lookup_in(bad_trace), names_of(bad_trace), settings));
    EXPECT_EQ(
        mask_line_numbers(captured.text()),
        fatal + "Illegal value of TESSELITE_TRACE <most> : must be full, last, none or path\n");
  }
  {
    CapturedOutput captured;
    EXPECT_FALSE(load_settings(lookup_in(bad_summary), names_of(bad_summary), settings));
    EXPECT_EQ(mask_line_numbers(captured.text()),
              fatal + "Illegal value of TESSELITE_SUMMARY <" + summary +
                  "> : must be the name of a file that can be written (No such file or "
                  "directory)\n");
  }
  {
    CapturedOutput captured;
    // read_settings asks just for the names it knows, so it would pass this map; the misspelt name
    // is found through the list from names_of.
    const Variables misspelt = {{"TESSELITE_TRACE", "last"}, {"TESSELITE_TRAC", "none"}};
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load_settings(lookup_in(misspelt), names_of(misspelt), settings));
    const std::string error = ::testing::internal::GetCapturedStderr();
    const std::string line = "Unknown setting TESSELITE_TRAC : did you mean TESSELITE_TRACE?\n";
    EXPECT_EQ(mask_line_numbers(captured.text()), fatal + line);
    // The line on standard error lacks the leading newline of the other output, which substr(1)
    // takes off.
    EXPECT_EQ(mask_line_numbers(error), fatal.substr(1) + line) << "the same line on both";
  }
  {
    CapturedOutput captured;
    EXPECT_TRUE(load_settings(lookup_in(good), names_of(good), settings));
    EXPECT_EQ(captured.text(), "");
    EXPECT_EQ(settings.trace, TraceMode::last);
  }
}

TEST(SettingsLine, ListsEverySettingInForce) {
  EXPECT_EQ(settings_line(Settings()),
            "\t---> SETTINGS : max configurations 10000000, max memory 2147483648 bytes, max "
            "definition memory 2147483648 bytes, trace "
            "full, summary (none), summary words all, dot (none), dot max configurations 5000, "
            "spacetime (none), progress auto, expect "
            "(none), merge off, accelerate on, threads 1, jobs 1");
  // Each setting on the line differs from its default here, so one that is left out or printed
  // from a fixed text fails.
  Settings all;
  all.max_configurations = 1;
  all.max_memory = 1024;
  all.max_definition_memory = 2048;
  all.trace = TraceMode::last;
  all.summary_file = "runs.jsonl";
  all.summary_words = SummaryWords::none;
  // The newline must come out as \x0a, or the report would break into two lines.
  all.dot_folder = "my dots\n";
  all.progress = ProgressMode::always;
  all.expect_file = "grades.txt";
  all.merge = true;
  all.dot_max_configurations = 77;
  all.spacetime_folder = "diagrams";
  all.accelerate = false;
  all.threads = 3;
  // auto is printed as a word, not as the number that stands for it or the cores it leads to.
  all.jobs = THREADS__AUTO;
  all.any_set = true;
  EXPECT_EQ(settings_line(all),
            "\t---> SETTINGS : max configurations 1, max memory 1024 bytes, max definition memory "
            "2048 bytes, trace last, summary "
            "<runs.jsonl>, summary words none, dot <my dots\\x0a>, dot max configurations 77, "
            "spacetime <diagrams>, progress always, expect "
            "<grades.txt>, merge on, accelerate off, threads 3, jobs auto");
  // Covers the words none and never, which the two lines above do not show for trace and progress.
  Settings silent;
  silent.trace = TraceMode::none;
  silent.progress = ProgressMode::never;
  EXPECT_EQ(settings_line(silent),
            "\t---> SETTINGS : max configurations 10000000, max memory 2147483648 bytes, max "
            "definition memory 2147483648 bytes, trace "
            "none, summary (none), summary words all, dot (none), dot max configurations 5000, "
            "spacetime (none), progress never, expect "
            "(none), merge off, accelerate on, threads 1, jobs 1");
  Settings threaded;
  threaded.threads = 12;
  EXPECT_TRUE(settings_line(threaded).ends_with(", accelerate on, threads 12, jobs 1"));
  threaded.threads = THREADS__AUTO;
  threaded.jobs = 15;
  EXPECT_TRUE(settings_line(threaded).ends_with(", accelerate on, threads auto, jobs 15"));
}

TEST(RunThreads, AutoIsTheCoresTheProcessMayUse) {
  Settings settings;
  EXPECT_EQ(run_threads(settings), 1u);
  settings.threads = 7;
  EXPECT_EQ(run_threads(settings), 7u);
  settings.threads = THREADS__AUTO;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // The cores come from the process's affinity mask, not from the machine: a process held to 2 of
  // 16 cores gives 2. A count above 256, the most TESSELITE_THREADS accepts, is cut to 256.
  ASSERT_EQ(::sched_getaffinity(0, sizeof(cores), &cores), 0);
  EXPECT_EQ(run_threads(settings), unsigned(std::min(CPU_COUNT(&cores), 256)));
  // Jobs have a setting of their own: auto threads leave them at 1 until jobs is auto as well.
  EXPECT_EQ(run_jobs(settings), 1u);
  settings.jobs = THREADS__AUTO;
  EXPECT_EQ(run_jobs(settings), run_threads(settings));
}

}  // namespace
}  // namespace tesselite
