#include "effects/mod_space/reverb_blocks.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/catmull_rom.h"
#include "dsp/eq_design.h"

bool reverbWideLanesAvailable() noexcept {
#if REVERB_WIDE_LANES
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

const float kReverbPredelayBeats[9] = {0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f};

int32_t reverbPredelaySamples(float seconds, float fs) noexcept {
  const double v = static_cast<double>(seconds) * fs;
  // Parameters are clamped, but a tempo near zero must not overflow the conversion.
  int64_t n = v > 0.0 ? static_cast<int64_t>(std::min(v, 1e15)) : 0;
  while (n > 131071) n /= 2;
  return static_cast<int32_t>(std::max<int64_t>(n, 16));
}

float reverbPrewarped(float f, float fs) noexcept { return prewarpLimited(f, fs); }

float reverbRoomSizeUnits(float sizePos, float fs) noexcept { return (36.0f * sizePos + 4.0f) * (fs / 44100.0f) * 0.05f; }

float reverbSpinRate(float spinPos) noexcept { return std::pow(20.0f, spinPos) * 0.1f; }

int32_t reverbWanderDepth(float wander, float rate) noexcept {
  return std::min(static_cast<int32_t>(16.0f * wander / rate), 64);
}

ReverbEffectBase::ReverbEffectBase(int32_t mix, const DspParamDesc* table, int32_t rows, int32_t infoWeight)
    : DspTableEffect({.params = table, .rows = rows, .group = 4, .stereoCapable = 1, .weightAdd = infoWeight}),
      mixMode(mix) {}

bool ReverbEffectBase::storeRate(float fs, int32_t inChannels, int32_t outChannels) noexcept {
  inputChannels = std::clamp(inChannels, 1, 2);
  // Callers that give no output count pass -1: the output follows the input.
  outputChannels = outChannels < 1 ? inputChannels : std::min(outChannels, 2);
  if (!(fs > 0.0f) || !(std::fabs(fs - sampleRate) > 1.0f)) return false;
  sampleRate = fs;
  fadeStep = 16.0f / (0.07f * fs);
  return true;
}

void reverbSetBandpass(Biquad& filter, float highHz, float lowHz, float fs) noexcept {
  const float wh = 6.283f * reverbPrewarped(highHz, fs);
  const float wl = 6.283f * lowHz;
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

void ReverbEarlyFrontEnd::feed(int ch, float* x, float* scratch) noexcept {
  predelay[ch].readTap(scratch, x);
  diffusers[ch][0].writeFrameMix(x, scratch);
  diffusers[ch][1].writeFrameMix(scratch, x);
  early[ch].writeFrame(scratch);  // a plain delay whose own output is not used
}

void ReverbEarlyFrontEnd::tickLfos() noexcept {
  lfoValue[0] = lfo1.tick();
  lfoValue[1] = lfo2.tick();
  nextGlide = glide;
}

void ReverbEarlyFrontEnd::readEarly(int ch, float* left, float* right, const ReverbTapPattern* patterns, double a,
                                    int32_t base) noexcept {
  reverbReadPattern(early[ch], left, patterns[0], a, base, depth, lfoValue[0], lfoValue[1], nextGlide, 1.0f);
  reverbReadPattern(early[ch], right, patterns[1], a, base, depth, lfoValue[0], lfoValue[1], nextGlide, 1.0f);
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

namespace {
#if defined(__SSE2__)
// The fixed taps from taps[j] on that follow one another, summed into dst in tap order
// with the frame held in registers: the same sums as reading each tap into dst in turn,
// without a store and reload of dst between taps. Returns the index after the run.
int32_t addFixedRun(const DelayLine& line, float* dst, const ReverbTapPattern& pattern, int32_t j, double a,
                    int32_t base, float gainScale) noexcept {
  __m128 s0 = _mm_loadu_ps(dst), s1 = _mm_loadu_ps(dst + 4), s2 = _mm_loadu_ps(dst + 8), s3 = _mm_loadu_ps(dst + 12);
  for (; j < pattern.count && pattern.taps[j].lfo == 0; ++j) {
    const ReverbEarlyTap& t = pattern.taps[j];
    const int32_t d = base + static_cast<int32_t>(t.k * a);
    const float g = t.gain * gainScale;
    const int32_t start = (line.writeIndex - d - kFrameSize) & line.mask;
    if (start + kFrameSize <= line.capacity) {
      const float* p = line.buffer + start;
      const __m128 k = _mm_set1_ps(g);
      s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(p), k));
      s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(p + 4), k));
      s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_loadu_ps(p + 8), k));
      s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_loadu_ps(p + 12), k));
    } else {
      _mm_storeu_ps(dst, s0), _mm_storeu_ps(dst + 4, s1), _mm_storeu_ps(dst + 8, s2), _mm_storeu_ps(dst + 12, s3);
      line.readFrameInterpolated(dst, d, g);  // the tap wraps around the buffer's end
      s0 = _mm_loadu_ps(dst), s1 = _mm_loadu_ps(dst + 4), s2 = _mm_loadu_ps(dst + 8), s3 = _mm_loadu_ps(dst + 12);
    }
  }
  _mm_storeu_ps(dst, s0), _mm_storeu_ps(dst + 4, s1), _mm_storeu_ps(dst + 8, s2), _mm_storeu_ps(dst + 12, s3);
  return j;
}
#else
int32_t addFixedRun(const DelayLine& line, float* dst, const ReverbTapPattern& pattern, int32_t j, double a,
                    int32_t base, float gainScale) noexcept {
  for (; j < pattern.count && pattern.taps[j].lfo == 0; ++j) {
    const ReverbEarlyTap& t = pattern.taps[j];
    line.readFrameInterpolated(dst, base + static_cast<int32_t>(t.k * a), t.gain * gainScale);
  }
  return j;
}
#endif

