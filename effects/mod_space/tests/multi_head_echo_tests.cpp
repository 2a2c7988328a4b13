// Multi-head tape echo: head times per selector, feedback only in selectors 1 and 2, the
// Bot row's time limit, hiss from the stored loop, the hidden core cleared, and the
// stored hiss loop's figures.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/mod_space/multi_head_echo.h"
#include "effects/mod_space/tape_hiss_data.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"

namespace {

constexpr float kFs = 48000.0f;

std::unique_ptr<MultiHeadEchoEffect> echo(int channels = 1) {
  auto fx = std::make_unique<MultiHeadEchoEffect>();
  fx->setSampleRate(kFs, channels, channels);
  fx->reset();
  fx->setParameter(1, 10.0f, 0);  // all wet
  fx->mix.current = fx->mix.target;
  return fx;
}

// Left output for an impulse of `amplitude` after `lead` silent frames.
std::vector<float> impulseResponse(MultiHeadEchoEffect& fx, int frames, float amplitude = 0.05f, int lead = 20) {
  std::vector<float> y;
  AlignedBlock16 in[2], out[2];
  for (int f = 0; f < lead + frames; ++f) {
    in[0].clear();
    in[1].clear();
    if (f == lead) in[0][0] = in[1][0] = amplitude;
    fx.process(out, in, 0);
    if (f >= lead) y.insert(y.end(), out[0].data, out[0].data + kFrameSize);
  }
  return y;
}

// Index of the largest |y| in [from, to) and its value.
std::pair<int, float> peakIn(const std::vector<float>& y, double fromMs, double toMs) {
  const int a = static_cast<int>(fromMs * 1e-3 * kFs), b = std::min<int>(y.size(), toMs * 1e-3 * kFs);
  int best = a;
  for (int n = a; n < b; ++n)
    if (std::fabs(y[n]) > std::fabs(y[best])) best = n;
  return {best, std::fabs(y[best])};
}

TEST(MultiHeadEcho, interfaceAndIndexCheck) {
  MultiHeadEchoEffect fx;
  DspEffectInfo info;
  fx.getInfo(&info);
  EXPECT_EQ(info.paramCount, 39);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.stereoCapable, 1);
  EXPECT_EQ(info.latency, 0);
  EXPECT_STREQ(info.params[23].name, "Rec 1 Bot");
  EXPECT_STREQ(info.params[38].name, "Noise");
  for (int index : {-1, 39, 400}) EXPECT_EQ(fx.setParameter(index, 1.0f, 0), 0.0f);
  fx.setSampleRate(kFs, 6, 6);
  EXPECT_EQ(fx.inChannels, 2);
  EXPECT_EQ(fx.outChannels, 2);
}

// Time 0.301 s, Selector 2: all four heads heard at 0.261, 0.503, 0.745 and 1 times the
// time (78.6, 151.4, 224.2, 301 ms); within 0.6 ms for the wow and the read filters.
TEST(MultiHeadEcho, headTimesForTheSelector) {
  const double expected[4] = {78.6, 151.4, 224.2, 301.0};
  auto all = echo();
  all->setParameter(7, 2.0f, 0);
  const auto y = impulseResponse(*all, 1300);
  for (double t : expected) {
    const auto [n, v] = peakIn(y, t - 10.0, t + 10.0);
    EXPECT_NEAR(n * 1000.0 / kFs, t, 0.6) << t;
    EXPECT_GT(v, 10.0f * peakIn(y, t + 15.0, t + 25.0).second) << t;
  }
  // Selector 0 with the default play head 4: only the 301 ms echo.
  auto one = echo();
  const auto z = impulseResponse(*one, 1300);
  const float main = peakIn(z, 291.0, 311.0).second;
  EXPECT_NEAR(peakIn(z, 291.0, 311.0).first * 1000.0 / kFs, 301.0, 0.6);
  for (double t : {78.6, 151.4, 224.2}) EXPECT_LT(peakIn(z, t - 5.0, t + 5.0).second, 0.01f * main) << t;
}

TEST(MultiHeadEcho, selectorZeroNeverFeedsBack) {
  for (int selector = 0; selector < 2; ++selector) {
    auto fx = echo();
    fx->setParameter(7, static_cast<float>(selector), 0);
    fx->setParameter(6, 8.0f, 0);
    for (int i = 12; i <= 15; ++i) fx->setParameter(i, 1.0f, 0);
    fx->cores[0].feedbackGain.current = fx->cores[0].feedbackGain.target;
    const auto y = impulseResponse(*fx, 2600);
    const float first = peakIn(y, 291.0, 311.0).second;
    const float second = peakIn(y, 592.0, 612.0).second;
    if (selector == 0)
      EXPECT_LT(second, 1e-3f * first);
    else
      EXPECT_GT(second, 0.05f * first);
  }
}

