// Dual-gang overdrives: interface facts, the small-signal response at the knob centres
// against the circuit (gain network, summing network and clean path), the clean share
// at the Drive ends, the neutral bass tone at 5, the drive law and the sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "effects/amp_drive/dual_gang_overdrive.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/amp_drive/tests/amp_test_util.h"
#include "engine/factory.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979;

cd poly(cd s, std::initializer_list<double> ascending) {
  cd r = 0.0, p = 1.0;
  for (double c : ascending) {
    r += c * p;
    p *= s;
  }
  return r;
}

TEST(DualGangOverdrive, interfaceFacts) {
  amptest::expectInterfaceFacts({kTypeKlonCentaurBass, 3, 1, 6});  // constructed at 44.1 kHz: the 2x clipper
  std::unique_ptr<DspEffect> od(createOverdrivePedalEffect());
  DspEffectInfo info;
  od->getInfo(&info);
  EXPECT_EQ(info.paramCount, 3);
  EXPECT_EQ(info.group, 1);
  EXPECT_EQ(info.latency, 6);
  EXPECT_EQ(info.furtherCount, 15);
  EXPECT_EQ(od->setParameterNormalised(3, 0.5f, 0), 0.0f);
  EXPECT_EQ(od->setParameter(-1, 5.0f, 0), 0.0f);
}

// Small signals stay inside the clipper's linear part (knee 0.3), so the output is the
// sum of both analog paths: 2.5 x gain network x summing network, plus the clean share
// through the clean network, then the tone sections and the level.
TEST(DualGangOverdrive, smallSignalResponseAtKnobCentresMatchesTheCircuit) {
  const double fs = 44100.0;
  for (bool bass : {true, false}) {
    std::unique_ptr<DualGangOverdriveEffect> fx(bass ? static_cast<DualGangOverdriveEffect*>(new KlonCentaurBassEffect())
                                                     : new OverdrivePedalEffect());
    amptest::settle(*fx, 1, 800);
    const auto ir = amptest::smallSignalResponse(*fx, 65536, 1e-5f);
    const double a = 50000.0, m = 50000.0, c = 102000.0 - a;
    for (double f : {100.0, 400.0, 1500.0, 4000.0}) {
      const cd s(0.0, 2 * fs * std::tan(kPi * f / fs));
      const cd gainNet = s * poly(s, {1e-7 * a, 2.18e-10 * a, 1.02e-13 * a}) /
                         poly(s, {1.0, 1.1e-6 * a + 0.01318, 8.98e-10 * a + 2.52e-6, 1.02e-13 * a});
      const cd stage2 = poly(s, {c + 437000, 0.00139458 * c + 521.5287, 2.024334e-7 * c}) /
                        poly(s, {c + 15000, 0.00139458 * c + 2.4687, 2.024334e-7 * c});
      const cd sum = poly(s, {-8.09676e22 - 7.28532e19 * m - 6.98544e19 * a - 2.5872e15 * a * m,
                              -3.0183912e19 - 3.537065e16 * m - 3.1578397e16 * a - 3.4768353e12 * a * m,
                              -1.281461e15 - 3.708376e12 * m - 3.1698395e12 * a - 7.239715e8 * a * m,
                              -495183580 - 8.82712e7 * m - 88061740 * a - 37010.65 * a * m,
                              -33.672485 * m - 33.672485 * a - 0.01424278 * a * m}) /
                     poly(s, {9.924107e21 + 8.9295347e18 * m + 8.5619757e18 * a + 3.171102e14 * a * m,
                              3.7209653e18 + 4.316552e15 * m + 3.8889544e15 * a + 3.9404503e11 * a * m,
                              1.639953e14 + 4.2276776e11 * m + 3.9596147e11 * a + 52370332 * a * m,
                              6.33928e7 + 11280155 * m + 11269766 * a + 1842.1807 * a * m,
                              4.3107104 * (m + a) + 0.00070648175 * a * m});
      const cd clean = poly(s, {-5.88e13, -9.4749729e10, -36346860, -3666.1558, -0.001424278}) /
                       poly(s, {2.0655e11 + 1.8585e8 * m + 1.782e8 * a + 6600 * a * m,
                                98357050 + 108657.125 * m + 98983.016 * a + 8.869477 * a * m,
                                10197.118 + 16.897938 * m + 15.52412 * a + 0.0018468661 * a * m,
                                0.003961928 + 0.0007013184 * m + 0.0007007841 * a + 9.4414915e-8 * a * m,
                                2.694111e-10 * (m + a) + 3.6333624e-14 * a * m}) *
                       poly(s, {1.0, 6e-5}) / poly(s, {1.0, 8e-5});
      cd tone = 3110.085 / (s + 3110.085);
      if (bass) {
        tone *= (404024.4 * s + 1650000000.0) / (290924.4 * s + 1650000000.0);  // the treble pot at 5 is neutral
      } else {
        const double ta = 5000.0, tb = 5000.0, tc = 3.9e-4 * ta * tb, k = 100000 * ta + 6.5e8 + 100000 * tb;
        tone *= ((39.702 * ta + 186599.4 + 1.833 * tb + tc) * s + k) / ((0.702 * ta + 73499.4 + 40.833 * tb + tc) * s + k);
      }
      const double x = 5000.0;
      const double level = 0.35 * 100000 * x / ((10000 - x) * 168000 + 9.408e7 + 168560 * x + (10000 - x) * x);
      const cd h = (2.5 * gainNet * stage2 * sum + 0.5 * clean) * tone * level;
      EXPECT_NEAR(testsupport::magnitudeDbAt(ir, f, fs), 20 * std::log10(std::abs(h)), 0.3)
          << (bass ? "bass" : "guitar") << " at " << f;
    }
  }
}

