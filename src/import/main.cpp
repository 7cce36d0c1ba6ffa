/*
 * Runs the command line: it picks help, export or import from the first argument and returns the
 * chosen function's exit status. Usage errors go to standard error and return 2.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "import/export.h"
#include "import/import.h"

namespace {

constexpr std::string_view USAGE =
    "Usage: tesselite-import -o DIR [FILE...]\n"
    "       tesselite-import --export METAFILE\n"
    "Reads machines in the standard busy beaver text format, one a line (standard input\n"
    "when no FILE is given, or for -), and writes DIR/metafile and the files tesselite\n"
    "runs them with; or prints the standard line of every machine of METAFILE that has one.\n";

int usage_error(std::string_view text) {
  std::fprintf(stderr, "tesselite-import: %.*s\n%.*s", int(text.size()), text.data(),
               int(USAGE.size()), USAGE.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fwrite(USAGE.data(), 1, USAGE.size(), stdout);
    // Flushing here brings out a failed write to standard output while the status can still tell
    // of it.
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (!args.empty() && args[0] == "--export") {
    if (args.size() != 2) return usage_error("--export takes one metafile");
    return tesselite::export_metafile(args[1], stdout, stderr);
  }
  // An empty DIR is refused because the paths are made as DIR + "/metafile", which would then lie
  // in the root folder.
  if (args.size() < 2 || args[0] != "-o" || args[1].empty()) {
    return usage_error("no output folder: -o DIR comes first");
  }
  // May be empty; import_machines then reads standard input.
  std::vector<std::string> files(args.begin() + 2, args.end());
  // After "--" every argument is a file, even one that starts with a hyphen.
  if (!files.empty() && files[0] == "--") files.erase(files.begin());
  return tesselite::import_machines(args[1], files, stderr);
}
