#pragma once
// The engine's own 48 global parameters (row 0, column -1), also the table that the
// factory returns for type code 10000.

#include "dsp/effect.h"

namespace dsp_global {
enum Row : int32_t {
  kInLevel = 0, kGateOn, kGateThreshold, kOutLevel, kLow, kHigh, kReverbOffset, kDelayOffset, kHighLowLevel,
  kMonoStereo, kInRailLevel, kAux1Send, kInPhase, kAux1Phase, kAux2Send, kAux2Phase, kAux1ToAux2Send,
  kLfo1Waveform, kLfo1Speed, kLfo1SyncSpeed, kLfo1Sync, kLfo1Depth, kLfo2Waveform, kLfo2Speed, kLfo2SyncSpeed,
  kLfo2Sync, kLfo2Depth, kLfo3Waveform, kLfo3Speed, kLfo3SyncSpeed, kLfo3Sync, kLfo3Depth, kLfo4Waveform,
  kLfo4Speed, kLfo4SyncSpeed, kLfo4Sync, kLfo4Depth, kInMute, kAux1Mute, kAux2Mute, kInSolo, kAux1Solo,
  kAux2Solo, kInPan, kAux1Level, kAux1Pan, kAux2Level, kAux2Pan, kRowCount
};
}  // namespace dsp_global

constexpr int kGlobalParamCount = dsp_global::kRowCount;
extern const DspParamDesc kGlobalParamTable[];

// Note lengths in whole notes for the LFO sync speeds 0..18.
constexpr int kNoteLengthCount = 19;
extern const float kNoteLengths[kNoteLengthCount];
