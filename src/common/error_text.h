#pragma once

#include <string>

namespace tesselite {

// The text of an errno value, as strerror writes it ("No such file or directory"), safe on
// any thread: strerror may return a buffer that every thread shares.
std::string error_text(int error_number_i);

}  // namespace tesselite
