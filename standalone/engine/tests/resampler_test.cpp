// The FFT resampler, measured: a band-limited sine keeps its frequency and level through
// rate changes, and the sample array's lengths and loops follow the ratio.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "standalone/engine/farray.h"
#include "tests/support/signals.h"

namespace {

// Amplitude and phase of frequency f (cycles per sample) in x[from, to), by correlation.
double amplitudeAt(const std::vector<float>& x, double f, int from, int to) {
  // A sine of amplitude A correlates with the sine and cosine at its own frequency to A/2 per
  // sample; `hypot` joins the two sums so that the phase drops out, and the factor 2 restores A.
  double re = 0.0, im = 0.0;
  for (int i = from; i < to; ++i) {
    re += x[static_cast<size_t>(i)] * std::cos(2 * M_PI * f * i);
    im += x[static_cast<size_t>(i)] * std::sin(2 * M_PI * f * i);
  }
  return 2.0 * std::hypot(re, im) / (to - from);
}

TEST(ResampleFft, EqualCountsGiveABandLimitedCopy) {
  // A sine well inside each block's seven harmonics comes back nearly unchanged.
  const std::vector<float> x = testsupport::sine(4000, 1000.0, 44100.0, 0.5f);
  std::vector<float> y(4000);
  resampleFft(4000, x.data(), 4000, y.data(), 3);
  double worst = 0.0;
  // Sixteen samples at either end are left out, so the bound covers the interior alone.
  for (int i = 16; i < 3984; ++i) worst = std::max(worst, std::fabs(static_cast<double>(y[i] - x[i])));
  EXPECT_LT(worst, 0.5 * 0.02);  // within -34 dB of the signal
}

// Rates in Hz and the tone's frequency; each tone lies well below half of the lower rate, so the
// new rate can still carry it.
struct RateCase {
  int from;
  int to;
  double hz;
};

class ResampleRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResampleRates, SineKeepsItsPitchAndLevel) {
  const RateCase c = GetParam();
  const int n = c.from;  // one second
  const std::vector<float> x = testsupport::sine(n, c.hz, c.from, 0.5f);
  Farray a;
  ASSERT_TRUE(a.allocate(static_cast<uint32_t>(n)));
  std::copy(x.begin(), x.end(), a.samples);
  // The ratio is old rate over new, so a value below 1 lengthens the array: 44100 / 48000 =
  // 0.91875 turns one second of 44100 samples into 48000.
  a.resample(static_cast<float>(c.from) / static_cast<float>(c.to));
  ASSERT_EQ(a.count, static_cast<uint32_t>(static_cast<double>(c.to) / c.from * n));
  std::vector<float> y(a.samples, a.samples + a.count);
  const int m = static_cast<int>(a.count);
  // The frequency is now in cycles per new sample, and a tenth is skipped at each end. For 1000 Hz
  // at 48000 the window 4800 to 43200 holds 800 whole cycles, so a partial cycle does not skew the
  // level.
  const double level = amplitudeAt(y, c.hz / c.to, m / 10, m * 9 / 10);
  EXPECT_NEAR(20 * std::log10(level / 0.5), 0.0, 0.5) << c.from << " -> " << c.to;
  // What is left besides the sine is small.
  double residue = 0.0;
  for (int i = m / 10; i < m * 9 / 10; ++i) {
    // Unlike the level, this comparison depends on phase: a shift of one sample at 1000 Hz and
    // 48000 already differs by up to about 0.065, over the limit of 0.025.
    const double ideal = 0.5 * std::sin(2 * M_PI * c.hz * i / c.to);
    residue = std::max(residue, std::fabs(y[static_cast<size_t>(i)] - ideal));
  }
  EXPECT_LT(residue, 0.5 * 0.05) << c.from << " -> " << c.to;
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampleRates,
                         ::testing::Values(RateCase{44100, 48000, 1000.0}, RateCase{48000, 44100, 1000.0},
                                           RateCase{22050, 44100, 800.0}, RateCase{44100, 22050, 1500.0},
                                           RateCase{44100, 96000, 440.0}));

TEST(FarrayResample, RatioOneReturnsAtOnce) {
  Farray a;
  ASSERT_TRUE(a.allocate(100));
  float* before = a.samples;
  a.resample(1.0f);
  EXPECT_EQ(a.samples, before);
  EXPECT_EQ(a.count, 100u);
}

