/*
 * Writes a machine's printed text: its definition (description, states, alphabets, rules), the
 * verdict of a run, its resource figures and how often each rule was applied. Nearly all of it
 * goes to the shared out(). The wording of a rule has one source, append_rule_line; rule_line
 * serves that text either from a block made ahead by prepare_applied_rule_texts or composed on the
 * spot, and its callers need not know which. Preparing the block reads the alternative numbering
 * in compiled_, so that must be in place and match rule_entries_ first. The loops over the
 * machine's own data poll for an interrupt, as a definition may be long.
 */
#include <algorithm>
#include <numeric>

#include "common/check.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "turing-m/machine.h"

namespace tesselite {

namespace {

// The labels of the states printout, as wide as the longest, "Internal states".
constexpr std::size_t STATES__LABEL_WIDTH = 15;

// Rule numbers in a rule line: right-aligned in this many characters, longer ones whole.
constexpr std::size_t RULE_LINE__NUMBER_WIDTH = 4;
// The figures of a resource report are right-aligned in this many characters.
constexpr std::size_t FIGURE__WIDTH = 10;

// Appends to what is already in the text, so a line can be built from several columns. The
// comparison comes first because the sizes are unsigned: for a text longer than the width, the
// subtraction would wrap to a huge count of blanks.
void append_right_aligned(std::string& text_io, std::string_view text, std::size_t width) {
  if (text.size() < width) text_io.append(width - text.size(), ' ');
  text_io += text;
}

// The three callers pass the same width, that of the longest state, so the states line up in
// columns from one line to the next.
void show_states_line(std::string_view label, const std::vector<symbol_t>& states,
                      std::size_t width) {
  Output& o = out();
  o << left_field(label, STATES__LABEL_WIDTH) << " : ";
  for (const symbol_t& state : states) {
    exit_if_interrupted();
    o << field(state, width) << ' ';
  }
  o << line_end;
}

}  // namespace

void NondeterministicTuringMachine::show_definition() const {
  Output& o = out();
  o << line_end;
  o << "\t###### Nondeterministic Turing Machine Definition ######" << line_end;
  // The same flag decides whether rule lines carry an alternative number and which unit the
  // resource report gives for time.
  o << (actually_nondeterministic_ ? "\t###### This Machine is actually Nondeterministic  ######"
                                   : "\t###### This Machine is actually Deterministic!!!  ######")
    << line_end;
  o << line_end;
  show_descr();
  o << line_end << line_end;
  show_states();
  o << line_end << line_end;
  show_alphabet_definition();
  o << line_end << line_end;
  show_transitions();
}

void NondeterministicTuringMachine::show_descr() const {
  Output& o = out();
  o << "\t   ====== Description ======" << line_end;
  if (descr_.empty()) o << "No description" << line_end;
  for (const FileRow& row : descr_) {
    // The row is handed the interrupt check as well, besides the poll for each row above.
    exit_if_interrupted();
    // Each word followed by a blank.
    o.write_fields(row, exit_if_interrupted);
    o << line_end;
  }
}

void NondeterministicTuringMachine::show_states() const {
  out() << "\t   ====== States Definition ======" << line_end;
  show_states_line("Initial states", initial_states_, max_state_size_);
  show_states_line("Halting states", halting_states_, max_state_size_);
  show_states_line("Internal states", internal_states_, max_state_size_);
}

void NondeterministicTuringMachine::show_alphabet_definition() const {
  Output& o = out();
  o << "\t   ====== Alphabet Definition ======" << line_end;
  for (std::size_t i = 0; i < init_tapes_.size(); ++i) {
    o << "\t      ------ Tape# " << i << " ------" << line_end;
    init_tapes_[i].show_alphabets();
    o << line_end;
  }
}

// The view from rule_line may point into rule_line_, which the next call overwrites, so each line
// is written out before the next is asked for.
void NondeterministicTuringMachine::show_transitions() const {
  Output& o = out();
  o << "\t   ====== Transition Rules Definition ======" << line_end;
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    exit_if_interrupted();
    for (std::size_t k = 1; k <= rule_entries_[r]->second.size(); ++k) {
      o << rule_line(r, k, rule_line_) << line_end;
    }
  }
  o << line_end;
}

// Rules count from 0, alternatives from 1. Without ready texts the view points into the caller's
// scratch string and lasts until that string changes; with them the scratch is left untouched and
// the view lasts until the texts are prepared again.
std::string_view NondeterministicTuringMachine::rule_line(std::size_t rule_no_i, std::size_t k_i,
                                                          std::string& scratch_io) const {
  if (applied_text_starts_.empty()) {
    scratch_io.clear();
    append_rule_line(scratch_io, rule_no_i, k_i);
    return scratch_io;
  }
  // Alternatives are numbered through all the rules. If rule 0 has two and rule 1 has three, the
  // first alternatives are 0, 2, 5; alternative 2 of rule 1 is then 2 + 2 - 1 = 3, and its text
  // runs from start 3 to start 4.
  const std::uint32_t a = compiled_.first_alternative_[rule_no_i] + std::uint32_t(k_i) - 1;
  TM_ASSERT(a < compiled_.first_alternative_[rule_no_i + 1]);
  return std::string_view(applied_rule_texts_)
      .substr(applied_text_starts_[a], applied_text_starts_[a + 1] - applied_text_starts_[a]);
}

