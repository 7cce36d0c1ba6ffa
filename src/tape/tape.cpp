/*
 * Keeps a Turing machine tape as a row of numeric symbol ids and moves a head over it.
 * Construction joins the three alphabets into one table that gives each distinct symbol an id,
 * then checks them. After that, set_input turns a word into ids, shift_head and set_head_symbol
 * work on those ids, and the output and display methods turn them back into text. The cells lie in
 * one region with spare blanks around the used part, and the layout records where that part
 * begins, its size and the head's position. A tape must be cleared before it takes another input.
 */
#include "tape/tape.h"

#include <algorithm>
#include <cstring>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "tape";

// The labels of the alphabet printout, as wide as the longest, "Empty symbols alphabet".
constexpr std::size_t ALPHABET__LABEL_WIDTH = 22;

std::vector<symbol_t> concatenate(const std::vector<symbol_t>& a, const std::vector<symbol_t>& b,
                                  const std::vector<symbol_t>& c) {
  // The order is empty symbols, input, internal, as the call passes them; the Alphabets
  // constructor tells a symbol's alphabet from its index here, so the two must agree.
  std::vector<symbol_t> all;
  all.reserve(a.size() + b.size() + c.size());
  for (const std::vector<symbol_t>* part : {&a, &b, &c}) {
    for (const symbol_t& symbol : *part) {
      // Polled for each symbol, so that an interruption need not wait for the end of a long
      // alphabet.
      exit_if_interrupted();
      all.push_back(symbol);
    }
  }
  return all;
}

// The position of the first element equal to `symbol`, or the size when there is none.
std::size_t find_first(const std::vector<symbol_t>& alphabet, std::string_view symbol) {
  return std::size_t(std::find(alphabet.begin(), alphabet.end(), symbol) - alphabet.begin());
}

void show_alphabet_line(std::string_view label, const std::vector<symbol_t>& alphabet,
                        std::size_t width) {
  Output& o = out();
  o << left_field(label, ALPHABET__LABEL_WIDTH) << " : ";
  for (const symbol_t& symbol : alphabet) {
    exit_if_interrupted();
    o << field(symbol, width) << ' ';
  }
  o << line_end;
}

}  // namespace

// An id is the index in full_ of a symbol's first occurrence. With empty symbols {_}, input {a, b}
// and internal {a, X}, full_ is _ a b a X and id_at_ is 0 1 2 1 4; kinds_[1] holds both the input
// and the internal bit, and kinds_[3] stays 0 because no symbol has that id. full_ is built from
// the members, not from the moved-out parameters, so the class must declare it after the other
// three.
Alphabets::Alphabets(std::vector<symbol_t> empty_symbols, std::vector<symbol_t> internal,
                     std::vector<symbol_t> input)
    : empty_symbols_(std::move(empty_symbols)),
      internal_(std::move(internal)),
      input_(std::move(input)),
      full_(concatenate(empty_symbols_, input_, internal_)) {
  id_of_.reserve(full_.size());
  std::fill(std::begin(one_byte_id_), std::end(one_byte_id_), UINT32_MAX);
  kinds_.assign(full_.size(), 0);
  id_at_.resize(full_.size());
  const std::size_t input_begin = empty_symbols_.size();
  const std::size_t internal_begin = input_begin + input_.size();
  for (std::size_t i = 0; i < full_.size(); ++i) {
    exit_if_interrupted();
    // try_emplace leaves an existing entry alone, so a repeated symbol gets the id of its first
    // occurrence.
    const std::uint32_t id = id_of_.try_emplace(full_[i], std::uint32_t(i)).first->second;
    id_at_[i] = id;
    // Without the cast, a byte above 0x7f would be a negative index where char is signed.
    if (full_[i].size() == 1) one_byte_id_[(unsigned char)full_[i][0]] = id;
    kinds_[id] |= i < input_begin ? EMPTY__KIND : i < internal_begin ? INPUT__KIND : INTERNAL__KIND;
    max_symbol_size_ = std::max(max_symbol_size_, full_[i].size());
  }
  // The first empty symbol is the one that fills new cells. The test for an empty alphabet is
  // needed here because check_alphabets asserts on it only after this constructor has finished.
  if (!empty_symbols_.empty()) blank_id_ = id_of_.find(empty_symbols_.front())->second;
  is_blank_.resize(kinds_.size());
  for (std::size_t id = 0; id < kinds_.size(); ++id) {
    is_blank_[id] = (kinds_[id] & EMPTY__KIND) != 0 ? 1 : 0;
  }
}

