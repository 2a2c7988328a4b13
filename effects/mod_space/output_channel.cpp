#include "effects/mod_space/output_channel.h"

#include <cmath>

const DspParamDesc OutputChannelEffect::kParams[2] = {{kScaleLinearOff, -36, 12, "Volume", nullptr},
                                                      {kScaleLinear, -50, 50, "Pan", nullptr}};

const DspParamDesc VolumePedalEffect::kParams[2] = {{kScaleLinear, 0, 100, "Volume", nullptr},
                                                    {kScaleLinear, -48, -10, "Min Volume", nullptr}};

namespace {
constexpr int kRows = 2;

void fillInfo(DspEffectInfo* info, const DspParamDesc* table, int32_t group, uint8_t stereo) {
  info->params = table;
  info->paramCount = kRows;
  info->group = group;
  info->stereoCapable = stereo;
  info->latency = 0;
}
}  // namespace

void OutputChannelEffect::setSampleRate(float, int32_t in, int32_t ch) {
  inputChannels = in;
  channels = ch;
}

int32_t OutputChannelEffect::getInfo(DspEffectInfo* info) {
  fillInfo(info, kParams, 5, 1);
  return 1;
}

float OutputChannelEffect::setParameterNormalised(int32_t index, float x, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, kParams, kRows, index, x, convertOnly);
}

float OutputChannelEffect::setParameter(int32_t index, float v, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  const float n = DspParamDesc::clampToNormalised(kParams[index], v);
  if (convertOnly) return n;
  if (index == 0)
    volume = std::pow(10.0f, v * 0.05f);  // the off position (-1000 dB) gives 0
  else
    pan = n;
  updateGains();
  return n;
}

void OutputChannelEffect::updateGains() {
  if (channels > 1) {
    const float* row = panLawRow(pan);
    gainLeft.set(row[0] * volume);
    gainRight.set(row[1] * volume);
  } else {
    gainLeft.set(volume);
    gainRight.set(volume);
  }
}

void OutputChannelEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const AlignedBlock16& right = inputChannels >= 2 ? in[1] : in[0];  // read before out[0] may alias in[0]
  const float gl = gainLeft.step();
  if (channels > 1) {
    const float gr = gainRight.step();
    frameScale(out[1].data, right.data, gr);
  }
  frameScale(out[0].data, in[0].data, gl);
}

void VolumePedalEffect::setSampleRate(float, int32_t in, int32_t) { channels = in; }

int32_t VolumePedalEffect::getInfo(DspEffectInfo* info) {
  fillInfo(info, kParams, 5, 0);
  return 1;
}

float VolumePedalEffect::setParameterNormalised(int32_t index, float x, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, kParams, kRows, index, x, convertOnly);
}

float VolumePedalEffect::setParameter(int32_t index, float v, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  const float n = DspParamDesc::clampToNormalised(kParams[index], v);
  if (convertOnly) return n;
  if (index == 0)
    pedal = n;
  else
    minVolume = v;
  updateGain();
  return n;
}

void VolumePedalEffect::updateGain() {
  if (pedal < 0.01f && minVolume <= -36.0f)
    gain.set(0.0f);  // heel down on a deep minimum closes completely
  else
    gain.set(std::pow(10.0f, (1.0f - pedal) * minVolume * 0.05f));
}

void VolumePedalEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = gain.step();
  frameScale(out[0].data, in[0].data, g);
  if (channels > 1) frameScale(out[1].data, in[1].data, g);
}

DspEffect* createOutputChannelEffect() { return new OutputChannelEffect(); }
DspEffect* createVolumePedalEffect() { return new VolumePedalEffect(); }
