// The four-lane soft clip against the per-sample curve it stands for, bit for bit: the
// general form on any curve, the mirrored form on the symmetric ones, over a sweep across
// knees and ends and the values that trip sign handling (signed zeros, the knee and end
// points themselves, infinities, a NaN).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/soft_clip_quads.h"
#include "dsp/waveshaper.h"

#if defined(__SSE2__)
namespace {

uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

struct Curve {
  const char* name;
  float a, b, c, d;
  bool symmetric;
};

const Curve kCurves[] = {
    {"compressor's clip 4 / 0.3", 4.0f, -4.0f, 0.3f, -0.3f, true},
    {"unit clip 1 / 0.5", 1.0f, -1.0f, 0.5f, -0.5f, true},
    {"lopsided 0.8 / -0.6", 0.8f, -0.6f, 0.4f, -0.2f, false},
};

std::vector<float> probes(const Waveshaper& s) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> x = {0.0f, -0.0f, s.upperKnee, s.lowerKnee, s.upperEnd, s.lowerEnd, inf, -inf,
                          std::numeric_limits<float>::quiet_NaN(), 1e-30f, -1e-30f};
  for (int i = -2000; i <= 2000; ++i) x.push_back(static_cast<float>(i) * 0.005f);
  while (x.size() % 4) x.push_back(0.25f);
  return x;
}

TEST(SoftClipQuads, EqualTheCurveBitForBit) {
  for (const Curve& c : kCurves) {
    Waveshaper s;
    s.configure(1, c.a, c.b, c.c, c.d);
    const SoftClipQuads clip(s);
    EXPECT_EQ(clip.symmetric, c.symmetric) << c.name;
    const auto x = probes(s);
    for (size_t i = 0; i < x.size(); i += 4) {
      alignas(16) float general[4], mirrored[4];
      _mm_store_ps(general, clip(_mm_loadu_ps(&x[i])));
      _mm_store_ps(mirrored, clip.odd(_mm_loadu_ps(&x[i])));
      for (int k = 0; k < 4; ++k) {
        const float expected = SoftClipper::shape(s, x[i + k]);
        EXPECT_EQ(bitsOf(general[k]), bitsOf(expected)) << c.name << " at " << x[i + k];
        if (c.symmetric) {
          EXPECT_EQ(bitsOf(mirrored[k]), bitsOf(expected)) << c.name << " (mirrored) at " << x[i + k];
        }
      }
    }
  }
}

}  // namespace
#endif
