#pragma once

#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tesselite {

// How every thread of the program starts. A thread that the system cannot start (it has no
// threads left, or no memory for a stack) is done without: its work goes to the threads that
// started, or to the caller's own thread when none did. The program never fails for it, and
// its output is what it would be on one thread.

// Starts `thread_o` running `body_i`; false when the system cannot start it.
template <typename Body>
bool start_thread(std::thread& thread_o, Body&& body_i) {
  try {
    thread_o = std::thread(std::forward<Body>(body_i));
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    // The thread's state is allocated before it starts.
    return false;
  }
}

// Up to `count_i` threads, the k-th of them running body_i(k), which they share: those the
// system could start, in order, starting none after the first it could not.
std::vector<std::thread> start_threads(unsigned count_i, std::function<void(unsigned)> body_i);

}  // namespace tesselite
