// Drive pedal models: reported tables, the index check, the small-signal response at
// the knob centres against the analog circuits, the drive law, the 2x clipper up to
// 48 kHz and the sweep over every parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>

#include "effects/amp_drive/drive_pedal.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "engine/factory.h"
#include "tests/support/effect_null.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979;

// No knob is set here, so a test that calls make and nothing else measures the effect at its
// default values, which are 0.5 throughout. It runs one channel, and a test that needs two calls
// setSampleRate again.
std::unique_ptr<DrivePedalEffect> make(int model, float fs = 44100.0f) {
  auto fx = std::make_unique<DrivePedalEffect>(model);
  fx->setSampleRate(fs, 1, 1);
  return fx;
}

// Analog building blocks at s.
cd hp1(cd s, double hz) { return s / (s + 2 * kPi * hz); }
// At the centre frequency s * s + w * w is zero, so both branches reduce to A there, and to 1 far
// from it. A boost widens the numerator and a cut widens the denominator, which makes equal boost
// and cut exact inverses. With 4.4 dB, A is 1.66.
cd peakAt(cd s, double dB, double hz, double q) {
  const double w = 2 * kPi * hz, A = std::pow(10.0, dB / 20);
  if (dB >= 0) return (s * s + A * (w / q) * s + w * w) / (s * s + (w / q) * s + w * w);
  return (s * s + (w / q) * s + w * w) / (s * s + (w / q) / A * s + w * w);
}
// Coefficients run from the highest power down, numerator first. A zero for n2 and n0 gives a
// band-pass that blocks DC, and a zero for n2 and n1 gives a low-pass.
cd quad(cd s, double n2, double n1, double n0, double d2, double d1, double d0) {
  return (n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0);
}
// The damping is 1/Q. With 2 the denominator is (s + w) squared, so the section equals two
// first-order high-passes in a row and is 6 dB down at hz.
cd hp2(cd s, double hz, double damping) {
  const double w = 2 * kPi * hz;
  return s * s / (s * s + damping * w * s + w * w);
}
// Takes its corner in rad/s, unlike hp1, so that 1/(RC) can be passed directly. A corner known in
// Hz has to be multiplied by 2 pi by the caller.
cd lp1(cd s, double w) { return w / (s + w); }
// Runs from 0.01 at x = 0 to 0.99 at x = 1, so neither side of the pot ever reaches zero
// resistance. Half a turn gives 0.98 * 2.873 / 14 + 0.01 = 0.211.
double t15(double x) { return 0.98 * (std::pow(15.0, x) - 1) / 14 + 0.01; }
// The same end values as t15 with a steeper curve: half a turn gives 0.115.
double t70(double x) { return 0.98 * (std::pow(70.0, x) - 1) / 69 + 0.01; }

TEST(DrivePedal, interfaceFactsByTypeCode) {
  const struct {
    int code, rows;
  } cases[] = {{0, 3}, {4, 5}, {6, 3}, {9, 3}};
  // The test owns what the factory returns. The null check has to be fatal because the next lines
  // dereference the pointer.
  for (const auto& c : cases) {
    std::unique_ptr<DspEffect> fx(dspCreateEffect(c.code));
    ASSERT_NE(fx, nullptr);
    DspEffectInfo info;
    fx->getInfo(&info);
    EXPECT_EQ(info.paramCount, c.rows) << c.code;
    EXPECT_EQ(info.group, 1) << c.code;
    // No rate has been set at this point, so this is the latency of a freshly built effect.
    EXPECT_EQ(info.latency, 12) << c.code;
    EXPECT_STREQ(info.params[1].name, c.rows == 5 ? "Low" : "Tone") << c.code;
    EXPECT_EQ(dspParamCount(c.code), 5) << c.code;  // the table values are converted with
  }
  // Models without a type code: 5 reports four rows, 7 its own four-row table, 12 five.
  const int rows[DrivePedalEffect::kModels] = {3, 3, 3, 3, 5, 4, 3, 4, 3, 3, 3, 3, 5, 3};
  for (int m = 0; m < DrivePedalEffect::kModels; ++m) {
    std::unique_ptr<DspEffect> fx(createDrivePedalEffect(m));
    DspEffectInfo info;
    fx->getInfo(&info);
    EXPECT_EQ(info.paramCount, rows[m]) << "model " << m;
  }
  DspEffectInfo info;
  // The temporary effect is destroyed at the end of this statement, so the name checked next must
  // not depend on the effect's lifetime.
  std::unique_ptr<DspEffect>(createDrivePedalEffect(7))->getInfo(&info);
  EXPECT_STREQ(info.params[3].name, "Octave/Sustain");
  // Model indexes run from 0 to 13, so 14 is the first one the factory has to refuse.
  EXPECT_EQ(createDrivePedalEffect(14), nullptr);
}

