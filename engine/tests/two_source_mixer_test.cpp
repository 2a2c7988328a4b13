/*
 * Checks the gains, parameter conversions, delays and allocation behaviour of TwoSourceMixer. The
 * mixer works in place: process takes a block pair for each source and leaves the mix in the first
 * pair, so source A has to be written again before every call. Gains glide towards their targets,
 * which is why the gain table is compared only after many frames of constant input.
 */
#include "engine/two_source_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

struct Frame2 {
  float l, r;
};

// Settled output for constant inputs (the gains glide 4 % per frame).
Frame2 settle(TwoSourceMixer& m, Frame2 a, Frame2 b) {
  AlignedBlock16 ab[2], bb[2];
  // After 600 frames the remaining gain error is 0.96^600, about 2e-11, far below the 1e-5
  // tolerance.
  for (int f = 0; f < 600; ++f) {
    for (int k = 0; k < 16; ++k) {
      ab[0][k] = a.l, ab[1][k] = a.r;
      bb[0][k] = b.l, bb[1][k] = b.r;
    }
    m.process(ab, bb);
  }
  // With mono output only the first block is read, and the right side is reported as 0 to match
  // the table.
  return {ab[0][15], m.channelsOut > 1 ? ab[1][15] : 0.0f};
}

// The default fade of 0.5 halves both sources. Pan keeps constant power with the centre at 1, so a
// hard-panned side gets sqrt(2): 0.5 * 1.4142. Width 0 gives both sides the mean, (1 + 0.25) / 2 =
// 0.625. Full scale drops the halving, so 1 + 1 gives 2.
TEST(TwoSourceMixer, gainsFollowLevelPanFadePhaseAndWidth) {
  const float s2 = std::sqrt(2.0f);
  struct Case {
    const char* name;
    int chA, chB, chOut;
    std::vector<std::pair<int, float>> natives;  // index, native value
    bool full;
    Frame2 a, b, expected;
  } cases[] = {
      {"defaults: half of A on both sides", 1, 1, 2, {}, false, {1, 0}, {0, 0}, {0.5f, 0.5f}},
      {"fade to A", 1, 1, 2, {{4, 0}}, false, {1, 0}, {4, 0}, {1, 1}},
      {"fade to B", 1, 1, 2, {{4, 100}}, false, {1, 0}, {4, 0}, {4, 4}},
      {"A +6 dB", 1, 1, 2, {{4, 0}, {0, 6}}, false, {1, 0}, {0, 0}, {1.9952623f, 1.9952623f}},
      {"A off", 1, 1, 2, {{4, 0}, {0, -36}}, false, {1, 0}, {0, 0}, {0.015848933f, 0.015848933f}},
      {"A inverted", 1, 1, 2, {{7, 1}}, false, {1, 0}, {0, 0}, {-0.5f, -0.5f}},
      {"A panned left", 1, 1, 2, {{1, -50}}, false, {1, 0}, {0, 0}, {0.5f * s2, 0}},
      {"B panned right", 1, 1, 2, {{3, 50}}, false, {0, 0}, {1, 0}, {0, 0.5f * s2}},
      {"stereo A, width 1", 2, 1, 2, {{4, 0}}, false, {1, 0.25f}, {0, 0}, {1, 0.25f}},
      {"stereo A, width 0 folds", 2, 1, 2, {{4, 0}, {5, 0}}, false, {1, 0.25f}, {0, 0}, {0.625f, 0.625f}},
      {"stereo A, width -1 swaps", 2, 1, 2, {{4, 0}, {5, -100}}, false, {1, 0.25f}, {0, 0}, {0.25f, 1}},
      {"full scale", 1, 1, 2, {}, true, {1, 0}, {1, 0}, {2, 2}},
      {"mono output sums a stereo source", 2, 1, 1, {{4, 0}}, false, {1, 0.25f}, {0, 0}, {0.625f, 0}},
      {"mono output, mono sources", 1, 1, 1, {}, false, {1, 0}, {3, 0}, {2, 0}},
  };
  for (const Case& c : cases) {
    TwoSourceMixer m;
    m.configure(44100, c.chA, c.chB, c.chOut);
    for (auto [i, v] : c.natives) m.setParameter(i, v, 0);
    m.setFullScale(c.full);
    const Frame2 y = settle(m, c.a, c.b);
    EXPECT_NEAR(y.l, c.expected.l, 1e-5f) << c.name << ", left";
    EXPECT_NEAR(y.r, c.expected.r, 1e-5f) << c.name << ", right";
  }
}

TEST(TwoSourceMixer, parameterConversionsAndStorage) {
  TwoSourceMixer m;
  EXPECT_FLOAT_EQ(m.setParameter(4, 25, 1), 0.25f);
  EXPECT_FLOAT_EQ(m.fade, 0.5f) << "convert-only changes nothing";
  // The width range is -100 to 100, so 0.75 of the way is 50, stored as 0.5.
  EXPECT_FLOAT_EQ(m.setParameterNormalised(5, 0.75f, 0), 50.0f);
  EXPECT_FLOAT_EQ(m.widthA, 0.5f);
  // The bottom of the normalised range stores a level of exactly zero, whereas the native value
  // -36 in the gain table still passes 10^(-36/20) = 0.0158.
  EXPECT_FLOAT_EQ(m.setParameterNormalised(0, 0.0f, 0), kDspOffValue);
  EXPECT_EQ(m.levelA, 0.0f);
  EXPECT_EQ(m.setParameter(11, 1, 0), 0.0f);
  struct Case {
    float seconds;
    int samples;
  } delays[] = {{0.001f, 48}, {0.00227f, 108}, {0.0f, 0}, {4e-8f, 0}, {1.0f, 108}};
  m.configure(48000, 1, 1, 2);
  for (const Case& c : delays) {
    m.setParameter(9, c.seconds, 0);
    EXPECT_EQ(m.delaySamplesA, c.samples) << c.seconds << " s";
  }
}

TEST(TwoSourceMixer, delaysEachSourceBySamples) {
  TwoSourceMixer m;
  m.configure(44100, 1, 1, 1);
  m.setParameter(9, 0.001f, 0);  // 44 samples
  m.extraDelayB = 100;
  std::vector<float> y;
  AlignedBlock16 a[2], b[2];
  for (int f = 0; f < 16; ++f) {
    a[0].clear();
    b[0].clear();
    if (f == 0) a[0][3] = 1.0f, b[0][5] = 1.0f;
    m.process(a, b);
    for (int k = 0; k < 16; ++k) y.push_back(a[0][k]);
  }
  for (size_t n = 0; n < y.size(); ++n) {
    // A's impulse at sample 3 comes out at 3 + 44 = 47 and B's at 5 + 100 = 105, each halved by
    // the default fade.
    const float expected = n == 47 || n == 105 ? 0.5f : 0.0f;
    ASSERT_FLOAT_EQ(y[n], expected) << "sample " << n;
  }
}

TEST(TwoSourceMixer, processingAllocatesNothing) {
  TwoSourceMixer m;
  m.configure(44100, 2, 2, 2);
  m.setParameter(10, 0.002f, 0);
  AlignedBlock16 a[2], b[2];
  a[0].clear(), a[1].clear(), b[0].clear(), b[1].clear();
  // Counting starts after configure and the delay setting, so only allocations made while
  // processing would show. The 2 ms delay on B keeps a delay line in use.
  testsupport::AllocationScope scope;
  for (int f = 0; f < 32; ++f) m.process(a, b);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
