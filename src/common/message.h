#pragma once

#include <string>
#include <string_view>

namespace tesselite {

// The label of a message line: rejected data, a remark, or a file that could not be opened.
enum class Severity { fatal, warning, open_failure };

// Writes one message line: "[ source      , line ] LABEL : text" and a line end.
// Leaves right alignment in force on the output.
void write_message(std::string_view source, int line, Severity severity, std::string_view text);
// The same, after an empty line.
void write_message_after_blank_line(std::string_view source, int line, Severity severity,
                                    std::string_view text);

// Starts a new record of fatal errors: what follows is why the work in hand is refused.
void mark_messages();
// The text of the first fatal error written since mark_messages(); empty when none.
const std::string& first_fatal_message();

}  // namespace tesselite

// Each source unit that reports defines SOURCE_UNIT_NAME; the line is the reporting line.
#define REPORT(severity, text) \
  ::tesselite::write_message(SOURCE_UNIT_NAME, __LINE__, ::tesselite::Severity::severity, text)
#define REPORT_AFTER_BLANK_LINE(severity, text)                           \
  ::tesselite::write_message_after_blank_line(SOURCE_UNIT_NAME, __LINE__, \
                                              ::tesselite::Severity::severity, text)
