#pragma once

// Internal invariants stay checked in every build. A failed check first flushes
// everything written to standard output, then ends the program with its text.
#define TM_ASSERT(condition)          \
  ((condition) ? static_cast<void>(0) \
               : ::tesselite::assertion_failed(#condition, TM_FILE_NAME, __LINE__))

#ifdef __FILE_NAME__
#define TM_FILE_NAME __FILE_NAME__
#else
#define TM_FILE_NAME __FILE__
#endif

namespace tesselite {

[[noreturn]] void assertion_failed(const char* condition, const char* file, int line);

}  // namespace tesselite
