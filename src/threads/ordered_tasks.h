#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "threads/thread_safety.h"

namespace tesselite {

// A few helper threads that run the numbered tasks of one caller, who takes the results
// in number order: the work is shared, what comes of it stays in order. The caller's own
// thread works too.
class OrderedTasks {
 public:
  // Worker 0 is the caller; `threads_i` - 1 helpers are started, fewer when the system
  // has no more to give (threads/thread_start.h).
  explicit OrderedTasks(unsigned threads_i);
  ~OrderedTasks();
  OrderedTasks(const OrderedTasks&) = delete;
  OrderedTasks& operator=(const OrderedTasks&) = delete;

  // The workers: the helpers and the caller.
  unsigned workers() const { return unsigned(helpers_.size()) + 1; }

  // Calls work(task, worker) once for every task of [0, count_i), on any worker, at most
  // `ahead_i` tasks past the one to be taken next; then take(task) on the caller's thread,
  // in task order, each once its work is done. Once take returns false no further task
  // starts, and run returns when the tasks started have ended. A worker runs one task at a
  // time. The caller takes up the task it waits for when no helper has started it, and,
  // when `short_tasks_i`, any task that may start: a short task keeps it from taking the
  // tasks done for no longer than a take does. REQUIRES: neither work nor take throws;
  // ahead_i > 0.
  void run(std::size_t count_i, std::size_t ahead_i, bool short_tasks_i,
           const std::function<void(std::size_t, unsigned)>& work_i,
           const std::function<bool(std::size_t)>& take_i) EXCLUDES(mutex_);

 private:
  void serve(unsigned worker_i) EXCLUDES(mutex_);
  // Whether a task may start now.
  bool startable() const REQUIRES(mutex_) {
    return work_ != nullptr && next_ < count_ && next_ < limit_;
  }
  // Takes up the next task on worker `worker_i`, the lock let go while it works.
  void work_next(const std::function<void(std::size_t, unsigned)>& work_i, unsigned worker_i)
      REQUIRES(mutex_);

  Mutex mutex_;
  std::condition_variable startable_;  // helpers wait for a task
  std::condition_variable finished_;   // the caller waits for a task's end
  // Set once the helpers have started; only the destructor changes it.
  std::vector<std::thread> helpers_;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // The round in progress: its work, its tasks, the next to start and the first that may
  // not start yet, the tasks running, and which have ended.
  const std::function<void(std::size_t, unsigned)>* work_ GUARDED_BY(mutex_) = nullptr;
  std::size_t count_ GUARDED_BY(mutex_) = 0;
  std::size_t next_ GUARDED_BY(mutex_) = 0;
  std::size_t limit_ GUARDED_BY(mutex_) = 0;
  std::size_t running_ GUARDED_BY(mutex_) = 0;
  std::vector<char> ended_ GUARDED_BY(mutex_);
};

}  // namespace tesselite
