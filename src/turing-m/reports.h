#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "turing-m/computation.h"

// What every run writes after its trace, labelled with the long run label.

namespace tesselite {

void show_verdict(std::string_view label, std::string_view verdict_i);
void show_resource_report(std::string_view label, const RunResult& result_i,
                          bool nondeterministic_i, bool merge_i);
// The statistics table: how often each rule was applied, and the total.
void show_statistics(const std::vector<std::uint64_t>& transition_times_i);

}  // namespace tesselite
