#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tesselite {

class JobThreads;

// Items numbered 0, 1, 2 ... run on several threads in tasks of consecutive items, their
// texts written in item order as if one thread had run them one after another. A task takes
// up the next items, fewer as fewer are left, so that the jobs end together. The text of the
// first task not yet done (the task in turn) goes to its destination as it comes; a later
// task's text waits in memory until every task before it is done. At most WAITING__BYTES wait
// in all: a task that would hold more waits until it is in turn or the text ahead has gone
// out, so that memory stays bounded whatever the tasks write.
//
// A task's text comes as copies (write) or as whole buffers that a writer fills and hands
// over (hand_over): a buffer of much text waits as it is and the writer goes on with a spare
// one, so that the text is not copied and the buffers' memory, once touched, serves task
// after task; a short text is copied.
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
  // The bytes of a buffer handed over, of `buffer_bytes_i` (see the constructor).
  using Buffer = std::unique_ptr<char[]>;

  static constexpr std::size_t WAITING__BYTES = std::size_t(64) << 20;
  // A task takes up at most this many items, and about a quarter of a job's share of the
  // items left: few enough that a slow item keeps no others waiting long.
  static constexpr std::size_t MOST__ITEMS_PER_TASK = 64;
  // ... but at least as many as took about this long so far, so that taking up a task
  // costs little beside its work.
  static constexpr std::chrono::nanoseconds LEAST__TASK_TIME = std::chrono::microseconds(200);

  // Buffers handed over hold `buffer_bytes_i` bytes each.
  OrderedJobs(unsigned jobs_i, std::vector<Destination> destinations_i,
              std::size_t waiting_bytes_i = WAITING__BYTES, std::size_t buffer_bytes_i = 0);
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Runs items 0 to count_i - 1 in tasks on the jobs' threads, taking them up in order; no
  // task is taken up once `go_on_i` says false. Returns when every task taken up is done and its
  // text written. The threads are `threads_i`, when given, one per job; otherwise they start
  // now and block the signals in `blocked_signals_i`, which the calling thread then receives.
  void run(std::size_t count_i, const Task& task_i, const std::function<bool()>& go_on_i,
           const std::vector<int>& blocked_signals_i, JobThreads* threads_i = nullptr);

  // Text of task `task_i` for stream `stream_i`, called on the task's thread.
  void write(std::size_t task_i, std::size_t stream_i, std::string_view text_i);
  // The first `size_i` bytes of `full_i` as text of task `task_i` for stream `stream_i`, called
  // on the task's thread; returns a buffer to fill next.
  Buffer hand_over(std::size_t task_i, std::size_t stream_i, Buffer full_i, std::size_t size_i);
  // Waits until task `task_i` is in turn: everything before it, and its own text so far,
  // is written.
  void wait_for_turn(std::size_t task_i);

  // How many items of task `task_i` count; once per task, before it is done.
  void publish(std::size_t task_i, std::uint64_t count_i);
  // How many items of the tasks before `task_i` count, once all of them have published.
  std::uint64_t count_before(std::size_t task_i);
  // How many of the items [first_i, end_i) count, when it can be told at once.
  using Counter =
      std::function<std::optional<std::uint64_t>(std::size_t first_i, std::size_t end_i)>;
  // publish, then count_before; the count of a task before that has not published yet is
  // found by `count_items_i`, when given and it can tell, rather than waited for.
  std::uint64_t publish_counted(std::size_t task_i, std::uint64_t count_i,
                                const Counter& count_items_i = {});

  // The jobs that run no task now: they have ended, or wait.
  unsigned idle_jobs();

  // For a task that ends the program at once: after wait_for_turn, waits until every other
  // job has stopped, idle or waiting; from then on their texts are dropped and they wait
  // for ever.
  void stop_others(std::size_t task_i);

 private:
  // Text that waits: a copy of its own, or a buffer handed over.
  struct Piece {
    Buffer bytes;
    std::size_t size = 0;
    // Its bytes, and what it counts against the bound: the bytes of it ever written.
    std::size_t capacity = 0;
    std::size_t touched = 0;
  };
  struct Spare {
    Buffer bytes;
    std::size_t touched = 0;
  };
  struct Slot {
    // By stream, in the order written.
    std::vector<std::vector<Piece>> texts;
    bool done = false;
  };

  void work(const Task& task_i, const std::function<bool()>& go_on_i);
  // A slot for the next task, with a text for each stream.
  Slot new_slot() const;
  // The items of the next task, with `left_i` left. With the lock held.
  std::size_t next_task_items(std::size_t left_i) const;
  // With the lock held: waits until task `task_i` may write straight to the destinations
  // (true) or may keep `held_i` more bytes waiting (false).
  bool wait_to_write(std::unique_lock<std::mutex>& lock_i, std::size_t task_i, std::size_t held_i);
  // With the lock held: adds `piece_i` to the task's text, and writes it out at once when
  // the task came in turn meanwhile.
  void add_piece(std::unique_lock<std::mutex>& lock_i, std::size_t task_i, std::size_t stream_i,
                 Piece piece_i);
  // With the lock held.
  void publish_locked(std::size_t task_i, std::uint64_t count_i);
  std::uint64_t count_before_locked(std::unique_lock<std::mutex>& lock_i, std::size_t task_i);
  // The task is done: when it was in turn, the texts of the tasks after it that are done,
  // and of the next one, go out. With the lock held.
  void finish(std::unique_lock<std::mutex>& lock_i, std::size_t task_i);
  // Writes out the texts of the tasks from the one in turn on, the lock let go meanwhile,
  // while they are done, and what the first that is not has gathered.
  void write_out_in_turn(std::unique_lock<std::mutex>& lock_i);
  // Waits on `condition_i` for `ready_i`, not counted as running meanwhile; for ever once
  // the program is ending.
  template <typename Ready>
  void wait(std::unique_lock<std::mutex>& lock_i, std::condition_variable& condition_i,
            unsigned& waiters_io, Ready ready_i);
  // Wakes the jobs that wait on `condition_i`, if any do. With the lock held.
  static void wake(std::condition_variable& condition_i, unsigned waiters_i);

  const unsigned jobs_;
  const std::vector<Destination> destinations_;
  const std::size_t waiting_bytes_limit_;
  const std::size_t buffer_bytes_;

  std::mutex mutex_;
  // Text went out or the turn moved on: for jobs that wait for room or for their turn.
  std::condition_variable written_;
  unsigned written_waiters_ = 0;
  // More tasks published: for jobs that wait for the count before their task.
  std::condition_variable counted_;
  unsigned counted_waiters_ = 0;
  // A job stopped running: for the job that ends the program.
  std::condition_variable stopped_;
  // The tasks taken up that are not written out, from the task in turn on.
  std::deque<Slot> slots_;
  std::size_t in_turn_ = 0;
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::size_t waiting_bytes_ = 0;
  // Jobs in a task and not waiting.
  unsigned running_ = 0;
  bool stopping_ = false;
  // While a job writes out the texts that waited: the task in turn gathers its own too.
  bool flushing_ = false;
  // Buffers whose text went out, kept for the next hand-overs.
  std::vector<Spare> spare_buffers_;
  // The buffers handed back that are being filled, and the bytes of each ever written: a
  // buffer's memory is touched once and stays so.
  std::unordered_map<const char*, std::size_t> touched_;
  // The time the tasks done took, and their items.
  std::chrono::nanoseconds busy_{0};
  std::size_t items_done_ = 0;
  // The next item to take up.
  std::size_t next_item_ = 0;
  // By task: whether it published, and how many of its items count.
  std::vector<bool> published_;
  // By task: its items, from its first on and up to its end.
  std::vector<std::pair<std::size_t, std::size_t>> items_;
  std::vector<std::uint64_t> counts_;
  // The leading tasks that published, and before each of them how many items count.
  std::size_t known_ = 0;
  std::vector<std::uint64_t> counts_before_;
};

}  // namespace tesselite
