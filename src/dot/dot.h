#pragma once

#include <string>
#include <string_view>

#include "turing-m/machine.h"

namespace tesselite {

// Graphviz DOT pictures of a machine: its state diagram, and the computation tree of its
// last run. Node and edge ids are made here (states and configurations by number), so
// the machine's names appear only in labels, escaped.

// `name_i` as the inside of a double-quoted DOT label that shows it byte for byte:
// quotes and backslashes escaped, "&" kept from starting an entity, a newline a line
// break, and control bytes and bytes that are not UTF-8 shown as \xHH.
std::string dot_label_text(std::string_view name_i);

// "tm1-states.dot" for machine 1.
std::string state_diagram_file_name(const NondeterministicTuringMachine& machine_i);
// "tm1-run2.dot" for the second input-words set of machine 1.
std::string computation_tree_file_name(const NondeterministicTuringMachine& machine_i);

// A node per state (initial states with an entry arrow, halting states as double circles)
// and an edge per rule alternative, labelled with its rule number as the trace writes it
// and, per tape, the symbol read, the symbol written and the move.
// REQUIRES: machine_i.get_check_results().
std::string state_diagram_text(const NondeterministicTuringMachine& machine_i);

// A node per configuration of the last run, numbered as in the trace, and an edge per
// step labelled with the rule and alternative; the accepting branch, dead ends, the
// configuration at which a bound stopped the run and those still waiting are marked.
// REQUIRES: !machine_i.last_run().tree_.empty().
std::string computation_tree_text(const NondeterministicTuringMachine& machine_i);

// Write the text above into `folder_i`, which must exist, as the file named above, never
// through a link in its place. On failure return false with `message_o` saying which file
// could not be written and why, and errno the system's reason.
bool write_state_diagram(const std::string& folder_i,
                         const NondeterministicTuringMachine& machine_i, std::string& message_o);
bool write_computation_tree(const std::string& folder_i,
                            const NondeterministicTuringMachine& machine_i, std::string& message_o);

}  // namespace tesselite
