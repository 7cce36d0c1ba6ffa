#pragma once

#include <charconv>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_row.h"

namespace tesselite {

// A tape symbol or a state name: bytes as stored in the input files.
using symbol_t = std::string;

// A text file as rows in file order; a row may be empty.
using FileData = std::vector<FileRow>;
// The rows of a file as read once and held by whoever needs them, the batch's file cache
// among them.
using SharedRows = std::shared_ptr<const FileData>;

// The reserved symbol that marks the head's start cell in an input word.
inline constexpr std::string_view HEAD_START_POSITION_POINTER_REDERVED_SYMBOL = "-";

// Formats a value in a string of its own: prefix, then the value padded to `width`
// with `fill` (on the right when `left`, else on the left); width <= 0 pads nothing.
template <typename T>
std::string to_text(const T& value, int width = -1, char fill = ' ', bool left = true,
                    std::string_view prefix = "") {
  std::string text(prefix);
  std::string value_text;
  if constexpr (std::integral<T>) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    value_text.assign(digits, result.ptr);
  } else {
    value_text = std::string_view(value);
  }
  const std::size_t padding = width > 0 && value_text.size() < std::size_t(width)
                                  ? std::size_t(width) - value_text.size()
                                  : 0;
  if (!left) text.append(padding, fill);
  text += value_text;
  if (left) text.append(padding, fill);
  return text;
}

}  // namespace tesselite
