/*
 * Checks the room reverb's decay, damping, early pattern and line lengths. The rendering tests
 * build a wet-only effect, set their rows, let the gains settle and feed an impulse; the decay
 * checks then compare the measured time with one computed from lateRead, the pass length in
 * samples. That length depends on size and sample rate, so it must be read after both are set. The
 * last test renders nothing and reads delays and the loop gain directly.
 */
#include "effects/mod_space/room_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/mod_space/tests/reverb_measure.h"

using namespace reverbtest;

namespace {
// An offset of 1 with Wet at 100 removes the dry signal, which would otherwise add its own impulse
// to the measured energy. All rows are set before the first frame, so no length crossfade is
// pending.
std::unique_ptr<RoomReverbEffect> wetOnly(float fs) {
  auto fx = std::make_unique<RoomReverbEffect>(1);
  fx->setSampleRate(fs, 2, 2);
  fx->setParameter(RoomReverbEffect::kWet, 100, 0);
  fx->setParameter(RoomReverbEffect::kMixOffset, 1, 0);
  fx->setParameter(RoomReverbEffect::kPredelay, 0, 0);
  return fx;
}
}  // namespace

// Each pass through a long line loses 60 dB per Time seconds; a loop is two passes plus
// the frame that carries the second line's output back.
TEST(RoomReverb, decayFollowsTime) {
  struct Case {
    float time, size, fs;
  } cases[] = {{0.5f, 0, 44100}, {1.5f, 50, 44100}, {3.0f, 100, 48000}, {1.0f, 0, 96000}};
  for (const Case& c : cases) {
    auto fx = wetOnly(c.fs);
    fx->setParameter(RoomReverbEffect::kDamping, 18000, 0);
    fx->setParameter(RoomReverbEffect::kSize, c.size, 0);
    fx->setParameter(RoomReverbEffect::kTime, c.time, 0);
    const double d = fx->lateRead;
    // At size 0 and 44100 Hz d is 2400, so a Time of 0.5 s becomes 0.5 * 4816 / 4800 = 0.5017 s.
    const double expected = c.time * (2.0 * d + 16.0) / (2.0 * d);
    settle(*fx);
    // The render outlasts the full decay by 30 % plus 0.3 s, so cutting off the tail hardly bends
    // the energy curve between -5 and -35 dB.
    const Stereo y = run(*fx, impulse(static_cast<int>((1.3 * expected + 0.3) * c.fs)));
    EXPECT_NEAR(decayTime(y.left, c.fs), expected, 0.1 * expected) << c.time << " " << c.size << " " << c.fs;
    EXPECT_NEAR(decayTime(y.right, c.fs), expected, 0.1 * expected) << c.time << " " << c.size << " " << c.fs;
  }
}

// The damping low-pass in the loop shortens the decay of the highs only.
TEST(RoomReverb, dampingShortensTheHighBand) {
  const float fs = 44100;
  auto fx = wetOnly(fs);
  fx->setParameter(RoomReverbEffect::kTime, 2.0f, 0);
  fx->setParameter(RoomReverbEffect::kDamping, 1500, 0);
  fx->setParameter(RoomReverbEffect::kHigh, 18000, 0);
  const double d = fx->lateRead;
  const double loop = (2.0 * d + 16.0) / fs;
  settle(*fx);
  const Stereo y = run(*fx, impulse(static_cast<int>(3.0 * fs)));
  for (float hz : {300.0f, 6000.0f}) {
    // Gain of one pass at this frequency: the loss set by a Time of 2 s times the damping filter's
    // own gain.
    const double pass = std::pow(0.001, d / fs / 2.0) * fx->dampL.magnitudeAt(hz);
    // A loop holds two passes, hence 40 and not 20 in the decibel term. With a pass gain of 0.9 a
    // loop loses 1.83 dB, so 60 dB takes about 32.8 loops.
    const double expected = loop * 60.0 / (-40.0 * std::log10(pass));
    EXPECT_NEAR(decayTime(band(y.left, hz, fs), fs), expected, 0.2 * expected) << hz;
  }
}

// Decay 0 leaves the early pattern alone: nothing after its last tap.
TEST(RoomReverb, decayZeroLeavesTheEarlyPattern) {
  const float fs = 44100;
  // The run at 100 shows that the late window does hold energy when the tail is on, so the
  // near-zero result at 0 means something.
  for (float decay : {0.0f, 100.0f}) {
    auto fx = wetOnly(fs);
    fx->setParameter(RoomReverbEffect::kDiffusion, 0, 0);
    fx->setParameter(RoomReverbEffect::kLow, 720, 0);
    fx->setParameter(RoomReverbEffect::kDecay, decay, 0);
    settle(*fx);
    const Stereo y = run(*fx, impulse(static_cast<int>(fs)));
    const double a = fx->sizeUnits();
    const size_t end = 16 + 65 + static_cast<size_t>(5390 * a) + 64 + 16 + 2000;
    const double total = energy(y.left, 0, y.left.size()) + energy(y.right, 0, y.right.size());
    const double late = energy(y.left, end, y.left.size()) + energy(y.right, end, y.right.size());
    if (decay == 0.0f)
      EXPECT_LT(late / total, 1e-6);
    else
      EXPECT_GT(late / total, 0.1);
  }
}

TEST(RoomReverb, lengthsFollowSizeAndRate) {
  RoomReverbEffect fx(1);
  fx.setParameter(RoomReverbEffect::kSize, 0, 0);
  EXPECT_EQ(fx.front.early[0].delay, 1480);
  EXPECT_EQ(fx.lateRead, 2400);
  fx.setSampleRate(96000.0f, 2, 2);
  fx.setParameter(RoomReverbEffect::kSize, 100, 0);
  EXPECT_EQ(fx.lateL.delay, 71327);
  // The longest late-line tap at full size and 96 kHz, plus one frame, must stay inside the
  // buffer.
  EXPECT_LT(static_cast<int32_t>(16452 * fx.sizeUnits()) + kFrameSize, fx.lateL.capacity);
  // The time scale can lift Time only to 5 s.
  fx.setParameter(RoomReverbEffect::kTime, 4.5f, 0);
  // Doubling 4.5 s would give 9 s, so the limit of 5 s decides the gain checked below.
  fx.setTimeScale(2.0f);
  EXPECT_FLOAT_EQ(fx.lateGain, std::pow(0.001f, (fx.lateRead / 96000.0f) / 5.0f));
}
