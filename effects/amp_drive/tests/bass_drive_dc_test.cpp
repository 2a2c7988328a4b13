// The bass drives clip asymmetrically, and a compressor's fast gain follows a bass note's
// asymmetric cycle; their circuits as designed pass the DC that makes, so a real unit's
// output coupling is what keeps it off the output. A DC-free bass line through each, at
// its construction settings and at those of the bass presets that use it (alone and in
// the preset's order), gives an output whose mean lies below -60 dBFS while notes play.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/amp_drive/bass_drive.h"
#include "effects/amp_drive/dual_gang_overdrive.h"
#include "effects/amp_drive/preamp_tone.h"
#include "effects/amp_drive/tests/amp_measure.h"
#include "effects/eq_dynamics/compressor.h"
#include "engine/factory.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// Eight plucked notes of a bright saw from 41 to 73 Hz, peaking at -6 dBFS, with its
// mean taken out.
std::vector<float> bassLine() {
  const double notes[] = {41.2, 41.2, 55.0, 61.7, 73.4, 55.0, 49.0, 41.2};
  const int length = static_cast<int>(kRate / 2);
  std::vector<float> x;
  for (double f : notes)
    for (int k = 0; k < length; ++k) {
      const double t = k / kRate;
      double v = 0.0;
      for (int h = 1; h <= 12; ++h) v += std::sin(2.0 * kPi * f * h * t) / h * std::exp(-t * h * 0.8);
      x.push_back(static_cast<float>(v * std::min(1.0, t / 0.004) * std::exp(-t * 2.0) *
                                     std::min(1.0, (length - k) / 200.0)));
    }
  double mean = 0.0, peak = 0.0;
  for (float v : x) mean += v;
  mean /= static_cast<double>(x.size());
  for (float& v : x) peak = std::max(peak, static_cast<double>(std::fabs(v -= static_cast<float>(mean))));
  for (float& v : x) v = static_cast<float>(v * 0.5 / peak);
  return x;
}

struct Setting {
  int index;
  float native;
};
struct Stage {
  int type;
  std::vector<Setting> settings;
};
struct Case {
  const char* name;
  std::vector<Stage> chain;  // in the order the preset runs them
};

TEST(BassDriveDc, outputMeanStaysBelowMinus60dBFS) {
  const Stage growl{kTypeAlphaOmega, {{0, 6}, {1, 6}, {2, 1}, {4, 4}, {5, 6}, {6, 5}, {7, 5}, {8, 5}}};
  const Stage overdriveCompressor{kTypeCompressor, {{0, -18}, {1, 0.02f}, {2, 0.15f}, {3, 3}, {4, 2}}};
  const Stage overdrive{kTypeKlonCentaurBass, {{0, 5}, {1, 5}, {2, 6}}};
  const Stage preamp{kTypeTcPreEq, {{4, 0}, {3, 3}, {0, 6}, {1, 4.5f}, {2, 8}}};
  const Stage preampCompressor{kTypeCompressor, {{0, -20}, {1, 0.02f}, {2, 0.2f}, {3, 2.5f}, {4, 2}}};
  const Case cases[] = {
      {"dual-voice drive, defaults", {{kTypeAlphaOmega, {}}}},
      {"dual-voice drive, growl preset", {growl}},
      {"dual-gang overdrive, defaults", {{kTypeKlonCentaurBass, {}}}},
      {"dual-gang overdrive, overdriven preset", {overdrive}},
      {"compressor then overdrive, overdriven preset", {overdriveCompressor, overdrive}},
      {"preamp, defaults", {{kTypeTcPreEq, {}}}},
      {"preamp, warm preset", {preamp}},
      {"compressor, warm preset", {preampCompressor}},
      {"preamp then compressor, warm preset", {preamp, preampCompressor}},
  };
  const std::vector<float> in = bassLine();
  for (const Case& c : cases) {
    std::vector<float> y = in;
    for (const Stage& st : c.chain) {
      std::unique_ptr<DspEffect> fx(dspCreateEffect(st.type));
      ASSERT_NE(fx, nullptr) << c.name;
      fx->setSampleRate(static_cast<float>(kRate), 1, 1);
      fx->reset();
      for (const Setting& set : st.settings) fx->setParameter(set.index, set.native, 0);
      y = amptest::run(*fx, 1, y);
    }
    double mean = 0.0, energy = 0.0;
    for (float v : y) mean += v, energy += static_cast<double>(v) * v;
    mean /= static_cast<double>(y.size());
    const double rmsDb = 10.0 * std::log10(energy / static_cast<double>(y.size()));
    const double meanDb = 20.0 * std::log10(std::fabs(mean) + 1e-30);
    EXPECT_LT(meanDb, -60.0) << c.name << ": mean " << mean << " at an output level of " << rmsDb << " dBFS";
    EXPECT_GT(rmsDb, -40.0) << c.name << ": the effect still plays";
  }
}

}  // namespace
