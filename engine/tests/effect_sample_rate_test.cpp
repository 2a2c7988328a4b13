// Every effect type the factory creates, at its construction settings, at every host rate
// from 8 to 192 kHz: silence in and then noise in give finite output. A fixed corner that
// a design prewarps past Nyquist makes a section unstable at the low rates, and that
// turns the whole output into NaN within a fraction of a second, even on silence.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/factory.h"

namespace {

constexpr float kRates[] = {8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
// Each phase runs this long at every rate: an unstable section at the low rates grows
// out of the denormal guard's noise in a few milliseconds.
constexpr float kPhaseSeconds = 0.4f;

struct Lcg {
  uint32_t s = 0x1234567u;
  float next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
};

// Empty when every output sample stays finite; else where the first bad one came.
std::string renderFinite(int code, float fs) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  if (!fx) return "not created";
  fx->prepareInfo();
  fx->setSampleRate(fs, 2, 2);
  fx->reset();
  AlignedBlock16 in[4], out[4];
  for (auto& b : in) b.clear();
  Lcg rnd;
  const int frames = static_cast<int>(kPhaseSeconds * fs) / kFrameSize;
  for (int phase = 0; phase < 2; ++phase) {
    for (int f = 0; f < frames; ++f) {
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrameSize; ++i) in[c][i] = phase == 0 ? 0.0f : 0.5f * rnd.next();
      for (auto& b : out) b.clear();
      fx->process(out, in, 0);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrameSize; ++i)
          if (!std::isfinite(out[c][i])) {
            std::ostringstream msg;
            msg << (phase == 0 ? "silence" : "noise") << ", " << (f * kFrameSize + i) / fs << " s in, channel "
                << c << ": " << out[c][i];
            return msg.str();
          }
    }
  }
  return "";
}

TEST(EffectSampleRates, everyTypeStaysFiniteFrom8To192kHz) {
  const int* codes;
  const int n = dspTypeCodes(&codes);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i)
    for (float fs : kRates) EXPECT_EQ(renderFinite(codes[i], fs), "") << "type " << codes[i] << " at " << fs << " Hz";
}

}  // namespace
