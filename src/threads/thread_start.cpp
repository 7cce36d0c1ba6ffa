/*
 * Allocates the list and the shared body first, then starts the threads one by one until one
 * fails.
 */
#include "threads/thread_start.h"

#include <memory>

namespace tesselite {

std::vector<std::thread> start_threads(unsigned count_i, std::function<void(unsigned)> body_i) {
  std::vector<std::thread> threads;
  std::shared_ptr<const std::function<void(unsigned)>> body;
  try {
    // Room made now keeps push_back from throwing while a thread already runs, whose destruction
    // unjoined would end the program.
    threads.reserve(count_i);
    body = std::make_shared<const std::function<void(unsigned)>>(std::move(body_i));
  } catch (const std::bad_alloc&) {
    return threads;
  }
  for (unsigned k = 0; k < count_i; ++k) {
    std::thread thread;
    if (!start_thread(thread, [body, k] { (*body)(k); })) break;
    threads.push_back(std::move(thread));
  }
  return threads;
}

}  // namespace tesselite
