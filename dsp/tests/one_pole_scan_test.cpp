// The four-at-a-time first-order section against the sample-by-sample recursion it
// replaces: the same output up to rounding, for poles near 1 (a DC blocker), near 0 and
// negative, single and paired, with the state carried from frame to frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/one_pole_scan.h"
#include "tests/support/signals.h"

namespace {

struct Design {
  const char* name;
  float b0, b1, a1;
};

const Design kDesigns[] = {
    {"dc blocker 5 Hz", 0.99967f, -0.99967f, 0.99935f},
    {"low-pass 1 kHz", 0.0614f, 0.0614f, 0.8772f},
    {"high-pass 10 kHz", 0.5f, -0.5f, 0.0f},
    {"negative pole", 0.3f, 0.2f, -0.6f},
};

OnePole section(const Design& d) {
  OnePole s;
  s.b0 = d.b0;
  s.b1 = d.b1;
  s.a1 = d.a1;
  return s;
}

TEST(OnePoleScan, MatchesTheSerialRecursionUpToRounding) {
  constexpr int kFrames = 400;
  const auto x0 = testsupport::noise(kFrames * kFrameSize, 0.8f, 3);
  const auto x1 = testsupport::noise(kFrames * kFrameSize, 0.8f, 4);
  for (const Design& d : kDesigns) {
    OnePole serial0 = section(d), serial1 = section(d), single = section(d), pair0 = section(d),
            pair1 = section(d);
    double worst = 0.0, peak = 0.0;
    AlignedBlock16 a, b, c;
    for (int f = 0; f < kFrames; ++f) {
      a.load(x0.data() + f * kFrameSize);
      b.load(x1.data() + f * kFrameSize);
      c.load(x0.data() + f * kFrameSize);
      onePoleScanFrame(single, c.data);
      onePoleScanFramePair(pair0, a.data, pair1, b.data);
      for (int i = 0; i < kFrameSize; ++i) {
        const float y0 = serial0.tick(x0[f * kFrameSize + i]);
        const float y1 = serial1.tick(x1[f * kFrameSize + i]);
        peak = std::max(peak, static_cast<double>(std::fabs(y0)));
        worst = std::max({worst, std::fabs(static_cast<double>(a[i]) - y0),
                          std::fabs(static_cast<double>(b[i]) - y1), std::fabs(static_cast<double>(c[i]) - y0)});
      }
    }
    // The paired form computes each section exactly as the single one does.
    EXPECT_EQ(single.y1, pair0.y1) << d.name;
    EXPECT_EQ(single.x1, x0.back()) << d.name;
    // Rounding differences decay with the pole's time constant (1,500 samples for the DC
    // blocker), so they add up to a few units in the sixth digit at most.
    EXPECT_LT(20.0 * std::log10(worst / peak + 1e-30), -100.0) << d.name << ": worst " << worst;
  }
}

TEST(OnePoleScan, StartsFromTheSectionsState) {
  OnePole serial = section(kDesigns[1]), scan = section(kDesigns[1]);
  serial.x1 = scan.x1 = 0.5f;
  serial.y1 = scan.y1 = -0.25f;
  AlignedBlock16 silence;
  onePoleScanFrame(scan, silence.data);
  for (int i = 0; i < kFrameSize; ++i) EXPECT_NEAR(silence[i], serial.tick(0.0f), 1e-7f) << i;
}

}  // namespace