TEST(FarrayResample, LengthsAndLoopsFollowTheRatio) {
  Farray a;
  ASSERT_TRUE(a.allocate(48000));
  a.resample(48000.0f / 44100.0f);
  // The product, 2116800000, still fits a signed 32-bit int; the expected count is 44100.
  EXPECT_EQ(a.count, static_cast<uint32_t>(48000 * 44100 / 48000));

  Farray b;
  ASSERT_TRUE(b.allocate(22050));
  b.loopStart = 1000;
  b.loopEnd = 20000;
  // Loop points are divided by the ratio as the length is: 1000 / 0.5 = 2000 and 20000 / 0.5 =
  // 40000.
  b.resample(22050.0f / 44100.0f);
  EXPECT_EQ(b.count, 44100u);
  EXPECT_EQ(b.loopStart, 2000);
  EXPECT_EQ(b.loopEnd, 40000);
  EXPECT_FLOAT_EQ(b.playbackRatio, 0.5f);
}

TEST(FarrayResample, ResultsBeyondTheCapAreRefusedUntouched) {
  // 1000 samples by 1/20000 would be 20 million: refused before anything is allocated.
  struct Row {
    uint32_t count;
    float ratio;
  };
  // The second row asks for 2^20 x 4096 = 2^32 samples, which a 32-bit count would wrap to 0. NaN
  // compares false with everything, so a plain test for ratios at or below zero would let it
  // through.
  const Row rows[] = {{1000, 1.0f / 20000.0f},
                      {1u << 20, 1.0f / 4096.0f},  // beyond 32 bits of samples
                      {1000, 0.0f},
                      {1000, -1.0f},
                      {1000, std::nanf("")}};
  for (const Row& r : rows) {
    Farray a;
    ASSERT_TRUE(a.allocate(r.count));
    // A mark in the last sample shows that a refusal leaves the contents alone, not just the
    // pointer and count.
    a.samples[r.count - 1] = 0.5f;
    const float* before = a.samples;
    const int64_t used = farrayMemoryUsed();
    EXPECT_FALSE(a.resample(r.ratio)) << r.ratio;
    EXPECT_EQ(a.count, r.count) << r.ratio;
    EXPECT_EQ(a.samples, before);
    EXPECT_EQ(a.samples[r.count - 1], 0.5f);
    EXPECT_EQ(a.playbackRatio, 1.0f);
    EXPECT_EQ(farrayMemoryUsed(), used);
  }
}

TEST(FarrayResample, PackedArraysArePackedAgain) {
  const std::vector<float> x = testsupport::sine(22050, 500.0, 22050.0, 0.5f);
  auto p = std::make_unique<PackedArray>();
  p->width = 16;
  p->flags = PackedArray::kBitPacked | PackedArray::kDifferential;
  p->pack(x.data(), 22050, 2048);
  // Support is built from the packed data, so it follows `pack`; the resampled array must come
  // back with support of its own.
  p->buildSupport();
  Farray a;
  a.adoptPacked(std::move(p));
  // Read after the adoption, so the later comparison sees only what resampling added.
  const int64_t used = farrayMemoryUsed();
  a.resample(0.5f);
  ASSERT_EQ(a.samples, nullptr);
  ASSERT_NE(a.packed, nullptr);
  EXPECT_EQ(a.count, 44100u);
  EXPECT_EQ(a.packed->flags, PackedArray::kBitPacked | PackedArray::kDifferential);
  EXPECT_NE(a.packed->support, nullptr);
  std::vector<float> y(44100);
  a.packed->read(y.data(), 0, 44100);
  EXPECT_NEAR(amplitudeAt(y, 500.0 / 44100.0, 4410, 39690), 0.5, 0.03);
  EXPECT_GT(farrayMemoryUsed(), used);  // twice the samples, packed
  a.release();
}

TEST(FarrayMemory, CounterFollowsAllocations) {
  const int64_t before = farrayMemoryUsed();
  {
    Farray a;
    ASSERT_TRUE(a.allocate(1000));
    // The counter counts samples, not bytes: 1000 floats add 1000. The inner scope ends the
    // array's life, which must give them back.
    EXPECT_EQ(farrayMemoryUsed() - before, 1000);
  }
  EXPECT_EQ(farrayMemoryUsed(), before);
}

}  // namespace
