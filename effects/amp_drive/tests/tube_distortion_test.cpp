// Tube distortion: interface facts, the circuit-change fade times, the bypass delay, the
// parallel mix, the meter fed from the input, the drive law, mono-to-stereo and the
// sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "effects/amp_drive/tube_distortion.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

std::unique_ptr<CultureVultureEffect> make(float fs = 44100.0f, int channels = 1) {
  auto fx = std::make_unique<CultureVultureEffect>();
  fx->setSampleRate(fs, channels, channels);
  fx->reset();
  return fx;
}

TEST(CultureVulture, interfaceFacts) {
  amptest::expectInterfaceFacts({kTypeCultureVulture, 11, 6, 4});
  auto fx = make();
  EXPECT_EQ(fx->setParameterNormalised(11, 0.5f, 0), 0.0f);
  EXPECT_EQ(fx->setParameter(-1, 0.5f, 0), 0.0f);
  EXPECT_FLOAT_EQ(fx->setParameter(7, 50.0f, 0), 0.5f);
}

// A new circuit: 20 ms of fade-out (fs 0.02/16 frames) before it is set up, then 300 ms
// of fade-in; the gain enters squared. (Before the first frame after a reset nothing has
// been heard, and a change applies at once.)
TEST(CultureVulture, circuitChangeFadesOutAndIn) {
  for (float fs : {44100.0f, 96000.0f}) {
    auto fx = make(fs);
    amptest::settle(*fx, 1, 1);
    fx->setParameter(2, 2.0f, 0);
    int frames = 0;
    while (fx->fadeState == CultureVultureEffect::kFadingOut && frames < 100000) {
      EXPECT_FLOAT_EQ(fx->outputFactor, 1.2f);  // still circuit 0
      amptest::settle(*fx, 1, 1);
      ++frames;
    }
    EXPECT_NEAR(frames, fs * 0.02f / 16.0f, 1.0) << fs;
    EXPECT_FLOAT_EQ(fx->outputFactor, 5.841f);
    frames = 0;
    while (fx->fadeState == CultureVultureEffect::kFadingIn && frames < 100000) {
      amptest::settle(*fx, 1, 1);
      ++frames;
    }
    EXPECT_NEAR(frames, fs * 0.3f / 16.0f, 1.0) << fs;
    EXPECT_EQ(fx->fadeState, CultureVultureEffect::kIdle);
    EXPECT_EQ(fx->fadeGain, 1.0f);
  }
  // Measured: a sine is silent right after the fade-out and back after the fade-in.
  auto fx = make();
  amptest::settle(*fx, 1, 600);
  fx->setParameter(2, 3.0f, 0);
  const auto y = amptest::run(*fx, 1, testsupport::sine(16 * 1000, 500.0, 44100.0, 0.1f));
  EXPECT_LT(testsupport::peak(y, 16 * 56, 16 * 60), 0.01 * testsupport::peak(y, 16 * 900, 16 * 1000));
}

// Power off: the input through the 4x resampler alone, with the delay of the on path
// (Parallel 0 % gives the high-passed, resampled input: the same peak position).
TEST(CultureVulture, bypassKeepsTheSameDelay) {
  auto on = make(), off = make();
  on->setParameter(7, 0.0f, 0);
  amptest::settle(*on, 1, 200);
  off->power = 0;
  const auto x = testsupport::impulse(256, 0.5f, 40);
  const auto yOn = amptest::run(*on, 1, x), yOff = amptest::run(*off, 1, x);
  EXPECT_EQ(testsupport::argMaxAbs(yOff), testsupport::argMaxAbs(yOn));
  EXPECT_EQ(testsupport::argMaxAbs(yOff), 40 + 4);
  EXPECT_NEAR(yOff[44], yOn[44], 0.01);
  // Off passes a low tone unchanged in level.
  const auto s = testsupport::sine(8192, 200.0, 44100.0, 0.5f);
  EXPECT_NEAR(testsupport::rmsDb(amptest::run(*off, 1, s), 4096), testsupport::rmsDb(s, 4096), 0.05);
}

