#pragma once

#include <cstdint>

namespace tesselite {

// Structure of each input file kind, as the full help and the file errors show it.
void show_metafile_structure();
void show_description_file_structure();
void show_states_file_structure();
void show_alphabet_file_structure();
// The general form, illustrated with three tapes.
void show_transitions_file_structure();
// The general form, then every field of a row numbered for `number_of_tapes_i` tapes.
void show_transitions_file_structure_for_tapes(std::uint32_t number_of_tapes_i);
void show_input_words_file_structure();

// Samples of each file kind, from one worked three-tape machine (the partition problem).
void show_metafile_sample();
void show_description_file_sample();
void show_states_file_sample();
void show_alphabet_file_sample();
void show_transitions_file_sample();
void show_input_words_file_samples();
// The metafile sample, then the sample machine's files between a BEGIN and an END line.
void show_sample_machine_definition();

}  // namespace tesselite
