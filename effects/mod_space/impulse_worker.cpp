/*
 * Runs a build callback on a background thread: request() raises a flag and wakes run(), and
 * flush() claims that flag under the mutex, so a request is built once whether the worker or a
 * caller reaches it first.
 */
#include "effects/mod_space/impulse_worker.h"

#include <utility>

ImpulseWorker::ImpulseWorker(std::function<void()> build) : build_(std::move(build)) {
  thread_ = std::thread([this] { run(); });
}

ImpulseWorker::~ImpulseWorker() { stop(); }

void ImpulseWorker::stop() {
  if (!thread_.joinable()) return;
  // Set before the wake-up, so that the woken thread sees it and leaves without building.
  stop_.store(true, std::memory_order_release);
  wake_.release();
  thread_.join();
}

void ImpulseWorker::request() noexcept {
  if (stop_.load(std::memory_order_acquire)) return;
  // One wake-up per pending build, however often the setting moves meanwhile.
  if (!pending_.exchange(true, std::memory_order_acq_rel)) wake_.release();
}

void ImpulseWorker::flush() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!pending_.exchange(false, std::memory_order_acq_rel)) return;
  build_();
  builds_.fetch_add(1, std::memory_order_acq_rel);
}

void ImpulseWorker::run() {
  for (;;) {
    wake_.acquire();
    if (stop_.load(std::memory_order_acquire)) return;
    flush();
  }
}
