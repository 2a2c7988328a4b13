/*
 * Checks small DSP helpers against frame counts, limits and closed forms worked out by hand. Two
 * helper functions reduce a flag set or a whole glide to one comparable result. The adapter test
 * depends on order: its calls share one adapter, and the first block that is not made of whole
 * 16-sample frames changes the latency for the calls after it.
 */
#include "dsp/small_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

std::vector<int> activeBands(const BandFlags& f) {
  std::vector<int> a;
  for (int i = 0; i < f.count; ++i)
    if (f.isActive(i)) a.push_back(i);
  return a;
}

TEST(BandFlags, bypassAndExclusiveListening) {
  BandFlags f(5);
  EXPECT_EQ(activeBands(f), (std::vector<int>{0, 1, 2, 3, 4}));
  f.setBypassed(2, true);
  EXPECT_EQ(activeBands(f), (std::vector<int>{0, 1, 3, 4}));
  f.setBypassed(2, false);
  f.setExclusive(1, true);
  f.setExclusive(3, true);
  // Once a band is exclusive, only exclusive bands are active, and several may be so at once.
  EXPECT_EQ(activeBands(f), (std::vector<int>{1, 3}));
  f.setBypassed(3, true);  // bypass wins
  EXPECT_EQ(activeBands(f), (std::vector<int>{1}));
  f.setExclusive(1, false);
  f.setExclusive(3, false);
  // With the last exclusive flag cleared the other bands return, but band 3 stays out because its
  // bypass is still set.
  EXPECT_EQ(activeBands(f), (std::vector<int>{0, 1, 2, 4}));
  f.setBypassed(9, true);  // out of range: ignored
  f.setExclusive(-1, true);
  EXPECT_EQ(f.isActive(9), 0);
  EXPECT_EQ(activeBands(f), (std::vector<int>{0, 1, 2, 4}));
}

// Counts the steps that answer true, including the one that lands on the target. The glide is
// passed by value, so the caller's copy does not move, and the cap ends a glide that never
// arrives.
int framesToFinish(GlideValue g, float* last = nullptr) {
  int n = 0;
  while (g.step()) {
    ++n;
    if (n > 100000) break;
  }
  if (last) *last = g.current;
  return n;
}

TEST(GlideValue, stepsToTargetAndLandsExactly) {
  struct Case {
    const char* name;
    float from, to;
    int multiplicative;
    int frames;
  };
  // Additive glides move 0.02 per frame, so a distance of 1 takes 50 frames and 2 takes 100. A
  // glide already at its target still reports one frame. From zero a multiplicative glide could
  // never leave, as zero times any factor is zero, so it jumps.
  const std::vector<Case> cases = {
      {"multiplicative up 100 to 200", 100, 200, 1, 139},
      {"multiplicative down 200 to 100", 200, 100, 1, 139},
      {"additive up 0 to 1", 0, 1, 0, 50},
      {"additive down 1 to -1", 1, -1, 0, 100},
      {"already at target", 3, 3, 1, 1},
      {"additive already at target", 3, 3, 0, 1},
      {"multiplicative from zero jumps", 0, 50, 1, 1},
  };
  for (const auto& c : cases) {
    GlideValue g{c.from, c.to, 1, c.multiplicative};
    float last = 0;
    const int n = framesToFinish(g, &last);
    // Float steps may land one frame either side of the exact count for additive glides.
    EXPECT_NEAR(n, c.frames, c.multiplicative ? 0 : 1) << c.name;
    // The last step must be cut to the target: 100 x 1.005^139 is about 200.02, yet the glide has
    // to end on exactly 200.
    EXPECT_EQ(last, c.to) << c.name;
  }
  // The third field is 0, so the glide is not running: step answers false and leaves current alone
  // although the target differs.
  GlideValue idle{1, 2, 0, 0};
  EXPECT_FALSE(idle.step());
  EXPECT_EQ(idle.current, 1.0f);
  // A multiplicative glide moves by 1.005 (up) or 1/1.005 (down) per frame, so an
  // octave takes ln 2 / ln 1.005 = 139 frames.
  GlideValue up{100, 200, 1, 1}, down{200, 100, 1, 1};
  up.step();
  down.step();
  EXPECT_NEAR(up.current / 100.0, 1.005, 1e-6);
  EXPECT_NEAR(down.current / 200.0, 1.0 / 1.005, 1e-6);
}