// An index at or beyond the model's reported rows (3; model 4: 5; model 7: 4) or below 0
// answers 0 and changes nothing.
TEST(DrivePedal, indexOutsideTheTableChangesNothing) {
  // One model for each table length: three, five and four rows.
  for (int m : {0, 4, 7}) {
    auto fx = make(m);
    const float target = fx->driveGain.target;
    const int first = m == 7 ? 4 : (m == 4 ? 5 : 3);
    // The first index past the table catches an off-by-one limit, and -1 catches a check that
    // tests only the upper end.
    for (int index : {first, first + 1, 1000, -1}) {
      // 0.9, and 9.0 on the native scale, both differ from the stored 0.5, so a write that slipped
      // through would show in the values or in the drive target below.
      EXPECT_EQ(fx->setParameterNormalised(index, 0.9f, 0), 0.0f) << m << " " << index;
      EXPECT_EQ(fx->setParameter(index, 9.0f, 0), 0.0f) << m << " " << index;
    }
    EXPECT_EQ(fx->driveGain.target, target);
    for (float v : fx->values) EXPECT_EQ(v, 0.5f);
  }
  // Inside the table: the native value comes back and the normalised one is stored.
  auto fx = make(4);
  // Each setter answers in the other one's scale: the normalised setter returns the native 0 to 10
  // value, and setParameter returns the normalised one.
  EXPECT_FLOAT_EQ(fx->setParameterNormalised(4, 0.3f, 0), 3.0f);
  EXPECT_FLOAT_EQ(fx->values[4], 0.3f);
  EXPECT_FLOAT_EQ(fx->setParameter(0, 7.0f, 0), 0.7f);
}

