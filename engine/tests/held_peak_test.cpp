// The engine's meter peak and the dynamics effects' input peak are different types; both
// headers in one translation unit is the compile-time half of this test (the program as a
// whole must hold one definition of each name).

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/compression_curve.h"
#include "engine/dsp_engine.h"

namespace {

AlignedBlock16 frameWithPeak(float p) {
  AlignedBlock16 f;
  for (int i = 0; i < kFrameSize; ++i) f[i] = 0.0f;
  f[7] = -p;
  return f;
}

TEST(HeldPeak, engineAndDynamicsPeaksHoldAndClearOnRead) {
  HeldPeak engine;
  EXPECT_FLOAT_EQ(engine.update(frameWithPeak(0.5f)), 0.5f);
  engine.update(frameWithPeak(0.25f));
  EXPECT_NEAR(engine.readPeakDb(), 20.0 * std::log10(0.5), 1e-4);
  EXPECT_EQ(engine.readPeakDb(), DspEngine::kSilentDb);

  DynamicsHeldPeak dynamics;
  const AlignedBlock16 f = frameWithPeak(0.1f);
  dynamics.feed(f.data);
  EXPECT_NEAR(dynamics.readDb(), -20.0, 1e-4);
  EXPECT_EQ(dynamics.readDb(), kPeakFloorDb);
}

}  // namespace
