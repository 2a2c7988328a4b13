/*
 * Checks the four resampling kernels on their own against hand-derived values, then the Resampler
 * entry points that choose between them. The ratio and position carry the state from call to call,
 * and processLinear adds a short history of past input. The tests call computeConsumed16 before
 * each processLinear, and the streaming ones use its result to place or advance the input. Exact
 * comparison, NaN padding and ramps make a wrong kernel, an overread or a lost sample visible.
 */
#include "dsp/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using Kernel = void (*)(Resampler&, float*, const float*, int);

struct KernelCase {
  const char* name;
  Kernel kernel;
  float ratio;
};

TEST(Resampler, constantStaysConstantThroughEveryKernel) {
  // Tap sums: 1 exactly for cubic and linear, 0.2037347 x 2 + 0.5926 = 1.0000694 for the
  // smoothed kernel and 0.24649934 x 2 + 0.507 = 0.9999987 for the smoothed-double one.
  const std::vector<KernelCase> cases = {
      {"cubic", resampleCubic, 0.37f},          {"cubic", resampleCubic, 1.2f},
      {"linear", resampleLinear, 1.4f},         {"smoothed", resampleSmoothed, 1.7f},
      {"smoothed-double", resampleSmoothedDouble, 2.0f}, {"smoothed-double", resampleSmoothedDouble, 3.3f},
  };
  const std::vector<float> in(200, 0.7f);
  for (const auto& c : cases) {
    Resampler r;
    r.ratio = c.ratio;
    r.position = 0.3f;
    std::vector<float> out(16);
    c.kernel(r, out.data(), in.data(), 16);
    // The bound is relative: the smoothed kernel's tap sum is off by 6.94e-5, which 7.5e-5 just
    // covers with a little left for rounding.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i], 0.7f, 0.7f * 7.5e-5f) << c.name << " ratio " << c.ratio << " i " << i;
    // Whole samples must have been taken off the position: 0.3 + 16 x 0.37 = 6.22 has to come back
    // as a fraction.
    EXPECT_GE(r.position, 0.0f);
    EXPECT_LT(r.position, 1.0f);
  }
}

TEST(Resampler, kernelValuesAtFraction) {
  // Taps p0..p3 = 0, 1, 3, 2 at t = 0.25.
  const float in[8] = {0, 1, 3, 2, 0, 0, 0, 0};
  const float t = 0.25f;
  const float p0 = 0, p1 = 1, p2 = 3, p3 = 2;
  struct Case {
    const char* name;
    Kernel k;
    float expected;
  };
  // The two smoothed forms are a symmetric three-tap filter slid by t: at t = 0 it weights p0..p2,
  // at t = 1 the same weights sit on p1..p3. The linear case gives 1 + 2 x 0.25 = 1.5.
  const std::vector<Case> cases = {
      {"cubic", resampleCubic,
       ((((p3 - p0) * 0.5f + (p1 - p2) * 1.5f) * t + (p0 - 2.5f * p1 + 2 * p2 - 0.5f * p3)) * t + (p2 - p0) * 0.5f) * t + p1},
      {"linear", resampleLinear, p1 + (p2 - p1) * t},
      {"smoothed", resampleSmoothed,
       (0.2037347f - 0.2037347f * t) * p0 + (0.5926f - 0.38886529f * t) * p1 + (0.2037347f + 0.38886529f * t) * p2 +
           0.2037347f * t * p3},
      {"smoothed-double", resampleSmoothedDouble,
       (0.24649934f - 0.24649934f * t) * p0 + (0.507f - 0.26050067f * t) * p1 + (0.24649934f + 0.26050067f * t) * p2 +
           0.24649934f * t * p3},
  };
  for (const auto& c : cases) {
    Resampler r;
    r.ratio = 2.0f;
    r.position = t;
    float out;
    c.k(r, &out, in, 1);
    EXPECT_FLOAT_EQ(out, c.expected) << c.name;
  }
}

// Which kernel a call used, found by comparing with each kernel run alone.
std::string kernelUsed(float ratio, bool linearForm) {
  const auto x = testsupport::noise(200, 1.0f, 7);
  std::vector<float> in(x);
  Resampler r;
  r.setRatio(ratio);
  // Set after setRatio, which zeroes the position at a ratio of 1. At position 0 cubic and linear
  // would both return p1 there and could not be told apart.
  r.position = 0.4f;
  Resampler start = r;
  float out[16];
  if (linearForm) {
    // processLinear takes its first four samples from the history, so loading in[0..3] gives it
    // the same stream that the lone kernels read from x.
    r.history[0] = in[0], r.history[1] = in[1], r.history[2] = in[2], r.history[3] = in[3];
    start = r;
    r.computeConsumed16();
    r.processLinear(out, in.data(), 16);
  } else {
    r.process(out, in.data(), 16);
  }
  const std::pair<const char*, Kernel> kernels[] = {{"cubic", resampleCubic},
                                                    {"linear", resampleLinear},
                                                    {"smoothed", resampleSmoothed},
                                                    {"smoothed-double", resampleSmoothedDouble}};
  for (auto [name, k] : kernels) {
    Resampler probe = start;
    float ref[16];
    k(probe, ref, x.data(), 16);
    bool same = true;
    // Exact equality is intended: the same kernel from the same start state must give identical
    // floats, while noise input keeps the other kernels from matching.
    for (int i = 0; i < 16; ++i) same = same && ref[i] == out[i];
    if (same) return name;
  }
  return "none";
}

