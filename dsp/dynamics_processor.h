#pragma once
// The compressors' shared feedback gain stage: the detector listens to the side-chain
// multiplied by the gain already applied, so the gain settles where the processed level
// meets the threshold. Exponential compressor law or linear limiter law, smoothed input
// and output gains, side-chain high-pass, per-channel output filters.

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/frame.h"

class DynamicsProcessor {
 public:
  DynamicsProcessor() noexcept;

  // Channels are clamped to 1..2; a changed rate goes to the three first-order sections
  // (the owner redesigns its coefficients).
  void setSampleRate(float fs, int channels) noexcept;
  void setAttack(float seconds) noexcept;
  void setRelease(float seconds) noexcept;
  void setReleaseE(float seconds) noexcept;
  void setSidechainHighPass(float hz) noexcept;
  // Designs the attack, release and side-chain high-pass again at the present rate from
  // the times and corner last given (the constructor's 10 ms and 100 ms until then), for
  // owners whose setSampleRate must follow a new rate.
  void redesignForRate() noexcept;
  void setLimiterMode(int on) noexcept;
  void reset() noexcept;
  // out and in hold one frame per channel; in is followed by the side-chain frame, which
  // the detector uses instead of the input when externalSidechain is non-zero.
  void processFrame(AlignedBlock16* out, const AlignedBlock16* in, int externalSidechain) noexcept;
  // The detector's level for one frame: the side-chain (as processFrame takes it) through
  // the side-chain high-passes, rectified, the two channels averaged when stereo.
  void detectorLevel(const AlignedBlock16* in, int externalSidechain, float* level) noexcept;
  float getGainReductionDb() const noexcept;
  // 120 (input dB, output dB) pairs for inputs -96 .. 23 dB; nothing when skip != 0.
  void getCurve(int skip, float* xy) const noexcept;
  float curveAt(float inputDb) const noexcept;

  Biquad outputFilter[2];
  OnePole sidechainFilter[2];
  OnePole gainSmoother;
  int32_t channels = 2;
  float sampleRate = 44100.0f;
  float inputGain = 1.0f;
  float inputGainTarget = 1.0f;
  float inputGainFactor[3] = {1.0f, 1.0f, 1.0f};
  float outputGain = 1.0f;
  float outputGainTarget = 1.0f;
  float outputGainFactor[3] = {1.0f, 1.0f, 1.0f};
  float reduction = 1e-6f;
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;
  float threshold = 1.0f;
  float thresholdDb = 0.0f;
  float slope = -3.0f;
  int32_t limiterMode = 0;

 private:
  float staticCurve(float g) const noexcept;
  // What redesignForRate designs from.
  float attackSeconds_ = 0.01f;
  bool attackSet_ = false;  // setAttack also designs gainSmoother; the constructor does not
  float releaseSeconds_ = 0.1f;
  bool releaseE_ = false;
  float sidechainHz_ = 0.0f;  // 0: never set, the sections stay as they are
  void finishChannel(int c, float* y, const float* x, const float* gain) noexcept;
};
