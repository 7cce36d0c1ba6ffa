#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "threads/thread_safety.h"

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
// Only the task in turn writes to a destination: its own text as it comes, and once it is
// done, the thread that ended it writes out the texts that waited, while the next task in
// turn gathers its own until that is over. So at most one thread writes to the destinations
// at any moment, and they need no lock of their own.
//
// A task's text comes as copies (write) or as whole buffers that a writer fills and hands
// over (hand_over): a buffer of much text waits as it is and the writer goes on with a spare
// one, so that the text is not copied and the buffers' memory, once touched, serves task
// after task; a short text is copied.
//
// Tasks also count something in order: each says once how many of its items count
// (publish), and a task can ask how many items before its own count (count_before), waiting
// for the tasks before it to say.
//
// A task may end the batch (when the program must end there): its text is the last that is
// written, no later task's text is, and no further task starts.
class OrderedJobs {
 public:
  // Where the texts of one stream go, in task order.
  using Destination = std::function<void(std::string_view)>;
  // A task, given its number and its items [first_i, end_i); false when it ends the batch.
  using Task = std::function<bool(std::size_t task_i, std::size_t first_i, std::size_t end_i)>;
  // The bytes of a buffer handed over, of `buffer_bytes_i` (see the constructor).
  using Buffer = std::unique_ptr<char[]>;

  static constexpr std::size_t WAITING__BYTES = std::size_t(64) << 20;
  // A task takes up at most this many items, and about a quarter of a job's share of the
  // items left: few enough that a slow item keeps no others waiting long.
  static constexpr std::size_t MOST__ITEMS_PER_TASK = 64;
  // ... but at least as many as took about this long so far, so that taking up a task
  // costs little beside its work.
  static constexpr std::chrono::nanoseconds LEAST__TASK_TIME = std::chrono::microseconds(200);

  // Up to `jobs_i` jobs; buffers handed over hold `buffer_bytes_i` bytes each.
  OrderedJobs(unsigned jobs_i, std::vector<Destination> destinations_i,
              std::size_t waiting_bytes_i = WAITING__BYTES, std::size_t buffer_bytes_i = 0);
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Runs items 0 to count_i - 1 in tasks on the jobs' threads, taking them up in order; no
  // task is taken up once `go_on_i` says false. Returns when every task taken up is done and its
  // text written: the task that ended the batch, if one did. The threads are `threads_i`, when
  // given, one per job; otherwise up to the jobs' number start now and block the signals in
  // `blocked_signals_i`, which the calling thread then receives. Fewer threads than jobs do the
  // same work (threads/thread_start.h), and with none the calling thread does it. Each job's
  // thread first calls `prepare_i`, when given: a job that memory does not suffice for
  // (std::bad_alloc) takes no task, and the items that no job took go to the calling thread,
  // where a failure of memory is thrown.
  std::optional<std::size_t> run(std::size_t count_i, const Task& task_i,
                                 const std::function<bool()>& go_on_i,
                                 const std::vector<int>& blocked_signals_i,
                                 JobThreads* threads_i = nullptr,
                                 const std::function<void()>& prepare_i = {}) EXCLUDES(mutex_);

  // Text of task `task_i` for stream `stream_i`, called on the task's thread.
  void write(std::size_t task_i, std::size_t stream_i, std::string_view text_i) EXCLUDES(mutex_);
  // The first `size_i` bytes of `full_i` as text of task `task_i` for stream `stream_i`, called
  // on the task's thread; returns a buffer to fill next.
  Buffer hand_over(std::size_t task_i, std::size_t stream_i, Buffer full_i, std::size_t size_i)
      EXCLUDES(mutex_);
  // Waits until task `task_i` is in turn: everything before it, and its own text so far,
  // is written; at once for a task whose text is not to be written.
  void wait_for_turn(std::size_t task_i) EXCLUDES(mutex_);
  // Whether the text of task `task_i` will be written: false once a task before it ended the
  // batch, when what is left of its work is for nothing.
  bool is_written(std::size_t task_i) EXCLUDES(mutex_);

