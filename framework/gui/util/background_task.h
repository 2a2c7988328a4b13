#pragma once
// Work on a thread of its own that finishes on the message thread: a self-deleting
// background task, and workers that run a job object and are tracked by a pool.

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace rk {

// Created on the heap and started; it deletes itself on the message thread after
// completed() has run. A task still alive at shutdown is deleted with the other
// DeletedAtShutdown objects. Deleting a running task keeps pumping messages (up to
// stopTimeoutSeconds) so that work waiting for the message thread can end; a subclass
// whose work uses its own members must stop that work in its own destructor.
class BackgroundTask : public juce::Thread, public juce::AsyncUpdater, public juce::DeletedAtShutdown {
 public:
  explicit BackgroundTask(const juce::String& name);
  ~BackgroundTask() override;

  // Runs the work at the lowest thread priority.
  void start();
  int getStopTimeoutSeconds() const { return stopTimeoutSeconds_; }
  // Negative: pump messages until the thread has stopped.
  void setStopTimeoutSeconds(int seconds) { stopTimeoutSeconds_ = seconds; }

 protected:
  virtual void perform() = 0;     // on the task's thread
  virtual void afterPerform() {}  // on the task's thread, after perform
  virtual void completed() {}     // on the message thread

 private:
  void run() override;
  void handleAsyncUpdate() override;

  int stopTimeoutSeconds_ = 10;
  std::atomic<bool> destroying_{false};
};

class WorkerPool;

// A thread that runs a job, registered in a pool; it deletes itself on the message
// thread after the job's completed() has run.
class Worker : public juce::Thread, public juce::AsyncUpdater {
 public:
  class Job {
   public:
    explicit Job(const juce::String& jobName) : name(jobName) {}
    virtual ~Job() = default;
    virtual void run() = 0;     // on the worker's thread
    virtual void finished() {}  // on the worker's thread, after run
    virtual void completed() {} // on the message thread

    juce::String name;
  };

  // Takes the job, registers with the pool and starts at once.
  Worker(std::unique_ptr<Job> job, WorkerPool& pool);
  ~Worker() override;

 private:
  void run() override;
  void handleAsyncUpdate() override;

  std::unique_ptr<Job> job_;
  WorkerPool& pool_;
};

class WorkerPool {
 public:
  // Seconds for waits on worker threads; negative: no limit.
  explicit WorkerPool(int timeoutSeconds);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int getTimeoutSeconds() const { return timeoutSeconds_; }
  bool addWorker(juce::Thread* worker);
  void removeWorker(juce::Thread* worker);
  int getNumWorkers() const;
  // Deletes finished workers and pumps messages until none is left or the time-out
  // passes; true when none is left. Workers still running then are left to themselves.
  bool waitForWorkers();

 private:
  const int timeoutSeconds_;
  mutable juce::CriticalSection lock_;
  juce::Array<juce::Thread*> workers_;
};

}  // namespace rk
