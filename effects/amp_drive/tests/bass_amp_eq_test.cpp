// The band-equaliser bass amp: its table, the small-signal response at the knob centres
// and with each band at its ends against the analog circuit functions, centred bands
// adding nothing, finite output over the table, no allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "effects/amp_drive/bass_amp.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {
using cd = std::complex<double>;
constexpr float kFs = 48000.0f;
constexpr double kPi = 3.14159265358979;

// The analog frequency that the bilinear transform (K = 2 fs, no prewarp) maps to f.
cd analogPoint(double f, double fs) { return cd(0.0, 2.0 * fs * std::tan(kPi * f / fs)); }

cd ratio(double n2, double n1, double n0, double d2, double d1, double d0, cd s) {
  return (n2 * s * s + n1 * s + n0) / (d2 * s * s + d1 * s + d0);
}

double taper15(double n) { return 0.98 * (std::pow(15.0, n) - 1.0) / 14.0 + 0.01; }

// The circuit's tone network at the knob centres (bass 0.5, treble 0.5, enhancer 0.2),
// with the gains: the response before the bands.
cd toneNetwork(cd s) {
  const double a = 50000.0 * (0.98 * 0.5 + 0.01), b = 50000.0 - a;
  cd h = ratio(1, 0, 0, 1, 2.0 * 2 * kPi * 10, std::pow(2 * kPi * 10, 2), s);
  h *= ratio(2.2e-11 * a * b + 2.64e-6 * (a + b) + 7.26e-7 * a, 1e-6 * a * b + 0.035222 * a + 0.002222 * b, a + b,
             2.2e-11 * (a + 33000) * b + 2.64e-6 * (a + b), 1e-6 * a * b + 0.002222 * a + 0.035222 * b, a + b, s);
  const double x = a;
  h *= (6.8e-8 * ((83000 - x) * x + 1.65e8) * s + 50000.0) / (6.8e-8 * ((x + 33000) * (50000 - x) + 1.65e8) * s + 50000.0);
  const double ea = 50000.0 * (0.98 * 0.2 + 0.01) + 10000, r = 50000.0 - 50000.0 * (0.98 * 0.2 + 0.01);
  const double eb = r * 22000 / (r + 22000);
  h *= ratio(0.056 * ea + 1.89e-6 * ea * eb, 24.5 * ea + 0.010189 * ea * eb, 100000 * ea + ea * eb,
             1638.56 + 0.11606 * ea + 0.04158 * eb + 1.89e-6 * ea * eb,
             1.289966e7 + 810.506 * ea + 224.158 * eb + 0.010189 * ea * eb, 3.432e9 + 178000 * ea + 22000 * eb + ea * eb,
             s);
  return h * (8.0 * taper15(0.5)) * (1.5 * taper15(0.5));
}

// Band k's section at gain position g and frequency position q; also its centre in Hz.
cd bandSection(int k, double g, double q, cd s, double* centreHz = nullptr) {
  const double r1[4] = {1000, 470, 470, 680}, r2[4] = {1000, 1000, 820, 1000};
  const double c1[4] = {470e-9, 150e-9, 68e-9, 33e-9}, c2[4] = {100e-9, 47e-9, 22e-9, 10e-9};
  const double gl = 50000 * g, gu = 50000 - gl, rf = 500000 * taper15(1 - q) + 33000;
  const double d2 = c1[k] * c2[k] * r2[k] * (33000 * gu + gl * gu + (gl + gu) * (r1[k] + rf));
  const double d0 = gl + gu;
  if (centreHz) *centreHz = std::sqrt(d0 / d2) / (2 * kPi);
  return ratio(33000 * c1[k] * c2[k] * r2[k] * (gl - gu), 33000 * c1[k] * (gl - gu), 0, d2,
               c1[k] * (33000 * gu + gl * gu + (gl + gu) * (r1[k] + r2[k])) + c2[k] * r2[k] * (gl + gu), d0, s);
}

std::unique_ptr<BassAmpEqEffect> centred(float fs = kFs) {
  auto fx = std::make_unique<BassAmpEqEffect>();
  fx->setSampleRate(fs, 1, 1);
  for (int i = 0; i < BassAmpEqEffect::kRows; ++i)
    if (i != BassAmpEqEffect::kEnhancer) fx->setParameterNormalised(i, 0.5f, 0);
  amptest::settle(*fx, 1, 600);
  return fx;
}
}  // namespace