Tape::Tape(const std::vector<symbol_t>& empty_symbols_alphabet_i,
           const std::vector<symbol_t>& internal_alphabet_i,
           const std::vector<symbol_t>& input_alphabet_i)
    : alphabets_(std::make_shared<const Alphabets>(empty_symbols_alphabet_i, internal_alphabet_i,
                                                   input_alphabet_i)) {
  check_results_ = check_alphabets();
  set_max_symbol_size();
}

// Brings back the state that set_input asserts: no cells and a default layout. The alphabets stay,
// so the ids keep their meaning.
void Tape::clear_tape() {
  cells_.clear();
  layout_ = TapeLayout{};
}

// The start position must lie inside the word, which also rules out an empty word. A word of 3
// symbols gives 5 cells: a blank, the word from index 1, and a blank; the visited range is then 0
// to 2, counted from the word's first cell.
void Tape::set_input(const std::vector<symbol_t>& input_words_i, std::int32_t init_pos_i) {
  TM_ASSERT(init_pos_i >= 0);
  TM_ASSERT(std::size_t(init_pos_i) + input_words_i.size() < SEMI_TAPE__MAX_CELLS);
  TM_ASSERT(std::size_t(init_pos_i) < input_words_i.size());
  TM_ASSERT(cells_.empty() && layout_.size_ == 0);
  // A cell of room on each side: the next move of the head often adds one.
  cells_.reserve(input_words_i.size() + 2);
  cells_.push_back(alphabets_->blank_id_);
  for (const symbol_t& symbol : input_words_i) {
    const std::uint32_t id = symbol_id(symbol);
    TM_ASSERT(id != NO__SYMBOL && "input words are checked against the alphabets first");
    cells_.push_back(id);
  }
  cells_.push_back(alphabets_->blank_id_);
  layout_.capacity_ = std::uint32_t(cells_.size());
  layout_.begin_ = 1;
  layout_.size_ = std::uint32_t(input_words_i.size());
  layout_.logical_position_ = init_pos_i;
  // The word's own cells count as used; the head's start cell is one of them.
  TM_ASSERT(layout_.first_visited_cell_ > layout_.last_visited_cell_);
  layout_.first_visited_cell_ = 0;
  layout_.last_visited_cell_ = std::int32_t(input_words_i.size()) - 1;
}

ActualLocation Tape::get_actual_location() const {
  ActualLocation location{};
  const std::int32_t position = layout_.logical_position_;
  if (position >= 0) {
    location.actual_semi_tape_ = ActualLocation::SemiTape::right;
    location.actual_position_ = std::size_t(position);
    TM_ASSERT(location.actual_position_ <= get_right_semi_tape_size());
  } else {
    location.actual_semi_tape_ = ActualLocation::SemiTape::left;
    // The left semi-tape counts outwards from zero: position -1 is its cell 0 and -3 its cell 2.
    // Widening first keeps the negation of the lowest 32-bit value from overflowing.
    location.actual_position_ = std::size_t(-std::int64_t(position) - 1);
    TM_ASSERT(location.actual_position_ <= get_left_semi_tape_size());
  }
  return location;
}

bool Tape::is_valid_shift(std::string_view shift_i) {
  return shift_i == "L" || shift_i == "N" || shift_i == "R";
}

// Whatever is neither "L" nor "R" becomes Shift::none, so only the assertion tells "N" from a bad
// text.
Shift Tape::to_shift(std::string_view shift_i) {
  TM_ASSERT(is_valid_shift(shift_i));
  return shift_i == "L" ? Shift::left : shift_i == "R" ? Shift::right : Shift::none;
}

void Tape::shift_head(std::string_view shift_i) {
  shift_head(to_shift(shift_i));
}

