#pragma once

#include <string_view>

namespace tesselite {

// Prints the START banner when constructed and the FINISH banner when destroyed;
// the program has exactly one, as a global object.
class StartFinishBanner {
 public:
  StartFinishBanner();
  ~StartFinishBanner();
  StartFinishBanner(const StartFinishBanner&) = delete;
  StartFinishBanner& operator=(const StartFinishBanner&) = delete;
};

// Prints the framed banner with `word` ("START" or "FINISH") and the local date and time.
void show_banner(std::string_view word);

}  // namespace tesselite
