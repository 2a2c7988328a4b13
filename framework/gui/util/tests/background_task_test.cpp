/*
 * Runs tasks and pool workers on real threads and checks which thread each callback lands on, when
 * the object is deleted and what its destruction waits for. A task or job writes what it saw into
 * a shared Trace, and the test body polls that Trace, even after the object is gone. The test body
 * itself runs on the message thread, so queued completions arrive only while it dispatches
 * messages; plain sleep loops hold them back on purpose.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

#include "framework/gui/util/background_task.h"

namespace {

// What a task or job saw, kept outside the object so that it outlives it.
struct Trace {
  // The flags start false, so a callback that never ran fails its expectation just like one on the
  // wrong thread.
  std::atomic<bool> performedOffMessageThread{false};
  std::atomic<bool> afterPerformOffMessageThread{false};
  std::atomic<bool> completedOnMessageThread{false};
  std::atomic<int> completedCount{0};
  std::atomic<bool> deleted{false};
  std::atomic<bool> started{false};
  // Used in two directions: a test sets it to let a RecordingJob end, while the task tests have
  // their work store its outcome here.
  std::atomic<bool> release{false};
  juce::String threadName;
  std::function<void(Trace&)> work;
};

bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

class Messages : public testing::Test {
 protected:
  // Built anew for each test, which makes the thread running the test body the message thread.
  juce::ScopedJuceInitialiser_GUI juce_;
  // Pumps until the condition holds, at most the given time.
  template <typename Fn>
  bool pumpUntil(Fn&& condition, int ms = 5000) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (!condition() && juce::Time::getMillisecondCounter() < end)
      juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // Asked once more, so a condition met during the last dispatch slice still counts as success
    // after the time is up.
    return condition();
  }
};

// The work lives in the trace, and perform keeps its own reference: a test that deletes
// a running task destroys this subclass's members while perform still runs.
class RecordingTask : public rk::BackgroundTask {
 public:
  RecordingTask(std::shared_ptr<Trace> trace, std::function<void(Trace&)> work)
      : rk::BackgroundTask("recording"), trace_(std::move(trace)) {
    trace_->work = std::move(work);
  }
  ~RecordingTask() override { trace_->deleted = true; }

 protected:
  void perform() override {
    const std::shared_ptr<Trace> trace = trace_;
    trace->performedOffMessageThread = !onMessageThread();
    // Set before the work begins: tests wait for it to be sure that they delete a task in the
    // middle of perform.
    trace->started = true;
    if (trace->work) trace->work(*trace);
  }
  void afterPerform() override { trace_->afterPerformOffMessageThread = !onMessageThread(); }
  void completed() override {
    trace_->completedOnMessageThread = onMessageThread();
    ++trace_->completedCount;
  }

 private:
  std::shared_ptr<Trace> trace_;
};

TEST_F(Messages, taskCompletesOnTheMessageThreadAndDeletesItself) {
  auto trace = std::make_shared<Trace>();
  (new RecordingTask(trace, nullptr))->start();
  ASSERT_TRUE(pumpUntil([&] { return trace->deleted.load(); }));
  EXPECT_TRUE(trace->performedOffMessageThread);
  EXPECT_TRUE(trace->afterPerformOffMessageThread);
  EXPECT_TRUE(trace->completedOnMessageThread);
  EXPECT_EQ(trace->completedCount, 1);
}

// The work posts to the message thread and waits for the answer: deleting the task
// pumps messages, so the work can finish; the pending completion is dropped.
TEST_F(Messages, deletingARunningTaskLetsMessageBoundWorkFinish) {
  // The work waits at most 8 s for its answer, less than the 10 s time-out, so it ends by itself
  // before that bound is reached.
  for (int timeout : {10, -1}) {
    auto trace = std::make_shared<Trace>();
    auto* task = new RecordingTask(trace, [](Trace& t) {
      juce::WaitableEvent answered;
      juce::MessageManager::callAsync([&answered] { answered.signal(); });
      t.release = answered.wait(8000);
    });
    task->setStopTimeoutSeconds(timeout);
    task->start();
    while (!trace->started) juce::Thread::sleep(1);
    // The loop above only sleeps and dispatches nothing, so the posted signal can be delivered
    // only by the pumping inside this destructor.
    delete task;
    EXPECT_TRUE(trace->release) << timeout;
    EXPECT_EQ(trace->completedCount, 0) << timeout;
    // The condition is never true, so this pumps the full 50 ms and gives a completion still in
    // the queue its chance to show up.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(trace->completedCount, 0) << timeout;
  }
}

// The pumping has its bound: with a time-out of 0 a message the work posts later is not
// delivered during destruction, and destruction still ends (once the work gives up).
TEST_F(Messages, destructionStopsPumpingAtItsBound) {
  auto trace = std::make_shared<Trace>();
  auto delivered = std::make_shared<std::atomic<bool>>(false);
  auto* task = new RecordingTask(trace, [delivered](Trace& t) {
    // Delays the post until the destructor, with its time-out of 0, has stopped pumping.
    juce::Thread::sleep(400);
    juce::MessageManager::callAsync([delivered] { *delivered = true; });
    for (int i = 0; i < 100 && !*delivered; ++i) juce::Thread::sleep(10);  // gives up after ~1 s
    t.release = delivered->load();
  });
  task->setStopTimeoutSeconds(0);
  task->start();
  while (!trace->started) juce::Thread::sleep(1);
  delete task;
  EXPECT_TRUE(trace->deleted);
  EXPECT_FALSE(trace->release);
  // The message was only held up in the queue: normal pumping delivers it after the task is gone,
  // which is why the flag is shared and captured by value.
  EXPECT_TRUE(pumpUntil([&] { return delivered->load(); }));
}

// Its run blocks until the test sets release, so a test decides how long the worker stays busy.
struct RecordingJob : rk::Worker::Job {
  RecordingJob(const juce::String& name, std::shared_ptr<Trace> trace) : Job(name), trace_(std::move(trace)) {}
  ~RecordingJob() override { trace_->deleted = true; }
  void run() override {
    trace_->threadName = juce::Thread::getCurrentThread()->getThreadName();
    trace_->started = true;
    while (!trace_->release) juce::Thread::sleep(1);
  }
  // Records into the same flag as RecordingTask::afterPerform; the pool destruction test also uses
  // it as the sign that the job is through.
  void finished() override { trace_->afterPerformOffMessageThread = !onMessageThread(); }
  void completed() override {
    trace_->completedOnMessageThread = onMessageThread();
    ++trace_->completedCount;
  }
  std::shared_ptr<Trace> trace_;
};

TEST_F(Messages, workerRunsItsJobAndLeavesThePool) {
  rk::WorkerPool pool(5);
  auto trace = std::make_shared<Trace>();
  // No start call and no kept pointer: constructing the worker is enough to enter it in the pool
  // and run the job.
  new rk::Worker(std::make_unique<RecordingJob>("scan", trace), pool);
  EXPECT_EQ(pool.getNumWorkers(), 1);
  trace->release = true;
  ASSERT_TRUE(pumpUntil([&] { return trace->deleted.load(); }));
  EXPECT_EQ(trace->threadName, "worker-scan");
  EXPECT_TRUE(trace->afterPerformOffMessageThread);
  EXPECT_TRUE(trace->completedOnMessageThread);
  EXPECT_EQ(trace->completedCount, 1);
  EXPECT_EQ(pool.getNumWorkers(), 0);
}

TEST_F(Messages, poolKeepsAWorkerOnce) {
  struct Idle : juce::Thread {
    Idle() : juce::Thread("idle") {}
    void run() override {}
  } idle;
  rk::WorkerPool pool(0);
  EXPECT_TRUE(pool.addWorker(&idle));
  EXPECT_FALSE(pool.addWorker(&idle));
  EXPECT_EQ(pool.getNumWorkers(), 1);
  // The thread object lives on the stack, so it is taken out before the pool is destroyed; the
  // next test shows that destruction deletes workers still held.
  pool.removeWorker(&idle);
  EXPECT_EQ(pool.getNumWorkers(), 0);
}

TEST_F(Messages, destroyingThePoolDeletesFinishedWorkersWithoutCompletion) {
  std::vector<std::shared_ptr<Trace>> traces;
  {
    rk::WorkerPool pool(5);
    for (int i = 0; i < 3; ++i) {
      traces.push_back(std::make_shared<Trace>());
      // Released in advance, so the jobs run straight through; nothing is pumped in this scope and
      // their completions stay undelivered.
      traces.back()->release = true;
      new rk::Worker(std::make_unique<RecordingJob>("job" + juce::String(i), traces.back()), pool);
    }
    for (auto& t : traces)
      while (!t->afterPerformOffMessageThread) juce::Thread::sleep(1);
    juce::Thread::sleep(50);  // the threads end after their job
  }
  for (auto& t : traces) {
    EXPECT_TRUE(t->deleted);
    EXPECT_EQ(t->completedCount, 0);
  }
}

TEST_F(Messages, aZeroTimeoutMakesOnePass) {
  rk::WorkerPool pool(0);
  auto running = std::make_shared<Trace>();
  new rk::Worker(std::make_unique<RecordingJob>("busy", running), pool);
  while (!running->started) juce::Thread::sleep(1);
  // The job is still blocked, so a pool with time-out 0 reports false instead of waiting for it.
  EXPECT_FALSE(pool.waitForWorkers());
  EXPECT_EQ(pool.getNumWorkers(), 1);
  running->release = true;
  ASSERT_TRUE(pumpUntil([&] { return running->deleted.load(); }));
  EXPECT_TRUE(pool.waitForWorkers());
}

}  // namespace