// The meter follows the input frame (before the up-sampler): a -6 dBFS sine reads well
// above silence, silence lets it fall, and elapsed time decays it further.
TEST(CultureVulture, meterFollowsTheInput) {
  auto fx = make();
  EXPECT_EQ(fx->getValue(0), -10000.0f);
  amptest::run(*fx, 1, testsupport::sine(4410, 1000.0, 44100.0, 0.5f));
  const float loud = fx->getValue(0);
  EXPECT_GT(loud, -20.0f);
  EXPECT_EQ(fx->getValue(1), 0.0f);
  fx->elapse(500);
  EXPECT_LT(fx->getValue(0), loud - 3.0f);
}

TEST(CultureVulture, distortionRisesWithDrive) {
  double thd[2];
  for (int i = 0; i < 2; ++i) {
    auto fx = make();
    fx->setParameter(0, i ? 13.0f : -20.0f, 0);
    amptest::settle(*fx, 1, 800);
    thd[i] = amptest::thd(*fx, 1000.0, 44100.0, 0.5f);
  }
  EXPECT_GT(thd[1], 3.0 * thd[0]);
}

TEST(CultureVulture, monoInputFillsBothOutputs) {
  auto fx = std::make_unique<CultureVultureEffect>();
  fx->setSampleRate(44100.0f, 1, 2);
  AlignedBlock16 in[2], out[2];
  for (int f = 0; f < 100; ++f) {
    in[0].fill(2);
    in[1].clear();
    fx->process(out, in, 0);
    for (int i = 0; i < kFrameSize; ++i) ASSERT_EQ(out[1][i], out[0][i]);
  }
}

TEST(CultureVulture, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeCultureVulture); }), "");
}

TEST(CultureVulture, noAllocationWhileSettingAndProcessing) {
  auto fx = make();
  EXPECT_EQ(amptest::allocationsSettingAndRunning(*fx, 11), 0u);
}

}  // namespace

namespace {

// Peak and mean of channel 0 over silent input, in frames [from, to) of a run of `frames`.
struct SilentRun {
  double peak = 0.0, tailMean = 0.0;
};
SilentRun runSilence(DspEffect& fx, int frames) {
  AlignedBlock16 in[2], out[2];
  in[0].clear();
  in[1].clear();
  SilentRun r;
  double sum = 0.0;
  int tail = 0;
  for (int f = 0; f < frames; ++f) {
    fx.process(out, in, 0);
    for (int i = 0; i < kFrameSize; ++i) {
      r.peak = std::max(r.peak, static_cast<double>(std::fabs(out[0][i])));
      if (f >= frames * 3 / 4) sum += out[0][i], ++tail;
    }
  }
  r.tailMean = sum / tail;
  return r;
}

// Digital silence in gives silence out from the first frame: at start with a preset's
// settings (here those of a gritty guitar preset: circuit MD1, bias 4, the 7 kHz filter)
// and after a reset in the middle of playing, as a host's resume does.
TEST(CultureVulture, silenceGivesSilenceAtStartAndAfterReset) {
  struct Setting {
    int index;
    float native;
  };
  const Setting grit[] = {{0, 2.0f}, {2, 3.0f}, {3, 4.0f}, {4, 1.0f}, {5, 0.0f}};
  for (int hpf = 0; hpf < 3; ++hpf) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeCultureVulture));
    fx->setSampleRate(44100.0f, 2, 2);
    fx->reset();
    for (const Setting& s : grit) fx->setParameter(s.index, s.native, 0);
    fx->setParameter(10, static_cast<float>(hpf), 0);
    const int second = 44100 / kFrameSize;
    const SilentRun start = runSilence(*fx, second);
    EXPECT_LT(start.peak, 1e-6) << "at start, high-pass choice " << hpf;
    EXPECT_LT(std::fabs(start.tailMean), 1e-6) << "at start, high-pass choice " << hpf;
    amptest::run(*fx, 2, testsupport::noise(16 * 800, 0.3f, 5u));
    fx->reset();
    const SilentRun resumed = runSilence(*fx, second);
    EXPECT_LT(resumed.peak, 1e-6) << "after reset, high-pass choice " << hpf;
    EXPECT_LT(std::fabs(resumed.tailMean), 1e-6) << "after reset, high-pass choice " << hpf;
  }
}

}  // namespace
