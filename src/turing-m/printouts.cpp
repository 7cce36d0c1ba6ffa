/*
 * Writes a machine's definition to the program's output and makes the text of its transition
 * rules, both for that printout and for callers that want single rules. The wording of a rule line
 * comes from append_rule_line; rule_line hands out either a slice of a block made beforehand by
 * prepare_applied_rule_texts or a line built on the spot. The block is indexed through
 * compiled_.first_alternative_, so that table has to be filled before the block is prepared. Rules
 * are counted from 0, their alternatives from 1.
 */
#include <algorithm>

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

// Pads on the left: "12" at width 4 becomes two blanks and "12". The size test also guards the
// subtraction, which is unsigned and would wrap for a text longer than the width.
void append_right_aligned(std::string& text_io, std::string_view text, std::size_t width) {
  if (text.size() < width) text_io.append(width - text.size(), ' ');
  text_io += text;
}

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

void NondeterministicTuringMachine::show_transitions() const {
  Output& o = out();
  o << "\t   ====== Transition Rules Definition ======" << line_end;
  // One string serves all lines, so its storage is reused. Each view is written out before the
  // next call overwrites the text behind it.
  std::string scratch;
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    exit_if_interrupted();
    for (std::size_t k = 1; k <= rule_entries_[r]->second.size(); ++k) {
      o << rule_line(r, k, scratch) << line_end;
    }
  }
  o << line_end;
}

std::string_view NondeterministicTuringMachine::rule_line(std::size_t rule_no_i, std::size_t k_i,
                                                          std::string& scratch_io) const {
  // Without ready texts the line is built in scratch_io, and the view holds only until that string
  // changes. Otherwise scratch_io is left untouched and the view points into the block, so it
  // holds until the block is made anew.
  if (applied_text_starts_.empty()) {
    scratch_io.clear();
    append_rule_line(scratch_io, rule_no_i, k_i);
    return scratch_io;
  }
  // The alternatives of all rules are numbered in one run. If rule 0 has 2 and rule 1 has 3,
  // first_alternative_ begins 0, 2, 5, and alternative 2 of rule 1 is 2 + 2 - 1 = 3.
  const std::uint32_t a = compiled_.first_alternative_[rule_no_i] + std::uint32_t(k_i) - 1;
  TM_ASSERT(a < compiled_.first_alternative_[rule_no_i + 1]);
  return std::string_view(applied_rule_texts_)
      .substr(applied_text_starts_[a], applied_text_starts_[a + 1] - applied_text_starts_[a]);
}

// The value -1 asks for all alternatives of the rule, a positive one for that alternative alone. A
// number past the last gives an empty text: 5 with 3 alternatives makes first 5 and last 3, and
// the loop does not run.
std::string NondeterministicTuringMachine::get_rule_text(std::size_t rule_no_i, int subno_i) const {
  TM_ASSERT(subno_i != 0);
  TM_ASSERT((subno_i > 0) || (subno_i == -1));
  TM_ASSERT(rule_no_i < rule_entries_.size());
  const std::size_t alternatives = rule_entries_[rule_no_i]->second.size();
  const std::size_t first = subno_i == -1 ? 1 : std::size_t(subno_i);
  const std::size_t last = subno_i == -1 ? alternatives : std::min(first, alternatives);
  std::string text;
  for (std::size_t k = first; k <= last; ++k) {
    append_rule_line(text, rule_no_i, k);
    text += '\n';
  }
  return text;
}

// Appends without clearing, which lets callers gather many lines in one string; no newline is
// added.
void NondeterministicTuringMachine::append_rule_line(std::string& text_io, std::size_t rule_no_i,
                                                     std::size_t k_i) const {
  const auto& [lhs, alternatives] = *rule_entries_[rule_no_i];
  TM_ASSERT(k_i >= 1 && k_i <= alternatives.size());
  const NextSituation& next = alternatives[k_i - 1];
  text_io += "Rule#";
  append_right_aligned(text_io, decimal(rule_no_i).view(), RULE_LINE__NUMBER_WIDTH);
  // The alternative is named only where the machine is actually nondeterministic: rule 7,
  // alternative 2 starts "Rule#   7-2" there and "Rule#   7" otherwise.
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

void NondeterministicTuringMachine::prepare_applied_rule_texts(std::size_t limit_i) {
  // The total kept below never exceeds the limit, so this bound is what makes the narrowing of
  // each start to 32 bits lossless.
  TM_ASSERT(limit_i < UINT32_MAX && "ready texts are found by 32-bit starts");
  // Swapping with a temporary gives the old storage back, which clear() would not do. It also
  // leaves both members empty, the state in which rule_line builds its lines itself.
  std::string().swap(applied_rule_texts_);
  std::vector<std::uint32_t>().swap(applied_text_starts_);
  // Sizes first, so that the block is made once at its size, and not at all when too large.
  std::size_t total_bytes = 0;
  std::string line;
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    exit_if_interrupted();
    for (std::size_t k = 1; k <= rule_entries_[r]->second.size(); ++k) {
      line.clear();
      append_rule_line(line, r, k);
      total_bytes += line.size();
      // A total equal to the limit still fits. Beyond it, nothing has been stored yet, so
      // rule_line falls back to its scratch string.
      if (total_bytes > limit_i) return;
    }
  }
  applied_rule_texts_.reserve(total_bytes);
  // The last entry of first_alternative_ is the count of all alternatives; one more start is
  // needed because the end of the last line is kept too.
  applied_text_starts_.reserve(compiled_.first_alternative_.back() + 1);
  applied_text_starts_.push_back(0);
  // In rule order, then alternative order: the order of compiled_.first_alternative_.
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    exit_if_interrupted();
    for (std::size_t k = 1; k <= rule_entries_[r]->second.size(); ++k) {
      append_rule_line(applied_rule_texts_, r, k);
      // The end of one line is the start of the next: lines of 40 and 42 bytes give 0, 40, 82.
      applied_text_starts_.push_back(std::uint32_t(applied_rule_texts_.size()));
    }
  }
}

void NondeterministicTuringMachine::make_trace_texts() const {
  // The lines are made on the first call, and concurrent callers wait until they are done. They
  // stand in the order of all_states_, so one index serves both.
  std::call_once(state_lines_made_, [this] {
    state_lines_.reserve(all_states_.size());
    for (const symbol_t& state : all_states_) {
      exit_if_interrupted();
      state_lines_.push_back(" -----\n\tState  : " + state + "\nTape#0 : ");
    }
  });
}

}  // namespace tesselite
