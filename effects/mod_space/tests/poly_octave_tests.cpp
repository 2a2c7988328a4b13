#include "effects/mod_space/poly_octave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "effects/mod_space/tests/tone_measure.h"
#include "tests/support/signals.h"

using modtest::render;
using modtest::toneAmplitude;

namespace {
constexpr float kFs = 48000.0f;

std::unique_ptr<Pog2OctaveEffect> prepared(int channels) {
  auto fx = std::make_unique<Pog2OctaveEffect>();
  fx->setSampleRate(kFs, channels, channels);
  fx->reset();
  return fx;
}

// Voice (row 1..4) alone at full level on a sine of hz; amplitudes at the given
// multiples of hz over the settled second half.
std::vector<double> voiceSpectrum(int row, double hz, const std::vector<double>& multiples) {
  auto fx = prepared(1);
  fx->setParameter(Pog2OctaveEffect::kDry, 0, 0);
  fx->setParameter(row, 10, 0);
  fx->setParameter(Pog2OctaveEffect::kCutoff, 20000, 0);
  const int n = 16 * 9000;
  auto y = render(*fx, {testsupport::sine(n, hz, kFs, 0.5f)}, 1);
  std::vector<double> a;
  for (double k : multiples) a.push_back(toneAmplitude(y[0], n / 2, n, hz * k, kFs));
  return a;
}
}  // namespace

// A steady low sine at a band centre (178 Hz, band 6) comes out mainly at the voice's
// ratio of it once the bands have measured its frequency.
TEST(Pog2OctaveEffect, eachVoiceMovesALowSineByItsRatio) {
  const std::vector<double> multiples = {0.25, 0.5, 1.0, 2.0, 4.0};
  for (int row = Pog2OctaveEffect::kMinus2; row <= Pog2OctaveEffect::kPlus2; ++row) {
    const int target = row - Pog2OctaveEffect::kMinus2 + (row >= Pog2OctaveEffect::kPlus1 ? 1 : 0);
    auto a = voiceSpectrum(row, 178.0, multiples);
    for (size_t i = 0; i < multiples.size(); ++i) {
      if (static_cast<int>(i) == target) continue;
      EXPECT_GT(a[target], 3.0 * a[i]) << "row " << row << ": component " << multiples[i] << " f";
    }
    EXPECT_GT(a[target], 0.1) << "row " << row;
  }
}

// The voices add: all four together give the sum of each alone (the paired and single
// rotation paths agree), for any count of voices on.
TEST(Pog2OctaveEffect, voicesSuperpose) {
  const auto x = testsupport::noise(16 * 3000, 0.3f, 21);
  auto run = [&](std::initializer_list<int> rows) {
    auto fx = prepared(1);
    fx->setParameter(Pog2OctaveEffect::kDry, 0, 0);
    fx->setParameter(Pog2OctaveEffect::kCutoff, 20000, 0);
    for (int r : rows) fx->setParameter(r, 8, 0);
    return render(*fx, {x}, 1)[0];
  };
  const auto all = run({1, 2, 3, 4}), three = run({1, 2, 3});
  std::vector<std::vector<float>> alone;
  for (int r = 1; r <= 4; ++r) alone.push_back(run({r}));
  double worst4 = 0, worst3 = 0, level = testsupport::rms(all);
  for (size_t i = 0; i < x.size(); ++i) {
    const double s3 = static_cast<double>(alone[0][i]) + alone[1][i] + alone[2][i];
    worst3 = std::max(worst3, std::abs(three[i] - s3));
    worst4 = std::max(worst4, std::abs(all[i] - s3 - alone[3][i]));
  }
  EXPECT_GT(level, 0.01);
  EXPECT_LT(worst4, 1e-5);
  EXPECT_LT(worst3, 1e-5);
}

