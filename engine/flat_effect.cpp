/*
 * Drives a single effect through a handle that owns it together with two arrays of parameter
 * values. Open comes first and sizes the arrays from the effect's own info; close frees
 * everything. Setters pass a value to the effect and record both of its forms, which the getters
 * then read back without asking the effect. Audio goes through local blocks, 16 samples per call.
 */
#include "engine/flat_effect.h"

#include <algorithm>
#include <cstring>

#include "dsp/frame.h"
#include "engine/factory.h"

// The factory builds these classes with the variants the flat interface promises
// (reverbs variant 1, drive pedal models 0 and 9).
DspEffect* dspCreatePlateReverb() { return dspCreateEffect(125); }
DspEffect* dspCreateRoomReverb() { return dspCreateEffect(126); }
DspEffect* dspCreateHallReverb() { return dspCreateEffect(127); }
DspEffect* dspCreateInverseReverb() { return dspCreateEffect(128); }
DspEffect* dspCreateDrivePedal() { return dspCreateEffect(0); }
DspEffect* dspCreateFilterDelay() { return dspCreateEffect(133); }
DspEffect* dspCreatePhase90() { return dspCreateEffect(53); }
DspEffect* dspCreateChorus() { return dspCreateEffect(23); }
DspEffect* dspCreateVb2Vibrato() { return dspCreateEffect(40); }
DspEffect* dspCreateAutowah() { return dspCreateEffect(100); }
DspEffect* dspCreateFlanger() { return dspCreateEffect(32); }
DspEffect* dspCreateTremoloPan() { return dspCreateEffect(60); }
DspEffect* dspCreateTapeDelay() { return dspCreateEffect(131); }
DspEffect* dspCreateBigDrivePedal() { return dspCreateEffect(9); }

namespace {
// A null, closed or effectless handle fails here, so the parameter calls return 0 instead of
// dereferencing it.
bool validIndex(const DspEffectHandle* h, int index) {
  return h && h->effect && index >= 0 && index < h->paramCount;
}
}  // namespace

// Takes ownership of the effect and overwrites the handle's pointers, so a handle already open
// must be closed first.
DspEffectHandle* dspHandleOpen(DspEffectHandle* handle, DspEffect* effect) {
  handle->effect = effect;
  DspEffectInfo info;  // preset: not stereo, no latency, default weight
  if (effect) effect->getInfo(&info);
  // A negative count would turn into a huge size_t below; -1 becomes 0 and gives empty arrays.
  handle->paramCount = std::max<int32_t>(info.paramCount, 0);
  const size_t n = static_cast<size_t>(handle->paramCount);
  // The parentheses zero the arrays, so the getters return 0 until a parameter is set through the
  // handle.
  handle->normalisedValues = new float[n]();
  handle->nativeValues = new float[n]();
  return handle;
}

// Clearing the handle after the deletes leaves null pointers, so closing it again does nothing.
void dspHandleClose(DspEffectHandle* handle) {
  delete handle->effect;
  delete[] handle->normalisedValues;
  delete[] handle->nativeValues;
  *handle = DspEffectHandle{};
}

// The forwarding calls from here on do not check the handle; it must be open and hold an effect.
void dspHandleReset(DspEffectHandle* h) { h->effect->reset(); }
void dspHandleSetSampleRate(DspEffectHandle* h, float fs, int in, int out) {
  h->effect->setSampleRate(fs, in, out);
}
int32_t dspHandleGetInfo(DspEffectHandle* h, DspEffectInfo* info) { return h->effect->getInfo(info); }
void dspHandleSetTempo(DspEffectHandle* h, float bpm) { h->effect->setTempo(bpm); }
void dspHandleSetSongPosition(DspEffectHandle* h, double p) { h->effect->setSongPosition(p); }
void dspHandleSetMode(DspEffectHandle* h, int mode) { h->effect->setMode(mode); }
float dspHandleGetValue(DspEffectHandle* h, int which) { return h->effect->getValue(which); }
void dspHandleGetDisplayData(DspEffectHandle* h, int kind, int index, float* data) {
  h->effect->getDisplayData(kind, index, data);
}

float dspHandleSetParameterNormalised(DspEffectHandle* h, int index, float x, int convertOnly) {
  if (!validIndex(h, index)) return 0.0f;
  const float native = h->effect->setParameterNormalised(index, x, convertOnly);
  // A convert-only call returns the converted value but leaves the cached pair as it was.
  if (!convertOnly) {
    h->normalisedValues[index] = x;
    h->nativeValues[index] = native;
  }
  return native;
}

float dspHandleSetParameter(DspEffectHandle* h, int index, float v, int convertOnly) {
  if (!validIndex(h, index)) return 0.0f;
  const float n = h->effect->setParameter(index, v, convertOnly);
  if (!convertOnly) {
    h->normalisedValues[index] = n;
    h->nativeValues[index] = v;
  }
  return n;
}

float dspHandleGetNormalised(DspEffectHandle* h, int index) {
  return validIndex(h, index) ? h->normalisedValues[index] : 0.0f;
}
float dspHandleGetNative(DspEffectHandle* h, int index) {
  return validIndex(h, index) ? h->nativeValues[index] : 0.0f;
}

void dspHandleProcess(DspEffectHandle* h, float** out, float** in, int sideCount) {
  // Bounds the reads of in: 3 becomes 2, so at most in[3] is read; with 1, in[2] is read and in[3]
  // is not.
  sideCount = std::clamp(sideCount, 0, 2);
  AlignedBlock16 inputs[4];
  AlignedBlock16 outputs[4];
  for (int c = 0; c < 4; ++c) {
    std::memset(outputs[c].data, 0, 16 * sizeof(float));
    if (c < 2 + sideCount)
      std::memcpy(inputs[c].data, in[c], 16 * sizeof(float));
    else
      std::memset(inputs[c].data, 0, 16 * sizeof(float));
  }
  h->effect->process(outputs, inputs, sideCount);
  // Written only after the inputs were copied and processed, so out may point to the same buffers
  // as in.
  std::memcpy(out[0], outputs[0].data, 16 * sizeof(float));
  std::memcpy(out[1], outputs[1].data, 16 * sizeof(float));
}
