// Tape simulator and aural exciter: the emphasis pair, hiss by speed, wow, and the
// exciter's clean path, harmonics and mix.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/amp_drive/aural_exciter.h"
#include "effects/amp_drive/tape_simulator.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

TEST(TapeSimulator, interfaceFacts) { amptest::expectInterfaceFacts({kTypeTapeSimulator, 6, 6, 0}); }

// At 30 inch/sec without wow the de-emphasis undoes the pre-emphasis for signals below
// the saturator's knee, whatever the bias: unity gain to 0.05 dB up to 15 kHz.
TEST(TapeSimulator, emphasisPairCancelsAtFullSpeed) {
  for (float fs : {44100.0f, 96000.0f})
    for (float bias : {0.0f, 50.0f, 100.0f}) {
      TapeSimulatorEffect fx;
      fx.setSampleRate(fs, 1, 1);
      fx.setParameter(1, bias, 0);
      fx.setParameter(2, 30, 0);
      fx.setParameter(3, -1000, 0);
      const auto ir = amptest::impulseResponse(fx, 1, 8192, 0, 0.02f);
      for (double f : {100.0, 1000.0, 2700.0, 8000.0, 15000.0})
        EXPECT_NEAR(testsupport::magnitudeDbAt(ir, f, fs), 0.0, 0.05) << "bias " << bias << " at " << f << " Hz, " << fs;
    }
}

// Lower speeds move the de-emphasis corner to s x 2700 Hz and its gain to s/E: at 3.75
// inch/sec (s = 0.5) and Bias 0 (E = 1) the high frequencies lose 6 dB.
TEST(TapeSimulator, slowSpeedDarkensTheTop) {
  TapeSimulatorEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  fx.setParameter(1, 0, 0);
  fx.setParameter(2, 3.75f, 0);
  const auto ir = amptest::impulseResponse(fx, 1, 8192, 0, 0.02f);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 50.0, 44100.0), 0.0, 0.05);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 18000.0, 44100.0), testsupport::toDb(0.5), 0.3);
}

// Hiss: none at the lowest "Noise" at any speed; it follows the noise level dB for dB;
// at 3.75 inch/sec it is (1.5 - 0.5)^2 = 1 times the noise level and at 30 it is 0.25
// times (12 dB less), of which the slower de-emphasis (half the gain above 1350 Hz, at
// Bias 0) takes back up to 6 dB in the hiss band.
TEST(TapeSimulator, hissFollowsNoiseLevelAndSpeed) {
  const std::vector<float> silence(1 << 15, 0.0f);
  for (float speed : {3.75f, 30.0f}) {
    TapeSimulatorEffect fx;
    fx.setSampleRate(44100.0f, 1, 1);
    fx.setParameterNormalised(3, 0.0f, 0);  // the bottom of the range: off
    fx.setParameter(2, speed, 0);
    EXPECT_EQ(testsupport::peak(amptest::run(fx, 1, silence)), 0.0) << speed;
  }
  auto hissDb = [&](float speed, float noiseDb) {
    TapeSimulatorEffect fx;
    fx.setSampleRate(44100.0f, 1, 1);
    fx.setParameter(1, 0, 0);
    fx.setParameter(3, noiseDb, 0);
    fx.setParameter(2, speed, 0);
    return testsupport::rmsDb(amptest::run(fx, 1, silence), 8192);
  };
  const double slow = hissDb(3.75f, -36.0f), fast = hissDb(30.0f, -36.0f);
  EXPECT_NEAR(hissDb(30.0f, -48.0f), fast - 12.0, 0.3) << "noise level law";
  EXPECT_GT(slow - fast, 12.04 - 6.0) << "hiss at 3.75 vs 30 inch/sec";
  EXPECT_LT(slow - fast, 12.04 + 0.3) << "hiss at 3.75 vs 30 inch/sec";
  EXPECT_LT(slow, -36.0);  // the band-pass passes only part of the full-band noise
}

