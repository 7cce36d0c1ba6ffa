#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "summary/summary.h"
#include "temp_folder.h"

namespace tesselite {
namespace {

using nlohmann::ordered_json;

// The lines of a file as it is now.
std::vector<std::string> lines_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string whole_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keys of an object in the order they were written.
std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

RowFiles binary_row_files() {
  return {"inc.dsc", "inc.sta", "inc.abt", "inc.rul", {"inc1.in", "inc2.in"}};
}

RunSummary accepted_run() {
  RunSummary run;
  run.set = {2, true, binary_row_files(), "inc1.in", {{"-1", "0", "1", "1"}}};
  run.verdict = "ACCEPTED";
  run.configurations_created = 8;
  run.configurations_taken_up = 8;
  run.time_used = 8;
  run.input_size = 4;
  run.output_size = 4;
  run.space_used = 5;
  run.rule_counts = {1, 4, 2, 0};
  run.output_words = {{"1", "1", "0", "0"}};
  run.wall_seconds = 0.25;
  return run;
}

// A writer on the file `name` of `folder`.
class SummaryFile {
 public:
  explicit SummaryFile(const TempFolder& folder) : path_((folder.path() / "s.jsonl").string()) {
    std::string reason;
    EXPECT_TRUE(writer_.open(path_, reason)) << reason;
  }
  SummaryWriter& writer() { return writer_; }
  const std::string& path() const { return path_; }
  // The object on line `index`, parsed back.
  ordered_json object(std::size_t index) const {
    const std::vector<std::string> lines = lines_of(path_);
    EXPECT_LT(index, lines.size());
    return index < lines.size() ? ordered_json::parse(lines[index]) : ordered_json();
  }