// Every voice at 0: the output is the dry input through the cutoff low-pass alone,
// whatever Attack says.
TEST(Pog2OctaveEffect, silentVoicesLeaveOnlyDryAndCutoff) {
  auto fx = prepared(1);
  fx->setParameter(Pog2OctaveEffect::kDry, 10, 0);
  fx->setParameter(Pog2OctaveEffect::kAttack, 5, 0);
  fx->setParameter(Pog2OctaveEffect::kCutoff, 3000, 0);
  fx->setParameter(Pog2OctaveEffect::kQ, 2, 0);
  fx->voices[0].dryGain.current = 1.0f;  // settled
  const auto x = testsupport::noise(16 * 2000, 0.5f, 9);
  auto y = render(*fx, {x}, 1);
  Biquad ref;
  ref.sampleRate = kFs;
  ref.setLowpass(3000, 0.5f);
  double err = 0;
  for (size_t i = 0; i < x.size(); ++i) err = std::max(err, std::abs(static_cast<double>(y[0][i]) - ref.tick(x[i])));
  EXPECT_LT(err, 1e-6);
}

// The +1 voice at Attack 5 plays ln 5 + 1 = 2.609 times louder once swelled; at the
// minimum Attack there is no swell and no extra gain.
TEST(Pog2OctaveEffect, attackSwellsAndScalesTheOctaveVoices) {
  // A quiet tone: the limiter climbs 0.01 per Attack second, whatever the level.
  auto level = [](float attack, int fromFrame, int toFrame) {
    auto fx = prepared(1);
    fx->setParameter(Pog2OctaveEffect::kDry, 0, 0);
    fx->setParameter(Pog2OctaveEffect::kPlus1, 10, 0);
    fx->setParameterNormalised(Pog2OctaveEffect::kAttack, attack, 0);
    fx->voices[0].voiceGain[2].current = fx->voices[0].voiceGain[2].target;
    auto y = render(*fx, {testsupport::sine(16 * toFrame, 178.0, kFs, 0.005f)}, 1);
    return testsupport::rms(y[0], 16 * fromFrame, 16 * toFrame);
  };
  EXPECT_EQ(Pog2OctaveEffect().voices[0].attackGain, 1.0f);
  const double plain = level(0.0f, 8000, 9000);
  const double early = level(1.0f, 100, 200);
  // Attack 5 at 48 kHz: 0.01 / (5 * 3000) per frame reaches the band levels in 7500 frames.
  const double swelled = level(1.0f, 20000, 21000);
  EXPECT_NEAR(swelled / plain, std::log(5.0) + 1.0, 0.15);
  EXPECT_LT(early, 0.2 * swelled);
  EXPECT_GT(plain, 0.001);
}

// Dry into Attack: the dry heard is the sum of the alternately inverted, delayed bands.
TEST(Pog2OctaveEffect, dryIntoAttackHearsTheBandSum) {
  auto fx = prepared(1);
  fx->setParameter(Pog2OctaveEffect::kDry, 10, 0);
  fx->setParameter(Pog2OctaveEffect::kDryIntoAttack, 1, 0);
  fx->setParameter(Pog2OctaveEffect::kCutoff, 20000, 0);
  fx->voices[0].dryGain.current = 1.0f;
  const int n = 16 * 4000;
  auto y = render(*fx, {testsupport::sine(n, 178.0, kFs, 0.5f)}, 1);
  // The bands carry the tone, not a copy of the input: something other than x comes out.
  const auto x = testsupport::sine(n, 178.0, kFs, 0.5f);
  EXPECT_GT(toneAmplitude(y[0], n / 2, n, 178.0, kFs), 0.05);
  double diff = 0;
  for (int i = n / 2; i < n; ++i) diff = std::max(diff, std::abs(static_cast<double>(y[0][i] - x[i])));
  EXPECT_GT(diff, 0.05);
}

