/*
 * Writes the rows of marks that open and close a framed help text, both behind the same margin.
 */
#include "help/frame.h"

#include "common/margins.h"
#include "common/output.h"

namespace tesselite::help_frame {

std::string frame_line(std::string_view title_i, char mark_i) {
  // Each side adds ten marks and one blank, so a five-letter title gives 5 + 2 * 11 = 27 marks.
  return std::string(title_i.size() + 2 * (MARKS_PER_SIDE + 1), mark_i);
}

void show_header(std::string_view title_i, char mark_i) {
  const std::string marks(MARKS_PER_SIDE, mark_i);
  out() << line_end << MARGIN__3 << marks << ' ' << title_i << ' ' << marks << line_end;
}

void show_closing(std::string_view title_i, char mark_i) {
  out() << MARGIN__3 << frame_line(title_i, mark_i) << line_end;
}

}  // namespace tesselite::help_frame
