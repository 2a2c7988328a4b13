#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "dsp/frame.h"
#include "dsp/system_utils.h"

namespace {

void fillRamp(AlignedBlock16& b, float start, float step) {
  for (int i = 0; i < 16; ++i) b[i] = start + step * i;
}

bool aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// An object of the engine that holds a frame behind other fields, made by its class's
// aligned new as engine objects are.
struct HoldsAFrame {
  DSP_ALIGNED_NEW
  char tag = 0;
  AlignedBlock16 frame;
};

// The samples are the record itself (no pointer to reach them through), and every way a
// frame is made gives them 16-byte alignment.
TEST(Frame, samplesAreTheRecordAndAlignedWhereverItIsMade) {
  AlignedBlock16 local;
  EXPECT_EQ(reinterpret_cast<const void*>(local.data), reinterpret_cast<const void*>(&local));
  EXPECT_EQ(sizeof(AlignedBlock16), sizeof(float) * kFrameSize);
  EXPECT_TRUE(aligned16(local.data));
  auto* heap = new AlignedBlock16[3];
  std::vector<AlignedBlock16> vec(5);
  auto* held = new HoldsAFrame;
  void* raw = alignedAlloc(sizeof(AlignedBlock16) * 2, 16);
  auto* placed = new (raw) AlignedBlock16[2];
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(aligned16(heap[k].data)) << "new[] " << k;
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(aligned16(vec[k].data)) << "vector " << k;
  EXPECT_TRUE(aligned16(held->frame.data));
  EXPECT_TRUE(aligned16(placed[1].data));
  // Arrays of frames are consecutive records, as the effects' channel blocks are.
  EXPECT_EQ(heap[1].data, heap[0].data + kFrameSize);
  alignedFree(raw);
  delete held;
  delete[] heap;
}

TEST(Frame, copiedBlockHoldsItsOwnSamples) {
  AlignedBlock16 a;
  fillRamp(a, 1.0f, 1.0f);
  AlignedBlock16 b(a), c;
  c = a;
  EXPECT_NE(a.data, b.data);
  a[3] = -7.0f;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(b[i], 1.0f + i) << i;
    EXPECT_EQ(c[i], 1.0f + i) << i;
  }
  c.copyFrom(c);  // a copy onto itself keeps the samples
  EXPECT_EQ(c[15], 16.0f);
}

TEST(Frame, denormalNoiseIsTheFirstSixteenDrawsScaled) {
  // The process start-up fill is the generator's first use: replay it from state 1.
  uint32_t s = 1;
  for (int i = 0; i < 16; ++i) {
    s = s * 1103515245u + 12345u;
    if (i == 0) {
      EXPECT_EQ(s, 1103527590u);
    }
    float draw = static_cast<float>(s & 0x3FFFFFFFu) * (1.0f / 536870912.0f) - 1.0f;
    EXPECT_FLOAT_EQ(denormalNoise[i], draw * 1e-10f) << "sample " << i;
  }
  EXPECT_NEAR(denormalNoise[0], -9.4452e-11f, 1e-15f);
  // The next draw continues the same sequence (other tests in this binary draw too, so
  // the state is put back where the start-up fill left it).
  const uint32_t saved = dspRandomState;
  dspRandomState = s;
  uint32_t next = s * 1103515245u + 12345u;
  float expected = static_cast<float>(next & 0x3FFFFFFFu) * (1.0f / 536870912.0f) - 1.0f;
  EXPECT_FLOAT_EQ(dspRandom(), expected);
  EXPECT_EQ(dspRandomState, next);
  dspRandomState = saved;
}