TEST(MultiHeadEcho, botRowTimeIsLimitedTo135Seconds) {
  MultiHeadEchoEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  fx.setParameter(3, 1.3f, 0);
  fx.setParameter(16, 2.0f, 0);
  EXPECT_FLOAT_EQ(fx.cores[2].heads[3].target, 1.35f);
  EXPECT_NEAR(fx.cores[0].heads[3].target, 1.3f, 1e-6f);
  EXPECT_NEAR(fx.cores[2].heads[0].target, 0.261f * 1.35f, 1e-6f);
  // Synced: a quarter note (0.25) at 120 bpm is 0.5 s.
  fx.setParameter(5, 1.0f, 0);
  fx.setParameter(4, 6.0f, 0);
  fx.setTempo(120.0f);
  EXPECT_NEAR(fx.cores[0].heads[3].target, 0.5f, 1e-6f);
}

double silentRunRms(MultiHeadEchoEffect& fx, int frames) {
  AlignedBlock16 in[2], out[2];
  in[0].clear();
  in[1].clear();
  double e = 0.0;
  int count = 0;
  for (int f = 0; f < frames; ++f) {
    fx.process(out, in, 0);
    if (f > frames / 2)
      for (int i = 0; i < kFrameSize; ++i) e += out[0][i] * out[0][i], ++count;
  }
  return std::sqrt(e / count);
}

TEST(MultiHeadEcho, hissOnlyWithNoise) {
  auto quiet = echo();
  quiet->setParameter(38, 0.0f, 0);
  EXPECT_EQ(quiet->cores[0].hissLevel, 0.0f);
  auto noisy = echo();
  noisy->setParameter(38, 10.0f, 0);
  EXPECT_FLOAT_EQ(noisy->cores[0].hissLevel, std::pow(10.0f, -28.0f / 20.0f));
  const double q = silentRunRms(*quiet, 3000), n = silentRunRms(*noisy, 3000);
  // The table is near -20 dBFS, so full noise lands some 48 dB down before the tape path.
  EXPECT_GT(20 * std::log10(n), -75.0);
  EXPECT_LT(20 * std::log10(n), -35.0);
  EXPECT_LT(q, 1e-3 * n);
}

TEST(MultiHeadEcho, hiddenCoreIsClearedWhenTakenOutOfUse) {
  auto fx = echo(2);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  for (int f = 0; f < 200; ++f) fx->process(out, in, 0);
  double before = 0;
  for (int k = 0; k < fx->cores[1].tape.capacity; ++k) before = std::max(before, (double)std::fabs(fx->cores[1].tape.buffer[k]));
  EXPECT_GT(before, 0.0);
  fx->setParameter(37, 1.0f, 0);  // show the Bot row: core 1 goes out of use
  for (int k = 0; k < fx->cores[1].tape.capacity; ++k) ASSERT_EQ(fx->cores[1].tape.buffer[k], 0.0f);
  fx->setParameter(37, 1.0f, 0);  // the same value again changes nothing
}

TEST(MultiHeadEcho, storedHissLoopFigures) {
  EXPECT_EQ(kTapeHissLength, 76709);
  EXPECT_EQ(kTapeHiss[0], 86);
  EXPECT_EQ(kTapeHiss[1], 431);
  EXPECT_EQ(kTapeHiss[2], 768);
  EXPECT_EQ(kTapeHiss[3], 1133);
  double e = 0, d = 0, dc = 0;
  for (int n = 0; n < kTapeHissLength; ++n) {
    e += double(kTapeHiss[n]) * kTapeHiss[n];
    dc += kTapeHiss[n];
    const double step = kTapeHiss[(n + 1) % kTapeHissLength] - kTapeHiss[n];
    d += step * step;
  }
  const double rms = std::sqrt(e / kTapeHissLength);
  EXPECT_NEAR(20 * std::log10(rms / 32768.0), -20.0, 1.0);
  EXPECT_LT(std::fabs(dc / kTapeHissLength), 0.02 * rms);
  // Hiss leans to the top: the sample-to-sample difference carries more than white noise
  // would (an RMS difference of sqrt(2) times the RMS), and the loop's seam is no jump.
  EXPECT_GT(std::sqrt(d / kTapeHissLength), 1.0 * rms);
  EXPECT_LT(std::fabs(double(kTapeHiss[0]) - kTapeHiss[kTapeHissLength - 1]), 4.0 * rms);
}

TEST(MultiHeadEcho, noAllocationAndFiniteEverywhere) {
  MultiHeadEchoEffect fx;
  fx.setSampleRate(kFs, 2, 2);
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  {
    testsupport::AllocationScope scope;
    for (int r = 0; r < MultiHeadEchoEffect::kRows; ++r) fx.setParameterNormalised(r, 0.8f, 0);
    for (int f = 0; f < 100; ++f) fx.process(out, in, 0);
    EXPECT_EQ(scope.count(), 0u);
  }
  testsupport::SweepOptions opts;
  EXPECT_EQ(testsupport::sweepEffect([] { return createMultiHeadEchoEffect(); }, opts), "");
}

}  // namespace
