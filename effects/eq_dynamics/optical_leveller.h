#pragma once
// Optical levelling amplifier model (type 298): the gain is the divider of a
// light-dependent resistance against 68 kΩ; the cell's light follows the detected signal
// with a fast attack and a release that slides from 1 s to 10 s as the light fades.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/waveshaper.h"

constexpr int kTypeLa2a = 298;

constexpr float kCellLoadOhms = 68000.0f;
constexpr float kCellDarkOhms = 1000000.0f;

// The cell's resistance at light m: 1000^o · 1000 Ω, o = (1 − m)^1.5 below m = 1,
// −(m − 1)^1.5 beyond (1 MΩ dark, 1 kΩ at m = 1).
float opticalCellResistance(float light);
// 1 − 10^(−2/(fs·t)): the per-sample share that settles within 40 dB in t seconds.
double settleCoefficient(double seconds, double fs);

class La2aOpticalCell {
 public:
  La2aOpticalCell();
  void setSampleRate(float fs, int32_t channels);
  void setOutputGain(float n);  // the "Gain" control, normalised
  void setPeakReduction(float n);
  void setSideChain(float n);
  void setLimitMode(int32_t on) { limitMode = on; }
  void reset();
  // The detector factor of the divider at resistance r.
  float detectorFactor(float r) const;
  // The audio gain of the divider at resistance r.
  float sampleGain(float r) const { return r / (r + kCellLoadOhms); }
  // The rise of the light level for a positive excess h.
  double attackStep(double h) const { return h * attackCoef; }
  // Release share per sample at light level v.
  double releaseCoefficient(double v) const;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount);

  float sampleRate = 44100.0f;
  int32_t channels = 2;
  SmoothedGain inputDrive{1.0f};
  SmoothedGain outputGain{1.0f};
  float peakReduction = 0.0f;
  Waveshaper lightCurve;
  float sideChainPosition = 0.0f;
  Biquad sideChainFilter[2];
  float filterRate = 44100.0f;
  float resistance = kCellDarkOhms;
  double v = 0.0;  // emitter light level
  double attackCoef = 0.0, slowCoef = 0.0, verySlowCoef = 0.0;
  float gainMeter = 0.0f;  // dB
  int32_t limitMode = 0;

 protected:
  // One frame of the cell with the laws of `cell` (this cell or a variant of it).
  template <typename Cell>
  static void runFrame(Cell& cell, AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount);

 private:
  void designSideChain();
};

// A second cell with other constants, which no effect builds: a speed setting s slows
// the attack to (2s + 1)·0.15 s, a softer attack law, a 1.25 s first release sliding to
// 10 s between light levels 0.8 and 0.7, a later light curve, and in compress mode a
// floor of 270·s Ω under the audio divider.
class OpticalCellVariant : public La2aOpticalCell {
 public:
  OpticalCellVariant();
  void setSampleRate(float fs, int32_t channels);
  void setSpeed(float s);
  float sampleGain(float r) const;
  double attackStep(double h) const;
  double releaseCoefficient(double v) const;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount);

  float speed = 0.0f;
};

class La2aEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kGain = 0, kPeakReduction, kCompLimit, kSidechain, kParallel, kOutLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  La2aEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;

  int32_t channels = 2;
  int32_t outChannels = 2;
  float sampleRate = 44100.0f;
  La2aOpticalCell cell;
  // Both 0 as built: silent until "Out Level" is set, all dry until "Parallel" is set
  // (every preset sets both).
  SmoothedGain wet{0.0f};
  SmoothedGain level{0.0f};
};

DspEffect* createLa2aEffect();
