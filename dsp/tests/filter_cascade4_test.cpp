/*
 * Checks the four-lane filter cascades and the windowed FIR against plainer references: sections
 * run one after another, one channel at a time, or a convolution written out as a sum. An impulse
 * or seeded noise passes through in frames of 16 samples, so filter state has to carry from one
 * frame to the next. The cascades deliver their output three samples late, and comparisons with
 * serial filters shift by that amount. The pair forms run beside twin objects given equal settings
 * and input, and have to match them bit for bit.
 */
#include "dsp/filter_cascade4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/cpu_features.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

constexpr double kFs = 44100.0;
using Lanes4 = cascade_detail::Lanes;

// Feeds a unit impulse followed by zeros through processFrame and returns the joined output. The
// filter state lives in whatever the callable refers to, so a clean response needs a fresh or
// reset filter.
template <typename F>
std::vector<float> frameImpulseResponse(F&& processFrame, int frames = 256) {
  std::vector<float> ir(frames * kFrameSize, 0.0f);
  ir[0] = 1.0f;
  for (int f = 0; f < frames; ++f) {
    AlignedBlock16 b;
    b.load(&ir[f * kFrameSize]);
    processFrame(b);
    // The vector serves as both input and output: frame f is already loaded, and the later frames
    // still hold their zeros.
    for (int i = 0; i < kFrameSize; ++i) ir[f * kFrameSize + i] = b[i];
  }
  return ir;
}

std::vector<Biquad> fourSections() {
  std::vector<Biquad> s(4);
  s[0].setPeak(6, 1000, 1);
  s[1].setLowpass(8000, 0.9f);
  s[2].setHighShelf(-4, 3000, 0.7f, 0.7f);
  s[3].setHighpass(80, 1.2f);
  return s;
}

// The lanes advance together, so a lane takes what its neighbour produced one sample earlier.
// Three handovers between four lanes move the impulse from sample 0 to sample 3.
TEST(BiquadCascade4, identityLanesDelayByThreeSamples) {
  BiquadCascade4 c;
  for (int i = 0; i < 4; ++i) c.setStageIdentity(i);
  const auto ir = frameImpulseResponse([&](AlignedBlock16& b) { c.process(b); }, 2);
  for (int n = 0; n < 32; ++n) EXPECT_EQ(ir[n], n == 3 ? 1.0f : 0.0f) << n;
}

TEST(BiquadCascade4, equalsSectionsInLaneOrderThreeSamplesLate) {
  const auto sections = fourSections();
  BiquadCascade4 c;
  for (int i = 0; i < 4; ++i) c.setStage(i, sections[i]);
  const auto ir = frameImpulseResponse([&](AlignedBlock16& b) { c.process(b); }, 2048);
  // Reference: lane 3 first, then 2, 1, 0, on the impulse (1e-5: the resonant sections
  // amplify float rounding, and the cascade sums its terms in another order).
  auto serial = sections;
  // Processing changes filter state, so the loop works on the mutable copy and leaves sections
  // untouched for the magnitude check below.
  const auto ref = frameImpulseResponse([&](AlignedBlock16& b) {
    for (int i = 3; i >= 0; --i) serial[i].processInPlace(b);
  }, 2048);
  // The cascade's output for the last three reference samples would fall in the next frame, so
  // they have no partner here.
  for (size_t n = 0; n + 3 < ir.size(); ++n) ASSERT_NEAR(ir[n + 3], ref[n], 1e-5f) << n;
  for (int n = 0; n < 3; ++n) EXPECT_EQ(ir[n], 0.0f);
  // Magnitude response is the product of the four sections' responses.
  // Measured from each section's own impulse response (the float magnitudeAt formula
  // loses precision far below the corners).
  std::vector<std::vector<float>> single;
  // Taking s by value gives the section its own state, which then lasts across all 2048 frames of
  // its response.
  for (auto s : sections) single.push_back(frameImpulseResponse([&](AlignedBlock16& b) { s.processInPlace(b); }, 2048));
  for (double hz : {40.0, 500.0, 1000.0, 4000.0, 12000.0}) {
    double want = 0;
    // Responses in series multiply, so their decibel values add.
    for (const auto& h : single) want += testsupport::magnitudeDbAt(h, hz, kFs);
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, kFs), want, 0.01) << hz;
  }
}

