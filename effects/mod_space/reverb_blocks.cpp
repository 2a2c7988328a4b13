/*
 * Computes the settings that the reverbs' per-frame templates read: delay lengths, sweep depths,
 * gains and the crossfade level. Row and tempo changes go through setCommon and setTempo, which
 * store the value and then either update the smoothed gains or have the derived class reapply its
 * predelay. A change of delay lengths after the first frame instead moves fadeState through fade
 * out, rebuild at silence and fade in, one step per processed frame.
 */
#include "effects/mod_space/reverb_blocks.h"

#include <algorithm>
#include <cmath>

#include "dsp/cpu_features.h"
#include "dsp/eq_design.h"

const float kReverbPredelayBeats[9] = {0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f};

int32_t reverbPredelaySamples(float seconds, float fs) noexcept {
  const double v = static_cast<double>(seconds) * fs;
  // Parameters are clamped, but a tempo near zero must not overflow the conversion.
  int64_t n = v > 0.0 ? static_cast<int64_t>(std::min(v, 1e15)) : 0;
  while (n > 131071) n /= 2;
  return static_cast<int32_t>(std::max<int64_t>(n, 16));
}

float reverbPrewarped(float f, float fs) noexcept { return prewarpLimited(f, fs); }

// At 44.1 kHz this runs from 0.2 at position 0 to 2.0 at position 1.
float reverbRoomSizeUnits(float sizePos, float fs) noexcept { return (36.0f * sizePos + 4.0f) * (fs / 44100.0f) * 0.05f; }

float reverbSpinRate(float spinPos) noexcept { return std::pow(20.0f, spinPos) * 0.1f; }

int32_t reverbWanderDepth(float wander, float rate) noexcept {
  // The rate must be above zero. With wander 1, a rate of 2 Hz gives 8 samples, while 0.1 Hz gives
  // 160, cut to 64.
  return std::min(static_cast<int32_t>(16.0f * wander / rate), 64);
}

ReverbEffectBase::ReverbEffectBase(int32_t mix, const DspParamDesc* table, int32_t rows, int32_t infoWeight)
    : DspTableEffect({.params = table, .rows = rows, .group = 4, .stereoCapable = 1, .weightAdd = infoWeight}),
      wideLanes(REVERB_WIDE_LANES && cpu::hasAvx2Fma()),
      mixMode(mix) {}

bool ReverbEffectBase::storeRate(float fs, int32_t inChannels, int32_t outChannels) noexcept {
  inputChannels = std::clamp(inChannels, 1, 2);
  // Callers that give no output count pass -1: the output follows the input.
  outputChannels = outChannels < 1 ? inputChannels : std::min(outChannels, 2);
  // The channel counts above are kept even when the rate is refused. The negated comparisons also
  // reject a NaN rate.
  if (!(fs > 0.0f) || !(std::fabs(fs - sampleRate) > 1.0f)) return false;
  sampleRate = fs;
  fadeStep = 16.0f / (0.07f * fs);
  return true;
}

void reverbSetBandpass(Biquad& filter, float highHz, float lowHz, float fs) noexcept {
  const float wh = 6.283f * reverbPrewarped(highHz, fs);
  const float wl = 6.283f * lowHz;
  // The denominator is (s + wh)(s + wl) multiplied out; only the high corner is prewarped.
  filter.setAnalog(0.0f, wh, 0.0f, 1.0f, wh + wl, wh * wl);
}

ReverbEarlyFrontEnd::ReverbEarlyFrontEnd(int32_t capacity)
    : diffusers{{ReverbAllpassLine(capacity), ReverbAllpassLine(capacity)},
                {ReverbAllpassLine(capacity), ReverbAllpassLine(capacity)}} {
  lfo1.configure(Lfo::Sine, 0.21f, 0.5f);
  lfo2.configure(Lfo::Sine, 0.18f, 0.5f);
}

void ReverbEarlyFrontEnd::setSampleRate(float fs) noexcept {
  lfo1.setFrameRate(fs);
  lfo2.setFrameRate(fs);
  rateScale = fs / 44100.0f;
}

