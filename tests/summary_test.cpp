/*
 * Checks the lines of JSON that SummaryWriter puts in a file for runs, invalid input words and
 * failed rows. RunData holds a sample run together with the vectors it refers to, and SummaryFile
 * opens a writer on a file in a temporary folder. A test adjusts the sample, writes it, then reads
 * the file from disk and parses a line back, so it sees the bytes a reader of the file would get.
 * The file is read while the writer is still open, which works only because an object reaches the
 * file as part of its write.
 */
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
  // Binary mode keeps control bytes as they are. The newline that ends the last object starts no
  // extra line: one object and its newline give one entry, and a file that can't be opened gives
  // none.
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

// A run as the program hands it over, with the data its views point into.
struct RunData {
  RowFiles files = binary_row_files();
  FileData words = {{"-1", "0", "1", "1"}};
  std::vector<std::uint64_t> rule_counts = {1, 4, 2, 0};
  std::vector<std::uint64_t> non_blank = {3};
  FileData output_words = {{"1", "1", "B", "0"}};
  RunSummary run;

  RunData() {
    run.set = {2, true, &files, "inc1.in", words};
    run.verdict = "ACCEPTED";
    run.configurations_created = 8;
    run.configurations_taken_up = 8;
    run.time_used = 8;
    run.input_size = 4;
    run.output_size = 4;
    run.space_used = 5;
    run.final_state = "qf";
    // 0.25 is exact in binary, so the figure compares equal after its trip through decimal text.
    run.wall_seconds = 0.25;
    point();
  }
  // A copy would keep a run that points into the vectors of the original, so copying is ruled out,
  // and with it the implicit move.
  RunData(const RunData&) = delete;
  // After a change of the vectors: the views follow.
  const RunSummary& point() {
    // Clearing or growing a vector can change its length and storage, so a test that touches
    // words, output_words, non_blank or rule_counts must pass point() to the writer. Plain members
    // of run, such as verdict, need no refresh.
    run.set.files = &files;
    run.set.words = words;
    run.rule_counts = rule_counts;
    run.output_non_blank_cells = non_blank;
    run.output_words = output_words;
    return run;
  }
};

// A writer on the file `name` of `folder`.
class SummaryFile {
 public:
  explicit SummaryFile(const TempFolder& folder, SummaryWords words = SummaryWords::all)
      : path_((folder.path() / "s.jsonl").string()) {
    std::string reason;
    // ASSERT_TRUE returns from the function and can't be used in a constructor, so a failed open
    // is recorded here and the test goes on.
    EXPECT_TRUE(writer_.open(path_, words, reason)) << reason;
  }
  SummaryWriter& writer() { return writer_; }
  const std::string& path() const { return path_; }
  // The object on line `index`, parsed back.
  ordered_json object(std::size_t index) const {
    // The file is read anew at each call, so lines written since the last one count. An index past
    // the end fails the test and yields a null object instead of reading outside the vector.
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
  RunData data;
  summary.writer().write(data.run);
  const ordered_json expected = ordered_json::parse(R"({
    "machine": 2, "deterministic": true,
    "description_file": "inc.dsc", "states_file": "inc.sta", "alphabet_file": "inc.abt",
    "transitions_file": "inc.rul", "input_words_files": ["inc1.in", "inc2.in"],
    "input_words_file": "inc1.in", "words": ["-1 0 1 1"],
    "verdict": "ACCEPTED", "stopped_by": null,
    "configurations_created": 8, "configurations_taken_up": 8, "time_used": 8,
    "input_size": 4, "output_size": 4, "space_used": 5,
    "rule_counts": [1, 4, 2, 0], "final_state": "qf", "output_non_blank_cells": [3],
    "output_words": ["1 1 B 0"], "wall_seconds": 0.25})");
  const ordered_json written = summary.object(0);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(keys_of(written), keys_of(expected));
}

