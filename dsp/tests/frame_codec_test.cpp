/*
 * Checks that the lossless frame codec gives back the exact integers it was given, in mono and as
 * mid/side pairs, and that its packed size matches hand-computed bit counts. An encoder turns a
 * frame into 32-bit words and returns how many it wrote; the decoder takes the words with the
 * number available and returns how many it used, or -1 for a frame it refuses. The refusal cases
 * start from a valid frame and damage one field at a time.
 */
#include "dsp/frame_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<int32_t>;

// Both bounds are included. A fixed seed repeats the same frame from run to run, though the
// standard leaves the distribution's mapping to the library, so another library may give other
// values.
Frame randomFrame(uint32_t seed, int32_t lo = kCodecSampleMin, int32_t hi = kCodecSampleMax) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int32_t> d(lo, hi);
  Frame f(kCodecFrameLength);
  for (auto& v : f) v = d(g);
  return f;
}

// Frames that stress the coder: silence, extremes, steps, smooth and rough signals.
std::vector<std::pair<std::string, Frame>> testFrames() {
  std::vector<std::pair<std::string, Frame>> t;
  t.push_back({"zeros", Frame(kCodecFrameLength, 0)});
  t.push_back({"all max", Frame(kCodecFrameLength, kCodecSampleMax)});
  t.push_back({"all min", Frame(kCodecFrameLength, kCodecSampleMin)});
  Frame alt(kCodecFrameLength), step(kCodecFrameLength), sine(kCodecFrameLength), imp(kCodecFrameLength, 0);
  for (int i = 0; i < kCodecFrameLength; ++i) {
    alt[i] = (i & 1) ? kCodecSampleMin : kCodecSampleMax;
    // The groups hold 32 samples, so a step at 300 lands inside the group covering 288 to 319 and
    // not on its edge.
    step[i] = i < 300 ? kCodecSampleMin : kCodecSampleMax;
    sine[i] = static_cast<int32_t>(8000000.0 * std::sin(i * 0.05));
  }
  imp[200] = kCodecSampleMax;
  t.push_back({"alternating extremes", alt});
  t.push_back({"full-scale step", step});
  t.push_back({"sine", sine});
  t.push_back({"impulse", imp});
  t.push_back({"full-scale noise", randomFrame(1)});
  t.push_back({"small noise", randomFrame(2, -3, 3)});
  return t;
}

TEST(FrameCodec, everyFrameRoundTripsExactlyInEverySearchMode) {
  for (int mode : {1, 2, 3, 4}) {
    PackedAudioEncoder enc;
    enc.setSearchMode(mode);
    enc.reset();
    PackedAudioDecoder dec;
    for (const auto& [name, frame] : testFrames()) {
      // The eight extra words keep words[n] inside the vector even when a frame takes the maximum,
      // so the marker after the last word can be checked.
      std::vector<uint32_t> words(kCodecMaxFrameWords + 8, 0xDEADBEEFu);
      const int n = enc.encodeMono(words.data(), frame.data());
      // The 94 header bits alone fill three words.
      ASSERT_GE(n, 3);
      ASSERT_LE(n, kCodecMaxFrameWords) << name << " mode " << mode;
      EXPECT_EQ(words[n], 0xDEADBEEFu) << "wrote past the count: " << name;
      // The filler value differs from the samples of the silent frame, so a decoder that wrote
      // nothing could not pass.
      Frame back(kCodecFrameLength, 12345);
      ASSERT_EQ(dec.decodeMono(back.data(), words.data(), n), n) << name << " mode " << mode;
      EXPECT_EQ(back, frame) << name << " mode " << mode;
    }
  }
}

TEST(FrameCodec, silenceTakesThirtyEightWords) {
  // 94 header bits + 16 groups of (5 + 32 x 2) bits = 1198 bits.
  PackedAudioEncoder enc;
  enc.reset();
  Frame zeros(kCodecFrameLength, 0);
  std::vector<uint32_t> words(kCodecMaxFrameWords);
  EXPECT_EQ(enc.encodeMono(words.data(), zeros.data()), 38);
  // The low nine bits hold the word count minus one: 38 words are stored as 37.
  EXPECT_EQ(words[0] & 0x1FFu, 37u);
}

