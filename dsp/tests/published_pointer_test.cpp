// The publish-then-retire pointer: a replaced object outlives every reader that saw it,
// and readers that start after the exchange see the new one.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "dsp/published_pointer.h"

TEST(PublishedPointer, theReplacingThreadWaitsForAReaderOfTheOldObject) {
  PublishedPointer<int> shared(std::make_unique<int>(1));
  std::promise<void> seen, release;
  std::thread reader([&] {
    const PublishedPointer<int>::Read r(shared);
    EXPECT_EQ(*r, 1);
    // Signalled only once the Read exists, so the replacement is sure to start while the old
    // object is held.
    seen.set_value();
    release.get_future().wait();
    EXPECT_EQ(*r, 1) << "still alive while held";
  });
  seen.get_future().wait();
  // The async policy is needed: a deferred call would not start, and wait_for would not report a
  // timeout.
  auto replaced = std::async(std::launch::async, [&] { return shared.replace(std::make_unique<int>(2)); });
  EXPECT_EQ(replaced.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "the old object is not handed back while a reader holds it";
  {
    // The exchange has already happened although replace is still waiting for the first reader.
    const PublishedPointer<int>::Read fresh(shared);
    EXPECT_EQ(*fresh, 2) << "a reader after the exchange sees the new object";
  }
  // Must come before replaced.get(), which would otherwise wait forever on a reader that is itself
  // waiting for release.
  release.set_value();
  EXPECT_EQ(*replaced.get(), 1);
  reader.join();
}

TEST(PublishedPointer, aStreamOfReadersDoesNotHoldTheReplacingThreadUp) {
  PublishedPointer<int> shared(std::make_unique<int>(0));
  std::atomic<bool> stop{false};
  std::thread readers[2];
  for (auto& t : readers)
    t = std::thread([&] {
      while (!stop.load()) {
        const PublishedPointer<int>::Read r(shared);
        EXPECT_GE(*r, 0);
      }
    });
  // Only this thread replaces, so each call hands back exactly the value stored by the one before.
  for (int i = 1; i <= 200; ++i) EXPECT_EQ(*shared.replace(std::make_unique<int>(i)), i - 1);
  stop.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(*shared.get(), 200);
}
