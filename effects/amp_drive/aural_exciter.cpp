#include "effects/amp_drive/aural_exciter.h"

#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc AuralExciterEffect::kParams[] = {{kScaleLog, 1000, 7000, 1000, "Tune", nullptr},
                                                     {kScaleLinear, 0, 100, 1, "Harmonics", nullptr},
                                                     {kScaleLinear, -30, 0, -6, "Threshold", nullptr},
                                                     {kScaleLinearOff, -30, 0, -10, "Mix", nullptr}};
static_assert(dspRowCountIs(AuralExciterEffect::kParams, AuralExciterEffect::kRowCount));

namespace {
// The circuit: 100 nF capacitor, 2.2 MOhm bias and 270 kOhm leak resistors, 4.7 kOhm
// diode path, a 15 V bias, and 10 kOhm converting the diode current to a voltage.
constexpr float kCapacitance = 1e-7f;
constexpr float kBiasVolts = 15.0f;
constexpr float kBiasOhms = 2200000.0f;
constexpr float kLeakOhms = 270000.0f;
constexpr float kDiodeOhms = 4700.0f;
constexpr float kOutputOhms = 10000.0f;
constexpr float kThresholdGlide = 0.00015f;
constexpr float kOutputHighPassHz = 200.0f;
}  // namespace

// The group and the latency are left as the caller preset them.
AuralExciterEffect::AuralExciterEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = kDspLeaveAsPreset, .latency = kDspLeaveAsPreset}) {
  setSampleRate(44100.0f, 1, 1);
}

void AuralExciterEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    tuneFilters[ch].clearState();
    outputFilters[ch].clearState();
    capacitor[ch] = 0.0f;
  }
}

void AuralExciterEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  channels = outChannels >= 1 ? outChannels : inChannels;
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  for (int ch = 0; ch < 2; ++ch) {
    outputFilters[ch].sampleRate = fs;
    tuneFilters[ch].sampleRate = fs;
  }
  outputFilters[0].setHighpass(kOutputHighPassHz);
  outputFilters[1].copyCoefficients(outputFilters[0]);
  designTune();
}

void AuralExciterEffect::designTune() noexcept {
  tuneFilters[0].setHighpass(tune, 1.42f);
  tuneFilters[1].copyCoefficients(tuneFilters[0]);
}

float AuralExciterEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    case kTune:
      tune = p.value;
      designTune();
      break;
    case kHarmonics: harmonics = p.normalised; break;
    case kThreshold: thresholdTarget = dbToGain(p.value); break;
    case kMix: mix.set(1.5f * dbToGain(p.value)); break;  // the off position gives 0
    default: break;
  }
  return p.normalised;
}

void AuralExciterEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float m = mix.step();
  const float cfs = sampleRate * kCapacitance;
  const float gain = kOutputOhms * harmonics;
  const int count = channels >= 2 ? 2 : 1;
  float endThreshold = threshold;
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    tuneFilters[ch].process(y, in[ch].data);
    float d = capacitor[ch];
    float t = threshold;
    for (int i = 0; i < kFrameSize; ++i) {
      const float v = y[i];
      const float f = v - d;
      float current = 0.0f;
      if (f >= -t) {
        d += ((f + kBiasVolts) / kBiasOhms + d / kLeakOhms) / cfs;
      } else {
        current = (f + t) / kDiodeOhms + d / kLeakOhms;
        d += current / cfs;
        // The current dies away geometrically as d reaches its rest point above T.
        if (std::fabs(current) < 1e-20f) current = 0.0f;
      }
      y[i] = v + current * gain;
      t += (thresholdTarget - t) * kThresholdGlide;
    }
    capacitor[ch] = d;
    endThreshold = t;
    out[ch] *= m;
    outputFilters[ch].processInPlace(y);
    out[ch] += in[ch];
    flushTiny(tuneFilters[ch]);
    // The circuit can rest on a tiny constant current, whose high-passed remainder
    // would decay into subnormal values: the decaying part is cleared, the input kept.
    flushTiny(outputFilters[ch].y1);
  }
  threshold = endThreshold;
}

DspEffect* createAuralExciterEffect() { return new AuralExciterEffect(); }
