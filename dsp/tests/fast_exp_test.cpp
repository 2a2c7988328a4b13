#include "dsp/fast_exp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Distance in units in the last place between a float and the exact value.
double ulps(float got, double exact) {
  const float near = static_cast<float>(exact);
  const float next = std::nextafter(near, std::numeric_limits<float>::infinity());
  return std::fabs(static_cast<double>(got) - exact) / (static_cast<double>(next) - static_cast<double>(near));
}

// Every 97th float in the normal-result range, negative and positive, within 2 ulp; the
// SSE2 lanes give the scalar's bits.
TEST(FastExp, withinTwoUlpAndLanesEqualScalar) {
  double worst = 0.0;
  for (float sign : {-1.0f, 1.0f}) {
    uint32_t bits = 0x00800000u;  // FLT_MIN
    for (;; bits += 97) {
      float x;
      std::memcpy(&x, &bits, 4);
      x *= sign;
      if (x < -87.33654f || x > 88.37626f) break;
      const float got = fastExp(x);
      worst = std::max(worst, ulps(got, std::exp(static_cast<double>(x))));
#if defined(__SSE2__)
      float lanes[4];
      _mm_storeu_ps(lanes, fastExp4(_mm_setr_ps(x, -x * 0.5f, x * 0.25f, 0.0f)));
      ASSERT_EQ(std::memcmp(&lanes[0], &got, 4), 0) << x;
      const float half = fastExp(-x * 0.5f), quarter = fastExp(x * 0.25f);
      ASSERT_EQ(std::memcmp(&lanes[1], &half, 4), 0) << x;
      ASSERT_EQ(std::memcmp(&lanes[2], &quarter, 4), 0) << x;
      ASSERT_EQ(lanes[3], 1.0f);
#endif
    }
  }
  EXPECT_LE(worst, 2.0);
  EXPECT_EQ(fastExp(0.0f), 1.0f);
}

// Below the smallest normal result 0 (as the sag's deep envelope needs), above the top a
// finite value, never a subnormal or infinity.
TEST(FastExp, endsOfTheRange) {
  EXPECT_EQ(fastExp(-87.4f), 0.0f);
  EXPECT_EQ(fastExp(-1e30f), 0.0f);
  EXPECT_EQ(fastExp(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(fastExp(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_GE(fastExp(-87.33654f), FLT_MIN * 0.999f);
  EXPECT_TRUE(std::isfinite(fastExp(1e30f)));
  EXPECT_LE(ulps(fastExp(88.37626f), std::exp(static_cast<double>(88.37626f))), 2.0);
}

}  // namespace
