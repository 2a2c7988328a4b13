// The packed sample array: the bit layout, words needed, random access in differential
// mode, and what the encoder gives back within one step of its width.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "standalone/engine/packed_array.h"

namespace {

// Writes c-bit values MSB first from word `first` on, as the format lays them out.
void putBits(std::vector<uint32_t>& words, uint64_t bit, int c, int32_t value) {
  for (int k = c - 1; k >= 0; --k, ++bit) {
    if ((value >> k) & 1) words[bit >> 5] |= 0x80000000u >> (bit & 31);
  }
}

PackedArray handMade() {
  // 16-bit nominal width; segments of 64 x 16 bits, 64 x 9 bits, 40 x 4 bits.
  PackedArray p;
  p.width = 16;
  p.flags = PackedArray::kBitPacked;
  p.setSegmentCount(3);
  p.segments[0] = {64, 0, 16};
  p.segments[1] = {128, 32, 9};
  p.segments[2] = {168, 50, 4};
  std::vector<uint32_t> words(56, 0);
  for (int i = 0; i < 64; ++i) putBits(words, static_cast<uint64_t>(i) * 16, 16, i * 100 - 3000);
  for (int i = 0; i < 64; ++i) putBits(words, 32 * 32 + static_cast<uint64_t>(i) * 9, 9, i * 7 - 200);
  for (int i = 0; i < 40; ++i) putBits(words, 50 * 32 + static_cast<uint64_t>(i) * 4, 4, i == 5 ? 3 : (i % 16) - 8);
  p.adoptWords(words, 168);
  return p;
}

TEST(PackedArray, BitPackedSegmentsDecodeTheirIntegers) {
  PackedArray p = handMade();
  std::vector<float> out(168);
  p.read(out.data(), 0, 168);
  EXPECT_EQ(out[0], -3000.0f / 32768.0f);
  EXPECT_EQ(out[63], 3300.0f / 32768.0f);
  // 9-bit samples straddle word boundaries (sample 3 spans bits 27..35).
  for (int i = 0; i < 64; ++i) ASSERT_EQ(out[64 + i], static_cast<float>(i * 7 - 200) / 32768.0f) << i;
  EXPECT_EQ(out[128 + 5], 3.0f / 32768.0f);
  EXPECT_EQ(out[128 + 0], -8.0f / 32768.0f);
  // A read from inside a segment gives the same samples.
  std::vector<float> part(50);
  p.read(part.data(), 100, 50);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(part[i], out[100 + i]) << i;
  // Beyond the end: silence.
  p.read(part.data(), 160, 20);
  EXPECT_EQ(part[7], out[167]);
  EXPECT_EQ(part[8], 0.0f);
}

TEST(PackedArray, WordsNeededAndSamplesCovered) {
  PackedArray p = handMade();
  EXPECT_EQ(p.IntsNeeded(-1), 0);
  EXPECT_EQ(p.IntsNeeded(0), 1);
  EXPECT_EQ(p.IntsNeeded(63), 32);
  EXPECT_EQ(p.IntsNeeded(64), 33);   // bits 0..8 of word 32
  EXPECT_EQ(p.IntsNeeded(67), 34);   // bits 27..35 straddle into word 33
  EXPECT_EQ(p.IntsNeeded(167), 55);
  EXPECT_EQ(p.samplesForWords(32), 64);
  EXPECT_EQ(p.samplesForWords(41), 96);
  // Decoding samples 0..a needs exactly the words counted: the rest may be anything.
  for (int a : {0, 5, 63, 64, 67, 100, 127, 128, 140, 167}) {
    PackedArray q = handMade();
    std::vector<float> ref(static_cast<size_t>(a + 1)), got(static_cast<size_t>(a + 1));
    q.read(ref.data(), 0, a + 1);
    for (size_t w = static_cast<size_t>(q.IntsNeeded(a)); w < q.data.size(); ++w) q.data[w] = 0xFFFFFFFFu;
    q.read(got.data(), 0, a + 1);
    EXPECT_EQ(got, ref) << a;
  }
  PackedArray plain;
  plain.width = 16;
  EXPECT_EQ(plain.IntsNeeded(0), 1);
  EXPECT_EQ(plain.IntsNeeded(1), 1);
  EXPECT_EQ(plain.IntsNeeded(2), 2);
  plain.width = 24;
  EXPECT_EQ(plain.IntsNeeded(3), 3);
}

std::vector<float> decay(int n) {
  std::vector<float> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<float>(0.95 * std::exp(-i / 2500.0) * std::sin(i * 0.07) + 0.02 * std::sin(i * 1.3));
  return s;
}

struct PackCase {
  int16_t width;
  int16_t flags;
};

class PackRoundTrip : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackRoundTrip, DecodesWithinOneStepAndShrinksTowardTheTail) {
  const PackCase c = GetParam();
  const std::vector<float> s = decay(20000);
  PackedArray p;
  p.width = c.width;
  p.flags = c.flags;
  p.pack(s.data(), static_cast<int>(s.size()), 2048);
  std::vector<float> out(s.size());
  ASSERT_TRUE(p.read(out.data(), 0, static_cast<int>(s.size())));
  const double step = std::ldexp(1.0, -(c.width - 1));
  for (size_t i = 0; i < s.size(); ++i) ASSERT_NEAR(out[i], s[i], step) << i;
  if (c.flags & PackedArray::kBitPacked) {
    ASSERT_GE(p.segmentCount, 2);
    for (int k = 1; k < p.segmentCount; ++k) {
      EXPECT_LT(p.segments[static_cast<size_t>(k)].width, p.segments[static_cast<size_t>(k - 1)].width);
      EXPECT_EQ(p.segments[static_cast<size_t>(k - 1)].end % 32, 0);
    }
    EXPECT_EQ(p.segments.back().end, 20000);
    // Smaller than plain storage of the same width.
    EXPECT_LT(p.byteSize, 20000 * ((c.width + 7) / 8));
  }
}

