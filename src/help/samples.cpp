#include "help/help_texts.h"

namespace tesselite {

void show_metafile_sample() {}
void show_description_file_sample() {}
void show_states_file_sample() {}
void show_alphabet_file_sample() {}
void show_transitions_file_sample() {}
void show_input_words_file_samples() {}
void show_sample_machine_definition() {}

}  // namespace tesselite
