// Preamp tone stage: interface facts, the inverted polarity, the network's DC gain and
// its tone controls, the model differences and the sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "effects/amp_drive/preamp_tone.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

std::unique_ptr<TcPreEqEffect> make(float level = 8.0f, int model = 0) {
  auto fx = std::make_unique<TcPreEqEffect>();
  fx->setSampleRate(44100.0f, 1, 1);
  fx->setParameter(4, static_cast<float>(model), 0);
  fx->setParameter(2, level, 0);
  amptest::settle(*fx, 1, 1000);
  return fx;
}

TEST(TcPreEq, interfaceFacts) {
  amptest::expectInterfaceFacts({kTypeTcPreEq, 5, 1, 4});  // 44.1 kHz until a rate is set: the 4x clipper
  TcPreEqEffect fx;
  EXPECT_EQ(fx.setParameterNormalised(5, 0.5f, 0), 0.0f);
  EXPECT_FLOAT_EQ(fx.setParameterNormalised(3, 0.75f, 1), 15.0f);
}

// A small DC step comes out negative: the level is -(0.98 (30^n - 1)/29 + 0.01), the
// network passes DC with 0.5 N0/D0 (from its component values at Bass 5) and the clipper
// is linear there, in front of the network (model 2) or behind it. Model 1 scales the
// input by 0.7 and the pot resistances by 0.9.
TEST(TcPreEq, outputIsPolarityInvertedWithTheNetworksDcGain) {
  for (int model : {0, 1, 2})
    for (float level : {0.0f, 5.0f, 10.0f}) {
      auto fx = make(level, model);
      // The network's own DC gain, seen without the output coupling that blocks DC.
      for (OnePole& s : fx->outputCoupling.section) s.b0 = 1.0f, s.b1 = s.a1 = 0.0f;
      const auto y = amptest::run(*fx, 1, testsupport::constant(44100, 0.01f));
      const double n = level / 10.0;
      const double L = -(0.98 * (std::pow(30.0, n) - 1) / 29 + 0.01);
      const double bp = 1.0 - (0.98 * (std::pow(30.0, 0.5) - 1) / 29 + 0.01);
      const double k = model == 1 ? 0.9 : 1.0, g = model == 1 ? 0.7 : 1.0;
      const double e = 47000 * (1 - bp) * k, f = (47000 * bp + 4700) * k;
      const double N0 = 2.6128e10 * e + 1.157328e14 + 2.4624e10 * f + 320000 * f * e;
      const double D0 = 2.329e10 * e + 3.854e12 + 8.2e8 * f + 100000 * f * e;
      const double expected = 0.01 * g * L * 0.5 * N0 / D0;
      EXPECT_LT(y.back(), 0.0f) << level;
      EXPECT_NEAR(y.back(), expected, 1e-3 * std::fabs(expected)) << "model " << model << " level " << level;
    }
}

// The clipper runs at 176.4 kHz or more: 4x at 44.1 and 48 kHz, 2x at 96 kHz, at the rate
// at 192 kHz. Small signals come out as with the clipper at the rate, delayed by what
// the latency reports (3.74 and 2.76 samples measured), with the same magnitude.
TEST(TcPreEq, oversampledClipperDelaysByItsLatency) {
  const struct {
    float fs;
    int factor, latency;
  } cases[] = {{44100.0f, 4, 4}, {48000.0f, 4, 4}, {96000.0f, 2, 3}, {192000.0f, 1, 0}};
  for (const auto& c : cases) {
    TcPreEqEffect atRate, fx;
    for (TcPreEqEffect* e : {&atRate, &fx}) {
      e->setSampleRate(c.fs, 1, 1);
      e->setParameter(2, 8.0f, 0);
      amptest::settle(*e, 1, 1000);
    }
    atRate.oversampling = 1;
    DspEffectInfo info;
    fx.getInfo(&info);
    EXPECT_EQ(fx.oversampling, c.factor) << c.fs;
    EXPECT_EQ(info.latency, c.latency) << c.fs;
    const auto h1 = amptest::smallSignalResponse(atRate, 16384, 1e-4f), h2 = amptest::smallSignalResponse(fx, 16384, 1e-4f);
    for (double hz : {300.0, 1000.0, 3000.0}) {
      const std::complex<double> ratio = testsupport::responseAt(h2, hz, c.fs) / testsupport::responseAt(h1, hz, c.fs);
      const double w = 2 * M_PI * hz / c.fs;
      EXPECT_NEAR(20 * std::log10(std::abs(ratio)), 0.0, 0.05) << c.fs << " Hz rate, at " << hz;
      EXPECT_NEAR(-std::arg(ratio) / w, c.latency, 0.5) << c.fs << " Hz rate, at " << hz;
    }
  }
}

// Bass and Treble: each raises its own end of the band.
TEST(TcPreEq, tonePotsTiltTheirBands) {
  auto ratioDb = [](float bass, float treble, double f) {
    auto a = make(), b = make();
    b->setParameter(0, bass, 0);
    b->setParameter(1, treble, 0);
    amptest::settle(*b, 1, 10);
    const auto ia = amptest::smallSignalResponse(*a, 16384), ib = amptest::smallSignalResponse(*b, 16384);
    return testsupport::magnitudeDbAt(ib, f, 44100.0) - testsupport::magnitudeDbAt(ia, f, 44100.0);
  };
  EXPECT_GT(ratioDb(10.0f, 5.0f, 60.0), 3.0);
  EXPECT_LT(ratioDb(0.0f, 5.0f, 60.0), -3.0);
  EXPECT_GT(ratioDb(5.0f, 10.0f, 8000.0), 3.0);
  EXPECT_LT(ratioDb(5.0f, 0.0f, 8000.0), -3.0);
}

