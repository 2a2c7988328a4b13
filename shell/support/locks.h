#pragma once
// The support library's lock and its scoped holder. Both kinds of lock the library
// knows (a critical section and an unnamed mutex) are re-entrant for the thread that
// holds them, so ours are recursive mutexes; the kind is kept for callers that ask.

#include <atomic>
#include <cstdint>
#include <mutex>

// 0: critical section, 1: unnamed mutex, 2: not chosen yet (turned into 0 by the first
// lock). Must not change while a lock exists.
extern std::atomic<int32_t> lockMode;

class LockObject {
 public:
  enum class Kind { CriticalSection, Mutex };

  LockObject();
  ~LockObject() = default;
  LockObject(const LockObject&) = delete;
  LockObject& operator=(const LockObject&) = delete;

  int lock() {
    mutex_.lock();
    return 1;
  }
  int unlock() {
    mutex_.unlock();
    return 1;
  }
  Kind kind() const { return kind_; }

 private:
  std::recursive_mutex mutex_;
  Kind kind_;
};

class ScopedLock {
 public:
  explicit ScopedLock(LockObject& lock) : lock_(lock) { lock_.lock(); }
  ~ScopedLock() { lock_.unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  LockObject& lock_;
};
