#include "jobs/job_threads.h"

#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <new>

#include "common/check.h"
#include "threads/thread_start.h"

namespace tesselite {

namespace {

// One processor for each of `count_i` threads when the program may use that many; none
// otherwise.
std::vector<int> one_processor_each(unsigned count_i) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return {};
  if (count_i == 0 || unsigned(CPU_COUNT(&allowed)) != count_i) return {};
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  return processors;
}

void keep_to_processor(int cpu_i) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu_i, &one);
  // A thread that cannot keep to it moves freely, as every thread does otherwise.
  (void)::sched_setaffinity(0, sizeof(one), &one);
}

}  // namespace

JobThreads::JobThreads(unsigned count_i, const std::vector<int>& blocked_signals_i)
    : threads_(count_i), processors_(one_processor_each(count_i)), untried_(count_i) {
  // Blocked while the threads start, which keep the mask they start with.
  sigset_t blocked;
  sigset_t before;
  sigemptyset(&blocked);
  for (const int signal : blocked_signals_i) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  if (count_i > 0) start(0);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

JobThreads::~JobThreads() {
  (void)size();
  work_ = nullptr;
  batches_.fetch_add(1, std::memory_order_release);
  batches_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

unsigned JobThreads::size() const {
  for (std::uint32_t untried = untried_.load(std::memory_order_acquire); untried != 0;
       untried = untried_.load(std::memory_order_acquire)) {
    untried_.wait(untried, std::memory_order_acquire);
  }
  return started_.load(std::memory_order_relaxed);
}

void JobThreads::run(const std::function<void()>& work_i) {
  TM_ASSERT(work_ == nullptr && "one batch at a time");
  const unsigned threads = size();
  if (threads == 0) {
    work_i();
    return;
  }
  work_ = &work_i;
  busy_.store(threads, std::memory_order_relaxed);
  // One call wakes them all: a thread woken on the caller's processor may take it before
  // the caller has woken the others.
  batches_.fetch_add(1, std::memory_order_release);
  batches_.notify_all();
  for (std::uint32_t busy = busy_.load(std::memory_order_acquire); busy != 0;
       busy = busy_.load(std::memory_order_acquire)) {
    busy_.wait(busy, std::memory_order_acquire);
  }
  work_ = nullptr;
}

void JobThreads::start(std::size_t j_i) {
  const bool started = start_thread(threads_[j_i], [this, j_i] { serve(j_i); });
  if (started) started_.fetch_add(1, std::memory_order_relaxed);
  if (untried_.fetch_sub(1, std::memory_order_acq_rel) == 1) untried_.notify_all();
  if (!started) start_children(j_i);
}

void JobThreads::start_children(std::size_t j_i) {
  // The threads start one another, two each, so that the caller goes on at once and no thread
  // starts more than a few.
  for (const std::size_t child : {2 * j_i + 1, 2 * j_i + 2}) {
    if (child < threads_.size()) start(child);
  }
}

void JobThreads::serve(std::size_t j_i) {
  start_children(j_i);
  if (!processors_.empty()) keep_to_processor(processors_[j_i]);
  // A thread's first allocation makes its heap, which may take long while other threads
  // fault memory in: it is made now, before there is work.
  try {
    ::operator delete(::operator new(1));
  } catch (const std::bad_alloc&) {
    // Made later, when memory allows.
  }
  // Every thread takes part in every batch, which comes only once all are done with the last.
  for (std::uint32_t seen = 0;; ++seen) {
    batches_.wait(seen, std::memory_order_acquire);
    if (work_ == nullptr) return;
    (*work_)();
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
  }
}

}  // namespace tesselite
