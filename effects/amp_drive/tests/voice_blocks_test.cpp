// Voice blocks: ramped gain, fade-in oscillator, semitone ratio, the resampler's
// kernels, multi-order filters against their analog slopes, and the note-body shaper.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "effects/amp_drive/voice_blocks.h"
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