// Every model: the measured small-signal response (impulse at -140 dBFS, below every
// clipper knee) at the knob centres against the analog circuit: bilinear stages at the
// warped frequency, matched stages at the true one, times drive gain (plus 1 where the
// clean signal is mixed back) and level.
TEST(DrivePedal, smallSignalResponseAtKnobCentresMatchesTheCircuit) {
  const double fs = 44100.0;
  struct Case {
    int model;
    // Each circuit gets the same test frequency twice, as s for bilinear stages and as e for
    // matched ones. A stage has to use the variable that fits how the effect discretises it.
    std::function<cd(cd warped, cd exact)> circuit;
    double gain;  // drive gain path times level at the centres
  };
  // This is t15(0.5) written out: 500000 * 0.2111 + 51000 is about 156.6 kOhm. Model 0 then has a
  // gain of 156554 / 4700 + 1 = 34.3, or 30.7 dB, before its level.
  const double R0 = 500000 * (0.98 * (std::sqrt(15.0) - 1) / 14 + 0.01) + 51000;
  // The exponent puts half a turn at f0 = 0.895, far from the middle of the pot's range, and f02
  // is 0.801.
  const double f0 = std::pow(0.5, 0.16), f02 = f0 * f0;
  // The level knob at its centre is -15 dB, a factor of 0.178. Models with a further fixed output
  // factor multiply it in separately.
  const double L = std::pow(10.0, -0.75);
  const Case cases[] = {
      {0,
       [&](cd s, cd) {
         return hp1(s, 723) * quad(s, 0, 46.2 * f0 + 0.484 - 44 * f02, 10000, 0.00968 * (f0 - f02) + 1.0648e-4,
                                   46.2 * f0 + 4.9324 - 48.4 * f02, 11000) *
                hp1(s, 11);
       },
       (R0 / 4700 + 1) * L},
      {6,
       [&](cd s, cd e) {
         const double w = 2 * kPi * 5000;
         return hp1(s, 60) * hp1(s, 50) * (w / (e + w)) * (w / (e + w));
       },
       std::pow(10.0, 24.3 / 20) * L * 0.4},
      {9,
       [&](cd s, cd) {
         // x and f are the two parts of one split pot: at x = 0.5, f is 50000.
         const double x = 0.5, f = 100000 * (1 - x);
         return hp1(s, 120) * quad(s, 0, 0, 130271088, 1, 23247.1, 130271088) *
                quad(s, 0, 11309.4, 0, 1, 11937.7, 7105696) *
                quad(s, 834.6 * x, 2974600, 1.07e10 - 5.35e9 * x,
                     (560 * (1 - x) + 218.4) * x + 1778.4 * x * (1 - x) + 1367.9, 98.6 * x * f + 3521600 * x + 11618844,
                     100000 * x * f + 4.7e9 * x + 2.41355e10);
       },
       22.4 * std::pow(10.0, 22.5 / 20) * L * 0.6},
      {4,
       [&](cd s, cd e) {
         // The last factor is a shelf that passes DC unchanged and settles at 0.355, about -9 dB,
         // well above its corner.
         const double w = 2 * kPi * 2100 * 0.355;
         return quad(s, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000) * quad(s, 0, 66, 0, 0.01551, 74, 20000) *
                hp1(s, 105) * peakAt(s, 9.8, 4800, 1) * peakAt(s, 4.4, 122, 1.6) * hp1(s, 60) *
                ((0.355 * e + w) / (e + w));
       },
       2.5 * 25 * 1.667 * 10 * L * 0.2},
      {1,
       [&](cd s, cd) {
         // The 0.2 exponent leaves f at 8706 of 10000 at half a turn.
         const double f = 10000 * std::pow(0.5, 0.2);
         return quad(s, 0.18287, 1932.16, 2431660, 1, 13537, 2970000) * hp2(s, 88, 2) * hp1(s, 430) *
                quad(s, 5.6448e-13 * f, 1.8e-8 * f + 3.136e-5, 1, 1.12896e-8, 0.00040624, 2) *
                peakAt(s, 4.5, 150, 2.5) * lp1(s, 2 * kPi * 2280);
       },
       std::pow(10.0, 41.5 / 20) * L},
      {2,
       [&](cd s, cd) {
         // The first high-pass corner follows the drive gain: 23 dB is a factor of 14.13, which
         // puts it at 50.9 Hz.
         return quad(s, 0, 17592.4, 0, 1, 17843.72, 4421322) * hp1(s, 3.6 * std::pow(10.0, 23.0 / 20)) * hp1(s, 40);
       },
       1.667 * std::pow(10.0, 23.0 / 20) * L * 0.3},
      {3,
       [&](cd s, cd) {
         // The quad is 1/c at DC and the final factor is 1.667 * c, so c cancels there and Drive
         // leaves the lowest frequencies at 1.667. At the centre R is about 11.46 kOhm and c about
         // 244.
         const double R = 100000 * t70(0.5), c = R / 47, Rt = 100000 * t70(std::pow(0.5, 0.4)) + 2500;
         return quad(s, (607 * R + 26320) * 1.034e-11, (R + 47) * 2.2e-6 + (R + 560) * 4.7e-6, 1,
                     c * 2.2e-6 * 4.7e-6 * 47 * 560, 0.0027354 * c, c) *
                lp1(s, 1 / (2.2e-10 * R)) * (1e6 / (0.0033 * Rt * s + Rt + 1e6)) * (1.667 * c);
       },
       L * 0.4},
      {5,
       [&](cd s, cd) {
         // The second quad is two first-order low-passes multiplied out, with poles at w = 16667
         // rad/s and at 4253.5908 rad/s, hence the sum and the product in its denominator.
         const double w = 1 / (60000 * 1e-9);
         return quad(s, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000) *
                quad(s, 0, 0, 4253.5908 * w, 1, w + 4253.5908, 4253.5908 * w) * hp1(s, 105) *
                peakAt(s, 9.8, 6800, 1.1) * peakAt(s, 5, 60, 1.2) * hp1(s, 40);
       },
       21 * 25 * 1.667 * std::sqrt(10.0) * L * 0.2},
      {7,
       [&](cd s, cd) {
         // f and g always add up to 54700, so turning the knob moves resistance from one to the
         // other. Here f is about 6473 and g about 48227.
         const double f = 50000 * (1 - std::pow(0.5, 0.2)), g = 54700 - f;
         return quad(s, 0, 10681.1, 0, 1, 11309.4, 6710935) * hp2(s, 100, 2) * hp2(s, 90, 2) *
                quad(s, 0.3141 * g + 0.0069795 * f + 153.549, 297.07425 * f + 300.34125 * g + 8651000, 90022502400.0,
                     (6.98e-6 * g + 0.3174897) * f + 0.3140775 * g + 153.549,
                     (0.00667425 * g + 445.57755) * f + 2415.3413 * g + 102744632, 2022500 * g + 135023501312.0);
       },
       1.667 * std::pow(10.0, 22.0 / 20) * L * 0.6},
      {8,
       [&](cd s, cd) {
         // 0.51 is 0.01 plus the Drive position, so w falls as Drive rises: 78431 rad/s here. The
         // edge test further down covers the low end of Drive, where this corner is capped.
         const double w = 1 / (0.51 * 2.5e-5), b = 10000, f = 10000;
         return quad(s, 0, w, 0, 1, w + 4649.42, 4649.42 * w) * hp1(s, 40) *
                quad(s, 0.0102 * b, 19.8 * f + 14.96 * b + 134640, 100000 * f + 680000000,
                     0.0211 * f + 0.0216 * b + 52.001 + 2.1111e-7 * b * f,
                     121.4182 * b + 116.7511 * f + 828310 + 0.0011 * b * f, 109000 * f + 106800 * b + b * f + 1641200000);
       },
       1.667 * 56 * (0.5 / 0.547 + 1) * L * 0.8},
      {10,
       [&](cd s, cd e) {
         // At half a turn f is about 75786 and g is the remaining 24214. The shelf at the end
         // settles at 0.4, about -8 dB.
         const double f = 100000 * std::pow(0.5, 0.4), g = 100000 - f, w = 2 * kPi * 20000 * 0.4;
         return quad(s, 0, 43352.7, 0, 1, 43949.586, 25876576) *
                quad(s, 0.189 * f + 0.0675 * g + 1215, 450 * g + 6390000, 0, (6.48e-7 * g + 0.2933) * f + 0.296 * g + 2197.8,
                     (0.0032 * g + 1472) * f + 1468.5 * g + 27452800, 32000 * g + 1.472e10) *
                ((0.4 * e + w) / (e + w));
       },
       0.25 * std::pow(10.0, 47.5 / 20) * L},
      {11,
       [&](cd s, cd) {
         // (R + 1e6) / R equals k, so the shelf rises from 1/k at DC to 1 at high frequencies.
         // With the factor 1.66667 * k the gain goes from 1.667 to 7.28, since k is 4.367.
         const double R = 297000, k = 1 + 1e6 / R;
         return hp1(s, 35) * (((R + 1e6) * 5e-8 * s + 1.0) / (R * 5e-8 * k * s + k)) * (1.66667 * k);
       },
       L * 0.6},
      {12,
       [&](cd s, cd e) {
         // R is about 107 kOhm and sets both the gain, c = 65.3, and the low-pass corner w, about
         // 77800 rad/s. More Drive therefore also means less treble.
         const double R = 499000 * t15(0.5) + 1800, c = R / 1640, w = 1 / (1.2e-10 * R), wl = 2 * kPi * 58;
         return lp1(e, 23247.1) * (e / (e + 628.3)) * lp1(e, 35184.8) * ((e + 2.5 * wl) / (e + wl)) * lp1(e, 28273.5) *
                quad(s, (2320 * R + 1230000) * 1.804e-13, (R + 1500) * 2.2e-6 + (R + 820) * 8.2e-8, 1,
                     c * 8.2e-8 * 2.2e-6 * 820 * 1500, 0.0033672398 * c, c) *
                lp1(e, w) * peakAt(s, 10.5, 100, 0.6) * peakAt(s, 1, 300, 0.6) * (0.667 * c);
       },
       L * 0.3},
      {13,
       [&](cd s, cd e) {
         // h is the whole 22000 pot whatever the knob position. The steep taper puts only about
         // 2522 of it on f at the centre.
         const double f = 22000 * t70(0.5), g = 22000 - f, h = f + g;
         return hp1(s, 723) * hp1(s, 88) *
                quad(s, 2.7e-8 * (f * g + 470 * h),
                     10000 * (2.7e-8 * 470 * h + 1e-4 * f + 1e-4 * g + 2.7e-8 * f * g + 2.7e-4 * f), 10000 * h,
                     4.86e-8 * (f * g + 470 * h),
                     470 * (5.4e-4 * f + 5.4e-4 * g) + 2.7 * g + 5.4e-4 * f * g + 1.8 * f + 1.8 * g, 20000 * h) *
                lp1(e, 2 * kPi * 1591.5494) * hp1(s, 11);
       },
       ((1e6 * t15(0.5) + 33000) / 4700 + 1) * L * 0.6802721},
  };
  for (const auto& c : cases) {
    auto fx = make(c.model);
    // Gains glide to their targets, so an impulse sent before they settle would measure a moving
    // gain.
    amptest::settle(*fx, 1, 800);
    // Model 4's gain factors before the level multiply to about 1042, which still leaves this
    // impulse near 1e-4.
    const float amp = 1e-7f;
    // The expected value has no term for amp, so the comparison relies on a response already
    // scaled to a unit impulse.
    const auto ir = amptest::smallSignalResponse(*fx, 65536, amp);
    for (double f : {150.0, 500.0, 1500.0, 4000.0}) {
      // The bilinear transform maps f to 2 fs tan(pi f / fs). At 4 kHz that is 25837 rad/s against
      // the true 25133, up to 0.24 dB per first-order slope, which would use up most of the 0.3 dB
      // tolerance if the two were mixed up.
      const cd warped(0.0, 2 * fs * std::tan(kPi * f / fs)), exact(0.0, 2 * kPi * f);
      const double expected = 20 * std::log10(std::abs(c.circuit(warped, exact)) * c.gain);
      EXPECT_NEAR(testsupport::magnitudeDbAt(ir, f, fs), expected, 0.3) << "model " << c.model << " at " << f;
    }
  }
}