 private:
  std::string path_;
  SummaryWriter writer_;
};

TEST(SummaryWriter, RunObjectHoldsEveryFigureInTheDocumentedOrder) {
  const TempFolder folder;
  SummaryFile summary(folder);
  summary.writer().write(accepted_run());
  const ordered_json expected = ordered_json::parse(R"({
    "machine": 2, "deterministic": true,
    "description_file": "inc.dsc", "states_file": "inc.sta", "alphabet_file": "inc.abt",
    "transitions_file": "inc.rul", "input_words_files": ["inc1.in", "inc2.in"],
    "input_words_file": "inc1.in", "words": [["-1", "0", "1", "1"]],
    "verdict": "ACCEPTED", "stopped_by": null,
    "configurations_created": 8, "configurations_taken_up": 8, "time_used": 8,
    "input_size": 4, "output_size": 4, "space_used": 5,
    "rule_counts": [1, 4, 2, 0], "output_words": [["1", "1", "0", "0"]],
    "wall_seconds": 0.25})");
  const ordered_json written = summary.object(0);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(keys_of(written), keys_of(expected));
}

TEST(SummaryWriter, UndecidedRunSaysWhatStoppedItAndKeepsLargeCounts) {
  const TempFolder folder;
  SummaryFile summary(folder);
  RunSummary run = accepted_run();
  run.set.deterministic = false;
  run.verdict = "UNDECIDED";
  run.stopped_by = "configurations";
  run.configurations_created = 4294967295u;
  run.time_used = UINT64_MAX;
  run.rule_counts.clear();
  run.output_words = {{}, {"a"}};
  summary.writer().write(run);
  const ordered_json written = summary.object(0);
  EXPECT_EQ(written["deterministic"], false);
  EXPECT_EQ(written["verdict"], "UNDECIDED");
  EXPECT_EQ(written["stopped_by"], "configurations");
  EXPECT_EQ(written["configurations_created"].get<std::uint64_t>(), 4294967295u);
  EXPECT_EQ(written["time_used"].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(written["rule_counts"], ordered_json::array());
  EXPECT_EQ(written["output_words"], ordered_json::parse(R"([[], ["a"]])"));
}

TEST(SummaryWriter, InvalidSetAndFailedRowCarryTheirMessage) {
  const TempFolder folder;
  SummaryFile summary(folder);
  const InvalidInputWords invalid{{3, false, binary_row_files(), "inc2.in", {{"1", "x"}}},
                                  "Tape#0, symbol#1 : \"x\" is NOT an input symbol"};
  summary.writer().write(invalid);
  RowFailure row;
  row.machine = 4;
  row.files = {"d", "s", "a", "r", {"i"}};
  row.message = "Unable to read states file <s>";
  summary.writer().write(row);

  EXPECT_EQ(summary.object(0), ordered_json::parse(R"({
    "machine": 3, "deterministic": false,
    "description_file": "inc.dsc", "states_file": "inc.sta", "alphabet_file": "inc.abt",
    "transitions_file": "inc.rul", "input_words_files": ["inc1.in", "inc2.in"],
    "input_words_file": "inc2.in", "words": [["1", "x"]],
    "verdict": "INVALID",
    "message": "Tape#0, symbol#1 : \"x\" is NOT an input symbol"})"));
  const ordered_json failed = summary.object(1);
  EXPECT_EQ(failed, ordered_json::parse(R"({
    "machine": 4, "description_file": "d", "states_file": "s", "alphabet_file": "a",
    "transitions_file": "r", "input_words_files": ["i"],
    "message": "Unable to read states file <s>"})"));
  EXPECT_EQ(keys_of(failed), keys_of(ordered_json::parse(R"({"machine": 0,
    "description_file": 0, "states_file": 0, "alphabet_file": 0, "transitions_file": 0,
    "input_words_files": 0, "message": 0})")));
}

TEST(SummaryWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const TempFolder folder;
  SummaryFile summary(folder);
  RunSummary run = accepted_run();
  run.set.files.states_file =
      "st\xff"
      "ates";
  run.set.words = {{"\xc3\xa4", "\xc3", "\x80"}};
  run.output_words = {{"line\nbreak", "\x01"}};
  summary.writer().write(run);
  ASSERT_EQ(lines_of(summary.path()).size(), 1u) << "a control byte is escaped, not written";
  const ordered_json written = summary.object(0);
  const std::string replacement = "\xef\xbf\xbd";
  EXPECT_EQ(written["states_file"], "st" + replacement + "ates");
  EXPECT_EQ(written["words"],
            ordered_json::parse(R"([["ä", ")" + replacement + R"(", ")" + replacement + R"("]])"));
  EXPECT_EQ(written["output_words"], ordered_json::parse(R"([["line\nbreak", "\u0001"]])"));
}

TEST(SummaryWriter, EachObjectIsInTheFileAsSoonAsItIsWritten) {
  const TempFolder folder;
  SummaryFile summary(folder);
  EXPECT_EQ(whole_file(summary.path()), "");
  for (std::size_t written = 1; written <= 3; ++written) {
    RunSummary run = accepted_run();
    run.set.machine = std::uint32_t(written);
    summary.writer().write(run);
    const std::string text = whole_file(summary.path());
    ASSERT_EQ(lines_of(summary.path()).size(), written);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(summary.object(written - 1)["machine"], written);
  }
}

TEST(SummaryWriter, OpenEmptiesTheFileOrSaysWhyItCannot) {
  const TempFolder folder;
  const std::string old = folder.write("old.jsonl", "{\"machine\":9}\n");
  SummaryWriter writer;
  std::string reason;
  EXPECT_FALSE(writer.is_open());
  ASSERT_TRUE(writer.open(old, reason));
  EXPECT_TRUE(writer.is_open());
  EXPECT_EQ(whole_file(old), "");

  SummaryWriter refused;
  EXPECT_FALSE(refused.open((folder.path() / "missing" / "s.jsonl").string(), reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(refused.is_open());
}

TEST(SummaryWriterDeathTest, AFailedWriteEndsTheProgramWithItsReason) {
  SummaryWriter writer;
  std::string reason;
  ASSERT_TRUE(writer.open("/dev/full", reason)) << reason;
  EXPECT_EXIT(writer.write(accepted_run()), ::testing::ExitedWithCode(1),
              "^tesselite: write error on /dev/full: No space left on device\n$");
}

}  // namespace
}  // namespace tesselite
