/*
 * Tests PitchDetector from its setup values up to the detected frequency. Signals go in one frame
 * at a time; the detector low-passes and decimates them, keeps running energy and cross sums per
 * lag, and reports a frequency, or -1 when it finds no pitch. The sums are updated on every second
 * frame, tracked by evaluatePhase, so several tests depend on how many frames have been fed. The
 * last test rebuilds the sums directly from its own decimated history and demands exact equality.
 */
#include "dsp/pitch_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/signals.h"

namespace {
// Feeds a signal frame by frame and returns the last result.
float run(PitchDetector& d, const std::vector<float>& x) {
  float f = -1.0f;
  // Samples after the last whole frame are dropped, and input shorter than one frame returns -1,
  // the same value as no pitch.
  for (size_t at = 0; at + kFrameSize <= x.size(); at += kFrameSize) f = d.process(x.data() + at);
  return f;
}
}  // namespace

TEST(PitchDetector, lagsAndRingAt44100) {
  PitchDetector d;
  d.setup(44100.0f, 4, 25.0f, 0.4f);
  EXPECT_FLOAT_EQ(d.decimatedRate, 11025.0f);
  EXPECT_EQ(d.samplesPerFrame, 4);
  // The lags rise strictly, so going from 3 to 9 in seven entries means that the shortest ones
  // have no gaps. The entry before the last is the period of the 25 Hz lower limit: 11025 / 25 =
  // 441.
  EXPECT_EQ(d.lag[0], 3);
  EXPECT_EQ(d.lag[6], 9);
  EXPECT_EQ(d.lag[d.lagCount - 2], 441);
  EXPECT_EQ(d.maxLag, 2 * 441 - d.lag[d.lagCount - 3]);
  EXPECT_LE(d.lagCount, PitchDetector::kMaxLags);
  for (int i = 1; i < d.lagCount; ++i) EXPECT_GT(d.lag[i], d.lag[i - 1]) << "lag " << i;
  EXPECT_EQ(d.ringSize, 2048);
  EXPECT_FLOAT_EQ(d.threshold, 0.2f);
  // Anti-alias low-pass at 250 Hz, bilinear without prewarping.
  const double w = 2 * M_PI * 1000.0 / 4, k = 2 * 44100.0;
  // With w about 1570.8 and k = 88200, b0 is about 0.0175 and a1 about 0.965.
  EXPECT_NEAR(d.lowpass.b0, w / (w + k), 1e-9);
  EXPECT_NEAR(d.lowpass.a1, (k - w) / (k + w), 1e-7);
}

TEST(PitchDetector, sinesWithinTheParabolaAccuracy) {
  // The 5 cent limit needs a result between whole lags. At 96 kHz decimated by 8, 220 Hz has a
  // period of 54.55 samples; the nearest lag, 55, would give 218.18 Hz, about 14 cents flat.
  struct Case { float fs; int decimation; double hz; double tolCents; } cases[] = {
      {44100, 4, 110.0, 5}, {44100, 4, 440.0, 5}, {48000, 4, 82.41, 5}, {96000, 8, 220.0, 5}};
  for (auto c : cases) {
    PitchDetector d;
    d.setup(c.fs, c.decimation, 25.0f, 0.4f);
    const float f = run(d, testsupport::sine(static_cast<int>(c.fs), c.hz, c.fs, 0.5f));
    // Stops here on the no-pitch value, since the logarithm below needs a positive frequency.
    ASSERT_GT(f, 0.0f) << c.hz << " Hz at " << c.fs;
    EXPECT_NEAR(1200.0 * std::log2(f / c.hz), 0.0, c.tolCents) << c.hz << " Hz at " << c.fs << ": " << f;
  }
}

TEST(PitchDetector, silenceGivesNoPitchAndResultsHoldForTwoFrames) {
  PitchDetector d;
  d.setup(44100.0f, 4, 25.0f, 0.4f);
  EXPECT_EQ(run(d, std::vector<float>(44100, 0.0f)), -1.0f);
  // The silent run took 2756 whole frames, an even number, so these 2757 leave the total odd.
  const auto x = testsupport::sine(16 * 2757, 220.0, 44100.0, 0.5f);  // odd frame count: ends on an evaluation
  run(d, x);
  ASSERT_EQ(d.evaluatePhase, 1);  // the next frame updates and repeats the result
  const float last = d.lastFrequency;
  EXPECT_EQ(d.process(x.data()), last);
}

