#include "dsp/tube_stage_pair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/signals.h"

namespace {

TubeStage makeStage() {
  TubeStage t;
  t.setFormat(88200.0f, 2);
  t.setCircuit(0, 0, 0, 1000.0f, 20.0f, 0.022e-6f, 100000.0f);
  t.selectCurve(-100.0f, 1.5f, 250.0f);
  return t;
}

// Both channels in one loop give the stage's own process bit for bit: through grid
// current (drive far above the bias threshold), the curve's ends, a NaN and the coupling
// state carried from call to call.
TEST(TubeStagePair, equalsTheStagesOwnProcessBitForBit) {
  TubeStage a = makeStage(), b = makeStage();
  auto left = testsupport::noise(16 * 200, 400.0f, 3u), right = testsupport::noise(16 * 200, 5000.0f, 4u);
  left[700] = std::numeric_limits<float>::quiet_NaN();
  for (int f = 0; f < 200; ++f) {
    float l0[16], r0[16], l1[16], r1[16];
    std::memcpy(l0, left.data() + 16 * f, sizeof l0);
    std::memcpy(r0, right.data() + 16 * f, sizeof r0);
    std::memcpy(l1, l0, sizeof l0);
    std::memcpy(r1, r0, sizeof r0);
    a.process(l0, r0, 16);
    processTubeStagePair(b, l1, r1, 16);
    ASSERT_EQ(0, std::memcmp(l0, l1, sizeof l0)) << "left, frame " << f;
    ASSERT_EQ(0, std::memcmp(r0, r1, sizeof r0)) << "right, frame " << f;
  }
}

}  // namespace