void Tape::shift_head(Shift shift_i) {
  TM_ASSERT(get_actual_position() < SEMI_TAPE__MAX_CELLS);
  // Growth replaces the storage of cells_, so it must come before move_head is handed the data
  // pointer.
  if (layout_.needs_room_for(shift_i)) grow_region();
  const Alphabets& a = *alphabets_;
  move_head(layout_, cells_.data(), shift_i,
            BlankCells<std::uint32_t>{a.blank_id_, a.is_blank_.data()});
}

// Puts as many blanks on each side as there are used cells: 4 used cells become a region of 12,
// with the old ones at indexes 4 to 7. An unused layout still gets one cell per side. Positions
// and visited bounds do not change, since only begin_ and capacity_ depend on the region.
void Tape::grow_region() {
  // Doubling keeps a long walk outwards at a constant cost per cell.
  const std::size_t room = std::max<std::size_t>(layout_.size_, 1);
  std::vector<std::uint32_t> region(layout_.size_ + 2 * room, alphabets_->blank_id_);
  // cells() and size_ still describe the old region here, so the copy must precede the changes to
  // cells_ and begin_.
  std::copy_n(cells(), layout_.size_, region.begin() + std::ptrdiff_t(room));
  cells_ = std::move(region);
  layout_.begin_ = std::uint32_t(room);
  layout_.capacity_ = std::uint32_t(cells_.size());
}

symbol_t Tape::get_head_symbol() const {
  symbol_t ret_symbol = symbol_text(cells_[head_cell()]);
  TM_ASSERT(is_valid_symbol(ret_symbol));
  return ret_symbol;
}

void Tape::set_head_symbol(const symbol_t& symbol_i) {
  // Keeps NO__SYMBOL out of the cells, where it would later be used as an index into the symbol
  // tables.
  TM_ASSERT(is_valid_symbol(symbol_i));
  cells_[head_cell()] = symbol_id(symbol_i);
}

std::vector<symbol_t> Tape::get_output_word() const {
  // Blankness is looked up in is_blank_, so every symbol of the empty symbols alphabet counts as
  // blank, not just blank_id_. The bounds are indexes from cells(), with end_ exclusive.
  const WordBounds bounds =
      output_word_bounds(cells(), layout_.size_, alphabets_->is_blank_.data());
  std::vector<symbol_t> word;
  word.reserve(bounds.end_ - bounds.first_);
  for (std::size_t i = bounds.first_; i < bounds.end_; ++i) word.push_back(symbol_text(cells()[i]));
  return word;
}

std::size_t Tape::get_output_word_size() const {
  return output_word_size(cells(), layout_.size_, alphabets_->is_blank_.data());
}

std::size_t Tape::get_total_visited_cells() const {
  return layout_.visited_cells();
}

void Tape::show_tape() const {
  Output& o = out();
  const CellTexts texts(alphabets_->full_, alphabets_->max_symbol_size_);
  texts.show_cells(o, cells(), layout_.size_, layout_.head_index() - layout_.begin_);
  o << line_end;
}

std::uint32_t Tape::symbol_id(std::string_view symbol_i) const {
  // The one-byte table is filled with UINT32_MAX and its entry is returned untested, so an unknown
  // byte reads as NO__SYMBOL only while the two values are equal.
  static_assert(NO__SYMBOL == UINT32_MAX);
  if (symbol_i.size() == 1) return alphabets_->one_byte_id_[(unsigned char)symbol_i[0]];
  const auto found = alphabets_->id_of_.find(symbol_i);
  return found == alphabets_->id_of_.end() ? NO__SYMBOL : found->second;
}

// Kinds are bits, so a symbol listed in two alphabets answers true for both; an unknown symbol
// answers false for each.
bool Tape::has_kind(std::string_view symbol_i, std::uint8_t kind) const {
  const std::uint32_t id = symbol_id(symbol_i);
  return id != NO__SYMBOL && (alphabets_->kinds_[id] & kind) != 0;
}

bool Tape::is_empty_symbol(std::string_view symbol_i) const {
  return has_kind(symbol_i, Alphabets::EMPTY__KIND);
}
bool Tape::is_input_symbol(std::string_view symbol_i) const {
  return has_kind(symbol_i, Alphabets::INPUT__KIND);
}
bool Tape::is_internal_symbol(std::string_view symbol_i) const {
  return has_kind(symbol_i, Alphabets::INTERNAL__KIND);
}
bool Tape::is_valid_symbol(std::string_view symbol_i) const {
  return symbol_id(symbol_i) != NO__SYMBOL;
}

