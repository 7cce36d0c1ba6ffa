#include "jobs/ordered_jobs.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>

#include "common/check.h"
#include "common/compat.h"
#include "common/output.h"
#include "jobs/job_threads.h"
#include "threads/processors.h"
#include "threads/thread_start.h"

namespace tesselite {

namespace {

// The jobs whose texts the thread writes out now: a destination must not write text of
// the same jobs, which would wait for the writing to end.
thread_local const OrderedJobs* writing_out = nullptr;

void block_signals(const std::vector<int>& signals_i) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : signals_i) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace

OrderedJobs::OrderedJobs(unsigned jobs_i, std::vector<Destination> destinations_i,
                         std::size_t waiting_bytes_i, std::size_t buffer_bytes_i)
    : destinations_(std::move(destinations_i)),
      waiting_bytes_limit_(waiting_bytes_i),
      buffer_bytes_(buffer_bytes_i),
      leaving_(destinations_.size()),
      jobs_(jobs_i) {
  TM_ASSERT(jobs_i > 0);
}

std::optional<std::size_t> OrderedJobs::run(std::size_t count_i, const Task& task_i,
                                            const std::function<bool()>& go_on_i,
                                            const std::vector<int>& blocked_signals_i,
                                            JobThreads* threads_i,
                                            const std::function<void()>& prepare_i) {
  unsigned jobs = 0;
  {
    const MutexLock lock(mutex_);
    TM_ASSERT(next_ == 0 && "a batch runs once");
    count_ = count_i;
    // No more tasks than items.
    published_.assign(count_i, false);
    items_.assign(count_i, {0, 0});
    counts_.assign(count_i, 0);
    counts_before_.assign(count_i + 1, 0);
    if (threads_i != nullptr) jobs_ = threads_i->workers();
    jobs = jobs_;
  }
  if (threads_i != nullptr) {
    threads_i->run([&] { work(task_i, go_on_i, prepare_i, false); });
  } else {
    std::vector<std::thread> threads = start_threads(jobs, [&](unsigned) {
      // Started by a job's thread, which may keep to a processor.
      run_on_every_processor();
      block_signals(blocked_signals_i);
      work(task_i, go_on_i, prepare_i, false);
    });
    {
      const MutexLock lock(mutex_);
      jobs_ = std::max<unsigned>(unsigned(threads.size()), 1);
    }
    for (std::thread& thread : threads) thread.join();
  }
  if (items_left(go_on_i)) work(task_i, go_on_i, prepare_i, true);
  const MutexLock lock(mutex_);
  TM_ASSERT(slots_.empty() && "every task taken up is written");
  if (ended_by_ == NONE) return std::nullopt;
  return ended_by_;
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

bool OrderedJobs::items_left(const std::function<bool()>& go_on_i) {
  const MutexLock lock(mutex_);
  return ended_by_ == NONE && next_item_ < count_ && go_on_i();
}

void OrderedJobs::work(const Task& task_i, const std::function<bool()>& go_on_i,
                       const std::function<void()>& prepare_i, bool on_caller_i) {
  // Made with the lock let go: a thread's first allocation may wait long for memory.
  Slot slot;
  try {
    if (prepare_i) prepare_i();
    slot = new_slot();
  } catch (const std::bad_alloc&) {
    if (on_caller_i) throw;
    // The other jobs, or the caller, take this one's share.
    return;
  }
  MutexLock lock(mutex_);
  while (ended_by_ == NONE && next_item_ < count_ && go_on_i()) {
    try {
      // Made here when memory did not suffice with the lock let go.
      if (slot.texts.empty()) slot = new_slot();
      slots_.push_back(std::move(slot));
    } catch (const std::bad_alloc&) {
      if (on_caller_i) throw;
      return;
    }
    const std::size_t task = next_++;
    const std::size_t items = next_task_items(count_ - next_item_);
    const std::size_t first = next_item_;
    next_item_ += items;
    items_[task] = {first, next_item_};
    ++running_;
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    const bool goes_on = task_i(task, first, first + items);
    const auto took = std::chrono::steady_clock::now() - start;
    try {
      slot = new_slot();
    } catch (const std::bad_alloc&) {
      slot = {};
    }
    lock.lock();
    busy_ += std::chrono::duration_cast<std::chrono::nanoseconds>(took);
    items_done_ += items;
    if (!goes_on && task < ended_by_) {
      ended_by_ = task;
      // The tasks after it that wait go on at once: nothing of theirs is written.
      wake(written_, written_waiters_);
      wake(counted_, counted_waiters_);
    }
    finish(task);
  }
}

template <typename Ready>
void OrderedJobs::wait(MutexLock& lock_i, std::condition_variable& condition_i,
                       unsigned& waiters_io, Ready ready_i) {
  --running_;
  ++waiters_io;
  condition_i.wait(lock_i.native(), ready_i);
  --waiters_io;
  ++running_;
}

void OrderedJobs::wake(std::condition_variable& condition_i, unsigned waiters_i) {
  if (waiters_i > 0) condition_i.notify_all();
}

bool OrderedJobs::wait_to_write(MutexLock& lock_i, std::size_t task_i, std::size_t held_i) {
  const auto room_or_turn = [&]() REQUIRES(mutex_) {
    return task_i == in_turn_ || waiting_bytes_ + held_i <= waiting_bytes_limit_ ||
           is_dropped(task_i);
  };
  if (!room_or_turn()) wait(lock_i, written_, written_waiters_, room_or_turn);
  return task_i == in_turn_ && !flushing_;
}

void OrderedJobs::wait_in_turn(MutexLock& lock_i, std::size_t task_i) {
  const auto in_turn = [&]() REQUIRES(mutex_) {
    return (task_i == in_turn_ && !flushing_) || is_dropped(task_i);
  };
  if (!in_turn()) wait(lock_i, written_, written_waiters_, in_turn);
}

void OrderedJobs::write_when_in_turn(MutexLock& lock_i, std::size_t task_i, std::size_t stream_i,
                                     std::string_view text_i) {
  wait_in_turn(lock_i, task_i);
  if (is_dropped(task_i)) return;
  mutex_.unlock();
  write_to(stream_i, text_i);
  mutex_.lock();
}

void OrderedJobs::write_to(std::size_t stream_i, std::string_view text_i) const {
  const FailedWriteScope writing(FailedWriteEnds::program_at_once);
  destinations_[stream_i](text_i);
}

void OrderedJobs::write(std::size_t task_i, std::size_t stream_i, std::string_view text_i) {
  TM_ASSERT(stream_i < destinations_.size());
  TM_ASSERT(writing_out != this && "a destination writes no text of the jobs it serves");
  if (text_i.empty()) return;
  MutexLock lock(mutex_);
  const bool straight = wait_to_write(lock, task_i, text_i.size());
  if (is_dropped(task_i)) return;
  if (straight) {
    lock.unlock();
    write_to(stream_i, text_i);
    return;
  }
  // Counted at once, so that the bound holds while the text is copied with the lock let go.
  waiting_bytes_ += text_i.size();
  lock.unlock();
  Piece piece;
  try {
    piece = {make_unique_for_overwrite<char[]>(text_i.size()), text_i.size(), text_i.size(),
             text_i.size()};
  } catch (const std::bad_alloc&) {
    // Text that memory cannot hold waits where it is, until it can go out.
    lock.lock();
    waiting_bytes_ -= text_i.size();
    write_when_in_turn(lock, task_i, stream_i, text_i);
    return;
  }
  std::memcpy(piece.bytes.get(), text_i.data(), text_i.size());
  lock.lock();
  add_piece(lock, task_i, stream_i, std::move(piece));
}

OrderedJobs::Buffer OrderedJobs::hand_over(std::size_t task_i, std::size_t stream_i, Buffer full_i,
                                           std::size_t size_i) {
  TM_ASSERT(stream_i < destinations_.size() && buffer_bytes_ > 0 && size_i <= buffer_bytes_);
  TM_ASSERT(writing_out != this && "a destination writes no text of the jobs it serves");
  if (size_i == 0) return full_i;
  const std::string_view text(full_i.get(), size_i);
  // A short text is copied: a buffer held for it would hold far more memory than text.
  if (size_i < buffer_bytes_ / 8) {
    write(task_i, stream_i, text);
    return full_i;
  }
  MutexLock lock(mutex_);
  std::size_t touched = size_i;
  if (const auto known = touched_.find(full_i.get()); known != touched_.end()) {
    touched = std::max(touched, known->second);
    touched_.erase(known);
  }
  const bool straight = wait_to_write(lock, task_i, touched);
  if (is_dropped(task_i)) return full_i;
  if (straight) {
    note_touched(full_i.get(), touched);
    lock.unlock();
    write_to(stream_i, text);
    return full_i;
  }
  waiting_bytes_ += touched;
  Buffer next;
  if (!spare_buffers_.empty()) {
    Spare& spare = spare_buffers_.back();
    note_touched(spare.bytes.get(), spare.touched);
    next = std::move(spare.bytes);
    spare_buffers_.pop_back();
  } else {
    lock.unlock();
    try {
      next = make_unique_for_overwrite<char[]>(buffer_bytes_);
    } catch (const std::bad_alloc&) {
      // With no buffer to fill next, this one's text goes out when it can.
      lock.lock();
      waiting_bytes_ -= touched;
      note_touched(full_i.get(), touched);
      write_when_in_turn(lock, task_i, stream_i, text);
      return full_i;
    }
    lock.lock();
  }
  add_piece(lock, task_i, stream_i, Piece{std::move(full_i), size_i, buffer_bytes_, touched});
  return next;
}

void OrderedJobs::note_touched(const char* buffer_i, std::size_t touched_i) {
  try {
    touched_.emplace(buffer_i, touched_i);
  } catch (const std::bad_alloc&) {
    // The buffer counts what it holds, the next time it comes.
  }
}

void OrderedJobs::add_piece(MutexLock& lock_i, std::size_t task_i, std::size_t stream_i,
                            Piece piece_i) {
  if (is_dropped(task_i)) {
    waiting_bytes_ -= piece_i.touched;
    return;
  }
  try {
    slots_[task_i - in_turn_].texts[stream_i].push_back(std::move(piece_i));
  } catch (const std::bad_alloc&) {
    waiting_bytes_ -= piece_i.touched;
    write_when_in_turn(lock_i, task_i, stream_i,
                       std::string_view(piece_i.bytes.get(), piece_i.size));
    return;
  }
  // The task came in turn meanwhile and its text was not written out with the text before
  // it: it goes out now, before any text the task writes next.
  if (task_i == in_turn_ && !flushing_) write_out_in_turn();
}

void OrderedJobs::wait_for_turn(std::size_t task_i) {
  MutexLock lock(mutex_);
  wait_in_turn(lock, task_i);
}

bool OrderedJobs::is_written(std::size_t task_i) {
  const MutexLock lock(mutex_);
  return !is_dropped(task_i);
}

void OrderedJobs::finish(std::size_t task_i) {
  --running_;
  if (is_dropped(task_i)) return;
  slots_[task_i - in_turn_].done = true;
  if (task_i == in_turn_ && !flushing_) write_out_in_turn();
}

void OrderedJobs::write_out_in_turn() {
  // The others go on meanwhile; the task in turn gathers its text until this ends.
  flushing_ = true;
  const OrderedJobs* const outer = writing_out;
  writing_out = this;
  // Slot by slot, what can go out now: the text of a task that is done, and of the first that
  // is not, what it has gathered.
  while (!slots_.empty()) {
    Slot& slot = slots_.front();
    const bool done = slot.done;
    bool gathered = false;
    for (std::size_t s = 0; s < leaving_.size(); ++s) {
      leaving_[s].swap(slot.texts[s]);
      gathered = gathered || !leaving_[s].empty();
    }
    if (gathered) write_leaving();
    if (!done) {
      if (gathered) continue;
      break;
    }
    slots_.pop_front();
    if (in_turn_++ == ended_by_) {
      drop_texts_after_end();
      break;
    }
  }
  writing_out = outer;
  flushing_ = false;
  wake(written_, written_waiters_);
}

void OrderedJobs::write_leaving() {
  mutex_.unlock();
  for (std::size_t s = 0; s < leaving_.size(); ++s) {
    for (const Piece& piece : leaving_[s]) {
      write_to(s, std::string_view(piece.bytes.get(), piece.size));
    }
  }
  // Copies are done with: their memory goes with the lock let go. A buffer's memory,
  // touched once, serves the next hand-overs; there are never more buffers than once
  // waited together.
  for (std::vector<Piece>& pieces : leaving_) {
    for (Piece& piece : pieces) {
      if (piece.capacity != buffer_bytes_) piece.bytes.reset();
    }
  }
  mutex_.lock();
  for (std::vector<Piece>& pieces : leaving_) {
    for (Piece& piece : pieces) {
      waiting_bytes_ -= piece.touched;
      if (!piece.bytes) continue;
      try {
        spare_buffers_.push_back({std::move(piece.bytes), piece.touched});
      } catch (const std::bad_alloc&) {
        // A buffer that cannot be kept goes.
      }
    }
    // Its room serves the next text that leaves.
    pieces.clear();
  }
  wake(written_, written_waiters_);
}

void OrderedJobs::drop_texts_after_end() {
  for (const Slot& slot : slots_) {
    for (const std::vector<Piece>& pieces : slot.texts) {
      for (const Piece& piece : pieces) waiting_bytes_ -= piece.touched;
    }
  }
  slots_.clear();
}

void OrderedJobs::publish(std::size_t task_i, std::uint64_t count_i) {
  const MutexLock lock(mutex_);
  publish_locked(task_i, count_i);
}

std::uint64_t OrderedJobs::count_before(std::size_t task_i) {
  MutexLock lock(mutex_);
  return count_before_locked(lock, task_i);
}

std::uint64_t OrderedJobs::publish_counted(std::size_t task_i, std::uint64_t count_i,
                                           const Counter& count_items_i) {
  MutexLock lock(mutex_);
  publish_locked(task_i, count_i);
  if (known_ >= task_i || !count_items_i || is_dropped(task_i)) {
    return count_before_locked(lock, task_i);
  }
  // The tasks before this one that have not said yet may be slow to start: counting their
  // items here costs less than waiting for them. Their items were set when they were taken
  // up, before this task was.
  const std::size_t from = known_;
  std::uint64_t before = counts_before_[from];
  std::vector<std::pair<std::size_t, std::size_t>> untold;
  for (std::size_t k = from; k < task_i; ++k) {
    if (published_[k]) {
      before += counts_[k];
    } else {
      untold.push_back(items_[k]);
    }
  }
  lock.unlock();
  for (const auto& [first, end] : untold) {
    const std::optional<std::uint64_t> counted = count_items_i(first, end);
    if (!counted) {
      lock.lock();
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

std::uint64_t OrderedJobs::count_before_locked(MutexLock& lock_i, std::size_t task_i) {
  TM_ASSERT(task_i < published_.size());
  const auto known = [&]() REQUIRES(mutex_) { return known_ >= task_i || is_dropped(task_i); };
  if (!known()) wait(lock_i, counted_, counted_waiters_, known);
  // A dropped task's count is of no use.
  return counts_before_[std::min(task_i, known_)];
}

unsigned OrderedJobs::idle_jobs() {
  const MutexLock lock(mutex_);
  return running_ < jobs_ ? jobs_ - running_ : 0;
}

}  // namespace tesselite
