#include "common/file_row.h"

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
  TM_ASSERT(field_i.size() <= FILE_ROW__MAX_BYTES - text_.size());
  text_ += field_i;
  ends_.push_back(std::uint32_t(text_.size()));
}

FileRow::const_iterator FileRow::erase(const_iterator position_i) {
  const std::size_t i = position_i.index();
  TM_ASSERT(i < size());
  const std::size_t start = begin_of(i);
  const std::uint32_t length = ends_[i] - std::uint32_t(start);
  text_.erase(start, length);
  ends_.erase(ends_.begin() + std::ptrdiff_t(i));
  for (std::size_t k = i; k < ends_.size(); ++k) ends_[k] -= length;
  return begin() + std::ptrdiff_t(i);
}

FileRow::const_iterator FileRow::insert(const_iterator position_i, std::string_view field_i) {
  const std::size_t i = position_i.index();
  TM_ASSERT(i <= size());
  TM_ASSERT(field_i.size() <= FILE_ROW__MAX_BYTES - text_.size());
  const std::size_t start = begin_of(i);
  const std::uint32_t length = std::uint32_t(field_i.size());
  text_.insert(start, field_i);
  ends_.insert(ends_.begin() + std::ptrdiff_t(i), std::uint32_t(start) + length);
  for (std::size_t k = i + 1; k < ends_.size(); ++k) ends_[k] += length;
  return begin() + std::ptrdiff_t(i);
}

std::vector<std::string> FileRow::strings() const {
  return std::vector<std::string>(begin(), end());
}

}  // namespace tesselite
