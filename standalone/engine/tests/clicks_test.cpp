// The click samples beside the program: all 22 load, each is an audible decaying tone, the
// hard one of each pair brighter than the soft one, and the generator makes them again
// byte for byte.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "standalone/engine/host_globals.h"
#include "standalone/engine/wave_reader.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_folder.h"

namespace {

std::string clickPath(int pair, bool hard) {
  return programFolder() + "/Clicks/Click" + std::to_string(pair) + (hard ? "_Hard" : "_Soft") + ".wav";
}

// Zero crossings per second: a plain measure of brightness.
double crossingsPerSecond(const Farray& a) {
  // A crossing is a change between negative and non-negative, so a sample of exactly zero counts
  // as positive. A 1000 Hz tone of 4410 samples at 44100 Hz has about 200 crossings, giving 200 *
  // 44100 / 4410 = 2000. Scaling by the rate keeps clicks of different rates comparable. The array
  // must not be empty.
  int crossings = 0;
  for (uint32_t i = 1; i < a.count; ++i) crossings += (a[i - 1] < 0.0f) != (a[i] < 0.0f);
  return crossings * static_cast<double>(a.sampleRate) / a.count;
}

// Sums squares over the half-open range [from, to), cut off at the end of the array.
double energy(const Farray& a, uint32_t from, uint32_t to) {
  double e = 0.0;
  for (uint32_t i = from; i < to && i < a.count; ++i) e += static_cast<double>(a[i]) * a[i];
  return e;
}

TEST(ClickSamples, ElevenPairsOfAudibleDecayingTones) {
  for (int pair = 1; pair <= 11; ++pair) {
    double brightness[2];
    // k = 0 is the hard click and k = 1 the soft one, which fixes the order in `brightness`.
    for (int k = 0; k < 2; ++k) {
      std::string error;
      auto a = loadWaveFile(clickPath(pair, k == 0), nullptr, kWaveFirstChannelOnly, 0, &error);
      ASSERT_NE(a, nullptr) << pair << " " << error;
      double peak = 0.0;
      for (uint32_t i = 0; i < a->count; ++i) peak = std::max(peak, std::fabs(static_cast<double>((*a)[i])));
      // -6 dB is a peak of about 0.501, and the next check keeps it below full scale.
      EXPECT_GT(20 * std::log10(peak), -6.0) << pair;
      EXPECT_LT(peak, 1.0) << pair;
      const double ms = 1000.0 * a->count / a->sampleRate;
      EXPECT_GT(ms, 30.0) << pair;
      EXPECT_LT(ms, 200.0) << pair;
      // The last quarter holds 40 dB less energy than the first.
      const uint32_t q = a->count / 4;
      // Energy is already squared, hence 10 * log10, and -40 dB means a ratio under 1/10000. The
      // last range takes the remainder of the division too. A fully silent tail gives minus
      // infinity and passes.
      EXPECT_LT(10 * std::log10(energy(*a, 3 * q, a->count) / energy(*a, 0, q)), -40.0) << pair;
      brightness[k] = crossingsPerSecond(*a);
    }
    EXPECT_GT(brightness[0], brightness[1] * 1.3) << "pair " << pair;
  }
}

TEST(ClickSamples, SomeAreStoredPackedAndOneAtAnotherRate) {
  auto bytesOf = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  for (int pair : {9, 10}) {
    const auto b = bytesOf(clickPath(pair, true));
    // Bytes 8 to 11 are read next, so a missing or truncated file has to stop the test here.
    ASSERT_GT(b.size(), 12u);
    EXPECT_EQ(std::string(b.data() + 8, 4), "hrpw") << pair;
  }
  EXPECT_EQ(std::string(bytesOf(clickPath(1, true)).data() + 8, 4), "WAVE");
  EXPECT_EQ(loadWaveFile(clickPath(11, false), nullptr, kWaveFirstChannelOnly, 0)->sampleRate, 48000);
}

TEST(ClickSamples, GeneratorMakesTheCommittedFilesAgain) {
  testsupport::TempFolder out;
  ASSERT_EQ(std::system((std::string("'") + testsupport::programPath(VELMOR_GEN_CLICKS) + "' '" + out.path() + "'").c_str()), 0);
  for (int pair = 1; pair <= 11; ++pair) {
    for (bool hard : {true, false}) {
      const std::string name = "Click" + std::to_string(pair) + (hard ? "_Hard" : "_Soft") + ".wav";
      std::ifstream a(out / name, std::ios::binary), b(testsupport::programPath(VELMOR_CLICKS_SOURCE) + "/" + name, std::ios::binary);
      const std::vector<char> made((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
      const std::vector<char> committed((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
      // A file that can't be opened reads as empty, and two empty vectors would compare equal
      // below.
      EXPECT_FALSE(made.empty()) << name;
      EXPECT_EQ(made, committed) << name;
    }
  }
}

}  // namespace
