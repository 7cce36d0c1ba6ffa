#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_limits.h"
#include "common/types.h"

namespace tesselite {

// The file names of one metafile row.
struct RowFiles {
  std::string description_file;
  std::string states_file;
  std::string alphabet_file;
  std::string transitions_file;
  std::vector<std::string> input_words_files;
};

// One input-words set of a machine, run or refused. Views of what the run holds: the
// summary writes them out at once and keeps nothing.
struct InputWordsSet {
  // The metafile row number, as in "Nondeterministic Turing Machine# N".
  std::uint32_t machine = 0;
  bool deterministic = false;
  const RowFiles* files = nullptr;
  std::string_view input_words_file;
  // The words as read, one row per tape, head-start markers included.
  std::span<const FileRow> words;
};

// The outcome and figures of one run.
struct RunSummary {
  InputWordsSet set;
  std::string_view verdict;  // "ACCEPTED", "REJECTED" or "UNDECIDED"
  // What stopped an undecided run: "configurations", "memory" or "interruption"; empty
  // for a decided one.
  std::string_view stopped_by;
  std::uint64_t configurations_created = 0;
  std::uint64_t configurations_taken_up = 0;
  std::uint64_t time_used = 0;
  std::uint64_t input_size = 0;
  std::uint64_t output_size = 0;
  std::uint64_t space_used = 0;
  // Indexed by rule number.
  std::span<const std::uint64_t> rule_counts;
  // The state of the last configuration, whose words are the output words; empty when the
  // run made no configuration.
  std::string_view final_state;
  // Per tape, the non-blank cells of the output word.
  std::span<const std::uint64_t> output_non_blank_cells;
  // Per tape, the written word of the last configuration.
  std::span<const FileRow> output_words;
  double wall_seconds = 0;
  // The verdict expected of the run, empty when none is; and whether it was met.
  std::string_view expected = {};
  bool met = false;
  // Only when the run merged repeats: the children merged into the configuration they
  // repeat.
  std::optional<std::uint64_t> configurations_merged = {};
};

// An input-words set that was rejected before its run could start.
struct InvalidInputWords {
  InputWordsSet set;
  // The first message line's text about the set.
  std::string_view message;
  // As in RunSummary.
  std::string_view expected = {};
  bool met = false;
};

// A metafile row whose files or definition could not be used, so that none of its runs
// took place.
struct RowFailure {
  std::uint32_t machine = 0;
  const RowFiles* files = nullptr;
  // The first message line's text about the row.
  std::string_view message;
};

// The summary file: one JSON object per line (JSON Lines), each written out as it is made,
// straight from the run's own data, in pieces of at most a buffer's size, so that the file
// holds every finished run even when the program is killed and a long word costs no copy.
// A word is one string, its symbols separated by single blanks. Strings are valid UTF-8:
// control bytes are escaped, and each piece of a text that is not UTF-8 (the longest start
// of a sequence that cannot go on, or a byte that starts none) becomes U+FFFD.
// A write that fails ends the program: standard output is flushed, the line
// "tesselite: write error on FILE: REASON" goes to standard error, and the status is 1.
class SummaryWriter {
 public:
  // Text is gathered up to this many bytes before it is written.
  static constexpr std::size_t BUFFER__BYTES = std::size_t(1) << 16;

  SummaryWriter() = default;
  ~SummaryWriter();
  SummaryWriter(const SummaryWriter&) = delete;
  SummaryWriter& operator=(const SummaryWriter&) = delete;

  // Opens `file_name_i` for writing, creating it or emptying it, never through a symbolic
  // link in its place. False, with the system's reason in reason_o, when it cannot.
  bool open(const std::string& file_name_i, SummaryWords words_i, std::string& reason_o);
  // Sends the lines through `sink_i` instead of a file, as a row run as a job gathers its
  // lines for the summary of the whole run.
  void open_into(std::function<void(std::string_view)> sink_i, SummaryWords words_i);
  bool is_open() const { return fd_ >= 0 || sink_; }
  SummaryWords words() const { return words_; }

  // Writes `text_i`, whole lines that another writer made, after the lines of this one.
  // REQUIRES: is_open().
  void write_lines(std::string_view text_i);

  // REQUIRES: is_open(); run_i.verdict and run_i.stopped_by hold one of their values.
  void write(const RunSummary& run_i);
  // REQUIRES: is_open().
  void write(const InvalidInputWords& invalid_i);
  // REQUIRES: is_open().
  void write(const RowFailure& row_i);

 private:
  // The members that open the object of every input-words set, run or not.
  void begin_set(const InputWordsSet& set_i);
  void add_files(const RowFiles& files_i);
  // "expected" and "met", for a run or set that has an expectation.
  void add_expectation(std::string_view expected_i, bool met_i);
  // `,"name":`, without the comma for an object's first member.
  void key(std::string_view name_i);
  void number(std::uint64_t value_i);
  void real(double value_i);
  void string(std::string_view text_i);
  // null for an empty text, which stands for none.
  void string_or_null(std::string_view text_i);
  void numbers(std::span<const std::uint64_t> values_i);
  // The text between the quotes of a JSON string.
  void string_body(std::string_view text_i);
  // One string per row, its fields separated by single blanks.
  void words(std::span<const FileRow> rows_i);
  void end_object();
  void append(std::string_view text_i);
  void append(char c_i);
  void write_buffer();
  void write_out(std::string_view text_i);

  int fd_ = -1;
  std::function<void(std::string_view)> sink_;
  std::string file_name_;
  SummaryWords words_ = SummaryWords::all;
  // BUFFER__BYTES bytes that gather text, used_ of them so far; reused from line to line.
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  // Whether the object being written has no member yet.
  bool first_member_ = true;
};

}  // namespace tesselite
