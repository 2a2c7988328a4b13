// Voice blocks: ramped gain, fade-in oscillator, semitone ratio, the resampler's
// kernels, multi-order filters against their analog slopes, and the note-body shaper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "effects/amp_drive/voice_blocks.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

// The gain ramps linearly to each target and the 1 ms smoothing settles on it.
TEST(RampedGain, rampsThroughItsSmoothingToTheTarget) {
  RampedGain g;
  g.setTime(48000.0f, 0.001f);
  g.set(1.0f);
  AlignedBlock16 frame;
  float last = 0.0f;
  for (int f = 0; f < 100; ++f) {
    for (int i = 0; i < kFrameSize; ++i) frame[i] = 1.0f;
    g.process(frame, 0.5f);
    for (int i = 0; i < kFrameSize; ++i) {
      ASSERT_LE(frame[i], 1.0f);
      ASSERT_GE(frame[i], 0.0f);
    }
    last = frame[kFrameSize - 1];
  }
  EXPECT_NEAR(last, 0.5f, 1e-4f);
  EXPECT_EQ(g.current, 0.5f);
}

// Depth 0.01 at restart, times 10^(2/N) per frame: 1 after N frames, then the plain
// waveform; the sine reaches its peak a quarter cycle after the phase start.
TEST(VoiceLfo, fadesInByFortyDecibelsOverItsTime) {
  VoiceLfo lfo;
  lfo.setFrameRate(44100.0f);
  lfo.set(VoiceLfo::kSquare, 1.0f, 0.1f);
  const int n = static_cast<int>(2756.25f * 0.1f);
  EXPECT_EQ(lfo.fadeFrames, n);
  lfo.restart(0.75f);  // positive half of the square
  float v = 0.0f;
  for (int f = 0; f < n; ++f) v = lfo.tick();
  EXPECT_NEAR(v, 1.0f, 1e-3f);
  EXPECT_NEAR(lfo.tick(), 1.0f, 0.0f);
  const struct {
    int32_t wave;
    float start, expected;
  } cases[] = {{VoiceLfo::kSine, 0.75f, 1.0f}, {VoiceLfo::kSine, 0.25f, -1.0f}, {VoiceLfo::kTriangle, 0.5f, -1.0f},
               {VoiceLfo::kSaw, 0.75f, 0.5f}};
  for (const auto& c : cases) {
    VoiceLfo l;
    l.setFrameRate(44100.0f);
    l.set(c.wave, 2.0f, 0.0f);
    l.restart(c.start);
    EXPECT_NEAR(l.tick(), c.expected, 1e-4f) << "waveform " << c.wave << " from " << c.start;
  }
}

TEST(VoiceBlocks, semitoneRatioAndNoteState) {
  float companion = 3.0f;
  EXPECT_FLOAT_EQ(semitoneRatio(12.0f, &companion), 2.0f);
  EXPECT_EQ(companion, 3.0f);
  EXPECT_FLOAT_EQ(semitoneRatio(-7.0f, &companion), std::pow(2.0f, -7.0f / 12.0f));
  EXPECT_FLOAT_EQ(semitoneRatio(0.0f, &companion), 1.0f);
  EXPECT_EQ(companion, 0.0f);
  VoiceNoteState s;
  s.notes[0] = 60;
  s.counters[0] = 5;
  s.reset();
  EXPECT_EQ(s.notes[0], -1.0f);
  EXPECT_EQ(s.notes[1], -1.0f);
  EXPECT_EQ(s.counters[0], 1e9f);
  EXPECT_EQ(s.counters[1], 1e-9f);
}

// Below ratio 1 the resampler interpolates with the four-point spline: half-rate output
// of a ramp lies on the ramp.
TEST(VoiceResampler, cubicBelowRatioOneFollowsARamp) {
  VoiceResampler r;
  r.setRatio(0.5f);
  std::vector<float> in(64);
  for (int i = 0; i < 64; ++i) in[i] = static_cast<float>(i);
  float out[16];
  r.position = 0.0f;
  r.process(out, in.data(), 16);
  for (int i = 1; i < 16; ++i) EXPECT_NEAR(out[i] - out[i - 1], 0.5f, 1e-5f) << i;
}

