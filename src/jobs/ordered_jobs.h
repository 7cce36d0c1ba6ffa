#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tesselite {

// Items numbered 0, 1, 2 ... run on several threads in tasks of consecutive items, their
// texts written in item order as if one thread had run them one after another. A task takes
// up the next items, fewer as fewer are left, so that the jobs end together. The text of the
// first task not yet done (the task in turn) goes to its destination as it comes; a later
// task's text waits in memory until every task before it is done. At most WAITING__BYTES wait
// in all: a task that would hold more waits until it is in turn or the text ahead has gone
// out, so that memory stays bounded whatever the tasks write.
//
// Tasks also count something in order: each says once how many of its items count
// (publish), and a task can ask how many items before its own count (count_before), waiting
// for the tasks before it to say.
class OrderedJobs {
 public:
  // Where the texts of one stream go, in task order.
  using Destination = std::function<void(std::string_view)>;
  // A task, given its number and its items [first_i, end_i).
  using Task = std::function<void(std::size_t task_i, std::size_t first_i, std::size_t end_i)>;

  static constexpr std::size_t WAITING__BYTES = std::size_t(64) << 20;
  // A task takes up at most this many items, and about a quarter of a job's share of the
  // items left: few enough that a slow item keeps no others waiting long.
  static constexpr std::size_t MOST__ITEMS_PER_TASK = 64;

  OrderedJobs(unsigned jobs_i, std::vector<Destination> destinations_i,
              std::size_t waiting_bytes_i = WAITING__BYTES);
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Runs items 0 to count_i - 1 in tasks on the jobs' threads, taking them up in order; no
  // task is taken up once `go_on_i` says false. Returns when every task taken up is done and its
  // text written. The threads block the signals in `blocked_signals_i`, which the calling
  // thread then receives.
  void run(std::size_t count_i, const Task& task_i, const std::function<bool()>& go_on_i,
           const std::vector<int>& blocked_signals_i);

  // Text of task `task_i` for stream `stream_i`, called on the task's thread.
  void write(std::size_t task_i, std::size_t stream_i, std::string_view text_i);
  // Waits until task `task_i` is in turn: everything before it, and its own text so far,
  // is written.
  void wait_for_turn(std::size_t task_i);

  // How many items of task `task_i` count; once per task, before it is done.
  void publish(std::size_t task_i, std::uint64_t count_i);
  // How many items of the tasks before `task_i` count, once all of them have published.
  std::uint64_t count_before(std::size_t task_i);
  // publish, then count_before.
  std::uint64_t publish_counted(std::size_t task_i, std::uint64_t count_i);

  // The jobs that run no task now: they have ended, or wait.
  unsigned idle_jobs();

  // For a task that ends the program at once: after wait_for_turn, waits until every other
  // job has stopped, idle or waiting; from then on their texts are dropped and they wait
  // for ever.
  void stop_others(std::size_t task_i);

 private:
  struct Slot {
    std::vector<std::string> texts;
    bool done = false;
  };

  void work(const Task& task_i, const std::function<bool()>& go_on_i);
  // With the lock held.
  void publish_locked(std::size_t task_i, std::uint64_t count_i);
  std::uint64_t count_before_locked(std::unique_lock<std::mutex>& lock_i, std::size_t task_i);
  // The task is done: when it was in turn, the texts of the tasks after it that are done,
  // and of the next one, go out. With the lock held.
  void finish(std::unique_lock<std::mutex>& lock_i, std::size_t task_i);
  // Writes out the texts of the tasks from the one in turn on, the lock let go meanwhile,
  // while they are done, and what the first that is not has gathered.
  void write_out_in_turn(std::unique_lock<std::mutex>& lock_i);
  // Keeps the room of an emptied text for a later task, when there is room for it.
  void keep_spare(std::string& text_io);
  // Wakes the jobs that wait, if any do. With the lock held.
  void notify_waiting();
  // Waits on `changed_` for `ready_i`, not counted as running meanwhile; for ever once
  // the program is ending.
  template <typename Ready>
  void wait(std::unique_lock<std::mutex>& lock_i, Ready ready_i);

  const unsigned jobs_;
  const std::vector<Destination> destinations_;
  const std::size_t waiting_bytes_limit_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // The tasks taken up that are not written out, from the task in turn on.
  std::deque<Slot> slots_;
  std::size_t in_turn_ = 0;
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::size_t waiting_bytes_ = 0;
  // Jobs in a task and not waiting, and jobs that wait.
  unsigned running_ = 0;
  unsigned waiting_ = 0;
  bool stopping_ = false;
  // While a job writes out the texts that waited: the task in turn gathers its own too.
  bool flushing_ = false;
  // Emptied texts kept for the next tasks, with room for so many bytes in all.
  static constexpr std::size_t MOST__SPARE_BYTES = WAITING__BYTES / 4;
  std::size_t spare_bytes_ = 0;
  std::vector<std::string> spare_texts_;
  // The next item to take up.
  std::size_t next_item_ = 0;
  // By task: whether it published, and how many of its items count.
  std::vector<bool> published_;
  std::vector<std::uint64_t> counts_;
  // The leading tasks that published, and before each of them how many items count.
  std::size_t known_ = 0;
  std::vector<std::uint64_t> counts_before_;
};

}  // namespace tesselite
