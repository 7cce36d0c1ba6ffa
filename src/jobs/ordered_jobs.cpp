#include "jobs/ordered_jobs.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "common/check.h"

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

}  // namespace

OrderedJobs::OrderedJobs(unsigned jobs_i, std::vector<Destination> destinations_i,
                         std::size_t waiting_bytes_i)
    : jobs_(jobs_i),
      destinations_(std::move(destinations_i)),
      waiting_bytes_limit_(waiting_bytes_i) {
  TM_ASSERT(jobs_ > 0);
}

void OrderedJobs::run(std::size_t count_i, const Task& task_i, const std::function<bool()>& go_on_i,
                      const std::vector<int>& blocked_signals_i) {
  {
    const std::lock_guard lock(mutex_);
    TM_ASSERT(next_ == 0 && "a batch runs once");
    count_ = count_i;
    // No more tasks than items.
    published_.assign(count_i, false);
    counts_.assign(count_i, 0);
    counts_before_.assign(count_i + 1, 0);
  }
  std::vector<std::thread> threads;
  threads.reserve(jobs_);
  for (unsigned j = 0; j < jobs_; ++j) {
    threads.emplace_back([this, &task_i, &go_on_i, &blocked_signals_i] {
      block_signals(blocked_signals_i);
      work(task_i, go_on_i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  TM_ASSERT(slots_.empty() && "every task taken up is written");
}

void OrderedJobs::work(const Task& task_i, const std::function<bool()>& go_on_i) {
  std::unique_lock lock(mutex_);
  while (!stopping_ && next_item_ < count_ && go_on_i()) {
    const std::size_t task = next_++;
    const std::size_t left = count_ - next_item_;
    const std::size_t items = std::clamp<std::size_t>(left / (4 * jobs_), 1, MOST__ITEMS_PER_TASK);
    const std::size_t first = next_item_;
    next_item_ += items;
    slots_.emplace_back();
    std::vector<std::string>& texts = slots_.back().texts;
    texts.resize(destinations_.size());
    // Room that earlier tasks' texts had, so that the next ones are copied without
    // growing a new string each time.
    for (std::string& text : texts) {
      if (spare_texts_.empty()) break;
      text = std::move(spare_texts_.back());
      spare_texts_.pop_back();
      spare_bytes_ -= text.capacity();
    }
    ++running_;
    lock.unlock();
    task_i(task, first, first + items);
    lock.lock();
    finish(lock, task);
  }
}

template <typename Ready>
void OrderedJobs::wait(std::unique_lock<std::mutex>& lock_i, Ready ready_i) {
  --running_;
  ++waiting_;
  if (stopping_) changed_.notify_all();
  changed_.wait(lock_i, [&] { return !stopping_ && ready_i(); });
  --waiting_;
  ++running_;
}

void OrderedJobs::notify_waiting() {
  if (waiting_ > 0) changed_.notify_all();
}

void OrderedJobs::write(std::size_t task_i, std::size_t stream_i, std::string_view text_i) {
  TM_ASSERT(stream_i < destinations_.size());
  if (text_i.empty() || writing_in_turn == this) return;
  std::unique_lock lock(mutex_);
  if (stopping_ && task_i != in_turn_) wait(lock, [] { return false; });
  if (task_i != in_turn_ && waiting_bytes_ + text_i.size() > waiting_bytes_limit_) {
    wait(lock, [&] {
      return task_i == in_turn_ || waiting_bytes_ + text_i.size() <= waiting_bytes_limit_;
    });
  }
  if (task_i == in_turn_ && !flushing_) {
    // Only the task in turn writes out, and it stays in turn until it is done.
    lock.unlock();
    destinations_[stream_i](text_i);
    return;
  }
  // Counted at once, so that the bound holds while the text is copied with the lock let go:
  // only this task adds to its slot, and a writer that meets it meanwhile finds it empty and
  // not done, and leaves it.
  waiting_bytes_ += text_i.size();
  std::string gathered;
  gathered.swap(slots_[task_i - in_turn_].texts[stream_i]);
  lock.unlock();
  gathered.append(text_i);
  lock.lock();
  slots_[task_i - in_turn_].texts[stream_i].swap(gathered);
  // The task came in turn meanwhile and its text was not written out with the text before
  // it: it goes out now, before any text the task writes next.
  if (task_i == in_turn_ && !flushing_) write_out_in_turn(lock);
}

void OrderedJobs::wait_for_turn(std::size_t task_i) {
  if (writing_in_turn == this) return;
  std::unique_lock lock(mutex_);
  if (task_i != in_turn_ || flushing_) {
    wait(lock, [&] { return task_i == in_turn_ && !flushing_; });
  }
}

void OrderedJobs::finish(std::unique_lock<std::mutex>& lock_i, std::size_t task_i) {
  --running_;
  slots_[task_i - in_turn_].done = true;
  if (task_i == in_turn_ && !flushing_) write_out_in_turn(lock_i);
  if (stopping_) changed_.notify_all();
  notify_waiting();
}

void OrderedJobs::write_out_in_turn(std::unique_lock<std::mutex>& lock_i) {
  // The others go on meanwhile; the task in turn gathers its text until this ends.
  flushing_ = true;
  const OrderedJobs* const outer = writing_in_turn;
  writing_in_turn = this;
  std::vector<std::string> texts(destinations_.size());
  while (!slots_.empty()) {
    Slot& slot = slots_.front();
    std::size_t bytes = 0;
    for (std::size_t s = 0; s < texts.size(); ++s) {
      bytes += slot.texts[s].size();
      texts[s].swap(slot.texts[s]);
    }
    if (bytes > 0) {
      waiting_bytes_ -= bytes;
      notify_waiting();
      lock_i.unlock();
      for (std::size_t s = 0; s < texts.size(); ++s) {
        if (!texts[s].empty()) destinations_[s](texts[s]);
        texts[s].clear();
      }
      lock_i.lock();
      continue;
    }
    if (!slot.done) break;
    for (std::string& text : slot.texts) keep_spare(text);
    slots_.pop_front();
    ++in_turn_;
  }
  for (std::string& text : texts) keep_spare(text);
  writing_in_turn = outer;
  flushing_ = false;
}

void OrderedJobs::keep_spare(std::string& text_io) {
  if (text_io.capacity() == 0 || spare_bytes_ + text_io.capacity() > MOST__SPARE_BYTES) return;
  text_io.clear();
  spare_bytes_ += text_io.capacity();
  spare_texts_.push_back(std::move(text_io));
}

void OrderedJobs::publish(std::size_t task_i, std::uint64_t count_i) {
  const std::lock_guard lock(mutex_);
  publish_locked(task_i, count_i);
}

std::uint64_t OrderedJobs::count_before(std::size_t task_i) {
  std::unique_lock lock(mutex_);
  return count_before_locked(lock, task_i);
}

std::uint64_t OrderedJobs::publish_counted(std::size_t task_i, std::uint64_t count_i) {
  std::unique_lock lock(mutex_);
  publish_locked(task_i, count_i);
  return count_before_locked(lock, task_i);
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
  if (known_ != known_before) notify_waiting();
}

std::uint64_t OrderedJobs::count_before_locked(std::unique_lock<std::mutex>& lock_i,
                                               std::size_t task_i) {
  TM_ASSERT(task_i < published_.size());
  if (known_ < task_i) wait(lock_i, [&] { return known_ >= task_i; });
  return counts_before_[task_i];
}

unsigned OrderedJobs::idle_jobs() {
  const std::lock_guard lock(mutex_);
  return jobs_ - running_;
}

void OrderedJobs::stop_others(std::size_t task_i) {
  std::unique_lock lock(mutex_);
  TM_ASSERT(task_i == in_turn_ && "the task that ends the program is in turn");
  stopping_ = true;
  changed_.notify_all();
  // Every other job leaves its work or waits for ever: the program can end.
  changed_.wait(lock, [this] { return running_ == 1; });
}

}  // namespace tesselite
