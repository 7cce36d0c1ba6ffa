#include "summary/summary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/check.h"
#include "common/output.h"

namespace tesselite {

namespace {

// Keeps the members in the order the README documents them.
using Json = nlohmann::ordered_json;

// The verdict of an input-words set that did not run.
constexpr std::string_view VERDICT__INVALID = "INVALID";

bool is_verdict(std::string_view text_i) {
  return text_i == "ACCEPTED" || text_i == "REJECTED" || text_i == "UNDECIDED";
}

bool is_stop(std::string_view text_i) {
  return text_i.empty() || text_i == "configurations" || text_i == "memory" ||
         text_i == "interruption";
}

void add_files(const RowFiles& files_i, Json& object_io) {
  object_io["description_file"] = files_i.description_file;
  object_io["states_file"] = files_i.states_file;
  object_io["alphabet_file"] = files_i.alphabet_file;
  object_io["transitions_file"] = files_i.transitions_file;
  object_io["input_words_files"] = files_i.input_words_files;
}

// The members that open the object of every input-words set, run or not.
Json set_object(const InputWordsSet& set_i) {
  Json object;
  object["machine"] = set_i.machine;
  object["deterministic"] = set_i.deterministic;
  add_files(set_i.files, object);
  object["input_words_file"] = set_i.input_words_file;
  object["words"] = set_i.words;
  return object;
}

// The members of a run that has an expectation.
void add_expectation(const std::string& expected_i, bool met_i, Json& object_io) {
  if (expected_i.empty()) return;
  TM_ASSERT(is_verdict(expected_i));
  object_io["expected"] = expected_i;
  object_io["met"] = met_i;
}

std::string line_of(const Json& object_i) {
  std::string line = object_i.dump(-1, ' ', false, Json::error_handler_t::replace);
  line += '\n';
  return line;
}

}  // namespace

SummaryWriter::~SummaryWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool SummaryWriter::open(const std::string& file_name_i, std::string& reason_o) {
  TM_ASSERT(fd_ < 0);
  fd_ = ::open(file_name_i.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    reason_o = std::strerror(errno);
    return false;
  }
  file_name_ = file_name_i;
  return true;
}

void SummaryWriter::write(const RunSummary& run_i) {
  TM_ASSERT(is_verdict(run_i.verdict));
  TM_ASSERT(is_stop(run_i.stopped_by));
  Json object = set_object(run_i.set);
  object["verdict"] = run_i.verdict;
  object["stopped_by"] = run_i.stopped_by.empty() ? Json() : Json(run_i.stopped_by);
  object["configurations_created"] = run_i.configurations_created;
  object["configurations_taken_up"] = run_i.configurations_taken_up;
  object["time_used"] = run_i.time_used;
  object["input_size"] = run_i.input_size;
  object["output_size"] = run_i.output_size;
  object["space_used"] = run_i.space_used;
  object["rule_counts"] = run_i.rule_counts;
  object["output_words"] = run_i.output_words;
  object["wall_seconds"] = run_i.wall_seconds;
  add_expectation(run_i.expected, run_i.met, object);
  write_line(line_of(object));
}

void SummaryWriter::write(const InvalidInputWords& invalid_i) {
  Json object = set_object(invalid_i.set);
  object["verdict"] = VERDICT__INVALID;
  object["message"] = invalid_i.message;
  add_expectation(invalid_i.expected, invalid_i.met, object);
  write_line(line_of(object));
}

void SummaryWriter::write(const RowFailure& row_i) {
  Json object;
  object["machine"] = row_i.machine;
  add_files(row_i.files, object);
  object["message"] = row_i.message;
  write_line(line_of(object));
}

void SummaryWriter::write_line(const std::string& line_i) {
  TM_ASSERT(is_open());
  std::string_view rest = line_i;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail_on_write_error(file_name_, errno);
    }
    rest.remove_prefix(std::size_t(written));
  }
}

}  // namespace tesselite
