// Preloaded into the program, makes starting some threads fail as a system out of threads or
// of memory for their stacks does: FAULT_THREAD_START_FAIL="FIRST:COUNT" makes COUNT calls to
// pthread_create from the FIRST-th on (counted from 1, over every thread) fail with EAGAIN.
// Each failure adds a line to the file named FAULT_THREAD_START_NOTE, when set.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> calls{0};

// Whether the `call_i`-th call is one to fail.
bool fails(long call_i) {
  const char* setting = std::getenv("FAULT_THREAD_START_FAIL");
  long first = 0;
  long count = 0;
  if (setting == nullptr || std::sscanf(setting, "%ld:%ld", &first, &count) != 2) return false;
  return call_i >= first && call_i < first + count;
}

void note_failure() {
  const char* note = std::getenv("FAULT_THREAD_START_NOTE");
  if (note == nullptr) return;
  const int fd = ::open(note, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, "failed\n", 7);
  ::close(fd);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*body)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real_create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (fails(++calls)) {
    note_failure();
    return EAGAIN;
  }
  return real_create(thread, attributes, body, argument);
}