// The lanes are in series, so zeroing one has to silence the output wherever it sits. In the
// second half, identity lanes surround an inverter and a one-pole, which leaves the negated
// one-pole response three samples late.
TEST(BiquadCascade4, zeroLaneSilencesAndInvertedLaneNegates) {
  for (int lane = 0; lane < 4; ++lane) {
    BiquadCascade4 c;
    const auto s = fourSections();
    for (int i = 0; i < 4; ++i) c.setStage(i, s[i]);
    c.setStageZero(lane);
    const auto ir = frameImpulseResponse([&](AlignedBlock16& b) { c.process(b); }, 8);
    EXPECT_EQ(testsupport::peak(ir), 0.0) << "lane " << lane;
  }
  BiquadCascade4 inv;
  for (int i = 0; i < 4; ++i) inv.setStageIdentity(i);
  inv.setStageInverted(1);
  OnePole lp;
  lp.setLowpass(2000);
  inv.setStageFirstOrder(2, lp);
  // The copy is taken before any processing, so the reference starts from the same state as the
  // lane.
  auto ref = lp;
  const auto ir = frameImpulseResponse([&](AlignedBlock16& b) { inv.process(b); }, 8);
  const auto want = frameImpulseResponse([&](AlignedBlock16& b) { ref.processInPlace(b); }, 8);
  for (int n = 0; n + 3 < 128; ++n) ASSERT_NEAR(ir[n + 3], -want[n], 1e-7f) << n;
}

// The frame of ones leaves energy in the sections and samples in the pipeline. After the reset, a
// silent frame has to come out exactly zero, since any leftover would ring into it.
TEST(BiquadCascade4, resetClearsState) {
  BiquadCascade4 c;
  const auto s = fourSections();
  for (int i = 0; i < 4; ++i) c.setStage(i, s[i]);
  AlignedBlock16 b;
  b.fill(1);
  c.process(b);
  c.reset();
  b.clear();
  c.process(b);
  EXPECT_EQ(b.peak(), 0.0f);
}

TEST(OnePoleCascade4, fourEqualLowpassesGiveTheFourthPower) {
  OnePole lp;
  lp.setLowpass(1500);
  OnePoleCascade4 c;
  for (int i = 0; i < 4; ++i) c.setStage(i, lp);
  const auto ir = frameImpulseResponse([&](AlignedBlock16& b) { c.process(b); });
  // Four equal stages raise the magnitude to the fourth power, which is four times the decibel
  // value of one stage.
  for (double hz : {100.0, 1500.0, 6000.0, 15000.0})
    EXPECT_NEAR(testsupport::magnitudeDbAt(ir, hz, kFs), 4 * testsupport::toDb(lp.magnitudeAt(float(hz))), 0.01) << hz;
  EXPECT_EQ(ir[0], 0.0f);
  EXPECT_EQ(ir[2], 0.0f);
  EXPECT_NE(ir[3], 0.0f);  // three-sample pipeline delay
  c.reset();
  AlignedBlock16 z;
  z.clear();
  c.process(z);
  EXPECT_EQ(z.peak(), 0.0f);
}