// Each order against its analog sections (bilinear transform without prewarping: the
// digital response at f is the analog one at (fs/pi) tan(pi f/fs)), damping 1/Q.
double analogDb(int order, bool hp, double corner, double q, double f, double fs) {
  const double pi = 3.14159265358979, w = 2 * pi * corner;
  const std::complex<double> s(0.0, 2 * fs * std::tan(pi * f / fs));
  const std::complex<double> two = (hp ? s * s : std::complex<double>(w * w)) / (s * s + w / q * s + w * w);
  const std::complex<double> one = (hp ? s : std::complex<double>(w)) / (s + w);
  std::complex<double> h = one;
  if (order == 2) h = two;
  if (order == 3) h = two * one;
  if (order == 4) h = two * two;
  return 20 * std::log10(std::abs(h));
}

TEST(MultiOrderFilter, matchesItsSectionsForEveryOrder) {
  const double fs = 96000.0;
  for (bool hp : {false, true})
    for (int order = 1; order <= 5; ++order) {
      MultiOrderFilter f;
      f.order = order;
      f.highpass = hp;
      f.setSampleRate(static_cast<float>(fs));
      const float corner = hp ? 2000.0f : 1000.0f;
      f.design(corner, 0.7071f);
      std::vector<float> ir(1 << 14, 0.0f);
      AlignedBlock16 frame;
      for (size_t b = 0; b < ir.size(); b += 16) {
        for (int i = 0; i < 16; ++i) frame[i] = (b + i == 0) ? 1.0f : 0.0f;
        f.process(frame);
        for (int i = 0; i < 16; ++i) ir[b + i] = frame[i];
      }
      for (double hz : {250.0, 1000.0, 4000.0, 16000.0}) {
        const double expected = analogDb(order, hp, corner, 0.7071, hz, fs);
        // Float coefficients: 0.05 dB in the pass band, 0.5 dB deep in the stop band.
        EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, fs), expected, expected > -60.0 ? 0.05 : 0.5)
            << (hp ? "high" : "low") << "-pass order " << order << " at " << hz << " Hz";
      }
    }
}

// The note body: loud notes decay faster; the output stays finite, bounded and
// darkens (less energy above 1 kHz late in the note than early).
TEST(NoteBodyShaper, darkensAndDampsTheNote) {
  double late[2];
  for (int k = 0; k < 2; ++k) {
    NoteBodyShaper s;
    s.setSampleRate(44100.0f);
    s.start(k ? 1.0f : 0.3f, 0);
    const auto x = testsupport::noise(16 * 400, 0.5f);
    std::vector<float> y(x.size());
    AlignedBlock16 frame;
    for (size_t b = 0; b < x.size(); b += 16) {
      frame.load(x.data() + b);
      s.process(frame);
      for (int i = 0; i < 16; ++i) y[b + i] = frame[i];
    }
    for (float v : y) ASSERT_TRUE(std::isfinite(v));
    late[k] = testsupport::rmsDb(y, 16 * 300, 16 * 400);
    EXPECT_LT(late[k], testsupport::rmsDb(y, 0, 16 * 4)) << "velocity " << k;
  }
  EXPECT_LT(late[1], late[0] - 20.0);  // 0.94 per frame after 70 frames against 0.9969 after 30
}

}  // namespace

// ------------------------------------------------------------------ FftPitchTracker

namespace {
double noteOf(double hz) { return 12.0 * std::log2(hz / 55.0) + 21.0; }

// Feeds x and returns the note after each frame.
std::vector<float> track(FftPitchTracker& t, const std::vector<float>& x) {
  std::vector<float> notes;
  AlignedBlock16 frame;
  for (size_t f = 0; f + kFrameSize <= x.size(); f += kFrameSize) {
    frame.load(x.data() + f);
    notes.push_back(t.process(frame));
  }
  return notes;
}

// A tone of `harmonics` partials with amplitudes 1/k, scaled to peak about `amplitude`.
std::vector<float> harmonicTone(double f0, int harmonics, double fs, double seconds, float amplitude) {
  std::vector<float> x(static_cast<size_t>(seconds * fs));
  for (size_t n = 0; n < x.size(); ++n) {
    double v = 0.0;
    for (int k = 1; k <= harmonics; ++k) v += std::sin(2.0 * M_PI * f0 * k * n / fs + 0.3 * k) / k;
    x[n] = static_cast<float>(amplitude * v / 2.0);
  }
  return x;
}
}  // namespace