INSTANTIATE_TEST_SUITE_P(WidthsAndModes, PackRoundTrip,
                         ::testing::Values(PackCase{8, 0}, PackCase{16, 0}, PackCase{24, 0},
                                           PackCase{16, PackedArray::kBitPacked}, PackCase{12, PackedArray::kBitPacked},
                                           PackCase{16, PackedArray::kBitPacked | PackedArray::kDifferential},
                                           PackCase{24, PackedArray::kBitPacked | PackedArray::kDifferential}));

TEST(PackedArray, DifferentialRandomAccessWithSupportMatchesAReadFromTheStart) {
  const std::vector<float> s = decay(8000);
  PackedArray p;
  p.width = 16;
  p.flags = PackedArray::kBitPacked | PackedArray::kDifferential;
  p.pack(s.data(), 8000, 2048);
  p.buildSupport();
  ASSERT_NE(p.support, nullptr);
  std::vector<float> whole(8000);
  p.read(whole.data(), 0, 8000);
  for (int start : {100, 64, 63, 5000, 7999}) {
    std::vector<float> part(200, -9.0f);
    const int n = std::min(200, 8000 - start);
    p.read(part.data(), start, n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(part[static_cast<size_t>(i)], whole[static_cast<size_t>(start + i)]) << start << "+" << i;
  }
  // Consecutive reads through a state, and one or two samples back.
  PackedArray::DecodeState state;
  std::vector<float> a(300), b(2);
  p.read(a.data(), 1000, 300, &state);
  p.read(b.data(), 1298, 2, &state);
  EXPECT_EQ(b[0], whole[1298]);
  EXPECT_EQ(b[1], whole[1299]);
  p.read(a.data(), 1300, 50, &state);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(a[static_cast<size_t>(i)], whole[static_cast<size_t>(1300 + i)]);
  p.read(a.data(), 1320, 10, &state);  // ahead, inside the block the state reached
  for (int i = 0; i < 10; ++i) ASSERT_EQ(a[static_cast<size_t>(i)], whole[static_cast<size_t>(1320 + i)]);
}

TEST(PackedArray, PlainStorageReadsSilenceBeyondItsBytes) {
  // Ten samples announced over 14 bytes of words: only whole containers decode.
  struct Row {
    int16_t width;
    int whole;  // containers inside 14 bytes
  };
  for (const Row r : {Row{8, 10}, Row{16, 7}, Row{24, 4}}) {
    PackedArray p;
    p.width = r.width;
    std::vector<uint32_t> words(4, 0x40404040u);
    p.adoptWords(words, 10);
    p.byteSize = 14;
    std::vector<float> out(12, -9.0f);
    p.read(out.data(), 0, 12);
    for (int i = 0; i < 12; ++i) {
      if (i < r.whole) {
        ASSERT_GT(out[static_cast<size_t>(i)], 0.0f) << r.width << " " << i;
      } else {
        ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f) << r.width << " " << i;
      }
    }
    p.read(out.data(), r.whole - 1, 3);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
  }
}

TEST(PackedArray, DifferentialSumsReachBothEndsOfTheirWidth) {
  // A full-scale square wave: the running integer touches -2^(W-1) and 2^(W-1) - 1, which
  // a sound array may; only beyond is it corrupt.
  std::vector<float> s(256);
  for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 8) % 2 ? 1.0f : -1.0f;
  for (int16_t width : {int16_t{8}, int16_t{16}, int16_t{24}, int16_t{32}}) {
    PackedArray p;
    p.width = width;
    p.flags = PackedArray::kBitPacked | PackedArray::kDifferential;
    p.pack(s.data(), static_cast<int>(s.size()), 2048);
    std::vector<float> out(s.size());
    ASSERT_TRUE(p.read(out.data(), 0, static_cast<int>(s.size()))) << width;
    const float scale = std::ldexp(1.0f, -(width - 1));
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -1.0f) << width;
    EXPECT_EQ(*std::max_element(out.begin(), out.end()),
              static_cast<float>((int64_t{1} << (width - 1)) - 1) * scale) << width;
  }
}

TEST(PackedArray, DifferentialWithoutSupportStillDecodesRightly) {
  const std::vector<float> s = decay(4000);
  PackedArray p;
  p.width = 16;
  p.flags = PackedArray::kBitPacked | PackedArray::kDifferential;
  p.pack(s.data(), 4000, 2048);
  std::vector<float> whole(4000), part(100);
  p.read(whole.data(), 0, 4000);
  p.read(part.data(), 1000, 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(part[static_cast<size_t>(i)], whole[static_cast<size_t>(1000 + i)]);
}

}  // namespace
