#include "engine/channel_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
// Runs an impulse through one source and returns both output channels.
struct MixRun {
  std::vector<float> left, right;
};

MixRun runImpulse(ChannelMixer& m, int source, int frames, int channels) {
  MixRun r;
  AlignedBlock16 src[3][2], dst[2];
  for (int f = 0; f < frames; ++f) {
    for (auto& s : src)
      for (auto& c : s) c.clear();
    if (f == 0) {
      src[source][0][0] = 1.0f;
      if (channels > 1) src[source][1][0] = 0.5f;
    }
    dst[0].clear();
    dst[1].clear();
    m.process(dst, src[0], src[1], src[2]);
    for (int i = 0; i < kFrameSize; ++i) {
      r.left.push_back(dst[0][i]);
      r.right.push_back(dst[1][i]);
    }
  }
  return r;
}

std::unique_ptr<ChannelMixer> settledMixer(int outChannels, int srcChannels) {
  auto m = std::make_unique<ChannelMixer>();
  m->configure(48000.0f, srcChannels, srcChannels, srcChannels, outChannels);
  m->updateGains();
  for (auto& g : m->gain)
    for (auto& ch : g) ch.current = ch.target;
  return m;
}
}  // namespace

TEST(ChannelMixer, delaysEachSourceBySamples) {
  for (int delay : {0, 1, 15, 16, 100, 4095}) {
    auto m = settledMixer(2, 2);
    m->delay[1] = delay;
    MixRun r = runImpulse(*m, 1, delay / 16 + 2, 2);
    EXPECT_FLOAT_EQ(r.left[delay], 1.0f) << "delay " << delay;
    EXPECT_FLOAT_EQ(r.right[delay], 0.5f) << "delay " << delay;
    float other = 0.0f;
    for (size_t i = 0; i < r.left.size(); ++i)
      if (static_cast<int>(i) != delay) other = std::max(other, std::fabs(r.left[i]));
    EXPECT_EQ(other, 0.0f) << "delay " << delay;
  }
}

// A null Aux source is silence: what its delay line still holds plays out, and once the
// line is silent the source sounds again the moment it is given frames.
TEST(ChannelMixer, aNullSourcePlaysOutItsDelayLine) {
  for (int delay : {0, 100, 4095}) {
    auto m = settledMixer(2, 2);
    m->delay[2] = delay;
    AlignedBlock16 in[2], aux[2], dst[2];
    std::vector<float> left;
    const int frames = 3 * (4096 / 16);
    for (int f = 0; f < frames; ++f) {
      const bool sounds = f == 0 || f == 2 * (4096 / 16);
      aux[0].clear();
      aux[1].clear();
      aux[0][0] = 1.0f;
      m->process(dst, in, nullptr, sounds ? aux : nullptr);
      for (int i = 0; i < kFrameSize; ++i) left.push_back(dst[0][i]);
    }
    std::vector<size_t> heard;
    for (size_t n = 0; n < left.size(); ++n)
      if (left[n] != 0.0f) heard.push_back(n);
    const std::vector<size_t> expected = {static_cast<size_t>(delay), static_cast<size_t>(2 * 4096 + delay)};
    EXPECT_EQ(heard, expected) << "delay " << delay;
  }
}

TEST(ChannelMixer, outOfRangeDelayIsClampedNotOverrun) {
  auto m = settledMixer(2, 1);
  m->delay[0] = 100000;
  MixRun r = runImpulse(*m, 0, 4096 / 16 + 1, 1);
  EXPECT_FLOAT_EQ(r.left[4095], 1.0f);
}

TEST(ChannelMixer, panLawAndMonoSources) {
  const float r2 = std::sqrt(2.0f);
  struct Case { float pan; int outCh, srcCh; float left, right; } cases[] = {
      {0.0f, 2, 1, r2, 0.0f},   // mono source feeds both sides from one history
      {0.5f, 2, 1, 1.0f, 1.0f},
      {1.0f, 2, 1, 0.0f, r2},
      {0.0f, 1, 1, 1.0f, 1.0f},  // one output channel: the pan has no effect
  };
  for (auto c : cases) {
    auto m = std::make_unique<ChannelMixer>();
    m->configure(48000.0f, c.srcCh, c.srcCh, c.srcCh, c.outCh);
    m->setPan(2, c.pan);
    for (auto& g : m->gain)
      for (auto& ch : g) ch.current = ch.target;
    MixRun r = runImpulse(*m, 2, 1, c.srcCh);
    EXPECT_NEAR(r.left[0], c.left, 1e-6f) << "pan " << c.pan << " out " << c.outCh;
    if (c.outCh > 1) {
      EXPECT_NEAR(r.right[0], c.right, 1e-6f) << "pan " << c.pan;
    }
  }
}

// Each frame's last sample takes the glide's value; the samples before it lie on the
// straight line from the previous frame's, so the glide does not step at the frame rate.
TEST(ChannelMixer, gainsGlideFromHalfAtFourPercentPerFrameInStraightLines) {
  ChannelMixer m;
  AlignedBlock16 src[3][2], dst[2];
  for (auto& s : src)
    for (auto& c : s)
      for (int i = 0; i < kFrameSize; ++i) c[i] = 1.0f;
  m.configure(44100.0f, 2, 2, 2, 2);
  double g = 0.5;
  for (int f = 0; f < 40; ++f) {
    m.process(dst, src[0], src[1], src[2]);
    const double from = g;
    g += (1.0 - g) * 0.04;
    for (int i = 0; i < kFrameSize; ++i) {
      const double expected = 3.0 * (from + (g - from) * (i + 1) / kFrameSize);
      EXPECT_NEAR(dst[0][i], expected, 1e-5) << "frame " << f << " sample " << i;
      EXPECT_NEAR(dst[1][i], expected, 1e-5) << "frame " << f << " sample " << i;
    }
  }
}

TEST(ChannelMixer, phaseMuteAndLevel) {
  auto m = settledMixer(2, 1);
  m->setPhase(0, 1.0f);
  m->setGainDb(1, -6.0f);
  m->setMute(2, 1);
  for (auto& g : m->gain)
    for (auto& ch : g) ch.current = ch.target;
  EXPECT_FLOAT_EQ(runImpulse(*m, 0, 1, 1).left[0], -1.0f);
  EXPECT_NEAR(20.0 * std::log10(runImpulse(*m, 1, 1, 1).left[0]), -6.0, 1e-4);
  EXPECT_EQ(runImpulse(*m, 2, 1, 1).left[0], 0.0f);
}