  // How many items of task `task_i` count; once per task, before it is done.
  void publish(std::size_t task_i, std::uint64_t count_i) EXCLUDES(mutex_);
  // How many items of the tasks before `task_i` count, once all of them have published.
  std::uint64_t count_before(std::size_t task_i) EXCLUDES(mutex_);
  // How many of the items [first_i, end_i) count, when it can be told at once.
  using Counter =
      std::function<std::optional<std::uint64_t>(std::size_t first_i, std::size_t end_i)>;
  // publish, then count_before; the count of a task before that has not published yet is
  // found by `count_items_i`, when given and it can tell, rather than waited for.
  std::uint64_t publish_counted(std::size_t task_i, std::uint64_t count_i,
                                const Counter& count_items_i = {}) EXCLUDES(mutex_);

  // The jobs that run no task now: they have ended, or wait.
  unsigned idle_jobs() EXCLUDES(mutex_);

 private:
  // No task has ended the batch.
  static constexpr std::size_t NONE = SIZE_MAX;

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

  // Takes up tasks on the calling thread while any is left, once `prepare_i` has made the job
  // ready; a job's thread that memory cannot make ready takes none, the caller throws.
  void work(const Task& task_i, const std::function<bool()>& go_on_i,
            const std::function<void()>& prepare_i, bool on_caller_i) EXCLUDES(mutex_);
  // Whether items are left that no job has taken up and may be.
  bool items_left(const std::function<bool()>& go_on_i) EXCLUDES(mutex_);
  // A slot for the next task, with a text for each stream.
  Slot new_slot() const;
  // The items of the next task, with `left_i` left.
  std::size_t next_task_items(std::size_t left_i) const REQUIRES(mutex_);
  bool is_dropped(std::size_t task_i) const REQUIRES(mutex_) { return task_i > ended_by_; }
  // Waits until task `task_i` may write straight to the destinations (true) or may keep
  // `held_i` more bytes waiting (false); a task whose text is dropped may do neither.
  bool wait_to_write(MutexLock& lock_i, std::size_t task_i, std::size_t held_i) REQUIRES(mutex_);
  // Waits until task `task_i` is in turn and nothing is being written out, or is dropped.
  void wait_in_turn(MutexLock& lock_i, std::size_t task_i) REQUIRES(mutex_);
  // Writes `text_i` of task `task_i` once it is in turn, for text that memory cannot hold
  // meanwhile; the lock is let go for the write.
  void write_when_in_turn(MutexLock& lock_i, std::size_t task_i, std::size_t stream_i,
                          std::string_view text_i) REQUIRES(mutex_);
  // Writes to the destination of stream `stream_i`, a failed write ending the program there
  // (see the class comment for who may).
  void write_to(std::size_t stream_i, std::string_view text_i) const;
  // Adds `piece_i` to the task's text, and writes it out at once when the task came in turn
  // meanwhile; a dropped task's piece goes, and one that memory cannot hold goes out in turn.
  void add_piece(MutexLock& lock_i, std::size_t task_i, std::size_t stream_i, Piece piece_i)
      REQUIRES(mutex_);
  // That buffer `buffer_i`, handed back to be filled, had `touched_i` bytes written.
  void note_touched(const char* buffer_i, std::size_t touched_i) REQUIRES(mutex_);
  void publish_locked(std::size_t task_i, std::uint64_t count_i) REQUIRES(mutex_);
  std::uint64_t count_before_locked(MutexLock& lock_i, std::size_t task_i) REQUIRES(mutex_);
  // The task is done: when it was in turn, the texts of the tasks after it that are done,
  // and of the next one, go out.
  void finish(std::size_t task_i) REQUIRES(mutex_);
  // Writes out the texts of the tasks from the one in turn on, the lock let go meanwhile,
  // while they are done, and what the first that is not has gathered; past the task that
  // ended the batch, drops every text.
  void write_out_in_turn() REQUIRES(mutex_);
  // Writes the texts in leaving_ to their destinations, the lock let go meanwhile, and keeps
  // their buffers.
  void write_leaving() REQUIRES(mutex_);
  // Drops the texts of the tasks after the one that ended the batch, once it is written.
  void drop_texts_after_end() REQUIRES(mutex_);
  // Waits on `condition_i` until `ready_i`, not counted as running meanwhile.
  template <typename Ready>
  void wait(MutexLock& lock_i, std::condition_variable& condition_i, unsigned& waiters_io,
            Ready ready_i) REQUIRES(mutex_);
  // Wakes the jobs that wait on `condition_i`, if any do.
  static void wake(std::condition_variable& condition_i, unsigned waiters_i);

