/*
 * Tests a four-band compressor, a compressor with a logarithmic detector, and a wrapper that runs
 * one of the two at a time. Expected values are formulas or decibel figures written out in the
 * tests, so a change of law shows up as a wrong number. Some tests drive a single band or channel
 * frame by frame and others run a whole effect over a signal; both read gains, envelopes and mix
 * targets directly from the objects. A mix target can be checked straight after setParameter,
 * while the audio itself needs time to reach it.
 */
#include "effects/eq_dynamics/noise_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/eq_dynamics/tests/circuit_test_util.h"
#include "effects/eq_dynamics/tests/dyn_test_util.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

double db(double x) { return 20.0 * std::log10(x); }

// The wrapper is built directly and asked for its info, where the two units go through the shared
// descriptor check. It must start with model 0, because the routing test below compares an
// untouched wrapper with the four-band unit.
TEST(NoiseReduction, DescriptorsAndFactory) {
  dyntest::expectDynamicsDescriptors(kTypeDolby361, 5);
  dyntest::expectDynamicsDescriptors(kTypeDbx180a, 4);
  EXPECT_STREQ(Dolby361Effect::kParams[1].name, "Vocal Mod");
  EXPECT_STREQ(Dbx180aEffect::kParams[2].name, "Compression");
  NoiseReductionCompressorEffect nr;
  DspEffectInfo info;
  nr.getInfo(&info);
  EXPECT_EQ(info.paramCount, 6);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(nr.model, 0);
}

// "Compression" sets drive and make-up together.
TEST(NoiseReduction, CompressionLaws) {
  // The effects store linear gains, so the checks convert them to dB. The three points lie on
  // straight lines: the four-band drive is -24 + 0.24p and its make-up 18 - 0.2p, the other unit's
  // -16 + 0.32p and 9 - 0.18p. At p = 50 that gives -12, 8, 0 and 0.
  struct Case {
    float percent;
    double dolbyDrive, dolbyMakeup, dbxDrive, dbxMakeup;  // dB
  };
  const Case cases[] = {{0.0f, -24.0, 18.0, -16.0, 9.0}, {50.0f, -12.0, 8.0, 0.0, 0.0}, {100.0f, 0.0, -2.0, 16.0, -9.0}};
  for (const Case& c : cases) {
    Dolby361Effect dolby;
    Dbx180aEffect dbx;
    dolby.setParameter(2, c.percent, 0);
    dbx.setParameter(2, c.percent, 0);
    EXPECT_NEAR(db(dolby.drive), c.dolbyDrive, 1e-4) << c.percent;
    EXPECT_NEAR(db(dolby.makeup), c.dolbyMakeup, 1e-4) << c.percent;
    EXPECT_NEAR(db(dbx.drive), c.dbxDrive, 1e-4) << c.percent;
    EXPECT_NEAR(db(dbx.makeup), c.dbxMakeup, 1e-4) << c.percent;
  }
}

// A band settles where its detector meets its own output: e = |y| = (10 − 110e)·x, so a
// steady level x leaves the band with 10x/(1 + 110x): +20 dB for quiet detail, a ceiling
// of 1/11 for loud signals. The quadratic attack steps shrink below the float envelope's
// resolution just short of the balance, which leaves the band up to 0.2 dB above it.
TEST(NoiseReduction, BandStaticLaw) {
  // The levels straddle the bend of the law near 1/110. At 0.0003 the gain is 10/1.033, about
  // +19.7 dB; at 0.2 it is 10/23, about -7.2 dB.
  const double levels[] = {0.0003, 0.003, 0.01, 0.05, 0.2};
  for (bool fast : {false, true})
    for (double x : levels) {
      Dolby361Band band;
      band.fast = fast;
      band.setSampleRate(44100.0f);
      AlignedBlock16 f;
      for (int n = 0; n < 30000; ++n) {
        // The band processes in place, so the block has to be refilled every frame or the band
        // would be fed its own output. 30000 frames last about 10.9 s, which leaves the slow form
        // time to settle.
        circuittest::fillConstant(&f, 1, static_cast<float>(x));
        band.process(f.data);
      }
      EXPECT_NEAR(db(f[15] / x), db(10.0 / (1.0 + 110.0 * x)), 0.2) << "level " << x << " fast " << fast;
    }
  Dolby361Band band;
  EXPECT_FLOAT_EQ(band.gain(), 10.0f);  // silent: +20 dB
  AlignedBlock16 f;
  // An input of 100 is far past full scale. The static law alone would ask for 10/11001, about
  // 0.0009, so this holds the gain to its lower limit of 0.01 during the whole attack.
  for (int n = 0; n < 100; ++n) {
    circuittest::fillConstant(&f, 1, 100.0f);
    band.process(f.data);
    ASSERT_GE(band.gain(), 0.01f) << n;
  }
}

