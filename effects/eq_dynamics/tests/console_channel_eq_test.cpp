#include "effects/eq_dynamics/console_channel_eq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>

#include "effects/eq_dynamics/tests/eq_laws.h"
#include "effects/eq_dynamics/tests/eq_test_util.h"
#include "effects/eq_dynamics/tests/section_response.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/effect_sweep.h"
#include "tests/support/signals.h"

namespace {

using eqtest::sectionDb;

constexpr float kSmall = 1e-4f;  // keeps the drive term 100 dB down

TEST(ConsoleChannelEq, GainAndFrequencyLaws) {
  struct GainCase {
    float knob;
    double db;
  };
  for (const GainCase& c : {GainCase{0.0f, -12}, GainCase{0.2f, -6}, GainCase{0.35f, -3}, GainCase{0.5f, 0},
                            GainCase{0.65f, 3}, GainCase{0.8f, 6}, GainCase{0.9f, 9}, GainCase{1.0f, 12}})
    EXPECT_NEAR(console_channel::gainDb((c.knob - 0.5f) * 2.0f), c.db, 1e-4) << "knob " << c.knob;
  EXPECT_FLOAT_EQ(console_channel::gainDb(1.2f), 12.0f);
  struct FreqCase {
    int band;
    float knob;
    double hz;
  };
  for (const FreqCase& c : {FreqCase{0, 0.0f, 50}, FreqCase{0, 0.125f, 75}, FreqCase{0, 0.5f, 200}, FreqCase{0, 1.0f, 400},
                            FreqCase{1, 0.0f, 400}, FreqCase{1, 0.375f, 790 + 330}, FreqCase{1, 1.0f, 4900},
                            FreqCase{2, 0.0f, 4900}, FreqCase{2, 0.625f, 9800 + 1100}, FreqCase{2, 1.0f, 15000}})
    EXPECT_NEAR(console_channel::bandHz(c.band, c.knob), c.hz, 0.01) << "band " << c.band << " knob " << c.knob;
}

struct Setting {
  const char* label;
  float lowFreq, lowGain, lowMode, mid1Freq, mid1Gain, mid2Freq, mid2Gain, highFreq, highGain, highMode, bandpass;
};

std::unique_ptr<ConsoleChannelEqEffect> make(float fs, const Setting& c) {
  auto fx = std::make_unique<ConsoleChannelEqEffect>();
  fx->setSampleRate(fs, 2, 2);
  const std::pair<int, float> rows[] = {{12, c.lowFreq},  {13, c.lowGain},  {14, c.lowMode},  {6, c.mid1Freq},
                                        {7, c.mid1Gain},  {9, c.mid2Freq},  {10, c.mid2Gain}, {2, c.highFreq},
                                        {3, c.highGain},  {4, c.highMode},  {16, c.bandpass}};
  for (auto [row, v] : rows) fx->setParameter(row, v, 0);
  return fx;
}

// The analog law of one band, written from the circuit's description (independent of the
// effect's design code): the proportional-Q peak, or the first-order shelves.
double bandLawDb(int band, float freqKnob, float gainKnob, bool shelf, double hz) {
  const float x = (gainKnob - 0.5f) * 2.0f;
  const double g = console_channel::gainDb(x);
  const double f0 = console_channel::bandHz(band, freqKnob);
  if (!shelf) {
    if (std::fabs(g) < 0.01) return 0.0;
    return eqlaw::peakDb(g, f0, 0.92 * std::pow(std::fabs(double(x)), 1.3) + 0.21, hz);
  }
  const double k = std::pow(10.0, g / 20.0), r = std::pow(10.0, (12.0 - std::fabs(g)) / 20.0);
  const std::complex<double> s(0.0, hz);
  if (band == 0) {  // DC gain k, 1 above; the corner scales by 1/k for a cut
    const double w = f0 * 1.1 * r;
    return eqlaw::db(k >= 1 ? (s + k * w) / (s + w) : (k * s + k * w) / (k * s + w));
  }
  const double w = (f0 / (1.2 * r)) * (k < 1 ? k : 1.0);  // 1 at DC, k above
  return eqlaw::db((k * s + w) / (s + w));
}

// Impulse responses at 44.1, 48 and 96 kHz against the band laws (with the 11 Hz DC
// blocker and, when on, the 30 Hz - 20 kHz band-pass). The peaks come from the
// warping-matched design: close to the analog magnitude below 0.1 fs, within about 1 dB
// up to 0.45 fs. Measured worst cases: 0.14 dB below 0.1 fs, 1.25 dB above (see below); bounds 0.2 dB and
// 1.0 dB. The band-pass's 20 kHz low-pass is two matched first-order parts whose errors
// add toward the top (1.25 dB at 0.4 fs, 96 kHz): 1.5 dB above 0.1 fs with it on.
TEST(ConsoleChannelEq, MagnitudeFollowsTheBandLaws) {
  const Setting settings[] = {
      {"flat", 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0},
      {"low shelf boost", 0.3f, 1.0f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0},
      {"low shelf cut", 0.8f, 0.1f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0},
      {"low peak", 0.6f, 0.85f, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0},
      {"mid1 boost", 0.5f, 0.5f, 1, 0.2f, 0.95f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0},
      {"mid2 cut", 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.7f, 0.1f, 0.5f, 0.5f, 1, 0},
      {"high shelf boost", 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0.9f, 1, 0},
      {"high shelf cut", 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1, 0},
      {"high peak", 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f, 0.75f, 0, 0},
      {"all with band-pass", 0.2f, 0.7f, 1, 0.4f, 0.3f, 0.8f, 0.75f, 0.6f, 0.2f, 0, 1},
  };
  eqtest::BandedDeviation worst{0.1};
  for (float fs : {44100.0f, 48000.0f, 96000.0f}) {
    OnePole dc;
    dc.sampleRate = fs;
    dc.setHighpass(11.0f);
    for (const Setting& c : settings) {
      auto fx = make(fs, c);
      const std::vector<float> ir = eqtest::impulseResponse(*fx, 2, 1 << 16, 0, kSmall);
      for (double hz : {40.0, 120.0, 400.0, 1000.0, 2500.0, 6000.0, 10000.0, 0.4 * fs}) {
        double law = sectionDb(dc, hz) + bandLawDb(0, c.lowFreq, c.lowGain, c.lowMode >= 0.5f, hz) +
                     bandLawDb(1, c.mid1Freq, c.mid1Gain, false, hz) + bandLawDb(1, c.mid2Freq, c.mid2Gain, false, hz) +
                     bandLawDb(2, c.highFreq, c.highGain, c.highMode >= 0.5f, hz);
        if (c.bandpass > 0.5f) {
          const std::complex<double> s(0.0, 2.0 * M_PI * hz);
          law += eqlaw::db(1.5790435e10 / (s * s + 251320.0 * s + 1.5790435e10)) +
                 eqlaw::db(s * s / (s * s + 376.98 * s + 35528.48));
        }
        const double measured = testsupport::magnitudeDbAt(ir, hz, fs);
        const std::string at = std::string(c.label) + " fs " + std::to_string(int(fs)) + " at " + std::to_string(int(hz));
        EXPECT_NEAR(measured, law, worst.bound(hz, fs, 0.2, c.bandpass > 0.5f ? 1.5 : 1.0)) << at << " Hz (band laws)";
        worst.add(hz, fs, measured - law, at);
      }
    }
  }
  worst.print("the band laws");
}

// A cued band is heard alone at gain position 0.8 (+9 dB), without the drive, the DC
// blocker and the band-pass: a peak becomes its own band-pass contribution (9 dB at the
// centre; the matched design keeps that form's peak to 0.35 dB at 48 kHz, bound 0.4 dB),
// a low shelf a first-order low-pass at its corner.
TEST(ConsoleChannelEq, CuedBandIsHeardAlone) {
  const float fs = 48000.0f;
  {
    auto fx = make(fs, {"cue mid 1", 0.5f, 0.5f, 1, 0.375f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1});
    fx->setParameter(17, 3, 0);
    const auto ir = eqtest::impulseResponse(*fx, 2, 1 << 15, 0, 1.0f);
    const double f0 = console_channel::bandHz(1, 0.375f);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, f0, fs), 9.0, 0.4);
    EXPECT_LT(testsupport::magnitudeDbAt(ir, f0 / 8, fs), -6.0);
    EXPECT_LT(testsupport::magnitudeDbAt(ir, 20.0, fs), -20.0);  // no DC path: only the band
  }
  {
    auto fx = make(fs, {"cue low", 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0});
    fx->setParameter(15, 0, 0);  // muted, but a cued band is heard
    fx->setParameter(17, 1, 0);
    const auto ir = eqtest::impulseResponse(*fx, 2, 1 << 15, 0, 1.0f);
    const double corner = console_channel::lowShelfCorner(console_channel::bandHz(0, 0.5f), 9.0f);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 20.0, fs), 0.0, 0.05);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, corner, fs), -3.01, 0.15);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 10 * corner, fs), -20.04, 0.5);
  }
}

