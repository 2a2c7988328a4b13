#pragma once
// A sweep over an effect's descriptor table: every row at its minimum and its maximum
// (normalised 0 and 1, the others at their construction values), the construction
// values alone, and all rows at their minimum or all at their maximum together, at each
// sample rate and channel count asked for. Each case feeds full-scale noise, an impulse
// and a silent tail, and checks that every output sample is finite and not subnormal.
// Header-only, so that the sweep adds no link dependency to the test-support library.
//
//   testsupport::SweepOptions opts;
//   EXPECT_EQ(testsupport::sweepEffect([] { return dspCreateEffect(185); }, opts), "");

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/effect.h"
#include "tests/support/effect_render.h"

namespace testsupport {

struct SweepOptions {
  std::vector<float> sampleRates{44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
  std::vector<int32_t> channelCounts{1, 2};
  int noiseFrames = 48;   // full-scale noise, then one impulse frame
  int tailFrames = 200;   // silence after the impulse, for the single-row cases
  int longTailFrames = 4000;  // silence for the default and all-rows cases
};

namespace sweep_detail {

inline uint32_t nextRandom(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s;
}

struct Case {
  const char* label;
  int row;  // -1: none, -2: every row
  float normalised;
};

// Runs one case; returns "" or a description of the first bad sample.
inline std::string runCase(const std::function<DspEffect*()>& create, float fs, int32_t channels,
                           const Case& c, int noiseFrames, int tailFrames) {
  std::unique_ptr<DspEffect> fx(create());
  if (!fx) return "the effect was not created";
  DspEffectInfo info;
  fx->getInfo(&info);
  fx->reset();
  fx->setSampleRate(fs, channels, channels);
  if (c.row >= 0) {
    fx->setParameterNormalised(c.row, c.normalised, 0);
  } else if (c.row == -2) {
    for (int r = 0; r < info.paramCount; ++r) fx->setParameterNormalised(r, c.normalised, 0);
  }
  // Full-scale noise drawn frame by frame and channel by channel, then one impulse frame
  // and the silent tail.
  const int total = noiseFrames + 1 + tailFrames;
  std::vector<std::vector<float>> in(channels, std::vector<float>(static_cast<size_t>(total) * kFrameSize, 0.0f));
  uint32_t seed = 0x2545F491u;
  for (int f = 0; f < noiseFrames; ++f)
    for (int ch = 0; ch < channels; ++ch)
      for (int i = 0; i < kFrameSize; ++i)
        in[ch][f * kFrameSize + i] = static_cast<float>(nextRandom(seed) >> 8) * (2.0f / 16777216.0f) - 1.0f;
  for (int ch = 0; ch < channels; ++ch) in[ch][static_cast<size_t>(noiseFrames) * kFrameSize] = 1.0f;
  const auto out = renderFrames(*fx, in, channels);
  for (int f = 0; f < total; ++f)
    for (int ch = 0; ch < channels; ++ch)
      for (int i = 0; i < kFrameSize; ++i) {
        const float y = out[ch][f * kFrameSize + i];
        const bool bad = !std::isfinite(y) || std::fpclassify(y) == FP_SUBNORMAL;
        if (bad) {
          std::ostringstream msg;
          msg << c.label;
          if (c.row >= 0) msg << " row " << c.row << " (\"" << info.params[c.row].name << "\")";
          msg << " at " << fs << " Hz, " << channels << " channel(s): frame " << f << " channel " << ch
              << " sample " << i << " is " << y;
          return msg.str();
        }
      }
  return "";
}

}  // namespace sweep_detail

// "" when every case passes, else the description of the first failure.
inline std::string sweepEffect(const std::function<DspEffect*()>& create, const SweepOptions& opts = {}) {
  std::unique_ptr<DspEffect> probe(create());
  if (!probe) return "the effect was not created";
  DspEffectInfo info;
  probe->getInfo(&info);
  const int rows = info.paramCount;
  for (float fs : opts.sampleRates)
    for (int32_t ch : opts.channelCounts) {
      const sweep_detail::Case wide[] = {{"defaults", -1, 0.0f}, {"every row at minimum", -2, 0.0f},
                                         {"every row at maximum", -2, 1.0f}};
      for (const auto& c : wide) {
        std::string r = sweep_detail::runCase(create, fs, ch, c, opts.noiseFrames, opts.longTailFrames);
        if (!r.empty()) return r;
      }
      for (int row = 0; row < rows; ++row)
        for (float x : {0.0f, 1.0f}) {
          const sweep_detail::Case c{x == 0.0f ? "minimum of" : "maximum of", row, x};
          std::string r = sweep_detail::runCase(create, fs, ch, c, opts.noiseFrames, opts.tailFrames);
          if (!r.empty()) return r;
        }
    }
  return "";
}

}  // namespace testsupport
