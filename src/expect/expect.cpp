/*
 * Turns the text of an expectations file into a sorted list of expected verdicts and checks the
 * verdicts of runs against it. The parser splits lines into fields, sorts the result by row and
 * set and refuses repeats; the book's constructor takes over a list in that order, because its
 * lookup is a binary search. For a run, find gives the expectation and record marks it and counts
 * it as met or not met. The closing line and the overall result read those counts without the
 * lock, so they belong after the last record.
 */
#include "expect/expect.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "common/check.h"
#include "common/types.h"

namespace tesselite {

namespace {

// With "\r" counted as whitespace, the end of a CRLF line does not become part of the verdict.
constexpr std::string_view WHITESPACE = " \t\r\v\f";
constexpr char COMMENT__MARK = '#';
constexpr std::string_view VERDICTS[] = {"ACCEPTED", "REJECTED", "UNDECIDED"};
constexpr std::string_view LINE__FORM =
    "must be ROW SET VERDICT, ROW and SET numbers from 1, VERDICT ACCEPTED, REJECTED or "
    "UNDECIDED";

// A number from 1 that fits 64 bits, in decimal digits only.
bool parse_count(std::string_view text_i, std::uint64_t& count_o) {
  const char* const end = text_i.data() + text_i.size();
  std::uint64_t count = 0;
  const auto [stop, error] = std::from_chars(text_i.data(), end, count);
  // Trailing characters ("12x") leave stop short of end, and a number of 2^64 or more sets error.
  // Empty text also sets error, so front() is not reached for it.
  if (error != std::errc() || stop != end || text_i.front() == '+' || count == 0) return false;
  count_o = count;
  return true;
}

std::vector<std::string_view> fields_of(std::string_view line_i) {
  std::vector<std::string_view> fields;
  std::size_t at = line_i.find_first_not_of(WHITESPACE);
  while (at != std::string_view::npos) {
    // The last field has no whitespace after it; npos is cut to the line's size, and the next
    // search from there ends the loop.
    const std::size_t end = std::min(line_i.find_first_of(WHITESPACE, at), line_i.size());
    fields.push_back(line_i.substr(at, end - at));
    at = line_i.find_first_not_of(WHITESPACE, end);
  }
  return fields;
}

// A line as a message shows it: its fields separated by single blanks, a control byte as
// \xNN, and no more than a screenful.
std::string shown_line(const std::vector<std::string_view>& fields_i) {
  static constexpr char HEX__DIGITS[] = "0123456789abcdef";
  static constexpr std::size_t MOST__SHOWN = 80;
  std::string text;
  for (const std::string_view field : fields_i) {
    if (!text.empty()) text += ' ';
    for (const char c : field) {
      // As a signed char, a byte from 0x80 up would be negative and be taken for a control byte;
      // unsigned, it passes through unchanged.
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7f) {
        text += c;
      } else {
        text += "\\x";
        text += HEX__DIGITS[byte >> 4];
        text += HEX__DIGITS[byte & 0xf];
      }
    }
    if (text.size() > MOST__SHOWN) {
      text.resize(MOST__SHOWN);
      text += "...";
      break;
    }
  }
  return text;
}

// Compares row first, then set: row 2 set 9 comes before row 3 set 1. Verdict and line are
// ignored, so two lines for one run count as equal.
bool precedes(const Expectation& a_i, const Expectation& b_i) {
  return std::pair(a_i.row, a_i.set) < std::pair(b_i.row, b_i.set);
}

// Where the expectation stands in its file.
std::string line_note(const Expectation& expectation_i) {
  return " (line " + to_text(expectation_i.line) + ")";
}

}  // namespace

