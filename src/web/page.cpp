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
#include "run/run.h"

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

// The rows of the transitions file `rules_file_i` (numbered from 1) that make each rule of the
// table, a line per rule in the table's order, its alternatives' rows in their order: a
// message names a rule by its place in the table ("Transition Line#3-2"), a person edits rows.
// Rows that the reader would refuse make no rule; "" when the file cannot be read.
EMSCRIPTEN_KEEPALIVE const char* web_rule_rows(unsigned tapes_i, const char* rules_file_i) {
  using namespace tesselite;
  std::string& text = returned_text();
  text.clear();
  // The reader lists what it reads, which is no part of the page's output.
  std::string listing;
  Output quiet(&listing);
  OutputRedirect redirect(quiet);
  FileData rows;
  if (!read_file(rules_file_i, rows)) return text.c_str();
  std::map<CurSituation, std::vector<std::size_t>> table;
  std::vector<std::string_view> fields;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].size() != TRANSITIONS_FILE__TOTAL_FIELDS(tapes_i)) continue;
    fields.assign(rows[k].begin(), rows[k].end());
    table[CurSituation::of_fields(fields[0], std::span(fields).subspan(1, tapes_i))].push_back(k +
                                                                                               1);
  }
  for (const auto& [lhs, file_rows] : table) {
    for (std::size_t i = 0; i < file_rows.size(); ++i) {
      if (i > 0) text += ' ';
      text += to_text(file_rows[i]);
    }
    text += '\n';
  }
  return text.c_str();
}

}  // extern "C"
