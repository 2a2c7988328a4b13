// Butterworth shelves, measured from their impulse responses.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "platform/dspfilters/butterworth_shelf.h"
#include "tests/support/signals.h"

namespace {

std::vector<float> impulseResponse(const dspfilters::Cascade& c, int length) {
  std::vector<double> x(length, 0.0);
  x[0] = 1.0;
  for (int s = 0; s < c.stageCount; ++s) {
    const auto& st = c.stages[s];
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < length; ++n) {
      const double y = st.b0 * x[n] + st.b1 * x1 + st.b2 * x2 - st.a1 * y1 - st.a2 * y2;
      x2 = x1;
      x1 = x[n];
      y2 = y1;
      y1 = y;
      x[n] = y;
    }
  }
  return std::vector<float>(x.begin(), x.end());
}

bool stable(const dspfilters::Cascade& c) {
  for (int s = 0; s < c.stageCount; ++s) {
    const auto& st = c.stages[s];
    // Jury conditions of 1 + a1 z^-1 + a2 z^-2.
    if (!(std::fabs(st.a2) < 1.0 && std::fabs(st.a1) < 1.0 + st.a2)) return false;
  }
  return true;
}

enum Kind { kLow, kHigh };

struct ShelfCase {
  Kind kind;
  int order;
  double fs, hz, gainDb;
};

class ShelfTest : public ::testing::TestWithParam<ShelfCase> {};

// Gain G at the shelf end, 0 dB at the reference end, G/2 at the corner, N/2 stages.
TEST_P(ShelfTest, gainsAtEndsAndCorner) {
  const ShelfCase c = GetParam();
  dspfilters::Cascade cas;
  if (c.kind == kLow)
    dspfilters::butterworthLowShelf(cas, c.order, c.fs, c.hz, c.gainDb);
  else
    dspfilters::butterworthHighShelf(cas, c.order, c.fs, c.hz, c.gainDb);
  ASSERT_EQ(cas.stageCount, (c.order + 1) / 2);
  ASSERT_TRUE(stable(cas));
  const auto ir = impulseResponse(cas, 1 << 16);
  const double shelfHz = c.kind == kLow ? 0.0 : c.fs / 2;
  const double refHz = c.kind == kLow ? c.fs / 2 : 0.0;
  const double tol = 0.01;  // dB; the responses are summed in double over a decayed tail
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, shelfHz, c.fs), c.gainDb, tol)
      << "order " << c.order << " at " << c.hz << " Hz, fs " << c.fs;
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, refHz, c.fs), 0.0, tol);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, c.hz, c.fs), c.gainDb / 2, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, ShelfTest,
    ::testing::Values(ShelfCase{kLow, 4, 44100, 200, 12}, ShelfCase{kLow, 6, 48000, 1000, -9},
                      ShelfCase{kLow, 8, 96000, 5000, 18}, ShelfCase{kLow, 3, 44100, 300, 6},
                      ShelfCase{kHigh, 4, 44100, 8000, -12}, ShelfCase{kHigh, 6, 48000, 2000, 15},
                      ShelfCase{kHigh, 8, 96000, 500, -18}, ShelfCase{kHigh, 5, 48000, 3000, 9}));

// A shape factor above 1 makes the corner resonant: the response overshoots the shelf.
TEST(ButterworthShelf, shapeFactorRaisesOvershoot) {
  dspfilters::Cascade plain, shaped;
  dspfilters::butterworthLowShelf(plain, 4, 48000, 1000, 12, 1.0);
  dspfilters::butterworthLowShelf(shaped, 4, 48000, 1000, 12, 1.3);
  ASSERT_TRUE(stable(shaped));
  double plainMax = 0, shapedMax = 0;
  for (double f = 20; f < 20000; f *= 1.02) {
    plainMax = std::max(plainMax, 20 * std::log10(plain.magnitudeAt(f / 48000)));
    shapedMax = std::max(shapedMax, 20 * std::log10(shaped.magnitudeAt(f / 48000)));
  }
  EXPECT_NEAR(plainMax, 12.0, 0.01);  // monotonic Butterworth shelf
  EXPECT_GT(shapedMax, 12.5);
  EXPECT_NEAR(20 * std::log10(shaped.magnitudeAt(0.0)), 12.0, 1e-6);
}

// Cut-offs at or above Nyquist (a 20700 Hz design at 32 kHz) stay stable and finite.
TEST(ButterworthShelf, designFrequencyIsLimitedBelowNyquist) {
  for (double hz : {14400.0, 16000.0, 20700.0, 1e9}) {
    dspfilters::Cascade c;
    dspfilters::butterworthLowShelf(c, 8, 32000, hz, 18, 1.136);
    EXPECT_TRUE(stable(c)) << hz;
    dspfilters::butterworthHighShelf(c, 8, 32000, hz, -18, 1.136);
    EXPECT_TRUE(stable(c)) << hz;
  }
}

struct BandCase {
  int order;
  double fs, centre, width, gainDb;
};
class BandShelfTest : public ::testing::TestWithParam<BandCase> {};

// Gain G at the (prewarped geometric) centre, 0 dB at both ends, N stages.
TEST_P(BandShelfTest, gainAtCentreFlatAtEnds) {
  const BandCase c = GetParam();
  dspfilters::Cascade cas;
  dspfilters::butterworthBandShelf(cas, c.order, c.fs, c.centre, c.width, c.gainDb);
  ASSERT_EQ(cas.stageCount, c.order);
  ASSERT_TRUE(stable(cas));
  const auto ir = impulseResponse(cas, 1 << 17);
  const double t1 = std::tan(M_PI * (c.centre - c.width / 2) / c.fs);
  const double t2 = std::tan(M_PI * (c.centre + c.width / 2) / c.fs);
  const double peakHz = std::atan(std::sqrt(t1 * t2)) * c.fs / M_PI;
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, peakHz, c.fs), c.gainDb, 0.02) << "order " << c.order;
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, 0.0, c.fs), 0.0, 0.02);
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, c.fs / 2, c.fs), 0.0, 0.02);
  // The band edges sit at half the gain in dB.
  const double lowEdge = c.centre - c.width / 2;
  EXPECT_NEAR(testsupport::magnitudeDbAt(ir, lowEdge, c.fs), c.gainDb / 2, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Designs, BandShelfTest,
                         ::testing::Values(BandCase{2, 44100, 1000, 500, 12}, BandCase{3, 48000, 300, 200, -12},
                                           BandCase{4, 96000, 5000, 3000, 9}, BandCase{6, 44100, 14000, 4000, -15},
                                           BandCase{5, 48000, 120, 60, 18}));

// At 0 dB the stages are exact pass-throughs.
TEST(ButterworthBandShelf, zeroGainIsExactPassThrough) {
  dspfilters::Cascade c;
  for (int order = 2; order <= 6; ++order) {
    dspfilters::butterworthBandShelf(c, order, 48000, 2000, 800, 0.0);
    ASSERT_EQ(c.stageCount, order);
    for (int i = 0; i < order; ++i) {
      EXPECT_EQ(c.stages[i].b0, 1.0);
      EXPECT_EQ(c.stages[i].b1, 0.0);
      EXPECT_EQ(c.stages[i].a1, 0.0);
    }
  }
}

}  // namespace
