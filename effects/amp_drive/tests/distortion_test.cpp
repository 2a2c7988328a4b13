// Distortion pedal: drive, tone and level laws, the 2x clipper up to 48 kHz, and the
// feedback low-pass kept across a version switch.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "effects/amp_drive/distortion.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

constexpr float kOld = 0.0f, kTubeScreamer = 1.0f;

std::unique_ptr<DistortionEffect> make(float fs, float mode) {
  auto fx = std::make_unique<DistortionEffect>();
  fx->setSampleRate(fs, 1, 1);
  fx->setParameter(3, mode, 0);
  return fx;
}

TEST(Distortion, interfaceFacts) {
  amptest::expectInterfaceFacts({kTypeDistortion, 4, 1, 12});
  DistortionEffect fx;
  DspEffectInfo info;
  fx.getInfo(&info);
  EXPECT_EQ(info.furtherCount, 12);
}

using cd = std::complex<double>;

// One stage of a four-lane cascade at z (denominator 1 - a1 z^-1 - a2 z^-2).
cd stageAt(const BiquadCascade4& c, int s, cd zi) {
  return (double(c.b0[s]) + double(c.b1[s]) * zi + double(c.b2[s]) * zi * zi) /
         (1.0 - double(c.a1[s]) * zi - double(c.a2[s]) * zi * zi);
}

// The reported latency is what the effect delays: the small-signal impulse response
// against its designed sections (whose phase is not latency) and the linear gain g + 1,
// the remaining phase is a pure delay. Measured: 11.76 samples up to 48 kHz (9 in the
// cascades, 2.76 in the 2x clipper path), 9 above.
TEST(Distortion, reportedLatencyIsWhatItDelays) {
  for (float fs : {44100.0f, 48000.0f, 88200.0f, 96000.0f}) {
    auto fx = make(fs, kTubeScreamer);
    fx->setParameter(0, 0, 0);
    amptest::settle(*fx, 1, 600);
    DspEffectInfo info;
    fx->getInfo(&info);
    const auto ir = amptest::impulseResponse(*fx, 1, 1 << 15, 0, 1e-5f);
    for (double hz : {500.0, 1000.0, 2000.0}) {
      const cd zi = std::polar(1.0, -2 * M_PI * hz / fs);
      cd sections = fx->driveGain.current + 1.0;
      for (const BiquadCascade4* c : {&fx->inputCascade[0], &fx->toneCascade[0]})
        for (int s = 0; s < 4; ++s) sections *= stageAt(*c, s, zi);
      // The phase left after undoing the reported delay, as samples (no wrap-around).
      const double w = 2 * M_PI * hz / fs;
      const cd rest = testsupport::responseAt(ir, hz, fs) / sections * std::polar(1.0, w * info.latency);
      EXPECT_NEAR(-std::arg(rest) / w, 0.0, 0.5) << fs << " Hz rate, at " << hz << ", latency " << info.latency;
    }
  }
}

// Drive gain targets of both versions (Old 0.8335 (100^n + 9); Tube Screamer R/4700
// with R = 51 k + 500 k x the 15-taper of n), and the level law: "Level" 10 is 0 dB (Tube
// Screamer) or +1.58 dB (Old), "Level" 0 is 30 dB lower.
TEST(Distortion, driveAndLevelLaws) {
  const struct {
    float mode, drive, level, driveDb, levelDb;
  } cases[] = {{kOld, 0, 10, 18.42f, 1.584f},          {kOld, 10, 0, 39.17f, -28.416f},
               {kTubeScreamer, 0, 10, 21.52f, 0.0f},   {kTubeScreamer, 10, 0, 41.30f, -30.0f},
               {kTubeScreamer, 5, 5, 30.45f, -15.0f}};
  for (const auto& c : cases) {
    auto fx = make(44100.0f, c.mode);
    fx->setParameter(0, c.drive, 0);
    fx->setParameter(2, c.level, 0);
    EXPECT_NEAR(testsupport::toDb(fx->driveGain.target), c.driveDb, 0.01) << "mode " << c.mode << " drive " << c.drive;
    EXPECT_NEAR(testsupport::toDb(fx->level.target), c.levelDb, 0.005) << "mode " << c.mode << " level " << c.level;
  }
  // Measured: Level 10 against Level 5 is 15 dB louder once the level has glided.
  double rms[2];
  for (int i = 0; i < 2; ++i) {
    auto fx = make(44100.0f, kTubeScreamer);
    fx->setParameter(2, i ? 10.0f : 5.0f, 0);
    amptest::settle(*fx, 1, 600);
    rms[i] = testsupport::rmsDb(amptest::run(*fx, 1, testsupport::sine(8192, 1000.0, 44100.0, 0.001f)), 4096);
  }
  EXPECT_NEAR(rms[1] - rms[0], 15.0, 0.01);
}

