// WebAssembly's C library declares the processor affinity calls but has none: a program on
// one thread has no processors to choose among, so they fail as on a system without them.
#include <sched.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {

int sched_getaffinity(pid_t, std::size_t, cpu_set_t*) {
  errno = ENOSYS;
  return -1;
}

int sched_setaffinity(pid_t, std::size_t, const cpu_set_t*) {
  errno = ENOSYS;
  return -1;
}

int __sched_cpucount(std::size_t size_i, const cpu_set_t* set_i) {
  int count = 0;
  const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(set_i);
  for (std::size_t i = 0; i < size_i; ++i) count += std::popcount(bytes[i]);
  return count;
}

}  // extern "C"
