#pragma once
// Variable-mu compressor model (type 404): the tube's gain falls with the control voltage
// of a rectifier that charges an RC network (one of six time-constant positions), then a
// fixed colouring chain of shelves, peaks, soft clip and even harmonics. Two channels,
// left/right or sum/difference ("lateral/vertical"), parallel mix.

#include <cstdint>
#include <string>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/waveshaper.h"

constexpr int kTypeFairchild670 = 404;

// The control network of one time-constant position: node couplings, charge and leak
// conductances and the integration factors of the three capacitors at rate fs.
struct VariMuNetwork {
  float g12 = 0.0f, g13 = 0.0f;
  float k1 = 0.0f, k2 = 0.0f, k3 = 0.0f;
  float gc = 0.00125f;
  float gleak = 0.0f;
};

// The network of mode 0..5 at rate fs; a node without a capacitor gets factor 0 (it is
// not connected). A mode outside 0..5 keeps `previous` but for the charge conductance.
VariMuNetwork variMuNetwork(int32_t mode, float fs, const VariMuNetwork& previous);

class Fairchild670Channel {
 public:
  Fairchild670Channel();
  void setSampleRate(float fs);
  void setGain(float linear) { gain = linear; }
  void setThreshold(float n) { threshold = 3.5f * n; }
  void setBias(float n) { bias = 0.4f * n + 0.05f; }
  void setMode(int32_t m);
  void setSideChainFrequency(float hz);
  void reset();
  // One frame, the detector reading `detector` (may be `in`).
  void process(float* out, const float* in, const float* detector);
  // 20·log10 of the tube's gain share, never below -60 dB.
  float gainReductionDb() const;

  VariMuNetwork net;
  float v1 = 0.0f, v2 = 0.0f, v3 = 0.0f;
  float gain = 1.0f;
  float threshold = 0.0f;
  float bias = 0.2f;
  Biquad highShelf;
  Biquad lowBoost;
  Biquad lowCut;
  OnePole dcBlocker;
  OnePole sideChainFilter;
  float sideChainHz = 40.0f;
  Waveshaper softClip;
  Waveshaper rectifier;
  float sampleRate = 44100.0f;
  int32_t mode = 5;  // defined before "Mode" is first set
};

class Fairchild670Effect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kVertGain = 0, kVertThreshold, kVertDCThreshold, kVertMode, kLatGain, kLatThreshold, kLatDCThreshold,
    kLatMode, kParallelMix, kLevel, kLatVertOnOff, kSidechainVert, kSidechainLat, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  Fairchild670Effect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;
  float getMeter(int32_t kind, int32_t a, int32_t index, int32_t c) override;

  // Level response measurement (a development aid; off the audio path): resets the
  // effect, then feeds a 441000-sample signal alternating in sign every two samples that
  // rises from -60 dB to +12 dB, and writes to `path` one line "input dB, output dB" per
  // 16 samples (the output level from the mean magnitude of the frame's last four
  // samples of channel 0). False when the file cannot be written.
  static constexpr int32_t kMeasureLength = 441000;
  bool writeLevelResponse(const std::string& path);

  int32_t channels = 2;
  int32_t outChannels = 2;
  Fairchild670Channel channel1;  // left or vertical (sum)
  Fairchild670Channel channel2;  // right or lateral (difference)
  SmoothedGain outputGain{1.0f};
  SmoothedGain wet{1.0f};
  bool lateralVertical = true;
};

DspEffect* createFairchild670Effect();
