#pragma once
// Rebuilds a convolution reverb's working impulse on a thread of its own when a setting
// asks for it. Settings may be changed on the audio thread (the engine's LFOs set
// parameters there); building an impulse allocates, so it never happens on the caller.
// The build runs under the worker's lock, which only non-audio threads take.

#include <atomic>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>

class ImpulseWorker {
 public:
  explicit ImpulseWorker(std::function<void()> build);
  ~ImpulseWorker();
  ImpulseWorker(const ImpulseWorker&) = delete;
  ImpulseWorker& operator=(const ImpulseWorker&) = delete;

  // Ends the thread after a build in progress; the owner calls it before it releases
  // what builds use. Requests after it are ignored.
  void stop();
  // Any thread, never blocks or allocates: a build will follow.
  void request() noexcept;
  // Not on the audio thread: performs a requested build now, if one is pending.
  void flush();
  // The lock the builds run under; callers that touch what a build reads take it.
  std::mutex& lock() noexcept { return mutex_; }
  // Under the lock, before the owner builds for itself: that build covers every request
  // made so far, so the worker does not build the same impulse again (which would land
  // after the audio has started and fade over to an identical copy).
  void coverPending() noexcept { pending_.store(false, std::memory_order_release); }
  // Builds completed, for tests.
  int builds() const noexcept { return builds_.load(std::memory_order_acquire); }

 private:
  void run();

  std::function<void()> build_;
  std::mutex mutex_;
  std::counting_semaphore<> wake_{0};
  std::atomic<bool> pending_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> builds_{0};
  std::thread thread_;
};