// Muted bands and a knob at 0.5 are flat; a muted band that is not cued stays flat
// whatever its knobs.
TEST(ConsoleChannelEq, MutedAndCentredBandsAreFlat) {
  auto fx = make(48000.0f, {"muted", 0.3f, 1.0f, 0, 0.2f, 0.0f, 0.9f, 1.0f, 0.6f, 0.0f, 0, 0});
  for (int row : {5, 8, 11, 15}) fx->setParameter(row, 0, 0);
  for (const Biquad& b : fx->bands[1]) {
    EXPECT_EQ(b.b0, 1.0f);
    EXPECT_EQ(b.a1, 0.0f);
  }
  ConsoleChannelEqEffect centred;
  for (int row : {5, 8, 11, 15}) centred.setParameter(row, 1, 0);
  centred.setParameter(14, 0, 0);  // low in peak mode
  centred.setParameter(4, 0, 0);   // high in peak mode
  for (const Biquad& b : centred.bands[0]) {
    EXPECT_EQ(b.b0, 1.0f);
    EXPECT_EQ(b.b1, 0.0f);
    EXPECT_EQ(b.a1, 0.0f);
  }
}

// The drive term: below the shaper's knee v is the stage low-pass of x and the output
// gains w + 0.3 w (v + w), w = v^2 / 8: a sine of amplitude A gains a second harmonic of
// about A / 16 relative to the fundamental. The meter (0.1 x each frame's peak v^2,
// falling 1 % a frame) passes the indicator's 0.2 threshold only for loud input; the
// indicator reads min(3 (meter - 0.2), 1)^2 and falls back to 0 in silence.
TEST(ConsoleChannelEq, DriveAddsHarmonicsAndFeedsTheIndicator) {
  const float fs = 48000.0f;
  for (bool over : {false, true}) {
    ConsoleChannelEqEffect fx;
    fx.setSampleRate(fs, 2, 2);
    fx.setParameter(18, over ? 1.0f : 0.0f, 0);
    const float a = 0.5f;
    const auto y = eqtest::run(fx, 2, testsupport::sine(48000, 200.0, fs, a));
    std::vector<float> tail(y.begin() + 24000, y.end());
    const double h1 = std::abs(testsupport::responseAt(tail, 200.0, fs));
    const double h2 = std::abs(testsupport::responseAt(tail, 400.0, fs));
    EXPECT_NEAR(20.0 * std::log10(h2 / h1), 20.0 * std::log10(a / 16.0), 0.5) << "oversampling " << over;
    EXPECT_GT(fx.driveMeter, 0.6f) << "oversampling " << over;
    EXPECT_FLOAT_EQ(fx.getValue(0), 1.0f);
    eqtest::settle(fx, 2, 3000);
    EXPECT_EQ(fx.driveMeter, 0.0f);
    EXPECT_EQ(fx.getValue(0), 0.0f);
    // Quiet: v^2 <= 0.01 keeps the meter at or below 10 x 0.1 x 0.01 = 0.1.
    eqtest::run(fx, 2, testsupport::sine(48000, 200.0, fs, 0.1f));
    EXPECT_LE(fx.driveMeter, 0.1f);
    EXPECT_EQ(fx.getValue(0), 0.0f);
  }
  ConsoleChannelEqEffect fx;
  fx.driveMeter = 0.4f;  // 3 x 0.2 = 0.6, squared
  EXPECT_NEAR(fx.getValue(0), 0.36f, 1e-6);
}