// A crossing period exactly at the window's edges leaves the band's frequency alone.
TEST(Pog2OctaveEffect, crossingPeriodAtTheWindowEdgesIsIgnored) {
  Pog2Voice v;
  v.setSampleRate(kFs);
  const int b = 5;  // 162 Hz: window 266 .. 325 samples
  ASSERT_EQ(v.minPeriod[b], 266);
  ASSERT_EQ(v.maxPeriod[b], 325);
  AlignedBlock16 x;
  x.fill(1);  // an upward crossing at the frame's first sample
  for (int period : {v.minPeriod[b], v.maxPeriod[b], v.minPeriod[b] + 1, v.maxPeriod[b] - 1}) {
    v.detectedFreq[b] = 1.0f;
    v.crossCount[b] = period - 1;
    v.prevSample[b] = -1.0f;
    v.measure(b, x);
    const bool inside = period > v.minPeriod[b] && period < v.maxPeriod[b];
    EXPECT_FLOAT_EQ(v.detectedFreq[b], inside ? kFs / period : 1.0f) << period;
    EXPECT_EQ(v.crossCount[b], 15) << period;
  }
}

TEST(Pog2OctaveEffect, detuneZeroKeepsTheRatiosExact) {
  Pog2Voice v;
  v.setSampleRate(kFs);
  for (auto& l : v.detuneLfo) EXPECT_GT(l.rate, 0.1f);
  EXPECT_EQ(v.detuneDepth, 0.0f);
  v.setDetune(1.0f);
  EXPECT_FLOAT_EQ(v.detuneDepth, 0.03f);
  EXPECT_FLOAT_EQ(v.detuneLfo[3].rate, 6.5f);
}

// With every voice silent and dry not into the attack nothing listens to the bands, so
// they rest (the output is the dry alone, here silent); a voice switched on wakes them
// from rest, and from there the effect plays as one reset at that moment. Only the input
// delay of the upper bands differs (the woken one kept its history), so the two agree
// closely rather than bit for bit.
TEST(Pog2OctaveEffect, restingBandsWakeAsFromAReset) {
  auto resting = prepared(1);
  resting->setParameter(Pog2OctaveEffect::kDry, 0, 0);
  resting->setParameter(Pog2OctaveEffect::kCutoff, 20000, 0);
  const int frames = 6000, switchAt = 3000;
  const auto x = testsupport::sine(16 * frames, 178.0, kFs, 0.5f);
  AlignedBlock16 in[4], out[4];
  std::vector<float> before, woken;
  for (int f = 0; f < switchAt; ++f) {
    for (int i = 0; i < kFrameSize; ++i) in[0][i] = x[16 * f + i];
    resting->process(out, in, 0);
    before.insert(before.end(), out[0].data, out[0].data + kFrameSize);
  }
  EXPECT_FALSE(resting->voices[0].bandsAwake);
  EXPECT_LT(testsupport::rms(before, 0, static_cast<int>(before.size())), 1e-6);
  resting->setParameter(Pog2OctaveEffect::kPlus1, 10, 0);
  for (int f = switchAt; f < frames; ++f) {
    for (int i = 0; i < kFrameSize; ++i) in[0][i] = x[16 * f + i];
    resting->process(out, in, 0);
    woken.insert(woken.end(), out[0].data, out[0].data + kFrameSize);
  }
  EXPECT_TRUE(resting->voices[0].bandsAwake);
  auto fresh = prepared(1);
  fresh->setParameter(Pog2OctaveEffect::kDry, 0, 0);
  fresh->setParameter(Pog2OctaveEffect::kCutoff, 20000, 0);
  fresh->setParameter(Pog2OctaveEffect::kPlus1, 10, 0);
  const auto reset = render(*fresh, {std::vector<float>(x.begin() + 16 * switchAt, x.end())}, 1);
  double level = 0, residual = 0;
  for (size_t i = 0; i < woken.size(); ++i) {
    level += static_cast<double>(reset[0][i]) * reset[0][i];
    residual += (static_cast<double>(woken[i]) - reset[0][i]) * (woken[i] - reset[0][i]);
  }
  EXPECT_GT(level / woken.size(), 1e-3);
  EXPECT_LT(10.0 * std::log10(residual / level), -25.0);  // about -33 dB
}
