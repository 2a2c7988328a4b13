#pragma once
// Sums the engine's In, Aux 1 and Aux 2 channels into the master input: each source
// passes a compensation delay (up to 4095 samples), then its own left and right gains
// (unit gain × pan law × phase × on), which glide 4 % per frame; within a frame a gliding
// gain moves in a straight line to its new value, so a glide does not step at the frame
// rate (a buzz of 2.76 kHz partials at 44.1 kHz).

#include <cstdint>

#include "dsp/control_rate.h"
#include "dsp/frame.h"

class ChannelMixer {
 public:
  DSP_ALIGNED_NEW
  static constexpr int kSources = 3;  // In, Aux 1, Aux 2
  static constexpr int kHistory = 4096;
  static constexpr int kMaxDelay = kHistory - 1;

  ChannelMixer();

  void configure(float rate, int inChannels, int aux1Channels, int aux2Channels, int outChannels);
  void clear();
  void setGainDb(int source, float dB);
  void setPan(int source, float pan);
  void setPhase(int source, float value);
  void setMute(int source, int muted);
  void updateGains();
  // dst may be one of the sources: every source is read before dst is written. A null
  // Aux source is silence; once its whole history is silent it costs nothing.
  void process(AlignedBlock16* dst, const AlignedBlock16* in, const AlignedBlock16* aux1,
               const AlignedBlock16* aux2);

  int32_t delay[kSources] = {0, 0, 0};  // written by the engine's latency compensation
  float sampleRate = 44100.0f;
  int32_t sourceChannels[kSources] = {1, 1, 1};
  int32_t outputChannels = 2;
  float unitGain[kSources] = {1, 1, 1};
  float pan[kSources] = {0.5f, 0.5f, 0.5f};
  float phase[kSources] = {1, 1, 1};
  float on[kSources] = {1, 1, 1};
  SmoothedGain gain[kSources][2];  // left, right

 private:
  static bool validSource(int s) { return s >= 0 && s < kSources; }

  AlignedBlock16 delayed_[kSources][2];  // a source's delayed frame where its read wraps
  float history_[kSources][2][kHistory];
  int32_t writeIndex_[kSources] = {0, 0, 0};
  // Silent samples a source has written since its last sound (kHistory and more: the
  // whole history is silent).
  int32_t silentRun_[kSources] = {kHistory, kHistory, kHistory};
  AlignedBlock16 silence_[2];  // never written
};