// Below 88.2 kHz the clipper runs at twice the rate, and the clean path goes through the
// same up- and down-sampling: small signals (where both paths count, Drive 5) come out
// as they do with the clipper at the rate, delayed by the 3 samples more that the
// latency reports (2.76 measured), with the same magnitude. At 88.2 kHz the clipper runs
// at the rate and the latency is the cascades' 3.
TEST(DualGangOverdrive, oversampledClipperDelaysBothPathsByItsLatency) {
  for (float fs : {44100.0f, 48000.0f}) {
    KlonCentaurBassEffect atRate, twice;
    for (KlonCentaurBassEffect* fx : {&atRate, &twice}) fx->setSampleRate(fs, 1, 1);
    atRate.oversampling = 1;
    DspEffectInfo a, b;
    atRate.getInfo(&a);
    twice.getInfo(&b);
    EXPECT_EQ(b.latency - a.latency, 3) << fs;
    for (KlonCentaurBassEffect* fx : {&atRate, &twice}) amptest::settle(*fx, 1, 800);
    const auto h1 = amptest::smallSignalResponse(atRate, 32768, 1e-5f), h2 = amptest::smallSignalResponse(twice, 32768, 1e-5f);
    for (double hz : {200.0, 1000.0, 3000.0}) {
      const cd ratio = testsupport::responseAt(h2, hz, fs) / testsupport::responseAt(h1, hz, fs);
      const double w = 2 * kPi * hz / fs;
      EXPECT_NEAR(20 * std::log10(std::abs(ratio)), 0.0, 0.05) << fs << " Hz rate, at " << hz;
      EXPECT_NEAR(-std::arg(ratio) / w, 3.0, 0.5) << fs << " Hz rate, at " << hz;
    }
  }
  KlonCentaurBassEffect high;
  high.setSampleRate(88200.0f, 1, 1);
  DspEffectInfo info;
  high.getInfo(&info);
  EXPECT_EQ(high.oversampling, 1);
  EXPECT_EQ(info.latency, 3);
}

// Drive 0 leaves 1 kOhm on the first gang and 0.99 clean; Drive 10 99 kOhm and 0.01.
// Measured: at Drive 0 the clean path dominates, so a loud sine comes out far cleaner.
TEST(DualGangOverdrive, cleanShareAtTheDriveEnds) {
  KlonCentaurBassEffect fx;
  fx.setParameter(0, 0.0f, 0);
  EXPECT_NEAR(fx.cleanAmount, 0.99f, 1e-6f);
  fx.setParameter(0, 10.0f, 0);
  EXPECT_NEAR(fx.cleanAmount, 0.01f, 1e-6f);
  double thd[2];
  for (int i = 0; i < 2; ++i) {
    KlonCentaurBassEffect k;
    k.setParameter(0, i ? 10.0f : 0.0f, 0);
    amptest::settle(k, 1, 800);
    thd[i] = amptest::thd(k, 1000.0, 44100.0, 0.5f);
  }
  EXPECT_GT(thd[1], 2.0 * thd[0]);
}

// The bass tone pot at 5 leaves the signal unchanged; at its ends it tilts by several dB.
TEST(DualGangOverdrive, bassToneIsNeutralAtItsCentre) {
  KlonCentaurBassEffect fx;
  for (double f : {50.0, 500.0, 5000.0}) EXPECT_NEAR(testsupport::toDb(fx.bassToneSection[0].magnitudeAt(f)), 0.0, 1e-3);
  fx.setParameter(1, 10.0f, 0);
  EXPECT_GT(std::fabs(testsupport::toDb(fx.bassToneSection[0].magnitudeAt(50.0)) -
                      testsupport::toDb(fx.bassToneSection[0].magnitudeAt(5000.0))),
            3.0);
}

TEST(DualGangOverdrive, repeatedRateKeepsTheFilters) {
  KlonCentaurBassEffect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  amptest::run(fx, 2, testsupport::noise(512, 0.1f));
  const float y1 = fx.sumSection1[0].y1, b0 = fx.sumSection1[0].b0;
  fx.setSampleRate(48000.0f, 2, 2);
  EXPECT_EQ(fx.sumSection1[0].y1, y1);
  EXPECT_EQ(fx.sumSection1[0].b0, b0);
}

TEST(DualGangOverdrive, finiteWithoutDenormalsAcrossParametersAndRates) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeKlonCentaurBass); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return createOverdrivePedalEffect(); }), "");
}

TEST(DualGangOverdrive, noAllocationWhileSettingAndProcessing) {
  KlonCentaurBassEffect fx;
  EXPECT_EQ(amptest::allocationsSettingAndRunning(fx, 3), 0u);
}

}  // namespace