// A new frame is silent even where its storage held other bytes, so assigning a
// value-initialised frame clears one.
TEST(Frame, newFrameIsSilent) {
  alignas(AlignedBlock16) unsigned char raw[sizeof(AlignedBlock16)];
  std::memset(raw, 0x7F, sizeof(raw));
  auto* b = new (raw) AlignedBlock16();
  for (int i = 0; i < kFrameSize; ++i) EXPECT_EQ((*b)[i], 0.0f) << i;
  b->~AlignedBlock16();
  AlignedBlock16 f;
  f.fill(1);
  f = AlignedBlock16();
  for (int i = 0; i < kFrameSize; ++i) EXPECT_EQ(f[i], 0.0f) << i;
}

TEST(Frame, fillModes) {
  AlignedBlock16 b;
  b.fill(1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 1.0f);
  for (int mode : {0, 7}) {
    b.fill(1);
    b.fill(mode);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0.0f) << "mode " << mode;
  }
  b.fill(2);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(b[i] >= -1.0f && b[i] < 1.0f);
}

TEST(Frame, clipBoundIsExactAndNanPasses) {
  AlignedBlock16 b;
  b.clear();
  const float bound = 0.99995f;
  uint32_t bits;
  std::memcpy(&bits, &bound, 4);
  EXPECT_EQ(bits, 0x3F7FFCB9u);
  b[0] = bound;
  b[1] = -bound;
  b[2] = 1.5f;
  b[3] = -3.0f;
  b[4] = NAN;
  b[5] = 0.5f;
  frameClip(b.data);
  EXPECT_EQ(b[0], bound);
  EXPECT_EQ(b[1], -bound);
  EXPECT_EQ(b[2], bound);
  EXPECT_EQ(b[3], -bound);
  EXPECT_TRUE(std::isnan(b[4]));
  EXPECT_EQ(b[5], 0.5f);
}

