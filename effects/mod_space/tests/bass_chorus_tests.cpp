#include "effects/mod_space/bass_chorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "tests/support/signals.h"

using modtest::render;

namespace {
constexpr float kFs = 48000.0f;

// Onset of the wet copy of each impulse of a train (first sample after the impulse that
// differs from the input), in samples.
std::vector<int> wetOnsets(const std::vector<float>& y, const std::vector<float>& x, int spacing, int count) {
  std::vector<int> onsets;
  for (int i = 0; i < count; ++i) {
    const int at = modtest::firstDifference(y, x, i * spacing + 1, (i + 1) * spacing, 1e-4f);
    onsets.push_back(at < 0 ? -1 : at - i * spacing);
  }
  return onsets;
}
}  // namespace

TEST(Ceb3BassChorusEffect, effectZeroIsTheDrySignal) {
  Ceb3BassChorusEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  fx.reset();
  fx.setParameter(Ceb3BassChorusEffect::kEffect, 0, 0);
  fx.setParameter(Ceb3BassChorusEffect::kDepth, 100, 0);
  modtest::expectDryOnceSettled(fx, 600, 800);
}

// The rectified LFO keeps the read at or above 2.8 ms; Depth 0 stays there, full depth
// reaches 2.8 + 4.5 = 7.3 ms.
TEST(Ceb3BassChorusEffect, delayStaysBetweenTwoPointEightAndSevenPointThreeMs) {
  // 2.8 ms is 134.4 samples; full depth is 0.99, so the longest read is
  // (0.99^1.65 x 4.5 + 2.8) ms = 346.8 samples; the impulses sample the cycle 54 times.
  struct Case { float depth; int minOnset, minTol; int maxOnset, maxTol; } cases[] = {{0, 134, 0, 134, 0},
                                                                                {100, 134, 1, 343, 4}};
  for (auto c : cases) {
    Ceb3BassChorusEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    fx.reset();
    fx.setParameter(Ceb3BassChorusEffect::kEffect, 100, 0);
    fx.setParameter(Ceb3BassChorusEffect::kDepth, c.depth, 0);
    fx.setParameter(Ceb3BassChorusEffect::kSpeed, 0.24f, 0);
    modtest::settle(fx, 300);
    const int spacing = 4096, count = 58;  // 1.1 LFO cycles; each wet tail has died away
    const auto x = modtest::impulseTrain(spacing, count);
    auto y = render(fx, {x}, 1);
    const auto onsets = wetOnsets(y[0], x, spacing, count);
    EXPECT_NEAR(*std::min_element(onsets.begin(), onsets.end()), c.minOnset, c.minTol) << "depth " << c.depth;
    EXPECT_NEAR(*std::max_element(onsets.begin(), onsets.end()), c.maxOnset, c.maxTol) << "depth " << c.depth;
  }
}

TEST(Ceb3BassChorusEffect, filterMovesTheBassCut) {
  // Filter 0 % cuts below 900 Hz, 100 % below 30 Hz: the wet copy's low end follows.
  auto wetAt = [](float filter, double hz) {
    Ceb3BassChorusEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    fx.reset();
    fx.setParameter(Ceb3BassChorusEffect::kEffect, 100, 0);
    fx.setParameter(Ceb3BassChorusEffect::kDepth, 0, 0);
    fx.setParameter(Ceb3BassChorusEffect::kFilter, filter, 0);
    modtest::settle(fx, 300);
    auto y = render(fx, {testsupport::impulse(16 * 2048)}, 1);
    y[0][0] -= 1.0f;  // the dry impulse
    return testsupport::magnitudeDbAt(y[0], hz, kFs);
  };
  EXPECT_GT(wetAt(100, 100) - wetAt(0, 100), 20.0);
  EXPECT_NEAR(wetAt(100, 2000), wetAt(0, 2000), 4.0);
}

TEST(ChorusPedalEffect, wetOnlyFilterZeroBandLimitsTheDryToo) {
  auto levelDb = [](int wetOnly) {
    ChorusPedalEffect fx(wetOnly);
    fx.setSampleRate(kFs, 1, 1);
    fx.reset();
    fx.setParameter(ChorusPedalEffect::kEffect, 0, 0);  // wet 0.01
    modtest::settle(fx, 300);
    const auto x = testsupport::sine(16 * 1000, 10000.0, kFs);
    auto y = render(fx, {x}, 1);
    return testsupport::rmsDb(y[0], 16 * 500) - testsupport::rmsDb(x, 16 * 500);
  };
  EXPECT_LT(levelDb(0), -10.0);
  EXPECT_NEAR(levelDb(1), 0.0, 0.2);
}

TEST(ChorusPedalEffect, speedSpansAQuarterToThreePointSevenHz) {
  for (float n : {0.0f, 1.0f}) {
    ChorusPedalEffect fx(0);
    fx.setSampleRate(kFs, 1, 1);
    fx.reset();
    fx.setParameterNormalised(ChorusPedalEffect::kSpeed, n, 0);
    const double hz = fx.lfo.a.increment / 4294901760.0 * kFs / 16.0;
    EXPECT_NEAR(hz, n == 0 ? 0.25 : 3.7, 0.01) << n;
    EXPECT_EQ(fx.lfo.a.waveform, Lfo::Symmetric);
  }
}

// The LFO's frame rate follows the sample rate: 1 Hz is one cycle a second at any rate.
TEST(Ceb3BassChorusEffect, oneHertzIsOneCycleASecondAtAnyRate) {
  for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
    Ceb3BassChorusEffect fx;
    fx.setSampleRate(fs, 1, 1);
    fx.reset();
    fx.setParameter(Ceb3BassChorusEffect::kSpeed, 1.0f, 0);
    const int frames = static_cast<int>(fs / 16.0f);
    const uint32_t start = static_cast<uint32_t>(fx.lfo.a.phase);
    modtest::settle(fx, frames);
    const double moved = static_cast<uint32_t>(fx.lfo.a.phase) - start;
    EXPECT_NEAR(moved / 4294901760.0, 1.0, 1e-3) << fs;  // a whole cycle wraps back
  }
}