// The pair forms against process() one cascade at a time: different designs and states
// per channel, several frames, compared bit for bit (the outputs and the state left).
TEST(FilterCascades, pairFormsEqualOneCascadeAtATime) {
  const std::vector<Biquad> s = fourSections();
  // Objects 0 and 1 run as the pair; 2 and 3 are their twins, run alone. Channel c is therefore
  // compared with object c + 2.
  BiquadCascade4 b[4];
  OnePoleCascade4 o[4];
  for (int i = 0; i < 4; ++i) {
    b[0].setStage(i, s[i]);
    b[2].setStage(i, s[i]);
    // Channel 1 gets the same sections in reverse lane order, so coefficients or state mixed up
    // between the channels would change the output.
    b[1].setStage(3 - i, s[i]);
    b[3].setStage(3 - i, s[i]);
    OnePole p;
    p.setHighpass(40.0f * static_cast<float>(i + 1));
    o[0].setStage(i, p);
    o[2].setStage(i, p);
    p.setLowpass(2000.0f * static_cast<float>(i + 1));
    o[1].setStage(i, p);
    o[3].setStage(i, p);
  }
  const auto left = testsupport::noise(16 * 40, 0.5f, 1), right = testsupport::noise(16 * 40, 0.5f, 2);
  for (int f = 0; f < 40; ++f) {
    float pair[2][2][16], alone[2][2][16];  // [biquad, one-pole][channel][sample]
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 16; ++i) {
        pair[k][0][i] = alone[k][0][i] = left[f * 16 + i];
        pair[k][1][i] = alone[k][1][i] = right[f * 16 + i];
      }
    BiquadCascade4::processPair(b[0], pair[0][0], b[1], pair[0][1]);
    b[2].process(alone[0][0]);
    b[3].process(alone[0][1]);
    OnePoleCascade4::processPair(o[0], pair[1][0], o[1], pair[1][1]);
    o[2].process(alone[1][0]);
    o[3].process(alone[1][1]);
    ASSERT_EQ(0, std::memcmp(pair, alone, sizeof pair)) << "frame " << f;
  }
  for (int c = 0; c < 2; ++c) {
    // Equal output so far does not prove equal state, so the four lanes left behind are compared
    // too.
    EXPECT_EQ(0, std::memcmp(&b[c].y1, &b[c + 2].y1, sizeof(Lanes4))) << "biquad state, channel " << c;
    EXPECT_EQ(0, std::memcmp(&o[c].stageOut, &o[c + 2].stageOut, sizeof(Lanes4))) << "one-pole state, channel " << c;
  }
}

// The cascade pair with a biquad after each cascade and a gain, on the baseline kernel and
// on the wide one where the processor has it, against one cascade, the biquad's own frame
// loop and the scaling at a time: bit for bit, outputs and the state left.
TEST(FilterCascades, pairThenBiquadEqualsOneChannelAtATime) {
  const std::vector<Biquad> s = fourSections();
  Biquad fifth[2];
  fifth[0].setPeak(5, 9000, 2);
  fifth[1].setLowShelf(-3, 200, 0.8f, 0.8f);
  for (bool wide : {false, true}) {
    // The wide kernel needs AVX2 and FMA instructions, which a processor without them cannot
    // execute, so that pass is skipped there.
    if (wide && !cpu::hasAvx2Fma()) continue;
    // The objects are built anew in each pass, so both kernels start from cleared state and face
    // the same reference.
    BiquadCascade4 b[4];
    Biquad t[4] = {fifth[0], fifth[1], fifth[0], fifth[1]};
    for (int i = 0; i < 4; ++i) {
      b[0].setStage(i, s[i]);
      b[2].setStage(i, s[i]);
      b[1].setStage(3 - i, s[i]);
      b[3].setStage(3 - i, s[i]);
    }
    const float gains[2] = {0.7f, -1.3f};
    const auto left = testsupport::noise(16 * 40, 0.5f, 1), right = testsupport::noise(16 * 40, 0.5f, 2);
    for (int f = 0; f < 40; ++f) {
      float pair[2][16], alone[2][16];
      for (int i = 0; i < 16; ++i) {
        pair[0][i] = alone[0][i] = left[f * 16 + i];
        pair[1][i] = alone[1][i] = right[f * 16 + i];
      }
      BiquadCascade4::processPairThenBiquad(b[0], pair[0], t[0], gains[0], b[1], pair[1], t[1], gains[1], wide);
      for (int c = 0; c < 2; ++c) {
        b[2 + c].process(alone[c]);
        t[2 + c].processInPlace(alone[c]);
        // The gain comes after the biquad, so the biquad's stored outputs stay unscaled. Scaling
        // earlier would make the state comparison below fail.
        for (float& v : alone[c]) v *= gains[c];
      }
      ASSERT_EQ(0, std::memcmp(pair, alone, sizeof pair)) << "frame " << f << (wide ? ", wide" : "");
    }
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(0, std::memcmp(&b[c].y1, &b[c + 2].y1, sizeof(Lanes4))) << "cascade state, channel " << c;
      const float kept[4] = {t[c].x1, t[c].x2, t[c].y1, t[c].y2}, want[4] = {t[c + 2].x1, t[c + 2].x2, t[c + 2].y1, t[c + 2].y2};
      EXPECT_EQ(0, std::memcmp(kept, want, sizeof kept)) << "biquad state, channel " << c;
    }
  }
}

