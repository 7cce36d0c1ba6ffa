/*
 * Turns lines of machines in the standard text format into a folder of small text files with a
 * metafile that lists them. import_machines opens the folder, passes its sources one after another
 * to import_file, and closes the folder at the end. import_file takes lines from a LineReader,
 * splits and parses them, and hands a parsed machine to MachineFolder::add. A bad line or an
 * unreadable source is reported and the import goes on, while a failed write to the folder ends
 * it. open must succeed before add, which appends to the stream that open leaves in metafile_.
 */
#include "import/import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/error_text.h"
#include "common/types.h"
#include "import/line_reader.h"

namespace tesselite {

namespace {

// The placeholder of an internal state for a machine of one state, and of an input symbol
// for a machine of one symbol: the files need one, and no rule can name it.
constexpr std::string_view PLACEHOLDER = "_";
constexpr std::string_view BLANK_INPUT__NAME = "blank.in";
// The result is a view into the caller's text, not a copy, so it lasts only as long as that text.
// Text of whitespace only gives an empty view.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_field_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_field_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The name depends on the number of states alone, as does the content, so machines of the same
// size can share one file: 5 states give states5.sta.
std::string states_file_name(std::size_t states) {
  return "states" + to_text(states) + ".sta";
}
std::string alphabet_file_name(std::size_t symbols) {
  return "alphabet" + to_text(symbols) + ".abt";
}

// Initial state A, halting state Z, internal states B, C, ...
std::string states_file_content(std::size_t states) {
  std::string internal;
  // Starts at 1 because state 0, the letter A, stands on the initial state's line. Three states
  // give "B C".
  for (std::size_t s = 1; s < states; ++s) {
    if (s > 1) internal += ' ';
    internal += state_letter(s);
  }
  if (internal.empty()) internal = PLACEHOLDER;
  // The first letter is made a string because adding a char to a literal would move a pointer
  // instead of joining text.
  return std::string(1, state_letter(0)) + "\n" + STANDARD__HALT + "\n" + internal + "\n";
}

// Blank 0, no internal symbols, input symbols 1, 2, ...
std::string alphabet_file_content(std::size_t symbols) {
  std::string input;
  for (std::size_t d = 1; d < symbols; ++d) {
    if (d > 1) input += ' ';
    // One character is enough for a symbol, since the format stops at 10 symbols and the last is
    // 9.
    input += char('0' + d);
  }
  if (input.empty()) input = PLACEHOLDER;
  // The empty line in the middle is the list of internal symbols.
  return "0\n\n" + input + "\n";
}

// One row per rule: state, symbol read, next state, symbol written, shift.
std::string transitions_file_content(const StandardMachine& machine) {
  std::string text;
  for (std::size_t s = 0; s < machine.states; ++s) {
    for (std::size_t d = 0; d < machine.symbols; ++d) {
      // A pair without a rule gets no row.
      const std::optional<StandardRule>& rule = machine.rule(s, d);
      if (!rule) continue;
      text += state_letter(s);
      text += ' ';
      text += char('0' + d);
      text += ' ';
      // The field order differs from the standard text, where the next state comes last: 1RB for
      // state A reading 0 becomes "A 0 B 1 R".
      text += rule->next;
      text += ' ';
      text += rule->write;
      text += ' ';
      text += rule->shift;
      text += '\n';
    }
  }
  return text;
}

std::string write_error(const std::string& path, int error) {
  return "write error on " + path + ": " + error_text(error);
}

void report(std::FILE* errors, std::string_view text) {
  // The length is passed along because a string_view need not end in a null character.
  std::fprintf(errors, "tesselite-import: %.*s\n", int(text.size()), text.data());
}

// What the files gave: the lines that hold a machine or should, and the faults.
struct Tally {
  std::size_t lines = 0;
  std::size_t refused = 0;
  bool unreadable = false;
};

// Imports the lines of one open file. Returns false when the folder could not be written.
bool import_file(int fd, const std::string& source, MachineFolder& folder, std::FILE* errors,
                 Tally& tally_io) {
  LineReader reader(fd);
  std::string line;
  std::size_t line_no = 0;
  std::string error;
  StandardMachine machine;
  for (;;) {
    const LineReader::Got got = reader.next(line);
    if (got == LineReader::Got::end) return true;
    if (got == LineReader::Got::read_error) {
      report(errors, source + ": read error: " + error_text(reader.error()));
      // Returns true because the folder is still good: machines read before the error stay, and
      // the caller goes on to the next file.
      tally_io.unreadable = true;
      return true;
    }
    // Counted before any line is skipped, so the numbers in messages match the file, blank lines
    // included.
    ++line_no;
    const std::string where = source + ":" + to_text(line_no) + ": ";
    if (got == LineReader::Got::too_long) {
      ++tally_io.lines;
      ++tally_io.refused;
      report(errors, where + "line longer than " + to_text(IMPORT__MAX_LINE_BYTES) + " bytes");
      continue;
    }
    const MachineLine parts = split_machine_line(line);
    if (parts.machine.empty()) continue;
    ++tally_io.lines;
    if (!parse_standard_machine(parts.machine, machine, error)) {
      ++tally_io.refused;
      report(errors, where + error);
      continue;
    }
    // parts points into `line`, so the description must be used before the next read overwrites
    // it.
    if (!folder.add(machine, parts.description, error)) {
      report(errors, error);
      return false;
    }
  }
}

}  // namespace

// Only the first run of whitespace splits the line: " 1RB1RZ  my note " gives "1RB1RZ" and "my
// note".
MachineLine split_machine_line(std::string_view line_i) {
  const std::string_view line = trimmed(line_i);
  std::size_t end = 0;
  while (end < line.size() && !is_field_blank(line[end])) ++end;
  return {line.substr(0, end), trimmed(line.substr(end))};
}

MachineFolder::MachineFolder(std::string folder_i) : folder_(std::move(folder_i)) {}

// Covers the early returns that skip close(); the result of this fclose goes unreported.
MachineFolder::~MachineFolder() {
  if (metafile_ != nullptr) std::fclose(metafile_);
}

bool MachineFolder::open(std::string& error_o) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) {
    error_o = "cannot create the folder " + folder_ + ": " + error.message();
    return false;
  }
  const std::string path = folder_ + "/metafile";
  // Mode w empties a metafile left by an earlier import.
  metafile_ = std::fopen(path.c_str(), "we");
  if (metafile_ == nullptr) {
    error_o = write_error(path, errno);
    return false;
  }
  return true;
}

