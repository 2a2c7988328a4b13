// Matching equaliser: the FIR against the spectra's ratio, raw-data checks, captures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "effects/eq_dynamics/matching_eq.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

using M = MatchingEqEffect;

std::vector<float> profile(float refRate, float tgtRate, float (*ref)(int), float (*tgt)(int)) {
  std::vector<float> p(M::kProfileSize);
  p[0] = refRate;
  p[1] = tgtRate;
  for (int k = 0; k < M::kBins; ++k) {
    p[2 + k] = ref(k);
    p[2 + M::kBins + k] = tgt(k);
  }
  return p;
}

float one(int) { return 1.0f; }
// +6 dB above bin 372 (2 kHz at 44.1 kHz), a smooth step over an octave below it.
float lifted(int k) {
  const float x = std::clamp((k - 186.0f) / 186.0f, 0.0f, 1.0f);
  return 1.0f + x;
}

std::unique_ptr<M> withProfile(const std::vector<float>& p, float fs = 44100.0f) {
  auto fx = std::make_unique<M>();
  fx->setSampleRate(fs, 1, 1);
  fx->setRawData(0, p.data(), static_cast<int32_t>(p.size()));
  return fx;
}

TEST(MatchingEq, equalSpectraArePassThrough) {
  auto fx = withProfile(profile(44100, 44100, one, one));
  for (int k = 0; k < M::kBins; ++k) ASSERT_EQ(fx->correction[k], 1.0f) << k;
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 14);
  for (double hz : {50.0, 200.0, 1000.0, 5000.0, 12000.0})
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, 44100.0), 0.0, 0.3) << hz;
}

// The minimum-phase FIR follows the ratio and keeps its energy at its start.
TEST(MatchingEq, firFollowsRatioWithMinimumPhase) {
  auto fx = withProfile(profile(44100, 44100, one, lifted));
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 14);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 300.0, 44100.0), 0.0, 0.3);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 6000.0, 44100.0), 20 * std::log10(2.0), 0.3);
  double early = 0, total = 0;
  for (size_t n = 0; n < ir.size(); ++n) {
    total += ir[n] * ir[n];
    if (n < 512) early += ir[n] * ir[n];
  }
  EXPECT_GT(early / total, 0.99);
}

// Captured at other rates, the spectra are read at their own bin positions.
TEST(MatchingEq, spectraOfOtherRatesAreRescaled) {
  auto fx = withProfile(profile(44100, 88200, one, lifted), 44100.0f);
  // The target's step (2 kHz at 44.1 kHz bins) sits at 4 kHz when it was captured at 88.2 kHz.
  const auto ir = eqtest::impulseResponse(*fx, 1, 1 << 14);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 1000.0, 44100.0), 0.0, 0.3);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 12000.0, 44100.0), 20 * std::log10(2.0), 0.3);
}

TEST(MatchingEq, ratiosAreLimitedAndAmountApplies) {
  auto fx = withProfile(profile(44100, 44100, one, [](int) { return 1000.0f; }));
  for (int k = 0; k < M::kBins; ++k) ASSERT_EQ(fx->correction[k], 100.0f) << k;
  fx->setParameter(2, 0.0f, 0);  // amount 0: every bin but DC and Nyquist is 1
  for (int k = 1; k < M::kBins - 1; ++k) ASSERT_EQ(fx->correction[k], 1.0f) << k;
  EXPECT_EQ(fx->correction[0], 100.0f);
  fx->setParameter(2, 50.0f, 0);  // half the amount: the square root of the ratio
  EXPECT_NEAR(fx->correction[100], 10.0f, 1e-4);
}

// Raw data from a preset: a short block is ignored; zero, negative and NaN magnitudes or
// rates never reach the filter.
TEST(MatchingEq, badProfilesAreContained) {
  M fx;
  fx.setSampleRate(48000.0f, 2, 2);
  auto lift = profile(44100, 44100, one, lifted);
  fx.setRawData(0, lift.data(), M::kProfileSize - 1);
  EXPECT_EQ(fx.target[400], 1.0f);  // unchanged
  auto badRates = lift;
  badRates[0] = NAN;
  fx.setRawData(0, badRates.data(), M::kProfileSize);
  EXPECT_EQ(fx.target[400], 1.0f);
  badRates[0] = 0.0f;
  fx.setRawData(0, badRates.data(), M::kProfileSize);
  EXPECT_EQ(fx.target[400], 1.0f);
  auto poison = profile(44100, 44100, [](int k) { return k % 3 == 0 ? 0.0f : (k % 3 == 1 ? -1.0f : NAN); },
                        [](int k) { return k % 2 ? NAN : 0.0f; });
  fx.setRawData(0, poison.data(), M::kProfileSize);
  for (int k = 0; k < M::kBins; ++k) {
    ASSERT_TRUE(fx.correction[k] >= 0.01f && fx.correction[k] <= 100.0f) << k << " " << fx.correction[k];
  }
  const auto y = eqtest::run(fx, 2, testsupport::noise(16 * 200));
  for (float v : y) ASSERT_TRUE(std::isfinite(v));
}

