/*
 * Checks the ring buffer's wrap-around, fill count, read position and clearing with ramps whose
 * values reveal which frame landed where. Two channels get different ramps, so mixing them up
 * would show.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/audio_ring_buffer.h"
#include "tests/support/alloc_counter.h"

namespace {

std::vector<float> ramp(int from, int count) {
  std::vector<float> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) v[static_cast<size_t>(i)] = static_cast<float>(from + i);
  return v;
}

TEST(AudioRingBuffer, wrapsWritesAndReadsAtTheEndOfTheStorage) {
  AudioRingBuffer ring(8, 2);
  const std::vector<float> a = ramp(0, 6), b = ramp(100, 5);
  const std::vector<float> a2 = ramp(50, 6), b2 = ramp(150, 5);
  const float* first[] = {a.data(), a2.data()};
  const float* second[] = {b.data(), b2.data()};
  std::vector<float> out(16, -1.0f), out2(16, -1.0f);
  float* outs[] = {out.data(), out2.data()};

  // The vectors are built before counting starts, so the zero expected below covers the ring's own
  // reads and writes.
  testsupport::AllocationScope scope;
  ring.write(first, 2, 0, 6);
  ring.read(outs, 2, 0, 4);
  ring.write(second, 2, 0, 5);  // 2 frames at 6 and 7, 3 frames at 0..2
  EXPECT_EQ(ring.getFill(), 7);
  EXPECT_EQ(ring.getReadPosition(), 4);
  // Offset 1 leaves the 0 from the first read in place. The seven frames come from indices 4 to 7
  // and then 0 to 2, so the position ends at (4 + 7) mod 8 = 3.
  ring.read(outs, 2, 1, 7);
  EXPECT_EQ(scope.count(), 0u);

  const std::vector<float> expected = {0, 4, 5, 100, 101, 102, 103, 104};
  const std::vector<float> expected2 = {50, 54, 55, 150, 151, 152, 153, 154};
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 8), expected);
  EXPECT_EQ(std::vector<float>(out2.begin(), out2.begin() + 8), expected2);
  EXPECT_EQ(ring.getFill(), 0);
  EXPECT_EQ(ring.getReadPosition(), 3);
}

TEST(AudioRingBuffer, readEndingAtTheStorageEndLeavesPositionZeroAndClearRestarts) {
  AudioRingBuffer ring(4, 1);
  const std::vector<float> a = ramp(1, 4);
  const float* src[] = {a.data()};
  std::vector<float> out(4);
  float* dst[] = {out.data()};
  ring.write(src, 1, 0, 4);
  ring.read(dst, 1, 0, 4);
  EXPECT_EQ(ring.getReadPosition(), 0);

  ring.write(src, 1, 0, 3);
  ring.read(dst, 1, 0, 2);
  // One frame is unread and the position is 2 here. Reading three frames later must end at 3,
  // which shows that clear also reset the position; continuing from 2 would end at 1.
  ring.clear();
  EXPECT_EQ(ring.getFill(), 0);
  const std::vector<float> b = ramp(10, 4);
  const float* src2[] = {b.data()};
  ring.write(src2, 1, 1, 3);  // from offset 1: 11, 12, 13 at indices 0..2
  ring.read(dst, 1, 0, 3);
  EXPECT_EQ(ring.getReadPosition(), 3);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), (std::vector<float>{11, 12, 13}));
}

}  // namespace
