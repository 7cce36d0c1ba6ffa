#include "banner/banner.h"
#include "interrupt/interrupt.h"
#include "run/command_line.h"

// Prints START before the main flow and FINISH after it has returned.
tesselite::StartFinishBanner start_finish_banner;

int main(int argc, char** argv) {
  tesselite::install_interrupt_handlers();
  return tesselite::run_program(argc, argv);
}
