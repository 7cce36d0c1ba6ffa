#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tesselite {

// Threads started ahead of the work they are to share, so that they are up when it comes: a
// new thread may take a millisecond or more to get a processor and to make its heap, time
// that the program spends meanwhile on what comes first (reading its input). They run the
// batches given to run(), one at a time, each on every thread, and end with the object.
//
// When there are as many threads as processors the program may use, each keeps to one of
// them: a thread woken onto a processor another one holds may wait a scheduler tick there
// while processors stay idle, and a thread that waits holds up every job whose text comes
// after its own.
//
// A thread that the system cannot start is done without (threads/thread_start.h): the
// batches run on those that started, or on the caller's thread when none did.
class JobThreads {
 public:
  // Up to `count_i` threads, which block the signals in `blocked_signals_i` so that another
  // thread receives them.
  JobThreads(unsigned count_i, const std::vector<int>& blocked_signals_i);
  // Waits for the threads to end: after a batch returns, at once.
  ~JobThreads();
  JobThreads(const JobThreads&) = delete;
  JobThreads& operator=(const JobThreads&) = delete;

  // The threads that started, once every start has been tried; 0 when none could be.
  unsigned size() const;
  // The threads that run a batch: those that started, or the caller alone.
  unsigned workers() const { return std::max(size(), 1u); }
  // Runs `work_i` on every thread at once, or on the caller's when none started; returns
  // when each is done with it.
  void run(const std::function<void()>& work_i);

 private:
  // Starts thread `j_i`, which runs serve(j_i); when it cannot be started, starts the threads
  // that it would have started.
  void start(std::size_t j_i);
  void start_children(std::size_t j_i);
  void serve(std::size_t j_i);

  // A thread's handle is set by the thread that started it, before the start counts as
  // tried; one that could not be started is never joinable.
  std::vector<std::thread> threads_;
  // By thread, the processor it keeps to; empty when they move freely.
  std::vector<int> processors_;
  // The batches given so far: one more wakes every thread at once.
  std::atomic<std::uint32_t> batches_{0};
  // The threads not yet done with the batch in hand: the last one wakes the caller.
  std::atomic<std::uint32_t> busy_{0};
  // The starts not yet tried, and the threads started so far.
  std::atomic<std::uint32_t> untried_;
  std::atomic<std::uint32_t> started_{0};
  // The batch in hand; none tells the threads to end.
  const std::function<void()>* work_ = nullptr;
};

}  // namespace tesselite
