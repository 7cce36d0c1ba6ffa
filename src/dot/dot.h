#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {

// Graphviz DOT pictures of a machine: its state diagram, and the computation tree of its
// last run. Node and edge ids are made here (states and configurations by number), so
// the machine's names appear only in labels, escaped.

// `name_i` as the inside of a double-quoted DOT label that shows it byte for byte:
// quotes and backslashes escaped, "&" kept from starting an entity, a newline a line
// break, and control bytes and bytes that are not UTF-8 shown as \xHH.
std::string dot_label_text(std::string_view name_i);

// What a picture is of: the machine of row `row` of the metafile named `metafile`. The
// metafile's last name component and the row name the files, so that the pictures of two
// metafiles can share a folder.
struct PictureOrigin {
  std::string metafile;
  std::uint64_t row = 0;
};

// "metafile-row2-states.dot" for row 2 of "examples/metafile".
std::string state_diagram_file_name(const PictureOrigin& origin_i);
// "metafile-row2-set3.dot" for the third input-words set of row 2.
std::string computation_tree_file_name(const PictureOrigin& origin_i, std::uint64_t set_i);

// A node per state (initial states with an entry arrow, halting states as double circles)
// and an edge per ordered pair of states that some rule alternative joins, labelled with
// a line per alternative: its rule number as the trace writes it and, per tape, the symbol
// read, the symbol written and the move. The alternatives of a rule that has several share
// a colour.
// REQUIRES: machine_i.get_check_results().
std::string state_diagram_text(const NondeterministicTuringMachine& machine_i,
                               std::uint32_t serial_no_i, const PictureOrigin& origin_i);

// A node per configuration of the last run, numbered as in the trace, and an edge per
// step labelled with the rule and alternative; the accepting branch, dead ends, the
// configuration at which a bound stopped the run and those still waiting are marked.
// REQUIRES: !machine_i.last_run().tree_.empty().
std::string computation_tree_text(const NondeterministicTuringMachine& machine_i,
                                  RunIdentity identity_i, const RunResult& result_i,
                                  const PictureOrigin& origin_i);

// Write the text above into `folder_i`, which must exist, as the file named above, never
// through a link in its place. On failure return false with `message_o` saying which file
// could not be written and why, and errno the system's reason.
// Writes `bytes_i` into `folder_i`, which must exist, as the file `file_name_i`, the way the
// pictures above are written; `kind_i` ("DOT", "PNG") names the kind in the message.
bool write_picture_file(const std::string& folder_i, const std::string& file_name_i,
                        const std::string& bytes_i, std::string_view kind_i,
                        std::string& message_o);
bool write_state_diagram(const std::string& folder_i,
                         const NondeterministicTuringMachine& machine_i, std::uint32_t serial_no_i,
                         const PictureOrigin& origin_i, std::string& message_o);
bool write_computation_tree(const std::string& folder_i,
                            const NondeterministicTuringMachine& machine_i, RunIdentity identity_i,
                            const RunResult& result_i, const PictureOrigin& origin_i,
                            std::string& message_o);

}  // namespace tesselite
