/*
 * Checks the Lfo and FadingLfo oscillators, which give one value per frame of 16 samples, or
 * 2756.25 values a second at 44.1 kHz. The phase is a 32-bit integer that wraps modulo 2^32, while
 * a rate is turned into an increment on a scale of 65535 x 65536 per cycle. A tick returns the
 * value at the present phase and then steps, so tests can set the phase field and read the shape
 * there. The Random waveform draws from the shared dspRandomState, which its test mirrors draw by
 * draw.
 */
#include "dsp/lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/frame.h"
#include "tests/support/alloc_counter.h"

namespace {

// As a signed number this is -2147450880, minus half of 65535 x 65536, so a cycle on that scale
// lies evenly around 0. It is not the lowest int32.
constexpr int32_t kStart = static_cast<int32_t>(0x80008000u);

TEST(Lfo, constructionStartsOneStepIntoTheCycle) {
  Lfo lfo;
  EXPECT_EQ(lfo.increment, 1558241);
  EXPECT_EQ(lfo.phase, kStart + 1558241);
  EXPECT_FLOAT_EQ(lfo.framePeriod, 0.00036281178f);
}

TEST(Lfo, defaultAt1HzCompletesSlightlyLessThanOneCycleIn2756Frames) {
  Lfo lfo;
  const int32_t before = lfo.phase;
  for (int i = 0; i < 2756; ++i) lfo.tick();
  // Unsigned subtraction stays correct although the phase passes the int32 limit within the loop.
  // The 2756 steps add up to 4294512196, which is 455100 short of 2^32 and so still fits.
  const uint32_t advance = static_cast<uint32_t>(lfo.phase) - static_cast<uint32_t>(before);
  EXPECT_EQ(advance, static_cast<uint32_t>(2756u * 1558241u));
}

// The sawtooth of the default 1 Hz oscillator has not wrapped after 2756 frames (a
// 2756.25-frame second) but wraps within the next two.
TEST(Lfo, defaultSawtoothWrapsJustAfter2756Frames) {
  Lfo lfo;
  lfo.waveform = Lfo::Sawtooth;
  float prev = lfo.tick();
  int firstWrap = -1;
  for (int i = 1; i < 2760 && firstWrap < 0; ++i) {
    const float v = lfo.tick();
    if (v < prev) firstWrap = i;
    prev = v;
  }
  // Tick i reads the phase kStart + (i + 1) x 1558241, as construction has already made one step.
  // That goes beyond the int32 range once i + 1 exceeds 2756.27, so the first wrap is seen at i =
  // 2756.
  EXPECT_GE(firstWrap, 2756);
  EXPECT_LE(firstWrap, 2758);
}

// Cycle frequency measured from the sawtooth's wraps over many cycles.
double measuredHz(Lfo& lfo, int cycles) {
  lfo.waveform = Lfo::Sawtooth;
  float prev = lfo.tick();
  long first = -1, last = -1;
  int wraps = 0;
  // The part of a cycle before the first wrap is left out. The loop stops at cycles + 1 wraps, so
  // exactly that many whole periods lie between first and last. The rate must be above zero, or no
  // wrap would end the loop.
  for (long n = 1; wraps <= cycles; ++n) {
    const float v = lfo.tick();
    if (v < prev) {
      if (first < 0) first = n;
      last = n;
      ++wraps;
    }
    prev = v;
  }
  return lfo.frameRate * (wraps - 1) / static_cast<double>(last - first);
}

TEST(Lfo, freeAndSynchronisedRates) {
  struct Case {
    bool sync;
    float rate, tempo, noteLength;
    double hz;  // nominal; the 65535 x 65536 scale makes it 0.99998474 of that
  };
  // When synchronised, the frequency is tempo / (240 x noteLength), with the length in whole
  // notes: 90 / (240 x 0.125) = 3 Hz. The 9 Hz rate of that last row must have no effect.
  const std::vector<Case> cases = {
      {false, 1.0f, 120, 1, 1.0},   {false, 7.5f, 120, 1, 7.5},    {true, 1.0f, 120, 1, 0.5},
      {true, 1.0f, 120, 0.25f, 2.0}, {true, 9.0f, 90, 0.125f, 3.0},
  };
  for (const auto& c : cases) {
    Lfo lfo;
    lfo.setRate(c.rate);
    lfo.setTempo(c.tempo);
    lfo.setNoteLength(c.noteLength);
    lfo.setSync(c.sync);
    const double got = measuredHz(lfo, 40);
    // One frame of timing uncertainty over the 39 measured periods.
    const double periodFrames = lfo.frameRate / c.hz;
    // At 1 Hz the tolerance is about 9.3e-6 Hz, smaller than the 1.5e-5 Hz that the scale takes
    // off, so the factor 0.99998474 is tested too.
    EXPECT_NEAR(got, c.hz * 0.99998474, c.hz / (39.0 * periodFrames))
        << "sync " << c.sync << " rate " << c.rate << " tempo " << c.tempo << " note " << c.noteLength;
  }
}

TEST(Lfo, setFrameRateRescalesIncrement) {
  Lfo lfo;
  lfo.setFrameRate(96000.0f);
  EXPECT_FLOAT_EQ(lfo.frameRate, 6000.0f);
  // Written as the same kind of float product and truncating cast, because an exactly computed
  // quotient could land on the neighbouring integer.
  EXPECT_EQ(lfo.increment, static_cast<int32_t>((16.0f / 96000.0f) * 4294901760.0f * 1.0f));
}

TEST(Lfo, waveformValuesAtPhases) {
  struct Case {
    int32_t waveform;
    double x;  // phase / 2^31
    float expected;
  };
  const std::vector<Case> cases = {
      {Lfo::Triangle, -1.0, 1.0f}, {Lfo::Triangle, 0.0, -1.0f}, {Lfo::Triangle, 0.5, 0.0f},
      {Lfo::Triangle, -0.25, -0.5f}, {Lfo::Square, -0.001, -1.0f}, {Lfo::Square, 0.0, 1.0f},
      {Lfo::Sawtooth, -1.0, -1.0f}, {Lfo::Sawtooth, 0.5, 0.5f}, {Lfo::Sine, 0.5, std::sin(3.1415f * 0.5f)},
      {Lfo::Sine, -0.5, -std::sin(3.1415f * 0.5f)}, {Lfo::Sine, 0.0, 0.0f},
  };
  for (const auto& c : cases) {
    Lfo lfo;
    lfo.waveform = c.waveform;
    // x = -1 gives exactly the lowest int32. x = +1 would not fit, so no case uses it.
    lfo.phase = static_cast<int32_t>(std::llround(c.x * 2147483648.0));
    EXPECT_NEAR(lfo.tick(), c.expected, 1e-6f) << "waveform " << c.waveform << " x " << c.x;
  }
}

TEST(Lfo, symmetricWaveformAtHalfIsNegatedTriangle) {
  Lfo sym, tri;
  sym.configure(Lfo::Symmetric, 3.0f, 0.5f);
  tri.configure(Lfo::Triangle, 3.0f, 0.5f);
  // Symmetry 0.5 puts the peak at x = 0: the value rises as 2x + 1 from -1 and falls as -2x + 1
  // back to -1. Together that is 1 - 2|x|, the triangle with its sign turned.
  EXPECT_EQ(sym.split, 0);
  EXPECT_EQ(sym.riseSlope, 2.0f);
  EXPECT_EQ(sym.riseOffset, 1.0f);
  EXPECT_EQ(sym.fallSlope, -2.0f);
  EXPECT_EQ(sym.fallOffset, 1.0f);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(sym.tick(), -tri.tick()) << i;
  // Asymmetric: -1 at x = -1, +1 at x = c, -1 again at x -> 1.
  Lfo a;
  a.configure(Lfo::Symmetric, 1.0f, 0.8f);
  // The peak lies at 2 x symmetry - 1, here 2 x 0.8 - 1 = 0.6.
  const double c = 0.6;
  for (auto [x, want] : std::vector<std::pair<double, float>>{{-1.0, -1.0f}, {c, 1.0f}, {0.9999999, -1.0f}}) {
    a.phase = static_cast<int32_t>(std::llround(x * 2147450880.0));
    EXPECT_NEAR(a.tick(), want, 1e-4f) << x;
  }
  // Symmetry 0 or 1 stays finite.
  for (float s : {0.0f, 1.0f}) {
    // The peak would then sit at one end of the cycle and leave one of the two slopes no width,
    // where rise over width is infinite.
    Lfo e;
    e.configure(Lfo::Symmetric, 10.0f, s);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(std::isfinite(e.tick())) << s;
  }
}

TEST(Lfo, randomHoldsGeneratorDrawsTwicePerCycle) {
  Lfo lfo;
  lfo.configure(Lfo::Random, 20.0f, 0.5f);
  // Copied after construction and configure, so that draws made there are already included and the
  // mirror starts where the ticks do.
  uint32_t state = dspRandomState;
  auto nextDraw = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<float>(state & 0x3FFFFFFFu) * (1.0f / 536870912.0f) - 1.0f;
  };
  const int frames = static_cast<int>(2756.25f / 20.0f * 10);  // ten cycles
  float prev = lfo.heldRandom;
  int changes = 0;
  for (int i = 0; i < frames; ++i) {
    const float v = lfo.tick();
    if (v != prev) {
      ++changes;
      // The mirror advances only when the held value changes, so one skipped or extra draw would
      // put every later comparison out of step.
      EXPECT_EQ(v, nextDraw()) << "draw " << changes;
    }
    prev = v;
  }
  EXPECT_GE(changes, 19);
  EXPECT_LE(changes, 21);
}

