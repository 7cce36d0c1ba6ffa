/*
 * Writes reports on a run to the program's output: a framed verdict, a block of resource figures,
 * and a table of counts by rule number with their total. The three functions do not call one
 * another and keep nothing between calls; what they show comes from their arguments. Column and
 * frame widths are computed from the texts themselves, partly at compile time.
 */
#include "turing-m/reports.h"

#include <algorithm>
#include <numeric>

#include "common/output.h"

namespace tesselite {

namespace {

// The figures of a resource report are right-aligned in this many characters.
constexpr std::size_t FIGURE__WIDTH = 10;

}  // namespace

void show_verdict(std::string_view label, std::string_view verdict_i) {
  constexpr std::string_view OPENING = "--- ";
  constexpr std::string_view RESULT = " Result : Input word(s) ";
  constexpr std::string_view CLOSING = " ---";
  // Summed from the very pieces printed between the two rules, so the frame fits any label: "A"
  // with "accepted" gives 4 + 1 + 24 + 8 + 4 = 41 hyphens. The margin of three blanks is not
  // counted.
  const std::size_t width =
      OPENING.size() + label.size() + RESULT.size() + verdict_i.size() + CLOSING.size();
  Output& o = out();
  const auto rule = [&o, width] {
    o << "   ";
    for (std::size_t i = 0; i < width; ++i) o << '-';
    o << line_end;
  };
  o << line_end;
  rule();
  o << "   " << OPENING << label << RESULT << verdict_i << CLOSING << line_end;
  rule();
  o << line_end;
}

void show_resource_report(std::string_view label, const RunResult& result_i,
                          bool nondeterministic_i, bool merge_i) {
  constexpr std::string_view TITLE = " Resource Report";
  // Each run writes one: its lines go straight out, with no text made for them.
  Output& o = out();
  o << "   " << label << TITLE << '\n' << "   ";
  for (std::size_t i = 0; i < label.size() + TITLE.size(); ++i) o << '-';
  o << '\n';
  const auto figure = [&o, &label](std::string_view caption, std::uint64_t value,
                                   std::string_view unit) {
    const Decimal digits = decimal(value);
    o << "   " << label << " * " << caption;
    // Counting up from the number of digits avoids an unsigned subtraction. 1234 gets six blanks;
    // a figure of more than ten digits gets none and is written whole, pushing its unit to the
    // right.
    for (std::size_t i = digits.size; i < FIGURE__WIDTH; ++i) o << ' ';
    o << digits.view() << unit << '\n';
  };
  figure("Input size    : ", result_i.input_size_, " symbols");
  figure("Output size   : ", result_i.output_size_, " symbols");
  figure("TM-Space used : ", result_i.space_used_, " cells");
  figure("TM-Time used  : ", result_i.time_used_,
         nondeterministic_i ? " (smart) transitions" : " transitions");
  if (merge_i) figure("Merged        : ", result_i.merged_, " configurations");
  o << line_end << line_end << line_end;
}

void show_statistics(const std::vector<std::uint64_t>& transition_times_i) {
  constexpr std::string_view text_statistics = "Statistics";
  constexpr std::string_view text_transition = "Transition";
  constexpr std::string_view text_rules = "Rules";
  constexpr std::string_view text_times = "Times";
  constexpr std::string_view text_total = "Total";
  constexpr std::string_view text_colon = ":";
  constexpr std::size_t name_width = std::max(text_statistics.size(), text_transition.size());
  // The 8 are the marks around a name, "--- " before it and " ---" after it.
  constexpr std::size_t inner_width = name_width + 8;
  // The 1 taken off is the colon between the columns: an inner width of 18 gives 17 / 2 = 8 on the
  // left and 18 - 8 - 1 = 9 on the right. Each column includes one blank after its text, hence the
  // fields of 7 and 8 in `row`.
  constexpr std::size_t the_size3 = (inner_width - 1) / 2;
  constexpr std::size_t the_size4 = inner_width - the_size3 - 1;
  static_assert(text_rules.size() < (the_size3 - 1));
  static_assert(text_times.size() < (the_size4 - 1));

  Output& o = out();
  const std::string_view margin = "\t      |";
  constexpr std::string_view equals_line = "==================";
  constexpr std::string_view hyphens_line = "------------------";
  // The two lines are literals, so a longer heading stops the build here until they are lengthened
  // to match.
  static_assert(equals_line.size() == inner_width && hyphens_line.size() == inner_width);
  const auto row = [&](std::string_view left, std::string_view right) {
    o << margin << right_field(left, the_size3 - 1) << ' ' << text_colon
      << right_field(right, the_size4 - 1) << ' ' << '|' << line_end;
  };
  o << margin << equals_line << '|' << line_end;
  o << margin << "--- " << left_field(text_statistics, name_width) << " ---|" << line_end;
  o << margin << "... " << left_field(text_transition, name_width) << " ...|" << line_end;
  o << margin << hyphens_line << '|' << line_end;
  row(text_rules, text_times);
  o << margin << hyphens_line << '|' << line_end;
  for (std::size_t i = 0; i < transition_times_i.size(); ++i) {
    // The index is the rule number, and rules with a count of zero get a row too. The views point
    // into temporaries that live until the call to `row` has returned.
    row(decimal(i).view(), decimal(transition_times_i[i]).view());
  }
  o << margin << hyphens_line << '|' << line_end;
  // The type of the starting value is the type of the sum: a plain 0 would add up in int.
  const std::uint64_t total =
      std::accumulate(transition_times_i.begin(), transition_times_i.end(), std::uint64_t(0));
  row(text_total, decimal(total).view());
  o << margin << equals_line << '|' << line_end;
}

}  // namespace tesselite
