#pragma once

// What the program takes from the standard library that an older library (the WebAssembly
// toolchain's libc++ 14) lacks, written once; where the library has it, it is used as it is.

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

namespace tesselite {

// Whether the program may start threads: a WebAssembly build has one, and runs its jobs and
// the threads of a run on it, with the same output.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool THREADS__AVAILABLE = false;
#else
inline constexpr bool THREADS__AVAILABLE = true;
#endif

// An array of `size_i` elements left uninitialised, as std::make_unique_for_overwrite makes it.
template <typename T>
requires std::is_unbounded_array_v<T> std::unique_ptr<T> make_unique_for_overwrite(
    std::size_t size_i) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<T>(size_i);
#else
  return std::unique_ptr<T>(new std::remove_extent_t<T>[size_i]);
#endif
}

// Room for the shortest text of every double.
inline constexpr std::size_t DOUBLE_TEXT__CHARS = 32;

// Writes the shortest text that reads back as `value_i` into `text_o` and returns its length,
// in the form std::to_chars(first, last, value) gives: the fewest significant digits, in the
// shorter of the fixed and the scientific notation, fixed on a tie. Finite values only.
inline std::size_t shortest_double_text_by_printf(double value_i,
                                                  char (&text_o)[DOUBLE_TEXT__CHARS]) {
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(text_o, sizeof text_o, "%.*e", digits - 1, value_i);
    if (std::strtod(text_o, nullptr) == value_i) break;
  }
  std::snprintf(text_o, sizeof text_o, "%.*e", digits - 1, value_i);
  const std::size_t scientific_size = std::strlen(text_o);
  const int exponent = std::atoi(std::strchr(text_o, 'e') + 1);
  const int decimals = digits - 1 - exponent;
  // A fixed text as long as the scientific one is still the one chosen.
  char fixed[DOUBLE_TEXT__CHARS];
  const int fixed_size =
      std::snprintf(fixed, sizeof fixed, "%.*f", decimals > 0 ? decimals : 0, value_i);
  if (fixed_size < 0 || std::size_t(fixed_size) > scientific_size) return scientific_size;
  std::memcpy(text_o, fixed, std::size_t(fixed_size) + 1);
  return std::size_t(fixed_size);
}

inline std::size_t shortest_double_text(double value_i, char (&text_o)[DOUBLE_TEXT__CHARS]) {
#if defined(__cpp_lib_to_chars)
  return std::size_t(std::to_chars(text_o, text_o + sizeof text_o, value_i).ptr - text_o);
#else
  return shortest_double_text_by_printf(value_i, text_o);
#endif
}

}  // namespace tesselite
