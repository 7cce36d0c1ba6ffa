#include "summary/summary.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>

#include "common/check.h"
#include "common/compat.h"
#include "common/error_text.h"
#include "common/output.h"
#include "common/output_file.h"
#include "common/run_limits.h"

namespace tesselite {

namespace {

// Set by the writer of the whole run when its file is standard output's: one fact of the
// process's descriptors, read by the writers of jobs as they open.
std::atomic<bool> summary_into_output = false;

// The verdict of an input-words set that did not run.
constexpr std::string_view VERDICT__INVALID = "INVALID";

// U+FFFD, in place of a piece of text that is not UTF-8.
constexpr std::string_view REPLACEMENT__CHARACTER = "\xef\xbf\xbd";

bool is_verdict(std::string_view text_i) {
  return text_i == "ACCEPTED" || text_i == "REJECTED" || text_i == "UNDECIDED";
}

// The bytes that a JSON string cannot hold as they are: control bytes, the quote, the
// backslash, and every byte above ASCII, which starts or continues a UTF-8 sequence.
constexpr std::array<bool, 256> SPECIAL__BYTES = [] {
  std::array<bool, 256> special{};
  for (std::size_t b = 0; b < 256; ++b) {
    special[b] = b < 0x20 || b == '"' || b == '\\' || b >= 0x7f;
  }
  return special;
}();

// The length of the well-formed UTF-8 sequence at the start of `text_i`, or 0 when
// there is none; then `piece_o` is the length of the piece that U+FFFD replaces: the
// longest start of a sequence, or one byte.
std::size_t utf8_sequence(std::string_view text_i, std::size_t& piece_o) {
  const auto byte = [&text_i](std::size_t i) { return static_cast<unsigned char>(text_i[i]); };
  const unsigned char lead = byte(0);
  // The continuation bytes a lead byte asks for, and the range of the first one, which
  // keeps out overlong forms, surrogates and code points above U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  if (lead >= 0xe0 && lead <= 0xef) length = 3;
  if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  if (lead == 0xe0) low = 0xa0;
  if (lead == 0xed) high = 0x9f;
  if (lead == 0xf0) low = 0x90;
  if (lead == 0xf4) high = 0x8f;
  piece_o = 1;
  if (length == 0) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text_i.size() || byte(i) < low || byte(i) > high) return 0;
    piece_o = i + 1;
    low = 0x80;
    high = 0xbf;
  }
  return length;
}

// The escape of a byte below 0x20 or of 0x7f: a short one where JSON has it.
std::string_view control_escape(unsigned char byte_i, std::array<char, 6>& room_o) {
  switch (byte_i) {
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  static constexpr char HEX__DIGITS[] = "0123456789abcdef";
  room_o = {'\\', 'u', '0', '0', HEX__DIGITS[byte_i >> 4], HEX__DIGITS[byte_i & 0xf]};
  return {room_o.data(), room_o.size()};
}

}  // namespace

SummaryWriter::~SummaryWriter() {
  if (output_.fd >= 0) ::close(output_.fd);
}

bool SummaryWriter::open(const std::string& file_name_i, SummaryWords words_i,
                         std::string& reason_o) {
  TM_ASSERT(!is_open());
  if (!open_named_output(file_name_i, output_, reason_o)) return false;
  summary_into_output.store(output_.standard_output, std::memory_order_relaxed);
  file_name_ = file_name_i;
  words_ = words_i;
  buffer_ = std::make_unique<char[]>(BUFFER__BYTES);
  used_ = 0;
  return true;
}

void SummaryWriter::open_into(std::function<void(std::string_view)> sink_i, SummaryWords words_i) {
  TM_ASSERT(!is_open());
  output_.standard_output = summary_into_output.load(std::memory_order_relaxed);
  sink_ = std::move(sink_i);
  words_ = words_i;
  buffer_ = std::make_unique<char[]>(BUFFER__BYTES);
  used_ = 0;
}

void SummaryWriter::write_lines(std::string_view text_i) {
  TM_ASSERT(is_open());
  write_buffer();
  write_out(text_i);
}

void SummaryWriter::write(const RunSummary& run_i) {
  TM_ASSERT(is_open());
  TM_ASSERT(is_verdict(run_i.verdict));
  TM_ASSERT(is_stop_reason_name(run_i.stopped_by));
  begin_set(run_i.set);
  key("verdict");
  string(run_i.verdict);
  key("stopped_by");
  string_or_null(run_i.stopped_by);
  key("configurations_created");
  number(run_i.configurations_created);
  key("configurations_taken_up");
  number(run_i.configurations_taken_up);
  if (run_i.configurations_merged) {
    key("configurations_merged");
    number(*run_i.configurations_merged);
  }
  key("time_used");
  number(run_i.time_used);
  key("input_size");
  number(run_i.input_size);
  key("output_size");
  number(run_i.output_size);
  key("space_used");
  number(run_i.space_used);
  key("rule_counts");
  numbers(run_i.rule_counts);
  key("final_state");
  string_or_null(run_i.final_state);
  key("output_non_blank_cells");
  numbers(run_i.output_non_blank_cells);
  if (words_ != SummaryWords::none) {
    key("output_words");
    words(run_i.output_words);
  }
  key("wall_seconds");
  real(run_i.wall_seconds);
  add_expectation(run_i.expected, run_i.met);
  end_object();
}

void SummaryWriter::write(const InvalidInputWords& invalid_i) {
  TM_ASSERT(is_open());
  begin_set(invalid_i.set);
  key("verdict");
  string(VERDICT__INVALID);
  key("message");
  string(invalid_i.message);
  add_expectation(invalid_i.expected, invalid_i.met);
  end_object();
}

