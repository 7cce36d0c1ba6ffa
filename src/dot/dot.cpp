#include "dot/dot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/check.h"
#include "common/error_text.h"
#include "common/output.h"

namespace tesselite {
namespace {

// Edges of one rule with several alternatives share a colour, so that the choices a
// state offers stand out; the colours repeat after these.
constexpr std::string_view DIAGRAM__ALTERNATIVE_COLOURS[] = {
    "blue3", "red3", "green4", "purple3", "darkorange3", "deeppink3", "cyan4", "brown"};
// A tree node shows the symbols under the heads only while they stay this few and this
// short; otherwise the state alone keeps the picture readable.
constexpr std::size_t TREE__MAX_HEAD_TAPES = 3;
constexpr std::size_t TREE__MAX_HEAD_SYMBOL_BYTES = 8;

// The length of the UTF-8 sequence that starts at `text_i[pos_i]`, or 0 when the bytes
// there are not one (overlong forms and surrogates included).
std::size_t utf8_sequence_length(std::string_view text_i, std::size_t pos_i) {
  const auto byte = [&](std::size_t k) { return std::uint8_t(text_i[pos_i + k]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
  if (length == 0 || pos_i + length > text_i.size()) return 0;
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(k) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

void append_hex_byte(std::string& text_io, std::uint8_t byte_i) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  text_io += "\\\\x";
  text_io += DIGITS[byte_i >> 4];
  text_io += DIGITS[byte_i & 0xF];
}

// Appends `name_i` as the inside of a double-quoted DOT string.
void append_label(std::string& text_io, std::string_view name_i) {
  for (std::size_t pos = 0; pos < name_i.size();) {
    const char c = name_i[pos];
    const std::size_t length = utf8_sequence_length(name_i, pos);
    if (length > 1) {
      text_io.append(name_i, pos, length);
    } else if (c == '"' || c == '\\') {
      text_io += '\\';
      text_io += c;
    } else if (c == '&') {
      text_io += "&amp;";
    } else if (c == '\n') {
      text_io += "\\n";
    } else if (length == 0 || std::uint8_t(c) < 0x20 || c == 0x7F) {
      append_hex_byte(text_io, std::uint8_t(c));
    } else {
      text_io += c;
    }
    pos += length == 0 ? 1 : length;
  }
}

// Appends `name_i` as text of an HTML-like label: the characters of its markup as
// entities, and bytes that are not UTF-8 and control bytes as \xHH, as in quoted labels.
void append_html_text(std::string& text_io, std::string_view name_i) {
  for (std::size_t pos = 0; pos < name_i.size();) {
    const char c = name_i[pos];
    const std::size_t length = utf8_sequence_length(name_i, pos);
    if (length > 1) {
      text_io.append(name_i, pos, length);
    } else if (c == '&') {
      text_io += "&amp;";
    } else if (c == '<') {
      text_io += "&lt;";
    } else if (c == '>') {
      text_io += "&gt;";
    } else if (c == '"') {
      text_io += "&quot;";
    } else if (length == 0 || std::uint8_t(c) < 0x20 || c == 0x7F) {
      constexpr char DIGITS[] = "0123456789ABCDEF";
      text_io += "\\x";
      text_io += DIGITS[std::uint8_t(c) >> 4];
      text_io += DIGITS[std::uint8_t(c) & 0xF];
    } else {
      text_io += c;
    }
    pos += length == 0 ? 1 : length;
  }
}

void append_number(std::string& text_io, std::uint64_t number_i) {
  text_io += decimal(number_i).view();
}

// The rule and alternative as the trace's "Applied" lines number them: "3-2", or "3"
// for a deterministic machine.
void append_rule_number(std::string& text_io, const NondeterministicTuringMachine& machine_i,
                        std::uint64_t rule_i, std::uint64_t alternative_i) {
  append_number(text_io, rule_i);
  if (!machine_i.is_actually_nondeterministic()) return;
  text_io += '-';
  append_number(text_io, alternative_i);
}

// "DTM #1" or "NTM #1", as the long run label names a machine.
std::string machine_title(const NondeterministicTuringMachine& machine_i,
                          std::uint32_t serial_no_i) {
  std::string title = machine_i.is_actually_nondeterministic() ? "NTM #" : "DTM #";
  append_number(title, serial_no_i);
  return title;
}

void append_graph_start(std::string& text_io, std::string_view name_i, std::string_view title_i) {
  text_io += "digraph \"";
  append_label(text_io, name_i);
  text_io += "\" {\n  label=\"";
  append_label(text_io, title_i);
  text_io += "\";\n  labelloc=\"t\";\n";
}

// "metafile-row2": what names the files and graphs of row 2 of "examples/metafile".
std::string stem(const PictureOrigin& origin_i) {
  std::string name = std::filesystem::path(origin_i.metafile).filename().string() + "-row";
  append_number(name, origin_i.row);
  return name;
}

std::string diagram_name(const PictureOrigin& origin_i) {
  return stem(origin_i) + "-states";
}

std::string tree_name(const PictureOrigin& origin_i, std::uint64_t set_i) {
  std::string name = stem(origin_i) + "-set";
  append_number(name, set_i);
  return name;
}

// "metafile row 2", which opens the title of a picture of that row.
std::string title_start(const PictureOrigin& origin_i) {
  std::string title = origin_i.metafile + " row ";
  append_number(title, origin_i.row);
  return title;
}

bool write_file(const std::string& folder_i, const std::string& file_name_i,
                const std::string& text_i, std::string& message_o,
                std::string_view kind_i = "DOT") {
  const std::string path = folder_i.empty() ? file_name_i : folder_i + "/" + file_name_i;
  // A link planted in the file's place is not followed out of the folder.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool written = fd >= 0;
  for (std::string_view rest = text_i; written && !rest.empty();) {
    const ssize_t count = ::write(fd, rest.data(), rest.size());
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) rest.remove_prefix(std::size_t(count));
  }
  int error = errno;
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return true;
  message_o =
      "Can't write the " + std::string(kind_i) + " file " + path + " : " + error_text(error);
  errno = error;
  return false;
}

}  // namespace

bool write_picture_file(const std::string& folder_i, const std::string& file_name_i,
                        const std::string& bytes_i, std::string_view kind_i,
                        std::string& message_o) {
  return write_file(folder_i, file_name_i, bytes_i, message_o, kind_i);
}

std::string dot_label_text(std::string_view name_i) {
  std::string text;
  append_label(text, name_i);
  return text;
}

std::string state_diagram_file_name(const PictureOrigin& origin_i) {
  return diagram_name(origin_i) + ".dot";
}

std::string computation_tree_file_name(const PictureOrigin& origin_i, std::uint64_t set_i) {
  return tree_name(origin_i, set_i) + ".dot";
}

std::string state_diagram_text(const NondeterministicTuringMachine& machine_i,
                               std::uint32_t serial_no_i, const PictureOrigin& origin_i) {
  TM_ASSERT(machine_i.get_check_results() && "only a valid machine's rules name known states");
  const std::vector<symbol_t> states = machine_i.get_all_states();
  std::unordered_map<std::string_view, std::size_t> state_number;
  for (std::size_t i = 0; i < states.size(); ++i) state_number.emplace(states[i], i);

  std::string text;
  append_graph_start(text, diagram_name(origin_i),
                     title_start(origin_i) + " : " + machine_title(machine_i, serial_no_i));
  text += "  rankdir=\"LR\";\n  node [shape=\"circle\"];\n";
  for (std::size_t i = 0; i < states.size(); ++i) {
    text += "  \"s";
    append_number(text, i);
    text += "\" [label=\"";
    append_label(text, states[i]);
    text += machine_i.is_halting_state(states[i]) ? "\", shape=\"doublecircle\"];\n" : "\"];\n";
  }
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!machine_i.is_initial_state(states[i])) continue;
    const std::string number(decimal(i).view());
    text += "  \"start" + number + "\" [shape=\"point\", style=\"invis\"];\n";
    text += "  \"start" + number + "\" -> \"s" + number + "\";\n";
  }

