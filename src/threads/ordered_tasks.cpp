/*
 * Hands out task numbers under one mutex. The caller in run and the helpers in serve both claim
 * the next number through work_next, and each result the caller takes moves limit_, the end of the
 * window of startable tasks, one further.
 */
#include "threads/ordered_tasks.h"

#include "threads/processors.h"
#include "threads/thread_start.h"

namespace tesselite {

OrderedTasks::OrderedTasks(unsigned threads_i) {
  // Once every member is made: the helpers use them at once.
  helpers_ = start_threads(threads_i > 0 ? threads_i - 1 : 0, [this](unsigned k) {
    run_on_every_processor();
    serve(k + 1);
  });
}

OrderedTasks::~OrderedTasks() {
  {
    // Set under the lock, so that a helper between its check of stopping_ and its sleep cannot
    // miss the wake-up.
    const MutexLock lock(mutex_);
    stopping_ = true;
  }
  startable_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void OrderedTasks::work_next(const std::function<void(std::size_t, unsigned)>& work_i,
                             unsigned worker_i) {
  const std::size_t task = next_++;
  ++running_;
  mutex_.unlock();
  work_i(task, worker_i);
  mutex_.lock();
  // Marked with the lock held again: a caller that sees the mark also sees what the work wrote.
  ended_[task] = 1;
  --running_;
}

void OrderedTasks::serve(unsigned worker_i) {
  MutexLock lock(mutex_);
  for (;;) {
    startable_.wait(lock.native(), [this]() REQUIRES(mutex_) { return stopping_ || startable(); });
    if (stopping_) return;
    work_next(*work_, worker_i);
    finished_.notify_one();
  }
}

void OrderedTasks::run(std::size_t count_i, std::size_t ahead_i, bool short_tasks_i,
                       const std::function<void(std::size_t, unsigned)>& work_i,
                       const std::function<bool(std::size_t)>& take_i) {
  MutexLock lock(mutex_);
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
        work_next(work_i, 0);
      } else {
        finished_.wait(lock.native());
      }
    }
    lock.unlock();
    const bool more = take_i(t);
    lock.lock();
    if (!more) break;
    limit_ = t + 1 + ahead_i;
    // With ahead_i 4, tasks 0 to 3 may start at first; taking task 0 raises limit_ from 4 to 5,
    // which lets in one more task, so one helper is enough.
    startable_.notify_one();
  }
  // No further task starts; the helpers leave the work before run returns.
  limit_ = 0;
  finished_.wait(lock.native(), [this]() REQUIRES(mutex_) { return running_ == 0; });
  work_ = nullptr;
}

}  // namespace tesselite
