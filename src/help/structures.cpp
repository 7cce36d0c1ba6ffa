#include "help/help_texts.h"

namespace tesselite {

void show_metafile_structure() {}
void show_description_file_structure() {}
void show_states_file_structure() {}
void show_alphabet_file_structure() {}
void show_transitions_file_structure() {}
void show_transitions_file_structure_for_tapes(std::uint32_t) {}
void show_input_words_file_structure() {}

}  // namespace tesselite