// THD of a 1 kHz sine rises with Drive in every model: never falls at any of three
// levels, and rises clearly at one at least (the gains differ by 60 dB between models).
TEST(DrivePedal, distortionRisesWithDrive) {
  for (int m = 0; m < DrivePedalEffect::kModels; ++m) {
    double bestRise = 0.0;
    for (float amplitude : {0.0003f, 0.003f, 0.03f, 0.3f}) {
      double thd[2];
      for (int i = 0; i < 2; ++i) {
        // A fresh effect for each Drive setting keeps filter state and gliding gains of the first
        // run out of the second.
        auto fx = make(m);
        fx->setParameterNormalised(0, i ? 1.0f : 0.0f, 0);
        amptest::settle(*fx, 1, 800);
        thd[i] = amptest::thd(*fx, 1000.0, 44100.0, amplitude);
      }
      if (thd[0] > 1e-4) {  // below that both settings are linear (rounding noise)
        // The factor allows a fall of up to a fifth, since a heavily clipped signal gains little
        // more THD from extra drive.
        EXPECT_GT(thd[1], thd[0] * 0.8) << "model " << m << " amplitude " << amplitude;
      }
      // Counts only where the driven THD is above 0.3 %, so a ratio of two rounding errors cannot
      // pass as a rise. A model that never gets there keeps 0 and fails the check below.
      if (thd[1] > 0.003) bestRise = std::max(bestRise, thd[1] / thd[0]);
    }
    EXPECT_GT(bestRise, 1.5) << "model " << m;
  }
}