// A single 1 at index delay turns the filter into a pure delay. Multiplying by 0 and 1 does not
// round, so the output is compared exactly.
TEST(WindowedFir, unitAndDelayedUnitCoefficients) {
  const auto x = testsupport::noise(64, 1.0f, 3);
  for (int delay : {0, 1, 5}) {
    WindowedFir fir;
    std::vector<float> c(16, 0.0f);
    c[delay] = 1.0f;
    fir.setCoefficients(16, c.data());
    std::vector<float> y(64);
    // The input history has to survive between calls: with a delay of 5, y[16] in the second frame
    // is x[11] from the first.
    for (int f = 0; f < 4; ++f) fir.process(&y[16 * f], &x[16 * f]);
    for (int n = 0; n < 64; ++n) EXPECT_EQ(y[n], n >= delay ? x[n - delay] : 0.0f) << delay << " " << n;
  }
}

TEST(WindowedFir, convolutionForStoredExternalAndCrossfadedCoefficients) {
  const int len = 40;  // a new length reallocates and rebuilds the window
  std::vector<float> h(len);
  for (int i = 0; i < len; ++i) h[i] = std::sin(0.3f * i) / (1.0f + i);
  const auto x = testsupport::noise(16 * 6, 1.0f, 11);
  WindowedFir a, b, c;
  a.setCoefficients(len, h.data());
  b.setCoefficients(len, h.data());
  c.setCoefficients(len, h.data());
  ASSERT_EQ(a.length, len);
  std::vector<float> ya(x.size()), yb(x.size()), yc(x.size());
  for (size_t f = 0; f < x.size() / 16; ++f) {
    a.process(&ya[16 * f], &x[16 * f]);
    b.processWith(&yb[16 * f], &x[16 * f], h.data());
    // The same pointer is passed as old and new coefficients, so the fade between them has no
    // effect and only the window remains visible.
    c.processCrossfade(&yc[16 * f], &x[16 * f], c.coefficients, c.coefficients);
  }
  for (size_t n = 0; n < x.size(); ++n) {
    double want = 0;
    // Input before sample 0 counts as zero, so the sum stops at m = n until the history is full.
    for (int m = 0; m < len && m <= int(n); ++m) want += double(h[m]) * x[n - m];
    ASSERT_NEAR(ya[n], want, 1e-5) << n;
    ASSERT_NEAR(yb[n], want, 1e-5) << n;
  }
  // Window: raised-cosine taper over the first and last quarter, ones inside.
  const int q = len / 4;
  // For length 40, q is 10. At j = 0 the weight is 1, at indices 9 and 30; at j = 9 it is about
  // 0.024, at the outer indices 0 and 39. The comparison is exact, so the shortened pi has to
  // match the one used to build the window.
  for (int j = 0; j < q; ++j) {
    const float w = 0.5f * (1 + std::cos(3.1415f * j / q));
    EXPECT_EQ(c.window[q - 1 - j], w) << j;
    EXPECT_EQ(c.window[3 * q + j], w) << j;
  }
  EXPECT_EQ(c.window[q], 1.0f);
  EXPECT_EQ(c.window[3 * q - 1], 1.0f);
  // With equal old and new coefficients the crossfade filters with coefficients x window.
  std::vector<float> hw(len);
  // The window runs opposite to the coefficients: coefficient 0 meets the last entry. At this
  // length the window is symmetric, index 9 equalling index 30.
  for (int i = 0; i < len; ++i) hw[i] = h[i] * c.window[len - 1 - i];
  for (size_t n = 0; n < x.size(); ++n) {
    double want = 0;
    for (int m = 0; m < len && m <= int(n); ++m) want += double(hw[m]) * x[n - m];
    ASSERT_NEAR(yc[n], want, 1e-5) << n;
  }
  // The window exists from construction, so the first length can crossfade too.
  WindowedFir fresh;
  EXPECT_EQ(fresh.window[8], 1.0f);
  fresh.clear();
  // A length of zero is accepted and leaves the filter with 16 coefficients.
  fresh.setCoefficients(0, h.data());
  EXPECT_EQ(fresh.length, 16);
}

TEST(FilterCascades, processingAllocatesNothing) {
  BiquadCascade4 b;
  OnePoleCascade4 p;
  WindowedFir fir;
  AlignedBlock16 f, g;
  f.fill(2);
  // The scope opens after construction, so memory taken by the constructors is not counted.
  testsupport::AllocationScope scope;
  b.process(f);
  p.process(f);
  fir.process(g, f);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