// Vocal mode drops the low bands from the compressed path; the direct input stays in it.
TEST(NoiseReduction, VocalModeKeepsOnlyTheHighBands) {
  constexpr float fs = 44100.0f;
  const auto x = testsupport::sine(44100, 200.0, fs, 0.01f);
  // A new effect for each call keeps the envelopes of one mode out of the other. Dry is 0 and wet
  // 100, so the difference in level is that of the compressed path alone.
  auto level = [&](bool vocal) {
    Dolby361Effect fx;
    fx.setSampleRate(fs, 1, 1);
    fx.setParameter(0, 0.0f, 0);
    fx.setParameter(3, 100.0f, 0);
    fx.setParameter(2, 50.0f, 0);
    fx.setParameter(1, vocal ? 1.0f : 0.0f, 0);
    std::vector<float> y;
    dyntest::run(fx, x, y);
    return testsupport::rmsDb(y, 30000) - testsupport::rmsDb(x, 30000);
  };
  // At 50 percent compression the make-up is +8 dB, and the direct input enters the compressed
  // path at half, -6.02 dB, so vocal mode leaves the 200 Hz tone about 1.98 dB up. With the low
  // bands in, the quiet tone must gain at least 6 dB more.
  const double makeupDb = 8.0, halfDb = db(0.5);
  EXPECT_NEAR(level(true), makeupDb + halfDb, 0.2);
  EXPECT_GT(level(false), makeupDb + halfDb + 6.0);
}

// With wet at 0 the output must be the dry share times the output level, whatever the bands do.
// The two channels carry different noise, so mixing them up would fail.
TEST(NoiseReduction, DolbyParallelMix) {
  Dolby361Effect fx;
  fx.setSampleRate(48000.0f, 2, 2);
  fx.setParameter(0, 80.0f, 0);
  fx.setParameter(3, 0.0f, 0);
  fx.setParameter(4, 6.0f, 0);
  const auto l = testsupport::noise(48000, 0.5f, 4), r = testsupport::noise(48000, 0.5f, 5);
  std::vector<float> yl, yr;
  dyntest::run(fx, l, yl, &r, &yr);
  // 80 percent dry at +6 dB is 0.8 · 10^0.3, about 1.596. The comparison starts at sample 40000,
  // after the gains have had over 0.8 s to reach their targets.
  const float g = 0.8f * std::pow(10.0f, 0.3f);
  for (size_t n = 40000; n < l.size(); ++n) {
    ASSERT_NEAR(yl[n], g * l[n], 1e-5f) << n;
    ASSERT_NEAR(yr[n], g * r[n], 1e-5f) << n;
  }
}

// The log detector floors at -5, so the gain never rises above exp(2.5), about +21.7 dB.
TEST(NoiseReduction, DbxGainCeilingAndRelease) {
  constexpr float fs = 48000.0f;
  Dbx180aChannel ch;
  ch.setSampleRate(fs);
  // The gain must already match the floored envelope before any frame is processed; otherwise the
  // first frame would start from a wrong gain.
  EXPECT_FLOAT_EQ(ch.gain, std::exp(2.5f));
  AlignedBlock16 in, out;
  const auto loud = testsupport::sine(48000, 1000.0, fs, 0.5f);
  for (int f = 0; f < 3000; ++f) {
    for (int i = 0; i < kFrameSize; ++i) in[i] = loud[f * kFrameSize + i];
    ch.process(out.data, in.data, 1.0f, 1.0f);
    ASSERT_LE(ch.gain, std::exp(2.5f) * 1.0001f) << f;
  }
  // Silence: the log envelope returns to its floor with the 0.15 s release share.
  const double e0 = ch.envelope + 5.0;
  // Adding 5 measures the envelope from its floor, so the release becomes a plain exponential
  // toward 0. The tone has to have lifted it by more than 1, or there would be no decay worth
  // timing.
  ASSERT_GT(e0, 1.0);
  circuittest::fillConstant(&in, 1, 0.0f);
  std::vector<double> excess;
  for (int f = 0; f < 3000; ++f) {
    ch.process(out.data, in.data, 1.0f, 1.0f);
    excess.push_back(ch.envelope + 5.0);
  }
  // The release share is built with 2.7185 in place of e, so the time constant is worked back from
  // the share itself; it comes to about 0.15 s. The crossing is taken where the excess has dropped
  // to 1/e of its start.
  const double rel = 1.0 - std::pow(2.7185, -1.0 / (fs * 0.15));
  const double expected = -1.0 / (fs * std::log(1.0 - rel));
  const double measured = circuittest::crossingTime(excess, e0, e0 / std::exp(1.0), fs);
  EXPECT_NEAR(measured, expected, 0.1 * expected);
  // The 3000 silent frames last 1 s, more than six time constants. About 0.13 percent of the
  // excess is left, which is why the gain is compared within 0.05 and not exactly.
  EXPECT_NEAR(ch.gain, std::exp(2.5f), 0.05f);
}

