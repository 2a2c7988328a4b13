#pragma once
// Bass amps of one family: 500 (type 335, two tube stages and a compressor), Tube
// (336, a blended clean and driven path) and MMark (337, a shaper and a seven-band
// graphic equaliser). The nonlinear stage runs at twice the rate at or below 48 kHz;
// all end in the same output limiter with a clip indicator.

#include <cstdint>

#include "effects/amp_drive/amp_taper.h"
#include "dsp/biquad.h"
#include "dsp/dynamics_processor.h"
#include "dsp/effect.h"
#include "dsp/filter_cascade4.h"
#include "dsp/oversampler.h"
#include "dsp/tube_stage.h"
#include "dsp/waveshaper.h"

constexpr int kTypeBassAmp500 = 335;
constexpr int kTypeBassAmpTube = 336;
constexpr int kTypeBassAmpMMark = 337;

// What the three share: tables, the oversampled stage, the output limiter and the meter.
class BassAmpFamilyEffect : public DspTableEffect {
 public:
  BassAmpFamilyEffect(const DspParamDesc* table, int32_t rows)
      : DspTableEffect({.params = table, .rows = rows, .group = 6}), params(table), rows(rows) {}
  // Applies from the normalised value; the native entry clamps and calls it.
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  // Kind 0: 1 when the limiter clipped since the last read (the read clears it).
  float getMeter(int32_t kind, int32_t a, int32_t b, int32_t c) override;

  virtual void apply(int32_t index, float n) = 0;
  bool oversampled() const { return sampleRate <= 48000.0f; }
  // The nonlinear stage over channel c's frame: 2x through the work buffer at or below
  // 48 kHz, in place above.
  template <typename Stage>
  void runOversampled(AlignedBlock16* out, Stage&& stage);
  void limit(AlignedBlock16* out) noexcept;
  void resetCommon() noexcept;
  void setLimiterRate() noexcept;

  const DspParamDesc* params;
  int32_t rows;
  float sampleRate = 0.0f;
  int32_t channels = 1;
  alignas(16) float work[2][32] = {};
  float upHistory[2][3] = {};
  Decimator2x decimator[2];
  float limiterState[2] = {-10.0f, -10.0f};
  float attack = 0.0f, release = 0.0f;
  int32_t clipped = 0;
  Biquad scratchBiquad;
  OnePole scratchOnePole;
};

class BassAmp500Effect : public BassAmpFamilyEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain = 0, kCompression, kBass, kMid, kTreble, kColor, kMaster, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  BassAmp500Effect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getMeter(int32_t kind, int32_t a, int32_t b, int32_t c) override;
  void apply(int32_t index, float n) override;
  void designGain();
  void designTone();
  void designColor();
  void designCircuits();

  TubeStage stageA, stageB;
  BiquadCascade4 input[2], post[2];
  Biquad color[2];
  DynamicsProcessor dynamics;
  float k1 = 1.0f, k2 = 1.0f;
  amp::Glide master{0.0f, 0.0f};
  float gain = 0.5f, bass = 0.5f, mid = 0.5f, treble = 0.5f, colour = 0.0f;
};

class BassAmpTubeEffect : public BassAmpFamilyEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain = 0, kBlend, kLow, kLowMid, kHighMid, kHigh, kShape, kColor, kMaster, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  BassAmpTubeEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void apply(int32_t index, float n) override;
  void designGains();
  void designMids();
  void designLowHigh();

  BiquadCascade4 pre[2], post[2];
  Waveshaper shaper;
  amp::Glide clean{0.0f, 0.0f}, driven{0.0f, 0.0f}, master{0.0f, 0.0f};
  float gain = 0.5f, blend = 0.0f, low = 0.5f, lowMid = 0.5f, highMid = 0.5f, high = 0.5f, shape = 0.4f,
        colour = 0.5f;
};

class BassAmpMMarkEffect : public BassAmpFamilyEffect {
 public:
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain = 0, kShape, kColor, kMaster, kMute, kBand0, kBand1, kBand2, kBand3, kBand4, kBand5, kBand6, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;
  BassAmpMMarkEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void apply(int32_t index, float n) override;
  void designBand(int k);
  void designGain();

  BiquadCascade4 cascade[2];
  Biquad inputFilter[2];
  Biquad bands[2][7];
  Waveshaper shaper;
  AlignedBlock16 scratch;
  amp::Glide gainGlide{0.0f, 0.0f}, master{0.0f, 0.0f};
  float gain = 0.5f, shape = 0.4f, colour = 0.5f, bandValues[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  int32_t mute = 0;
};

// The Shape and Color networks the Tube and MMark amps share, into lanes 2-3 and 1.
void designBassShape(BiquadCascade4* cascades, float shape, Biquad& bq, OnePole& op);
void designBassColor(BiquadCascade4* cascades, float colour, Biquad& bq);

DspEffect* createBassAmp500Effect();
DspEffect* createBassAmpTubeEffect();
DspEffect* createBassAmpMMarkEffect();
