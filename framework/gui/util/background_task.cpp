#include "framework/gui/util/background_task.h"

namespace rk {

namespace {

// Lets messages through for up to 100 ms: work on other threads may be waiting for them.
void pumpMessages() {
  if (auto* mm = juce::MessageManager::getInstanceWithoutCreating()) mm->runDispatchLoopUntil(100);
  else juce::Thread::sleep(100);
}

}  // namespace

BackgroundTask::BackgroundTask(const juce::String& name) : juce::Thread(name) {}

BackgroundTask::~BackgroundTask() {
  // A completion pending or arriving while messages are pumped below must not run on
  // a half-destroyed task, nor delete it a second time.
  destroying_ = true;
  cancelPendingUpdate();
  if (isThreadRunning()) {
    const juce::int64 start = juce::Time::currentTimeMillis();
    const int timeout = stopTimeoutSeconds_;
    signalThreadShouldExit();
    while (isThreadRunning()) {
      if (timeout >= 0 && juce::Time::currentTimeMillis() > start + juce::int64(timeout) * 1000) break;
      juce::Thread::yield();
      if (isThreadRunning()) pumpMessages();
    }
  }
  cancelPendingUpdate();
  stopThread(-1);
}

void BackgroundTask::start() { startThread(juce::Thread::Priority::background); }

void BackgroundTask::run() {
  perform();
  afterPerform();
  triggerAsyncUpdate();
}

void BackgroundTask::handleAsyncUpdate() {
  if (destroying_) return;
  completed();
  delete this;
}

// ---------------------------------------------------------------------------------------

Worker::Worker(std::unique_ptr<Job> job, WorkerPool& pool)
    : juce::Thread("worker-" + (job != nullptr ? job->name : juce::String())), job_(std::move(job)), pool_(pool) {
  pool_.addWorker(this);
  startThread(juce::Thread::Priority::background);
}

Worker::~Worker() {
  pool_.removeWorker(this);
  cancelPendingUpdate();
  // The job may still be running on the thread: it goes only once the thread is done.
  stopThread(-1);
  job_.reset();
}

void Worker::run() {
  if (job_ != nullptr) {
    job_->run();
    job_->finished();
  }
  triggerAsyncUpdate();
}

void Worker::handleAsyncUpdate() {
  if (job_ != nullptr) job_->completed();
  const int timeout = pool_.getTimeoutSeconds();
  waitForThreadToExit(timeout < 0 ? -1 : timeout * 1000);
  delete this;
}

// ---------------------------------------------------------------------------------------

WorkerPool::WorkerPool(int timeoutSeconds) : timeoutSeconds_(timeoutSeconds) {}

WorkerPool::~WorkerPool() {
  waitForWorkers();
  const juce::ScopedLock guard(lock_);
  workers_.clear();
}

bool WorkerPool::addWorker(juce::Thread* worker) {
  const juce::ScopedLock guard(lock_);
  return workers_.addIfNotAlreadyThere(worker);
}

void WorkerPool::removeWorker(juce::Thread* worker) {
  const juce::ScopedLock guard(lock_);
  workers_.removeFirstMatchingValue(worker);
}

int WorkerPool::getNumWorkers() const {
  const juce::ScopedLock guard(lock_);
  return workers_.size();
}

bool WorkerPool::waitForWorkers() {
  const juce::int64 deadline = juce::Time::currentTimeMillis() + juce::int64(timeoutSeconds_) * 1000;
  bool firstPass = true;
  while (getNumWorkers() > 0) {
    // The first pass always runs, so that a time-out of 0 still clears finished workers.
    if (!firstPass && timeoutSeconds_ >= 0 && juce::Time::currentTimeMillis() > deadline) break;
    firstPass = false;
    for (int i = getNumWorkers(); --i >= 0;) {
      juce::Thread* worker = nullptr;
      {
        const juce::ScopedLock guard(lock_);
        worker = workers_[i];
      }
      if (worker != nullptr && !worker->isThreadRunning()) delete worker;  // removes itself
    }
    pumpMessages();
  }
  return getNumWorkers() == 0;
}

}  // namespace rk