// The network's magnitude from its component formulas at Bass b, Treble t (normalised).
double designDb(double b, double t, double hz) {
  auto t30 = [](double u) { return 0.98 * (std::pow(30.0, u) - 1) / 29 + 0.01; };
  const double a = 1 - t30(1 - std::sqrt(t)), c = 47000 * (1 - a) + 470, d = 47000 * a + 2200;
  const double bp = 1 - t30(1 - b), e = 47000 * (1 - bp), f = 47000 * bp + 4700;
  const double g = 4.1205272e-5 * e, h = 4.120527e-6 * f, l = 9.0651596e-13 * f * e;
  const double N[5] = {
      2.6128e10 * e + 1.157328e14 + 2.4624e10 * f + 320000 * f * e,
      5439441.5 * c + 4.3835396e10 + 543944.2 * d + 40133676 * e + 1228.016 * e * c + 122.8016 * e * d +
          11872802 * f + 1157.328 * f * c + 115.7328 * f * d + 7129.496 * f * e + 0.01504 * f * e * c +
          0.001504 * f * e * d,
      0.025565375 * d * c + 187.29669 * (c + d) + 9643.787 * e + 1.2593685 * e * c + 0.18235913 * e * d +
          5.771675e-6 * e * d * c + 964.3787 * f + 0.15951808 * f * c + 0.05181713 * f * d +
          5.439442e-6 * f * d * c + 2.9348104 * f * e + 0.0002864883 * f * e * c + 3.302265e-5 * f * e * d +
          7.0688e-11 * f * e * d * c,
      5.6243827e-9 * e * d * c + g * (c + d) + h * c + h * d + 5.6243826e-10 * f * d * c + 0.00021216332 * f * e +
          3.647319e-8 * f * e * c + 1.27789805e-8 * f * e * d + 1.323654e-12 * f * e * d * c,
      1.2373641e-16 * f * e * d * c + l * (c + d)};
  const double D[5] = {
      2.329e10 * e + 3.854e12 + 8.2e8 * f + 100000 * f * e,
      181138 * c + 3.985036e9 + 18113.8 * d + 2181740 * e + 1094.63 * e * c + 109.463 * e * d + 932668 * f +
          38.54 * f * c + 3.854 * f * d + 796.18 * f * e + 0.0047 * f * e * c + 0.00047 * f * e * d,
      (0.0008513486 * d + 187.29669) * c + 876.70795 * e + 0.10254178 * e * c + 0.003985036 * e * d +
          5.144761e-6 * e * d * c + 87.67079 * f + 0.043835398 * f * c + 0.0003985036 * f * d +
          1.81138e-7 * f * d * c + 0.23453188 * f * e + 3.742046e-5 * f * e * c + 3.256066e-6 * f * e * d +
          2.209e-11 * f * e * d * c,
      (1.8729669e-10 * e * d + g + h + 1.8729669e-11 * f * d) * c + 1.9287574e-5 * f * e +
          1.10229985e-8 * f * e * c + 8.7670794e-11 * f * e * d + 1.530351e-13 * f * e * d * c,
      (4.1205274e-18 * f * e * d + l) * c};
  const std::complex<double> s(0.0, 2.0 * M_PI * hz);
  std::complex<double> n = 0.0, dd = 0.0, p = 1.0;
  for (int i = 0; i < 5; ++i, p *= s) n += N[i] * p, dd += D[i] * p;
  return 20.0 * std::log10(std::abs(0.5 * n / dd));
}

// Every Bass position shapes the low band as the network's formulas do: the change against
// Bass 5 at 40 Hz to 1 kHz within 0.3 dB of the design (Treble 5; the level, the output
// low-pass and the coupling cancel in the difference).
TEST(TcPreEq, bassFollowsTheNetworkDesign) {
  auto response = [](float bass) {
    auto fx = make();
    fx->setParameter(0, bass, 0);
    amptest::settle(*fx, 1, 10);
    return amptest::smallSignalResponse(*fx, 1 << 16);
  };
  const std::vector<float> centre = response(5.0f);
  for (float bass : {0.0f, 2.0f, 4.0f, 6.0f, 7.0f, 8.0f, 10.0f}) {
    const std::vector<float> ir = response(bass);
    for (double hz : {40.0, 80.0, 150.0, 300.0, 1000.0}) {
      const double measured = testsupport::magnitudeDbAt(ir, hz, 44100.0) - testsupport::magnitudeDbAt(centre, hz, 44100.0);
      EXPECT_NEAR(measured, designDb(bass / 10.0, 0.5, hz) - designDb(0.5, 0.5, hz), 0.3)
          << "bass " << bass << " at " << hz << " Hz";
    }
  }
}

TEST(TcPreEq, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeTcPreEq); }), "");
}

TEST(TcPreEq, noAllocationWhileSettingAndProcessing) {
  auto fx = make();
  EXPECT_EQ(amptest::allocationsSettingAndRunning(*fx, 5), 0u);
}

}  // namespace