TEST(Frame, gainSlideRampsAcrossTheFrameAndSlidingGainContinues) {
  AlignedBlock16 b;
  b.fill(1);
  frameGainSlide(b.data, 0.0f, 1.0f);
  EXPECT_EQ(b[0], 0.0f);
  EXPECT_FLOAT_EQ(b[15], 0.9375f);
  b.fill(1);
  frameGainRamp(b.data, 1.0f, 0.0f);  // same ramp, other argument order
  EXPECT_FLOAT_EQ(b[15], 0.9375f);

  SlidingGain g;
  b.fill(1);
  g.apply(b, 0.5f);
  EXPECT_FLOAT_EQ(b[8], 0.25f);
  b.fill(1);
  g.apply(b, 0.5f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(b[i], 0.5f);
}

TEST(Frame, expressionRecordsComputeOnAssignment) {
  AlignedBlock16 a, b, c;
  fillRamp(a, 1.0f, 1.0f);
  fillRamp(b, -2.0f, 0.5f);
  c = a + b;
  EXPECT_FLOAT_EQ(c[3], 4.0f + -0.5f);
  c = a - b;
  EXPECT_FLOAT_EQ(c[3], 4.0f + 0.5f);
  c = a * b;
  EXPECT_FLOAT_EQ(c[3], 4.0f * -0.5f);
  c = 2.0f * a;
  EXPECT_FLOAT_EQ(c[3], 8.0f);
  c = a;
  c += b * 2.0f;
  EXPECT_FLOAT_EQ(c[3], 4.0f - 1.0f);
  c -= a;
  EXPECT_FLOAT_EQ(c[3], -1.0f);
  c *= 3.0f;
  EXPECT_FLOAT_EQ(c[3], -3.0f);
  a = a + a;  // each sample read before it is written
  EXPECT_FLOAT_EQ(a[3], 8.0f);
}

TEST(Frame, peakEnergyAndMaxAbs) {
  AlignedBlock16 a, b, d;
  a.clear();
  EXPECT_EQ(a.peak(), 0.0f);
  a[7] = -0.75f;
  a[2] = 0.5f;
  EXPECT_EQ(a.peak(), 0.75f);
  EXPECT_FLOAT_EQ(a.energy(), 0.5625f + 0.25f);
  b.clear();
  b[7] = 0.25f;
  b[2] = -0.9f;
  frameMaxAbs(d.data, a.data, b.data);
  EXPECT_EQ(d[7], 0.75f);
  EXPECT_EQ(d[2], 0.9f);
}

TEST(Frame, denormalDetectionAndIntegerConversions) {
  AlignedBlock16 a;
  a.clear();
  EXPECT_FALSE(a.hasDenormal());
  a[3] = NAN;
  EXPECT_FALSE(a.hasDenormal());
  a[4] = 1e-40f;
  EXPECT_TRUE(a.hasDenormal());

  int16_t s16[16];
  for (int i = 0; i < 16; ++i) s16[i] = static_cast<int16_t>(i * 2048 - 16384);
  frameFromInt16(a.data, s16);
  EXPECT_EQ(a[0], -0.5f);
  int32_t s32 = -32768;
  std::memcpy(a.data + 5, &s32, 4);
  frameFromInt32(a.data);
  EXPECT_EQ(a[5], -1.0f);
}

TEST(Frame, alignedAllocReturnsSixteenByteAlignedBlocks) {
  for (size_t size : {1u, 15u, 64u, 1000u}) {
    void* p = alignedAlloc(size, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    std::memset(p, 0xAB, size);
    alignedFree(p);
  }
}

TEST(SystemUtils, primeLengthsSkipSmallPrimeMultiples) {
  EXPECT_EQ(nextPrimeLength(7), 101);
  EXPECT_EQ(nextPrimeLength(100), 101);
  EXPECT_EQ(nextPrimeLength(102), 103);
  EXPECT_EQ(nextPrimeLength(10000), 10001);
  EXPECT_EQ(isDivisibleBySmallPrime(101), 0);
  EXPECT_EQ(isDivisibleBySmallPrime(99), 1);
}

TEST(SystemUtils, base64AndMd5KnownVectors) {
  char out[16];
  EXPECT_EQ(base64Encode(out, reinterpret_cast<const unsigned char*>("Ma"), 2), 5);
  EXPECT_STREQ(out, "TWE=");
  EXPECT_EQ(base64Encode(out, reinterpret_cast<const unsigned char*>(""), 0), 1);
  EXPECT_STREQ(out, "");
  base64Encode(out, reinterpret_cast<const unsigned char*>("Man"), 3);
  EXPECT_STREQ(out, "TWFu");

  uint32_t h[4];
  // RFC 1321: MD5("abc") = 900150983cd24fb0d6963f7d28e17f72, words little-endian.
  uint32_t d = md5Digest(h, "abc", 3);
  EXPECT_EQ(h[0], 0x98500190u);
  EXPECT_EQ(h[1], 0xb04fd23cu);
  EXPECT_EQ(h[2], 0x7d3f96d6u);
  EXPECT_EQ(h[3], 0x727fe128u);
  EXPECT_EQ(d, h[3]);
  // MD5("") = d41d8cd98f00b204e9800998ecf8427e; a 56-byte message needs a second padding block.
  md5Digest(h, "", 0);
  EXPECT_EQ(h[0], 0xd98c1dd4u);
  const char* m56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  md5Digest(h, m56, 56);
  EXPECT_EQ(h[0], 0x07ef1582u);  // 8215ef0796a20bcaaae116d3876c664a
  EXPECT_EQ(h[3], 0x4a666c87u);
}

TEST(SystemUtils, pathsAndByteOrder) {
  char buf[64];
  EXPECT_STREQ(directoryOfPath(buf, "C:\\data\\file.txt"), "C:\\data\\");
  EXPECT_STREQ(directoryOfPath(buf, "/home/user/file.txt"), "/home/user/");
  EXPECT_STREQ(directoryOfPath(buf, "file.txt"), "");
  EXPECT_EQ(byteSwap32(0x11223344u), 0x44332211u);
}

}  // namespace
