// The programme meters against figures the loudness recommendation and its compliance
// signals give: the K-weighting's coefficients at 48 kHz, a sine's loudness at 44.1, 48
// and 96 kHz, both gates, a true peak between samples, width and correlation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/loudness.h"
#include "tests/support/signals.h"

using namespace testsupport;

namespace {

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

std::vector<float> sineAt(double seconds, double dbfs, double fs, double hz = 997.0, double phase = 0.0) {
  return sine(static_cast<int>(seconds * fs), hz, fs, static_cast<float>(std::pow(10.0, dbfs / 20.0)), phase);
}

// Faded in and out over 10 ms: a sine that starts at full level has overshoots of its own
// between the first samples.
std::vector<float> faded(std::vector<float> x, double fs) {
  const size_t n = static_cast<size_t>(0.01 * fs);
  for (size_t k = 0; k < n && k < x.size(); ++k) {
    const float g = static_cast<float>(0.5 - 0.5 * std::cos(M_PI * k / n));
    x[k] *= g;
    x[x.size() - 1 - k] *= g;
  }
  return x;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> x;
  for (const auto& p : parts) x.insert(x.end(), p.begin(), p.end());
  return x;
}

// The recommendation's table of the two stages at 48 kHz, to its printed digits.
TEST(Loudness, kWeightingAt48kHzIsTheRecommendationsFilter) {
  const BiquadCoefficients shelf = kWeightingShelf(48000.0), highPass = kWeightingHighPass(48000.0);
  const double tolerance = 1e-9;
  EXPECT_NEAR(shelf.b0, 1.53512485958697, tolerance);
  EXPECT_NEAR(shelf.b1, -2.69169618940638, tolerance);
  EXPECT_NEAR(shelf.b2, 1.19839281085285, tolerance);
  EXPECT_NEAR(shelf.a1, -1.69065929318241, tolerance);
  EXPECT_NEAR(shelf.a2, 0.73248077421585, tolerance);
  EXPECT_DOUBLE_EQ(highPass.b0, 1.0);
  EXPECT_DOUBLE_EQ(highPass.b1, -2.0);
  EXPECT_DOUBLE_EQ(highPass.b2, 1.0);
  EXPECT_NEAR(highPass.a1, -1.99004745483398, tolerance);
  EXPECT_NEAR(highPass.a2, 0.99007225036621, tolerance);
}

// A full-scale 1 kHz sine on one channel reads -3.01 LUFS, so a 997 Hz sine at -20 dBFS on
// one channel reads -23.01 LUFS; on both channels 3.01 LU more. Within 0.05 LU at every
// rate (the shelf's bilinear design moves the weighting at 997 Hz by 0.02 dB at 96 kHz).
TEST(Loudness, aSineReadsItsLevelAtEveryRate) {
  for (double fs : kRates) {
    const std::vector<float> tone = sineAt(5.0, -20.0, fs), silence(tone.size(), 0.0f);
    EXPECT_NEAR(integratedLoudness({tone, silence}, fs), -23.01, 0.05) << fs;
    EXPECT_NEAR(integratedLoudness({tone, tone}, fs), -20.0, 0.05) << fs;
    EXPECT_NEAR(integratedLoudness({tone}, fs), -23.01, 0.05) << fs;
  }
}

// The K-weighting in loudness against a 997 Hz tone of the same level: a 100 Hz tone reads
// 1.82 LU less, a 20 Hz tone 13.97 LU less (under the 38 Hz high-pass), a 6 kHz tone 3.34
// LU more (on the shelf): the two stages' analogue responses, within 0.05 LU at every rate.
TEST(Loudness, theWeightingFollowsTheEarAtEveryRate) {
  struct Case {
    double hz, lu;
  };
  for (double fs : kRates)
    for (const Case& c : {Case{100.0, -1.82}, Case{20.0, -13.97}, Case{6000.0, 3.34}}) {
      const double ref = integratedLoudness({sineAt(5.0, -20.0, fs)}, fs);
      EXPECT_NEAR(integratedLoudness({sineAt(5.0, -20.0, fs, c.hz)}, fs) - ref, c.lu, 0.05) << c.hz << " Hz at " << fs;
    }
}

// The gating cases of the EBU's loudness compliance signals (Tech 3341, cases 3 and 4): a
// stereo 997 Hz tone at -36 / -23 / -36 dBFS for 10 / 60 / 10 s (the quiet parts 13 LU
// down, under the relative gate) and at -72 / -36 / -23 / -36 / -72 dBFS for 10 / 10 / 20 /
// 10 / 10 s (the -72 parts under the absolute gate as well) both read -23.0 LUFS, within
// the 0.1 LU the compliance test allows. Silence reads -inf, and so does a tone under
// -70 LUFS or one shorter than a block.
TEST(Loudness, bothGatesLeaveTheQuietPartsOut) {
  for (double fs : kRates) {
    const auto relative = joined({sineAt(10.0, -36.0, fs), sineAt(60.0, -23.0, fs), sineAt(10.0, -36.0, fs)});
    EXPECT_NEAR(integratedLoudness({relative, relative}, fs), -23.0, 0.1) << fs;
    const auto absolute = joined({sineAt(10.0, -72.0, fs), sineAt(10.0, -36.0, fs), sineAt(20.0, -23.0, fs),
                                  sineAt(10.0, -36.0, fs), sineAt(10.0, -72.0, fs)});
    EXPECT_NEAR(integratedLoudness({absolute, absolute}, fs), -23.0, 0.1) << fs;
    const std::vector<float> silence(static_cast<size_t>(3.0 * fs), 0.0f);
    EXPECT_TRUE(std::isinf(integratedLoudness({silence, silence}, fs)));
    const auto quiet = sineAt(3.0, -75.0, fs);
    EXPECT_TRUE(std::isinf(integratedLoudness({quiet, quiet}, fs)));
    const auto shortTone = sineAt(0.3, -20.0, fs);
    EXPECT_TRUE(std::isinf(integratedLoudness({shortTone}, fs)));
  }
}

// A sine at a quarter of the rate, 45 degrees off its samples: every sample at 0.707 of
// its amplitude (-3.01 dBFS sample peak), its crests between them (0 dBTP). A 997 Hz sine
// reads its amplitude. Within 0.05 dB (the oversampling finds a crest at most an eighth of
// a sample away; the interpolator's own ripple is under 0.01 dB up to 0.4 of the rate).
TEST(Loudness, truePeakFindsTheCrestBetweenSamples) {
  const double fs = 48000.0;
  const auto quarter = faded(sineAt(1.0, 0.0, fs, fs / 4.0, M_PI / 4.0), fs);
  EXPECT_NEAR(20.0 * std::log10(peak(quarter)), -3.01, 0.01);
  EXPECT_NEAR(20.0 * std::log10(truePeak(quarter)), 0.0, 0.05);
  const auto tone = faded(sineAt(1.0, -6.0, fs, 997.0, 0.3), fs);
  EXPECT_NEAR(truePeakDb(tone, std::vector<float>(tone.size(), 0.0f)), -6.0, 0.05);
  const auto louder = faded(sineAt(1.0, -1.0, fs, 11025.0, 0.4), fs);
  EXPECT_NEAR(truePeakDb(tone, louder), -1.0, 0.05) << "the louder channel";
  EXPECT_EQ(truePeak(std::vector<float>(100, 0.0f)), 0.0);
}

// Side against mid and correlation: a mono signal, one panned off centre, one in
// opposite polarity, two unrelated noises of equal level.
TEST(Loudness, widthAndCorrelationOfKnownPairs) {
  const double fs = 48000.0;
  const auto x = sineAt(1.0, -6.0, fs, 440.0);
  std::vector<float> half(x.size()), inverted(x.size());
  for (size_t k = 0; k < x.size(); ++k) half[k] = 0.5f * x[k], inverted[k] = -x[k];
  EXPECT_EQ(sideToMidDb(x, x), -300.0);
  EXPECT_NEAR(correlation(x, x), 1.0, 1e-12);
  // L = x, R = x / 2: mid 0.75 x, side 0.25 x.
  EXPECT_NEAR(sideToMidDb(x, half), 20.0 * std::log10(0.25 / 0.75), 1e-6);
  EXPECT_NEAR(correlation(x, half), 1.0, 1e-12);
  EXPECT_GT(sideToMidDb(x, inverted), 200.0);
  EXPECT_NEAR(correlation(x, inverted), -1.0, 1e-12);
  const auto a = noise(static_cast<int>(fs), 0.5f, 1), b = noise(static_cast<int>(fs), 0.5f, 2);
  EXPECT_NEAR(sideToMidDb(a, b), 0.0, 0.1);
  EXPECT_NEAR(correlation(a, b), 0.0, 0.02);
  EXPECT_EQ(correlation(x, std::vector<float>(x.size(), 0.0f)), 0.0);
}

}  // namespace
