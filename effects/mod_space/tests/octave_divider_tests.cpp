#include "effects/mod_space/octave_divider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/mod_space/tests/mod_render.h"
#include "effects/mod_space/tests/tone_measure.h"
#include "tests/support/signals.h"

using modtest::render;
using modtest::toneAmplitude;

namespace {
constexpr float kFs = 48000.0f;

// Gains at rest on their values, so the measurement starts settled.
template <class Fx>
void settleGains(Fx& fx) {
  for (auto& u : fx.units)
    for (SmoothedParam* p : {&u.oct1, &u.oct2})
      p->current = p->target;
}
}  // namespace

// Oct1 alone on a sine in the guitar's middle register: the strongest component is half
// the input frequency, well above the input that leaks in (Dry at -36 dB) and the
// square's other products. (For a pure sine below about 220 Hz the detector flips near
// the sine's peaks, and the 3f/2 product of sine and square leads instead.)
TEST(OctaverEffect, oneOctaveDownDominatesASine) {
  for (float tone : {-100.0f, 0.0f, 100.0f})
    for (double hz : {330.0, 440.0, 660.0}) {
      OctaverEffect fx;
      fx.setSampleRate(kFs, 1, 1);
      fx.reset();
      fx.setParameter(OctaverEffect::kTone, tone, 0);
      fx.setParameter(OctaverEffect::kOct1, 0, 0);
      fx.setParameter(OctaverEffect::kOct2, -36, 0);
      fx.setParameter(OctaverEffect::kDry, -36, 0);
      const int n = 16 * 6000;
      auto y = render(fx, {testsupport::sine(n, hz, kFs, 0.5f)}, 1);
      const double sub = toneAmplitude(y[0], n / 2, n, hz / 2, kFs);
      for (double k : {0.25, 1.0, 1.5, 2.0, 2.5})
        EXPECT_GT(sub, 2.0 * toneAmplitude(y[0], n / 2, n, hz * k, kFs))
            << hz << " Hz input, Tone " << tone << ", component " << k << " f";
      EXPECT_GT(sub, 0.15) << hz << " Hz input, Tone " << tone;
    }
}

// The low register as the circuit gives it. The detector's filters shift a bass note's
// phase by well under a quarter cycle (+5 degrees at 41 Hz, -29 at 110 Hz, -49 at
// 200 Hz), so the divider flips near the input's negative peaks; the square
// (f/2 and its odd harmonics) times a sine whose peaks sit on the square's edges gives
// f/2 and 3f/2 in the ratio (1 - 1/3) : (1 + 1/5), and the 319 Hz low-pass behind the
// product (Q 1.48) lifts 3f/2 further. So from about 55 to 220 Hz the fifth above (3f/2)
// leads the octave below, most at the brightest Tone; only above that, where the
// detector's lag nears a quarter cycle and the low-pass cuts 3f/2, does f/2 lead. The
// figures are those of the circuit worked out on its own (a 0.5 sine at 48 kHz, Oct1 at
// 0 dB), to 0.5 dB.
TEST(OctaverEffect, lowRegisterGivesTheCircuitsOctaveAndFifth) {
  struct Case {
    double hz;
    float tone;
    double half, fifth;  // amplitudes at f/2 and 3f/2
  } cases[] = {
      {41.2, -100, 0.2978, 0.2626}, {41.2, 0, 0.3021, 0.2943},  {55.0, -100, 0.2776, 0.2780},
      {55.0, 0, 0.2848, 0.3342},    {82.4, -100, 0.2279, 0.2762}, {82.4, 0, 0.2407, 0.3841},
      {110.0, -100, 0.1967, 0.2632}, {110.0, 0, 0.2159, 0.4183}, {110.0, 100, 0.2183, 0.4589},
      {146.8, -100, 0.1821, 0.2487}, {146.8, 0, 0.2121, 0.4562}, {196.0, -100, 0.1841, 0.2109},
      {196.0, 0, 0.2338, 0.4435},   {261.6, -100, 0.1971, 0.1024}, {261.6, 0, 0.2809, 0.2417},
  };
  for (const Case& c : cases) {
    OctaverEffect fx;
    fx.setSampleRate(kFs, 1, 1);
    fx.reset();
    fx.setParameter(OctaverEffect::kTone, c.tone, 0);
    fx.setParameter(OctaverEffect::kOct1, 0, 0);
    fx.setParameter(OctaverEffect::kOct2, -36, 0);
    fx.setParameter(OctaverEffect::kDry, -36, 0);
    const int n = 96000;
    auto y = render(fx, {testsupport::sine(n, c.hz, kFs, 0.5f)}, 1);
    const double half = toneAmplitude(y[0], n / 2, n, c.hz / 2, kFs);
    const double fifth = toneAmplitude(y[0], n / 2, n, c.hz * 1.5, kFs);
    EXPECT_NEAR(20 * std::log10(half / c.half), 0.0, 0.5) << c.hz << " Hz, Tone " << c.tone << ": f/2 " << half;
    EXPECT_NEAR(20 * std::log10(fifth / c.fifth), 0.0, 0.5) << c.hz << " Hz, Tone " << c.tone << ": 3f/2 " << fifth;
  }
}

