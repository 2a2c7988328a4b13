#include "editor/editor_displays.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/controls/editor_views.h"

namespace {

TEST(MeterBallistics, PeaksSilenceAndFall) {
  struct Case {
    float peak, current;
    bool hasPrevious;
    uint32_t previous, now;
    float level;
    bool clipped;
  };
  const Case cases[] = {
      {0.00001f, -5.0f, false, 0, 0, -10000.0f, false},   // the floor is silence
      {1.0f, -50.0f, true, 10, 20, 0.0f, false},           // full scale does not clip
      {1.001f, -50.0f, true, 10, 20, 20.0f * std::log10(1.001f), true},
      {0.1f, -5.0f, true, 10, 20, -20.0f, false},          // a peak jumps down at once
      {0.0f, -20.0f, true, 1000, 1100, -32.0f, false},     // 0.12 dB per millisecond
      {0.0f, -20.0f, true, 1000, 1000, -20.0f, false},     // no time passed
      {0.0f, -20.0f, true, 0xFFFFFFF0u, 0x4u, -22.4f, false},  // the tick count wrapped
      {0.0f, -9999.0f, true, 0, 1000, -10000.0f, false},   // never below silence
      {0.0f, -10001.0f, true, 0, 10, -10000.0f, false},
  };
  for (const Case& c : cases) {
    const MeterStep s = nextMeterLevel(c.peak, c.current, c.hasPrevious, c.previous, c.now);
    EXPECT_NEAR(s.level, c.level, 1e-3) << c.peak << " " << c.current;
    EXPECT_EQ(s.clipped, c.clipped) << c.peak;
  }
}

TEST(MeterBallistics, FallReachesTheLowestFrame) {
  // The stereo strip: -60..0 dB over its frames of 18 pixels.
  VSTGUI::LevelIndicator meter(VSTGUI::CRect(0, 0, 10, 18), nullptr, -60.0f, 0.0f, 21, 18);
  meter.setValue(-20.0f);
  EXPECT_EQ(meter.getFrameOffset(), 13 * 18);  // 40 / 60 * 20 + 0.5 = 13.8, truncated
  const MeterStep s = nextMeterLevel(0.0f, meter.getValue(), true, 0, 500);
  meter.setValue(s.level);
  EXPECT_FLOAT_EQ(meter.getValue(), -80.0f);
  EXPECT_EQ(meter.getFrameOffset(), 0);
  meter.setValue(0.5f);
  EXPECT_EQ(meter.getFrameOffset(), 20 * 18);
}

TEST(EffectImages, TooltipsPerGroup) {
  // Compressor (group 8), EQ (1), Limiter (8), Compressor again, LPF/HPF (1).
  const auto images = effectGroupImages({6, 2, 7, 6, 3});
  EXPECT_TRUE(images[8].used);
  EXPECT_EQ(images[8].tooltip, "Compressor, Limiter");
  EXPECT_EQ(images[1].tooltip, "EQ, LPF/HPF");
  int used = 0;
  for (const auto& i : images) used += i.used;
  EXPECT_EQ(used, 2);
  // Group 23 (no category) has no image.
  for (const auto& i : effectGroupImages({0})) EXPECT_FALSE(i.used);
}

}  // namespace
