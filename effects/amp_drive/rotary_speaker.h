#pragma once
// Rotary speakers: a horn (treble rotor) and a drum (bass rotor) turning at stop, slow
// or fast and gliding between them; the horn heard through a modulated delay (Doppler)
// and a direction filter, the drum through amplitude modulation, then a small plate room.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/convolver.h"
#include "dsp/delay_line.h"
#include "dsp/frame_convolver_bank.h"
#include "dsp/effect.h"
#include "dsp/waveshaper.h"
#include "effects/mod_space/plate_reverb.h"

constexpr int kTypeLeslie = 158;
constexpr int kTypeLeslie2 = 159;

class RotarySpeakerEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  enum Row : int32_t {
    kSpeed = 0, kDistortion, kRoom, kLoHiBalance, kBassSlow, kBassFast, kTrebleSlow, kTrebleFast, kBassAccel,
    kBassDecel, kTrebleAccel, kTrebleDecel, kLevel, kNewMonoMode, kRowCount
  };
  // The reflection model (Leslie2) has every row but the last.
  static constexpr int32_t kReflectionRows = kNewMonoMode;
  static const DspParamDesc kParams[];
  enum Speed : int32_t { kStop = 0, kSlow = 1, kFast = 2 };
  enum Rotor : int32_t { kDrum = 0, kHorn = 1 };

  // reflections: the horn as a set of panned reflections (the second model).
  explicit RotarySpeakerEffect(bool reflections);

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  int32_t rows() const { return reflections ? 13 : 14; }
  // One frame of rotor motion for both rotors.
  void moveRotors() noexcept;

  const bool reflections;
  SmoothedGain drive{1.0f};
  SmoothedGain level{0.7f};
  SmoothedGain hornGain{1.0f};
  SmoothedGain drumGain{1.0f};
  AlignedBlock16 mono;
  AlignedBlock16 work[2];
  AlignedBlock16 scratch;
  Waveshaper driveShaper;
  OnePole lowCut;
  Biquad hornFilters[2];
  // The three responses share the drive frame: the horn, the drum rotor and the head of
  // the drum's steady sound in one bank; the steady sound's later parts in growing
  // partitions, where each starts as the one before it runs out of latency.
  enum Response : int32_t { kHornResponse = 0, kDrumRotorResponse, kSteadyHead };
  FrameConvolverBank responses;
  ConvolverStage steadyMiddle;
  ConvolverStage steadyTail;
  DelayLine hornDelay[2];
  PlateReverbEffect room{0};  // embedded: independent wet and dry gains
  int32_t speed = kSlow;
  float phase[2] = {0.0f, 0.0f};   // revolutions, per rotor
  float rate[2] = {0.0f, 0.0f};    // revolutions per frame
  float slowRate[2] = {0.0f, 0.0f};
  float fastRate[2] = {0.0f, 0.0f};
  float accelStep[2] = {0.0f, 0.0f};
  float decelStep[2] = {0.0f, 0.0f};
  // Bass Slow, Bass Fast, Treble Slow, Treble Fast, Bass Accel, Bass Decel, Treble
  // Accel, Treble Decel.
  float rotor[8] = {0.4f, 3.8f, 0.5f, 4.5f, 3.5f, 2.0f, 1.5f, 1.5f};
  float sampleRate = 44100.0f;
  float frameRate = 2756.25f;
  int32_t inChannels = 1;
  int32_t outChannels = 2;
  int32_t readPosition[6] = {};
  bool oldMono = false;

 private:
  // The three responses at the current rate into the convolvers (allocates).
  void loadResponses();
  void recomputeRates() noexcept;
  void hornSingle(int outCount) noexcept;
  void hornReflections(int outCount) noexcept;
};

class LeslieEffect final : public RotarySpeakerEffect {
 public:
  LeslieEffect() : RotarySpeakerEffect(false) {}
};

class Leslie2Effect final : public RotarySpeakerEffect {
 public:
  Leslie2Effect() : RotarySpeakerEffect(true) {}
};

DspEffect* createLeslieEffect();
DspEffect* createLeslie2Effect();