// A subnumber of -1 asks for all alternatives of the rule, a positive one for that alternative
// alone; 0 and other negatives are refused. Each line ends with a newline.
std::string NondeterministicTuringMachine::get_rule_text(std::size_t rule_no_i, int subno_i) const {
  TM_ASSERT(subno_i != 0);
  TM_ASSERT((subno_i > 0) || (subno_i == -1));
  TM_ASSERT(rule_no_i < rule_entries_.size());
  const std::size_t alternatives = rule_entries_[rule_no_i]->second.size();
  const std::size_t first = subno_i == -1 ? 1 : std::size_t(subno_i);
  // A subnumber past the end gives an empty text: with 3 alternatives and subnumber 5, first is 5
  // and last is 3, so the loop never runs.
  const std::size_t last = subno_i == -1 ? alternatives : std::min(first, alternatives);
  std::string text;
  for (std::size_t k = first; k <= last; ++k) {
    append_rule_line(text, rule_no_i, k);
    text += '\n';
  }
  return text;
}

// For rule 7, alternative 2, of a nondeterministic machine the line begins "Rule#   7-2 :   ". The
// sizing pass and the filling pass of prepare_applied_rule_texts both rely on this giving the same
// bytes for the same rule.
void NondeterministicTuringMachine::append_rule_line(std::string& text_io, std::size_t rule_no_i,
                                                     std::size_t k_i) const {
  const auto& [lhs, alternatives] = *rule_entries_[rule_no_i];
  TM_ASSERT(k_i >= 1 && k_i <= alternatives.size());
  const NextSituation& next = alternatives[k_i - 1];
  text_io += "Rule#";
  append_right_aligned(text_io, decimal(rule_no_i).view(), RULE_LINE__NUMBER_WIDTH);
  if (actually_nondeterministic_) {
    text_io += '-';
    text_io += decimal(k_i).view();
  }
  text_io += " :   ";
  append_right_aligned(text_io, lhs.get_state(), max_state_size_);
  text_io += " [ ";
  lhs.append_symbols_text(text_io, max_symbol_size_);
  text_io += "] ---> ";
  append_right_aligned(text_io, next.get_state(), max_state_size_);
  text_io += " [ ";
  next.append_symbols_and_shifts_text(text_io, max_symbol_size_);
  text_io += ']';
}

void NondeterministicTuringMachine::set_ready_rule_texts_limit(std::size_t limit_i) {
  if (check_results_) prepare_applied_rule_texts(limit_i);
}

// Makes the text of every alternative in one block, or none at all when they exceed the limit
// together; a total equal to the limit still fits. Views given out earlier from the old block end
// here.
void NondeterministicTuringMachine::prepare_applied_rule_texts(std::size_t limit_i) {
  TM_ASSERT(limit_i < UINT32_MAX && "ready texts are found by 32-bit starts");
  // Swapping with an empty temporary gives the memory back, which clear() would not promise. Empty
  // starts also mark the texts as not ready, so rule_line composes its lines if the limit is
  // passed below.
  std::string().swap(applied_rule_texts_);
  std::vector<std::uint32_t>().swap(applied_text_starts_);
  // Sizes first, so that the block is made once at its size, and not at all when too large.
  std::size_t total_bytes = 0;
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    exit_if_interrupted();
    for (std::size_t k = 1; k <= rule_entries_[r]->second.size(); ++k) {
      rule_line_.clear();
      append_rule_line(rule_line_, r, k);
      total_bytes += rule_line_.size();
      if (total_bytes > limit_i) return;
    }
  }
  applied_rule_texts_.reserve(total_bytes);
  // One more than there are alternatives: the last entry is the end of the last text.
  applied_text_starts_.reserve(compiled_.first_alternative_.back() + 1);
  applied_text_starts_.push_back(0);
  // In rule order, then alternative order: the order of compiled_.first_alternative_.
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    exit_if_interrupted();
    for (std::size_t k = 1; k <= rule_entries_[r]->second.size(); ++k) {
      append_rule_line(applied_rule_texts_, r, k);
      // The end of this text is the start of the next, so no lengths are kept. The limit asserted
      // above keeps the cast from losing bits.
      applied_text_starts_.push_back(std::uint32_t(applied_rule_texts_.size()));
    }
  }
}

