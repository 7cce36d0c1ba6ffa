#pragma once

#include <string>
#include <string_view>

namespace tesselite {

// The label of a message line: rejected data, a remark, or a file that could not be opened.
enum class Severity { fatal, warning, open_failure };

// The text of one message line, without its line end: "[ source      , line ] LABEL : text".
// A text of several lines, separated by newlines, goes on in lines of 22 blanks and the
// next line of the text, under the label of a message from a source line below 1000.
std::string message_line(std::string_view source, int line, Severity severity,
                         std::string_view text);
// Writes one message line and a line end.
// Leaves right alignment in force on the output.
void write_message(std::string_view source, int line, Severity severity, std::string_view text);
// The same, after an empty line.
void write_message_after_blank_line(std::string_view source, int line, Severity severity,
                                    std::string_view text);

// The same, and the line also on standard error, for a fault that ends the program before
// its work begins, which the user must see wherever standard output goes.
void write_message_on_both_streams(std::string_view source, int line, Severity severity,
                                   std::string_view text);

// Starts a new record of fatal errors: what follows is why the work in hand is refused.
void mark_messages();
// The text of the first fatal error written since mark_messages(), all its lines; empty when
// none.
const std::string& first_fatal_message();

}  // namespace tesselite

// Each source unit that reports defines SOURCE_UNIT_NAME; the line is the reporting line.
#define REPORT(severity, text) \
  ::tesselite::write_message(SOURCE_UNIT_NAME, __LINE__, ::tesselite::Severity::severity, text)
#define REPORT_AFTER_BLANK_LINE(severity, text)                           \
  ::tesselite::write_message_after_blank_line(SOURCE_UNIT_NAME, __LINE__, \
                                              ::tesselite::Severity::severity, text)
#define REPORT_ON_BOTH_STREAMS(severity, text)                           \
  ::tesselite::write_message_on_both_streams(SOURCE_UNIT_NAME, __LINE__, \
                                             ::tesselite::Severity::severity, text)
