#pragma once
// The compressor halves of two tape noise-reduction units, run as parallel compressors:
// a four-band compressor whose bands boost quiet detail by up to 20 dB (type 297, with a
// vocal mode keeping only the two high bands), and a wide-band compressor that follows
// the level in the logarithmic domain behind a pre-emphasis (type 296). A third effect
// switches between one of each.

#include <algorithm>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/effect.h"
#include "dsp/level_detector.h"
#include "dsp/waveshaper.h"

constexpr int kTypeDbx180a = 296;
constexpr int kTypeDolby361 = 297;

// One band's compressor: silent bands get +20 dB, loud ones down to 0.01.
struct Dolby361Band {
  float e = 0.0f;
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;
  bool fast = false;
  Waveshaper shaper;

  Dolby361Band();
  void setSampleRate(float fs);
  void process(float* frame);
  float gain() const { return std::max(10.0f - 110.0f * e, 0.01f); }
};

struct Dolby361Channel {
  Dolby361Band bands[4];  // low, low-mid, high, top
  Biquad lowPass;         // 80 Hz
  Biquad highPass;        // 3000 Hz
  Biquad topPass;         // 9000 Hz
  bool vocal = false;
  Waveshaper outputShaper;

  Dolby361Channel();
  void setSampleRate(float fs);
  void reset();
  void process(float* out, const float* in);
  // The three steps of process, so that two channels' bands can run in one pass:
  // the band split, the four bands, the band sum through the output shaper.
  void split(AlignedBlock16 (&band)[4], const float* in);
  void finish(float* out, AlignedBlock16 (&band)[4]);
};

// The four bands of `count` (1 or 2) channels over one frame, the bands side by side in
// four lanes: the same arithmetic per band as Dolby361Band::process, so the same result,
// without the branch the signal steers (mispredicted on noise).
void dolby361BandFrame(Dolby361Channel* const* channels, AlignedBlock16 (*bands)[4], int count);

// Parallel-mix bookkeeping shared by both units: dry, wet and level glide per frame.
struct ParallelMix {
  SmoothedGain dry{0.5f};
  SmoothedGain wet{0.5f};
  SmoothedGain level{1.0f};
};

class Dolby361Effect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kDry = 0, kVocalMod, kCompression, kWet, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  Dolby361Effect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  Dolby361Channel channel[2];
  int32_t inChannels = 1;
  int32_t outChannels = 1;
  ParallelMix mix;
  float drive = 1.0f;
  float makeup = 1.0f;
  bool vocal = false;
};

struct Dbx180aChannel {
  Biquad inputHighPass;
  OnePole inputHighPass1;
  Biquad preEmphasis;
  Biquad detectorHighPass;
  Biquad weighting;
  float logLevel = -5.0f;
  float envelope = -5.0f;
  float gain = 12.182494f;  // exp(2.5)
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;

  Dbx180aChannel();
  void setSampleRate(float fs);
  void reset();
  void process(float* out, const float* in, float drive, float makeup);
  // Two channels in one loop, so their per-sample detector chains (a logarithm and an
  // exponential each) overlap; each channel's result is that of process().
  static void processPair(Dbx180aChannel& a, float* outA, const float* inA, Dbx180aChannel& b, float* outB,
                          const float* inB, float drive, float makeup);

 private:
  void filterInput(float* out, const float* in);
  float detect(float x, float k);
  void finish(float* out, float makeup);
};

class Dbx180aEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kDry = 0, kWet, kCompression, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  Dbx180aEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;

  Dbx180aChannel channel[2];
  int32_t inChannels = 1;
  int32_t outChannels = 1;
  ParallelMix mix;
  float drive = 1.0f;
  float makeup = 1.0f;
  LevelDetector meter;
};

// One of each unit behind one set of controls ("Model" 0: four-band, 1: wide-band).
class NoiseReductionCompressorEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kModel = 0, kDry, kWet, kVocalMod, kCompression, kLevel, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  NoiseReductionCompressorEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;
  void setPower(int32_t on) override;

  Dolby361Effect dolby;
  Dbx180aEffect dbx;
  int32_t model = 0;  // defined before "Model" is first set: the four-band unit
  float compression = 0.5f;
  float wetPosition = 0.5f;
  SmoothedGain level{1.0f};
  int32_t channels = 1;
};

DspEffect* createDolby361Effect();
DspEffect* createDbx180aEffect();
