// The page's engine: the program's own entry, importer and rules table, called by the page's
// Web Worker on files that it keeps in memory. Each run is a fresh instance of the module, so
// that nothing of one run (machine serial numbers, settings) is left for the next.
#include <emscripten.h>

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banner/banner.h"
#include "common/output.h"
#include "common/types.h"
#include "import/import.h"
#include "import/standard_format.h"
#include "rules/rules.h"
#include "run/command_line.h"
#include "run/file_reader.h"

// Hands a block of the program's standard output to the page.
EM_JS(void, send_output_to_page, (const char* data, std::size_t size),
      { Module["onOutput"](HEAPU8.slice(data, data + size)); });

namespace tesselite {

namespace {

// The text that the last call returns, kept until the next call.
std::string& returned_text() {
  static std::string text;
  return text;
}

}  // namespace

}  // namespace tesselite

extern "C" {

// Runs the program as `tesselite METAFILE` in the working directory, with the START and
// FINISH banners, its standard output sent to the page block by block; returns its exit
// status. The environment is the module's ENV, set before the first call.
EMSCRIPTEN_KEEPALIVE int web_run(const char* metafile_i) {
  using namespace tesselite;
  Output output([](std::string_view text_i) { send_output_to_page(text_i.data(), text_i.size()); },
                false, {});
  OutputRedirect redirect(output);
  int status = 0;
  {
    const StartFinishBanner banner;
    const char* const argv[] = {"tesselite", metafile_i};
    status = run_program(2, argv);
  }
  output.flush();
  return status;
}

// Writes the machine of a line in the standard text format into `folder_i` as the importer
// does (its metafile and files); returns "" or why the line is no such machine.
EMSCRIPTEN_KEEPALIVE const char* web_import(const char* line_i, const char* folder_i) {
  using namespace tesselite;
  std::string& error = returned_text();
  error.clear();
  const MachineLine parts = split_machine_line(line_i);
  StandardMachine machine;
  if (parts.machine.empty()) {
    error = "no machine on the line";
  } else if (parse_standard_machine(parts.machine, machine, error)) {
    MachineFolder folder(folder_i);
    if (folder.open(error) && folder.add(machine, parts.description, error)) folder.close(error);
  }
  return error.c_str();
}

}  // extern "C"
