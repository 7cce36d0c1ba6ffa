// libFuzzer target: the whole program, in-process, on a metafile and the files it names.
//
// One input is the metafile's text, then for every further file a line "#FILE NAME" and the
// file's text up to the next such line. The files are laid out in a private folder, which
// is the working directory, and the program runs on "metafile" from its START banner to its
// FINISH banner, its standard output sent to /dev/null (a long trace kept in memory would
// take more of it than the run).
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "banner/banner.h"
#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "run/command_line.h"
#include "run/metafile.h"
#include "run/run.h"

namespace {

constexpr std::string_view FILE_MARK = "#FILE ";
// Inputs of a few blocks of the file reader at most: larger ones find nothing new.
constexpr std::size_t MAX__INPUT_BYTES = 32768;
// A machine that never halts is stopped after this much processor time, as by a signal,
// long before the configuration bound would take seconds and gigabytes.
constexpr suseconds_t RUN__BUDGET_MICROSECONDS = 200000;

// The private folder, the working directory while the program runs; libFuzzer's own
// paths (corpus, crash files) stay relative to the directory it was started in.
std::string folder;
int start_directory = -1;

extern "C" void stop_the_run(int) {
  tesselite::interrupting_signal_s = SIGVTALRM;
}

// Thrown where the program, stopped while it reads or builds a machine, would exit: the
// program's frames are left as they are unwound, and the next input runs.
struct ProgramEnded {};

[[noreturn]] void end_the_program(int) {
  throw ProgramEnded{};
}

void set_budget(suseconds_t microseconds) {
  itimerval budget = {};
  budget.it_value.tv_usec = microseconds;
  setitimer(ITIMER_VIRTUAL, &budget, nullptr);
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == ".." || name == "metafile") {
    return false;
  }
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

void write_file(const std::string& name, std::string_view text) {
  std::ofstream(name, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

// The start of the first mark line at or after `from`, or npos.
std::size_t next_mark(std::string_view input, std::size_t from) {
  for (std::size_t p = input.find(FILE_MARK, from); p != std::string_view::npos;
       p = input.find(FILE_MARK, p + 1)) {
    if (p == 0 || input[p - 1] == '\n') return p;
  }
  return std::string_view::npos;
}

// Empties the working folder and writes the input's files into it. False for an input whose
// metafile names a path outside the folder: a device or a pipe would read for ever or wait.
bool lay_out(std::string_view input) {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove_all(entry.path());
  }
  std::size_t mark = next_mark(input, 0);
  const std::string_view metafile = input.substr(0, mark);
  if (metafile.find('/') != std::string_view::npos) return false;
  write_file("metafile", metafile);
  while (mark != std::string_view::npos) {
    const std::size_t name_start = mark + FILE_MARK.size();
    const std::size_t name_end = std::min(input.find('\n', name_start), input.size());
    const std::size_t text_start = std::min(name_end + 1, input.size());
    const std::size_t next = next_mark(input, name_end);
    const std::string_view name = input.substr(name_start, name_end - name_start);
    if (is_plain_name(name)) {
      write_file(std::string(name), input.substr(text_start, next - text_start));
    }
    mark = next;
  }
  return true;
}

// What a run leaves behind in the process, set back to the state at program start.
void reset_process_state() {
  tesselite::machine_counter_s = 0;
  tesselite::metafile_data_s.clear();
  tesselite::metafile_name_s.clear();
  tesselite::interrupting_signal_s = 0;
  tesselite::mark_messages();
  tesselite::out().capture_into(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = (std::filesystem::temp_directory_path() / "tesselite-fuzz.XXXXXX").string();
  start_directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (mkdtemp(folder.data()) == nullptr || start_directory < 0 || null_device < 0 ||
      dup2(null_device, STDOUT_FILENO) < 0) {
    std::abort();
  }
  std::atexit([] { std::filesystem::remove_all(folder); });
  struct sigaction action = {};
  action.sa_handler = stop_the_run;
  sigaction(SIGVTALRM, &action, nullptr);
  tesselite::set_exit_after_interrupt(end_the_program);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MAX__INPUT_BYTES) return -1;
  if (chdir(folder.c_str()) != 0) std::abort();
  if (!lay_out(std::string_view(reinterpret_cast<const char*>(data), size))) {
    if (fchdir(start_directory) != 0) std::abort();
    return -1;
  }
  reset_process_state();
  set_budget(RUN__BUDGET_MICROSECONDS);
  {
    const tesselite::StartFinishBanner banner;
    const char* const argv[] = {"tesselite", "metafile"};
    try {
      tesselite::run_program(2, argv);
    } catch (const ProgramEnded&) {
      // Stopped while reading or building: the banner still closes the output.
    }
  }
  set_budget(0);
  tesselite::out().flush();
  if (fchdir(start_directory) != 0) std::abort();
  return 0;
}