// 2x clipper at 44.1 and 48 kHz only; a repeated rate keeps filter coefficients and state.
TEST(DrivePedal, oversamplesUpTo48kHzAndKeepsFiltersOnTheSameRate) {
  EXPECT_TRUE(make(0, 44100.0f)->oversample);
  EXPECT_TRUE(make(0, 48000.0f)->oversample);
  EXPECT_FALSE(make(0, 88200.0f)->oversample);
  EXPECT_FALSE(make(0, 192000.0f)->oversample);
  auto fx = make(9, 48000.0f);
  // Two channels are set up first so that both filters exist in use before the switch to mono.
  fx->setSampleRate(48000.0f, 2, 2);
  // Noise leaves non-zero filter state behind. Without it a reset could not be told from state
  // that was kept.
  amptest::run(*fx, 2, testsupport::noise(1024, 0.1f));
  const float y1 = fx->preFilter[0].y1[0], b0 = fx->preFilter[1].b0[0];
  // Same rate but another channel count: the channel count has to change while the filters stay as
  // they are.
  fx->setSampleRate(48000.0f, 1, 1);
  EXPECT_EQ(fx->channels, 1);
  EXPECT_EQ(fx->preFilter[0].y1[0], y1);
  EXPECT_EQ(fx->preFilter[1].b0[0], b0);
  // b0 was read from the second channel, so this also shows that both channels share the same
  // coefficients.
  EXPECT_EQ(fx->preFilter[0].b0[0], b0);
}