// DelayLine::readModulated16 (cubic, 1/65536-sample units, adding) with the four points
// of each sample read straight from the buffer when the frame's span does not wrap: the
// same positions, fractions and interpolation, without a masked read per point.
int32_t addSweptTap(const DelayLine& line, float* dst, int32_t startPos, float targetDelay, float gain) noexcept {
  const int32_t limit = std::min(line.maxReadDelay(), 32767);
  float d = targetDelay;
  if (!(d > 0.0f)) d = 0.0f;
  if (d > static_cast<float>(limit)) d = static_cast<float>(limit);
  const auto target = static_cast<int64_t>(d * 65536.0f);
  const int64_t step = (target - startPos) / kFrameSize;  // toward zero
  const auto firstWhole = static_cast<int32_t>(startPos >> 16);
  const auto lastWhole = static_cast<int32_t>((startPos + (kFrameSize - 1) * step) >> 16);
  const int32_t wholeMin = std::min(firstWhole, lastWhole), wholeMax = std::max(firstWhole, lastWhole);
  // Sample k reads indices writeIndex - 19 + k - whole + 1 down to that - 2.
  const int32_t lowest = line.writeIndex - 21 - wholeMax;
  const int32_t span = 18 + wholeMax - wholeMin;
  const int32_t first = lowest & line.mask;
  if (first + span >= line.capacity) return line.readModulated16(dst, startPos, targetDelay, gain);
  const float* b = line.buffer + first;
#if defined(__SSE2__)
  if (firstWhole == lastWhole) {
    // One whole delay over the frame (a slow sweep): sample k's points sit k places on, so
    // four samples interpolate side by side, lane for lane the scalar expression.
    const float* y = b + (line.writeIndex - 19 - firstWhole - lowest);
    alignas(16) float t[kFrameSize];
    for (int k = 0; k < kFrameSize; ++k) t[k] = static_cast<float>((startPos + k * step) & 0xFFFF) * (1.0f / 65536.0f);
    const __m128 half = _mm_set1_ps(0.5f), oneHalf = _mm_set1_ps(1.5f), twoHalf = _mm_set1_ps(2.5f);
    const __m128 two = _mm_set1_ps(2.0f), g = _mm_set1_ps(gain);
    for (int k = 0; k < kFrameSize; k += 4) {
      const __m128 y0 = _mm_loadu_ps(y + k + 1), y1 = _mm_loadu_ps(y + k), y2 = _mm_loadu_ps(y + k - 1);
      const __m128 y3 = _mm_loadu_ps(y + k - 2), tk = _mm_load_ps(t + k);
      __m128 c = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y3, y0), half), _mm_mul_ps(_mm_sub_ps(y1, y2), oneHalf));
      const __m128 q = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(y0, _mm_mul_ps(twoHalf, y1)), _mm_mul_ps(two, y2)),
                                  _mm_mul_ps(half, y3));
      c = _mm_add_ps(_mm_mul_ps(c, tk), q);
      c = _mm_add_ps(_mm_mul_ps(c, tk), _mm_mul_ps(_mm_sub_ps(y2, y0), half));
      c = _mm_add_ps(_mm_mul_ps(c, tk), y1);
      _mm_storeu_ps(dst + k, _mm_add_ps(_mm_loadu_ps(dst + k), _mm_mul_ps(c, g)));
    }
    return static_cast<int32_t>(startPos + kFrameSize * step);
  }
