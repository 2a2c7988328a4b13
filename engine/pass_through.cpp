/*
 * Implements four effects whose process() copies the input frame to the output. They differ in
 * what they remember: the sample picker keeps the last frame for display, while the level and
 * send/return effects turn parameter values into gains that process() does not apply and
 * getValue() hands out. Each getInfo() points at a static parameter table, and the factory
 * functions at the end create the objects.
 */
#include "engine/pass_through.h"

#include <cmath>
#include <cstring>

const DspParamDesc kDummyParamTable[] = {{kScaleLinear, 0, 1, 0, "Dummy", ""}};
static_assert(dspRowCountIs(kDummyParamTable, DummyEffect::kRowCount));
const DspParamDesc kSamplePickerParamTable[] = {{kScaleLinear, 0, 1, 0, "Dummy", ""}};
static_assert(dspRowCountIs(kSamplePickerParamTable, SamplePickerEffect::kRowCount));
// Shared by two effects: row 0 belongs to LevelPassEffect, rows 1 to 3 to SendReturnPassEffect.
// Moving a row changes the meaning of the indices in both setParameter() methods.
const DspParamDesc kPassLevelParamTable[] = {
    {kScaleLinearOff, -48, 6, 0, "Out Level", "dB"},
    {kScaleLinearOff, -48, 6, 0, "Send Level", "dB"},
    {kScaleLinearOff, -48, 6, 0, "Return Level", "dB"},
    {kScaleLinear, 0, 100, 100, "Mix", nullptr},
};
static_assert(dspRowCountIs(kPassLevelParamTable, LevelPassEffect::kRowCount + SendReturnPassEffect::kRowCount));

namespace {
void fillInfo(DspEffectInfo* info, const DspParamDesc* table, int rows) {
  info->params = table;
  info->paramCount = rows;
  info->group = 6;
  info->stereoCapable = 0;
  info->latency = 0;
}
void copyChannels(AlignedBlock16* out, const AlignedBlock16* in, int channels) {
  for (int ch = 0; ch < channels; ++ch) out[ch].copyFrom(in[ch]);
}
// Amplitude decibels: 0 dB gives 1 and 6 dB about 1.995.
float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }
}  // namespace

int32_t DummyEffect::getInfo(DspEffectInfo* info) {
  fillInfo(info, kDummyParamTable, 1);
  return 1;
}
void DummyEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  copyChannels(out, in, channels);
}

int32_t SamplePickerEffect::getInfo(DspEffectInfo* info) {
  fillInfo(info, kSamplePickerParamTable, 1);
  return 1;
}
void SamplePickerEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  capture(in);
  for (int ch = 0; ch < channels && ch < 2; ++ch) out[ch].copyFrom(in[ch]);
}
void SamplePickerEffect::getDisplayData(int32_t, int32_t index, float* data) {
  // lastFrame has two entries, so any other index leaves data untouched. Otherwise data needs room
  // for kFrameSize floats, which are zeros until a frame has been captured.
  if (index < 0 || index > 1 || !data) return;
  std::memcpy(data, lastFrame[index].data, sizeof(float) * kFrameSize);
}

int32_t LevelPassEffect::getInfo(DspEffectInfo* info) {
  fillInfo(info, kPassLevelParamTable, 1);
  return 1;
}
float LevelPassEffect::setParameter(int32_t index, float v, int32_t convertOnly) {
  if (index != 0) return 0.0f;
  float n = DspParamDesc::clampToNormalised(kPassLevelParamTable[0], v);
  // With convertOnly set, the caller gets the normalised value and the stored gain stays as it
  // was.
  if (!convertOnly) gain = dbToGain(v);
  return n;
}
void LevelPassEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  copyChannels(out, in, channels);
}

int32_t SendReturnPassEffect::getInfo(DspEffectInfo* info) {
  // Skips the level row, so this effect's index 0 is Send Level.
  fillInfo(info, kPassLevelParamTable + 1, 3);
  return 1;
}
float SendReturnPassEffect::setParameter(int32_t index, float v, int32_t convertOnly) {
  if (index < 0 || index > 2) return 0.0f;
  // The same offset as in getInfo(): index 2 reads table row 3, Mix.
  float n = DspParamDesc::clampToNormalised(kPassLevelParamTable[1 + index], v);
  if (convertOnly) return n;
  if (index == 0) sendGain = dbToGain(v);
  if (index == 1) returnGain = dbToGain(v);
  // Mix is stored normalised, so 50 becomes 0.5, while the other two are stored as linear gains.
  if (index == 2) mix = n;
  return n;
}
void SendReturnPassEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  copyChannels(out, in, channels);
}
float SendReturnPassEffect::getValue(int32_t which) {
  switch (which) {
    case 0: return sendGain;
    case 1: return returnGain;
    case 2: return mix;
    default: return 0.0f;
  }
}

// Each factory function returns a new object that the caller has to delete.
DspEffect* createDummyEffect() { return new DummyEffect(); }
DspEffect* createSamplePickerEffect() { return new SamplePickerEffect(); }
DspEffect* createLevelPassEffect() { return new LevelPassEffect(); }
DspEffect* createSendReturnPassEffect() { return new SendReturnPassEffect(); }
