#pragma once
// Preset changes as a listener hears them: a tone played through one factory preset
// while the plug-in changes to another, and the measures of the output around the
// change against each preset's own playing away from it: the largest step from one
// sample to the next, the high-frequency energy (a click is broadband) and the longest
// silence.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shell/preset_pack.h"

namespace switchtest {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

// The pairs every way of changing is tried with: two presets of other latencies, a preset
// chosen again (one whose amplifier's gains start off their targets, a reverb that rings
// on whatever its input starts with), and the empty mix "-None" both ways.
struct Change {
  const char* name;
  const char* from;
  const char* to;
};
inline const Change kChanges[] = {
    {"to another preset", "Keyboards/String Ensemble", "Bass/Solid Bass"},
    {"to the same preset", "Guitars/Clean Solid State", "Guitars/Clean Solid State"},
    {"to the same reverb", "Keyboards/Piano Hall", "Keyboards/Piano Hall"},
    {"to -None", "Drums/Kick Punch", kDefaultPresetPath},
    {"from -None to a look-ahead limiter", kDefaultPresetPath, "Master/Master Polish"},
};

// The tone: 220 Hz at -12 dBFS.
inline float tone(size_t n) {
  return 0.25f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * 220.0 * static_cast<double>(n) / kRate));
}

// Limits. A crossfade's step is a blend of the two presets' own steps; the high band of a
// click stands 40 to 60 dB above a preset's own, and below -90 dBFS nothing is heard.
constexpr double kStepFactor = 1.25;
constexpr double kHfMarginDb = 6.0;
constexpr double kHfFloorDb = -90.0;
constexpr double kSilenceBelowDb = 40.0;  // under the quieter preset's level
constexpr double kMaxSilenceSeconds = 0.005;

struct Measures {
  double step = 0, ownStep = 0;    // largest sample step, around the change and away from it
  double hfDb = 0, ownHfDb = 0;    // loudest 2 ms of the band above 4 kHz, dB of power
  double silenceSeconds = 0;       // longest run of 1 ms windows under the silence line
};

namespace detail {

// Fourth-order Butterworth high-pass at 4 kHz, two sections of the bilinear design.
inline std::vector<double> highBand(const std::vector<float>& x) {
  std::vector<double> y(x.begin(), x.end());
  const double w = 2.0 * 3.14159265358979323846 * 4000.0 / kRate;
  for (double q : {0.5411961, 1.3065630}) {
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : y) {
      const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = out;
      v = out;
    }
  }
  return y;
}

inline double powerDb(const std::vector<double>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t k = from; k < to; ++k) sum += x[k] * x[k];
  return 10.0 * std::log10(std::max(sum / static_cast<double>(to - from), 1e-30));
}

inline double loudestWindowDb(const std::vector<double>& x, size_t from, size_t to, size_t window) {
  double loudest = -300.0;
  for (size_t k = from; k + window <= to; k += window) loudest = std::max(loudest, powerDb(x, k, k + window));
  return loudest;
}

inline double largestStep(const std::vector<float>& x, size_t from, size_t to) {
  double m = 0.0;
  for (size_t k = std::max<size_t>(from, 1); k < to; ++k) m = std::max(m, std::fabs(static_cast<double>(x[k]) - x[k - 1]));
  return m;
}

}  // namespace detail

// y: the left output, the change made before sample `at`; each preset's own playing is
// the 150 ms before the change and the last 200 ms (at least 1 s after it).
inline Measures measure(const std::vector<float>& y, size_t at) {
  const size_t ms = static_cast<size_t>(kRate / 1000.0f);
  const size_t beforeFrom = at - 150 * ms, beforeTo = at - 10 * ms;
  const size_t afterFrom = y.size() - 200 * ms, afterTo = y.size();
  const size_t changeTo = at + 300 * ms;
  Measures m;
  m.ownStep = std::max(detail::largestStep(y, beforeFrom, beforeTo), detail::largestStep(y, afterFrom, afterTo));
  m.step = detail::largestStep(y, at, changeTo);
  const std::vector<double> hf = detail::highBand(y);
  m.ownHfDb = std::max(detail::loudestWindowDb(hf, beforeFrom, beforeTo, 2 * ms),
                       detail::loudestWindowDb(hf, afterFrom, afterTo, 2 * ms));
  m.hfDb = detail::loudestWindowDb(hf, at, changeTo, 2 * ms);
  const std::vector<double> all(y.begin(), y.end());
  const double line = std::min(detail::powerDb(all, beforeFrom, beforeTo), detail::powerDb(all, afterFrom, afterTo)) -
                      kSilenceBelowDb;
  size_t run = 0, longest = 0;
  for (size_t k = at; k + ms <= changeTo; k += ms) {
    run = detail::powerDb(all, k, k + ms) < line ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  m.silenceSeconds = static_cast<double>(longest) / 1000.0;
  return m;
}

inline void expectNoClick(const Measures& m) {
  EXPECT_LE(m.step, kStepFactor * m.ownStep) << "the largest step around the change";
  EXPECT_LE(m.hfDb, std::max(m.ownHfDb, kHfFloorDb) + kHfMarginDb)
      << "the high band around the change, against the presets' own " << m.ownHfDb << " dB";
  EXPECT_LE(m.silenceSeconds, kMaxSilenceSeconds) << "the silence between the presets";
}

inline std::string chunkSelecting(const std::string& path) {
  return "V 1\nReportLatency 1\nPreset \"" + std::string(kFactoryPackId) + "\" \"" + path + "\"\n";
}

}  // namespace switchtest
