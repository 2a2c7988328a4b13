// The compressor law's short-chain run against the law itself evaluated in double
// precision with the library exponential: the same gains up to rounding over settings
// from a fast attack to a slow release, steady and bursty drive, the state carried from
// frame to frame and stepped in groups of any size, with or without the guessed choices;
// and the edges of the table (a start at 0, a reduction beyond its end, a level that is
// not a number).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/compressor_gain_law.h"
#include "dsp/frame.h"
#include "tests/support/signals.h"

namespace {

struct Setting {
  const char* name;
  float attackSeconds, releaseSeconds, negSlope, inputGain;
};

const Setting kSettings[] = {
    {"10 ms / 100 ms, loop factor 3, +30 dB", 0.01f, 0.1f, 3.0f, 31.62f},
    {"1 ms / 40 ms, loop factor 5, +40 dB", 0.001f, 0.04f, 5.0f, 100.0f},
    {"300 ms / 4 s, loop factor 1, +10 dB", 0.3f, 4.0f, 1.0f, 3.162f},
    {"10 ms / 1 s, loop factor 2.85, -10 dB", 0.01f, 1.0f, 2.85f, 0.3162f},
};

CompressorGainLaw lawFor(const Setting& s, float fs) {
  return {.floor = 0.35481f * s.negSlope,
          .attackStep = 1.0f - std::pow(10.0f, -2.0f / (s.attackSeconds * fs)),
          .releaseCoef = std::pow(10.0f, -2.0f / (s.releaseSeconds * fs)),
          .inputGain = s.inputGain};
}

// Detector levels times a (-slope): noise bursts at changing levels with silent gaps.
std::vector<float> driveFor(const Setting& s, int samples) {
  auto x = testsupport::noise(samples, 1.0f, 11);
  for (int i = 0; i < samples; ++i) {
    const int part = (i / 2400) % 4;
    const float env = part == 0 ? 0.9f : (part == 1 ? 0.1f : (part == 2 ? 0.4f : 0.0f));
    x[i] = std::fabs(x[i]) * env * s.inputGain * s.negSlope;
  }
  return x;
}

// The law in double precision, frame by frame with the floor of 1e-6 after each frame.
std::vector<double> referenceGains(const CompressorGainLaw& law, const std::vector<float>& drive) {
  std::vector<double> gains(drive.size());
  double r = 0.0;
  for (size_t i = 0; i < drive.size(); ++i) {
    const double e = std::exp(-r);
    gains[i] = e * law.inputGain;
    const double target = drive[i] * e - law.floor;
    r = target > r ? r + law.attackStep * (target - r) : r * law.releaseCoef;
    if ((i + 1) % kFrameSize == 0) r = std::max(r, 1e-6);
  }
  return gains;
}

TEST(CompressorGainLaw, FollowsTheLawUpToRounding) {
  constexpr int kSamples = 48000;
  for (const Setting& s : kSettings) {
    const CompressorGainLaw law = lawFor(s, 48000.0f);
    const auto drive = driveFor(s, kSamples);
    const auto expected = referenceGains(law, drive);
    std::vector<float> gains(kSamples);
    float r = 0.0f;
    for (int f = 0; f < kSamples / kFrameSize; ++f) {
      CompressorGainRun run(law, r);
      run.step(drive.data() + f * kFrameSize, gains.data() + f * kFrameSize, kFrameSize);
      r = std::max(run.reduction(), 1e-6f);
    }
    double worst = 0.0, reduced = 0.0;
    for (int i = 0; i < kSamples; ++i) {
      worst = std::max(worst, std::fabs(gains[i] - expected[i]) / expected[i]);
      reduced = std::max(reduced, -20.0 * std::log10(expected[i] / law.inputGain));
    }
    // The law in floats with the library exponential stays within -93 dB of the double
    // one on these settings; the table and the regrouping add no more than rounding.
    EXPECT_LT(20.0 * std::log10(worst + 1e-30), -90.0) << s.name;
    if (s.inputGain > 10.0f) {
      EXPECT_GT(reduced, 6.0) << s.name << ": the setting should compress";
    }
  }
}

TEST(CompressorGainLaw, GroupSizesAndGuessingGiveTheSameNumbers) {
  const Setting& s = kSettings[0];
  const CompressorGainLaw law = lawFor(s, 48000.0f);
  const auto drive = driveFor(s, kFrameSize * 50);
  std::vector<float> whole(drive.size()), grouped(drive.size());
  CompressorGainRun a(law, 0.0f), b(law, 0.0f);
  a.step(drive.data(), whole.data(), static_cast<int>(drive.size()));
  bool guessed = false;
  for (size_t i = 0, n = 1; i < drive.size(); i += n, n = n % 7 + 1, guessed = !guessed) {
    const int count = static_cast<int>(std::min(n, drive.size() - i));
    b.step(drive.data() + i, grouped.data() + i, count, guessed);
  }
  EXPECT_EQ(whole, grouped);
  EXPECT_EQ(a.reduction(), b.reduction());
  EXPECT_EQ(a.choiceChanges(), b.choiceChanges());
  EXPECT_GT(a.choiceChanges(), 20) << "the drive should switch between attack and release";
}

TEST(CompressorGainLaw, EdgesOfTheTable) {
  const CompressorGainLaw law = lawFor(kSettings[1], 48000.0f);
  float gain[kFrameSize];
  float drive[kFrameSize];

  // Silence from rest: unity gain, no reduction.
  std::fill(drive, drive + kFrameSize, 0.0f);
  CompressorGainRun quiet(law, 0.0f);
  quiet.step(drive, gain, kFrameSize);
  for (float g : gain) EXPECT_FLOAT_EQ(g, law.inputGain);
  EXPECT_EQ(quiet.reduction(), 0.0f);

  // A reduction past the table's end (e^-r below 1.2e-7) takes the library exponential
  // and releases from there.
  CompressorGainRun deep(law, 20.0f);
  deep.step(drive, gain, kFrameSize);
  EXPECT_NEAR(gain[0] / law.inputGain, std::exp(-20.0), 1e-6 * std::exp(-20.0));
  EXPECT_NEAR(deep.reduction(), 20.0 * std::pow(static_cast<double>(law.releaseCoef), kFrameSize), 1e-4);

  // Across the end in one run: a huge level drives r past 16, silence brings it back.
  std::vector<float> burst(kFrameSize * 4000, 0.0f);
  std::fill(burst.begin(), burst.begin() + kFrameSize * 20, 1e9f);
  std::vector<float> gains(burst.size());
  CompressorGainRun across(law, 0.0f);
  across.step(burst.data(), gains.data(), static_cast<int>(burst.size()));
  EXPECT_LT(*std::min_element(gains.begin(), gains.end()) / law.inputGain, 1.2e-7f);
  const double r = across.reduction();
  EXPECT_NEAR(gains.back() / law.inputGain, std::exp(-r / law.releaseCoef), 1e-6);

  // A level that is not a number is no reason to attack: the stage releases.
  drive[0] = std::numeric_limits<float>::quiet_NaN();
  CompressorGainRun broken(law, 1.0f);
  broken.step(drive, gain, 1);
  EXPECT_TRUE(std::isfinite(gain[0]));
  EXPECT_TRUE(std::isfinite(broken.reduction()));
}

}  // namespace
