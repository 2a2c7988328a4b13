/*
 * Splits each frame, after a gain and a drive-dependent high-pass, into two clipped and filtered
 * voices, then mixes them with the unclipped input. Knob setters either give a target to a
 * smoothed gain, stepped once per frame in process, or redesign filters at once through setDrive
 * and setTone. Those designs depend on the sample rate, so setSampleRate repeats them. Filters are
 * designed for channel 0 and copied to channel 1, while signal state stays per channel.
 */
#include "effects/amp_drive/bass_drive.h"

#include <cmath>
#include <cstring>
#include <new>

#include "dsp/denormal_guard.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_support.h"

const DspParamDesc AlphaOmegaEffect::kParams[] = {
    {kScaleLinear, 0, 10, 5, "Drive", nullptr}, {kScaleLinear, 0, 10, 8, "Blend", nullptr},
    {kScaleChoice, 0, 1, 0, "Growl", nullptr},  {kScaleChoice, 0, 1, 0, "Bite", nullptr},
    {kScaleLinear, 0, 10, 0, "Mod", nullptr},   {kScaleLinear, 0, 10, 5, "Bass", nullptr},
    {kScaleLinear, 0, 10, 5, "Mid", nullptr},   {kScaleLinear, 0, 10, 5, "Treble", nullptr},
    {kScaleLinear, 0, 10, 5, "Level", nullptr}};
static_assert(dspRowCountIs(AlphaOmegaEffect::kParams, AlphaOmegaEffect::kRowCount));

namespace {
constexpr float kTwoPiCircuit = 6.283f;  // the circuit constants' 2 pi
constexpr int kDryDelay = 3;             // the 2x up- and down-sampler's delay

template <class S>
void copyPair(S* pair) {
  pair[1].copyCoefficients(pair[0]);
  pair[1].sampleRate = pair[0].sampleRate;
}
}  // namespace

// The dry path is delayed to match the 2x voices.
AlphaOmegaEffect::AlphaOmegaEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 1, .latency = kDryDelay}) {
  for (int ch = 0; ch < 2; ++ch) {
    voiceA[ch].latency = kDryDelay;
    voiceB[ch].latency = kDryDelay;
  }
  voiceAShaper.configure(1, 0.6f, -0.6f, 0.24f, -0.24f);
  voiceBShaper.configure(1, 0.4f, -0.4f, 0.3f, -0.3f);
  // sampleRate starts at 1, so this call gets past the equal-rate check and designs the filters.
  setSampleRate(44100.0f, 1, -1);
}

void AlphaOmegaEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    for (Biquad* b : {&driveHighpass[ch], &biteBoost[ch], &voiceALowpass[ch], &voiceANotch[ch], &voiceBLowpass[ch],
                      &voiceBLowBoost[ch], &voiceBMidCut[ch], &bassTrebleShelf[ch], &midPeak[ch]})
      b->clearState();
    growlShelf[ch].clearState();
    voiceAHighCut[ch].clearState();
    voiceA[ch].reset();
    voiceB[ch].reset();
  }
  outputCoupling.reset();
}

void AlphaOmegaEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // The channel count is stored before this exit so that it can change at an unchanged rate. The
  // negated test also turns away NaN.
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  for (int ch = 0; ch < 2; ++ch) {
    for (Biquad* b : {&driveHighpass[ch], &biteBoost[ch], &voiceALowpass[ch], &voiceANotch[ch], &voiceBLowpass[ch],
                      &voiceBLowBoost[ch], &voiceBMidCut[ch], &bassTrebleShelf[ch], &midPeak[ch]})
      b->sampleRate = fs;
    growlShelf[ch].sampleRate = fs;
    voiceAHighCut[ch].sampleRate = fs;
  }
  // A second-order low-pass at sqrt(309492544) = 17592 rad/s, about 2.8 kHz, with a Q of 1. Voice
  // B's 35813 rad/s gives a wider 5.7 kHz and a Q near 0.56.
  voiceALowpass[0].setAnalog(0.0f, 0.0f, 309492544.0f, 1.0f, 17592.4f, 309492544.0f);
  voiceANotch[0].setPeak(-16.5f, 535.0f, 1.65f);
  voiceAHighCut[0].setAnalogMatched(0.4f, 11309.4f, 1.0f, 11309.4f);
  voiceBLowpass[0].setAnalog(0.0f, 0.0f, 1.2825783e9f, 1.0f, 64463.582f, 1.2825783e9f);
  voiceBLowpass[0].applyGainDb(-2.0f);
  voiceBLowBoost[0].setPeak(3.5f, 115.0f, 0.55f);
  voiceBMidCut[0].setPeak(-1.8f, 700.0f, 1.0f);
  biteBoost[0].setPeak(9.0f, 3000.0f, 0.78f);
  // (s + 829.356) / (s + 376.98) lifts the lows by 2.2, or 6.8 dB, and leaves the highs at 1; the
  // next line adds 3.4 dB to both.
  growlShelf[0].setAnalog(1.0f, 829.356f, 1.0f, 376.98f);
  growlShelf[0].applyGainDb(3.4f);
  copyPair(voiceALowpass);
  copyPair(voiceANotch);
  copyPair(voiceAHighCut);
  copyPair(voiceBLowpass);
  copyPair(voiceBLowBoost);
  copyPair(voiceBMidCut);
  copyPair(biteBoost);
  copyPair(growlShelf);
  outputCoupling.setSampleRate(fs);
  setDrive();
  setTone();
}

