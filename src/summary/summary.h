#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesselite {

// The file names of one metafile row.
struct RowFiles {
  std::string description_file;
  std::string states_file;
  std::string alphabet_file;
  std::string transitions_file;
  std::vector<std::string> input_words_files;
};

// One input-words set of a machine, run or refused.
struct InputWordsSet {
  // The metafile row number, as in "Nondeterministic Turing Machine# N".
  std::uint32_t machine = 0;
  bool deterministic = false;
  RowFiles files;
  std::string input_words_file;
  // The words as read, one row per tape, head-start markers included.
  std::vector<std::vector<std::string>> words;
};

// The outcome and figures of one run.
struct RunSummary {
  InputWordsSet set;
  std::string verdict;  // "ACCEPTED", "REJECTED" or "UNDECIDED"
  // What stopped an undecided run: "configurations", "memory" or "interruption"; empty
  // for a decided one.
  std::string stopped_by;
  std::uint64_t configurations_created = 0;
  std::uint64_t configurations_taken_up = 0;
  std::uint64_t time_used = 0;
  std::uint64_t input_size = 0;
  std::uint64_t output_size = 0;
  std::uint64_t space_used = 0;
  // Indexed by rule number.
  std::vector<std::uint64_t> rule_counts;
  // Per tape, the written word of the last configuration.
  std::vector<std::vector<std::string>> output_words;
  double wall_seconds = 0;
  // The verdict expected of the run, empty when none is; and whether it was met.
  std::string expected = {};
  bool met = false;
};

// An input-words set that was rejected before its run could start.
struct InvalidInputWords {
  InputWordsSet set;
  // The first message line's text about the set.
  std::string message;
  // As in RunSummary.
  std::string expected = {};
  bool met = false;
};

// A metafile row whose files or definition could not be used, so that none of its runs
// took place.
struct RowFailure {
  std::uint32_t machine = 0;
  RowFiles files;
  // The first message line's text about the row.
  std::string message;
};

// The summary file: one JSON object per line (JSON Lines), each written out as soon as it
// is made, so that the file holds every finished run even when the program is killed.
// Text that is not UTF-8 is written with U+FFFD in place of the bytes that do not fit.
// A write that fails ends the program: standard output is flushed, the line
// "tesselite: write error on FILE: REASON" goes to standard error, and the status is 1.
class SummaryWriter {
 public:
  SummaryWriter() = default;
  ~SummaryWriter();
  SummaryWriter(const SummaryWriter&) = delete;
  SummaryWriter& operator=(const SummaryWriter&) = delete;

  // Opens `file_name_i` for writing, creating it or emptying it, never through a symbolic
  // link in its place. False, with the system's reason in reason_o, when it cannot.
  bool open(const std::string& file_name_i, std::string& reason_o);
  bool is_open() const { return fd_ >= 0; }

  // REQUIRES: is_open(); run_i.verdict and run_i.stopped_by hold one of their values.
  void write(const RunSummary& run_i);
  // REQUIRES: is_open().
  void write(const InvalidInputWords& invalid_i);
  // REQUIRES: is_open().
  void write(const RowFailure& row_i);

 private:
  void write_line(const std::string& line_i);

  int fd_ = -1;
  std::string file_name_;
};

}  // namespace tesselite
