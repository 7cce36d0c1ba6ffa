#include "common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/error_text.h"
#include "common/output.h"

namespace tesselite {

namespace {

FileIdentity identity_of(const struct stat& status_i) {
  return {status_i.st_dev, status_i.st_ino};
}

// Closes `fd_i` and gives back -1, errno kept from before.
int closed_with_error(int fd_i) {
  const int error = errno;
  ::close(fd_i);
  errno = error;
  return -1;
}

// Whether `named_i` is the file that descriptor `fd_i` writes.
bool is_written_by(const std::optional<FileIdentity>& named_i, int fd_i) {
  return named_i && named_i == descriptor_identity(fd_i);
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& name_i) {
  struct stat status {};
  if (::stat(name_i.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

std::optional<FileIdentity> descriptor_identity(int fd_i) {
  struct stat status {};
  if (::fstat(fd_i, &status) != 0) return std::nullopt;
  return identity_of(status);
}

int open_output_file(const std::string& path_i) {
  // Not held up by a named pipe without a reader planted in the file's place.
  const int fd =
      ::open(path_i.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return closed_with_error(fd);
  if (S_ISREG(status.st_mode) && status.st_nlink > 1) {
    ::close(fd);
    // The other names keep the old file; a file planted again meanwhile makes O_EXCL fail.
    if (::unlink(path_i.c_str()) != 0) return -1;
    return ::open(path_i.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) return closed_with_error(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return closed_with_error(fd);
  return fd;
}

bool open_named_output(const std::string& name_i, NamedOutput& output_o, std::string& reason_o) {
  const std::optional<FileIdentity> named = file_identity(name_i);
  if (is_written_by(named, STDOUT_FILENO)) {
    output_o = {-1, true};
    return true;
  }
  // Opened anew, standard error's file would be emptied and written over from its start.
  const int fd = is_written_by(named, STDERR_FILENO)
                     ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)
                     : ::open(name_i.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason_o = error_text(errno);
    return false;
  }
  output_o = {fd, false};
  return true;
}

void write_named_output(const NamedOutput& output_i, std::string_view text_i,
                        std::string_view file_name_i) {
  if (output_i.standard_output) {
    out() << text_i;
    return;
  }
  while (!text_i.empty()) {
    const ssize_t written = ::write(output_i.fd, text_i.data(), text_i.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail_on_write_error(file_name_i, errno);
    }
    text_i.remove_prefix(std::size_t(written));
  }
}

bool names_standard_stream(const std::string& name_i) {
  const std::optional<FileIdentity> named = file_identity(name_i);
  return is_written_by(named, STDOUT_FILENO) || is_written_by(named, STDERR_FILENO);
}

bool can_open_named_output(const std::string& name_i, std::string& reason_o) {
  if (names_standard_stream(name_i)) return true;
  struct stat status {};
  // A named pipe is not opened: closed again, it would end its reader's input, and without a
  // reader yet the writer waits for one.
  const bool pipe = ::stat(name_i.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
  const int fd = pipe ? ::access(name_i.c_str(), W_OK)
                      : ::open(name_i.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason_o = error_text(errno);
    return false;
  }
  if (!pipe) ::close(fd);
  return true;
}

}  // namespace tesselite