TEST(Lfo, tickAtHalfEqualsTickAndShiftsOtherwise) {
  for (int32_t w : {0, 1, 2, 3, 5}) {
    Lfo a, b;
    a.configure(w, 2.0f, 0.3f);
    b.configure(w, 2.0f, 0.3f);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(a.tickAt(0.5f), b.tick()) << w;
  }
  Lfo saw;
  saw.waveform = Lfo::Sawtooth;
  saw.phase = kStart;
  // 0.5 means no shift, so 0.75 looks a quarter cycle ahead, from x = -1 to x = -0.5. The shift
  // affects only the returned value: the stored phase still moves by one increment.
  EXPECT_NEAR(saw.tickAt(0.75f), -0.5f, 1e-4f);  // a quarter cycle further on
  EXPECT_EQ(saw.phase, kStart + saw.increment);
}

TEST(Lfo, songPositionRephasesOnlySynchronised) {
  Lfo lfo;
  lfo.setSync(true);
  lfo.setSongPosition(2.25);
  // Each synchronised case below ends a quarter into a cycle: -2147450880 + 0.25 x 4294901760 =
  // -1073725440. Whole cycles drop out, startPhase is added in cycles, and positionOffset is added
  // to the position before the division by the note length: (1.0 + 0.125) / 0.5 = 2.25.
  EXPECT_EQ(lfo.phase, -1073725440);
  lfo.setNoteLength(0.5f);
  lfo.setSongPosition(1.125);  // 2.25 cycles
  EXPECT_EQ(lfo.phase, -1073725440);
  lfo.startPhase = 0.25f;
  lfo.setSongPosition(2.0);
  EXPECT_EQ(lfo.phase, -1073725440);
  lfo.startPhase = 0.0f;
  lfo.positionOffset = 0.125f;
  lfo.setSongPosition(1.0);
  EXPECT_EQ(lfo.phase, -1073725440);
  Lfo free;
  const int32_t before = free.phase;
  free.setSongPosition(2.25);
  EXPECT_EQ(free.phase, before);
}

