#include "effects/eq_dynamics/parametric_eq.h"

#include "effects/eq_dynamics/denormal_guard.h"
#include "effects/eq_dynamics/effect_params.h"
#include "effects/eq_dynamics/eq_design.h"

namespace {
// The outer shelves are designed with 0.6 x Q for both damping inputs.
constexpr float kShelfQScale = 0.6f;
}  // namespace

const DspParamDesc ThreeBandEqEffect::kParams[12] = {
    {kScaleChoice, 0, 1, "Low mode", nullptr},  {kScaleLinear, -15, 15, "Low Gain", "dB"},
    {kScaleLog, 40, 400, "Low Freq", "Hz"},      {kScaleLog, 0.3f, 5, "Low Q", "Q"},
    {kScaleLinear, -15, 15, "Mid Gain", "dB"},   {kScaleLog, 80, 5000, "Mid Freq", "Hz"},
    {kScaleLog, 0.2f, 6, "Mid Q", "Q"},          {kScaleChoice, 0, 1, "High mode", nullptr},
    {kScaleLinear, -15, 15, "High Gain", "dB"},  {kScaleLog, 1000, 20000, "High Freq", "Hz"},
    {kScaleLog, 0.3f, 4, "High Q", "Q"},         {kScaleLinear, -18, 18, "Level", "dB"},
};

ThreeBandEqEffect::ThreeBandEqEffect() { redesign(); }

void ThreeBandEqEffect::reset() {
  cascades[0].reset();
  cascades[1].reset();
}

void ThreeBandEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (fs > 0.0f) sampleRate = fs;
  design.sampleRate = sampleRate;
  redesign();
}

int32_t ThreeBandEqEffect::getInfo(DspEffectInfo* info) {
  info->params = kParams;
  info->paramCount = kRows;
  info->group = 4;
  info->stereoCapable = 0;
  info->latency = 3;
  return 1;
}

float ThreeBandEqEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, kParams, kRows, index, normalised, convertOnly);
}

float ThreeBandEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const ClampedParam p = clampParam(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value;
  switch (index) {
    case 0: lowMode = choiceOf(v); break;
    case 1: lowGain = v; break;
    case 2: lowFreq = v; break;
    case 3: lowQ = v; break;
    case 4: midGain = v; break;
    case 5: midFreq = v; break;
    case 6: midQ = v; break;
    case 7: highMode = choiceOf(v); break;
    case 8: highGain = v; break;
    case 9: highFreq = v; break;
    case 10: highQ = v; break;
    case 11:
      gain.set(dbToGain(v));
      return p.normalised;
    default: break;
  }
  redesign();
  return p.normalised;
}

void ThreeBandEqEffect::redesign() {
  const float fs = sampleRate;
  if (lowMode == kBandShelf)
    design.setLowShelf(lowGain * 0.5f, lowFreq, kShelfQScale * lowQ, kShelfQScale * lowQ);
  else
    design.setPeak(lowGain, lowFreq, lowQ);
  for (auto& c : cascades) c.setStage(0, design);
  design.setPeak(midGain, prewarpLimited(midFreq, fs), midQ);
  for (auto& c : cascades) c.setStage(1, design);
  const float high = prewarpLimited(highFreq, fs);
  if (highMode == kBandShelf)
    design.setHighShelf(highGain * 0.5f, high, kShelfQScale * highQ, kShelfQScale * highQ);
  else
    design.setPeak(highGain, high, highQ);
  for (auto& c : cascades) {
    c.setStage(2, design);
    c.setStageIdentity(3);
  }
}

void ThreeBandEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = gain.step();
  const int32_t count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    out[ch].copyFrom(in[ch]);
    cascades[ch].process(out[ch]);
    flushTiny(cascades[ch]);
    out[ch] *= g;
  }
}

DspEffect* createThreeBandEqEffect() { return new ThreeBandEqEffect(); }
