#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "banner/banner.h"
#include "interrupt/interrupt.h"
#include "progress/progress.h"
#include "run/command_line.h"

namespace {

// Registered before the banner below exists, so that at exit they act after the FINISH banner:
// the recap, then the word on the signal and the death by it.
const bool signal_death_registered = (tesselite::die_by_interrupting_signal_at_exit(), true);
const bool recap_registered = (tesselite::write_recap_at_exit(), true);

// Opens /dev/null on each of standard input, output and error that the program was started
// without, so that no file it opens takes their place (a summary would receive the progress
// line). Standard output opens read-only: writing to it still fails as for a closed one.
void reserve_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open.
    const int opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace

// Prints START before the main flow and FINISH after it has returned.
tesselite::StartFinishBanner start_finish_banner;

int main(int argc, char** argv) {
  reserve_standard_descriptors();
  tesselite::install_interrupt_handlers();
  return tesselite::run_program(argc, argv);
}