// Edge laws: model 7's octave above 0.5 only, model 2's drive high-pass at least 45 Hz,
// model 8's corner capped, model 5's tone stops at 0.94.
TEST(DrivePedal, edgeLaws) {
  auto m7 = make(7);
  m7->setParameterNormalised(3, 0.5f, 0);
  EXPECT_FALSE(m7->octave);
  // The switch is a strict comparison: exactly 0.5 is still off, and the smallest step tested
  // above it turns the octave on.
  m7->setParameterNormalised(3, 0.51f, 0);
  EXPECT_TRUE(m7->octave);
  auto m5a = make(5), m5b = make(5);
  m5a->setParameterNormalised(1, 0.94f, 0);
  m5b->setParameterNormalised(1, 1.0f, 0);
  // Exact equality is right here, because a clamped knob feeds the same number through the same
  // calculation.
  EXPECT_EQ(m5a->eqFilter[0].b0[2], m5b->eqFilter[0].b0[2]);
  EXPECT_EQ(m5a->eqFilter[0].a1[2], m5b->eqFilter[0].a1[2]);
  auto m8a = make(8), m8b = make(8);
  // At Drive 0 the uncapped corner would be 1/(0.01 * 2.5e-5) = 4000000 rad/s, so both settings
  // have to end up on the same cap.
  m8a->setParameterNormalised(0, 0.0f, 0);
  m8b->setParameterNormalised(0, 0.2f, 0);  // 1/((0.21) 2.5e-5) = 190476 is capped too
  EXPECT_EQ(m8a->preFilter[0].b0[0], m8b->preFilter[0].b0[0]);
}

TEST(DrivePedal, finiteWithoutDenormalsAcrossParametersAndRates) {
  for (int m = 0; m < DrivePedalEffect::kModels; ++m)
    EXPECT_EQ(testsupport::sweepEffect([m] { return createDrivePedalEffect(m); }), "") << "model " << m;
}

TEST(DrivePedal, noAllocationWhileSettingAndProcessing) {
  // These models cover all three table lengths, and passing reportedRows keeps the parameter
  // indexes within each model's own table.
  for (int m : {0, 4, 7, 12}) {
    auto fx = make(m);
    EXPECT_EQ(amptest::allocationsSettingAndRunning(*fx, fx->reportedRows()), 0u) << m;
  }
}

}  // namespace

