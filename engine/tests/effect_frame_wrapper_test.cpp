/*
 * Runs the wrapper around a small linear effect whose output can be computed sample by sample. A
 * driver feeds position-coded signals in blocks of chosen lengths and joins the outputs, so each
 * test compares one continuous stream with a formula. The wrapper keeps state between blocks: one
 * length that is not a multiple of 16 adds a 16-sample lag that lasts until reset.
 */
#include "engine/effect_frame_wrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// out0 = in0 / 2 + 1, out1 = in1 / 2 + side chain 0: the constant shows the response to
// silence and the side chain shows the channel routing.
class HalfPlusOne : public DspEffect {
 public:
  void reset() override { ++resets; }
  int32_t getInfo(DspEffectInfo* info) override {
    info->latency = 5;
    return 1;
  }
  // The two setters scale in opposite directions, so a call forwarded to the wrong one gives a
  // different number.
  float setParameterNormalised(int32_t, float x, int32_t) override { return x * 10.0f; }
  float setParameter(int32_t, float v, int32_t) override { return v / 10.0f; }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t side) override {
    for (int i = 0; i < 16; ++i) {
      out[0].data[i] = in[0].data[i] * 0.5f + 1.0f;
      out[1].data[i] = in[1].data[i] * 0.5f + (side > 0 ? in[2].data[i] : 0.0f);
    }
  }
  int resets = 0;
};

// Starts at 1, not 0, so the first real sample differs from the silence before it.
float ramp(int n) { return n < 0 ? 0.0f : static_cast<float>(n % 1000 + 1); }
float side(int n) { return n < 0 ? 0.0f : static_cast<float>(-(n % 77)); }

struct Output {
  std::vector<float> left, right;
};

// Positions restart at 0 on each call, while the wrapper keeps its state from earlier calls.
Output drive(EffectFrameWrapper& w, const std::vector<int>& blocks) {
  Output r;
  int pos = 0;
  for (int len : blocks) {
    // Outputs start at -9 so that a sample the wrapper leaves unwritten fails the comparison.
    std::vector<float> a(len), b(len), s(len), o0(len, -9.f), o1(len, -9.f);
    for (int i = 0; i < len; ++i) {
      a[i] = ramp(pos + i);
      b[i] = 2.0f * ramp(pos + i);
      s[i] = side(pos + i);
    }
    const float* in[3] = {a.data(), b.data(), s.data()};
    float* out[2] = {o0.data(), o1.data()};
    w.process(out, in, len);
    r.left.insert(r.left.end(), o0.begin(), o0.end());
    r.right.insert(r.right.end(), o1.begin(), o1.end());
    pos += len;
  }
  return r;
}

TEST(EffectFrameWrapper, OutputLagsByOneFrameOnlyOffTheFramedPath) {
  struct Case {
    const char* name;
    std::vector<int> blocks;
    int delay;
  } cases[] = {
      {"64s", std::vector<int>(8, 64), 0},
      {"100_then_64s", {100, 64, 64, 64, 64}, 16},
      {"10s", std::vector<int>(40, 10), 16},
      {"mixed", {7, 16, 33, 16, 100, 1, 243, 64}, 16},
      {"over_fifo", {17, 30000, 9}, 16},
      {"framed_long", {32000}, 0},
  };
  for (const Case& c : cases) {
    for (int sides : {0, 1}) {
      EffectFrameWrapper w(new HalfPlusOne);
      w.setSampleRate(48000.0f, 2, 2);
      w.setSideChainCount(sides);
      const Output r = drive(w, c.blocks);
      for (size_t n = 0; n < r.left.size(); ++n) {
        // Negative k is the lag's lead-in, where the effect hears silence. With delay 16, left
        // sample 0 is 1.0 and sample 16 is 1 * 0.5 + 1 = 1.5.
        const int k = static_cast<int>(n) - c.delay;
        const float l = ramp(k) * 0.5f + 1.0f;
        const float rr = 2.0f * ramp(k) * 0.5f + (sides ? side(k) : 0.0f);
        ASSERT_NEAR(r.left[n], l, 1e-4) << c.name << " left sample " << n;
        ASSERT_NEAR(r.right[n], rr, 1e-4) << c.name << " right sample " << n << " sides " << sides;
      }
      EXPECT_EQ(w.latency(64), 5 + c.delay) << c.name;
      // 10 is not a multiple of 16, so this answer includes the lag even when all blocks so far
      // were framed.
      EXPECT_EQ(w.latency(10), 5 + 16) << c.name;
    }
  }
}

TEST(EffectFrameWrapper, ResetReturnsToTheFramedPath) {
  auto* fx = new HalfPlusOne;
  EffectFrameWrapper w(fx);
  drive(w, {10, 3});
  EXPECT_EQ(w.latency(64), 21);
  w.reset();
  EXPECT_EQ(fx->resets, 1);
  EXPECT_EQ(w.latency(64), 5);
  const Output r = drive(w, {64});
  EXPECT_NEAR(r.left[0], ramp(0) * 0.5f + 1.0f, 1e-4);  // nothing from before the reset
  EXPECT_FLOAT_EQ(w.setParameterNormalised(0, 0.5f, 0), 5.0f);
  EXPECT_FLOAT_EQ(w.setParameter(0, 5.0f, 0), 0.5f);
}

// The effect turns silence into 1.0 on the left, so exact zeros show that its output is not used.
TEST(EffectFrameWrapper, NoInputsGiveSilence) {
  EffectFrameWrapper w(new HalfPlusOne);
  w.setSampleRate(44100.0f, 0, 2);
  const Output r = drive(w, {10, 64});
  for (size_t n = 0; n < r.left.size(); ++n) {
    ASSERT_EQ(r.left[n], 0.0f) << n;
    ASSERT_EQ(r.right[n], 0.0f) << n;
  }
}

}  // namespace
