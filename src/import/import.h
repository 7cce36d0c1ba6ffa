#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_file.h"
#include "import/standard_format.h"

namespace tesselite {

// What a file names in messages when it is standard input.
inline constexpr std::string_view STANDARD_INPUT__NAME = "standard input";

// A line of a machines file split into the machine and the text after it, both without
// the whitespace around them; the machine is empty for a line of whitespace only.
struct MachineLine {
  std::string_view machine;
  std::string_view description;
};
MachineLine split_machine_line(std::string_view line_i);

// A folder of machines that tesselite runs: its metafile gets one row per machine, each
// machine its transitions and description files; the states, alphabet and blank-tape
// input files are written once for all machines that share them.
// No file is written through a link planted in the folder (open_output_file), nor over one
// of the files the import reads.
class MachineFolder {
 public:
  // `inputs_i`: the files the import reads, which no file it writes may be.
  explicit MachineFolder(std::string folder_i, std::vector<FileIdentity> inputs_i = {});
  ~MachineFolder();
  MachineFolder(const MachineFolder&) = delete;
  MachineFolder& operator=(const MachineFolder&) = delete;

  // Creates the folder when it is missing and starts its metafile.
  bool open(std::string& error_o);
  // Writes the machine's files and its metafile row; with no description, the machine's
  // standard text is its description.
  bool add(const StandardMachine& machine_i, std::string_view description_i, std::string& error_o);
  // Ends the metafile; false when any of it could not be written.
  bool close(std::string& error_o);

  std::size_t machines() const { return machines_; }

 private:
  // Writes `name_i` in the folder once, with `content_i`.
  bool write_shared(const std::string& name_i, const std::string& content_i,
                    std::vector<bool>& written_io, std::size_t index_i, std::string& error_o);
  bool write_file(const std::string& name_i, std::string_view content_i, std::string& error_o);
  // The file `name_i` of the folder opened to be written anew, as a stream; none, with the
  // message in error_o, when it cannot be or is an input.
  std::FILE* open_file(const std::string& name_i, std::string& error_o) const;

  std::string folder_;
  std::vector<FileIdentity> inputs_;
  std::FILE* metafile_ = nullptr;
  std::size_t machines_ = 0;
  bool blank_input_written_ = false;
  // Which states and alphabet files exist, by number of states and of symbols.
  std::vector<bool> states_written_;
  std::vector<bool> alphabet_written_;
};

// Imports the machines of every file (standard input for "-") into `folder_i`, reporting
// each bad line with its file and line number on `errors_o`; the other lines go on.
// Returns the exit status: 0, 1 when some line or file failed, 2 when the folder could
// not be written.
int import_machines(const std::string& folder_i, const std::vector<std::string>& files_i,
                    std::FILE* errors_o);

}  // namespace tesselite