TEST(Resampler, kernelChoiceByRatio) {
  struct Case {
    float ratio;
    const char* process;
    const char* processLinear;
  };
  // The two entry points switch at different ratios: process stays cubic up to at least 1.25,
  // processLinear is already linear at 1.0 and smoothed at 1.4. From 1.7 on the listed choices
  // agree.
  const std::vector<Case> cases = {
      {0.8f, "cubic", "cubic"},         {1.0f, "cubic", "linear"},       {1.1f, "cubic", "linear"},
      {1.25f, "cubic", "linear"},       {1.4f, "linear", "smoothed"},    {1.5f, "linear", "smoothed"},
      {1.7f, "smoothed", "smoothed"},   {2.0f, "smoothed-double", "smoothed-double"},
      {4.5f, "smoothed-double", "smoothed-double"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kernelUsed(c.ratio, false), c.process) << "process, ratio " << c.ratio;
    EXPECT_EQ(kernelUsed(c.ratio, true), c.processLinear) << "processLinear, ratio " << c.ratio;
  }
}

TEST(Resampler, consumedAndPositionTrackTheRatio) {
  Resampler r;
  r.setRatio(1.5f);
  r.position = 0.25f;
  // The count is the whole part of position + 16 x ratio: 0.25 + 24 = 24.25 gives 24.
  EXPECT_EQ(r.computeConsumed16(), 24);
  ResamplePosition p;
  p.ratio = 0.3f;
  p.position = 0.9f;
  EXPECT_EQ(p.computeConsumed(16), 5);  // trunc(5.7)
  r.position = 0.5f;
  r.setRatio(1.0f);
  EXPECT_EQ(r.position, 0.0f);  // a unity ratio reads whole samples
  // Over many calls the stream advances by exactly ratio per output.
  const std::vector<float> ramp = [] {
    std::vector<float> v(2000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i);
    return v;
  }();
  Resampler lin;
  lin.setRatio(1.375f);
  int offset = 0;
  float out[16];
  for (int call = 0; call < 50; ++call) {
    // Ask before the kernel runs, because the kernel moves the position the count is based on.
    // Here 16 x 1.375 = 22 exactly, so the offset grows by 22 per call.
    const int used = lin.computeConsumed16();
    resampleLinear(lin, out, ramp.data() + offset, 16);
    offset += used;
  }
  // Output k of call c reads ramp at 1 + 1.375 (16 c + k) (the tap p[1] is one in).
  EXPECT_NEAR(out[15], 1.0f + 1.375f * (16 * 49 + 15), 2e-3f);
}

TEST(Resampler, ratioAboveBufferIsClampedAndReadsStayInside) {
  // 84 floats for 16 outputs: the largest ratio that fits is (84 - 4) / 16 = 5.
  std::vector<float> buf(84 + 64, std::numeric_limits<float>::quiet_NaN());
  for (int i = 0; i < 84; ++i) buf[i] = 0.5f;
  Resampler r;
  r.setInputCapacity(84, 16);
  r.setRatio(8.7f);
  EXPECT_EQ(r.ratio, 5.0f);
  r.setRatio(-3.0f);
  EXPECT_EQ(r.ratio, 0.0f);
  r.setRatio(std::nanf(""));
  EXPECT_EQ(r.ratio, 0.0f);
  for (float ratio : {5.0f, 9.0f, 40.0f}) {
    r.setRatio(5.0f);
    r.ratio = ratio;  // even a ratio written straight into the field never reads past 84
    // Close to the largest starting fraction: at ratio 5 the last output sits at 0.99 + 75 =
    // 75.99, and its four taps end at sample 78.
    r.position = 0.99f;
    float out[16];
    r.computeConsumed16();
    EXPECT_LE(r.consumed, 80) << ratio;
    r.processLinear(out, buf.data(), 16);
    for (int i = 0; i < 16; ++i) ASSERT_FALSE(std::isnan(out[i])) << "ratio " << ratio << " i " << i;
    // A NaN carried in the history would only be heard in the next call, so it is checked apart
    // from the output.
    for (float h : r.history) ASSERT_FALSE(std::isnan(h)) << ratio;
    r.process(out, buf.data(), 16);
    for (int i = 0; i < 16; ++i) ASSERT_FALSE(std::isnan(out[i])) << "ratio " << ratio << " i " << i;
  }
}

TEST(Resampler, processLinearCarriesHistoryAcrossCalls) {
  // A ramp fed in pieces comes out as one continuous ramp.
  Resampler r;
  r.setRatio(1.0f);
  std::vector<float> in(4 + 16 + 4);
  float next = 0.0f;
  float out[16];
  float last = -100;
  for (int call = 0; call < 5; ++call) {
    const int n = r.computeConsumed16();
    // Fresh samples go in behind the four slots that belong to the history.
    for (int i = 0; i < n; ++i) in[4 + i] = next++;
    r.processLinear(out, in.data(), 16);
    // The first call still reads the empty history; from then on the ramp is seamless,
    // three samples behind the input.
    if (call > 0) {
      EXPECT_FLOAT_EQ(out[0], last + 1.0f) << call;
      for (int i = 1; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], out[i - 1] + 1.0f) << call;
      // In call 1 the new input is 16..31 and the history 12..15. Output k reads one sample in, so
      // the outputs run from 13 to 28, and 28 = 32 - 4.
      EXPECT_FLOAT_EQ(out[15], next - 4.0f) << call;
    }
    last = out[15];
  }
}

TEST(Resampler, allocatesNothing) {
  std::vector<float> in(200, 0.1f);
  Resampler r;
  float out[16];
  // Opened after the input vector exists, so that its allocation is not counted.
  testsupport::AllocationScope scope;
  for (float ratio : {0.5f, 1.1f, 1.4f, 1.8f, 3.0f}) {
    r.setRatio(ratio);
    r.process(out, in.data(), 16);
    r.computeConsumed16();
    r.processLinear(out, in.data(), 16);
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
