/*
 * Prints sample input files and one complete sample machine, each sample inside a frame of marks.
 * The samples are constant tables; to_file_data cuts each table row at its first empty entry, and
 * show_rows prints the result as a file would hold it. Transitions and input words pass through
 * show_sample_for_tapes, which adds a line with the number of tapes, and the other kinds through
 * show_sample. show_sample_machine_definition calls the public functions in turn, so the whole
 * definition and the single samples come from the same tables.
 */
#include "help/help_texts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "common/margins.h"
#include "common/output.h"
#include "common/types.h"
#include "help/frame.h"

namespace tesselite {

namespace {

constexpr std::string_view SUBTITLE__HYPHENS = "------------";

constexpr std::string_view METAFILE__SAMPLE_TITLE = "Metafile sample";
constexpr std::string_view DESCRIPTION_FILE__SAMPLE_TITLE = "Description file sample";
constexpr std::string_view STATES_FILE__SAMPLE_TITLE = "States file sample";
constexpr std::string_view ALPHABET_FILE__SAMPLE_TITLE = "Alphabet file sample";
constexpr std::string_view TRANSITIONS_FILE__SAMPLE_TITLE = "Transitions file sample";
constexpr std::string_view INPUT_WORDS_FILE__SAMPLE_1_TITLE = "Input words file sample-1";
constexpr std::string_view INPUT_WORDS_FILE__SAMPLE_2_TITLE = "Input words file sample-2";

// Sample files as constant tables: a row of at most as many fields as the table is wide.
// No field of a file is empty, so the first empty entry ends its row.

constexpr std::string_view METAFILE__SAMPLE[][8] = {
    {"sample1.dsc", "2", "sample1.sta", "sample1.abt", "sample1.rul", "sample11.in", "sample12.in",
     "sample13.in"},
    {"sample2.dsc", "5", "sample2.sta", "sample2.abt", "sample2.rul", "sample21.in"},
    {"descr.txt", "3", "states.txt", "alphabet.txt", "rules.txt", "input1.txt", "input2.txt"},
    {"sample3.dsc", "1", "sample3.sta", "sample3.abt", "sample3.rul", "sample31.in", "sample32.in"},
};

// The book and the example that the sample machine comes from, shared with the introduction.
constexpr std::string_view DESCRIPTION__BOOK =
    "* from \"The Design and Analysis of Computer Algorithms [1976]\"";
constexpr std::string_view DESCRIPTION__AUTHORS = "* by A.V. Aho, J.E. Hopcroft, J.D. Ullman";
constexpr std::string_view DESCRIPTION__EXAMPLE = "* --> See examples 10.1";

constexpr std::string_view DESCRIPTION_FILE__SAMPLE[][1] = {
    {"A Noneterministic Turing Machine example : Partition Problem"},
    {DESCRIPTION__BOOK},
    {DESCRIPTION__AUTHORS},
    {DESCRIPTION__EXAMPLE},
};

// Rows hold the initial, the halting and the internal states in that order; q5 halts, so no row of
// the transitions sample starts from it.
constexpr std::string_view STATES_FILE__SAMPLE[][4] = {
    {"q0"},
    {"q5"},
    {"q1", "q2", "q3", "q4"},
};

// Rows hold the empty, the internal and the input symbols in that order, which makes b the blank
// of the transitions and input words below.
constexpr std::string_view ALPHABET_FILE__SAMPLE[][2] = {
    {"b"},
    {"x"},
    {"0", "1"},
};

// Sets the width of the transitions table: a state, 3 current symbols, the next state and 3 pairs
// of symbol and shift make 3 * 3 + 2 = 11 fields. The machine is nondeterministic because q1
// reading 1, b, b has two rows, one leading to q2 and one to q3.
constexpr std::uint32_t SAMPLE_MACHINE__NUMBER_OF_TAPES = 3;

// The leading blanks line up the current symbols, the next state and each next symbol.
constexpr std::string_view TRANSITIONS_FILE__SAMPLE[][3 * SAMPLE_MACHINE__NUMBER_OF_TAPES + 2] = {
    {"q0", " 1", "b", "b", "    q1", " 1", "N", " x", "R", " x", "R"},
    {"q1", " 1", "b", "b", "    q2", " 1", "R", " b", "N", " b", "N"},
    {"q1", " 1", "b", "b", "    q3", " 1", "R", " b", "N", " b", "N"},
    {"q2", " 0", "b", "b", "    q2", " 0", "R", " 0", "R", " b", "N"},
    {"q2", " 1", "b", "b", "    q1", " 1", "N", " b", "N", " b", "N"},
    {"q2", " b", "b", "b", "    q4", " b", "N", " b", "L", " b", "L"},
    {"q3", " 0", "b", "b", "    q3", " 0", "R", " b", "N", " 0", "R"},
    {"q3", " 1", "b", "b", "    q1", " 1", "N", " b", "N", " b", "N"},
    {"q3", " b", "b", "b", "    q4", " b", "N", " b", "L", " b", "L"},
    {"q4", " b", "0", "0", "    q4", " b", "N", " 0", "L", " 0", "L"},
    {"q4", " b", "x", "x", "    q5", " b", "N", " x", "N", " x", "N"},
};

constexpr std::string_view INPUT_WORDS_FILE__SAMPLE_1[][8] = {
    {"1", "0", "1", "0", "0", "1", "0"},
    {"b"},
    {"b"},
};

// The words of the first sample with the head pointer added. It stands before the symbol it points
// to, so the first tape starts at its third symbol, the second 1. That row fills all 8 columns and
// ends at the table's width, not at an empty entry.
constexpr std::string_view INPUT_WORDS_FILE__SAMPLE_2[][8] = {
    {"1", "0", HEAD_START_POSITION_POINTER_REDERVED_SYMBOL, "1", "0", "0", "1", "0"},
    {"b"},
    {HEAD_START_POSITION_POINTER_REDERVED_SYMBOL, "b"},
};

// An input words file has one row per tape, so a change of the tape count without new rows stops
// the build here.
static_assert(std::size(INPUT_WORDS_FILE__SAMPLE_1) == SAMPLE_MACHINE__NUMBER_OF_TAPES);
static_assert(std::size(INPUT_WORDS_FILE__SAMPLE_2) == SAMPLE_MACHINE__NUMBER_OF_TAPES);

constexpr std::string_view DEFINITION__CAPTION =
    "Sample of Nondeterministic Turing Machine Definition";

constexpr std::array<std::string_view, 5> DEFINITION__INTRODUCTION = {
    "A Nondeterministic Turing Machine example : Partition Problem",
    DESCRIPTION__BOOK,
    DESCRIPTION__AUTHORS,
    DESCRIPTION__EXAMPLE,
    "is used in samples below",
};

// Rows and Width are deduced from the table, so a new sample needs no size written down. Entries
// left out of an initializer are empty views, which is what ends a short row: "q0" alone in a
// table four wide gives one field.
template <std::size_t Rows, std::size_t Width>
FileData to_file_data(const std::string_view (&table_i)[Rows][Width]) {
  FileData rows;
  rows.reserve(Rows);
  for (const auto& entries : table_i) {
    FileRow& row = rows.emplace_back();
    for (std::string_view entry : entries) {
      if (entry.empty()) break;
      row.push_back(entry);
    }
  }
  return rows;
}

void show_tapes_subtitle() {
  out() << MARGIN__3 << SUBTITLE__HYPHENS
        << " Number of tapes = " << SAMPLE_MACHINE__NUMBER_OF_TAPES << ' ' << SUBTITLE__HYPHENS
        << line_end;
}

// Rows as a file holds them: every field followed by one blank.
void show_rows(const FileData& rows_i) {
  for (const FileRow& row : rows_i) {
    for (std::string_view entry : row) out() << entry << ' ';
    out() << line_end;
  }
}

// Header and closing must get the same title and mark, since the closing line takes its length
// from the title.
template <std::size_t Rows, std::size_t Width>
void show_sample(std::string_view title_i, char mark_i,
                 const std::string_view (&table_i)[Rows][Width]) {
  help_frame::show_header(title_i, mark_i);
  show_rows(to_file_data(table_i));
  help_frame::show_closing(title_i, mark_i);
}

// A sample of a file kind whose layout depends on the number of tapes.
template <std::size_t Rows, std::size_t Width>
void show_sample_for_tapes(std::string_view title_i,
                           const std::string_view (&table_i)[Rows][Width]) {
  help_frame::show_header(title_i, help_frame::DATA_FILE_MARK);
  show_tapes_subtitle();
  show_rows(to_file_data(table_i));
  help_frame::show_closing(title_i, help_frame::DATA_FILE_MARK);
}

void show_definition_bound(std::string_view word_i) {
  out() << MARGIN__5 << "/// --- " << DEFINITION__CAPTION << " : " << word_i << " --- \\\\\\"
        << line_end;
}

}  // namespace

void show_metafile_sample() {
  show_sample(METAFILE__SAMPLE_TITLE, help_frame::METAFILE_MARK, METAFILE__SAMPLE);
}

void show_description_file_sample() {
  show_sample(DESCRIPTION_FILE__SAMPLE_TITLE, help_frame::DATA_FILE_MARK, DESCRIPTION_FILE__SAMPLE);
}

void show_states_file_sample() {
  show_sample(STATES_FILE__SAMPLE_TITLE, help_frame::DATA_FILE_MARK, STATES_FILE__SAMPLE);
}

void show_alphabet_file_sample() {
  show_sample(ALPHABET_FILE__SAMPLE_TITLE, help_frame::DATA_FILE_MARK, ALPHABET_FILE__SAMPLE);
}

void show_transitions_file_sample() {
  show_sample_for_tapes(TRANSITIONS_FILE__SAMPLE_TITLE, TRANSITIONS_FILE__SAMPLE);
}

// The note comes once, after both samples, and explains the pointer symbol that only the second
// one contains.
void show_input_words_file_samples() {
  show_sample_for_tapes(INPUT_WORDS_FILE__SAMPLE_1_TITLE, INPUT_WORDS_FILE__SAMPLE_1);
  out() << line_end;
  show_sample_for_tapes(INPUT_WORDS_FILE__SAMPLE_2_TITLE, INPUT_WORDS_FILE__SAMPLE_2);
  out() << MARGIN__3 << "Note! Symbol \"" << HEAD_START_POSITION_POINTER_REDERVED_SYMBOL
        << "\" is (optional) pointer to start position of machine head" << line_end;
}

void show_sample_machine_definition() {
  Output& o = out();
  o << line_end << line_end;
  show_metafile_sample();
  o << line_end << line_end << line_end << line_end;
  show_definition_bound("BEGIN");
  for (std::string_view text : DEFINITION__INTRODUCTION) o << MARGIN__9 << text << line_end;
  o << line_end;
  // The order is that of the file names in a metafile row, with the input words last. Each entry
  // must take no arguments and return nothing to fit the array.
  constexpr std::array<void (*)(), 5> file_samples = {
      show_description_file_sample, show_states_file_sample, show_alphabet_file_sample,
      show_transitions_file_sample, show_input_words_file_samples};
  for (void (*show_file_sample)() : file_samples) {
    show_file_sample();
    o << line_end;
  }
  o << line_end;
  show_definition_bound("END");
  o << line_end;
}

}  // namespace tesselite