// Small signals (below the clipper's knee) come out as the drive gain g plus the clean
// share (g + 1) in both versions, whether the clipper runs at twice the rate (48 kHz) or
// at the rate (88.2 kHz): the rate changes neither level.
TEST(Distortion, oversamplesUpTo48kHzOnly) {
  EXPECT_TRUE(make(44100.0f, kOld)->oversampling);
  EXPECT_TRUE(make(48000.0f, kOld)->oversampling);
  EXPECT_FALSE(make(88200.0f, kOld)->oversampling);
  EXPECT_FALSE(make(96000.0f, kOld)->oversampling);
  auto smallSignalDb = [](float fs, float mode) {
    auto fx = make(fs, mode);
    fx->setParameter(0, 0, 0);
    amptest::settle(*fx, 1, 600);
    const int n = static_cast<int>(fs) / 2;
    return testsupport::rmsDb(amptest::run(*fx, 1, testsupport::sine(n, 1000.0, fs, 0.002f)), n / 2);
  };
  for (float mode : {kOld, kTubeScreamer})
    EXPECT_NEAR(smallSignalDb(48000.0f, mode) - smallSignalDb(88200.0f, mode), 0.0, 0.05) << "mode " << mode;
}

// The tone section's first stage against its analog circuit H(p) at the warped
// frequency (bilinear transform, no prewarping), for three knob positions.
TEST(Distortion, toneStageMatchesItsCircuit) {
  const double fs = 44100.0, pi = 3.14159265358979;
  for (float tone : {0.0f, 5.0f, 10.0f}) {
    auto fx = make(static_cast<float>(fs), kTubeScreamer);
    fx->setParameter(1, tone, 0);
    const double a = std::pow(tone / 10.0, 0.16), a2 = a * a;
    const auto& c = fx->toneCascade[0];
    for (double f : {100.0, 1000.0, 5000.0}) {
      const std::complex<double> z = std::polar(1.0, 2 * pi * f / fs), zi = 1.0 / z;
      const std::complex<double> h = (double(c.b0[0]) + double(c.b1[0]) * zi + double(c.b2[0]) * zi * zi) /
                                     (1.0 - double(c.a1[0]) * zi - double(c.a2[0]) * zi * zi);
      const std::complex<double> p(0.0, 2 * fs * std::tan(pi * f / fs));
      const std::complex<double> analog = ((46.2 * a + 0.484 - 44 * a2) * p + 10000.0) /
                                          (((a - a2) * 0.00968 + 1.0648e-4) * p * p +
                                           (46.2 * a + 4.9324 - 48.4 * a2) * p + 11000.0);
      EXPECT_NEAR(20 * std::log10(std::abs(h)), 20 * std::log10(std::abs(analog)), 0.01) << "tone " << tone << " at " << f;
    }
  }
}

// Switching to "Old" keeps the Tube Screamer's feedback low-pass in the input cascade.
TEST(Distortion, versionSwitchKeepsTheFeedbackLowPass) {
  auto fx = make(44100.0f, kTubeScreamer);
  const float b0 = fx->inputCascade[0].b0[3];
  EXPECT_NE(b0, 1.0f);
  fx->setParameter(3, kOld, 0);
  EXPECT_EQ(fx->inputCascade[0].b0[3], b0);
  EXPECT_EQ(fx->inputCascade[1].b0[3], b0);
  auto fresh = std::make_unique<DistortionEffect>();
  fresh->setParameter(3, kOld, 0);
  fresh->setSampleRate(48000.0f, 1, 1);  // a new rate sets the filters up again
  EXPECT_EQ(fresh->inputCascade[0].b0[3], 1.0f);
}