  // Constant after construction.
  const std::vector<Destination> destinations_;
  const std::size_t waiting_bytes_limit_;
  const std::size_t buffer_bytes_;
  // By stream, the texts that the thread writing out (flushing_) takes from a slot to write:
  // its own while it writes, with the lock let go; their room, kept, is handed to the slot.
  std::vector<std::vector<Piece>> leaving_;

  Mutex mutex_{256};
  // The jobs asked for, and during a batch the threads that run it.
  unsigned jobs_ GUARDED_BY(mutex_);
  // Text went out or the turn moved on: for jobs that wait for room or for their turn.
  std::condition_variable written_;
  unsigned written_waiters_ GUARDED_BY(mutex_) = 0;
  // More tasks published: for jobs that wait for the count before their task.
  std::condition_variable counted_;
  unsigned counted_waiters_ GUARDED_BY(mutex_) = 0;
  // The tasks taken up that are not written out, from the task in turn on.
  std::deque<Slot> slots_ GUARDED_BY(mutex_);
  std::size_t in_turn_ GUARDED_BY(mutex_) = 0;
  std::size_t next_ GUARDED_BY(mutex_) = 0;
  std::size_t count_ GUARDED_BY(mutex_) = 0;
  std::size_t waiting_bytes_ GUARDED_BY(mutex_) = 0;
  // Jobs in a task and not waiting.
  unsigned running_ GUARDED_BY(mutex_) = 0;
  // The first task that ended the batch; NONE while none has.
  std::size_t ended_by_ GUARDED_BY(mutex_) = NONE;
  // While a job writes out the texts that waited: the task in turn gathers its own too.
  bool flushing_ GUARDED_BY(mutex_) = false;
  // Buffers whose text went out, kept for the next hand-overs.
  std::vector<Spare> spare_buffers_ GUARDED_BY(mutex_);
  // The buffers handed back that are being filled, and the bytes of each ever written: a
  // buffer's memory is touched once and stays so.
  std::unordered_map<const char*, std::size_t> touched_ GUARDED_BY(mutex_);
  // The time the tasks done took, and their items.
  std::chrono::nanoseconds busy_ GUARDED_BY(mutex_){0};
  std::size_t items_done_ GUARDED_BY(mutex_) = 0;
  // The next item to take up.
  std::size_t next_item_ GUARDED_BY(mutex_) = 0;
  // By task: whether it published, and how many of its items count.
  std::vector<bool> published_ GUARDED_BY(mutex_);
  // By task: its items, from its first on and up to its end.
  std::vector<std::pair<std::size_t, std::size_t>> items_ GUARDED_BY(mutex_);
  std::vector<std::uint64_t> counts_ GUARDED_BY(mutex_);
  // The leading tasks that published, and before each of them how many items count.
  std::size_t known_ GUARDED_BY(mutex_) = 0;
  std::vector<std::uint64_t> counts_before_ GUARDED_BY(mutex_);
};

}  // namespace tesselite
