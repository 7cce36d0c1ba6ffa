/*
 * Shares numbered tasks between helper threads and the calling thread while results are taken in
 * order. Both sides claim the next number under mutex_, release it while working, then mark the
 * task ended; run takes a result only once its mark is set.
 */
#include "threads/ordered_tasks.h"

#include <algorithm>
#include <system_error>

#include "threads/processors.h"

namespace tesselite {

OrderedTasks::OrderedTasks(unsigned threads_i) {
  for (unsigned w = 1; w < threads_i; ++w) {
    try {
      helpers_.emplace_back([this, w] {
        run_on_every_processor();
        serve(w);
      });
    } catch (const std::system_error&) {
      // Fewer helpers do the same work, only slower.
      break;
    }
  }
}

OrderedTasks::~OrderedTasks() {
  {
    // Set under the mutex so that a helper cannot find the flag unset, miss the notification and
    // then sleep for good.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  startable_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void OrderedTasks::serve(unsigned worker_i) {
  std::unique_lock lock(mutex_);
  for (;;) {
    startable_.wait(lock, [this] { return stopping_ || startable(); });
    if (stopping_) return;
    const std::size_t task = next_++;
    ++running_;
    // The reference stays valid after the unlock: running_ already counts this task, and run waits
    // for zero before it returns.
    const auto& work = *work_;
    lock.unlock();
    work(task, worker_i);
    lock.lock();
    ended_[task] = 1;
    --running_;
    finished_.notify_one();
  }
}

void OrderedTasks::run(std::size_t count_i, std::size_t ahead_i, bool short_tasks_i,
                       const std::function<void(std::size_t, unsigned)>& work_i,
                       const std::function<bool(std::size_t)>& take_i) {
  std::unique_lock lock(mutex_);
  work_ = &work_i;
  count_ = count_i;
  next_ = 0;
  limit_ = ahead_i;
  running_ = 0;
  ended_.assign(count_i, 0);
  startable_.notify_all();
  for (std::size_t t = 0; t < count_i; ++t) {
    while (ended_[t] == 0) {
      if (startable() && (next_ == t || short_tasks_i)) {
        // The caller works rather than waits.
        const std::size_t task = next_++;
        ++running_;
        lock.unlock();
        work_i(task, 0);
        lock.lock();
        ended_[task] = 1;
        --running_;
      } else {
        finished_.wait(lock);
      }
    }
    lock.unlock();
    const bool more = take_i(t);
    lock.lock();
    if (!more) break;
    // The window moves by one: with ahead_i 2, taking task 0 raises limit_ from 2 to 3, so one
    // wake-up is enough.
    limit_ = t + 1 + ahead_i;
    startable_.notify_one();
  }
  // No further task starts; the helpers leave the work before run returns.
  limit_ = 0;
  finished_.wait(lock, [this] { return running_ == 0; });
  work_ = nullptr;
}

}  // namespace tesselite