// The clipper holds loud signals: the shaped share never exceeds 0.5, so the output
// stays within (0.5 + |clean|) x level x the tone section's largest gain (the tone
// circuit and the 11 Hz high-pass stay below unity: 0.98 at Tone 5) plus 5 % for the
// filters' ringing on the clipped edges. The clean share is the input cascade's output
// in both versions, without the drive gain.
TEST(Distortion, loudInputStaysWithinTheClipperBound) {
  for (float mode : {kOld, kTubeScreamer}) {
    auto fx = make(44100.0f, mode);
    fx->setParameter(0, 10, 0);
    fx->setParameter(2, 10, 0);
    amptest::settle(*fx, 1, 600);
    BiquadCascade4 clean = fx->inputCascade[0];
    clean.reset();
    const auto x = testsupport::sine(8192, 200.0, 44100.0, 1.0f);
    std::vector<float> c(x);
    for (size_t i = 0; i + kFrameSize <= c.size(); i += kFrameSize) clean.process(c.data() + i);
    const auto y = amptest::run(*fx, 1, x);
    for (float v : y) ASSERT_TRUE(std::isfinite(v));
    const double bound = (0.5 + testsupport::peak(c, 4096)) * fx->level.target * 1.05;
    EXPECT_LT(testsupport::peak(y, 4096), bound) << mode;
  }
}

// The type 2 clipper's curve (limit 0.5, knee 0.25), written out apart from the shaper.
double clipCurve(double x) {
  const double a = std::fabs(x);
  const double y = a <= 0.25 ? a : (a < 0.25 + M_PI / 8 ? 0.25 + 0.25 * std::sin(4 * (a - 0.25)) : 0.5);
  return x < 0 ? -y : y;
}

// "Old" at Drive 10 and Level 10: the drive gain (91, 39.2 dB) drives the clipper and
// the clean share is added unscaled, so a 0 dBFS sine comes out as the laws give: at
// 200 Hz the fundamental is 1.2 x tone x (|HP723| + the clipper's fundamental), +0.5 dB.
TEST(Distortion, oldVersionLevelAtFullDriveFollowsTheLaws) {
  const double fs = 44100.0, hz = 200.0;
  auto fx = make(static_cast<float>(fs), kOld);
  fx->setParameter(0, 10, 0);
  fx->setParameter(2, 10, 0);
  fx->setParameter(1, 5, 0);
  amptest::settle(*fx, 1, 600);
  const auto y = amptest::run(*fx, 1, testsupport::sine(88200, hz, fs, 1.0f));
  cd sum = 0.0;
  for (int n = 44100; n < 88200; ++n) sum += double(y[n]) * std::polar(1.0, -2 * M_PI * hz * n / fs);
  const double measured = 2.0 * std::abs(sum) / 44100.0;

  const cd p(0.0, 2 * fs * std::tan(M_PI * hz / fs));  // bilinear, not prewarped
  const double g = 0.8335 * (100.0 + 9.0);
  const double a = std::pow(0.5, 0.16), a2 = a * a;
  const cd tone = ((46.2 * a + 0.484 - 44 * a2) * p + 10000.0) /
                  (((a - a2) * 0.00968 + 1.0648e-4) * p * p + (46.2 * a + 4.9324 - 48.4 * a2) * p + 11000.0);
  const double amplitude = g * std::abs(p / (p + 2 * M_PI * 723.0));
  double clipFundamental = 0.0;
  for (int k = 0; k < 4096; ++k) {
    const double t = 2 * M_PI * (k + 0.5) / 4096;
    clipFundamental += clipCurve(amplitude * std::sin(t)) * std::sin(t) * 2.0 / 4096;
  }
  const double clean = std::abs(p / (p + 2 * M_PI * 723.0));
  const double law = 1.2 * std::abs(tone) * std::abs(p / (p + 2 * M_PI * 11.0)) * (clean + clipFundamental);
  EXPECT_NEAR(testsupport::toDb(measured), testsupport::toDb(law), 0.1);
  EXPECT_NEAR(testsupport::toDb(law), 0.46, 0.3);
}

TEST(Distortion, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeDistortion); }), "");
}

}  // namespace