bool parse_expectations(std::string_view text_i, std::vector<Expectation>& expectations_o,
                        std::string& failure_o) {
  std::vector<Expectation> expectations;
  std::size_t line_no = 0;
  while (!text_i.empty()) {
    ++line_no;
    const std::size_t end = std::min(text_i.find('\n'), text_i.size());
    std::string_view line = text_i.substr(0, end);
    // Skips the newline too; a last line without one has end equal to the size, and the min keeps
    // the removal within the text.
    text_i.remove_prefix(std::min(end + 1, text_i.size()));
    line = line.substr(0, std::min(line.find(COMMENT__MARK), line.size()));
    const std::vector<std::string_view> fields = fields_of(line);
    if (fields.empty()) continue;
    const std::string where = "line " + to_text(line_no) + " <" + shown_line(fields) + "> : ";
    Expectation expectation;
    expectation.line = line_no;
    const bool well_formed =
        fields.size() == 3 && parse_count(fields[0], expectation.row) &&
        parse_count(fields[1], expectation.set) &&
        std::find(std::begin(VERDICTS), std::end(VERDICTS), fields[2]) != std::end(VERDICTS);
    if (!well_formed) {
      failure_o = where + std::string(LINE__FORM);
      return false;
    }
    expectation.verdict = std::string(fields[2]);
    expectations.push_back(std::move(expectation));
  }
  // The stable sort keeps file order among equal keys, so of two neighbours for one run the first
  // has the lower line number.
  std::stable_sort(expectations.begin(), expectations.end(), precedes);
  // Of two lines for one run, the later one is reported, naming the earlier.
  for (std::size_t i = 1; i < expectations.size(); ++i) {
    const Expectation& earlier = expectations[i - 1];
    const Expectation& later = expectations[i];
    if (precedes(earlier, later)) continue;
    failure_o = "line " + to_text(later.line) + " <" + to_text(later.row) + " " +
                to_text(later.set) + " " + later.verdict + "> : row " + to_text(later.row) +
                ", set " + to_text(later.set) + " is expected on line " + to_text(earlier.line) +
                " already";
    return false;
  }
  // The output is assigned only here, so a failure leaves the caller's list as it was.
  expectations_o = std::move(expectations);
  return true;
}

// The size for ran_ comes from the member, since the parameter is already moved from; this relies
// on expectations_ being declared before ran_.
ExpectationBook::ExpectationBook(std::vector<Expectation> expectations_i)
    : expectations_(std::move(expectations_i)), ran_(expectations_.size(), false) {
  TM_ASSERT(std::is_sorted(expectations_.begin(), expectations_.end(), precedes));
}

const Expectation* ExpectationBook::find(std::uint64_t row_i, std::uint64_t set_i) const {
  Expectation key;
  key.row = row_i;
  key.set = set_i;
  const auto found = std::lower_bound(expectations_.begin(), expectations_.end(), key, precedes);
  // lower_bound gives the first entry not before the key, which may be a later run, so equality
  // still has to be checked.
  if (found == expectations_.end() || precedes(key, *found)) return nullptr;
  return &*found;
}

bool ExpectationBook::record(const Expectation& expectation_i, std::string_view verdict_i) {
  // The index comes from the address, so the argument must be the very object find returned, not
  // an equal copy.
  const std::size_t index = std::size_t(&expectation_i - expectations_.data());
  TM_ASSERT(index < expectations_.size() && "the expectation is one of the book's");
  // vector<bool> packs its flags into shared words, so even jobs that record different runs need
  // the lock.
  const std::lock_guard lock(recording_);
  TM_ASSERT(!ran_[index] && "a run is recorded once");
  ran_[index] = true;
  const bool met = verdict_i == expectation_i.verdict;
  ++(met ? met_ : not_met_);
  return met;
}

std::string ExpectationBook::outcome_text(const Expectation& expectation_i,
                                          std::string_view verdict_i) {
  if (verdict_i == expectation_i.verdict) {
    return "Expectation met : " + expectation_i.verdict + line_note(expectation_i);
  }
  return "Expectation NOT met : expected " + expectation_i.verdict + ", got " +
         std::string(verdict_i) + line_note(expectation_i);
}

std::string ExpectationBook::counts_line() const {
  // Each record raises exactly one of the two counts: of 7 expectations with 4 met and 1 not met,
  // 2 never ran.
  const std::size_t never_ran = expectations_.size() - met_ - not_met_;
  std::string line = "\t---> EXPECTATIONS : " + to_text(met_) + " met, " + to_text(not_met_) +
                     " not met, " + to_text(never_ran) + " never ran";
  const char* separator = " : ";
  for (std::size_t i = 0; i < expectations_.size(); ++i) {
    if (ran_[i]) continue;
    line += separator +
            ("row " + to_text(expectations_[i].row) + " set " + to_text(expectations_[i].set)) +
            line_note(expectations_[i]);
    separator = ", ";
  }
  return line;
}

bool ExpectationBook::all_met() const {
  // An expectation that never ran keeps met_ below the size, so it fails this too; an empty book
  // passes.
  return met_ == expectations_.size();
}

}  // namespace tesselite
