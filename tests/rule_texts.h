#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "rules/rules.h"

// Machines for tests, written as short texts.

// The whitespace-separated fields of `text`.
inline std::vector<std::string> fields_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// The whitespace-separated fields of `text` as one row of a file.
inline tesselite::FileRow row_of(const std::string& text) {
  const std::vector<std::string> fields = fields_of(text);
  return tesselite::FileRow(fields.begin(), fields.end());
}

// One text per alternative, "state symbols... -> next (symbol shift)...", for example
// "q0 a b -> q1 x R y L" for two tapes. Alternatives of one left-hand side keep their order.
inline tesselite::Transitions transitions_of(const std::vector<std::string>& rules) {
  tesselite::Transitions transitions;
  for (const std::string& rule : rules) {
    const std::vector<std::string> fields = fields_of(rule);
    const auto arrow = std::find(fields.begin(), fields.end(), "->");
    std::vector<tesselite::SymbolAndShift> writes;
    for (auto field = arrow + 2; field + 1 < fields.end(); field += 2) {
      writes.emplace_back(*field, *(field + 1));
    }
    transitions[tesselite::CurSituation(fields[0], {fields.begin() + 1, arrow})].push_back(
        tesselite::NextSituation(*(arrow + 1), writes));
  }
  return transitions;
}