TEST(SummaryWriter, UndecidedRunSaysWhatStoppedItAndKeepsLargeCounts) {
  const TempFolder folder;
  SummaryFile summary(folder);
  RunData data;
  data.run.set.deterministic = false;
  data.run.verdict = "UNDECIDED";
  data.run.stopped_by = "configurations";
  // The largest 32-bit value and the largest 64-bit value must come back digit for digit; a detour
  // through double would turn UINT64_MAX into 2^64.
  data.run.configurations_created = 4294967295u;
  data.run.time_used = UINT64_MAX;
  // No counts must give an empty array, not null and not a missing key.
  data.rule_counts.clear();
  data.output_words = {{}, {"a"}};
  data.non_blank = {0, UINT64_MAX};
  summary.writer().write(data.point());
  const ordered_json written = summary.object(0);
  EXPECT_EQ(written["deterministic"], false);
  EXPECT_EQ(written["verdict"], "UNDECIDED");
  EXPECT_EQ(written["stopped_by"], "configurations");
  EXPECT_EQ(written["configurations_created"].get<std::uint64_t>(), 4294967295u);
  EXPECT_EQ(written["time_used"].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(written["rule_counts"], ordered_json::array());
  EXPECT_EQ(written["output_words"], ordered_json::parse(R"(["", "a"])"));
  EXPECT_EQ(written["output_non_blank_cells"][1].get<std::uint64_t>(), UINT64_MAX);
}

TEST(SummaryWriter, RunWithoutConfigurationHasNoFinalState) {
  const TempFolder folder;
  SummaryFile summary(folder);
  RunData data;
  // An empty final_state is written as null, while empty output words stay in their array as empty
  // strings, so the array keeps its length.
  data.run.final_state = {};
  data.output_words = {{}, {}};
  data.non_blank = {0, 0};
  summary.writer().write(data.point());
  const ordered_json written = summary.object(0);
  EXPECT_TRUE(written["final_state"].is_null());
  EXPECT_EQ(written["output_words"], ordered_json::parse(R"(["", ""])"));
  EXPECT_EQ(written["output_non_blank_cells"], ordered_json::parse("[0, 0]"));
}

TEST(SummaryWriter, WordsSettingLeavesOutTheWordsButNeverTheirCounts) {
  struct Case {
    SummaryWords words;
    bool has_input, has_output;
  };
  // The three settings step down from both kinds of words to none. A list that is left out loses
  // its key altogether, so contains() is tested rather than null.
  for (const Case& c :
       {Case{SummaryWords::all, true, true}, Case{SummaryWords::output, false, true},
        Case{SummaryWords::none, false, false}}) {
    SCOPED_TRACE(int(c.words));
    const TempFolder folder;
    SummaryFile summary(folder, c.words);
    RunData data;
    summary.writer().write(data.run);
    const InvalidInputWords invalid{data.run.set, "bad"};
    summary.writer().write(invalid);
    const ordered_json run = summary.object(0);
    EXPECT_EQ(run.contains("words"), c.has_input);
    EXPECT_EQ(run.contains("output_words"), c.has_output);
    EXPECT_EQ(run["output_non_blank_cells"], ordered_json::parse("[3]"));
    EXPECT_EQ(run["final_state"], "qf");
    EXPECT_EQ(summary.object(1).contains("words"), c.has_input);
  }
}

TEST(SummaryWriter, InvalidSetAndFailedRowCarryTheirMessage) {
  const TempFolder folder;
  SummaryFile summary(folder);
  const RowFiles files = binary_row_files();
  const FileData words = {{"1", "x"}};
  // The set points to files, so files must outlive the write. The INVALID verdict in the expected
  // object isn't given here: the writer adds it for this type of argument.
  const InvalidInputWords invalid{{3, false, &files, "inc2.in", words},
                                  "Tape#0, symbol#1 : \"x\" is NOT an input symbol"};
  summary.writer().write(invalid);
  const RowFiles row_files = {"d", "s", "a", "r", {"i"}};
  RowFailure row;
  row.machine = 4;
  row.files = &row_files;
  row.message = "Unable to read states file <s>";
  summary.writer().write(row);

  EXPECT_EQ(summary.object(0), ordered_json::parse(R"({
    "machine": 3, "deterministic": false,
    "description_file": "inc.dsc", "states_file": "inc.sta", "alphabet_file": "inc.abt",
    "transitions_file": "inc.rul", "input_words_files": ["inc1.in", "inc2.in"],
    "input_words_file": "inc2.in", "words": ["1 x"],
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

TEST(SummaryWriter, AnyBytesMakeValidUtf8Json) {
  const std::string replacement = "\xef\xbf\xbd";
  struct Case {
    std::string symbol;  // as in a file
    std::string text;    // as JSON gives it back
  };
  // Bytes that form no UTF-8 become U+FFFD, one for each longest valid beginning. In e2 82
  // followed by x, the first two bytes start a proper sequence and share one mark. In ed a0 80, a0
  // can't follow ed, so all three bytes fail singly and give three marks. The entry with a zero
  // byte states its length, since a plain literal would end at that byte.
  const Case cases[] = {
      {"\xc3\xa4", "\xc3\xa4"},                                   // two bytes
      {"\xe2\x82\xac", "\xe2\x82\xac"},                           // three
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                   // four
      {"\xc3", replacement},                                      // cut short at the end
      {"\xe2\x82x", replacement + "x"},                           // cut short by ASCII: one U+FFFD
      {"\x80\xbf", replacement + replacement},                    // lone continuation bytes
      {"\xc0\xaf", replacement + replacement},                    // overlong
      {"\xed\xa0\x80", replacement + replacement + replacement},  // surrogate
      {"\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},  // > U+10FFFF
      {"\xff\xfe", replacement + replacement},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\x01\x1f\x7f", "\x01\x1f\x7f"},
      {"\"q\"\\", "\"q\"\\"},
      {"\b\f\n\r\t", "\b\f\n\r\t"},
  };
  const TempFolder folder;
  SummaryFile summary(folder);
  RunData data;
  data.words.clear();
  data.output_words.clear();
  for (const Case& c : cases) {
    // Doubling the symbol puts a broken sequence both before the separating space and at the end
    // of the word; the output word holds it once.
    data.words.push_back({c.symbol, c.symbol});
    data.output_words.push_back({c.symbol});
  }
  // The literal is split because a is a hex digit: written in one piece, the escape would swallow
  // it.
  data.files.states_file =
      "st\xff"
      "ates";
  data.run.final_state = "q\"\xff";
  summary.writer().write(data.point());
  ASSERT_EQ(lines_of(summary.path()).size(), 1u) << "a control byte is escaped, not written";
  const ordered_json written = summary.object(0);  // a strict parser: it refuses bad UTF-8
  EXPECT_EQ(written["states_file"], "st" + replacement + "ates");
  EXPECT_EQ(written["final_state"], "q\"" + replacement);
  ASSERT_EQ(written["words"].size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(written["words"][k], cases[k].text + " " + cases[k].text);
    EXPECT_EQ(written["output_words"][k], cases[k].text);
  }
  const std::string line = lines_of(summary.path())[0];
  EXPECT_NE(line.find(R"("\b\f\n\r\t")"), std::string::npos) << "short escapes where JSON has them";
  EXPECT_NE(line.find(R"("a\u0000b")"), std::string::npos);
}

TEST(SummaryWriter, WordsLongerThanTheBufferAreWholeAndEscapedAcrossItsEdges) {
  const TempFolder folder;
  SummaryFile summary(folder);
  RunData data;
  // Symbols of 1 to 7 bytes with escapes and multibyte sequences among them, so that
  // buffer edges fall everywhere within them.
  const std::string symbols[] = {"0",      "\"", "\xc3\xa4", "ab\\c", "\x01", "\xe2\x82\xac!",
                                 "1234567"};
  const std::string texts[] = {"0", "\"", "\xc3\xa4", "ab\\c", "\x01", "\xe2\x82\xac!", "1234567"};
  FileRow word;
  std::string expected;
  // A symbol takes at least one byte, and each but the first has a space before it, so the word is
  // close to three buffers long or more even before escaping.
  const std::size_t count = 3 * SummaryWriter::BUFFER__BYTES / 2;
  for (std::size_t i = 0; i < count; ++i) {
    word.push_back(symbols[i % std::size(symbols)]);
    if (i > 0) expected += ' ';
    expected += texts[i % std::size(texts)];
  }
  data.words = {word, {}};
  data.output_words = {word};
  summary.writer().write(data.point());
  // A second write of the same run shows that nothing of the first lingers in the buffer; the
  // views are still current, as no vector changed.
  summary.writer().write(data.run);
  ASSERT_EQ(lines_of(summary.path()).size(), 2u);
  for (std::size_t line = 0; line < 2; ++line) {
    const ordered_json written = summary.object(line);
    EXPECT_EQ(written["words"][0], expected);
    EXPECT_EQ(written["words"][1], "");
    EXPECT_EQ(written["output_words"][0], expected);
  }
}

TEST(SummaryWriter, EachObjectIsInTheFileAsSoonAsItIsWritten) {
  const TempFolder folder;
  SummaryFile summary(folder);
  EXPECT_EQ(whole_file(summary.path()), "");
  for (std::size_t written = 1; written <= 3; ++written) {
    RunData data;
    data.run.set.machine = std::uint32_t(written);
    summary.writer().write(data.run);
    // The whole text is needed as well, because lines_of drops the newline that must end each
    // object.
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
  ASSERT_TRUE(writer.open(old, SummaryWords::all, reason));
  EXPECT_TRUE(writer.is_open());
  EXPECT_EQ(whole_file(old), "");

  SummaryWriter refused;
  // The writer doesn't create the folder, so open returns false, puts the system's text in reason
  // and stays closed.
  EXPECT_FALSE(
      refused.open((folder.path() / "missing" / "s.jsonl").string(), SummaryWords::all, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(refused.is_open());
}

TEST(SummaryWriterDeathTest, AFailedWriteEndsTheProgramWithItsReason) {
  SummaryWriter writer;
  std::string reason;
  // On Linux /dev/full can be opened, but writes to it fail for lack of space, so the error arises
  // in write and not in open.
  ASSERT_TRUE(writer.open("/dev/full", SummaryWords::all, reason)) << reason;
  const RunData data;
  // The write runs in a child process, which must leave with code 1 and print exactly this line to
  // standard error.
  EXPECT_EXIT(writer.write(data.run), ::testing::ExitedWithCode(1),
              "^tesselite: write error on /dev/full: No space left on device\n$");
}

}  // namespace
}  // namespace tesselite
