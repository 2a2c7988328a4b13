/*
 * Checks a reverb whose response grows until its last tap and then stops, along with the mapping
 * from time to size. The envelope test renders impulses and compares energies in windows scaled by
 * sizeUnits; the others set rows or tempo and read the size, fade state or line delay directly.
 */
#include "effects/mod_space/inverse_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/mod_space/tests/reverb_measure.h"

using namespace reverbtest;

// The wet impulse response swells toward its last tap and then stops.
TEST(InverseReverb, envelopeRisesThenEnds) {
  for (float fs : {44100.0f, 96000.0f}) {
    for (float time : {0.3f, 1.5f}) {
      InverseReverbEffect fx(1);
      fx.setSampleRate(fs, 2, 2);
      fx.setParameter(InverseReverbEffect::kWet, 100, 0);
      fx.setParameter(InverseReverbEffect::kMixOffset, 1, 0);
      fx.setParameter(InverseReverbEffect::kPredelay, 0, 0);
      fx.setParameter(InverseReverbEffect::kDiffusion, 0, 0);
      fx.setParameter(InverseReverbEffect::kLow, 200, 0);
      fx.setParameter(InverseReverbEffect::kTime, time, 0);
      settle(fx);
      const double x = fx.sizeUnits();
      const size_t last = static_cast<size_t>(InverseReverbEffect::kLastTap * x);
      const Stereo y = run(fx, impulse(static_cast<int>(last * 2 + 20000)));
      for (const auto* ch : {&y.left, &y.right}) {
        const double first = energy(*ch, 0, last / 4), final = energy(*ch, 3 * last / 4, last + 5510 * x);
        EXPECT_GT(final, 3.0 * first) << fs << " " << time;
        // The limit adds a fixed allowance to the last tap and its 5510 size units of spread.
        // Whatever follows may hold at most a millionth of the total energy, that is -60 dB.
        const size_t end = 16 + last + static_cast<size_t>(5510 * x) + 64 + 16 + 4000;
        EXPECT_LT(energy(*ch, end, ch->size()), 1e-6 * energy(*ch, 0, ch->size())) << fs << " " << time;
      }
    }
  }
}

// Synced Time picks the note length, folded into 0.1 .. 1.5 s by octaves.
TEST(InverseReverb, syncedTimeSetsTheSize) {
  struct Case {
    float bpm;
    int note;
    double seconds;
  } cases[] = {{120, 11, 1.5}, {120, 0, 0.0416667 * 2.0 * 2.0}, {40, 11, 1.125}};
  for (const Case& c : cases) {
    InverseReverbEffect fx(1);
    fx.setTempo(c.bpm);
    fx.setParameter(InverseReverbEffect::kTimeBpm, c.note, 0);
    fx.setParameter(InverseReverbEffect::kTimeSync, 1, 0);
    // The position is logarithmic: 0.1 s maps to 0 and 1.5 s to 1. Note 11 lasts 1.5 s at 120 bpm,
    // so 4.5 s at 40 bpm; halved twice it is 1.125 s, position 0.894.
    EXPECT_NEAR(fx.sizePos, std::log(10.0 * c.seconds) / std::log(15.0), 1e-5) << c.bpm << " " << c.note;
    EXPECT_EQ(fx.fadeState, ReverbEffectBase::kIdle);
  }
  // While audio runs, a tempo change moves the size through the crossfade.
  InverseReverbEffect fx(1);
  fx.setParameter(InverseReverbEffect::kTimeSync, 1, 0);
  // Audio has to run before the tempo changes, since without it a new size applies at once and the
  // state stays idle, as checked above.
  settle(fx, 2);
  fx.setTempo(90.0f);
  EXPECT_EQ(fx.fadeState, ReverbEffectBase::kFadingOut);
}

TEST(InverseReverb, longestTimeFitsAt96kHz) {
  InverseReverbEffect fx(1);
  fx.setSampleRate(96000.0f, 2, 2);
  fx.setParameter(InverseReverbEffect::kTime, 1.5f, 0);
  // The delay must equal the unclamped product, so a line too short for the longest time fails
  // here.
  EXPECT_EQ(fx.lateL.delay, static_cast<int32_t>(15000 * fx.sizeUnits()));
  EXPECT_EQ(fx.lateL.delay, 65306);
}
