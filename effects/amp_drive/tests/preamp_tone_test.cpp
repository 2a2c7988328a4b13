// Preamp tone stage: interface facts, the inverted polarity, the network's DC gain and
// its tone controls, the model differences and the sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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
  amptest::expectInterfaceFacts({kTypeTcPreEq, 5, 1, 0});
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

TEST(TcPreEq, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeTcPreEq); }), "");
}

TEST(TcPreEq, noAllocationWhileSettingAndProcessing) {
  auto fx = make();
  EXPECT_EQ(amptest::allocationsSettingAndRunning(*fx, 5), 0u);
}

}  // namespace
