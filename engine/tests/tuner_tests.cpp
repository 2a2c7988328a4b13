/*
 * Drives PitchTracker with synthetic sine tones and checks the note numbers it returns, frame by
 * frame. trackAll cuts a signal into frames and passes them in order to one tracker, whose gate,
 * settle time and last note carry over from call to call, so tests that need a held note first run
 * a long steady tone. A result of -1 means that no note is reported.
 */
#include "engine/tuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/signals.h"

namespace {
// Samples left over after the last whole frame are not processed. The tracker is taken by
// reference, so a second call continues from the state the first one left.
std::vector<float> trackAll(PitchTracker& t, const std::vector<float>& x) {
  std::vector<float> notes;
  AlignedBlock16 f;
  for (size_t at = 0; at + kFrameSize <= x.size(); at += kFrameSize) {
    f.load(x.data() + at);
    notes.push_back(t.process(&f));
  }
  return notes;
}
}  // namespace

// The scale has 12 notes per octave with 440 Hz at 81: 55 Hz is three octaves lower, 81 - 36 = 45.
TEST(PitchTracker, noteScalePutsFiftyFiveHzAtFortyFive) {
  PitchTracker t;
  struct Case { float hz, note; } cases[] = {{55, 45}, {110, 57}, {440, 81}, {261.6256f, 72}};
  for (auto c : cases) EXPECT_NEAR(t.noteFromFrequency(c.hz), c.note, 1e-4) << c.hz << " Hz";
}

TEST(PitchTracker, silenceAndQuietInputGiveNoNote) {
  for (float amplitude : {0.0f, 1e-5f}) {
    PitchTracker t;
    t.setSampleRate(48000.0f);
    for (float n : trackAll(t, testsupport::sine(48000, 440.0, 48000.0, amplitude)))
      ASSERT_EQ(n, -1.0f) << "amplitude " << amplitude;
    EXPECT_EQ(t.gateOpen, 0);
  }
}

TEST(PitchTracker, steadyToneAfterTheSettleTime) {
  PitchTracker t;
  t.setSampleRate(48000.0f);
  const auto notes = trackAll(t, testsupport::sine(48000, 440.0, 48000.0, 0.3f));
  int first = -1;
  for (size_t i = 0; i < notes.size(); ++i)
    if (notes[i] >= 0.0f) {
      first = static_cast<int>(i);
      break;
    }
  ASSERT_GE(first, 0);
  // Gate opening plus 100 ms (300 frames at 48 kHz) of -1 before the first note.
  EXPECT_GE(first, 4800 / 16 - 1);
  // 320 frames, about 107 ms, is the latest allowed start.
  EXPECT_LE(first, 4800 / 16 + 20);
  for (size_t i = first; i < notes.size(); ++i) ASSERT_NEAR(notes[i], 81.0f, 0.05f) << "frame " << i;
}

TEST(PitchTracker, smallChangesSlewAndOctaveErrorsFold) {
  PitchTracker t;
  t.setSampleRate(48000.0f);
  trackAll(t, testsupport::sine(48000, 440.0, 48000.0, 0.3f));
  const float held = t.lastNote;
  // A quarter tone up moves the result by at most 0.001 per frame.
  auto notes = trackAll(t, testsupport::sine(4800, 440.0 * std::pow(2.0, 0.5 / 12), 48000.0, 0.3f));
  // The bend is half a note number, but 300 frames at 0.001 each cover at most 0.3 of it. Hence
  // the final check asks for movement upwards, not arrival.
  for (size_t i = 1; i < notes.size(); ++i)
    if (notes[i] >= 0 && notes[i - 1] >= 0) {
      // The extra 1e-5 covers rounding: neighbouring floats near 81 are about 7.6e-6 apart.
      ASSERT_LE(std::fabs(notes[i] - notes[i - 1]), 0.001f + 1e-5f) << "frame " << i;
    }
  EXPECT_GT(t.lastNote, held);
  // An octave above the held note is folded back.
  t.lastNote = 81.0f;
  // 880 Hz is note 93; less 12 it matches the held 81, which was set by hand because the bend
  // above left a fraction.
  notes = trackAll(t, testsupport::sine(4800, 880.0, 48000.0, 0.3f));
  EXPECT_NEAR(notes.back(), 81.0f, 0.2f);
}

TEST(PitchTracker, envelopeAndHighPassDesign) {
  PitchTracker t;
  t.setSampleRate(48000.0f);
  // The envelope runs once per 16 samples, so 4 ms is 12 steps and 10 ms is 30. The attack field
  // holds one minus the decay factor, the release field the factor itself.
  EXPECT_FLOAT_EQ(t.attackCoef, 1.0f - std::pow(2.7184999f, -1.0f / (48000.0f * 0.004f * 0.0625f)));
  EXPECT_FLOAT_EQ(t.releaseCoef, std::pow(2.7184999f, -1.0f / (48000.0f * 0.01f * 0.0625f)));
  // First-order high-pass at 320 Hz: -3 dB at the corner (unwarped bilinear, 0.02 dB here).
  EXPECT_NEAR(20.0 * std::log10(t.highpass.magnitudeAt(320.0f)), -3.0103, 0.02);
  EXPECT_EQ(t.detector.decimation, 4);
  t.setSampleRate(96000.0f);
  EXPECT_EQ(t.detector.decimation, 8);
  const float coef = t.attackCoef;
  t.setSampleRate(96000.05f);  // within 0.1 Hz: nothing changes
  EXPECT_EQ(t.attackCoef, coef);
}