// A silent frame must read exactly -10000, the meter's value for no level. After power off a
// single silent frame has to bring the reading below that of the tone and give exact zeros at the
// output.
TEST(NoiseReduction, DbxMeterAndPowerOff) {
  Dbx180aEffect fx;
  fx.setSampleRate(48000.0f, 1, 1);
  AlignedBlock16 in[2], out[2];
  circuittest::fillConstant(in, 2, 0.0f);
  fx.process(out, in, 0);
  EXPECT_EQ(fx.getValue(0), -10000.0f);
  const auto x = testsupport::sine(48000, 1000.0, 48000.0, 0.5f);
  std::vector<float> y;
  dyntest::run(fx, x, y);
  const float loud = fx.getValue(3);
  EXPECT_GT(loud, -40.0f);
  fx.setPower(0);
  fx.process(out, in, 0);
  EXPECT_LT(fx.getValue(0), loud);
  for (int i = 0; i < kFrameSize; ++i) EXPECT_EQ(out[0][i], 0.0f);
}

// The wrapper starts on the four-band unit and maps its controls onto the inner units.
TEST(NoiseReduction, WrapperRoutingAndDefinedStart) {
  NoiseReductionCompressorEffect nr;
  Dolby361Effect dolby;
  const auto x = testsupport::noise(4800, 0.3f, 9);
  std::vector<float> a, b;
  dyntest::run(nr, x, a);
  dyntest::run(dolby, x, b);
  for (size_t n = 0; n < x.size(); ++n) ASSERT_FLOAT_EQ(a[n], b[n]) << n;

  nr.setParameter(2, 50.0f, 0);  // wet 0.25 of (0.6·0.5 + 0.3)
  EXPECT_NEAR(nr.dolby.mix.wet.target, 0.15f, 1e-6f);
  EXPECT_NEAR(nr.dbx.mix.wet.target, 0.25f, 1e-6f);
  // The four-band wet share is the squared mix times 0.6c + 0.3, with c the compression from 0 to
  // 1: at c = 1 it is 0.9 · 0.25 = 0.225. The dry control is squared as well, so 30 percent below
  // gives 0.09, without the compression factor.
  nr.setParameter(4, 100.0f, 0);
  EXPECT_NEAR(nr.dolby.mix.wet.target, 0.9f * 0.25f, 1e-6f);
  EXPECT_NEAR(db(nr.dolby.drive), 0.0, 1e-4);
  EXPECT_NEAR(nr.dbx.drive, 1.0f, 1e-6f);  // never set by the wrapper
  nr.setParameter(1, 30.0f, 0);
  EXPECT_NEAR(nr.dolby.mix.dry.target, 0.09f, 1e-6f);
  nr.setParameter(3, 1.0f, 0);
  EXPECT_TRUE(nr.dolby.channel[1].vocal);
  nr.dbx.channel[0].envelope = 3.0f;
  nr.setParameter(0, 1.0f, 0);  // switching resets the unit switched to
  EXPECT_EQ(nr.model, 1);
  EXPECT_EQ(nr.dbx.channel[0].envelope, -5.0f);

  // Power off has to reach the inner unit and turn the wrapper into an exact bypass, so the
  // samples are compared for equality.
  nr.setPower(0);
  EXPECT_EQ(nr.dbx.power, 0);
  std::vector<float> y;
  dyntest::run(nr, x, y);
  for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(y[n], x[n]) << n;
}

TEST(NoiseReduction, FiniteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeDolby361); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(kTypeDbx180a); }), "");
  EXPECT_EQ(testsupport::sweepEffect([] { return new NoiseReductionCompressorEffect(); }), "");
  const std::vector<std::pair<int, float>> dolby = {{0, 50.0f}, {1, 0.0f}, {2, 50.0f}, {3, 50.0f}, {4, 0.0f}};
  EXPECT_EQ(testsupport::sweepEffect(circuittest::withParams(kTypeDolby361, dolby)), "");
  // The vocal list is the same setting with a second entry for row 1 at the end, so it depends on
  // the pairs being applied in order, the later one winning.
  auto vocal = dolby;
  vocal.push_back({1, 1.0f});
  EXPECT_EQ(testsupport::sweepEffect(circuittest::withParams(kTypeDolby361, vocal)), "");
  EXPECT_EQ(testsupport::sweepEffect(circuittest::withParams(kTypeDbx180a, {{0, 50.0f}, {1, 50.0f}, {2, 50.0f}, {3, 0.0f}})),
            "");
}

TEST(NoiseReduction, ProcessAndParametersDoNotAllocate) {
  Dolby361Effect dolby;
  Dbx180aEffect dbx;
  NoiseReductionCompressorEffect nr;
  AlignedBlock16 in[2], out[2];
  circuittest::fillConstant(in, 2, 0.4f);
  for (DspEffect* fx : {static_cast<DspEffect*>(&dolby), static_cast<DspEffect*>(&dbx), static_cast<DspEffect*>(&nr)})
    fx->setSampleRate(48000.0f, 2, 2);
  // Counting starts after construction and setSampleRate, which may allocate. Rows 0 to 5 cover
  // the wrapper's six parameters and run past the five and four of the single units, so calls with
  // a row out of range must not allocate either.
  testsupport::AllocationScope scope;
  for (int r = 0; r < 6; ++r)
    for (DspEffect* fx : {static_cast<DspEffect*>(&dolby), static_cast<DspEffect*>(&dbx), static_cast<DspEffect*>(&nr)}) {
      fx->setParameterNormalised(r, 0.7f, 0);
      fx->process(out, in, 0);
      fx->getValue(0);
    }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