  // One edge per ordered pair of states, in the order of their first rule; its label has a
  // line per alternative, so that loops and parallel rules do not stack their arrows.
  struct Edge {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string label;
    // The colour of every line so far; empty when a line has none or they differ.
    std::string_view colour;
    bool first = true;
  };
  std::vector<Edge> edges;
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> edge_of;
  std::size_t rule = 0;
  std::size_t choices = 0;  // rules with several alternatives met so far
  for (const auto& [lhs, alternatives] : machine_i.transitions()) {
    std::string_view colour;
    if (alternatives.size() > 1) {
      colour = DIAGRAM__ALTERNATIVE_COLOURS[choices++ % std::size(DIAGRAM__ALTERNATIVE_COLOURS)];
    }
    const std::size_t from = state_number.at(lhs.get_state());
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
      const NextSituation& rhs = alternatives[k];
      const std::size_t to = state_number.at(rhs.get_state());
      const auto [at, added] = edge_of.try_emplace({from, to}, edges.size());
      if (added) edges.push_back({from, to, "", colour, true});
      Edge& edge = edges[at->second];
      if (!edge.first && edge.colour != colour) edge.colour = {};
      edge.first = false;
      std::string& label = edge.label;
      if (!colour.empty()) label += "<font color=\"" + std::string(colour) + "\">";
      append_rule_number(label, machine_i, rule, k + 1);
      label += ": ";
      for (std::size_t j = 0; j < lhs.get_total_symbols(); ++j) {
        if (j > 0) label += " | ";
        append_html_text(label, lhs.get_cur_symbol(j));
        label += '/';
        append_html_text(label, rhs.get_next_symbol(j));
        label += ',';
        append_html_text(label, rhs.get_shift(j));
      }
      if (!colour.empty()) label += "</font>";
      label += "<br align=\"left\"/>";
    }
    ++rule;
  }
  for (const Edge& edge : edges) {
    text += "  \"s";
    append_number(text, edge.from);
    text += "\" -> \"s";
    append_number(text, edge.to);
    text += "\" [label=<" + edge.label + ">";
    if (!edge.colour.empty()) text += ", color=\"" + std::string(edge.colour) + "\"";
    text += "];\n";
  }
  text += "}\n";
  return text;
}

