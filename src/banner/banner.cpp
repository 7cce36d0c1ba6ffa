#include "banner/banner.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>

#include "common/output.h"
#include "common/types.h"

namespace tesselite {

namespace {

constexpr std::string_view FRAME_PREFIX = "\t#";
constexpr std::string_view CONTENT_PREFIX = "\t# ";

constexpr std::array<std::string_view, 7> CONTENT_LINES = {
    "Tesselite",
    "  Simulator of multi-tape nondeterministic Turing machines",
    "  Version 2.2",
    "  -----------",
    "  Documentation : README.md beside the sources",
    "  File formats and a sample machine : tesselite --help",
    "  Input : a metafile that lists one machine per row",
};

std::string platform_line() {
#if defined(__linux__)
  return std::string(CONTENT_PREFIX) + "Linux";
#elif defined(__APPLE__)
  return std::string(CONTENT_PREFIX) + "macOS";
#elif defined(_WIN32)
  return std::string(CONTENT_PREFIX) + "Windows";
#else
  return std::string(CONTENT_PREFIX) + "Unknown platform";
#endif
}

std::string compiler_line() {
#if defined(__clang__)
  const std::string name = "clang";
  const int major = __clang_major__, minor = __clang_minor__, patch = __clang_patchlevel__;
#elif defined(__GNUC__)
  const std::string name = "g++";
  const int major = __GNUC__, minor = __GNUC_MINOR__, patch = __GNUC_PATCHLEVEL__;
#else
  const std::string name = "Unknown compiler";
  const int major = 0, minor = 0, patch = 0;
#endif
  return std::string(CONTENT_PREFIX) + name + " version " + to_text(major) + "." + to_text(minor) +
         "." + to_text(patch);
}

std::string local_date_and_time(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  const std::size_t size = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(text, size);
}

}  // namespace

void show_banner(std::string_view word) {
  const std::time_t now = std::time(nullptr);
  std::size_t width = 0;
  for (std::string_view line : CONTENT_LINES) width = std::max(width, line.size());
  const std::string equals_rule(width + 1, '=');
  const std::string hyphens_rule(width + 1, '-');

  Output& o = out();
  o << line_end;
  o << FRAME_PREFIX << equals_rule << line_end;
  for (std::string_view line : CONTENT_LINES) o << CONTENT_PREFIX << line << line_end;
  o << FRAME_PREFIX << hyphens_rule << line_end;
  o << platform_line() << line_end;
  o << compiler_line() << line_end;
  o << FRAME_PREFIX << hyphens_rule << line_end;
  o << CONTENT_PREFIX << word << line_end;
  o << CONTENT_PREFIX << local_date_and_time(now) << line_end;
  o << FRAME_PREFIX << equals_rule << line_end;
  o << line_end;
}

StartFinishBanner::StartFinishBanner() {
  show_banner("START");
}

StartFinishBanner::~StartFinishBanner() {
  out() << line_end << line_end << line_end;
  show_banner("FINISH");
  out().flush();
}

}  // namespace tesselite