void AlphaOmegaEffect::setDrive() noexcept {
  const float d = drive;
  // At d = 0 the corners are 50 and 40 Hz, at d = 1 they are 640 and 70 Hz, so more drive also
  // thins the lows that reach the clippers. The gain below grows from 2 to about 35.6 over the
  // same travel.
  const float w1 = kTwoPiCircuit * 50.0f * std::pow(12.8f, d), w2 = kTwoPiCircuit * 40.0f * std::pow(1.75f, d);
  driveHighpass[0].setFromTwoMatched(1.0f, 0.0f, 1.0f, w1, 1.0f, 0.0f, 1.0f, w2);
  copyPair(driveHighpass);
  driveGain.set(2.0f * std::pow(10.0f, 1.25f * d));
}

void AlphaOmegaEffect::setTone() noexcept {
  // Position 0.5 gives 24 * 0.5 - 12 = 0 dB, a gain of 1; the ends give -12 and +12 dB.
  bassTrebleShelf[0].setTwoCornerShelf(80.0f, std::pow(10.0f, (24.0f * bass - 12.0f) / 20.0f), 5000.0f,
                                       std::pow(10.0f, (24.0f * treble - 12.0f) / 20.0f));
  midPeak[0].setPeak(24.0f * mid - 12.0f, 500.0f, 1.0f);
  copyPair(bassTrebleShelf);
  copyPair(midPeak);
}

float AlphaOmegaEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  const amp::Position p = amp::position(kParams, kRows, index, normalised);
  if (!p.valid || convertOnly) return p.native;
  const float x = p.x, native = p.native;
  switch (index) {
    case kDrive:
      drive = x;
      setDrive();
      break;
    case kBlend: blend.set(x); break;
    case kGrowl: growl = x > 0.5f; break;
    case kBite: bite = x > 0.5f; break;
    case kMod: mod.set(x); break;
    case kBass:
      bass = x;
      setTone();
      break;
    case kMid:
      mid = x;
      setTone();
      break;
    case kTreble:
      treble = x;
      setTone();
      break;
    // An exponential taper that still reaches silence: x = 0 gives 0, x = 0.5 about 0.54 and x = 1
    // gives 3.5.
    default: level.set(3.5f * (std::pow(30.0f, x) - 1.0f) / 29.0f); break;
  }
  return native;
}

float AlphaOmegaEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  return amp::nativeThroughPosition(*this, kParams, kRows, index, native, convertOnly);
}

void AlphaOmegaEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float G = driveGain.step();
  const float L = level.step();
  const float B = blend.step();
  const float M = mod.step();
  const float wetGain = B * L, dryGain = (1.0f - B) * L;
  const int count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    float* w = workFrame.data;
    frameScale(y, in[ch].data, G);
    driveHighpass[ch].processInPlace(y);
    if (bite) biteBoost[ch].processInPlace(y);
    if (growl) growlShelf[ch].processInPlace(y);
    upsample2x(voiceA[ch].upHistory, upA, y, kFrameSize);
    // Voice B clips a copy of the same up-sampled signal, so only voice A's up-sampling history is
    // used. The copy must precede the shapers, which work in place.
    std::memcpy(upB, upA, sizeof(upA));
    voiceAShaper.process(upA, 2 * kFrameSize);
    voiceBShaper.process(upB, 2 * kFrameSize);
    voiceA[ch].decimator.filter(w, upA);
    voiceB[ch].decimator.filter(y, upB);
    voiceALowpass[ch].processInPlace(w);
    voiceANotch[ch].processInPlace(w);
    voiceAHighCut[ch].processInPlace(w);
    voiceBLowpass[ch].processInPlace(y);
    voiceBLowBoost[ch].processInPlace(y);
    voiceBMidCut[ch].processInPlace(y);
    for (int i = 0; i < kFrameSize; ++i) y[i] = (M * y[i] + (1.0f - M) * w[i]) * wetGain;
    // The dry signal is read from the input after out[ch] has been overwritten, so input and
    // output must be separate blocks. workFrame is free again because voice A is already mixed
    // into y.
    std::memcpy(w, in[ch].data, sizeof(float) * kFrameSize);
    interpolate4(voiceA[ch], w);
    frameAccumulateScaled(y, w, dryGain);
    bassTrebleShelf[ch].processInPlace(y);
    midPeak[ch].processInPlace(y);
    outputCoupling.process(y, ch);
    // Filter states decay towards subnormal numbers once the input goes quiet, and those can slow
    // the arithmetic badly, so they are flushed every frame.
    for (Biquad* b : {&driveHighpass[ch], &biteBoost[ch], &voiceALowpass[ch], &voiceANotch[ch], &voiceBLowpass[ch],
                      &voiceBLowBoost[ch], &voiceBMidCut[ch], &bassTrebleShelf[ch], &midPeak[ch]})
      flushTiny(*b);
    flushTiny(growlShelf[ch]);
    flushTiny(voiceAHighCut[ch]);
    for (Oversampler* os : {&voiceA[ch], &voiceB[ch]}) {
      amp::flushTiny(os->decimator);
      amp::flushTinyValues(os->upHistory, 3);
    }
    amp::flushTinyFrame(y);
  }
}

DspEffect* createAlphaOmegaEffect() { return dspCreateOrNull<AlphaOmegaEffect>(); }