TEST(PitchDetector, fullScaleLowFrequencyDoesNotOverflowTheSums) {
  // A full-scale 30 Hz square drives the energy of the longest lags past 2^31.
  PitchDetector d;
  d.setup(44100.0f, 4, 25.0f, 0.4f);
  std::vector<float> x(44100 * 2);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::fmod(i * 30.0 / 44100.0, 1.0) < 0.5 ? 1.0f : -1.0f;
  run(d, x);
  int64_t most = 0;
  for (int l = 0; l < d.lagCount; ++l) {
    EXPECT_GE(d.energy[l], 0) << "lag " << d.lag[l];
    // Since 2|ab| <= a² + b², the cross sum cannot exceed the energy in size; an overflowed sum
    // would be likely to break this.
    EXPECT_LE(std::llabs(d.cross[l]), d.energy[l]) << "lag " << d.lag[l];
    most = std::max(most, d.energy[l]);
  }
  // A pair adds less than 2^22 after the shift by 9, so passing 2^31 takes more than 512 pairs.
  // This proves that the signal really goes beyond 32 bits.
  EXPECT_GT(most, int64_t{1} << 31);
  for (int l = 0; l < d.lagCount; ++l) EXPECT_LE(std::fabs(d.ratio[l]), 0.5f + 1e-6f);
}

TEST(PitchDetector, incrementalSumsEqualTheWindowSums) {
  // After each update the sums hold, per lag L, the pairs (x[t], x[t-L]) whose newer
  // sample t lies in the newest 2·maxLag − 1 − L samples; checked against direct sums
  // over the decimated history for every update width.
  struct Case { int decimation, path; } cases[] = {{2, PitchDetector::kPairsScalar}, {8, PitchDetector::kPairsScalar},
                                                   {4, PitchDetector::kPairsScalar}, {4, PitchDetector::kPairsSse2},
                                                   {4, PitchDetector::kPairsAvx2}};
  for (auto [decimation, path] : cases) {
#if !defined(__x86_64__)
    if (path != PitchDetector::kPairsScalar) continue;
#else
    if (path == PitchDetector::kPairsAvx2 && !__builtin_cpu_supports("avx2")) continue;
#endif
    PitchDetector d;
    d.setup(48000.0f, decimation, 25.0f, 0.4f);
    // Set after setup, so the chosen path is the one that runs.
    d.pairPath = path;
    OnePole lp = d.lowpass;  // the same anti-alias filter, run alongside
    std::vector<int32_t> hist;
    const auto x = testsupport::noise(16 * 900, 0.9f, 11);
    AlignedBlock16 y;
    for (size_t f = 0; f * 16 < x.size(); ++f) {
      lp.process(y.data, x.data() + 16 * f);
      for (int i = 0; i < kFrameSize; i += decimation) {
        float v = std::min(1.0f, std::max(-1.0f, y[i]));
        hist.push_back(static_cast<int16_t>(v * 32767.0f));
      }
      // Read before process, which moves the phase on.
      const bool update = d.evaluatePhase == 1;
      d.process(x.data() + 16 * f);
      // The first 600 frames only fill the history: at decimation 2 they give 4800 samples, more
      // than the longest window.
      if (!update || f < 600) continue;
      const int T = static_cast<int>(hist.size()) - 1;
      for (int l = 0; l < d.lagCount; l += 7) {
        const int L = d.lag[l];
        int64_t e = 0, c = 0;
        // The window shrinks as L grows, so the oldest partner, t - L, is sample T - 2·maxLag + 2
        // for every lag.
        for (int t = T - 2 * d.maxLag + L + 2; t <= T; ++t) {
          const int64_t a = hist[t], b = t - L >= 0 ? hist[t - L] : 0;
          // Each product is shifted before it is added, and the exact comparison relies on that:
          // two products of 300 add 0, whereas shifting their sum of 600 would give 1.
          e += (a * a + b * b) >> 9;
          c += (a * b) >> 9;
        }
        ASSERT_EQ(d.energy[l], e) << "decimation " << decimation << " path " << path << " lag " << L << " frame " << f;
        ASSERT_EQ(d.cross[l], c) << "decimation " << decimation << " path " << path << " lag " << L << " frame " << f;
      }
    }
  }
}