#endif
  for (int k = 0; k < kFrameSize; ++k) {
    const int64_t p = startPos + k * step;
    const auto whole = static_cast<int32_t>(p >> 16);
    const float t = static_cast<float>(p & 0xFFFF) * (1.0f / 65536.0f);
    const float* y = b + (line.writeIndex - 19 + k - whole - lowest);
    dst[k] += catmullRom(y[1], y[0], y[-1], y[-2], t) * gain;
  }
  return static_cast<int32_t>(startPos + kFrameSize * step);
}
}  // namespace

void reverbReadPattern(const DelayLine& line, float* dst, const ReverbTapPattern& pattern, double a, int32_t base,
                       float depth, float lfo1, float lfo2, int32_t*& glide, float gainScale) noexcept {
  int32_t j = 0;
  if (pattern.overwrite && pattern.count > 0) {
    const ReverbEarlyTap& t = pattern.taps[0];
    line.readFrameScaled(dst, base + static_cast<int32_t>(t.k * a), t.gain * gainScale);
    j = 1;
  }
  while (j < pattern.count) {
    const ReverbEarlyTap& t = pattern.taps[j];
    if (t.lfo == 0) {
      j = addFixedRun(line, dst, pattern, j, a, base, gainScale);
      continue;
    }
    const int32_t d = base + static_cast<int32_t>(t.k * a);
    const float target = static_cast<float>(d) + t.sign * depth * (t.lfo == 1 ? lfo1 : lfo2);
    *glide = addSweptTap(line, dst, *glide, target, t.gain * gainScale);
    ++glide;
    ++j;
  }
}

void reverbReadLate(const DelayLine& lineL, const DelayLine& lineR, float* left, float* right,
                    const ReverbTapPattern* patterns, double a, float gainScale) noexcept {
  int32_t* none = nullptr;  // late taps are never swept
  reverbReadPattern(lineL, left, patterns[0], a, 0, 0.0f, 0.0f, 0.0f, none, gainScale);
  reverbReadPattern(lineR, left, patterns[1], a, 0, 0.0f, 0.0f, 0.0f, none, gainScale);
  reverbReadPattern(lineL, right, patterns[2], a, 0, 0.0f, 0.0f, 0.0f, none, gainScale);
  reverbReadPattern(lineR, right, patterns[3], a, 0, 0.0f, 0.0f, 0.0f, none, gainScale);
}
