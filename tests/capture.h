#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "common/output.h"

// Collects what the code under test writes to standard output, starting from the
// output's initial alignment.
class CapturedOutput {
 public:
  CapturedOutput() { tesselite::out().capture_into(&text_); }
  ~CapturedOutput() { tesselite::out().capture_into(nullptr); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  const std::string& text() {
    tesselite::out().flush();
    return text_;
  }

 private:
  std::string text_;
};

// Replaces the line number of every message line with "###": it follows the source.
inline std::string mask_line_numbers(const std::string& text) {
  std::string masked;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, end - pos);
    if (line.rfind("[ ", 0) == 0 && line.size() > 17 && line[14] == ',') {
      const std::size_t close = line.find(" ] ", 15);
      if (close != std::string::npos) line.replace(15, close - 15, " ###");
    }
    masked += line;
    pos = end;
  }
  return masked;
}

// A pattern that matches `text` literally; a blank may also be missing or doubled, since
// an assertion text is the condition as written in the source.
inline std::string literally(std::string_view text) {
  std::string pattern;
  for (char c : text) {
    if (c == ' ') {
      pattern += " *";
      continue;
    }
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

namespace tesselite {
namespace {

// A case of a parameterised test that carries its own name.
template <typename Case>
concept NamedCase = requires(const Case& c) {
  { c.name } -> std::convertible_to<const char*>;
};

// Shows a case by its name, not by its bytes, where a failure names its parameter.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Names each test of a suite of named cases after its case, so that ctest lists it so.
struct CaseName {
  template <NamedCase Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& case_i) const {
    return case_i.param.name;
  }
};

// Names each test of a suite run from seeds after its seed: "seed_7".
struct SeedName {
  std::string operator()(const ::testing::TestParamInfo<std::uint32_t>& seed_i) const {
    return "seed_" + std::to_string(seed_i.param);
  }
};

}  // namespace
}  // namespace tesselite