TEST(Lfo, setStartPhaseRestartsLikeANewOscillator) {
  Lfo fresh;
  fresh.phase = kStart;
  const float firstValue = fresh.shapeAt(kStart);
  Lfo lfo;
  for (int i = 0; i < 777; ++i) lfo.tick();
  EXPECT_EQ(lfo.setStartPhase(0.0f), firstValue);
  // The call has already returned the first value, so the phase stands one step beyond the start,
  // just as after construction.
  EXPECT_EQ(lfo.phase, kStart + lfo.increment);
  lfo.setStartPhase(0.75f);
  EXPECT_EQ(lfo.phase, static_cast<int32_t>(0.25f * 4294901760.0f) + lfo.increment);
}

TEST(FadingLfo, gainRisesFortyDecibelsOverTheFade) {
  FadingLfo f;
  // The third argument is the fade time in seconds here. A square wave has magnitude 1 throughout,
  // so the absolute value of a tick is the fade gain itself.
  f.configure(Lfo::Square, 0.001f, 0.1f);
  ASSERT_EQ(f.fadeLength, static_cast<int32_t>(2756.25f * 0.1f));
  f.startFade();
  const float first = std::fabs(f.tick());
  float last = first;
  // With the first tick above this makes fadeLength + 1 ticks, 276 for a length of 275.
  for (int i = 1; i < f.fadeLength + 1; ++i) last = std::fabs(f.tick());
  EXPECT_NEAR(first, 0.01f * f.fadeFactor, 1e-6f);
  EXPECT_NEAR(last, 1.0f, 1e-3f);
  EXPECT_EQ(std::fabs(f.tick()), 1.0f);  // fade over
}

TEST(Lfo, tickingAllocatesNothing) {
  Lfo lfo;
  // Opened after the oscillator is built, so only configure, tick and setSongPosition are counted.
  testsupport::AllocationScope scope;
  for (int w = 0; w < 6; ++w) {
    lfo.configure(w, 3.0f, 0.4f);
    for (int i = 0; i < 100; ++i) lfo.tick();
  }
  lfo.setSongPosition(3.3);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
