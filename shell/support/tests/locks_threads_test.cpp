/*
 * Checks the lock object, the thread base class and the named mutex under real contention, with
 * threads in this process and a forked child for the mutex. The lock tests share the global
 * lockMode, and the first of them needs it untouched, so no lock may be created earlier in the
 * process. Where a test has to show that someone is still waiting, it sleeps briefly and then
 * looks at an atomic flag.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/support/locks.h"
#include "shell/support/threads.h"

namespace {

// The mode is 2 until the first lock is made, which settles it at 0. Later locks take their kind
// from the mode at construction. It is set back to 0 so that the following tests get critical
// sections.
TEST(Locks, firstLockChoosesCriticalSectionsAndModeOneMakesMutexes) {
  ASSERT_EQ(lockMode.load(), 2);
  LockObject first;
  EXPECT_EQ(lockMode.load(), 0);
  EXPECT_EQ(first.kind(), LockObject::Kind::CriticalSection);
  lockMode.store(1);
  LockObject second;
  EXPECT_EQ(second.kind(), LockObject::Kind::Mutex);
  lockMode.store(0);
}

TEST(Locks, ownerMayEnterAgainOthersWait) {
  LockObject lock;
  std::atomic<bool> otherEntered{false};
  {
    // The owner's entries are counted: 1 here, 2 after the next lock, then 1 and 0 after the two
    // unlocks. The other thread gets in at 0.
    ScopedLock outer(lock);
    EXPECT_EQ(lock.lock(), 1);  // re-entered by its owner: no deadlock
    std::thread other([&] {
      ScopedLock hold(lock);
      otherEntered = true;
    });
    // Gives the other thread time to reach the lock. A slow start cannot make the check fail,
    // since the flag is then false as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherEntered.load()) << "still held once after one unlock";
    EXPECT_EQ(lock.unlock(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherEntered.load());
    lock.unlock();  // the scoped holder's entry, released early for the test
    // Joining before the last unlock would wait forever, because the other thread needs the lock
    // to finish.
    other.join();
    lock.lock();  // balance the scoped holder's unlock
  }
  EXPECT_TRUE(otherEntered.load());
}

class PollingThread : public Thread {
 public:
  std::atomic<bool> entered{false};
  // A derived thread stops its body before its own members go away.
  ~PollingThread() override {
    requestStop();
    join();
  }

 protected:
  int run() override {
    entered = true;
    while (!stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 42;
  }
};

TEST(Threads, startsOnceAndStopsOnDestruction) {
  auto* thread = new PollingThread;
  EXPECT_EQ(thread->state(), Thread::kCreated);
  ASSERT_TRUE(thread->start());
  EXPECT_FALSE(thread->start()) << "a thread cannot be started twice";
  while (!thread->entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The body loops until it is told to stop, so the state cannot have moved on by itself.
  EXPECT_EQ(thread->state(), Thread::kStarted);
  // The destructor repeats both calls on delete, so stopping and joining twice has to be harmless.
  thread->requestStop();
  thread->join();
  EXPECT_EQ(thread->state(), Thread::kJoined);
  EXPECT_EQ(thread->exitCode(), 42);
  delete thread;

}

// The base alone: destroying a running thread asks it to stop and waits for its body.
// The body reaches the thread only through the base, which outlives the derived part.
std::atomic<bool> gBodyEntered{false};
std::atomic<int> gBodyReturned{0};

// The counter goes up after the loop, so a value of 1 proves that the body ran to its end and was
// not cut off.
int pollUntilStopped(Thread* self) {
  gBodyEntered = true;
  while (!self->stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gBodyReturned.fetch_add(1);
  return 0;
}

class StatelessThread : public Thread {
 protected:
  int run() override { return pollUntilStopped(this); }
};

TEST(Threads, destroyingARunningThreadWaitsForItsBody) {
  {
    StatelessThread running;
    // The scope must not end before the body is entered: run is virtual, and the call would miss
    // it once the derived part is destroyed.
    ASSERT_TRUE(running.start());
    while (!gBodyEntered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(gBodyReturned.load(), 1);
}

// Answers two bits: 1 for acquired, 2 for exists. So 2 means held by someone else, 3 means the
// child took it, and -1 that it did not exit normally.
int childAcquire(const NamedMutex& held) {
  // A second holder in another process: the name is taken, but it exists.
  const pid_t pid = fork();
  if (pid == 0) {
    // fullName carries the "Local\" prefix, which is cut off here because the constructor adds it
    // again.
    NamedMutex again(held.fullName().substr(held.fullName().find('\\') + 1), false);
    const int code = (again.acquire() ? 1 : 0) | (again.exists() ? 2 : 0);
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Threads, namedMutexHasOneHolderAcrossProcesses) {
  char folder[] = "/tmp/velmor-mutex-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // Set before any mutex is made, so the lock files go to the test's own folder.
  setenv("XDG_RUNTIME_DIR", folder, 1);

  NamedMutex unnamed;
  EXPECT_FALSE(unnamed.acquire());
  NamedMutex mutex("instance/../lock", false);
  EXPECT_EQ(mutex.fullName(), "Local\\instance/../lock");
  // rfind with position 0 tests for a prefix: the path has to begin with the folder despite the
  // "/../" in the name.
  EXPECT_EQ(mutex.lockPath().rfind(folder, 0), 0u) << "the name cannot leave the folder: " << mutex.lockPath();
  EXPECT_FALSE(mutex.exists());
  ASSERT_TRUE(mutex.acquire());
  // Unlike LockObject, the mutex does not let its holder in a second time, nor another object in
  // the same process further down.
  EXPECT_FALSE(mutex.acquire()) << "already held";
  EXPECT_TRUE(mutex.isHeld());
  EXPECT_EQ(childAcquire(mutex), 2) << "the child may not acquire, but sees the holder";
  NamedMutex sameProcess("instance/../lock", false);
  EXPECT_FALSE(sameProcess.acquire());
  mutex.release();
  EXPECT_FALSE(mutex.isHeld());
  EXPECT_EQ(childAcquire(mutex), 3) << "free again after release: the child takes it";
  // The file goes first, as rmdir removes only an empty folder.
  unlink(mutex.lockPath().c_str());
  rmdir(folder);
}

}  // namespace
