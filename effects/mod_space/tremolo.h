#pragma once
// Tremolo and auto-pan (type 60). The optical tremolo drives a model of a light-dependent
// resistor in a volume network from the LFO (the cell brightens at once and darkens
// slowly); the auto-pan moves the two channels' gains in opposite directions. The gain
// is computed once per frame, smoothed at the frame rate and ramped across the frame.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/lfo.h"
#include "effects/mod_space/modulated_delay.h"

constexpr int kTypeTremoloPan = 60;

class TremoloPanEffect : public ModulationEffectBase<TremoloPanEffect, 3> {
 public:
  enum Row : int32_t { kWaveform = 0, kSpeed = 1, kIntensity = 2, kSyncSpeed = 3, kSync = 4, kPanning = 5, kRowCount };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr float kDarkOhms = 1000000.0f;
  static constexpr float kMaxRisePerFrame = 10000.0f;  // ohms: the cell recovers slowly
  static constexpr float kNetworkOhms = 50000.0f;

  TremoloPanEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void setSongPosition(double wholeNotes) override { lfo.setSongPosition(wholeNotes); }
  void setTempo(float bpm) override { lfo.setTempo(bpm); }
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) override;
  void apply(int32_t index, float native, float normalised) noexcept;

  void setIntensity(float x) noexcept { intensity = x; }
  void setWaveform(int32_t w) noexcept { waveform = w; }

  // The frame's target gain (one LFO tick; moves the resistor in tremolo mode).
  float targetGain() noexcept;

  OnePole gainSmoother;  // runs at the frame rate
  int32_t inputChannels = 2;
  int32_t channels = -1;  // nothing is processed before the first sample-rate call
  int32_t waveform = 0;
  Lfo lfo;
  float smootherCorner = 15.0f;
  float lastGain = 0.0f;
  float ldr = kDarkOhms;
  float intensity = 0.0f;
  bool panning = false;

 private:
  void designSmoother(float fs) noexcept;
};

DspEffect* createTremoloPanEffect();
