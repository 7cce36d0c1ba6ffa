// Writes the DOT pictures of the machines of a metafile into a folder: the state diagram
// of every valid machine and the computation tree of each of its runs that keeps one,
// then those of a machine whose names need escaping. Lists the files written, one a line.
// Usage: write_pictures EXAMPLES_FOLDER METAFILE OUTPUT_FOLDER (an absolute path)
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/output.h"
#include "dot/dot.h"
#include "run/file_reader.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {
namespace {

using Machine = NondeterministicTuringMachine;

// Returns the result of the last run, and false when a picture could not be written.
bool write_pictures_of_runs(const Machine& machine_i, std::uint32_t serial_no_i,
                            const PictureOrigin& origin_i, const std::vector<FileData>& inputs_i,
                            const std::string& folder_i, RunResult& last_o) {
  std::string message;
  if (!write_state_diagram(folder_i, machine_i, serial_no_i, origin_i, message)) {
    std::cerr << message << '\n';
    return false;
  }
  std::cout << state_diagram_file_name(origin_i) << '\n';
  // Trees are kept up to the size the program's own pictures allow.
  const RunOptions options{DEFAULT__MAX_CONFIGURATIONS, DEFAULT__MAX_HELD_BYTES, TraceMode::none,
                           DEFAULT__DOT_MAX_CONFIGURATIONS};
  std::uint32_t set = 0;
  for (const FileData& words : inputs_i) {
    ++set;
    const RunIdentity identity{serial_no_i, set};
    last_o = process_input_words(machine_i, words, options, identity);
    if (last_o.tree_.empty()) continue;
    if (!write_computation_tree(folder_i, machine_i, identity, last_o, origin_i, message)) {
      std::cerr << message << '\n';
      return false;
    }
    std::cout << computation_tree_file_name(origin_i, set) << '\n';
  }
  return true;
}

// The rules of a transitions file of `tapes_i` tapes; rows of another width are left out.
Transitions transitions_of_rows(const FileData& rows_i, std::size_t tapes_i) {
  Transitions transitions;
  for (const FileRow& row : rows_i) {
    if (row.size() != 3 * tapes_i + 2) continue;
    std::vector<SymbolAndShift> writes;
    for (std::size_t k = 0; k < tapes_i; ++k) {
      writes.emplace_back(row[tapes_i + 2 + 2 * k], row[tapes_i + 3 + 2 * k]);
    }
    const std::vector<std::string_view> read(row.begin() + 1, row.begin() + 1 + long(tapes_i));
    transitions[CurSituation::of_fields(row[0], read)].emplace_back(std::string(row[tapes_i + 1]),
                                                                    writes);
  }
  return transitions;
}

bool write_metafile_pictures(const std::string& metafile_i, const std::string& folder_i) {
  FileData rows;
  if (!read_file(metafile_i, rows)) return false;
  std::uint64_t row_no = 0;
  // Machines are numbered as the program numbers them: every one built, valid or not.
  std::uint32_t serial_no = 0;
  for (const FileRow& row : rows) {
    ++row_no;
    if (row.size() < 6) continue;
    const std::vector<std::string> names = row.strings();
    const std::size_t tapes = std::stoul(names[1]);
    FileData descr, states, alphabet, rules;
    if (!read_file(names[0], descr) || !read_file(names[2], states) ||
        !read_file(names[3], alphabet) || !read_file(names[4], rules)) {
      continue;
    }
    std::vector<FileData> inputs(row.size() - 5);
    for (std::size_t i = 5; i < row.size(); ++i) read_file(names[i], inputs[i - 5]);
    if (states.size() < 3 || alphabet.size() < 3) continue;
    Machine machine(std::uint32_t(tapes), descr, states[0].strings(), states[1].strings(),
                    states[2].strings(), alphabet[0].strings(), alphabet[1].strings(),
                    alphabet[2].strings(), transitions_of_rows(rules, tapes), "");
    ++serial_no;
    if (!machine.get_check_results()) continue;
    RunResult last;
    if (!write_pictures_of_runs(machine, serial_no, {metafile_i, row_no}, inputs, folder_i, last)) {
      return false;
    }
  }
  return true;
}

// States and symbols with quotes, backslashes, braces, angle brackets, an entity, a line
// break and a byte that is not UTF-8; the run accepts after a choice and a dead end.
bool write_strange_pictures(const std::string& folder_i) {
  const symbol_t start = "q\"0\\", end = "{<end>}", middle = "q&amp;1", broken = "q\n2";
  const symbol_t latin = "\xE9", tag = "<b>";
  Transitions rules;
  rules[CurSituation(start, {latin})] = {NextSituation(middle, {{tag, "R"}}),
                                         NextSituation(broken, {{latin, "N"}})};
  rules[CurSituation(middle, {tag})] = {NextSituation(end, {{latin, "L"}})};
  Machine machine(1, FileData{}, {start}, {end}, {middle, broken}, {"\\"}, {"&"}, {latin, tag},
                  rules, "");
  RunResult last;
  return machine.get_check_results() &&
         write_pictures_of_runs(machine, 1, {"strange", 1}, {FileData{{latin, tag}}}, folder_i,
                                last) &&
         last.verdict_ == "ACCEPTED" && !last.tree_.empty();
}

}  // namespace
}  // namespace tesselite

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: write_pictures EXAMPLES_FOLDER METAFILE OUTPUT_FOLDER\n";
    return 2;
  }
  // The machines' own printouts are not wanted here.
  std::string printouts;
  tesselite::out().capture_into(&printouts);
  if (chdir(argv[1]) != 0) {
    std::cerr << "cannot enter " << argv[1] << '\n';
    return 1;
  }
  const bool written = tesselite::write_metafile_pictures(argv[2], argv[3]) &&
                       tesselite::write_strange_pictures(argv[3]);
  // Before `printouts` goes: the output writes what it still holds when it ends.
  tesselite::out().capture_into(nullptr);
  return written ? 0 : 1;
}