TEST(SampleCounter, twentySecondsOfSamples) {
  SampleCounter c;
  EXPECT_EQ(c.countdown, 20 * 44100);
  c.setRate(48000, 2);
  c.recompute();
  // 20 x 48000: the second argument of setRate does not scale the count.
  EXPECT_EQ(c.countdown, 960000);
  AlignedBlock16 f[2];
  f[0].fill(1);
  f[1].fill(1);
  // The countdown is still far longer than one frame, so no pulse is due and the ones must
  // survive.
  c.injectPulse(f);
  EXPECT_EQ(f[0][3], 1.0f);
}

TEST(PotTapers, valuesAtEndsAndMiddle) {
  struct Case {
    const char* name;
    float (*taper)(float);
    float x, expected;
  };
  // The unlimited tapers follow (N^x - 1) / (N - 1), which gives 0 at 0 and 1 at 1. The limited
  // ones stay off both ends, stopping at 0.01 and 0.99, except the 6 taper, which tops out at
  // 0.71.
  const std::vector<Case> cases = {
      {"15", potTaper15, 0, 0},
      {"15", potTaper15, 1, 1},
      {"15", potTaper15, 0.5f, (std::sqrt(15.0f) - 1) / 14},
      {"15 limited", potTaper15Limited, 0, 0.01f},
      {"15 limited", potTaper15Limited, 1, 0.99f},
      {"30", potTaper30, 1, 1},
      {"30", potTaper30, 0.5f, (std::sqrt(30.0f) - 1) / 29},
      {"30 limited", potTaper30Limited, 0, 0.01f},
      {"30 limited", potTaper30Limited, 1, 0.99f},
      {"70 limited", potTaper70Limited, 0, 0.01f},
      {"70 limited", potTaper70Limited, 1, 0.99f},
      {"6 limited", potTaper6Limited, 0, 0.01f},
      {"6 limited", potTaper6Limited, 1, 0.71f},
      {"linear limited", potLinearLimited, 0, 0.01f},
      {"linear limited", potLinearLimited, 0.5f, 0.5f},
      {"linear limited", potLinearLimited, 1, 0.99f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.taper(c.x), c.expected, 1e-6f) << c.name << " at " << c.x;
  EXPECT_NEAR(potTaper15(0.5f), 0.2052f, 1e-4f);
}

// A frame effect that scales left by 2 and right by -1.
class ScaleEffect : public DspEffect {
 public:
  void reset() override {}
  float setParameterNormalised(int32_t, float, int32_t) override { return 0; }
  float setParameter(int32_t, float, int32_t) override { return 0; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override {
    // Different factors per channel reveal swapped channels, and scaling by 2 or -1 is exact in
    // float, so the test can compare with EXPECT_EQ.
    for (int i = 0; i < 16; ++i) out[0][i] = 2 * in[0][i], out[1][i] = -in[1][i];
    ++frames;
  }
  int frames = 0;
};

TEST(EffectBlockAdapter, wholeFramesDirectOtherBlocksOneFrameLate) {
  ScaleEffect fx;
  EffectBlockAdapter a(&fx);
  const auto l = testsupport::noise(4096, 1.0f, 1), r = testsupport::noise(4096, 1.0f, 2);
  std::vector<float> ol(4096), orr(4096);
  // 64-sample blocks: no latency.
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  a.process(out, in, 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(ol[i], 2 * l[i]);
    EXPECT_EQ(orr[i], -r[i]);
  }
  EXPECT_EQ(a.latency(), 0);
  // Odd blocks from here on: the stream continues one frame (16 samples) late.
  int pos = 64;
  // The 7 breaks the frame grid. The later block of 16 is a whole frame but must stay late as
  // well, or the stream would skip 16 samples.
  for (int n : {7, 1, 33, 100, 15, 16, 1000, 3}) {
    const float* i2[2] = {l.data() + pos, r.data() + pos};
    float* o2[2] = {ol.data() + pos, orr.data() + pos};
    a.process(o2, i2, n);
    pos += n;
  }
  EXPECT_EQ(a.latency(), 16);
  for (int i = 64; i < 80; ++i) EXPECT_EQ(ol[i], 0.0f) << i;  // the one-frame gap
  for (int i = 80; i < pos; ++i) {
    ASSERT_EQ(ol[i], 2 * l[i - 16]) << i;
    ASSERT_EQ(orr[i], -r[i - 16]) << i;
  }
  // Processing allocates nothing.
  testsupport::AllocationScope scope;
  const float* i3[2] = {l.data(), r.data()};
  float* o3[2] = {ol.data(), orr.data()};
  // 300 is 18 frames and 12 samples over, so this covers the path that holds a partial frame
  // between calls.
  a.process(o3, i3, 300);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
