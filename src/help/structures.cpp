#include "help/help_texts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/check.h"
#include "common/line_limit.h"
#include "common/margins.h"
#include "common/output.h"
#include "common/types.h"
#include "help/frame.h"

namespace tesselite {

namespace {

constexpr char FRAME__SEPARATOR_MARK = '-';

constexpr std::string_view METAFILE__TITLE = "Metafile structure";
constexpr std::string_view DESCRIPTION_FILE__TITLE = "Description file structure";
constexpr std::string_view STATES_FILE__TITLE = "States file structure";
constexpr std::string_view ALPHABET_FILE__TITLE = "Alphabet file structure";
constexpr std::string_view TRANSITIONS_FILE__TITLE = "Transition file structure";
constexpr std::string_view INPUT_WORDS_FILE__TITLE = "Input words file structure";

// Every metafile field before the input-words files, in row order.
constexpr std::array<std::string_view, 5> METAFILE__LEADING_FIELDS = {
    "description file name", "number of tapes",       "states file name",
    "alphabet file name",    "transitions file name",
};

constexpr std::array<std::string_view, 3> STATES_FILE__ROWS = {
    "list of initial states",
    "list of halting states",
    "list of internal states",
};

constexpr std::array<std::string_view, 3> ALPHABET_FILE__ROWS = {
    "list of empty symbols (empty symbols alphabet)",
    "list of internal symbols",
    "list of input symbols",
};

// The general forms show this many tapes; a line of full stops stands for the rest.
constexpr std::uint32_t GENERAL_FORM__ILLUSTRATED_TAPES = 3;
constexpr std::string_view GENERAL_FORM__ELLIPSIS = "....................";
// The numbered form lists every field of any machine that can exist: one whose rule lines
// of 3n + 2 one-byte fields and their 3n + 1 separators fit the reader's line bound. A
// typing slip in the metafile can ask for billions of tapes, whose form would never end:
// beyond this the first and the last tape stand for the rest, around the line of full stops.
constexpr std::uint64_t NUMBERED_FORM__MAX_LISTED_TAPES = (MAX__LINE_BYTES - 3) / 6;
static_assert(6 * NUMBERED_FORM__MAX_LISTED_TAPES + 3 <= MAX__LINE_BYTES &&
              6 * (NUMBERED_FORM__MAX_LISTED_TAPES + 1) + 3 > MAX__LINE_BYTES);

constexpr std::string_view TRANSITIONS_FILE__CURRENT_STATE = "current state";
constexpr std::string_view TRANSITIONS_FILE__CURRENT_SYMBOL = "current symbol";
constexpr std::string_view TRANSITIONS_FILE__NEXT_STATE = "next state";
constexpr std::string_view TRANSITIONS_FILE__NEXT_SYMBOL = "next symbol";
constexpr std::string_view TRANSITIONS_FILE__SHIFT = "shift";
// Field numbers of the general form, and the "n+" that prefixes those after the tapes.
constexpr std::size_t TRANSITIONS_FILE__GENERAL_NUMBER_WIDTH = 5;
constexpr std::string_view TRANSITIONS_FILE__AFTER_TAPES = "n+";
constexpr std::size_t TRANSITIONS_FILE__AFTER_TAPES_WIDTH = 4;
// Field numbers of the form for a given number of tapes.
constexpr std::size_t TRANSITIONS_FILE__NUMBER_WIDTH = 4;

constexpr std::string_view INPUT_WORDS_FILE__INPUT_WORD = "input word";
constexpr std::string_view INPUT_WORDS_FILE__LAST_ROW = "n-1";
// Wide enough for the last row's "n-1" and two blanks before it.
constexpr std::size_t INPUT_WORDS_FILE__NUMBER_WIDTH = INPUT_WORDS_FILE__LAST_ROW.size() + 2;

void show_separator(std::string_view title_i) {
  out() << MARGIN__3 << help_frame::frame_line(title_i, FRAME__SEPARATOR_MARK) << line_end;
}

void show_body_line(std::string_view text_i) {
  out() << MARGIN__4 << text_i << line_end;
}

// Rows or fields numbered from 1 after `label_i`, each with its caption.
template <std::size_t N>
void show_numbered_captions(std::string_view label_i,
                            const std::array<std::string_view, N>& captions_i) {
  for (std::size_t i = 0; i < N; ++i) {
    out() << MARGIN__4 << label_i << i + 1 << " : " << captions_i[i] << line_end;
  }
}

// Lines up the tape numbers after the longest caption of a tape's symbol or shift.
std::size_t transitions_caption_width() {
  const std::size_t the_setw =
      std::max({TRANSITIONS_FILE__CURRENT_SYMBOL.size(), TRANSITIONS_FILE__NEXT_SYMBOL.size(),
                TRANSITIONS_FILE__SHIFT.size()});
  TM_ASSERT(the_setw != 0);
  return the_setw;
}

void write_field_label(std::string_view number_i, std::size_t width_i) {
  out() << MARGIN__4 << "Field#" << right_field(number_i, width_i) << " : ";
}

void write_tape_caption(std::string_view caption_i, std::size_t the_setw_i, std::uint32_t tape_i) {
  out() << left_field(caption_i, the_setw_i) << " on tape#" << tape_i << line_end;
}

void write_after_tapes_label(std::uint32_t offset_i) {
  out() << MARGIN__4 << "Field#"
        << right_field(TRANSITIONS_FILE__AFTER_TAPES, TRANSITIONS_FILE__AFTER_TAPES_WIDTH)
        << offset_i << " : ";
}

void show_transitions_general_form() {
  const std::size_t the_setw = transitions_caption_width();
  help_frame::show_header(TRANSITIONS_FILE__TITLE, help_frame::DATA_FILE_MARK);
  show_body_line("Each row contains some transition rule");
  show_body_line("Let n be number of tapes");
  show_separator(TRANSITIONS_FILE__TITLE);

  std::uint32_t field_no = 0;
  write_field_label(decimal(field_no++).view(), TRANSITIONS_FILE__GENERAL_NUMBER_WIDTH);
  out() << TRANSITIONS_FILE__CURRENT_STATE << line_end;
  for (std::uint32_t tape = 0; tape < GENERAL_FORM__ILLUSTRATED_TAPES; ++tape) {
    write_field_label(decimal(field_no++).view(), TRANSITIONS_FILE__GENERAL_NUMBER_WIDTH);
    write_tape_caption(TRANSITIONS_FILE__CURRENT_SYMBOL, the_setw, tape);
  }
  show_body_line(GENERAL_FORM__ELLIPSIS);

  std::uint32_t offset = 1;
  write_after_tapes_label(offset++);
  out() << TRANSITIONS_FILE__NEXT_STATE << line_end;
  for (std::uint32_t tape = 0; tape < GENERAL_FORM__ILLUSTRATED_TAPES; ++tape) {
    write_after_tapes_label(offset++);
    write_tape_caption(TRANSITIONS_FILE__NEXT_SYMBOL, the_setw, tape);
    write_after_tapes_label(offset++);
    write_tape_caption(TRANSITIONS_FILE__SHIFT, the_setw, tape);
  }
  show_body_line(GENERAL_FORM__ELLIPSIS);
  help_frame::show_closing(TRANSITIONS_FILE__TITLE, help_frame::DATA_FILE_MARK);
}

void show_transitions_numbered_form(std::uint32_t number_of_tapes_i) {
  const std::size_t the_setw = transitions_caption_width();
  help_frame::show_header(TRANSITIONS_FILE__TITLE, help_frame::DATA_FILE_MARK);
  show_body_line("Each row contains some transition rule");
  out() << MARGIN__4 << "Number of tapes = " << number_of_tapes_i << line_end;
  show_separator(TRANSITIONS_FILE__TITLE);

  const std::uint64_t n = number_of_tapes_i;
  // Calls show(tape) for every tape, or for the first ones and the last with the line of
  // full stops between them when there are too many to list.
  const auto for_listed_tapes = [n](const auto& show) {
    if (n <= NUMBERED_FORM__MAX_LISTED_TAPES) {
      for (std::uint32_t tape = 0; tape < n; ++tape) show(tape);
      return;
    }
    for (std::uint32_t tape = 0; tape < GENERAL_FORM__ILLUSTRATED_TAPES; ++tape) show(tape);
    show_body_line(GENERAL_FORM__ELLIPSIS);
    show(std::uint32_t(n - 1));
  };
  // Field numbers, wide enough for any number of tapes: the state, n current symbols, the
  // next state, then a symbol and a shift per tape.
  write_field_label(decimal(0).view(), TRANSITIONS_FILE__NUMBER_WIDTH);
  out() << TRANSITIONS_FILE__CURRENT_STATE << line_end;
  for_listed_tapes([&](std::uint32_t tape) {
    write_field_label(decimal(std::uint64_t(tape) + 1).view(), TRANSITIONS_FILE__NUMBER_WIDTH);
    write_tape_caption(TRANSITIONS_FILE__CURRENT_SYMBOL, the_setw, tape);
  });
  write_field_label(decimal(n + 1).view(), TRANSITIONS_FILE__NUMBER_WIDTH);
  out() << TRANSITIONS_FILE__NEXT_STATE << line_end;
  for_listed_tapes([&](std::uint32_t tape) {
    write_field_label(decimal(n + 2 + 2 * std::uint64_t(tape)).view(),
                      TRANSITIONS_FILE__NUMBER_WIDTH);
    write_tape_caption(TRANSITIONS_FILE__NEXT_SYMBOL, the_setw, tape);
    write_field_label(decimal(n + 3 + 2 * std::uint64_t(tape)).view(),
                      TRANSITIONS_FILE__NUMBER_WIDTH);
    write_tape_caption(TRANSITIONS_FILE__SHIFT, the_setw, tape);
  });
  help_frame::show_closing(TRANSITIONS_FILE__TITLE, help_frame::DATA_FILE_MARK);
}

void write_input_word_label(std::string_view row_i, std::size_t the_setw_i) {
  out() << MARGIN__4 << "Row#" << right_field(row_i, INPUT_WORDS_FILE__NUMBER_WIDTH) << " : "
        << left_field(INPUT_WORDS_FILE__INPUT_WORD, the_setw_i) << " on tape#";
}

void show_head_start_note() {
  out() << MARGIN__3 << "Note! Symbol \"" << HEAD_START_POSITION_POINTER_REDERVED_SYMBOL
        << "\" may be used as (optional) pointer" << line_end;
  out() << MARGIN__3 << MARGIN__6 << "to start position of machine head on tape(s)." << line_end;
  out() << MARGIN__3 << MARGIN__6 << "In this case that symbol should be inserted" << line_end;
  out() << MARGIN__3 << MARGIN__6 << "before a pointed position" << line_end;
}

}  // namespace

void show_metafile_structure() {
  help_frame::show_header(METAFILE__TITLE, help_frame::METAFILE_MARK);
  show_body_line("Each row contains data related to some Nondeterministic Turing Machine");
  show_separator(METAFILE__TITLE);
  show_numbered_captions("Field#", METAFILE__LEADING_FIELDS);
  const std::size_t first_words_field = METAFILE__LEADING_FIELDS.size() + 1;
  out() << MARGIN__4 << "Field#" << first_words_field << " : input words file#1 name" << line_end;
  out() << MARGIN__4 << "Field#" << first_words_field + 1 << " : input words file#2 name [optional]"
        << line_end;
  show_body_line("....... : .........");
  out() << MARGIN__4 << "Field#n : input words file#(n-" << METAFILE__LEADING_FIELDS.size()
        << ") name [optional]" << line_end;
  help_frame::show_closing(METAFILE__TITLE, help_frame::METAFILE_MARK);
}

void show_description_file_structure() {
  help_frame::show_header(DESCRIPTION_FILE__TITLE, help_frame::DATA_FILE_MARK);
  show_body_line("--- Your text :");
  show_body_line("--- Description of your Nondeterministic Turing Machine");
  help_frame::show_closing(DESCRIPTION_FILE__TITLE, help_frame::DATA_FILE_MARK);
}

void show_states_file_structure() {
  help_frame::show_header(STATES_FILE__TITLE, help_frame::DATA_FILE_MARK);
  show_numbered_captions("Row#", STATES_FILE__ROWS);
  help_frame::show_closing(STATES_FILE__TITLE, help_frame::DATA_FILE_MARK);
}

void show_alphabet_file_structure() {
  help_frame::show_header(ALPHABET_FILE__TITLE, help_frame::DATA_FILE_MARK);
  show_numbered_captions("Row#", ALPHABET_FILE__ROWS);
  help_frame::show_closing(ALPHABET_FILE__TITLE, help_frame::DATA_FILE_MARK);
}

void show_transitions_file_structure() {
  show_transitions_general_form();
}

void show_transitions_file_structure_for_tapes(std::uint32_t number_of_tapes_i) {
  show_transitions_general_form();
  show_transitions_numbered_form(number_of_tapes_i);
}

void show_input_words_file_structure() {
  const std::size_t the_setw = INPUT_WORDS_FILE__INPUT_WORD.size();
  TM_ASSERT(the_setw != 0);
  help_frame::show_header(INPUT_WORDS_FILE__TITLE, help_frame::DATA_FILE_MARK);
  show_body_line("Each row contains input word for some tape");
  show_body_line("Let n be number of tapes");
  show_separator(INPUT_WORDS_FILE__TITLE);
  for (std::uint32_t tape = 0; tape < GENERAL_FORM__ILLUSTRATED_TAPES; ++tape) {
    write_input_word_label(decimal(tape).view(), the_setw);
    out() << tape << line_end;
  }
  show_body_line(GENERAL_FORM__ELLIPSIS);
  write_input_word_label(INPUT_WORDS_FILE__LAST_ROW, the_setw);
  out() << '(' << INPUT_WORDS_FILE__LAST_ROW << ')' << line_end;
  help_frame::show_closing(INPUT_WORDS_FILE__TITLE, help_frame::DATA_FILE_MARK);
  show_head_start_note();
}

}  // namespace tesselite
