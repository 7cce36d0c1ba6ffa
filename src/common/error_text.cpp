#include "common/error_text.h"

#include <string.h>

namespace tesselite {
namespace {

// strerror_r has two forms, chosen by the C library's feature macros. The XSI one returns 0
// and fills the buffer; the GNU one returns the text, which may be a constant of its own.
[[maybe_unused]] const char* text_of(int result_i, const char* buffer_i) {
  return result_i == 0 ? buffer_i : nullptr;
}
[[maybe_unused]] const char* text_of(const char* result_i, const char*) {
  return result_i;
}

}  // namespace

std::string error_text(int error_number_i) {
  // Longer than any text the C library has for an error number.
  char buffer[256] = {};
  const char* text = text_of(strerror_r(error_number_i, buffer, sizeof buffer), buffer);
  // The XSI form refuses an unknown number, for which strerror writes this.
  if (text == nullptr) return "Unknown error " + std::to_string(error_number_i);
  return text;
}

}  // namespace tesselite