// Oct2 alone: the quarter frequency leads.
TEST(OctaverEffect, twoOctavesDownUnderOct2) {
  OctaverEffect fx;
  fx.setSampleRate(kFs, 1, 1);
  fx.reset();
  fx.setParameter(OctaverEffect::kOct1, -36, 0);
  fx.setParameter(OctaverEffect::kOct2, 12, 0);
  fx.setParameter(OctaverEffect::kDry, -36, 0);
  const int n = 16 * 9000;
  auto y = render(fx, {testsupport::sine(n, 440.0, kFs, 0.5f)}, 1);
  const double sub2 = toneAmplitude(y[0], n / 2, n, 110.0, kFs);
  for (double other : {220.0, 330.0, 440.0}) EXPECT_GT(sub2, 2.0 * toneAmplitude(y[0], n / 2, n, other, kFs)) << other;
}

// square1 flips once per input cycle and square2 once per two; silence flips nothing.
TEST(OctaverEffect, dividerFlipsOncePerCycleAndHoldsInSilence) {
  OctaverUnit u;
  u.setSampleRate(kFs);
  u.reset();
  AlignedBlock16 in, out, scratch;
  const auto tone = testsupport::sine(48000, 200.0, kFs, 0.5f);
  int flips1 = 0, flips2 = 0;
  float last1 = u.divider.square1, last2 = u.divider.square2;
  for (int f = 0; f < 3000; ++f) {
    in.load(tone.data() + 16 * f);
    u.process(out, in, scratch);
    // 15 frames per input cycle: reading the squares once a frame sees every flip.
    flips1 += u.divider.square1 != last1;
    flips2 += u.divider.square2 != last2;
    last1 = u.divider.square1;
    last2 = u.divider.square2;
  }
  EXPECT_NEAR(flips1, 200, 3);
  EXPECT_NEAR(flips2, 100, 2);
  in.clear();
  const float held1 = u.divider.square1, held2 = u.divider.square2;
  for (int f = 0; f < 3000; ++f) u.process(out, in, scratch);
  EXPECT_EQ(u.divider.square1, held1);
  EXPECT_EQ(u.divider.square2, held2);
  // Silent sub-octaves: the squares are multiplied by the (silent) input.
  EXPECT_LT(std::abs(out[15]), 1e-6f);
}

// All three at -36 dB still pass 0.0001 on top of the gain; a gain of 0 leaves -80 dB.
TEST(OctaverEffect, gainsKeepTheirSmallFloor) {
  OctaverUnit u;
  u.setSampleRate(kFs);
  u.reset();
  u.setDry(0.0f);
  u.setOct1(0.0f);
  u.setOct2(0.0f);
  u.dry.current = u.oct1.current = u.oct2.current = 0.0f;
  const auto tone = testsupport::sine(16 * 3000, 1000.0, kFs, 1.0f);
  std::vector<float> y(tone.size());
  AlignedBlock16 in, out, scratch;
  for (int f = 0; f < 3000; ++f) {
    in.load(tone.data() + 16 * f);
    u.process(out, in, scratch);
    for (int k = 0; k < kFrameSize; ++k) y[16 * f + k] = out[k];
  }
  EXPECT_NEAR(toneAmplitude(y, 16 * 1000, 16 * 3000, 1000.0, kFs), 1e-4, 1e-5);
}

// The level form: dry plus the envelope-scaled sub-octave square, times Level.
TEST(OctaverLevelEffect, subOctaveFollowsTheEnvelopeOnTopOfTheDry) {
  OctaverLevelEffect fx;
  fx.setSampleRate(kFs, 1, 1);
  fx.reset();
  fx.setParameter(OctaverLevelEffect::kOct1, 0, 0);
  settleGains(fx);
  const int n = 16 * 9000;
  auto loud = render(fx, {testsupport::sine(n, 110.0, kFs, 0.5f)}, 1);
  const double dry = toneAmplitude(loud[0], n / 2, n, 110.0, kFs);
  const double sub = toneAmplitude(loud[0], n / 2, n, 55.0, kFs);
  EXPECT_NEAR(dry, 0.5, 0.05);
  EXPECT_GT(sub, 0.1);
  // Half the input: the sub-octave follows the RMS envelope (Dynamic 0: exponent 1).
  OctaverLevelEffect quiet;
  quiet.setSampleRate(kFs, 1, 1);
  quiet.reset();
  quiet.setParameter(OctaverLevelEffect::kOct1, 0, 0);
  settleGains(quiet);
  auto y = render(quiet, {testsupport::sine(n, 110.0, kFs, 0.25f)}, 1);
  EXPECT_NEAR(toneAmplitude(y[0], n / 2, n, 55.0, kFs) / sub, 0.5, 0.05);
  // Level -36 dB scales everything.
  quiet.setParameter(OctaverLevelEffect::kLevel, -36, 0);
  auto z = render(quiet, {testsupport::sine(n, 110.0, kFs, 0.25f)}, 1);
  EXPECT_NEAR(toneAmplitude(z[0], n / 2, n, 110.0, kFs), 0.25 * std::pow(10.0, -1.8), 0.002);
}

TEST(OctaverEffect, monoInputProcessesChannelZeroOnly) {
  for (bool level : {false, true}) {
    std::unique_ptr<DspEffect> fx(level ? createOctaverLevelEffect() : createOctaverEffect());
    fx->setSampleRate(kFs, 1, 2);
    fx->reset();
    AlignedBlock16 in[2], out[2];
    in[0].fill(2);
    in[1].fill(1);
    for (int k = 0; k < kFrameSize; ++k) out[1][k] = 7.0f;
    for (int f = 0; f < 20; ++f) fx->process(out, in, 0);
    for (int k = 0; k < kFrameSize; ++k) ASSERT_EQ(out[1][k], 7.0f) << level;
  }
}
