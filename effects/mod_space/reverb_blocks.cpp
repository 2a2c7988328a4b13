#include "effects/mod_space/reverb_blocks.h"

#include <algorithm>
#include <cmath>

const float kReverbPredelayBeats[9] = {0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f};

int32_t reverbPredelaySamples(float seconds, float fs) noexcept {
  const double v = static_cast<double>(seconds) * fs;
  // Parameters are clamped, but a tempo near zero must not overflow the conversion.
  int64_t n = v > 0.0 ? static_cast<int64_t>(std::min(v, 1e15)) : 0;
  while (n > 131071) n /= 2;
  return static_cast<int32_t>(std::max<int64_t>(n, 16));
}

float reverbPrewarped(float f, float fs) noexcept { return std::tan(3.14159265f * f / fs) * fs / 3.14159265f; }

float reverbSpinRate(float spinPos) noexcept { return std::pow(20.0f, spinPos) * 0.1f; }

int32_t reverbWanderDepth(float wander, float rate) noexcept {
  return std::min(static_cast<int32_t>(16.0f * wander / rate), 64);
}

ReverbEffectBase::ReverbEffectBase(int32_t mix, const DspParamDesc* table, int32_t rows, int32_t infoWeight)
    : mixMode(mix), table_(table), rows_(rows), infoWeight_(infoWeight) {}

bool ReverbEffectBase::storeRate(float fs, int32_t inChannels, int32_t outChannels) noexcept {
  inputChannels = std::clamp(inChannels, 1, 2);
  // Callers that give no output count pass -1: the output follows the input.
  outputChannels = outChannels < 1 ? inputChannels : std::min(outChannels, 2);
  if (!(fs > 0.0f) || !(std::fabs(fs - sampleRate) > 1.0f)) return false;
  sampleRate = fs;
  fadeStep = 16.0f / (0.07f * fs);
  return true;
}

int32_t ReverbEffectBase::getInfo(DspEffectInfo* info) {
  info->params = table_;
  info->paramCount = rows_;
  info->group = 4;
  info->stereoCapable = 1;
  info->latency = 0;
  info->weight += infoWeight_;
  return 1;
}

float ReverbEffectBase::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index < 0 || index >= rows_) return 0.0f;
  const float v = DspParamDesc::toNative(table_[index], std::isnan(normalised) ? 0.0f : normalised);
  if (!convertOnly) setParameter(index, v, 0);
  return v;
}

bool ReverbEffectBase::clampRow(int32_t index, float& native, float& p) const noexcept {
  if (index < 0 || index >= rows_) return false;
  // A value that is not a number counts as the row's minimum, so no length or gain is NaN.
  if (std::isnan(native)) native = table_[index].min;
  p = DspParamDesc::clampToNormalised(table_[index], native);
  return true;
}

void ReverbEffectBase::applyMix() noexcept {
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

void ReverbEffectBase::outputStage(AlignedBlock16* out, const AlignedBlock16* in, const AlignedBlock16* wet,
                                   float factor) noexcept {
  wetGain.step();
  dryGain.step();
  const float k = wetGain.current * factor * fade;
  const float dry = dryGain.current;
  const AlignedBlock16& in1 = secondInput(in);
  // Channel 1 first: out may alias in.
  if (outputChannels > 1)
    for (int i = 0; i < kFrameSize; ++i) out[1][i] = wet[1][i] * k + in1[i] * dry;
  for (int i = 0; i < kFrameSize; ++i) out[0][i] = wet[0][i] * k + in[0][i] * dry;
}

void reverbReadPattern(const DelayLine& line, float* dst, const ReverbTapPattern& pattern, double a, int32_t base,
                       float depth, float lfo1, float lfo2, int32_t*& glide, float gainScale) noexcept {
  for (int32_t j = 0; j < pattern.count; ++j) {
    const ReverbEarlyTap& t = pattern.taps[j];
    const int32_t d = base + static_cast<int32_t>(t.k * a);
    const float g = t.gain * gainScale;
    if (j == 0 && pattern.overwrite) {
      line.readFrameScaled(dst, d, g);
    } else if (t.lfo != 0) {
      const float target = static_cast<float>(d) + t.sign * depth * (t.lfo == 1 ? lfo1 : lfo2);
      *glide = line.readModulated16(dst, *glide, target, g);
      ++glide;
    } else {
      line.readFrameInterpolated(dst, d, g);
    }
  }
}