bool MachineFolder::write_file(const std::string& name_i, std::string_view content_i,
                               std::string& error_o) {
  const std::string path = folder_ + "/" + name_i;
  std::FILE* file = std::fopen(path.c_str(), "we");
  if (file == nullptr) {
    error_o = write_error(path, errno);
    return false;
  }
  const bool written = std::fwrite(content_i.data(), 1, content_i.size(), file) == content_i.size();
  // Saved here because fclose may change errno.
  const int write_errno = errno;
  // fclose comes first in the test so that the file is closed even after a short write. It also
  // flushes buffered bytes, so a full disk may show only here.
  if (std::fclose(file) != 0 || !written) {
    error_o = write_error(path, written ? errno : write_errno);
    return false;
  }
  return true;
}

bool MachineFolder::write_shared(const std::string& name_i, const std::string& content_i,
                                 std::vector<bool>& written_io, std::size_t index_i,
                                 std::string& error_o) {
  // The index is the count itself, so 5 states need a vector of 6 entries.
  if (written_io.size() <= index_i) written_io.resize(index_i + 1, false);
  if (written_io[index_i]) return true;
  if (!write_file(name_i, content_i, error_o)) return false;
  // Set only after the write succeeded, so a failed file is not taken as present.
  written_io[index_i] = true;
  return true;
}

bool MachineFolder::add(const StandardMachine& machine_i, std::string_view description_i,
                        std::string& error_o) {
  const std::string states = states_file_name(machine_i.states);
  const std::string alphabet = alphabet_file_name(machine_i.symbols);
  if (!write_shared(states, states_file_content(machine_i.states), states_written_,
                    machine_i.states, error_o) ||
      !write_shared(alphabet, alphabet_file_content(machine_i.symbols), alphabet_written_,
                    machine_i.symbols, error_o)) {
    return false;
  }
  if (!blank_input_written_) {
    if (!write_file(std::string(BLANK_INPUT__NAME), "0\n", error_o)) return false;
    blank_input_written_ = true;
  }
  // machines_ goes up only at the end of a successful add, so numbering starts at 1.
  const std::string machine = "machine" + to_text(machines_ + 1);
  const std::string description =
      std::string(description_i.empty() ? standard_text(machine_i) : description_i) + "\n";
  if (!write_file(machine + ".rul", transitions_file_content(machine_i), error_o) ||
      !write_file(machine + ".dsc", description, error_o)) {
    return false;
  }
  // Added after the files it names are written. The first machine of 5 states and 2 symbols gives
  // "machine1.dsc 1 states5.sta alphabet2.abt machine1.rul blank.in".
  const std::string row = machine + ".dsc 1 " + states + " " + alphabet + " " + machine + ".rul " +
                          std::string(BLANK_INPUT__NAME) + "\n";
  if (std::fwrite(row.data(), 1, row.size(), metafile_) != row.size()) {
    error_o = write_error(folder_ + "/metafile", errno);
    return false;
  }
  ++machines_;
  return true;
}

bool MachineFolder::close(std::string& error_o) {
  std::FILE* const file = metafile_;
  // Cleared before fclose so that the destructor cannot close the stream a second time; another
  // call to close() then returns true.
  metafile_ = nullptr;
  if (file == nullptr) return true;
  // Catches a write that failed earlier, which fclose alone need not report.
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    error_o = write_error(folder_ + "/metafile", errno);
    return false;
  }
  return true;
}

int import_machines(const std::string& folder_i, const std::vector<std::string>& files_i,
                    std::FILE* errors_o) {
  MachineFolder folder(folder_i);
  std::string error;
  if (!folder.open(error)) {
    report(errors_o, error);
    return 2;
  }
  std::vector<std::string> files = files_i;
  // With no files named, standard input is read.
  if (files.empty()) files.emplace_back("-");
  Tally tally;
  for (const std::string& file : files) {
    const bool standard_input = file == "-";
    const std::string source = standard_input ? std::string(STANDARD_INPUT__NAME) : file;
    const int fd = standard_input ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      report(errors_o, source + ": cannot open: " + error_text(errno));
      tally.unreadable = true;
      continue;
    }
    const bool folder_written = import_file(fd, source, folder, errors_o, tally);
    // Standard input was not opened here, so it is left open.
    if (!standard_input) ::close(fd);
    if (!folder_written) return 2;
  }
  if (!folder.close(error)) {
    report(errors_o, error);
    return 2;
  }
  if (tally.refused > 0) {
    report(errors_o, to_text(tally.refused) + " of " + to_text(tally.lines) + " lines refused; " +
                         to_text(folder.machines()) + " machines written to " + folder_i);
  }
  // An unreadable file gives 1 even when no line was refused, in which case the summary above is
  // not printed.
  return tally.refused > 0 || tally.unreadable ? 1 : 0;
}

}  // namespace tesselite
