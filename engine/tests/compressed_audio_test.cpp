/*
 * Round-trips audio through the compressed stream format and checks sample values, lengths, header
 * fields and the refusal of damaged streams. Most tests encode into a word vector, read the header
 * or decode it again, and compare with the input. The last test goes through encodeImpulseResponse
 * instead, which also converts the rate to 44100 Hz and records a level in the header.
 */
#include "engine/compressed_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/signals.h"

namespace {

// Allocates the worst case for the mode and length, then shrinks to the word count the encoder
// returns, so that w.size() is the true stream length the decoder gets.
std::vector<uint32_t> encode(const std::vector<float>& l, const std::vector<float>& r, int mode, float rate = 44100) {
  std::vector<uint32_t> w(compressedAudioMaxWords(mode, int(l.size())));
  w.resize(encodeCompressedAudio(w.data(), l.data(), r.data(), rate, mode, int(l.size())));
  return w;
}

TEST(CompressedAudio, streamsDecodeToTheirLevelsAndLengths) {
  // Values are 20-bit fractions: 1.0 is 1048576 and -0.5 is -524288, both exact.
  struct Case {
    const char* name;
    int mode;
    int count;
  };
  // 512 and 513 values sit on either side of a mono frame boundary.
  const Case cases[] = {{"mono one frame", 1, 512}, {"mono one value into a second frame", 1, 513},
                        {"stereo", 2, 1500}, {"stereo short", 0, 3}, {"empty", 1, 0}};
  for (const auto& c : cases) {
    auto l = testsupport::noise(c.count, 0.9f, 11u), r = testsupport::noise(c.count, 0.9f, 12u);
    if (c.count >= 2) {
      l[0] = 1.0f;
      l[1] = -0.5f;
    }
    auto w = encode(l, r, c.mode);
    CompressedAudioHeader h;
    ASSERT_TRUE(readCompressedAudioHeader(w.data(), int(w.size()), &h)) << c.name;
    EXPECT_EQ(h.samples, c.count);
    EXPECT_EQ(h.sampleRate(), 44100u);
    // The extra element holds 7, a value outside the signal's range, so a decoder that writes one
    // sample too many is caught.
    std::vector<float> dl(c.count + 1, 7.0f), dr(c.count + 1, 7.0f);
    ASSERT_TRUE(decodeCompressedAudio(dl.data(), dr.data(), w.data(), int(w.size()))) << c.name;
    for (int i = 0; i < c.count; ++i) {
      // Truncation toward zero loses less than one step of 2^-20.
      ASSERT_NEAR(dl[i], l[i], 9.6e-7) << c.name << " left " << i;
      ASSERT_NEAR(dr[i], c.mode == 1 ? dl[i] : r[i], 9.6e-7) << c.name << " right " << i;
      if (c.mode == 1) {
        ASSERT_EQ(dl[i], dr[i]) << "mono copies left into right";
      }
    }
    EXPECT_EQ(dl[c.count], 7.0f) << c.name << ": wrote past N";
    if (c.count >= 2) {
      EXPECT_EQ(dl[0], 1.0f);
      EXPECT_EQ(dl[1], -0.5f);
    }
  }
}

TEST(CompressedAudio, corruptStreamsAreRefused) {
  const auto l = testsupport::noise(1200, 0.5f, 1u);
  const auto good = encode(l, l, 2);
  struct Case {
    const char* name;
    std::vector<uint32_t> w;
  };
  // Each edit starts from a fresh copy of the good stream, so the damage does not add up from case
  // to case.
  auto edit = [&](auto f) {
    auto w = good;
    f(w);
    return w;
  };
  const Case cases[] = {
      {"header cut short", std::vector<uint32_t>(good.begin(), good.begin() + 2)},
      {"frames cut short", std::vector<uint32_t>(good.begin(), good.end() - 5)},
      {"negative count", edit([](auto& w) { w[1] = 0xFFFFFFF0u; })},
      {"count beyond the limit", edit([](auto& w) { w[1] = kCompressedAudioMaxSamples + 1; })},
      {"count larger than the frames", edit([](auto& w) { w[1] = 100000; })},
      {"frame word count too large", edit([](auto& w) { w[3] |= 0x1FFu; })},
  };
  // Large enough for the 100000 samples one of the damaged headers claims.
  std::vector<float> a(200000), b(200000);
  for (const auto& c : cases)
    EXPECT_FALSE(decodeCompressedAudio(a.data(), b.data(), c.w.data(), int(c.w.size()))) << c.name;
  // The unedited stream must still decode, which ties the refusals above to the edits.
  EXPECT_TRUE(decodeCompressedAudio(a.data(), b.data(), good.data(), int(good.size())));
}

TEST(CompressedAudio, samplesBeyondTheCodedRangeAreClipped) {
  const std::vector<float> l = {20.0f, -20.0f, 5.0f, 0.25f};
  auto w = encode(l, l, 1);
  std::vector<float> a(4), b(4);
  ASSERT_TRUE(decodeCompressedAudio(a.data(), b.data(), w.data(), int(w.size())));
  // Signed 24-bit values with 20 fraction bits reach 2^23 / 2^20 = 8, so 20 is clipped while 5
  // passes unchanged.
  EXPECT_NEAR(a[0], 8.0f, 1e-5);
  EXPECT_NEAR(a[1], -8.0f, 1e-5);
  EXPECT_EQ(a[2], 5.0f);
  auto s = encode(l, l, 2);  // stereo keeps L + R within 24 bits: +-4
  ASSERT_TRUE(decodeCompressedAudio(a.data(), b.data(), s.data(), int(s.size())));
  // With each channel held to 4, the sum stays within the same 8. The 5 would be clipped here too.
  EXPECT_NEAR(a[0], 4.0f, 1e-5);
  EXPECT_NEAR(b[1], -4.0f, 1e-5);
  EXPECT_EQ(b[3], 0.25f);
}

}  // namespace

