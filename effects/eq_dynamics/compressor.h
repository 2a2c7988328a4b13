#pragma once
// Feedback compressor (type 182) on the shared gain stage, with a soft clip, a parallel
// mix and an output level, and its mid-side form (type 311). The threshold drives a
// fixed internal threshold of -9 dB harder and gives 70 % of itself back as make-up.

#include <cstdint>

#include "dsp/compression_curve.h"
#include "dsp/compressor_gain_law.h"
#include "dsp/control_rate.h"
#include "dsp/cpu_features.h"
#include "dsp/dynamics_processor.h"
#include "dsp/effect.h"
#include "dsp/one_pole_scan.h"
#include "dsp/output_coupling.h"
#include "dsp/soft_clip_quads.h"
#include "dsp/waveshaper.h"
#include "effects/eq_dynamics/mid_side.h"

constexpr int kTypeCompressor = 182;
constexpr int kTypeCompressorMs = 311;

class CompressorEffect : public DspTableEffect {
 public:
  static const DspParamDesc kParams[8];
  static constexpr int32_t kRows = 8;
  enum Row : int32_t {
    kThreshold = 0, kAttackTime, kReleaseTime, kRatio, kMakeup, kSidechain, kMix, kOutputLevel
  };
  static constexpr float kStageThreshold = 0.35481f;  // 10^-0.45, -9 dB
  static constexpr float kStageThresholdDb = -9.0f;

  explicit CompressorEffect(bool inner = false);
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  void getDisplayData(int32_t kind, int32_t index, float* data) override;
  float getValue(int32_t which) override;

  DynamicsProcessor stage;
  Waveshaper softClip;
  // A gain that follows an asymmetric waveform within its cycle (a bass note under a fast
  // attack) puts DC on the compressed signal; the coupling keeps it off the output.
  OutputCoupling coupling;
  SmoothedGain mix{1.0f};
  SmoothedGain level{1.0f};
  float thresholdDb = 0.0f;
  float makeupDb = 0.0f;
  int32_t inChannels = 2;
  int32_t channels = 2;  // output channels
  bool inner = false;    // inside the mid-side form: no mix, no level

 private:
  // The gain recursion guesses its choices ahead when the last frame changed between
  // attack and release this often (see CompressorGainRun::step); no effect on the output.
  static constexpr int kChangesToGuess = 3;
  bool guessChoices = false;
  // The stereo frame in AVX encoding (same result), where the processor has it.
  bool wide = cpu::hasAvx2Fma();
  // The stereo frame's side-chain and coupling coefficients, spread into vectors when
  // they change, and its soft clip curve, which is fixed at construction.
  pole_scan_detail::SpreadCache sidechainSpread, couplingSpread;
#if defined(__SSE2__)
  SoftClipQuads clipQuads{softClip};
#endif
  void recomputeGains();
  void glideStageGains();
  CompressorGainLaw law() const;
  void runLaw(const float* drive, float* gain);
  void finishLaw(const CompressorGainRun& run);
  void stageGains(const AlignedBlock16* in, int32_t sideChainCount, float* gain);
  void runStage(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount, int clipped);
  void runStereo(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount);
  void runStereoWide(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount);
  void stereoFrame(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount);
};

class CompressorMsEffect : public MidSideDynamics<CompressorEffect> {
 public:
  static const DspParamDesc kParams[14];
  static constexpr int32_t kRows = 14;

  CompressorMsEffect() : MidSideDynamics({.params = kParams, .rows = kRows, .group = 6}) {}
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  SmoothedGain mix{1.0f};
  SmoothedGain level{1.0f};
};

DspEffect* createCompressorEffect();
DspEffect* createCompressorMsEffect();
