#include "effects/amp_drive/bass_amp.h"

#include <algorithm>
#include <cmath>

using amp::log15;

const DspParamDesc SvtBassAmpEffect::kParams[kRows] = {
    {kScaleLinear, 0, 10, "Gain", nullptr},     {kScaleChoice, 0, 1, "Ultra Lo", nullptr},
    {kScaleChoice, 0, 1, "Ultra Hi", nullptr},  {kScaleLinear, 0, 10, "Bass", nullptr},
    {kScaleLinear, 0, 10, "Midrange", nullptr}, {kScaleChoice, 0, 4, "Mid Freq", nullptr},
    {kScaleLinear, 0, 10, "Treble", nullptr},   {kScaleLinear, 0, 10, "Master", nullptr},
};

namespace {
// Mid Freq positions: centre and end-point Q.
constexpr float kMidHz[5] = {250, 520, 920, 1600, 2800};
constexpr float kMidQ[5] = {0.83333f, 1.73f, 1.52f, 2.38f, 1.64f};
}  // namespace

SvtBassAmpEffect::SvtBassAmpEffect() {
  for (int c = 0; c < 2; ++c) {
    first[c].configure(1, 1.0f, -1.0f, 0.5f, -0.5f);
    second[c].configure(1, 1.0f, -1.0f, 0.5f, -0.5f);
  }
  setSampleRate(44100.0f, 2, 2);
}

void SvtBassAmpEffect::designShelves() {
  const float bassGain = bass >= 0.5f ? std::pow(10.0f, 0.05f * (44.0f * (bass - 0.5f)))
                                      : std::pow(10.0f, 0.05f * (30.0f * bass - 15.0f));
  const float tg = std::pow(10.0f, 0.05f * (36.0f * treble - 18.0f));
  const float fh = treble >= 0.5f ? 250.0f * tg : 250.0f / tg;
  scratchBiquad.setTwoCornerShelf(40.0f, bassGain, fh, tg);
  for (BiquadCascade4& t : tone) t.setStage(0, scratchBiquad);
}

void SvtBassAmpEffect::designMid() {
  const int p = std::clamp(midFreq, 0, 4);
  const float q0 = kMidQ[p];
  const float q = midrange < 0.5f ? q0 + 2.0f * midrange * (0.3f - q0) : 0.3f + 2.0f * (midrange - 0.5f) * (q0 - 0.3f);
  scratchBiquad.setPeak(30.0f * midrange - 15.0f, kMidHz[p], q);
  for (BiquadCascade4& t : tone) t.setStage(1, scratchBiquad);
}

void SvtBassAmpEffect::designUltraHi() {
  for (BiquadCascade4& t : tone) {
    if (ultraHi != 0) {
      scratchOnePole.setHighShelf(3400.0f, 3.16f);
      t.setStageFirstOrder(2, scratchOnePole);
    } else {
      t.setStageIdentity(2);
    }
  }
}

void SvtBassAmpEffect::designUltraLo() {
  for (int c = 0; c < 2; ++c) {
    if (ultraLo != 0) {
      scratchBiquad.setPeak(-10.0f, 500.0f, 0.9f);
      tone[c].setStage(3, scratchBiquad);
      scratchBiquad.setPeak(7.0f, 40.0f, 0.4f);
      post[c].setStage(0, scratchBiquad);
    } else {
      tone[c].setStageIdentity(3);
      post[c].setStageIdentity(0);
    }
  }
}

void SvtBassAmpEffect::reset() {
  for (int c = 0; c < 2; ++c) {
    tone[c].reset();
    post[c].reset();
    inputHighpass[c].clearState();
  }
}

void SvtBassAmpEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = std::clamp(inChannels, 1, 2);
  if (!(fs > 0.0f)) return;
  sampleRate = fs;
  scratchBiquad.sampleRate = scratchOnePole.sampleRate = fs;
  for (int c = 0; c < 2; ++c) {
    inputHighpass[c].sampleRate = fs;
    inputHighpass[c].setHighpass(10.0f);
    scratchBiquad.setHighpass(36.0f, 1.42f);
    post[c].setStage(1, scratchBiquad);
    post[c].setStage(2, scratchBiquad);
    post[c].setStageIdentity(3);
  }
  designShelves();
  designMid();
  designUltraHi();
  designUltraLo();
}

int32_t SvtBassAmpEffect::getInfo(DspEffectInfo* info) {
  info->params = kParams;
  info->paramCount = kRows;
  info->group = 0;
  info->stereoCapable = 0;
  info->latency = kLatency;
  return 1;
}

float SvtBassAmpEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  const float v = amp::toNative(kParams, kRows, index, normalised);
  if (!convertOnly) setParameter(index, v, 0);
  return v;
}

float SvtBassAmpEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const amp::Clamped p = amp::clampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float n = p.normalised;
  switch (index) {
    case 0: inputGain.target = 9.0f * log15(n); break;
    case 1: ultraLo = static_cast<int32_t>(p.value); designUltraLo(); break;
    case 2: ultraHi = static_cast<int32_t>(p.value); designUltraHi(); break;
    case 3: bass = n; designShelves(); break;
    case 6: treble = n; designShelves(); break;
    case 4: midrange = n; designMid(); break;
    case 5: midFreq = static_cast<int32_t>(p.value); designMid(); break;
    default: master.target = 0.8f * log15(n); break;
  }
  return n;
}

void SvtBassAmpEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = inputGain.step(), m = master.step();
  for (int c = 0; c < channels; ++c) {
    float* y = out[c].data;
    // The engine's anti-denormal noise keeps the decaying sections out of subnormals.
    for (int i = 0; i < kFrameSize; ++i) y[i] = in[c][i] * g + denormalNoise[i];
    inputHighpass[c].processInPlace(y);
    first[c].process(y, kFrameSize);
    for (int i = 0; i < kFrameSize; ++i) y[i] *= m;
    tone[c].process(y);
    post[c].process(y);
    second[c].process(y, kFrameSize);
  }
}

DspEffect* createSvtBassAmpEffect() { return new SvtBassAmpEffect(); }
