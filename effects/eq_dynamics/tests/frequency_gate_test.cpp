#include "effects/eq_dynamics/frequency_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

std::unique_ptr<FrequencyGateEffect> makeGate(float fs, float gateDb, float expDb, float ratio, float hold = 0.0f) {
  auto fx = std::make_unique<FrequencyGateEffect>();
  fx->reset();
  fx->setSampleRate(fs, 1, 1);
  fx->setParameter(0, gateDb, 0);
  fx->setParameter(1, expDb, 0);
  fx->setParameter(2, 0.001f, 0);
  fx->setParameter(3, hold, 0);
  fx->setParameter(4, 0.04f, 0);
  fx->setParameter(5, ratio, 0);
  return fx;
}

void fillSine(AlignedBlock16& frame, int f, float amplitude, double hz, double fs) {
  for (int i = 0; i < kFrameSize; ++i)
    frame[i] = static_cast<float>(amplitude * std::sin(2.0 * dyntest::kPi * hz * (f * kFrameSize + i) / fs));
}

TEST(FrequencyGateEffect, DescriptorsAndFactory) { dyntest::expectDynamicsDescriptors(kTypeFrequencyGate, 8); }

// With Hold 0 the hold is still int(0.002 x rate) samples (88 at 44.1 kHz): after the
// level drops the gate keeps opening for five frames and starts closing in the sixth.
TEST(FrequencyGateEffect, HoldZeroStillHoldsTwoMilliseconds) {
  auto fx = makeGate(44100.0f, -60.0f, -40.0f, 0.5f);
  EXPECT_EQ(fx->gate.holdLength, 88);
  AlignedBlock16 in[2], out[2];
  for (int f = 0; f < 200; ++f) {
    fillSine(in[0], f, 0.5f, 1000.0, 44100.0);
    fx->process(out, in, 0);
  }
  // The filtered side chain rings on after the input stops: count from the last frame
  // whose detector peak is above both thresholds.
  std::vector<float> gains;
  int lastLoud = -1;
  for (int f = 0; f < 200; ++f) {
    for (int i = 0; i < kFrameSize; ++i) in[0][i] = 0.0f;
    fx->process(out, in, 0);
    gains.push_back(fx->gate.gain);
    if (fx->detector.peak() > fx->gate.expanderThreshold) lastLoud = f;
  }
  ASSERT_LT(lastLoud, 150);
  for (int f = lastLoud + 1; f <= lastLoud + 5; ++f)
    EXPECT_GE(gains[f], gains[f - 1]) << "quiet frame " << f - lastLoud << " still opening";
  EXPECT_LT(gains[lastLoud + 6], gains[lastLoud + 5]) << "the sixth quiet frame closes";
}

// The gate opens from silence with the attack law and, once the hold has run out, closes
// with the release law: the gain comes within 40 dB of its target after Attack seconds
// and Release seconds of its own movement. Within 10 %.
TEST(FrequencyGateEffect, AttackAndReleaseOfLevelSteps) {
  const double fs = 48000.0;
  const struct {
    float attack, release;
  } cases[] = {{0.005f, 0.1f}, {0.05f, 0.5f}, {0.2f, 3.0f}};
  for (const auto& c : cases) {
    auto fx = makeGate(static_cast<float>(fs), -60.0f, -40.0f, 0.5f);
    fx->setParameter(2, c.attack, 0);
    fx->setParameter(4, c.release, 0);
    AlignedBlock16 in[2], out[2];
    int f = 0, opened = -1;
    for (; f < 100000 && opened < 0; ++f) {
      fillSine(in[0], f, 0.5f, 1000.0, fs);
      fx->process(out, in, 0);
      if (fx->gate.gain >= 0.99f) opened = (f + 1) * kFrameSize;
    }
    EXPECT_NEAR(opened, c.attack * fs, 0.1 * c.attack * fs) << "attack " << c.attack;
    int closingFrom = -1, closed = -1;
    for (f = 0; f < 100000 && closed < 0; ++f) {
      for (int i = 0; i < kFrameSize; ++i) in[0][i] = 0.0f;
      const float before = fx->gate.gain;
      fx->process(out, in, 0);
      if (closingFrom < 0 && fx->gate.gain < before) closingFrom = f * kFrameSize;
      if (fx->gate.gain <= 0.01f) closed = (f + 1) * kFrameSize;
    }
    ASSERT_GE(closingFrom, 0);
    EXPECT_NEAR(closed - closingFrom, c.release * fs, 0.1 * c.release * fs) << "release " << c.release;
  }
}

