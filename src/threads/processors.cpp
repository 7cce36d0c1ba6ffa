#include "threads/processors.h"

#include <sched.h>
#include <unistd.h>

namespace tesselite {

void run_on_every_processor() {
  // The process's own identifier names its main thread, which keeps to no processor.
  cpu_set_t programs;
  cpu_set_t own;
  CPU_ZERO(&programs);
  CPU_ZERO(&own);
  if (::sched_getaffinity(::getpid(), sizeof(programs), &programs) != 0 ||
      ::sched_getaffinity(0, sizeof(own), &own) != 0 || CPU_EQUAL(&programs, &own)) {
    return;
  }
  // A thread that cannot widen its processors still runs, on fewer.
  (void)::sched_setaffinity(0, sizeof(programs), &programs);
}

}  // namespace tesselite