TEST(ConsoleChannelEq, InfoPowerAndOversampling) {
  std::unique_ptr<DspEffect> fx(createConsoleChannelEqEffect());
  DspEffectInfo info{};
  fx->getInfo(&info);
  EXPECT_EQ(info.paramCount, 19);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.latency, 0);
  EXPECT_STREQ(info.params[16].name, "BPF Power");
  EXPECT_STREQ(info.params[1].name, "Out Level");
  fx->setParameter(18, 1, 0);
  fx->getInfo(&info);
  EXPECT_EQ(info.latency, 3);
  eqtest::expectOffPassesAfter(*fx, 3);
  // In band the oversampled path matches the direct one, 3 samples later.
  const float fs = 48000.0f;
  const Setting boost{"boost", 0.3f, 0.8f, 1, 0.4f, 0.7f, 0.6f, 0.3f, 0.5f, 0.8f, 1, 0};
  auto direct = make(fs, boost), over = make(fs, boost);
  over->setParameter(18, 1, 0);
  eqtest::expectOversampledMatchesDirect(*direct, *over, fs, 3, 0.05);
}

TEST(ConsoleChannelEq, GainsFollowTheirLaws) {
  const float fs = 48000.0f;
  for (auto [row, db] : {std::pair{0, -15.0f}, std::pair{0, 9.0f}, std::pair{1, -6.0f}, std::pair{1, 15.0f}}) {
    ConsoleChannelEqEffect fx, ref;
    fx.setSampleRate(fs, 2, 2);
    ref.setSampleRate(fs, 2, 2);
    fx.setParameter(row, db, 0);
    const auto x = testsupport::sine(48000, 1000.0, fs, kSmall);
    const double g = testsupport::rmsDb(eqtest::run(fx, 2, x), 24000) - testsupport::rmsDb(eqtest::run(ref, 2, x), 24000);
    EXPECT_NEAR(g, db, 0.02) << "row " << row << " " << db << " dB";
  }
}

TEST(ConsoleChannelEq, FiniteWithoutDenormalsEverywhere) {
  EXPECT_EQ(testsupport::sweepEffect([] { return createConsoleChannelEqEffect(); }), "");
}

TEST(ConsoleChannelEq, NoAllocationInProcessOrParameters) {
  std::unique_ptr<DspEffect> fx(createConsoleChannelEqEffect());
  fx->setSampleRate(48000.0f, 2, 2);
  EXPECT_EQ(eqtest::allocationsSettingAndRunning(*fx, 19), 0u);
}

}  // namespace
