#include "jobs/job_threads.h"

#include <pthread.h>

#include <csignal>
#include <new>

#include "common/check.h"

namespace tesselite {

JobThreads::JobThreads(unsigned count_i, const std::vector<int>& blocked_signals_i) {
  // Blocked while the threads start, which keep the mask they start with.
  sigset_t blocked;
  sigset_t before;
  sigemptyset(&blocked);
  for (const int signal : blocked_signals_i) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  threads_.reserve(count_i);
  for (unsigned j = 0; j < count_i; ++j) threads_.push_back(std::make_unique<Thread>());
  if (count_i > 0) start(0);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

JobThreads::~JobThreads() {
  work_ = nullptr;
  for (const std::unique_ptr<Thread>& thread : threads_) thread->go.release();
  // In the order they started: a thread's parent, joined before it, set its handle.
  for (const std::unique_ptr<Thread>& thread : threads_) thread->thread.join();
}

void JobThreads::run(const std::function<void()>& work_i) {
  TM_ASSERT(work_ == nullptr && "one batch at a time");
  work_ = &work_i;
  for (const std::unique_ptr<Thread>& thread : threads_) thread->go.release();
  for (std::size_t j = 0; j < threads_.size(); ++j) done_.acquire();
  work_ = nullptr;
}

void JobThreads::start(std::size_t j_i) {
  threads_[j_i]->thread = std::thread([this, j_i] { serve(j_i); });
}

void JobThreads::serve(std::size_t j_i) {
  // The threads start one another, two each, so that the caller goes on at once and no thread
  // starts more than a few.
  for (const std::size_t child : {2 * j_i + 1, 2 * j_i + 2}) {
    if (child < threads_.size()) start(child);
  }
  Thread& thread = *threads_[j_i];
  // A thread's first allocation makes its heap, which may take long while other threads
  // fault memory in: it is made now, before there is work.
  ::operator delete(::operator new(1));
  for (;;) {
    thread.go.acquire();
    if (work_ == nullptr) return;
    (*work_)();
    done_.release();
  }
}

}  // namespace tesselite
