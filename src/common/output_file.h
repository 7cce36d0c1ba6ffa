#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace tesselite {

// A file as the system knows it, whatever names it has: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file that `name_i` names, its links followed; none when there is none.
std::optional<FileIdentity> file_identity(const std::string& name_i);
// The file that the descriptor `fd_i` has open; none for a descriptor that is not open.
std::optional<FileIdentity> descriptor_identity(int fd_i);

// Opens the file `path_i` of a folder of outputs (pictures, imported machines) to write it
// anew: created when missing, emptied when it is a file of its own, never written through a
// link planted in its place. A symbolic link there is refused (ELOOP), and a file that has
// other names (a hard link) keeps its text: the name gets a new file of its own. A file the
// user may not write is refused (EACCES) as ever. Returns the descriptor, or -1 with errno.
int open_output_file(const std::string& path_i);

// Where a writer of a file the user names (the summary, the table) sends its text.
struct NamedOutput {
  // The descriptor to write, or -1 when the text goes through standard output.
  int fd = -1;
  // The file is the one standard output writes (/dev/stdout, or the file it was sent to):
  // the text goes in its place among the program's output, never through a second
  // descriptor whose writes would overwrite it.
  bool standard_output = false;
};

// Opens the file `name_i` that the user named for an output, creating it or emptying it;
// links are followed, as the user may name /dev/stdout, /dev/stderr, /dev/fd/N or a named
// pipe on purpose (the pipe is waited for until it has a reader). The file that standard
// output or standard error writes is written through them, and is never emptied. False,
// with the system's reason, when it cannot be opened.
bool open_named_output(const std::string& name_i, NamedOutput& output_o, std::string& reason_o);

// Writes all of `text_i` to the descriptor of a NamedOutput, or to out() when it has none
// (its file is standard output's). A write that fails ends the program through
// fail_on_write_error, naming `file_name_i`.
void write_named_output(const NamedOutput& output_i, std::string_view text_i,
                        std::string_view file_name_i);

// Whether `name_i` names the file that standard output or standard error writes.
bool names_standard_stream(const std::string& name_i);

// Whether open_named_output could open `name_i` now, without emptying it: it is created when
// it is missing, and a named pipe that has no reader yet is not waited for.
bool can_open_named_output(const std::string& name_i, std::string& reason_o);

}  // namespace tesselite
