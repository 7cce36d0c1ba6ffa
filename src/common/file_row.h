#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesselite {

// One line of a text file: its non-empty, whitespace-free fields in line order. The fields
// sit in one text, each found by its end offset, so that a row of many short fields (a long
// input word) costs a few bytes per field rather than a string each. Offsets are 32-bit: a
// row is bounded by the file reader's line limit, far below 4 GiB.
// Intentionally copyable.
class FileRow {
 public:
  class const_iterator;
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  FileRow() = default;
  FileRow(std::initializer_list<std::string_view> fields_i);
  template <std::input_iterator It>
  FileRow(It first_i, It last_i) {
    for (; first_i != last_i; ++first_i) push_back(*first_i);
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The bytes of all its fields.
  std::size_t bytes() const { return text_.size(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_).substr(begin_of(i), ends_[i] - begin_of(i));
  }
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const;
  const_iterator end() const;

  // Room for `fields_i` fields of `bytes_i` bytes in all, so that filling the row
  // allocates once.
  void reserve(std::size_t fields_i, std::size_t bytes_i);
  void push_back(std::string_view field_i);
  // Both return an iterator to the field after the one erased, or to the one inserted.
  const_iterator erase(const_iterator position_i);
  const_iterator insert(const_iterator position_i, std::string_view field_i);

  // The fields as strings of their own, for the few users that keep a short row so.
  std::vector<std::string> strings() const;

  // The fields of `line_i`: its runs of bytes that are no separators, `is_separator_i`
  // holding true at each separator byte's value. Two passes: the row is sized once. A long
  // line calls `between_blocks_i`, when given, after each block of LINE_BLOCK__BYTES in
  // either pass (the reader looks for a signal there).
  static FileRow of_line(std::string_view line_i, const bool (&is_separator_i)[256],
                         void (*between_blocks_i)() = nullptr);
  static constexpr std::size_t LINE_BLOCK__BYTES = std::size_t(1) << 22;
  // Lines up to this long, most of those of a machine's files, are split in one pass.
  static constexpr std::size_t SHORT_LINE__BYTES = 256;

  // Whether every field is `size_i` bytes long.
  bool all_fields_of_size(std::size_t size_i) const;

  // How much of a row list_into() wrote.
  struct Listed {
    std::size_t fields;
    std::size_t bytes;
  };
  // Writes the fields from `first_i` on, each followed by a blank, as a listing shows a
  // row, into the `size_i` bytes at `out_o`, as many whole fields as fit.
  Listed list_into(std::size_t first_i, char* out_o, std::size_t size_i) const;

  // One text and one offset list stand for one sequence of fields, so members compare.
  friend bool operator==(const FileRow&, const FileRow&) = default;

 private:
  std::size_t begin_of(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
  static FileRow of_short_line(std::string_view line_i, const bool (&is_separator_i)[256]);

  std::string text_;
  // ends_[i] is the offset in text_ just past field i; field i starts where field i - 1 ends.
  std::vector<std::uint32_t> ends_;
};

// Walks the fields of a row, each seen as a view into the row's text.
class FileRow::const_iterator {
 public:
  using iterator_concept = std::random_access_iterator_tag;
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using reference = std::string_view;

  const_iterator() = default;
  const_iterator(const FileRow* row_i, difference_type index_i) : row_(row_i), index_(index_i) {}

  std::string_view operator*() const { return (*row_)[std::size_t(index_)]; }
  std::string_view operator[](difference_type n) const { return *(*this + n); }
  const_iterator& operator++() { return *this += 1; }
  const_iterator operator++(int) { return std::exchange(*this, *this + 1); }
  const_iterator& operator--() { return *this -= 1; }
  const_iterator operator--(int) { return std::exchange(*this, *this - 1); }
  const_iterator& operator+=(difference_type n) {
    index_ += n;
    return *this;
  }
  const_iterator& operator-=(difference_type n) { return *this += -n; }
  friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
  friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
  friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const_iterator a, const_iterator b) {
    return a.index_ - b.index_;
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) {
    return a.index_ == b.index_;
  }
  friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
    return a.index_ <=> b.index_;
  }

  std::size_t index() const { return std::size_t(index_); }

 private:
  const FileRow* row_ = nullptr;
  difference_type index_ = 0;
};

inline FileRow::const_iterator FileRow::begin() const {
  return const_iterator(this, 0);
}
inline FileRow::const_iterator FileRow::end() const {
  return const_iterator(this, std::ptrdiff_t(size()));
}

static_assert(std::random_access_iterator<FileRow::const_iterator>);

}  // namespace tesselite
