#include "banner/banner.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "common/output.h"
#include "common/types.h"

namespace tesselite {

namespace {

constexpr std::string_view FRAME_PREFIX = "\t#";
constexpr std::string_view CONTENT_PREFIX = "\t# ";

// The content lines; the one at DOCUMENTATION__INDEX is made by documentation_line().
constexpr std::array<std::string_view, 7> CONTENT_LINES = {
    "Tesselite",
    "  Simulator of multi-tape nondeterministic Turing machines",
    "  Version 2.2",
    "  -----------",
    "",
    "  File formats and a sample machine : tesselite --help",
    "  Input : a metafile that lists one machine per row",
};
constexpr std::size_t DOCUMENTATION__INDEX = 4;

// Where to read more: the manual page and the installed README, found from the program's own
// path, when the program runs from where it was installed; else the README of the sources.
// Made once, at the START banner, so that the FINISH banner needs no memory.
std::string_view documentation_line() {
  static const std::string line = [] {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path readme =
        (program.parent_path() / TESSELITE_DOC_FROM_BIN / "README.md").lexically_normal();
    if (!error && std::filesystem::is_regular_file(readme, error)) {
      return "  Documentation : man tesselite, " + readme.string();
    }
    return std::string("  Documentation : README.md beside the sources");
  }();
  return line;
}

std::string_view content_line(std::size_t index_i) {
  return index_i == DOCUMENTATION__INDEX ? documentation_line() : CONTENT_LINES[index_i];
}

constexpr std::string_view PLATFORM =
#if defined(__linux__)
    "Linux";
#elif defined(__EMSCRIPTEN__) && defined(TESSELITE_BUILD_HOST)
    // WebAssembly runs anywhere: the platform is the one that built it.
    TESSELITE_BUILD_HOST;
#elif defined(__APPLE__)
    "macOS";
#elif defined(_WIN32)
    "Windows";
#else
    "Unknown platform";
#endif

// Clang also defines __GNUC__, so it has to be tested first or it would be reported as g++.
void show_compiler_line(Output& o) {
#if defined(__clang__)
  constexpr std::string_view name = "clang";
  const int major = __clang_major__, minor = __clang_minor__, patch = __clang_patchlevel__;
#elif defined(__GNUC__)
  constexpr std::string_view name = "g++";
  const int major = __GNUC__, minor = __GNUC_MINOR__, patch = __GNUC_PATCHLEVEL__;
#else
  constexpr std::string_view name = "Unknown compiler";
  const int major = 0, minor = 0, patch = 0;
#endif
  o << CONTENT_PREFIX << name << " version " << major << '.' << minor << '.' << patch << line_end;
}

void show_rule(Output& o, char mark, std::size_t width) {
  o << FRAME_PREFIX;
  for (std::size_t i = 0; i < width; ++i) o << mark;
  o << line_end;
}

}  // namespace

// Writes nothing but into the output's own buffer, so that the FINISH banner needs no memory
// even when the program ran out of it.
void show_banner(std::string_view word) {
  std::tm local{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &local);
  char date_and_time[64];
  const std::size_t size =
      std::strftime(date_and_time, sizeof date_and_time, "%a %b %e %H:%M:%S %Y", &local);
  std::size_t width = 0;
  for (std::size_t i = 0; i < CONTENT_LINES.size(); ++i) {
    width = std::max(width, content_line(i).size());
  }

  Output& o = out();
  o << line_end;
  show_rule(o, '=', width + 1);
  for (std::size_t i = 0; i < CONTENT_LINES.size(); ++i) {
    o << CONTENT_PREFIX << content_line(i) << line_end;
  }
  show_rule(o, '-', width + 1);
  o << CONTENT_PREFIX << PLATFORM << line_end;
  show_compiler_line(o);
  show_rule(o, '-', width + 1);
  o << CONTENT_PREFIX << word << line_end;
  o << CONTENT_PREFIX << std::string_view(date_and_time, size) << line_end;
  show_rule(o, '=', width + 1);
  o << line_end;
}

StartFinishBanner::StartFinishBanner() {
  try {
    show_banner("START");
  } catch (const std::bad_alloc&) {
    // Too little memory even for the output's buffer: nothing can be written but this line.
    constexpr std::string_view LINE = "tesselite: no memory for the output, nothing was run\n";
    (void)!::write(STDERR_FILENO, LINE.data(), LINE.size());
    ::_exit(EXIT_FAILURE);
  }
}

// The flush comes last so that it covers the FINISH block too.
StartFinishBanner::~StartFinishBanner() {
  out() << line_end << line_end << line_end;
  show_banner("FINISH");
  out().flush();
}

}  // namespace tesselite
