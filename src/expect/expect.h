#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tesselite {

// The verdict a grader expects of one run: one line "ROW SET VERDICT" of an expectations
// file, ROW the metafile row and SET the input-words set of that row, both from 1.
struct Expectation {
  std::uint64_t row = 0;
  std::uint64_t set = 0;
  std::string verdict;   // "ACCEPTED", "REJECTED" or "UNDECIDED"
  std::size_t line = 0;  // in the expectations file, from 1

  friend bool operator==(const Expectation&, const Expectation&) = default;
};

// Parses the text of an expectations file: per line ROW SET VERDICT, fields separated by
// whitespace, "#" starting a comment to the end of its line; lines with no field are
// skipped. False, with a text that names the first bad line, its content and what it must
// hold, when a line is malformed or repeats a row and set of an earlier line.
bool parse_expectations(std::string_view text_i, std::vector<Expectation>& expectations_o,
                        std::string& failure_o);

// The expectations of one invocation and what became of them, run by run.
class ExpectationBook {
 public:
  explicit ExpectationBook(std::vector<Expectation> expectations_i);

  // The expectation of set `set_i` of row `row_i`; none when there is none.
  const Expectation* find(std::uint64_t row_i, std::uint64_t set_i) const;

  // Records the outcome of a run that has an expectation: its verdict, or "INVALID" for
  // input words that were refused. True when the expectation was met. Rows that run as
  // jobs record side by side.
  bool record(const Expectation& expectation_i, std::string_view verdict_i);

  // The line that follows a run with an expectation, after its run label:
  // "Expectation met : ACCEPTED (line 2)" or "Expectation NOT met : expected ACCEPTED, got
  // REJECTED (line 2)", with the expectation's line in its file.
  static std::string outcome_text(const Expectation& expectation_i, std::string_view verdict_i);

  // The closing line, without its line end: "\t---> EXPECTATIONS : 4 met, 1 not met, 2
  // never ran : row 3 set 1 (line 7), row 3 set 2 (line 8)", the last part only when some
  // never ran.
  std::string counts_line() const;

  // Whether every expectation ran and was met.
  bool all_met() const;

 private:
  // Sorted by row and set.
  std::vector<Expectation> expectations_;
  // Parallel to expectations_.
  std::vector<bool> ran_;
  // Guards ran_ and the counts while jobs record.
  std::mutex recording_;
  std::size_t met_ = 0;
  std::size_t not_met_ = 0;
};

}  // namespace tesselite