// Between the thresholds the gain is (level/upper)^ratio, the level being the frame peak
// of the filtered side chain; with Ratio 1 the expansion is 1:2 in dB. Within 0.1 dB.
TEST(FrequencyGateEffect, ExpansionBetweenTheThresholds) {
  const double fs = 48000.0;
  for (float ratio : {0.1f, 0.5f, 1.0f}) {
    auto fx = makeGate(static_cast<float>(fs), -60.0f, -20.0f, ratio);
    AlignedBlock16 in[2], out[2];
    // 3 kHz: one whole period per frame, so every frame has the same peak.
    for (int f = 0; f < 6000; ++f) {
      fillSine(in[0], f, 0.01f, 3000.0, fs);
      fx->process(out, in, 0);
    }
    const double level = fx->detector.peak();
    const double expectedDb = 20.0 * std::log10(std::pow(level / 0.1, ratio));
    EXPECT_NEAR(fx->getValue(0), expectedDb, 0.1) << "ratio " << ratio;
    if (ratio == 1.0f) {
      EXPECT_NEAR(fx->getValue(0), 20.0 * std::log10(level) + 20.0, 0.1);
    }
    // The output is the input times the gains.
    EXPECT_NEAR(out[0][15], in[0][15] * fx->gains[15], 1e-7f);
  }
  // Below the lower threshold the gate closes fully and the meter reads the floor.
  auto fx = makeGate(static_cast<float>(fs), -40.0f, -20.0f, 0.5f);
  AlignedBlock16 in[2], out[2];
  for (int f = 0; f < 6000; ++f) {
    fillSine(in[0], f, 0.001f, 3000.0, fs);
    fx->process(out, in, 0);
  }
  EXPECT_EQ(fx->gate.gain, 0.0f);
  EXPECT_EQ(fx->getValue(0), kMeterFloorDb);
  for (int i = 0; i < kFrameSize; ++i) EXPECT_EQ(out[0][i], 0.0f);
}

// A frame whose first gain is below 1e-5 is silent as a whole, even where later gains
// of the frame have opened; the side chain listens to a key when one is given.
TEST(FrequencyGateEffect, ClosedFrameStartIsSilentAndKeys) {
  auto fx = makeGate(48000.0f, -80.0f, -60.0f, 0.5f);
  fx->gate.attackCoef = 2e-6f;  // so slow that the frame opens from 2e-6 to 3.2e-5
  AlignedBlock16 in[3], out[3];
  fillSine(in[0], 0, 0.5f, 3000.0, 48000.0);
  fx->process(out, in, 0);
  EXPECT_GT(fx->gains[15], 1e-5f);
  for (int i = 0; i < kFrameSize; ++i) EXPECT_EQ(out[0][i], 0.0f) << i;

  // Stereo: a silent key keeps the gate closed whatever the input.
  auto keyed = makeGate(48000.0f, -60.0f, -40.0f, 0.5f);
  keyed->setSampleRate(48000.0f, 2, 2);
  for (int f = 0; f < 100; ++f) {
    fillSine(in[0], f, 0.5f, 1000.0, 48000.0);
    in[1] = in[0];
    for (int i = 0; i < kFrameSize; ++i) in[2][i] = 0.0f;
    keyed->process(out, in, 1);
  }
  EXPECT_EQ(keyed->gate.gain, 0.0f);
}

// The curve: -120 at and below the gate threshold, the input above the expander
// threshold, slope 1/ratio in between; nothing for other kinds.
TEST(FrequencyGateEffect, CurveDisplay) {
  auto fx = makeGate(48000.0f, -60.0f, -30.0f, 0.5f);
  float xy[2 * kCurvePairs];
  fx->getDisplayData(0, 0, xy);
  for (int j = 0; j < kCurvePairs; ++j) {
    const float x = static_cast<float>(j - 96);
    EXPECT_EQ(xy[2 * j], x);
    if (x + 2.0f <= -60.0f) {
      EXPECT_FLOAT_EQ(xy[2 * j + 1], -120.0f) << x;
    } else if (x - 2.0f > -60.0f && x + 2.0f <= -30.0f) {
      EXPECT_NEAR(xy[2 * j + 1], -30.0f + (x + 30.0f) / 0.5f, 1e-3f) << x;
    } else if (x - 2.0f > -30.0f) {
      EXPECT_NEAR(xy[2 * j + 1], x, 1e-4f) << x;
    }
  }
  float none[2] = {7.0f, 7.0f};
  fx->getDisplayData(1, 0, none);
  EXPECT_EQ(none[0], 7.0f);
}

TEST(FrequencyGateEffect, NoAllocationInProcess) {
  EXPECT_EQ(dyntest::allocationsInProcess(kTypeFrequencyGate, 1), 0u);
}

TEST(FrequencyGateEffect, EveryParameterExtremeIsFinite) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeFrequencyGate); }), "");
}

}  // namespace
