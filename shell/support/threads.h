#pragma once
// The support library's thread with a stop request, and the named mutex by which one
// process can tell whether another holds a name. A named mutex is a lock file held with
// flock: "Local" names live in the user's runtime folder, "Global" names in /tmp.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "shell/support/locks.h"

class Thread {
 public:
  enum State : int32_t { kCreated = 0, kStarted = 1, kReturned = 2, kJoined = 3 };

  Thread() = default;
  // A running thread is asked to stop and waited for: the body must poll stopRequested.
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when already started once or when no thread could be made.
  bool start();
  void requestStop() { stopRequested_.store(true); }
  bool stopRequested() const { return stopRequested_.load(); }
  void join();
  State state() const { return state_.load(); }
  int32_t exitCode() const { return exitCode_; }

 protected:
  virtual int run() = 0;

 private:
  static void threadEntry(Thread* self);

  std::thread thread_;
  std::atomic<State> state_{kCreated};
  std::atomic<bool> stopRequested_{false};
  int32_t exitCode_ = 0;
  LockObject startLock_;
  LockObject joinLock_;
};

class NamedMutex {
 public:
  NamedMutex() = default;
  NamedMutex(const std::string& name, bool global);
  ~NamedMutex() { release(); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True only when nobody else (this process included) holds the name.
  bool acquire();
  bool isHeld() const { return fd_ >= 0; }
  bool exists() const;
  void release();
  // "Global\name" or "Local\name".
  const std::string& fullName() const { return fullName_; }
  // The lock file that stands for the name (empty for an empty name).
  const std::string& lockPath() const { return lockPath_; }

 private:
  std::string fullName_;
  std::string lockPath_;
  int fd_ = -1;
};
