// Controls automated by a host, one value per host block of 512, against the same ramp
// sent every 32 samples and against the control standing still: a one-second ramp of
// Input, Shape or Blend adds no zipper noise. Measured on a sine whose harmonics fall on
// the bins of the analysis: the power outside the harmonics, relative to the whole, over
// the ramp. A ramp itself changes the timbre within the window, which puts the
// finely sent ramp above the static renders; the block-wise ramp must stay within
// kMarginDb of the finely sent one (steps once per block measured up to 20 dB above it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/real_fft.h"
#include "shell/tests/preset_plug_fixture.h"

using namespace presettest;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr int kFineBlock = 32;
constexpr int kWindow = 32768;
constexpr int kBin = 100;  // the sine: 134.6 Hz, exactly on bin 100 of the window
constexpr int kGuardBins = 4;  // bins beside each harmonic that count as the harmonic
constexpr double kMarginDb = 3.0;
constexpr int kRampSamples = 44100;  // one second
constexpr int kSettleSamples = 44100;

// Power outside the harmonics of kBin (DC and its guard bins count as a harmonic), in dB
// of the whole window's power, under a Hann window.
double nonHarmonicDb(const float* x) {
  std::vector<float> data(kWindow);
  const double pi = 3.14159265358979323846;
  for (int k = 0; k < kWindow; ++k) data[k] = x[k] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * k / kWindow));
  RealFft fft(kWindow);
  fft.forward(data.data());
  double all = 0.0, outside = 0.0;
  for (int b = 1; b < kWindow / 2; ++b) {
    const double p = static_cast<double>(data[2 * b]) * data[2 * b] + static_cast<double>(data[2 * b + 1]) * data[2 * b + 1];
    all += p;
    const int fromHarmonic = std::min(b % kBin, kBin - b % kBin);
    if (fromHarmonic > kGuardBins) outside += p;
  }
  return 10.0 * std::log10(std::max(outside, 1e-30) / std::max(all, 1e-30));
}

class ControlRamp : public PresetPlugTest {
 protected:
  // The first plug-in discovers the packs; it stays while the test runs.
  void SetUp() override {
    installFactoryPack();
    make(kRate);
  }
  // The preset at its own controls with `index` at `from`, played for the settling time;
  // then the control moves to `to` over one second, one value per block (from == to: it
  // stands). Answers the measure over the ramp's middle window.
  double render(const std::string& path, VstInt32 index, float from, float to, int block = kBlock) {
    VelmorPlug& p = make(kRate);
    p.resume();
    p.loadPreset(entry(kFactoryPackId, path), false);
    EXPECT_TRUE(p.getEngineHasPreset()) << path;
    p.setParameter(index, from);
    const int total = kSettleSamples + kRampSamples;
    std::vector<float> l(static_cast<size_t>(total)), r;
    const double w = 2.0 * 3.14159265358979323846 * kBin / kWindow;
    for (int k = 0; k < total; ++k) l[static_cast<size_t>(k)] = 0.3f * static_cast<float>(std::sin(w * k));
    r = l;
    for (int at = 0; at < total; at += block) {
      if (at >= kSettleSamples) {
        const float x = static_cast<float>(at - kSettleSamples) / static_cast<float>(kRampSamples);
        p.setParameter(index, from + (to - from) * x);
      }
      float* io[2] = {l.data() + at, r.data() + at};
      p.processReplacing(io, io, std::min(block, total - at));
    }
    plugs.pop_back();
    return nonHarmonicDb(l.data() + kSettleSamples + (kRampSamples - kWindow) / 2);
  }
};

struct RampCase {
  const char* preset;
  VstInt32 index;  // 0 Shape, 1 Blend, 3 Input
  float from, to;
};

TEST_F(ControlRamp, aRampOfInputShapeOrBlendAddsNoZipperNoise) {
  const char* const presets[] = {"Bass/Growl Bass",      "Keyboards/String Ensemble", "Guitars/Clean Solid State",
                                 "Drums/Kick Punch",     "Bass/Solid Bass",           "Guitars/Fuzz Lead",
                                 "Guitars/Tube Grit",    "Guitars/Tweed Crunch",      "Percussion/Shaker Space"};
  std::vector<RampCase> cases;
  for (const char* preset : presets) {
    const PresetEntry* e = entry(kFactoryPackId, preset);
    ASSERT_NE(e, nullptr) << preset;
    cases.push_back({preset, 3, 0.6f, 0.9f});
    if (e->hasShape) cases.push_back({preset, 0, 0.0f, 1.0f});
    if (e->hasBlend) cases.push_back({preset, 1, 0.0f, 1.0f});
  }
  int macros = 0;
  for (const RampCase& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " control " + std::to_string(c.index));
    if (c.index != 3) ++macros;
    const double ramp = render(c.preset, c.index, c.from, c.to);
    const double fine = render(c.preset, c.index, c.from, c.to, kFineBlock);
    double still = -1000.0;
    for (float v : {c.from, 0.5f * (c.from + c.to), c.to}) still = std::max(still, render(c.preset, c.index, v, v));
    std::printf("%-28s control %d: ramp %7.1f dB, finely sent %7.1f dB, still %7.1f dB\n", c.preset, c.index, ramp,
                fine, still);
    EXPECT_LE(ramp, std::max(fine, still) + kMarginDb);
  }
  EXPECT_GE(macros, 9) << "the presets' macro controls take part";
}

}  // namespace
