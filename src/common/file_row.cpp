/*
 * Keeps the fields of a row packed end to end in one string, beside a list of end offsets that is
 * the sole record of where each field stops. Editing a row therefore changes the text and the
 * offsets together, moving every later offset by the length added or removed. Splitting a raw line
 * takes one of two paths by its length: short lines go through stack buffers in one pass, longer
 * ones are measured first and then filled. Listing runs the other way, copying fields out until
 * one no longer fits and returning counts from which the caller resumes.
 */
#include "common/file_row.h"

#include <cstring>

#include "common/check.h"

namespace tesselite {

namespace {

// Offsets are 32-bit; the file reader's line limit keeps every row far below this.
constexpr std::size_t FILE_ROW__MAX_BYTES = UINT32_MAX;

}  // namespace

FileRow::FileRow(std::initializer_list<std::string_view> fields_i) {
  for (std::string_view field : fields_i) push_back(field);
}

void FileRow::reserve(std::size_t fields_i, std::size_t bytes_i) {
  ends_.reserve(fields_i);
  text_.reserve(bytes_i);
}

void FileRow::push_back(std::string_view field_i) {
  // Compared by subtraction, since the text never exceeds the maximum and so the difference cannot
  // wrap as a sum could.
  TM_ASSERT(field_i.size() <= FILE_ROW__MAX_BYTES - text_.size());
  text_ += field_i;
  ends_.push_back(std::uint32_t(text_.size()));
}

FileRow::const_iterator FileRow::erase(const_iterator position_i) {
  const std::size_t i = position_i.index();
  TM_ASSERT(i < size());
  // Start and length come from the old offsets, so both are read before the list changes. Erasing
  // "bc" from "a", "bc", "d" with ends 1, 3, 4 gives start 1 and length 2, leaving the text "ad"
  // and the ends 1, 2.
  const std::size_t start = begin_of(i);
  const std::uint32_t length = ends_[i] - std::uint32_t(start);
  text_.erase(start, length);
  ends_.erase(ends_.begin() + std::ptrdiff_t(i));
  for (std::size_t k = i; k < ends_.size(); ++k) ends_[k] -= length;
  return begin() + std::ptrdiff_t(i);
}

FileRow::const_iterator FileRow::insert(const_iterator position_i, std::string_view field_i) {
  const std::size_t i = position_i.index();
  // The position may be end(), which appends; erase() needs a field that exists.
  TM_ASSERT(i <= size());
  TM_ASSERT(field_i.size() <= FILE_ROW__MAX_BYTES - text_.size());
  const std::size_t start = begin_of(i);
  const std::uint32_t length = std::uint32_t(field_i.size());
  text_.insert(start, field_i);
  ends_.insert(ends_.begin() + std::ptrdiff_t(i), std::uint32_t(start) + length);
  // The new field's own end is already final, so the shift starts one past it.
  for (std::size_t k = i + 1; k < ends_.size(); ++k) ends_[k] += length;
  return begin() + std::ptrdiff_t(i);
}

FileRow FileRow::of_line(std::string_view line_i, const bool (&is_separator_i)[256],
                         void (*between_blocks_i)()) {
  // A short line returns here without a call to between_blocks_i.
  if (line_i.size() <= SHORT_LINE__BYTES) return of_short_line(line_i, is_separator_i);
  const auto separator = [&is_separator_i](char c) { return is_separator_i[(unsigned char)c]; };
  // Calls `visit` with each block of the line in turn, and between_blocks_i after each.
  const auto for_each_block = [&line_i, between_blocks_i](auto visit) {
    for (std::size_t start = 0; start < line_i.size(); start += LINE_BLOCK__BYTES) {
      visit(line_i.substr(start, LINE_BLOCK__BYTES));
      if (between_blocks_i != nullptr) between_blocks_i();
    }
  };
  std::size_t fields = 0;
  std::size_t bytes = 0;
  // Lives outside the blocks, so that a field cut by a block's edge is still counted once, at its
  // first byte.
  bool in_field = false;
  for_each_block([&](std::string_view block_i) {
    for (const char c : block_i) {
      const bool field_byte = !separator(c);
      fields += field_byte && !in_field;
      bytes += field_byte;
      in_field = field_byte;
    }
  });
  TM_ASSERT(bytes <= FILE_ROW__MAX_BYTES && "the reader's line bound is far below");
  FileRow row;
  row.text_.resize(bytes);
  row.ends_.resize(fields);
  char* text = row.text_.data();
  std::uint32_t* ends = row.ends_.data();
  std::uint32_t end = 0;
  in_field = false;
  for_each_block([&](std::string_view block_i) {
    for (const char c : block_i) {
      const bool field_byte = !separator(c);
      if (field_byte) text[end++] = c;
      // An end is stored at the separator after a field, whereas the first pass counted the field
      // at its start; both passes find the same fields, so the list is filled exactly.
      if (in_field && !field_byte) *ends++ = end;
      in_field = field_byte;
    }
  });
  // A field that runs to the end of the line has no separator to close it.
  if (in_field) *ends++ = end;
  return row;
}

FileRow FileRow::of_short_line(std::string_view line_i, const bool (&is_separator_i)[256]) {
  // One pass into room on the stack, every byte stored and kept only if it is a field's, every
  // field's end stored and kept only where a field ends: no branch a byte.
  char text[SHORT_LINE__BYTES];
  // Fields need a separator between them, so 256 bytes hold at most 128; the extra slot takes the
  // store made after the last field has been closed.
  std::uint32_t ends[SHORT_LINE__BYTES / 2 + 1];
  std::uint32_t bytes = 0;
  std::size_t fields = 0;
  bool in_field = false;
  for (const char c : line_i) {
    const bool field_byte = !is_separator_i[(unsigned char)c];
    // A separator's byte is overwritten by the next one kept. For "ab c" the blank lands at index
    // 2, 'c' replaces it, and the result is the text "abc" with ends 2, 3.
    text[bytes] = c;
    bytes += field_byte;
    ends[fields] = bytes;
    fields += in_field && !field_byte;
    in_field = field_byte;
  }
  ends[fields] = bytes;
  fields += in_field;
  FileRow row;
  row.text_.assign(text, bytes);
  row.ends_.assign(ends, ends + fields);
  return row;
}

bool FileRow::all_fields_of_size(std::size_t size_i) const {
  // Equal totals are necessary but not enough: lengths 1 and 3 also sum to twice 2, hence the
  // loop. An empty row passes for any size.
  if (text_.size() != size_i * ends_.size()) return false;
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    if (ends_[i] - begin_of(i) != size_i) return false;
  }
  return true;
}

