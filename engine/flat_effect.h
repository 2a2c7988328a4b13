#pragma once
// Plain free functions for a host outside the engine: creators for single effects and a
// handle that drives one effect without a chain, caching its parameter values.

#include <cstdint>

#include "dsp/effect.h"

// Each creator returns a new effect (ordinary allocator, as dspCreateEffect).
DspEffect* dspCreatePlateReverb();
DspEffect* dspCreateRoomReverb();
DspEffect* dspCreateHallReverb();
DspEffect* dspCreateInverseReverb();
DspEffect* dspCreateDrivePedal();
DspEffect* dspCreateFilterDelay();
DspEffect* dspCreatePhase90();
DspEffect* dspCreateChorus();
DspEffect* dspCreateVb2Vibrato();
DspEffect* dspCreateAutowah();
DspEffect* dspCreateFlanger();
DspEffect* dspCreateTremoloPan();
DspEffect* dspCreateTapeDelay();
DspEffect* dspCreateBigDrivePedal();

struct DspEffectHandle {
  DspEffect* effect = nullptr;       // owned
  float* normalisedValues = nullptr;  // one per parameter
  float* nativeValues = nullptr;
  int32_t paramCount = 0;             // bounds for the parameter calls
};

DspEffectHandle* dspHandleOpen(DspEffectHandle* handle, DspEffect* effect);
void dspHandleClose(DspEffectHandle* handle);
void dspHandleReset(DspEffectHandle* handle);
void dspHandleSetSampleRate(DspEffectHandle* handle, float fs, int in, int out);
int32_t dspHandleGetInfo(DspEffectHandle* handle, DspEffectInfo* info);
void dspHandleSetTempo(DspEffectHandle* handle, float bpm);
void dspHandleSetSongPosition(DspEffectHandle* handle, double wholeNotes);
void dspHandleSetMode(DspEffectHandle* handle, int mode);
float dspHandleGetValue(DspEffectHandle* handle, int which);
void dspHandleGetDisplayData(DspEffectHandle* handle, int kind, int index, float* data);
// An index outside the effect's parameters is ignored and gives 0.
float dspHandleSetParameterNormalised(DspEffectHandle* handle, int index, float x, int convertOnly);
float dspHandleSetParameter(DspEffectHandle* handle, int index, float v, int convertOnly);
float dspHandleGetNormalised(DspEffectHandle* handle, int index);
float dspHandleGetNative(DspEffectHandle* handle, int index);
// One frame: in[0], in[1] and then one or two side-chain inputs; out[0], out[1]. Each
// buffer holds 16 samples.
void dspHandleProcess(DspEffectHandle* handle, float** out, float** in, int sideCount);