void SummaryWriter::write(const RowFailure& row_i) {
  TM_ASSERT(is_open());
  TM_ASSERT(row_i.files != nullptr);
  key("machine");
  number(row_i.machine);
  add_files(*row_i.files);
  key("message");
  string(row_i.message);
  end_object();
}

void SummaryWriter::begin_set(const InputWordsSet& set_i) {
  TM_ASSERT(set_i.files != nullptr);
  key("machine");
  number(set_i.machine);
  key("deterministic");
  append(set_i.deterministic ? "true" : "false");
  add_files(*set_i.files);
  key("input_words_file");
  string(set_i.input_words_file);
  if (words_ == SummaryWords::all) {
    key("words");
    words(set_i.words);
  }
}

void SummaryWriter::add_expectation(std::string_view expected_i, bool met_i) {
  if (expected_i.empty()) return;
  TM_ASSERT(is_verdict(expected_i));
  key("expected");
  string(expected_i);
  key("met");
  append(met_i ? "true" : "false");
}

void SummaryWriter::add_files(const RowFiles& files_i) {
  key("description_file");
  string(files_i.description_file);
  key("states_file");
  string(files_i.states_file);
  key("alphabet_file");
  string(files_i.alphabet_file);
  key("transitions_file");
  string(files_i.transitions_file);
  key("input_words_files");
  append('[');
  for (std::size_t i = 0; i < files_i.input_words_files.size(); ++i) {
    if (i > 0) append(',');
    string(files_i.input_words_files[i]);
  }
  append(']');
}

void SummaryWriter::numbers(std::span<const std::uint64_t> values_i) {
  append('[');
  for (std::size_t i = 0; i < values_i.size(); ++i) {
    if (i > 0) append(',');
    number(values_i[i]);
  }
  append(']');
}

void SummaryWriter::string_or_null(std::string_view text_i) {
  if (text_i.empty()) {
    append("null");
  } else {
    string(text_i);
  }
}

void SummaryWriter::key(std::string_view name_i) {
  append(first_member_ ? '{' : ',');
  first_member_ = false;
  string(name_i);
  append(':');
}

void SummaryWriter::number(std::uint64_t value_i) {
  append(decimal(value_i).view());
}

void SummaryWriter::real(double value_i) {
  // The shortest text that reads back as the same value.
  char text[DOUBLE_TEXT__CHARS];
  append(std::string_view(text, shortest_double_text(value_i, text)));
}

void SummaryWriter::string(std::string_view text_i) {
  append('"');
  string_body(text_i);
  append('"');
}

void SummaryWriter::string_body(std::string_view text_i) {
  std::array<char, 6> room{};
  std::size_t plain = 0;  // the start of the bytes that go out as they are
  std::size_t i = 0;
  while (i < text_i.size()) {
    const auto byte = static_cast<unsigned char>(text_i[i]);
    if (!SPECIAL__BYTES[byte]) {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      std::size_t piece = 0;
      const std::size_t length = utf8_sequence(text_i.substr(i), piece);
      if (length > 0) {
        i += length;
        continue;
      }
      append(text_i.substr(plain, i - plain));
      append(REPLACEMENT__CHARACTER);
      i += piece;
    } else {
      append(text_i.substr(plain, i - plain));
      if (byte == '"' || byte == '\\') {
        append('\\');
        append(char(byte));
      } else {
        append(control_escape(byte, room));
      }
      ++i;
    }
    plain = i;
  }
  append(text_i.substr(plain));
}

void SummaryWriter::words(std::span<const FileRow> rows_i) {
  append('[');
  for (std::size_t r = 0; r < rows_i.size(); ++r) {
    if (r > 0) append(',');
    append('"');
    std::size_t blank = 0;  // 1 after the first symbol: the blank that goes before the next
    for (const std::string_view symbol : rows_i[r]) {
      // Most symbols are short and plain: they go with their blank straight into the buffer,
      // copied as they are checked; a symbol found not plain is written again below.
      if (symbol.size() + blank <= BUFFER__BYTES - used_) {
        char* to = buffer_.get() + used_;
        if (blank == 1) *to++ = ' ';
        bool plain = true;
        for (const char c : symbol) {
          plain &= !SPECIAL__BYTES[static_cast<unsigned char>(c)];
          *to++ = c;
        }
        if (plain) {
          used_ += blank + symbol.size();
          blank = 1;
          continue;
        }
      }
      if (blank == 1) append(' ');
      string_body(symbol);
      blank = 1;
    }
    append('"');
  }
  append(']');
}

void SummaryWriter::end_object() {
  append("}\n");
  first_member_ = true;
  write_buffer();
}

void SummaryWriter::append(std::string_view text_i) {
  if (text_i.size() > BUFFER__BYTES - used_) {
    write_buffer();
    // A text larger than the buffer goes out as it is, not copied.
    if (text_i.size() > BUFFER__BYTES) {
      write_out(text_i);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, text_i.data(), text_i.size());
  used_ += text_i.size();
}

void SummaryWriter::append(char c_i) {
  if (used_ == BUFFER__BYTES) write_buffer();
  buffer_[used_++] = c_i;
}

void SummaryWriter::write_buffer() {
  write_out(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

void SummaryWriter::write_out(std::string_view text_i) {
  if (sink_ && !output_.standard_output) {
    if (!text_i.empty()) sink_(text_i);
    return;
  }
  write_named_output(output_, text_i, file_name_);
}

}  // namespace tesselite