// Makes one opening for each state, in the order of all_states_, so that a state's position there
// finds its line. It ends where the contents of tape 0 are to follow. Lines already made are kept
// as they are.
void NondeterministicTuringMachine::make_trace_texts() {
  if (!state_lines_.empty()) return;
  state_lines_.reserve(all_states_.size());
  for (const symbol_t& state : all_states_) {
    exit_if_interrupted();
    state_lines_.push_back(" -----\n\tState  : " + state + "\nTape#0 : ");
  }
}

void NondeterministicTuringMachine::show_verdict(std::string_view verdict_i) const {
  const std::string label = run_label(true);
  constexpr std::string_view OPENING = "--- ";
  constexpr std::string_view RESULT = " Result : Input word(s) ";
  constexpr std::string_view CLOSING = " ---";
  // The indent is left out, since the rules and the text line both have it. A label of 5
  // characters and a verdict of 8 give 4 + 5 + 24 + 8 + 4 = 45 hyphens.
  const std::size_t width =
      OPENING.size() + label.size() + RESULT.size() + verdict_i.size() + CLOSING.size();
  Output& o = out();
  const auto rule = [&o, width] {
    o << "   ";
    for (std::size_t i = 0; i < width; ++i) o << '-';
    o << line_end;
  };
  o << line_end;
  rule();
  o << "   " << OPENING << label << RESULT << verdict_i << CLOSING << line_end;
  rule();
  o << line_end;
}

void NondeterministicTuringMachine::show_resource_report() const {
  const std::string label = run_label(true);
  constexpr std::string_view TITLE = " Resource Report";
  // Each run writes one: its lines go straight out, with no text made for them.
  Output& o = out();
  o << "   " << label << TITLE << '\n' << "   ";
  for (std::size_t i = 0; i < label.size() + TITLE.size(); ++i) o << '-';
  o << '\n';
  const auto figure = [&o, &label](std::string_view caption, std::uint64_t value,
                                   std::string_view unit) {
    const Decimal digits = decimal(value);
    o << "   " << label << " * " << caption;
    // A number of FIGURE__WIDTH digits or more gets no blanks and is written whole.
    for (std::size_t i = digits.size; i < FIGURE__WIDTH; ++i) o << ' ';
    o << digits.view() << unit << '\n';
  };
  figure("Input size    : ", input_size_, " symbols");
  figure("Output size   : ", output_size_, " symbols");
  figure("TM-Space used : ", space_used_, " cells");
  figure("TM-Time used  : ", time_used_,
         actually_nondeterministic_ ? " (smart) transitions" : " transitions");
  if (options_.merge_) figure("Merged        : ", last_run().merged_, " configurations");
  o << line_end << line_end << line_end;
}

void NondeterministicTuringMachine::show_statistics() const {
  constexpr std::string_view text_statistics = "Statistics";
  constexpr std::string_view text_transition = "Transition";
  constexpr std::string_view text_rules = "Rules";
  constexpr std::string_view text_times = "Times";
  constexpr std::string_view text_total = "Total";
  constexpr std::string_view text_colon = ":";
  constexpr std::size_t name_width = std::max(text_statistics.size(), text_transition.size());
  constexpr std::size_t inner_width = name_width + 8;
  // The names are both 10 wide, so the inside of the table is 18, split into 8 and 9 around the
  // colon. A row fills it exactly: 7 for the left text, a blank, the colon, 8 for the right text
  // and a blank.
  constexpr std::size_t the_size3 = (inner_width - 1) / 2;
  constexpr std::size_t the_size4 = inner_width - the_size3 - 1;
  static_assert(text_rules.size() < (the_size3 - 1));
  static_assert(text_times.size() < (the_size4 - 1));

  Output& o = out();
  const std::string_view margin = "\t      |";
  constexpr std::string_view equals_line = "==================";
  constexpr std::string_view hyphens_line = "------------------";
  static_assert(equals_line.size() == inner_width && hyphens_line.size() == inner_width);
  const auto row = [&](std::string_view left, std::string_view right) {
    o << margin << right_field(left, the_size3 - 1) << ' ' << text_colon
      << right_field(right, the_size4 - 1) << ' ' << '|' << line_end;
  };
  o << margin << equals_line << '|' << line_end;
  o << margin << "--- " << left_field(text_statistics, name_width) << " ---|" << line_end;
  o << margin << "... " << left_field(text_transition, name_width) << " ...|" << line_end;
  o << margin << hyphens_line << '|' << line_end;
  row(text_rules, text_times);
  o << margin << hyphens_line << '|' << line_end;
  for (std::size_t i = 0; i < transition_times_.size(); ++i) {
    row(decimal(i).view(), decimal(transition_times_[i]).view());
  }
  o << margin << hyphens_line << '|' << line_end;
  // The sum takes the type of its initial value; a plain 0 would add up 64-bit counts in an int.
  const std::uint64_t total =
      std::accumulate(transition_times_.begin(), transition_times_.end(), std::uint64_t(0));
  row(text_total, decimal(total).view());
  o << margin << equals_line << '|' << line_end;
}

}  // namespace tesselite