namespace {

// The nodes and edges from the root to the accepted configuration.
constexpr std::string_view ACCEPTING__BRANCH =
    ", color=\"green4\", fontcolor=\"green4\", style=\"bold\"";

// The attributes of a tree node beyond its label, by what became of it.
std::string_view fate_attributes(NodeFate fate_i) {
  switch (fate_i) {
    case NodeFate::expanded:
      return "";
    case NodeFate::accepted:
      return ACCEPTING__BRANCH;
    case NodeFate::dead_end:
      return ", color=\"red3\", fontcolor=\"red3\"";
    case NodeFate::stopped:
      return ", color=\"darkorange3\", fontcolor=\"darkorange3\", style=\"dashed\"";
    case NodeFate::waiting:
      return ", color=\"grey60\", fontcolor=\"grey60\"";
  }
  return "";
}

// Whether every node can show its head symbols without crowding the picture.
bool shows_heads(const NondeterministicTuringMachine& machine_i,
                 const std::vector<TreeNode>& tree_i) {
  if (machine_i.number_of_tapes() > TREE__MAX_HEAD_TAPES) return false;
  for (const TreeNode& node : tree_i) {
    for (const std::uint32_t id : node.head_symbols_) {
      if (machine_i.symbol_text(id).size() > TREE__MAX_HEAD_SYMBOL_BYTES) return false;
    }
  }
  return true;
}

// Marks the configurations from the root to the accepted one, if the run accepted.
std::vector<bool> accepting_branch(const std::vector<TreeNode>& tree_i) {
  std::vector<bool> on_branch(tree_i.size(), false);
  for (std::size_t i = 0; i < tree_i.size(); ++i) {
    if (tree_i[i].fate_ != NodeFate::accepted) continue;
    for (std::uint32_t at = std::uint32_t(i); at != TreeNode::NO__PARENT; at = tree_i[at].parent_) {
      TM_ASSERT(at < tree_i.size() && "a parent is created before its children");
      on_branch[at] = true;
    }
  }
  return on_branch;
}

}  // namespace

std::string computation_tree_text(const NondeterministicTuringMachine& machine_i,
                                  RunIdentity identity_i, const RunResult& result_i,
                                  const PictureOrigin& origin_i) {
  const std::uint64_t set_i = identity_i.input_no_;
  const std::vector<TreeNode>& tree = result_i.tree_;
  TM_ASSERT(!tree.empty() && "the caller writes a tree only for a run that kept one");
  const std::vector<symbol_t> states = machine_i.get_all_states();
  const bool heads = shows_heads(machine_i, tree);
  const std::vector<bool> on_branch = accepting_branch(tree);

  std::string title = title_start(origin_i) + " set ";
  append_number(title, set_i);
  title += " : " + run_label(machine_i, identity_i, true);
  title += result_i.verdict_;
  std::string text;
  append_graph_start(text, tree_name(origin_i, set_i), title);
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const TreeNode& node = tree[i];
    text += "  \"c";
    append_number(text, i);
    text += "\" [label=\"";
    append_number(text, i);
    text += "\\n";
    append_label(text, states.at(node.state_));
    if (heads) {
      text += "\\n";
      for (std::size_t j = 0; j < node.head_symbols_.size(); ++j) {
        if (j > 0) text += " | ";
        append_label(text, machine_i.symbol_text(node.head_symbols_[j]));
      }
    }
    text += '"';
    text += on_branch[i] ? ACCEPTING__BRANCH : fate_attributes(node.fate_);
    text += "];\n";
  }
  for (std::size_t i = 1; i < tree.size(); ++i) {
    const TreeNode& node = tree[i];
    TM_ASSERT(node.parent_ < i && "a parent is created before its children");
    text += "  \"c";
    append_number(text, node.parent_);
    text += "\" -> \"c";
    append_number(text, i);
    text += "\" [label=\"";
    append_rule_number(text, machine_i, node.rule_, node.alternative_);
    text += '"';
    if (on_branch[i]) text += ACCEPTING__BRANCH;
    text += "];\n";
  }
  text += "}\n";
  return text;
}

bool write_state_diagram(const std::string& folder_i,
                         const NondeterministicTuringMachine& machine_i, std::uint32_t serial_no_i,
                         const PictureOrigin& origin_i, std::string& message_o) {
  return write_file(folder_i, state_diagram_file_name(origin_i),
                    state_diagram_text(machine_i, serial_no_i, origin_i), message_o);
}

bool write_computation_tree(const std::string& folder_i,
                            const NondeterministicTuringMachine& machine_i, RunIdentity identity_i,
                            const RunResult& result_i, const PictureOrigin& origin_i,
                            std::string& message_o) {
  return write_file(folder_i, computation_tree_file_name(origin_i, identity_i.input_no_),
                    computation_tree_text(machine_i, identity_i, result_i, origin_i), message_o);
}

}  // namespace tesselite
