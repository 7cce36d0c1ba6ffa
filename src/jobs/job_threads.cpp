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
  for (const std::unique_ptr<Thread>& thread : threads_) {
    thread->thread = std::thread([this, &own = *thread] { serve(own); });
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

JobThreads::~JobThreads() {
  work_ = nullptr;
  for (const std::unique_ptr<Thread>& thread : threads_) thread->go.release();
  for (const std::unique_ptr<Thread>& thread : threads_) thread->thread.join();
}

void JobThreads::run(const std::function<void()>& work_i) {
  TM_ASSERT(work_ == nullptr && "one batch at a time");
  work_ = &work_i;
  for (const std::unique_ptr<Thread>& thread : threads_) thread->go.release();
  for (std::size_t j = 0; j < threads_.size(); ++j) done_.acquire();
  work_ = nullptr;
}

void JobThreads::serve(Thread& thread_i) {
  // A thread's first allocation makes its heap, which may take long while other threads
  // fault memory in: it is made now, before there is work.
  ::operator delete(::operator new(1));
  for (;;) {
    thread_i.go.acquire();
    if (work_ == nullptr) return;
    (*work_)();
    done_.release();
  }
}

}  // namespace tesselite