namespace {

// Every model renders bit for bit as recorded (the null cases of tests/support/
// effect_null.h; the family's null test covers only the models with a type code).
const char* const kModelFingerprints[] = {
    "0 2154542121e0853f 414047449fda8f33 9e9e1753317b0bad e5fa2584a9007f73 effba188406c3c4d "
    "effba188406c3c4d 55cedc4ace30fa5d a61c2390e768985e 477cd1950b40dcd4",
    "1 f3ff11d324e25a9c 095993a551c86d1d d16c390e687a28e8 0a872150a5e61c6c dd3adb685474e3fd "
    "dd3adb685474e3fd b8ae7f72d5487e65 936d30aa71896d08 29bac9a8f2ecfdbd",
    "2 65aad3388a2b1d3c b6aeb7946789d882 4903c601a92a91a8 9b069f39d97e19bf f40fba80b91a8ae4 "
    "f40fba80b91a8ae4 7193616133fe36a1 5adca7534764fb4f 25348f52ec8565d4",
    "3 68ef7b7e105101c2 5de5c69661406422 b19013b0046cdf13 d98635a72a4fb9ff f3873a9179202445 "
    "f3873a9179202445 dce6cf3f3fb038e5 637165866c727c83 950c3d6105e68b43",
    "4 0c3f3e1885a628cf 76da59ac489ba0b5 94e7ad8901294365 4040db7fd14748f8 ca44269f2fdfe328 "
    "ca44269f2fdfe328 b5fa35ba3ba1cfe5 8ceac306b6ac8184 f32446d6a50556f7",
    "5 5bfa5613a71401bc d4ce5fd007d0555c 562b1b31c564a8cf a241601b6082af7e 084ce08a4d4fe63c "
    "084ce08a4d4fe63c 713718ca80c07035 926275a31a7eb765 647166847a6e20b2",
    "6 7fc350c3806c92a8 9307777dd76d7467 61498180bd44acff e5277386bdb28329 e02d292ef5fc909a "
    "e02d292ef5fc909a 79f968a71df71b95 b89e7c2032ed3c1c 5a373aa06ad1963b",
    "7 a2437b7e8ff4c3c1 af23bf5ba6008fee 64941f909c1f581d 3f46b168c6c623c8 9d88a50a665cd9e5 "
    "9d88a50a665cd9e5 69eb9c752ad6f445 9564e05455b6912b d73d0e388e18c82b",
    "8 cec20b60c0f9f945 6265a8513916984c 0e4602e299e22e00 d9fc7e9f91366e45 f9755610cfb3a8e3 "
    "f9755610cfb3a8e3 db1798e468e64729 4d229477b003f5f1 e7c7ce4ad2ab1c5a",
    "9 f6af013fe7eea879 88abad1e2520c148 5e2d0710b3c4a944 debf2227ebbecea7 91e57f74f33ebea9 "
    "91e57f74f33ebea9 b7506e8cd8cb330d dd9f51e78b259b38 fa42e6d13b988e92",
    "10 0336dc29708f4ed6 f74f1c5d2d162948 3f7cb51991f4fd1d 7d5df99d5e1e42b3 134f16eaed34e8f9 "
    "134f16eaed34e8f9 2677663996a8c969 99c45673ff031d6a 3def2a75a236c102",
    "11 cd599e50050f0c40 ad82e83c4b13a785 53200057f155c43e e4c97a8ce97ed240 e1a7b7373f282ec7 "
    "e1a7b7373f282ec7 1f8548e842a5e139 8c199e4b99daa959 8276c82b8e773a72",
    "12 5f634476a26b3ab2 131afa65de46f8b4 af1778620b80dac5 4d8733694adf3aa7 d3e4923f3c5333bd "
    "d3e4923f3c5333bd 7011e825d4dcbc0d 1b38ad9a73671aa7 7c8ec8cccb753236",
    "13 f2df4af9c61684cc bf9308da452c488c 1c1b6d12546707f2 f4bcfedd4d483641 0cef758e167e7d31 "
    "0cef758e167e7d31 c69335006446b4e5 3daea5b3e67861f9 5fcdf6a2dd98f4eb",
};

// Each entry is the model index followed by nine 64-bit values in hex. The match is exact, so a
// change too small for the 0.3 dB response check can still fail here, and an intended change in
// sound needs new recordings.
TEST(DrivePedal, everyModelRendersAsRecorded) {
  testsupport::expectRendersAsRecorded(kModelFingerprints, createDrivePedalEffect);
}

}  // namespace
