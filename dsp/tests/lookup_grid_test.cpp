/*
 * Checks the one-dimensional table interpolators and the two- to four-dimensional grids built over
 * sampled axes. The interpolators take x and y arrays, a count and an ownership mode that decides
 * who frees the arrays. The tests compare values at the samples, between them and outside the
 * table, where the classes differ: some extend the end interval and others clamp.
 */
#include "dsp/lookup_grid.h"

#include <gtest/gtest.h>

namespace {

const double kX2[] = {0.0, 1.0};
const double kY2[] = {0.0, 10.0};

TEST(LookupGrid, linearInterpolatorsOutsideTheTable) {
  // Mode 1 is used with static arrays, which must never be passed to delete.
  LinearBisectionInterpolator bisection(kX2, kY2, 2, 1);
  LinearUniformInterpolator uniform(kX2, kY2, 2, 1, 0.0);
  LinearUnitInterpolator unit(kX2, kY2, 2, 1);
  struct Case {
    double x, bisection, clamped;
  } cases[] = {{-0.5, -5.0, 0.0}, {1.5, 15.0, 10.0}, {0.25, 2.5, 2.5}, {0.0, 0.0, 0.0}, {1.0, 10.0, 10.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(bisection.value(c.x), c.bisection) << "bisection at " << c.x;
    EXPECT_DOUBLE_EQ(uniform.value(c.x), c.clamped) << "uniform at " << c.x;
    EXPECT_DOUBLE_EQ(unit.value(c.x), c.clamped) << "unit at " << c.x;
  }
}

TEST(LookupGrid, cubicInterpolatorsClampToInnerPointsAndPassThroughSamples) {
  const double x[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
  // The outer values 7 and -3 break the pattern of squares. They serve only as neighbours for the
  // cubic, so a clamp to the wrong end point would show at once.
  const double y[] = {7.0, 1.0, 4.0, 9.0, 16.0, -3.0};
  CubicUniformInterpolator uniform(x, y, 6, 1, 1.0);
  CubicUnitInterpolator unit(x, y, 6, 1);
  CubicBisectionInterpolator bisection(x, y, 6, 1);
  const TableInterpolator* all[] = {&uniform, &unit, &bisection};
  for (const TableInterpolator* t : all) {
    for (double v : {-3.0, 0.0, 0.5, 0.999}) EXPECT_DOUBLE_EQ(t->value(v), y[1]) << "below x[1] at " << v;
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(t->value(x[i]), y[i], 1e-12) << "sample " << i;
    EXPECT_DOUBLE_EQ(t->value(4.5), y[4]) << "above x[count - 2]";
    // Catmull-Rom between samples 1 and 2 at t = 0.5.
    const double expected = 0.5 * (2.0 * y[2] + (y[3] - y[1]) * 0.5 + (2 * y[1] - 5 * y[2] + 4 * y[3] - y[4]) * 0.25 +
                                   (-y[1] + 3 * y[2] - 3 * y[3] + y[4]) * 0.125);
    // The samples 1, 4, 9 and 16 give 0.5 x (8 + 4 + 0.5 + 0) = 6.25, which is 2.5 squared.
    EXPECT_NEAR(t->value(2.5), expected, 1e-12);
  }
}

TEST(LookupGrid, ownershipModesCopyAdoptAndFree) {
  // Copy: later changes of the caller's arrays do not reach the interpolator.
  double x[] = {0.0, 1.0};
  double y[] = {0.0, 10.0};
  // Mode 3 copies and leaves the originals to the caller, which is needed here because x and y
  // live on the stack.
  LinearBisectionInterpolator copied(x, y, 2, 3);
  y[1] = 20.0;
  EXPECT_DOUBLE_EQ(copied.value(0.5), 5.0);
  // Adopt and copy-and-free hand heap arrays over (leak or double free shows under ASan).
  LinearBisectionInterpolator adopted(new double[2]{0.0, 2.0}, new double[2]{1.0, 3.0}, 2, 0);
  EXPECT_DOUBLE_EQ(adopted.value(1.0), 2.0);
  // Mode 0 above keeps the arrays it is given, and mode 2 copies them and frees the originals. In
  // both cases the caller must not delete them.
  LinearBisectionInterpolator copiedFreed(new double[2]{0.0, 2.0}, new double[2]{1.0, 5.0}, 2, 2);
  EXPECT_DOUBLE_EQ(copiedFreed.value(1.0), 3.0);
  // Mode -1 takes no data at all and leaves the interpolator empty.
  LinearBisectionInterpolator none(x, y, 2, -1);
  EXPECT_EQ(none.count(), 0);
}

TEST(LookupGrid, gridsReturnStoredPointsAndMultilinearMeans) {
  const double a1[] = {0.0, 1.0, 3.0};
  const double a2[] = {0.0, 2.0};
  const double a3[] = {-1.0, 1.0};
  const double a4[] = {10.0, 20.0};
  double d4[3 * 2 * 2 * 2];
  // The values follow a curve, not a straight line, so that an index taken along the wrong axis
  // tends to change the result. Storage is row by row with the last axis moving fastest.
  for (int i = 0; i < 24; ++i) d4[i] = i * i * 0.5 - i;
  const double* d2 = d4;  // 3 x 2
  Grid2D g2(a1, a2, 3, 2, d2);
  Grid3D g3(a1, a2, a3, 3, 2, 2, d4);
  Grid4D g4(a1, a2, a3, a4, 3, 2, 2, 2, d4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      EXPECT_DOUBLE_EQ(g2.value(a1[i], a2[j]), d2[i * 2 + j]);
      for (int k = 0; k < 2; ++k) {
        EXPECT_DOUBLE_EQ(g3.value(a1[i], a2[j], a3[k]), d4[(i * 2 + j) * 2 + k]);
        for (int l = 0; l < 2; ++l)
          EXPECT_DOUBLE_EQ(g4.value(a1[i], a2[j], a3[k], a4[l]), d4[((i * 2 + j) * 2 + k) * 2 + l]);
      }
    }
  // Halfway between the points of the cell the result is their mean.
  const double mean2 = (d2[2] + d2[3] + d2[4] + d2[5]) / 4.0;
  // The point (2, 1) is midway between 1 and 3 and between 0 and 2, so rows 1 and 2 count equally:
  // (0 + 1.5 + 4 + 7.5) / 4 = 3.25.
  EXPECT_NEAR(g2.value(2.0, 1.0), mean2, 1e-12);
  double mean4 = 0.0;
  for (int i = 8; i < 24; ++i) mean4 += d4[i];
  // Rows 1 and 2 of the first axis cover indices 8 to 23, the 16 corners of the four-dimensional
  // cell.
  EXPECT_NEAR(g4.value(2.0, 1.0, 0.0, 15.0), mean4 / 16.0, 1e-12);
  // Outside the first axis the end interval is extended linearly.
  EXPECT_NEAR(g2.value(5.0, 0.0), d2[4] + (5.0 - 3.0) / 2.0 * (d2[4] - d2[2]), 1e-12);
  EXPECT_NEAR(g2.value(-1.0, 0.0), d2[0] - (d2[2] - d2[0]), 1e-12);
}

}  // namespace
