#pragma once

#include <mutex>

// The locks' discipline where clang's -Wthread-safety checks it: a field says which mutex guards
// it (GUARDED_BY), a function which it must hold (REQUIRES) or takes (ACQUIRE). Other compilers
// see nothing.
#if defined(__clang__)
#define TESSELITE_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TESSELITE_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) TESSELITE_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY TESSELITE_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) TESSELITE_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) TESSELITE_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) TESSELITE_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TESSELITE_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TESSELITE_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TESSELITE_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

namespace tesselite {

// A std::mutex that the analysis knows; `spins_i` tries before a lock sleeps suit a lock held
// for moments only, where a thread put to sleep may take far longer to wake than the lock is
// held.
class CAPABILITY("mutex") Mutex {
 public:
  explicit Mutex(int spins_i = 0) : spins_(spins_i) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() {
    for (int tries = 0; tries < spins_; ++tries) {
      if (mutex_.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    mutex_.lock();
  }
  void unlock() RELEASE() {
    mutex_.unlock();
  }

 private:
  friend class MutexLock;
  const int spins_;
  std::mutex mutex_;
};

// Holds a Mutex from its construction to its end, but while let go (unlock, then lock again);
// a condition variable waits on native(), which holds the lock again when the wait returns.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex_i) ACQUIRE(mutex_i) : mutex_(mutex_i) { lock(); }
  ~MutexLock() RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() ACQUIRE() {
    mutex_.lock();
    lock_ = std::unique_lock(mutex_.mutex_, std::adopt_lock);
  }
  void unlock() RELEASE() { lock_.unlock(); }
  std::unique_lock<std::mutex>& native() { return lock_; }

 private:
  Mutex& mutex_;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace tesselite