void ReverbEarlyFrontEnd::setLengths(double a) noexcept {
  diffusers[0][0].setDelay(static_cast<int32_t>(224 * a));
  diffusers[0][1].setDelay(static_cast<int32_t>(369 * a));
  diffusers[1][0].setDelay(static_cast<int32_t>(194 * a));
  diffusers[1][1].setDelay(static_cast<int32_t>(304 * a));
  for (auto& e : early) e.setDelay(static_cast<int32_t>(7400 * a));
}

void ReverbEarlyFrontEnd::setPredelay(int32_t samples) noexcept {
  for (auto& p : predelay) p.setDelay(samples);
}

void ReverbEarlyFrontEnd::setDiffusion(float diffusion) noexcept {
  for (auto& d : diffusers) {
    d[0].feedback = -0.725f * diffusion;
    d[1].feedback = -0.64f * diffusion;
  }
}

void ReverbEarlyFrontEnd::setModulation(float spinPos, float wander) noexcept {
  const float rate = reverbSpinRate(spinPos);
  // The 64-sample cap applies before rate scaling, and rateScale must already be current, so call
  // this again after setSampleRate.
  depth = static_cast<float>(reverbWanderDepth(wander, rate)) * rateScale;
  lfo1.setRate(0.9f * rate);
  lfo2.setRate(1.1f * rate);
}

void ReverbEarlyFrontEnd::clear() noexcept {
  for (int ch = 0; ch < 2; ++ch) {
    predelay[ch].clear();
    diffusers[ch][0].clear();
    diffusers[ch][1].clear();
    early[ch].clear();
  }
  std::fill(glide, glide + 6, 0);
}

void ReverbEarlyFrontEnd::tickLfos() noexcept {
  lfoValue[0] = lfo1.tick();
  lfoValue[1] = lfo2.tick();
  // Pattern reads advance this pointer one slot per swept tap, so it must be rewound each frame,
  // and the reads must keep the same order for each tap to find its own position.
  nextGlide = glide;
}

void ReverbEffectBase::applyMix() noexcept {
  // With mix 0.4, offset 0.2 and level 0.5, wet becomes 0.3 and dry 0.2.
  const float m = std::clamp(mixWet + mixOffset, 0.0f, 1.0f);
  wetGain.set(m * mixLevel);
  dryGain.set((1.0f - m) * mixLevel);
}

void ReverbEffectBase::setCommon(Common which, float p, float v) noexcept {
  switch (which) {
    case kCommonWet:
      if (mixMode) mixWet = p, applyMix();
      else wetGain.set(p);
      break;
    case kCommonDry:
      if (mixMode) mixLevel = p, applyMix();
      else dryGain.set(p);
      break;
    case kCommonMixOffset:
      mixOffset = v;
      if (mixMode) applyMix();
      break;
    case kCommonSync:
      predelaySync = static_cast<int32_t>(v);
      applyPredelay();
      break;
    case kCommonBeats:
      predelayBeats = kReverbPredelayBeats[std::clamp(static_cast<int32_t>(v), 0, 8)];
      applyPredelay();
      break;
  }
}

int32_t ReverbEffectBase::predelayLength() const noexcept {
  const float seconds = predelaySync ? predelayBeats * 60.0f / tempo : predelaySeconds;
  return reverbPredelaySamples(seconds, sampleRate);
}

void ReverbEffectBase::setTempo(float bpm) {
  // Refusing zero, negative and NaN tempos protects the division in predelayLength.
  if (!(bpm > 0.0f) || bpm == tempo) return;
  tempo = bpm;
  applyPredelay();
}

void ReverbEffectBase::scheduleLengths() noexcept {
  if (firstFrame) applyLengths();
  else fadeState = kFadingOut;
}

void ReverbEffectBase::idle() {
  if (fadeState != kRebuild) return;
  applyLengths();
  // Clearing the lines is inaudible here because fade is already 0.
  reset();
  fadeState = kFadingIn;
}

void ReverbEffectBase::stepCrossfade(float fadeFloor) noexcept {
  switch (fadeState) {
    case kFadingOut:
      fade -= fadeStep;
      if (fade < fadeFloor) {
        fadeState = kRebuild;
        fade = 0.0f;
      }
      break;
    // Fade stays 0 for this frame, so the rise starts on the next one.
    case kRebuild: idle(); break;
    case kFadingIn:
      fade += fadeStep;
      if (fade > 1.0f) {
        fade = 1.0f;
        fadeState = kIdle;
      }
      break;
    default: break;
  }
}