TEST(BassAmpEq, tableAndInfo) {
  BassAmpEqEffect fx;
  DspEffectInfo info;
  ASSERT_EQ(fx.getInfo(&info), 1);
  EXPECT_EQ(info.paramCount, 13);
  EXPECT_EQ(info.latency, 3);
  EXPECT_EQ(info.group, 0);
  EXPECT_STREQ(info.params[3].name, "Gain1");
  EXPECT_STREQ(info.params[11].name, "Aural Enhancer");
  EXPECT_EQ(info.params[9].min, -15.0f);
  EXPECT_EQ(fx.setParameter(13, 1.0f, 0), 0.0f) << "index beyond the table";
  EXPECT_EQ(fx.setParameterNormalised(-1, 1.0f, 0), 0.0f);
  // Created with the enhancer at 0.2 and the rest centred.
  EXPECT_FLOAT_EQ(fx.enhancer, 0.2f);
  EXPECT_NE(std::unique_ptr<DspEffect>(createBassAmpEqEffect()), nullptr);
}

// At the centres the bands add nothing: the response is the tone network and the gains.
TEST(BassAmpEq, centredResponseIsTheToneNetwork) {
  for (float fs : {44100.0f, 96000.0f}) {
    auto fx = centred(fs);
    const std::vector<float> ir = amptest::smallSignalResponse(*fx, 1 << 16);
    for (double f : {30.0, 100.0, 300.0, 1000.0, 3000.0, 10000.0}) {
      const double expected = 20 * std::log10(std::abs(toneNetwork(analogPoint(f, fs))));
      // The 10 Hz high-pass's float coefficients sit so near z = 1 that its poles and its
      // rounding of a -60 dBFS impulse move the response measurably: a wider tolerance
      // below 200 Hz above 48 kHz, and at 30 Hz (0.12 dB off, depending on the gains' last
      // bits) at 44.1 kHz.
      const double tolerance = fs > 48000.0f && f < 200.0 ? 0.5 : f < 50.0 ? 0.2 : 0.05;
      EXPECT_NEAR(testsupport::magnitudeDbAt(ir, f, fs), expected, tolerance) << f << " Hz at " << fs;
    }
  }
}

// Each band at full boost or cut, at three frequency positions: the measured change at the
// band's centre against |1 + band(s)|.
TEST(BassAmpEq, bandGainsFollowTheCircuit) {
  auto flat = centred();
  const std::vector<float> ref = amptest::smallSignalResponse(*flat, 1 << 16);
  for (int k = 0; k < 4; ++k)
    for (float g : {0.0f, 1.0f})
      for (float q : {0.0f, 0.5f, 1.0f}) {
        auto fx = centred();
        fx->setParameterNormalised(BassAmpEqEffect::kGain1 + 2 * k, g, 0);
        fx->setParameterNormalised(BassAmpEqEffect::kFreq1 + 2 * k, q, 0);
        const std::vector<float> ir = amptest::smallSignalResponse(*fx, 1 << 16);
        double centre = 0;
        bandSection(k, g, q, cd(0, 1), &centre);
        const double fd = kFs / kPi * std::atan(kPi * centre / kFs);  // where the analog centre lands
        const double expected = 20 * std::log10(std::abs(1.0 + bandSection(k, g, q, analogPoint(fd, kFs))));
        const double measured = testsupport::magnitudeDbAt(ir, fd, kFs) - testsupport::magnitudeDbAt(ref, fd, kFs);
        EXPECT_NEAR(measured, expected, 0.05) << "band " << k << " gain " << g << " freq " << q << " at " << fd;
        EXPECT_GT(std::fabs(measured), 10.0) << "band " << k << " gain " << g << " freq " << q;
      }
}

TEST(BassAmpEq, centredBandAddsNothingWhateverItsFrequency) {
  auto ref = centred();
  const std::vector<float> a = amptest::smallSignalResponse(*ref, 8192);
  for (int k = 0; k < 4; ++k)
    for (float q : {0.0f, 1.0f}) {
      auto fx = centred();
      fx->setParameterNormalised(BassAmpEqEffect::kFreq1 + 2 * k, q, 0);
      const std::vector<float> b = amptest::smallSignalResponse(*fx, 8192);
      double worst = 0;
      for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
      EXPECT_EQ(worst, 0.0) << "band " << k << " freq " << q;
    }
}

TEST(BassAmpEq, finiteOverTheTableAtEveryRate) {
  EXPECT_EQ(testsupport::sweepEffect([] { return createBassAmpEqEffect(); }), "");
}

TEST(BassAmpEq, processAndParametersDoNotAllocate) {
  BassAmpEqEffect fx;
  AlignedBlock16 in[2], out[2];
  in[0].fill(2);
  in[1].fill(2);
  testsupport::AllocationScope scope;
  for (int f = 0; f < 2000; ++f) {
    if (f % 100 == 0)
      for (int i = 0; i < BassAmpEqEffect::kRows; ++i) fx.setParameterNormalised(i, (f % 700) / 700.0f, 0);
    fx.process(out, in, 0);
  }
  fx.setSampleRate(96000.0f, 2, 2);
  fx.reset();
  EXPECT_EQ(scope.count(), 0u);
}
