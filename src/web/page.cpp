// The page's engine: the program's own entry, importer and rules table, called by the page's
// Web Worker on files that it keeps in memory. Each run is a fresh instance of the module, so
// that nothing of one run (machine serial numbers, settings) is left for the next.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banner/banner.h"
#include "common/output.h"
#include "common/types.h"
#include "import/import.h"
#include "import/standard_format.h"
#include "png/space_time_png.h"
#include "rules/rules.h"
#include "run/command_line.h"
#include "run/file_reader.h"
#include "run/run.h"
#include "stepping/stepping.h"

// Hands a block of the program's standard output to the page.
EM_JS(void, send_output_to_page, (const char* data, std::size_t size),
      { Module["onOutput"](HEAPU8.slice(data, data + size)); });
// Tells the page how far the whole run of a stepped set has come.
EM_JS(void, send_run_progress_to_page, (double created, double taken_up, double depth),
      { Module["onRunProgress"](created, taken_up, depth); });

namespace tesselite {

namespace {

// The text that the last call returns, kept until the next call.
std::string& returned_text() {
  static std::string text;
  return text;
}

// The stepped machine and run of this instance, and the picture of its whole run.
struct Stepping {
  std::unique_ptr<SteppedMachine> machine;
  std::unique_ptr<SteppedRun> run;
  std::string rgba;
};

Stepping& stepping() {
  static Stepping state;
  return state;
}

// `json_i` returned to the page, kept until the next call.
const char* returned(std::string json_i) {
  returned_text() = std::move(json_i);
  return returned_text().c_str();
}

// Runs `make_i` with the program's output set aside: the page has it from its own run.
template <typename Make>
void quietly(Make&& make_i) {
  Output output([](std::string_view) {}, false, {});
  OutputRedirect redirect(output);
  make_i();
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

// Reads the machine of the metafile's row as the program does, without running it, for
// stepping; returns {"status", "machine": its description, or null when it cannot run}.
// What the program writes of it is left out: the page's run of the program shows that.
EMSCRIPTEN_KEEPALIVE const char* web_step_load(const char* metafile_i) {
  using namespace tesselite;
  Stepping& state = stepping();
  state = Stepping{};
  MachineHandOver hand_over;
  int status = 0;
  quietly([&] {
    const char* const argv[] = {"tesselite", metafile_i};
    status = run_program(2, argv, &hand_over);
  });
  std::string json = "{\"status\":" + std::string(decimal(status).view()) + ",\"machine\":";
  if (hand_over.machine) {
    state.machine = std::make_unique<SteppedMachine>(std::move(hand_over));
    json += state.machine->description();
  } else {
    json += "null";
  }
  return returned(json + "}");
}

// Starts a run of the loaded machine on set `set_i` (from 0); returns its first view, or
// null when the set's words are not valid.
EMSCRIPTEN_KEEPALIVE const char* web_step_start(unsigned set_i) {
  using namespace tesselite;
  Stepping& state = stepping();
  if (!state.machine || set_i >= state.machine->sets()) return "null";
  quietly([&] { state.run = state.machine->start(set_i); });
  return returned(state.run ? state.run->view() : "null");
}

// Takes up at most `count_i` configurations, stopping before one in state `state_i`, one
// rule `rule_i` applies to, or configuration `configuration_i` (each -1 for none); returns
// {"breakpoint": 0 or 1, "view"}.
EMSCRIPTEN_KEEPALIVE const char* web_step(double count_i, int state_i, int rule_i,
                                          double configuration_i) {
  using namespace tesselite;
  Stepping& state = stepping();
  if (!state.run) return "null";
  Breakpoints breakpoints;
  if (state_i >= 0) breakpoints.state_ = std::uint32_t(state_i);
  if (rule_i >= 0) breakpoints.rule_ = std::uint32_t(rule_i);
  if (configuration_i >= 0) breakpoints.configuration_ = std::uint64_t(configuration_i);
  const bool stopped = state.run->step(std::uint64_t(count_i), breakpoints);
  return returned(std::string("{\"breakpoint\":") + (stopped ? "1" : "0") +
                  ",\"view\":" + state.run->view() + "}");
}

// The run from its start again up to configuration (or branch step) `number_i`.
EMSCRIPTEN_KEEPALIVE const char* web_step_go_to(double number_i) {
  tesselite::Stepping& state = tesselite::stepping();
  if (!state.run) return "null";
  state.run->go_to(std::uint64_t(number_i));
  return tesselite::returned(state.run->view());
}

// Follows one branch from the configuration shown (1) or takes the search up again (0).
EMSCRIPTEN_KEEPALIVE const char* web_step_follow(int on_i) {
  tesselite::Stepping& state = tesselite::stepping();
  if (!state.run) return "null";
  state.run->follow_branch(on_i != 0);
  return tesselite::returned(state.run->view());
}

// Along a branch: alternative `k_i` of the rule that applies.
EMSCRIPTEN_KEEPALIVE const char* web_step_choose(unsigned k_i) {
  tesselite::Stepping& state = tesselite::stepping();
  if (!state.run) return "null";
  state.run->choose(k_i);
  return tesselite::returned(state.run->view());
}

// The computation tree so far as DOT text; "" when none is kept.
EMSCRIPTEN_KEEPALIVE const char* web_step_tree() {
  tesselite::Stepping& state = tesselite::stepping();
  return tesselite::returned(state.run ? state.run->tree_dot() : "");
}

// The program's own whole run of the set: {"text", "verdict", "width", "height",
// "stepsPerRow"}, the space-time picture's RGBA bytes at web_step_picture().
EMSCRIPTEN_KEEPALIVE const char* web_step_finish() {
  using namespace tesselite;
  Stepping& state = stepping();
  if (!state.run) return "null";
  state.rgba.clear();
  const FinishedRun finished = state.run->finish([](const RunProgress& progress_i) {
    send_run_progress_to_page(double(progress_i.created_), double(progress_i.taken_up_),
                              double(progress_i.depth_));
  });
  const SpaceTime::Picture& picture = finished.picture;
  if (!picture.pixels_.empty()) {
    state.rgba = space_time_rgba(picture, state.machine->machine().compiled().is_blank_);
  }
  return returned("{\"text\":" + json_text(finished.text) +
                  ",\"verdict\":" + json_text(finished.verdict) +
                  ",\"width\":" + std::string(decimal(picture.width_).view()) +
                  ",\"height\":" + std::string(decimal(picture.height_).view()) +
                  ",\"stepsPerRow\":" + std::string(decimal(picture.steps_per_row_).view()) + "}");
}

EMSCRIPTEN_KEEPALIVE const char* web_step_picture() {
  return tesselite::stepping().rgba.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t web_step_picture_bytes() {
  return tesselite::stepping().rgba.size();
}

}  // extern "C"