namespace {

// The expected lengths are count x 44100 / rate less 4 where the rate changes, and never below
// zero: 48000 samples at 48000 Hz give 44100 - 4 = 44096, and 3 samples at 96000 Hz give none. At
// 44100 Hz the length is kept.
TEST(CompressedAudio, impulseResponseEncoderResamplesTo44100AndRecordsTheLevel) {
  struct Case {
    float rate;
    int count, mode, wantLength;
  } cases[] = {{48000, 48000, 2, 44096}, {44100, 1000, 1, 1000}, {22050, 5000, 1, 9996}, {96000, 3, 1, 0}};
  for (const auto& c : cases) {
    // A 1 kHz sine of amplitude 0.5 on the left, half that on the right.
    std::vector<float> l(c.count), r(c.count);
    for (int i = 0; i < c.count; ++i) {
      l[i] = 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * i / c.rate);
      r[i] = 0.5f * l[i];
    }
    std::vector<uint32_t> w(compressedAudioMaxWords(c.mode, c.count + 8));
    w.resize(encodeImpulseResponse(w.data(), l.data(), r.data(), c.rate, c.mode, c.count));
    CompressedAudioHeader h;
    ASSERT_TRUE(readCompressedAudioHeader(w.data(), int(w.size()), &h)) << c.rate;
    EXPECT_EQ(h.samples, c.wantLength) << c.rate;
    // sqrt(sum of squares) of a sine of amplitude 0.5 over L samples: 0.5 sqrt(L / 2).
    const double want = std::max(1.0, 0.5 * std::sqrt(c.wantLength / 2.0));
    // The level follows the louder left channel alone and has a floor of 1, which the empty result
    // shows. For 1000 samples it is 0.5 x sqrt(500), about 11.18.
    EXPECT_NEAR(h.level(), want, want * 0.01) << c.rate;
    // At least one element, so that the empty stream still has a real buffer to decode into.
    std::vector<float> dl(std::max(h.samples, 1)), dr(dl.size());
    ASSERT_TRUE(decodeCompressedAudio(dl.data(), dr.data(), w.data(), int(w.size())));
    if (c.wantLength > 1000) {
      // Still a 1 kHz sine at 44100 Hz: its level at 1 kHz against 3 kHz.
      const double at1k = testsupport::magnitudeDbAt(dl, 1000.0, 44100.0);
      // Samples passed through without conversion would shift the tone: 1000 Hz recorded at 48000
      // Hz would play at 918.75 Hz.
      EXPECT_GT(at1k - testsupport::magnitudeDbAt(dl, 3000.0, 44100.0), 30.0) << c.rate;
    }
  }
}

}  // namespace