// A reference capture of a 1 kHz tone: the spectrum peaks at its bin, at the stream's rate.
TEST(MatchingEq, captureRecordsSpectrum) {
  M fx;
  fx.setSampleRate(48000.0f, 1, 1);
  fx.setParameter(0, 1.0f, 0);
  fx.setParameter(1, 1.0f, 0);  // a target capture while the reference runs is ignored
  EXPECT_EQ(fx.capture.load(), M::kReference);
  eqtest::run(fx, 1, testsupport::sine(16 * 2000, 1000.0, 48000.0, 0.5f));
  fx.setParameter(0, 0.0f, 0);
  EXPECT_EQ(fx.capture.load(), M::kIdle);
  EXPECT_EQ(fx.referenceRate, 48000.0f);
  const int bin = static_cast<int>(std::lround(1000.0 * M::kFftSize / 48000.0));
  EXPECT_GT(fx.reference[bin], 100.0f * fx.reference[bin * 3]);
  // A capture shorter than one hop leaves the spectra as they were.
  const float before = fx.target[bin];
  fx.setParameter(1, 1.0f, 0);
  eqtest::run(fx, 1, testsupport::sine(16 * 10, 1000.0, 48000.0, 0.5f));
  fx.setParameter(1, 0.0f, 0);
  EXPECT_EQ(fx.target[bin], before);
}

TEST(MatchingEq, displayData) {
  auto p = profile(44100, 48000, one, lifted);
  auto fx = withProfile(p);
  std::vector<float> block(M::kProfileSize, -7.0f);
  fx->getDisplayData(0, 3, block.data());
  EXPECT_EQ(block, p);
  float curve[4] = {2.0f};
  fx->getDisplayData(0, 1, curve);
  EXPECT_EQ(curve[0], 20.0f);
  EXPECT_NEAR(curve[3], 20 * std::log10(2.0), 1e-4);  // 20 kHz lies above the target's step
  float none[2] = {2.0f, -7.0f};
  fx->getDisplayData(0, -1, none);
  EXPECT_EQ(none[1], -7.0f);
}

TEST(MatchingEq, createdByFactoryWithTable) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeMatchingEq));
  ASSERT_TRUE(fx);
  DspEffectInfo info;
  fx->getInfo(&info);
  EXPECT_EQ(info.paramCount, 5);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.latency, 0);
  EXPECT_EQ(dspParamTable(kTypeMatchingEq), MatchingEqEffect::kParams);
}

TEST(MatchingEq, processDoesNotAllocate) {
  M fx;
  fx.setSampleRate(48000.0f, 2, 2);
  AlignedBlock16 in[2], out[2];
  for (int f = 0; f < 10; ++f) fx.process(out, in, 0);
  fx.setParameter(0, 1.0f, 0);
  testsupport::AllocationScope scope;
  for (int f = 0; f < 400; ++f) fx.process(out, in, 0);  // capturing, with FFTs at each hop
  EXPECT_EQ(scope.count(), 0u);
}

// Every parameter path that redesigns the FIR (amount, smooth, raw profiles, a finished
// capture) builds it into convolvers made at construction: nothing allocates, whichever
// thread calls (an LFO may call from the audio thread).
TEST(MatchingEq, parameterChangesDoNotAllocate) {
  M fx;
  fx.setSampleRate(48000.0f, 2, 2);
  const auto p = profile(44100, 44100, one, lifted);
  AlignedBlock16 in[2], out[2];
  for (auto& b : in)
    for (int i = 0; i < 16; ++i) b[i] = 0.25f * static_cast<float>(i % 5) - 0.5f;
  for (int f = 0; f < 10; ++f) fx.process(out, in, 0);
  testsupport::AllocationScope scope;
  for (float v : {0.0f, 37.0f, 100.0f}) {
    fx.setParameter(2, v, 0);
    fx.setParameter(3, v, 0);
    fx.process(out, in, 0);
  }
  for (int r = 0; r < M::kRows; ++r) fx.setParameterNormalised(r, 0.3f, 0);
  fx.setRawData(0, p.data(), M::kProfileSize);
  fx.setParameter(1, 1.0f, 0);
  for (int f = 0; f < 300; ++f) fx.process(out, in, 0);
  fx.setParameter(1, 0.0f, 0);  // completes the capture: a redesign
  for (int f = 0; f < 600; ++f) fx.process(out, in, 0);
  fx.reset();
  fx.process(out, in, 0);
  EXPECT_EQ(scope.count(), 0u);
}