namespace {

// Copies `length_i` bytes: most fields are a few bytes, and a call to memcpy
// would cost more than copying them. Two copies of a fixed size that overlap cover a field of
// up to twice that size.
inline void copy_short(char* out_o, const char* in_i, std::size_t length_i) {
  if (length_i >= 8 && length_i <= 16) {
    // For 11 bytes the two copies cover 0 to 7 and 3 to 10.
    std::memcpy(out_o, in_i, 8);
    std::memcpy(out_o + length_i - 8, in_i + length_i - 8, 8);
  } else if (length_i >= 4 && length_i < 8) {
    std::memcpy(out_o, in_i, 4);
    std::memcpy(out_o + length_i - 4, in_i + length_i - 4, 4);
  } else if (length_i == 0) {
    return;
  } else if (length_i < 4) {
    // First, middle and last byte coincide where needed: length 1 writes index 0 three times,
    // length 2 writes 0, 1, 1.
    out_o[0] = in_i[0];
    out_o[length_i / 2] = in_i[length_i / 2];
    out_o[length_i - 1] = in_i[length_i - 1];
  } else {
    std::memcpy(out_o, in_i, length_i);
  }
}

}  // namespace

FileRow::Listed FileRow::list_into(std::size_t first_i, char* out_o, std::size_t size_i) const {
  const char* const text = text_.data();
  std::size_t begin = begin_of(first_i);
  std::size_t i = first_i;
  std::size_t written = 0;
  for (; i < ends_.size(); ++i) {
    const std::size_t length = ends_[i] - begin;
    // The extra byte is for the blank. Zero fields returned before the row's end means that the
    // next one needs more room than was offered.
    if (length + 1 > size_i - written) break;
    copy_short(out_o + written, text + begin, length);
    written += length;
    out_o[written++] = ' ';
    begin = ends_[i];
  }
  return {i - first_i, written};
}

std::vector<std::string> FileRow::strings() const {
  return std::vector<std::string>(begin(), end());
}

}  // namespace tesselite
