#include "dsp/cubic_glide.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/signals.h"

namespace {

// The four-lane reads give the line's own gliding cubic reads bit for bit: across the
// buffer's wrap, gliding both ways, fixed, from zero delay and clamped past the history,
// for both shifts and both the writing and the adding form.
TEST(CubicGlide, equalsTheLinesGlidingCubicReadsBitForBit) {
  DelayLine line(256, false);
  line.clear();
  const auto x = testsupport::noise(16 * 100, 0.8f, 5u);
  const struct {
    float startDelay, targetDelay;
  } cases[] = {{10.0f, 3.75f}, {40.5f, 72.25f}, {100.25f, 90.0f}, {33.0f, 33.0f}, {0.0f, 5.5f}, {20.0f, 1e6f}};
  for (int f = 0; f < 100; ++f) {
    AlignedBlock16 in;
    in.load(x.data() + 16 * f);
    line.writeFrame(in);
    if (f < 20) continue;  // a full history first
    for (const auto& c : cases) {
      for (int shift : {12, 16}) {
        const int32_t start = static_cast<int32_t>(c.startDelay * static_cast<float>(1 << shift));
        AlignedBlock16 a, b;
        a.load(x.data() + 16 * (99 - f));
        b.copyFrom(a);
        int32_t endA, endB;
        if (shift == 12) {
          endA = line.readModulated12(a, start, c.targetDelay, 0.7f);
          endB = glideCubic<12, false>(line, b.data, start, c.targetDelay, 0.7f);
        } else {
          endA = line.readModulated16(a, start, c.targetDelay, 0.7f);
          endB = glideCubic<16, true>(line, b.data, start, c.targetDelay, 0.7f);
        }
        ASSERT_EQ(endA, endB) << "frame " << f << ", shift " << shift << ", to " << c.targetDelay;
        ASSERT_EQ(0, std::memcmp(a.data, b.data, sizeof(float) * kFrameSize))
            << "frame " << f << ", shift " << shift << ", to " << c.targetDelay;
      }
    }
  }
}

}  // namespace