// A new FIR after the first frame fades in over 0.2 s of the convolver's 44100 Hz
// (551 frames); after a reset it replaces the old one at once.
TEST(MatchingEq, newFirFadesInUnlessImmediate) {
  const float fs = 44100.0f;
  auto fx = withProfile(profile(44100, 44100, one, lifted), fs);
  const auto x = testsupport::sine(16 * 2000, 6000.0, fs, 0.1f);
  auto levelDb = [&](const std::vector<float>& y, int frame) {
    std::vector<float> w(y.begin() + frame * 16, y.begin() + frame * 16 + 320);
    return testsupport::rmsDb(w, 0) - testsupport::rmsDb(std::vector<float>(x.begin(), x.begin() + 320), 0);
  };
  // Amount 0 set before the run: it loads at once (nothing has run yet).
  fx->setParameter(2, 0.0f, 0);
  std::vector<AlignedBlock16> in(2), out(2);
  std::vector<float> y(x.size());
  for (int f = 0; f < 2000; ++f) {
    if (f == 400) fx->setParameter(2, 100.0f, 0);  // back to the full +6 dB lift, faded
    for (int i = 0; i < 16; ++i) in[0][i] = x[f * 16 + i];
    fx->process(out.data(), in.data(), 0);
    for (int i = 0; i < 16; ++i) y[f * 16 + i] = out[0][i];
  }
  const double lift = 20.0 * std::log10(2.0);
  EXPECT_NEAR(levelDb(y, 300), 0.0, 0.3);
  EXPECT_NEAR(levelDb(y, 1200), lift, 0.3);
  // Halfway through the fade the two FIRs' outputs (in phase: both minimum phase, nearly
  // flat phase at 6 kHz) mix to about their mean, 1.5 in amplitude.
  EXPECT_NEAR(levelDb(y, 400 + 275), 20.0 * std::log10(1.5), 0.6);
  fx->reset();
  fx->setParameter(2, 0.0f, 0);  // immediate again after a reset
  const auto after = eqtest::run(*fx, 1, std::vector<float>(x.begin(), x.begin() + 16 * 100));
  EXPECT_NEAR(levelDb(after, 60), 0.0, 0.3);
}

// Captures started and stopped on one thread while another runs the audio path: the sums
// are handed over whole, so each stopped capture gives the tone's spectrum (never a
// partly cleared or half-written one), and the FIR loads go on meanwhile.
TEST(MatchingEq, captureHandoverAcrossThreads) {
  M fx;
  fx.setSampleRate(48000.0f, 1, 1);
  std::atomic<bool> stop{false}, bad{false};
  std::atomic<int64_t> frames{0};
  std::thread audio([&] {
    const auto x = testsupport::sine(16 * 3000, 1000.0, 48000.0, 0.5f);
    AlignedBlock16 in[1], out[1];
    for (int64_t f = 0; !stop.load(); ++f) {
      for (int i = 0; i < 16; ++i) in[0][i] = x[(f % 3000) * 16 + i];
      fx.process(out, in, 0);
      for (int i = 0; i < 16; ++i)
        if (!std::isfinite(out[0][i])) bad.store(true);
      frames.store(f + 1);
    }
  });
  auto waitFrames = [&](int64_t n) {
    const int64_t until = frames.load() + n;
    while (frames.load() < until && !stop.load()) std::this_thread::yield();
  };
  const int bin = static_cast<int>(std::lround(1000.0 * M::kFftSize / 48000.0));
  for (int round = 0; round < 12; ++round) {
    const int which = round % 2;
    fx.setParameter(which, 1.0f, 0);
    waitFrames(1500);  // several hops
    fx.setParameter(which, 0.0f, 0);
    const std::vector<float>& s = which == 0 ? fx.reference : fx.target;
    EXPECT_GT(s[bin], 100.0f * s[bin * 3]) << "round " << round;
    fx.setParameter(2, round % 3 == 0 ? 40.0f : 100.0f, 0);
    waitFrames(50);
  }
  stop.store(true);
  audio.join();
  EXPECT_FALSE(bad.load());
  EXPECT_GT(frames.load(), 12 * 1500);
}

TEST(MatchingEq, sweepStaysFiniteWithoutDenormals) {
  testsupport::SweepOptions opts;
  opts.longTailFrames = 1000;
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeMatchingEq); }, opts), "");
}

}  // namespace