void Tape::set_max_symbol_size() {
  TM_ASSERT(max_symbol_size_ == 0);
  max_symbol_size_ = std::uint32_t(alphabets_->max_symbol_size_);
}

// Goes on after a finding so that one call can report several, and returns false if there was at
// least one. The internal alphabet may be empty; the other two may not.
bool Tape::check_alphabets() const {
  const Alphabets& a = *alphabets_;
  TM_ASSERT(!a.empty_symbols_.empty());
  TM_ASSERT(!a.input_.empty());
  bool result = true;
  // An index equal to the alphabet's size is find_first's "not found". Otherwise this marks the
  // check as failed and ends a line on the output before the caller's message.
  const auto report_at = [&result](std::size_t index, const std::vector<symbol_t>& alphabet) {
    if (index == alphabet.size()) return false;
    result = false;
    out() << line_end;
    return true;
  };
  const std::string_view reserved = HEAD_START_POSITION_POINTER_REDERVED_SYMBOL;
  const std::string reserved_text = " is reserved symbol (for machine head) : <";

  // Only the first occurrence in each alphabet is named here; a repeat is caught by the duplicates
  // pass below.
  std::size_t i = find_first(a.empty_symbols_, reserved);
  if (report_at(i, a.empty_symbols_)) {
    REPORT(fatal, "Sorry. Empty symbols alphabet -> symbol#" + to_text(i) + reserved_text +
                      a.empty_symbols_[i] + ">");
  }
  i = find_first(a.input_, reserved);
  if (report_at(i, a.input_)) {
    REPORT(fatal,
           "Sorry. Input alphabet -> symbol#" + to_text(i) + reserved_text + a.input_[i] + ">");
  }
  i = find_first(a.internal_, reserved);
  if (report_at(i, a.internal_)) {
    REPORT(fatal, "Sorry. Internal alphabet -> symbol#" + to_text(i) + reserved_text +
                      a.internal_[i] + ">");
  }

  const std::string empty_text = " is phisically empty : <";
  i = find_first(a.empty_symbols_, "");
  if (report_at(i, a.empty_symbols_)) {
    REPORT(fatal, "Empty symbols alphabet -> symbol#" + to_text(i) + empty_text + ">");
  }
  i = find_first(a.input_, "");
  if (report_at(i, a.input_)) {
    REPORT(fatal, "Input alphabet -> symbol#" + to_text(i) + empty_text + ">");
  }
  i = find_first(a.internal_, "");
  if (report_at(i, a.internal_)) {
    REPORT(fatal, "Internal alphabet -> symbol#" + to_text(i) + empty_text + ">");
  }

  // A symbol is reported at each of its occurrences but the last: counting the equal
  // symbols from each position to the end is the total less those already passed.
  std::vector<std::uint32_t> remaining(a.full_.size(), 0);
  for (const std::uint32_t id : a.id_at_) ++remaining[id];
  for (std::size_t k = 0; k < a.full_.size(); ++k) {
    exit_if_interrupted();
    std::uint32_t& count = remaining[a.id_at_[k]];
    TM_ASSERT(count > 0);
    // For _ a b a X the count of a starts at 2: the first a is reported and leaves 1, the second
    // is not and leaves 0. Counting runs over the joined list, so a symbol shared by two alphabets
    // is a duplicate too.
    if (count-- > 1) {
      result = false;
      REPORT_AFTER_BLANK_LINE(fatal,
                              "Alphabets -> symbol <" + a.full_[k] + "> occurs more than once");
    }
  }
  return result;
}

void Tape::show_alphabets() const {
  show_alphabet_line("Empty symbols alphabet", alphabets_->empty_symbols_, max_symbol_size_);
  show_alphabet_line("Input alphabet", alphabets_->input_, max_symbol_size_);
  show_alphabet_line("Internal alphabet", alphabets_->internal_, max_symbol_size_);
}

}  // namespace tesselite