// "Wow" 0 leaves the de-emphasis fixed; "Wow" 100 swings its corner.
TEST(TapeSimulator, wowMovesTheDeEmphasisOnlyWhenSet) {
  for (float wow : {0.0f, 100.0f}) {
    TapeSimulatorEffect fx;
    fx.setSampleRate(44100.0f, 1, 1);
    fx.setParameter(1, 50, 0);  // a de-emphasis gain other than 1
    fx.setParameter(4, wow, 0);
    AlignedBlock16 in[2], out[2];
    in[0].clear();
    float lo = 1e9f, hi = -1e9f;
    for (int f = 0; f < 2000; ++f) {
      fx.process(out, in, 0);
      lo = std::min(lo, fx.deEmphasis[0].b0);
      hi = std::max(hi, fx.deEmphasis[0].b0);
    }
    if (wow == 0.0f)
      EXPECT_EQ(lo, hi);
    else
      EXPECT_GT(hi - lo, 0.01f);
  }
}

TEST(TapeSimulator, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeTapeSimulator); }), "");
}

TEST(AuralExciter, interfaceFactsLeaveTheGroupAsPreset) {
  amptest::expectInterfaceFacts({kTypeAuralExciter, 4, 0, 0});
  AuralExciterEffect fx;
  DspEffectInfo info;
  info.group = 5;
  fx.getInfo(&info);
  EXPECT_EQ(info.group, 5);
}

// "Harmonics" 0: input + mix x (200 Hz high-pass of the tune high-passed input), the
// sum of the exact analog sections at 1 kHz, 5 kHz and 15 kHz (bilinear, unwarped).
TEST(AuralExciter, withoutHarmonicsTheHighPassedCopyIsMixedIn) {
  const float fs = 48000.0f;
  AuralExciterEffect fx;
  fx.setSampleRate(fs, 1, 1);
  fx.setParameter(0, 3000, 0);
  fx.setParameter(1, 0, 0);
  fx.setParameter(3, -6, 0);
  amptest::settle(fx, 1, 400);  // the mix glides to its target
  const auto ir = amptest::impulseResponse(fx, 1, 1 << 14);
  Biquad tune;
  tune.sampleRate = fs;
  tune.setHighpass(3000, 1.42f);
  OnePole out;
  out.sampleRate = fs;
  out.setHighpass(200);
  const double mix = 1.5 * std::pow(10.0, -6.0 / 20.0);
  for (double f : {1000.0, 5000.0, 15000.0}) {
    // Both sections' digital responses, through one impulse of each.
    std::vector<float> h(1 << 14, 0.0f);
    h[0] = 1.0f;
    tune.clearState();
    out.clearState();
    for (auto& v : h) v = out.tick(tune.tick(v));
    const auto expected = 1.0 + mix * testsupport::responseAt(h, f, fs);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, f, fs), 20 * std::log10(std::abs(expected)), 0.01) << f << " Hz";
  }
}

// "Mix" off returns the input exactly; "Tune" 0.5 is raised to 1000 Hz by its row.
TEST(AuralExciter, mixOffIsTheInputAndTuneIsClamped) {
  AuralExciterEffect fx;
  fx.setSampleRate(44100.0f, 1, 1);
  fx.setParameter(3, -1000, 0);
  amptest::settle(fx, 1, 600);
  const auto x = testsupport::noise(2048, 0.5f);
  EXPECT_EQ(amptest::run(fx, 1, x), x);
  EXPECT_EQ(fx.setParameter(0, 0.5f, 0), 0.0f);
  EXPECT_EQ(fx.tune, 1000.0f);
}

// The diode circuit adds harmonics of a tone that the clean path does not carry.
TEST(AuralExciter, harmonicsAddOvertones) {
  // On a bin of the 8192-sample analysis, so that no leakage hides the harmonics.
  const double fs = 44100.0, f0 = fs * 557 / 8192;
  const auto x = testsupport::sine(1 << 14, f0, fs, 0.5f);
  double third[2];
  for (int h : {0, 1}) {
    AuralExciterEffect fx;
    fx.setSampleRate(static_cast<float>(fs), 1, 1);
    fx.setParameter(1, h ? 100.0f : 0.0f, 0);
    const auto y = amptest::run(fx, 1, x);
    const std::vector<float> tail(y.begin() + 8192, y.end());
    third[h] = testsupport::magnitudeDbAt(tail, 3 * f0, fs) - testsupport::magnitudeDbAt(tail, f0, fs);
  }
  EXPECT_LT(third[0], -80.0);
  EXPECT_GT(third[1], third[0] + 30.0);
}

TEST(AuralExciter, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeAuralExciter); }), "");
}

}  // namespace
