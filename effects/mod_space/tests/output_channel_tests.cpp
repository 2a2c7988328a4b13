/*
 * Checks the gains of the output channel and the volume pedal by feeding them constant frames, so
 * that any output sample over its input is the gain itself. Gains glide from frame to frame, so
 * most checks set the rate, then the parameters, and run settle before reading the output. The
 * glide test reads every frame instead, and the first pedal check reads a single frame from an
 * instance that was never configured.
 */
#include "effects/mod_space/output_channel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
AlignedBlock16 constantFrame(float v) {
  AlignedBlock16 b;
  for (int i = 0; i < kFrameSize; ++i) b[i] = v;
  return b;
}

// Runs frames until the gains have settled; out holds the last output frames.
template <class Fx>
void settle(Fx& fx, AlignedBlock16* out, const AlignedBlock16* in) {
  // At 4% per frame, 1000 frames leave about 2e-18 of the starting distance.
  for (int f = 0; f < 1000; ++f) fx.process(out, in, 0);
}

// The sign is dropped, so an inverted channel measures the same. Zero would give minus infinity,
// which is why silent cases look at peak() instead.
double db(float x) { return 20.0 * std::log10(std::fabs(x)); }
}  // namespace

TEST(OutputChannelEffect, infoAndTable) {
  OutputChannelEffect fx;
  DspEffectInfo info;
  info.weight = 77;
  ASSERT_EQ(fx.getInfo(&info), 1);
  EXPECT_EQ(info.paramCount, 2);
  EXPECT_EQ(info.group, 5);
  EXPECT_EQ(info.stereoCapable, 1);
  EXPECT_EQ(info.latency, 0);
  EXPECT_EQ(info.weight, 77);  // left as the caller preset it
  EXPECT_STREQ(info.params[0].name, "Volume");
  EXPECT_STREQ(info.params[1].name, "Pan");
  EXPECT_EQ(fx.channels, -1);
}

TEST(OutputChannelEffect, monoInputPannedThroughThePanLaw) {
  // The squares of the two gains add up to 2 at each position: 2 + 0, 1 + 1 and 0 + 2. Hard left
  // therefore turns the 0.5 input into 0.7071.
  struct Case { float panNative; float left, right; } cases[] = {
      {-50, std::sqrt(2.0f), 0.0f}, {0, 1, 1}, {50, 0.0f, std::sqrt(2.0f)}};
  for (auto c : cases) {
    OutputChannelEffect fx;
    fx.setSampleRate(48000, 1, 2);
    EXPECT_NEAR(fx.setParameter(1, c.panNative, 0), (c.panNative + 50) / 100, 1e-6f);
    const AlignedBlock16 in[2] = {constantFrame(0.5f), constantFrame(9.0f)};  // in[1] must be ignored
    AlignedBlock16 out[2];
    settle(fx, out, in);
    EXPECT_NEAR(out[0][5], 0.5f * c.left, 1e-5f) << "pan " << c.panNative;
    EXPECT_NEAR(out[1][5], 0.5f * c.right, 1e-5f) << "pan " << c.panNative;
  }
}

TEST(OutputChannelEffect, volumeInDbAndZeroPositionSilence) {
  for (float v : {-36.0f, -6.0f, 0.0f, 12.0f}) {
    OutputChannelEffect fx;
    fx.setSampleRate(48000, 2, 2);
    fx.setParameter(0, v, 0);
    const AlignedBlock16 in[2] = {constantFrame(0.25f), constantFrame(-0.25f)};
    AlignedBlock16 out[2];
    settle(fx, out, in);
    EXPECT_NEAR(db(out[0][0] / 0.25f), v, 1e-3) << "volume " << v;
    EXPECT_NEAR(db(out[1][0] / 0.25f), v, 1e-3) << "volume " << v;
  }
  OutputChannelEffect fx;
  fx.setSampleRate(48000, 2, 2);
  EXPECT_EQ(fx.setParameterNormalised(0, 0.0f, 0), -1000.0f);
  const AlignedBlock16 in[2] = {constantFrame(1.0f), constantFrame(1.0f)};
  AlignedBlock16 out[2];
  settle(fx, out, in);
  // The comparison is exact: a gain that only decayed by 4% a frame would still leave a tiny
  // residue and fail here.
  EXPECT_EQ(out[0].peak(), 0.0f);
  EXPECT_EQ(out[1].peak(), 0.0f);
}

TEST(OutputChannelEffect, gainGlidesFourPercentPerFrame) {
  OutputChannelEffect fx;
  fx.setSampleRate(48000, 1, 1);
  fx.setParameter(0, -1000.0f, 0);
  const AlignedBlock16 in[1] = {constantFrame(1.0f)};
  AlignedBlock16 out[2];
  double g = 1.0;
  for (int f = 0; f < 10; ++f) {
    fx.process(out, in, 0);
    // The gain moves before it is applied, so the first frame is already at 0.96, the second at
    // 0.9216 and the tenth at about 0.665.
    g -= g * 0.04;
    EXPECT_NEAR(out[0][0], g, 1e-6) << "frame " << f;
  }
}

TEST(VolumePedalEffect, freshPedalIsSilentHeelDownFollowsMinimum) {
  {
    VolumePedalEffect fx;
    const AlignedBlock16 in[2] = {constantFrame(1.0f), constantFrame(1.0f)};
    AlignedBlock16 out[2];
    fx.process(out, in, 0);
    EXPECT_EQ(out[0].peak(), 0.0f) << "a new pedal is silent";
  }
  // The lowest minimum stands for full silence, not for a gain of 0.01, while -30 must give a real
  // gain of about 0.0316.
  struct Case { float minDb; bool silent; } cases[] = {{-30, false}, {-40, true}};
  for (auto c : cases) {
    VolumePedalEffect fx;
    fx.setSampleRate(48000, 2, 2);
    fx.setParameter(1, c.minDb, 0);
    fx.setParameter(0, 0.0f, 0);  // heel down
    const AlignedBlock16 in[2] = {constantFrame(1.0f), constantFrame(1.0f)};
    AlignedBlock16 out[2];
    settle(fx, out, in);
    if (c.silent) {
      EXPECT_EQ(out[1].peak(), 0.0f) << "min " << c.minDb;
    } else {
      EXPECT_NEAR(db(out[1][0]), c.minDb, 1e-3) << "min " << c.minDb;
    }
  }
  VolumePedalEffect fx;
  fx.setSampleRate(48000, 1, 1);
  fx.setParameter(0, 100.0f, 0);  // toe down: unity
  const AlignedBlock16 in[1] = {constantFrame(0.5f)};
  AlignedBlock16 out[2];
  settle(fx, out, in);
  EXPECT_NEAR(out[0][0], 0.5f, 1e-6f);
}
