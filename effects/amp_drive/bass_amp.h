#pragma once
// Classic tube bass head (type 157): input gain, a fixed soft clipper, a knob-designed
// tone cascade (two-corner shelf, mid peak, bright and deep switches), a post cascade
// and a second clipper. Also a bass amp with a four-band active equaliser and an
// enhancer, which no type code creates.

#include <cstdint>

#include "effects/amp_drive/amp_taper.h"
#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/dynamics_processor.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/waveshaper.h"

constexpr int kTypeSvtBassAmp = 157;

class SvtBassAmpEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain2 = 0, kUltraLo, kUltraHi, kBass2, kMidrange, kMidFreq, kTreble2, kMaster2, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static constexpr int32_t kLatency = 6;

  SvtBassAmpEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void designShelves();
  void designMid();
  void designUltraHi();
  void designUltraLo();

  OnePole inputHighpass[2];
  Biquad scratchBiquad;
  OnePole scratchOnePole;
  BiquadCascade4 tone[2];
  BiquadCascade4 post[2];
  Waveshaper first[2];
  Waveshaper second[2];
  amp::Glide inputGain, master;
  // Armed by reset: the gains start at the values set since, not at 1.
  GlideStart glideStart;
  float bass = 0.5f, treble = 0.5f, midrange = 0.5f;
  int32_t ultraLo = 0, ultraHi = 0, midFreq = 2;
  float sampleRate = 0.0f;
  int32_t channels = 2;
};

DspEffect* createSvtBassAmpEffect();

// Bass amp with a four-band active equaliser (each band an op-amp gyrator section added
// to the signal) and an enhancer, after a soft clipper and a bass/treble tone network.
class BassAmpEqEffect : public DspTableEffect {
 public:
  enum Row : int32_t {
    kGain = 0, kBass = 1, kTreble = 2, kGain1 = 3, kFreq1 = 4, kGain2 = 5, kFreq2 = 6, kGain3 = 7, kFreq3 = 8,
    kGain4 = 9, kFreq4 = 10, kEnhancer = 11, kMaster = 12, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  static const DspParamDesc kParams[];
  static constexpr int32_t kLatency = 3;
  static constexpr int kBands = 4;

  BassAmpEqEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  void designBand(int k);
  void designBass();
  void designTreble();
  void designEnhancer();

  Biquad band[kBands][2];
  Biquad scratchBiquad;
  OnePole scratchOnePole;
  BiquadCascade4 cascade[2];
  Waveshaper shaper[2];
  // Set up as the circuit's fixed compressor; the signal path does not pass it.
  DynamicsProcessor compressor;
  amp::Glide inputGain, master;
  GlideStart glideStart;  // as the SVT's
  float bandGain[kBands] = {0.5f, 0.5f, 0.5f, 0.5f};
  float bandFreq[kBands] = {0.5f, 0.5f, 0.5f, 0.5f};
  float bass = 0.5f, treble = 0.5f, enhancer = 0.2f;
  float sampleRate = 0.0f;
  int32_t channels = 2;
};

DspEffect* createBassAmpEqEffect();