TEST(FftPitchTracker, decimationBringsTheRateBelow12010Hz) {
  const struct {
    float fs;
    int decimation;
  } cases[] = {{22050, 2}, {44100, 4}, {48000, 4}, {88200, 8}, {96000, 8}, {192000, 16}};
  for (const auto& c : cases) {
    FftPitchTracker t;
    t.setSampleRate(c.fs);
    EXPECT_EQ(t.decimation, c.decimation) << c.fs;
  }
}

// Sines and harmonic tones across the range: after half a second the note is the
// fundamental's, to a few cents.
TEST(FftPitchTracker, tracksSinesAndHarmonicTones) {
  const struct {
    double f0;
    int harmonics;
    float fs;
  } cases[] = {{55.0, 1, 44100},  {82.41, 1, 48000},  {110.0, 1, 96000}, {220.0, 1, 44100}, {440.0, 1, 48000},
               {580.0, 1, 192000}, {73.42, 6, 44100}, {146.8, 6, 48000}, {196.0, 4, 96000}, {330.0, 3, 44100}};
  for (const auto& c : cases) {
    FftPitchTracker t;
    t.setSampleRate(c.fs);
    const std::vector<float> notes = track(t, harmonicTone(c.f0, c.harmonics, c.fs, 0.6, 0.5f));
    EXPECT_NEAR(notes.back(), noteOf(c.f0), 0.05)
        << c.f0 << " Hz, " << c.harmonics << " partials at " << c.fs << ": frequency " << t.frequency;
  }
}

TEST(FftPitchTracker, silenceQuietNoiseAndHighTonesGiveNoNote) {
  const float fs = 44100;
  const struct {
    const char* name;
    std::vector<float> x;
  } cases[] = {{"silence", std::vector<float>(22050, 0.0f)},
               {"noise below the gate", testsupport::noise(22050, 0.001f)},
               {"sine above 600 Hz", testsupport::sine(22050, 900.0, fs, 0.5f)}};
  for (const auto& c : cases) {
    FftPitchTracker t;
    t.setSampleRate(fs);
    for (float n : track(t, c.x)) ASSERT_EQ(n, -1.0f) << c.name;
  }
}

// Loud noise: whatever it reports is finite and inside the tracked range.
TEST(FftPitchTracker, loudNoiseStaysInRange) {
  FftPitchTracker t;
  t.setSampleRate(48000);
  for (float n : track(t, testsupport::noise(48000, 0.5f))) {
    ASSERT_TRUE(std::isfinite(n));
    if (n != -1.0f) {
      ASSERT_GT(n, noteOf(20.0));
      ASSERT_LT(n, noteOf(1200.0));
    }
  }
}

// When the tone stops the note is dropped after at most 0.1 s without a new period
// (plus the frames the gate takes to close).
TEST(FftPitchTracker, noteDropsAfterTheToneEnds) {
  const float fs = 48000;
  FftPitchTracker t;
  t.setSampleRate(fs);
  std::vector<float> x = testsupport::sine(24000, 220.0, fs, 0.5f);
  x.resize(48000, 0.0f);
  const std::vector<float> notes = track(t, x);
  ASSERT_NEAR(notes[24000 / 16 - 1], noteOf(220.0), 0.05);
  const int dropFrame = static_cast<int>(std::find(notes.begin() + 1500, notes.end(), -1.0f) - notes.begin());
  const double afterEnd = (dropFrame - 1500) * 16.0 / fs;
  EXPECT_GT(afterEnd, 0.05);
  EXPECT_LT(afterEnd, 0.2);
}

TEST(FftPitchTracker, processDoesNotAllocate) {
  FftPitchTracker t;
  const std::vector<float> x = harmonicTone(110.0, 3, 44100, 0.5, 0.5f);
  AlignedBlock16 frame;
  testsupport::AllocationScope scope;
  for (size_t f = 0; f + kFrameSize <= x.size(); f += kFrameSize) {
    frame.load(x.data() + f);
    t.process(frame);
  }
  t.setSampleRate(96000.0f);
  t.reset();
  EXPECT_EQ(scope.count(), 0u);
}
