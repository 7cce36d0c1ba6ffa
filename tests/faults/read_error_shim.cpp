// Preloaded into the program, makes reading one file fail part-way, as a failing disk or a
// network file system does: once FAULT_READ_ERROR_AFTER bytes (0 when unset) of the file
// named FAULT_READ_ERROR_FILE have been read, every further read of it fails with EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX__DESCRIPTORS = 4096;
// Bytes still to be read of the failing file on each descriptor; -1 for any other file.
long allowance[MAX__DESCRIPTORS];
bool allowance_set = false;

void note_open(const char* path, int fd) {
  if (!allowance_set) {
    for (long& bytes : allowance) bytes = -1;
    allowance_set = true;
  }
  if (fd < 0 || fd >= MAX__DESCRIPTORS) return;
  const char* failing = std::getenv("FAULT_READ_ERROR_FILE");
  const char* after = std::getenv("FAULT_READ_ERROR_AFTER");
  allowance[fd] = failing != nullptr && std::strcmp(path, failing) == 0
                      ? (after != nullptr ? std::atol(after) : 0)
                      : -1;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Opens through the next definition of `open_name_i`, noting which file the descriptor reads.
int open_and_note(const char* open_name_i, const char* path, int flags, va_list args) {
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;
  const auto real_open = next<int (*)(const char*, int, ...)>(open_name_i);
  const int fd = real_open(path, flags, mode);
  note_open(path, fd);
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_and_note("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_and_note("open64", path, flags, args);
  va_end(args);
  return fd;
}

ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real_read = next<ssize_t (*)(int, void*, size_t)>("read");
  if (!allowance_set || fd < 0 || fd >= MAX__DESCRIPTORS || allowance[fd] < 0) {
    return real_read(fd, buffer, size);
  }
  if (allowance[fd] == 0) {
    errno = EIO;
    return -1;
  }
  if (size > size_t(allowance[fd])) size = size_t(allowance[fd]);
  const ssize_t got = real_read(fd, buffer, size);
  if (got > 0) allowance[fd] -= got;
  return got;
}

}  // extern "C"
