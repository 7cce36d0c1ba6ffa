#include <algorithm>
#include <new>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "turing-m/machine.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "turing-m";

// The word as given: each symbol followed by a blank, with the head-start marker put back
// before the symbol at `marker_pos` (or at the end when that is the word's size).
std::string word_text_with_marker(const FileRow& word, std::size_t marker_pos) {
  const std::string_view marker = HEAD_START_POSITION_POINTER_REDERVED_SYMBOL;
  std::string text;
  for (std::size_t k = 0; k <= word.size(); ++k) {
    // The loop runs one step past the last symbol so that a marker at the end is shown too. For
    // the word "a b", position 1 puts the marker between the symbols, 2 puts it after b, and 3,
    // which callers pass when there was no marker, is not reached.
    if (k == marker_pos) (text += marker) += ' ';
    if (k < word.size()) (text += word[k]) += ' ';
  }
  return text;
}

}  // namespace

// Works in place and stops at the first fault, so after a failure the words checked so far have
// lost their marker while later ones still hold theirs, with a head position of 0.
bool NondeterministicTuringMachine::check_input_words(FileData& input_words_io,
                                                      std::vector<std::int32_t>& init_pos_o) const {
  if (input_words_io.empty()) {
    REPORT_AFTER_BLANK_LINE(fatal, "No input words");
    return false;
  }
  // Sized before the counts are compared, because show_input_words, which also prints rejected
  // words, asserts that both lists have the same length.
  init_pos_o.assign(input_words_io.size(), 0);
  if (input_words_io.size() != init_tapes_.size()) {
    REPORT_AFTER_BLANK_LINE(fatal, "Number of input words (" + to_text(input_words_io.size()) +
                                       ") is NOT equal number of tapes (" +
                                       to_text(init_tapes_.size()) + ")");
    return false;
  }

  const std::string_view marker = HEAD_START_POSITION_POINTER_REDERVED_SYMBOL;
  const std::string marker_note = std::string(" \"") + std::string(marker) +
                                  "\"; Note! That symbol is used to point at initial position "
                                  "of the machine head";
  for (std::size_t i = 0; i < input_words_io.size(); ++i) {
    FileRow& word = input_words_io[i];
    if (word.empty()) {
      REPORT_AFTER_BLANK_LINE(fatal, "No input word for tape#" + to_text(i));
      return false;
    }
    const auto first_marker = std::find(word.begin(), word.end(), marker);
    const bool has_marker = first_marker != word.end();
    if (has_marker) {
      // Once the marker is erased, its index is that of the symbol that followed it: in "a b" with
      // the marker before b, the marker is at 1, and so is b afterwards.
      init_pos_o[i] = std::int32_t(first_marker - word.begin());
      word.erase(first_marker);
    }
    // The word as given is rebuilt for a message only, so a long word is never held twice.
    const std::size_t marker_pos = has_marker ? std::size_t(init_pos_o[i]) : word.size() + 1;
    if (std::find(word.begin(), word.end(), marker) != word.end()) {
      REPORT_AFTER_BLANK_LINE(fatal, "Tape#" + to_text(i) + ", input word <" +
                                         word_text_with_marker(word, marker_pos) + ">" +
                                         " contains more than one reserved symbol" + marker_note);
      return false;
    }
    // The marker stands before the head's start cell, so a word cannot end with it.
    if (std::size_t(init_pos_o[i]) == word.size()) {
      REPORT_AFTER_BLANK_LINE(fatal, "Tape#" + to_text(i) + ", input word <" +
                                         word_text_with_marker(word, marker_pos) + ">" +
                                         " ends with reserved symbol" + marker_note);
      return false;
    }
    const Tape& tape = init_tapes_[i];
    for (std::size_t j = 0; j < word.size(); ++j) {
      exit_if_interrupted();
      // Blanks are accepted besides the input symbols, as an empty input is written as one blank.
      // push_initial_configuration relies on this check when it looks up the id of each symbol.
      if (!tape.is_input_symbol(word[j]) && !tape.is_empty_symbol(word[j])) {
        REPORT_AFTER_BLANK_LINE(fatal, "Tape#" + to_text(i) + ", symbol#" + to_text(j) + " : \"" +
                                           std::string(word[j]) + "\" is NOT an input symbol");
        return false;
      }
    }
  }
  return true;
}

void NondeterministicTuringMachine::show_input_words(const FileData& input_words_i,
                                                     const std::vector<std::int32_t>& init_pos_i,
                                                     std::string_view label_i) const {
  TM_ASSERT(input_words_i.size() == init_pos_i.size());
  Output& o = out();
  o << line_end;
  o << "\t##### " << label_i << "Input word(s) & head start position(s) on tape(s) #####"
    << line_end;
  for (std::size_t i = 0; i < input_words_i.size(); ++i) {
    o << "Tape#" << i << " : Word = ";
    const FileRow& word = input_words_i[i];
    // Symbols as wide as the widest need no padding: the word goes out as a listing does.
    if (word.all_fields_of_size(max_symbol_size_)) {
      o.write_fields(word, exit_if_interrupted);
    } else {
      for (std::string_view symbol : word) {
        exit_if_interrupted();
        o << field(symbol, max_symbol_size_) << ' ';
      }
    }
    o << ";  Head pos = " << init_pos_i[i] << line_end;
  }
  o << line_end;
}

}  // namespace tesselite