// Weights are in sixteenths, so -32 and 16 mean -2 and 1. On the ramp, sample 2 leaves 1014 - 2 x
// 1007 + 1000 = 0, and the cost equals that of silence, 1088.
TEST(FrameCodec, rampIsPredictedExactlyBySecondOrderWeights) {
  Frame ramp(kCodecFrameLength);
  for (int i = 0; i < kCodecFrameLength; ++i) ramp[i] = 1000 + 7 * i;
  PackedFrameEncoder e;
  Frame zeros(kCodecFrameLength, 0);
  EXPECT_EQ(e.frameCost(ramp.data(), -32, 16), e.frameCost(zeros.data(), -40, 16));
  EXPECT_EQ(e.frameCost(ramp.data(), -32, 16), 16 * (32 * 2 + 4));
  // With the weights left to the search, the ramp has to pack as tightly as silence does.
  e.searchMode = 4;
  std::vector<uint32_t> words(kCodecMaxFrameWords);
  EXPECT_EQ(e.encodeFrame(words.data(), ramp.data()), 38);
}

// Halving an odd difference drops its low bit, but L + R and L - R have the same parity, so M
// still carries it.
TEST(FrameCodec, midSideRestoresBothChannelsExactly) {
  // Left = 1, right = 0 gives M = 1, S = 0; left comes back as M - R.
  struct Case {
    const char* name;
    Frame l, r;
  };
  std::vector<Case> cases;
  Frame one(kCodecFrameLength, 0), zero(kCodecFrameLength, 0);
  one[0] = 1;
  one[5] = 1;
  cases.push_back({"odd difference", one, zero});
  // The extremes are 2 x 4194303 = 8388606 and 2 x -4194304 = -8388608, both within 24 bits.
  const int32_t half = 1 << 22;  // L + R must fit 24 bits
  cases.push_back({"noise", randomFrame(3, -half, half - 1), randomFrame(4, -half, half - 1)});
  // Left is at most 0 and right at least 0, so the differences run from 0 down to -14 and test how
  // negative odd values round.
  cases.push_back({"negative odd", randomFrame(5, -7, 0), randomFrame(6, 0, 7)});
  PackedAudioEncoder enc;
  enc.setSearchMode(3);
  enc.reset();
  PackedAudioDecoder dec;
  for (const auto& c : cases) {
    std::vector<uint32_t> words(2 * kCodecMaxFrameWords);
    const int n = enc.encodeMidSide(words.data(), c.l.data(), c.r.data());
    Frame l(kCodecFrameLength), r(kCodecFrameLength);
    ASSERT_EQ(dec.decodeMidSide(l.data(), r.data(), words.data(), n), n) << c.name;
    EXPECT_EQ(l, c.l) << c.name;
    EXPECT_EQ(r, c.r) << c.name;
  }
}

TEST(FrameCodec, malformedFramesAreRefused) {
  PackedAudioEncoder enc;
  enc.reset();
  const Frame f = randomFrame(7, -100000, 100000);
  std::vector<uint32_t> good(kCodecMaxFrameWords);
  const int n = enc.encodeMono(good.data(), f.data());
  // The edits below touch words 2 and 3, so the valid frame must have at least four words.
  ASSERT_GT(n, 3);
  PackedAudioDecoder dec;
  Frame out(kCodecFrameLength);
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    int available;
  };
  // Edits a copy of the first n words, so good stays intact for the final check.
  auto with = [&](auto edit) {
    std::vector<uint32_t> w(good.begin(), good.begin() + n);
    edit(w);
    return w;
  };
  // The count field holds the count minus one, so 1 claims two words, fewer than the header needs.
  // Coefficient A sits in bits 9 to 14 and B in bits 15 to 21 of word 0.
  const Case cases[] = {
      {"fewer words than the count", with([](auto&) {}), n - 1},
      {"no words", with([](auto&) {}), 0},
      {"count below the header", with([](auto& w) { w[0] = (w[0] & ~0x1FFu) | 1u; }), n},
      {"coefficient A out of range", with([](auto& w) { w[0] = (w[0] & ~(0x3Fu << 9)) | (63u << 9); }), n},
      {"coefficient B out of range", with([](auto& w) { w[0] = (w[0] & ~(0x7Fu << 15)) | (0u << 15); }), n},
      // The first group's shift sits at bits 94..98: word 2, bits 30..31 and word 3, bits 0..2.
      {"shift above 24", with([](auto& w) {
         // Setting all five bits makes the shift 31.
         w[2] |= 3u << 30;
         w[3] |= 7u;
       }),
       n},
      {"codes running past the count", with([](auto& w) {
         // The header ends in word 2, so it stays valid and the refusal has to come from reading
         // the groups.
         for (size_t i = 3; i < w.size(); ++i) w[i] = 0x00FF00FFu;
       }),
       n},
  };
  for (const auto& c : cases) EXPECT_EQ(dec.decodeMono(out.data(), c.words.data(), c.available), -1) << c.name;
  // The same decoder has just refused the damaged frames, so this also shows that a refusal does
  // not stop it from decoding the next good one.
  EXPECT_EQ(dec.decodeMono(out.data(), good.data(), n), n) << "the unedited frame";
}

}  // namespace
