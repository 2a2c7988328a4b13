#pragma once
// Blends two sources (mono or stereo) into one output with level, pan, crossfade, phase,
// stereo width and a short delay per source. The per-source mixing matrices glide 4 %
// per frame toward their targets.

#include <cstdint>

#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/frame.h"

class TwoSourceMixer {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kLevelA = 0, kPanA, kLevelB, kPanB, kCrossFade, kStereoA, kStereoB, kPhaseA, kPhaseB, kDelayA, kDelayB, kRowCount
  };
  static constexpr int kRows = kRowCount;
  static constexpr int kRing = 512;
  static const DspParamDesc kParams[];

  TwoSourceMixer();

  void clear();
  void configure(float rate, int channelsA, int channelsB, int channelsOut);
  // Native value of the row; the value is applied unless convertOnly.
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly);
  // Normalised value of the (clamped) native value.
  float setParameter(int32_t index, float native, int32_t convertOnly);
  // Matrix scale 1 (true) or 0.5.
  void setFullScale(bool full);
  // Mixes source A (ab) and source B (b) into ab.
  void process(AlignedBlock16* ab, const AlignedBlock16* b);

  float levelA = 1.0f, levelB = 1.0f;
  float panA = 0.5f, panB = 0.5f;
  float fade = 0.5f;
  float widthA = 1.0f, widthB = 1.0f;
  float phaseA = 1.0f, phaseB = 1.0f;
  float delayA = 0.0f, delayB = 0.0f;  // seconds
  int32_t delaySamplesA = 0, delaySamplesB = 0;
  int32_t extraDelayA = 0, extraDelayB = 0;  // added by an owner
  float rate = 44100.0f;
  int32_t channelsA = 1, channelsB = 1, channelsOut = 2;
  float h = 0.5f;
  // Per source: left from left, left from right, right from left, right from right.
  SmoothedGain matrix[2][4];

 private:
  void apply(int32_t index, float native, float normalised);
  void updateDelays();
  void updateGains();
  // The source delayed by its total delay into `delayed` (or the source itself).
  const AlignedBlock16* delay(int source, const AlignedBlock16* in, int channels, AlignedBlock16* delayed);

  AlignedBlock16 mix_[2];
  float ring_[2][2][kRing];
  int32_t write_[2] = {0, 0};
};
