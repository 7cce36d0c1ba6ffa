#include "jobs/ordered_jobs.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <thread>

#include "common/check.h"
#include "common/compat.h"
#include "jobs/job_threads.h"
#include "threads/processors.h"

namespace tesselite {

namespace {

// The jobs whose waiting texts the thread writes out: a write that fails there ends the
// program, and what it writes on the way out must not wait for their turn again. Jobs of
// their own that the texts' destinations feed are written to as ever.
thread_local const OrderedJobs* writing_in_turn = nullptr;

void block_signals(const std::vector<int>& signals_i) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : signals_i) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

// Takes the lock, trying for a while before sleeping on it: it is held for moments only, and
// a thread put to sleep may take far longer to wake than the lock is held.
void take(std::unique_lock<std::mutex>& lock_io) {
  for (int tries = 0; tries < 256; ++tries) {
    if (lock_io.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  lock_io.lock();
}

// The lock on `mutex_i`, taken as above.
std::unique_lock<std::mutex> take(std::mutex& mutex_i) {
  std::unique_lock lock(mutex_i, std::defer_lock);
  take(lock);
  return lock;
}

}  // namespace

OrderedJobs::OrderedJobs(unsigned jobs_i, std::vector<Destination> destinations_i,
                         std::size_t waiting_bytes_i, std::size_t buffer_bytes_i)
    : jobs_(jobs_i),
      destinations_(std::move(destinations_i)),
      waiting_bytes_limit_(waiting_bytes_i),
      buffer_bytes_(buffer_bytes_i) {
  TM_ASSERT(jobs_ > 0);
}

void OrderedJobs::run(std::size_t count_i, const Task& task_i, const std::function<bool()>& go_on_i,
                      const std::vector<int>& blocked_signals_i, JobThreads* threads_i) {
  {
    std::unique_lock lock = take(mutex_);
    TM_ASSERT(next_ == 0 && "a batch runs once");
    count_ = count_i;
    // No more tasks than items.
    published_.assign(count_i, false);
    items_.assign(count_i, {0, 0});
    counts_.assign(count_i, 0);
    counts_before_.assign(count_i + 1, 0);
  }
  if (threads_i != nullptr) {
    TM_ASSERT(threads_i->size() == jobs_ && "a thread for every job");
    threads_i->run([this, &task_i, &go_on_i] { work(task_i, go_on_i); });
  } else {
    std::vector<std::thread> threads;
    threads.reserve(jobs_);
    for (unsigned j = 0; j < jobs_; ++j) {
      threads.emplace_back([this, &task_i, &go_on_i, &blocked_signals_i] {
        // Started by a job's thread, which may keep to a processor.
        run_on_every_processor();
        block_signals(blocked_signals_i);
        work(task_i, go_on_i);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  TM_ASSERT(slots_.empty() && "every task taken up is written");
}

std::size_t OrderedJobs::next_task_items(std::size_t left_i) const {
  std::size_t least = 1;
  if (busy_.count() > 0) {
    least = std::size_t(std::min<std::uint64_t>(
        MOST__ITEMS_PER_TASK,
        std::uint64_t(LEAST__TASK_TIME.count()) * items_done_ / std::uint64_t(busy_.count())));
  }
  const std::size_t items = std::clamp<std::size_t>(
      left_i / (std::size_t(4) * jobs_), std::max<std::size_t>(least, 1), MOST__ITEMS_PER_TASK);
  // Never more than a job's share of what is left, so that every job has some: items that
  // took little so far may be followed by slow ones.
  return std::min({left_i, std::max<std::size_t>(1, left_i / jobs_), items});
}

OrderedJobs::Slot OrderedJobs::new_slot() const {
  Slot slot;
  slot.texts.resize(destinations_.size());
  return slot;
}

void OrderedJobs::work(const Task& task_i, const std::function<bool()>& go_on_i) {
  // Made with the lock let go: a thread's first allocation may wait long for memory.
  Slot slot = new_slot();
  std::unique_lock lock = take(mutex_);
  while (!stopping_ && next_item_ < count_ && go_on_i()) {
    const std::size_t task = next_++;
    const std::size_t items = next_task_items(count_ - next_item_);
    const std::size_t first = next_item_;
    next_item_ += items;
    items_[task] = {first, next_item_};
    slots_.push_back(std::move(slot));
    ++running_;
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    task_i(task, first, first + items);
    const auto took = std::chrono::steady_clock::now() - start;
    slot = new_slot();
    take(lock);
    busy_ += std::chrono::duration_cast<std::chrono::nanoseconds>(took);
    items_done_ += items;
    finish(lock, task);
  }
}

template <typename Ready>
void OrderedJobs::wait(std::unique_lock<std::mutex>& lock_i, std::condition_variable& condition_i,
                       unsigned& waiters_io, Ready ready_i) {
  --running_;
  if (stopping_) stopped_.notify_all();
  ++waiters_io;
  condition_i.wait(lock_i, [&] { return !stopping_ && ready_i(); });
  --waiters_io;
  ++running_;
}

void OrderedJobs::wake(std::condition_variable& condition_i, unsigned waiters_i) {
  if (waiters_i > 0) condition_i.notify_all();
}

bool OrderedJobs::wait_to_write(std::unique_lock<std::mutex>& lock_i, std::size_t task_i,
                                std::size_t held_i) {
  if (stopping_ && task_i != in_turn_)
    wait(lock_i, written_, written_waiters_, [] { return false; });
  const auto room_or_turn = [&] {
    return task_i == in_turn_ || waiting_bytes_ + held_i <= waiting_bytes_limit_;
  };
  if (!room_or_turn()) wait(lock_i, written_, written_waiters_, room_or_turn);
  // Only the task in turn writes out, and it stays in turn until it is done.
  return task_i == in_turn_ && !flushing_;
}

void OrderedJobs::write(std::size_t task_i, std::size_t stream_i, std::string_view text_i) {
  TM_ASSERT(stream_i < destinations_.size());
  if (text_i.empty() || writing_in_turn == this) return;
  std::unique_lock lock = take(mutex_);
  if (wait_to_write(lock, task_i, text_i.size())) {
    lock.unlock();
    destinations_[stream_i](text_i);
    return;
  }
  // Counted at once, so that the bound holds while the text is copied with the lock let go.
  waiting_bytes_ += text_i.size();
  lock.unlock();
  Piece piece{make_unique_for_overwrite<char[]>(text_i.size()), text_i.size(), text_i.size(),
              text_i.size()};
  std::memcpy(piece.bytes.get(), text_i.data(), text_i.size());
  take(lock);
  add_piece(lock, task_i, stream_i, std::move(piece));
}

OrderedJobs::Buffer OrderedJobs::hand_over(std::size_t task_i, std::size_t stream_i, Buffer full_i,
                                           std::size_t size_i) {
  TM_ASSERT(stream_i < destinations_.size() && buffer_bytes_ > 0 && size_i <= buffer_bytes_);
  if (size_i == 0 || writing_in_turn == this) return full_i;
  // A short text is copied: a buffer held for it would hold far more memory than text.
  if (size_i < buffer_bytes_ / 8) {
    write(task_i, stream_i, std::string_view(full_i.get(), size_i));
    return full_i;
  }
  std::unique_lock lock = take(mutex_);
  std::size_t touched = size_i;
  if (const auto known = touched_.find(full_i.get()); known != touched_.end()) {
    touched = std::max(touched, known->second);
    touched_.erase(known);
  }
  if (wait_to_write(lock, task_i, touched)) {
    touched_.emplace(full_i.get(), touched);
    lock.unlock();
    destinations_[stream_i](std::string_view(full_i.get(), size_i));
    return full_i;
  }
  waiting_bytes_ += touched;
  Buffer next;
  if (!spare_buffers_.empty()) {
    Spare& spare = spare_buffers_.back();
    touched_.emplace(spare.bytes.get(), spare.touched);
    next = std::move(spare.bytes);
    spare_buffers_.pop_back();
  }
  add_piece(lock, task_i, stream_i, Piece{std::move(full_i), size_i, buffer_bytes_, touched});
  lock.unlock();
  if (!next) next = make_unique_for_overwrite<char[]>(buffer_bytes_);
  return next;
}

void OrderedJobs::add_piece(std::unique_lock<std::mutex>& lock_i, std::size_t task_i,
                            std::size_t stream_i, Piece piece_i) {
  slots_[task_i - in_turn_].texts[stream_i].push_back(std::move(piece_i));
  // The task came in turn meanwhile and its text was not written out with the text before
  // it: it goes out now, before any text the task writes next.
  if (task_i == in_turn_ && !flushing_) write_out_in_turn(lock_i);
}

void OrderedJobs::wait_for_turn(std::size_t task_i) {
  if (writing_in_turn == this) return;
  std::unique_lock lock = take(mutex_);
  const auto in_turn = [&] { return task_i == in_turn_ && !flushing_; };
  if (!in_turn()) wait(lock, written_, written_waiters_, in_turn);
}

void OrderedJobs::finish(std::unique_lock<std::mutex>& lock_i, std::size_t task_i) {
  --running_;
  slots_[task_i - in_turn_].done = true;
  if (task_i == in_turn_ && !flushing_) write_out_in_turn(lock_i);
  if (stopping_) stopped_.notify_all();
}

void OrderedJobs::write_out_in_turn(std::unique_lock<std::mutex>& lock_i) {
  // The others go on meanwhile; the task in turn gathers its text until this ends.
  flushing_ = true;
  const OrderedJobs* const outer = writing_in_turn;
  writing_in_turn = this;
  std::vector<std::vector<Piece>> texts(destinations_.size());
  for (;;) {
    // Everything written that can go out now, at once: the tasks that are done, and what
    // the first that is not has gathered.
    bool gathered = false;
    while (!slots_.empty()) {
      Slot& slot = slots_.front();
      for (std::size_t s = 0; s < texts.size(); ++s) {
        std::vector<Piece>& pieces = slot.texts[s];
        gathered = gathered || !pieces.empty();
        std::move(pieces.begin(), pieces.end(), std::back_inserter(texts[s]));
        pieces.clear();
      }
      if (!slot.done) break;
      slots_.pop_front();
      ++in_turn_;
    }
    if (!gathered) break;
    lock_i.unlock();
    for (std::size_t s = 0; s < texts.size(); ++s) {
      for (const Piece& piece : texts[s]) {
        destinations_[s](std::string_view(piece.bytes.get(), piece.size));
      }
    }
    // Copies are done with: their memory goes with the lock let go. A buffer's memory,
    // touched once, serves the next hand-overs; there are never more buffers than once
    // waited together.
    for (std::vector<Piece>& pieces : texts) {
      for (Piece& piece : pieces) {
        if (piece.capacity != buffer_bytes_) piece.bytes.reset();
      }
    }
    take(lock_i);
    for (std::vector<Piece>& pieces : texts) {
      for (Piece& piece : pieces) {
        waiting_bytes_ -= piece.touched;
        if (piece.bytes) spare_buffers_.push_back({std::move(piece.bytes), piece.touched});
      }
      pieces.clear();
    }
    wake(written_, written_waiters_);
  }
  writing_in_turn = outer;
  flushing_ = false;
  wake(written_, written_waiters_);
}

void OrderedJobs::publish(std::size_t task_i, std::uint64_t count_i) {
  std::unique_lock lock = take(mutex_);
  publish_locked(task_i, count_i);
}

std::uint64_t OrderedJobs::count_before(std::size_t task_i) {
  std::unique_lock lock = take(mutex_);
  return count_before_locked(lock, task_i);
}

std::uint64_t OrderedJobs::publish_counted(std::size_t task_i, std::uint64_t count_i,
                                           const Counter& count_items_i) {
  std::unique_lock lock = take(mutex_);
  publish_locked(task_i, count_i);
  if (known_ >= task_i || !count_items_i) return count_before_locked(lock, task_i);
  // The tasks before this one that have not said yet may be slow to start: counting their
  // items here costs less than waiting for them. Their items were set when they were taken
  // up, before this task was.
  const std::size_t from = known_;
  std::uint64_t before = counts_before_[from];
  std::vector<std::size_t> untold;
  for (std::size_t k = from; k < task_i; ++k) {
    if (published_[k]) {
      before += counts_[k];
    } else {
      untold.push_back(k);
    }
  }
  lock.unlock();
  for (const std::size_t k : untold) {
    const std::optional<std::uint64_t> counted = count_items_i(items_[k].first, items_[k].second);
    if (!counted) {
      take(lock);
      return count_before_locked(lock, task_i);
    }
    before += *counted;
  }
  return before;
}

void OrderedJobs::publish_locked(std::size_t task_i, std::uint64_t count_i) {
  TM_ASSERT(task_i < published_.size() && !published_[task_i] && "a task publishes once");
  published_[task_i] = true;
  counts_[task_i] = count_i;
  const std::size_t known_before = known_;
  while (known_ < next_ && published_[known_]) {
    counts_before_[known_ + 1] = counts_before_[known_] + counts_[known_];
    ++known_;
  }
  if (known_ != known_before) wake(counted_, counted_waiters_);
}

std::uint64_t OrderedJobs::count_before_locked(std::unique_lock<std::mutex>& lock_i,
                                               std::size_t task_i) {
  TM_ASSERT(task_i < published_.size());
  if (known_ < task_i) wait(lock_i, counted_, counted_waiters_, [&] { return known_ >= task_i; });
  return counts_before_[task_i];
}

unsigned OrderedJobs::idle_jobs() {
  std::unique_lock lock = take(mutex_);
  return jobs_ - running_;
}

void OrderedJobs::stop_others(std::size_t task_i) {
  std::unique_lock lock = take(mutex_);
  TM_ASSERT(task_i == in_turn_ && "the task that ends the program is in turn");
  stopping_ = true;
  // Every other job leaves its work or waits for ever: the program can end.
  stopped_.wait(lock, [this] { return running_ == 1; });
}

}  // namespace tesselite
