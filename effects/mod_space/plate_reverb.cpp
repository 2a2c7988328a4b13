#include "effects/mod_space/plate_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/catmull_rom.h"
#include "dsp/one_pole_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


const DspParamDesc PlateReverbEffect::kParams[] = {
    {kScaleLog, 0.5f, 20, 2, "Time", "Sec"},           {kScaleLinear, 0, 100, 50, "Size", "%"},
    {kScaleLinear, 0, 100, 50, "Diffusion", "%"},      {kScaleLinear, 0, 100, 50, "Shape", "%"},
    {kScaleLog, 0.25f, 4, 1, "High", "x"},             {kScaleLinear, 0, 100, 15, "Wet", nullptr},
    {kScaleLog, 0.25f, 4, 0.9f, "Low", "x"},           {kScaleLog, 30, 960, 200, "Low Freq", "Hz"},
    {kScaleLog, 1100, 18000, 5000, "High Freq", "Hz"}, {kScaleLinear, 0, 100, 50, "Motion", "%"},
    {kScaleLog, 3000, 18000, 18000, "RtHC", "Hz"},     {kScaleLinear, 0, 100, 100, "Dry", "%"},
    {kScaleLinear, 0, 0.5f, 0, "Predelay", "S"},       {kScaleLinear, 0, 100, 0, "Regen", "%"},
    {kScaleChoice, 0, 1, 0, "Predelay Sync", nullptr}, {kScaleChoice, 0, 8, 6, "Predelay BPM", nullptr},
    {kScaleLinear, -1, 1, 0, "Mix Offset", nullptr},
};
static_assert(dspRowCountIs(PlateReverbEffect::kParams, PlateReverbEffect::kRowCount));

namespace {
// Reference lengths at 29800 Hz: diffusers, then the two tank halves.
constexpr int32_t kDiffuserLength[4] = {142, 107, 379, 277};
constexpr int32_t kMap1 = 908, kD1 = 4217, kAp5 = 2656, kD2 = 3163;
constexpr int32_t kMap2 = 670, kD3 = 4453, kAp6 = 1800, kD4 = 3720;
// Output taps, left then right, in the order they are summed: reference length, sign,
// and whether Shape weights the tap.
constexpr int32_t kTapLength[14] = {266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121};
constexpr float kTapSign[14] = {1, 1, -1, 1, -1, -1, -1, 1, 1, -1, 1, -1, -1, -1};
constexpr bool kTapShaped[14] = {false, false, false, true, false, true, true,
                                 false, false, true, true, false, true, false};
// A second-order section with real poles as two first-order ones whose product it is:
// the gain and the zero nearer 1 with the pole nearer 1, the others together. False
// when the poles or zeros are complex.
bool splitRealPoles(const Biquad& q, OnePole& first, OnePole& second) noexcept {
  const double a1 = q.a1, a2 = q.a2, b0 = q.b0, b1 = q.b1, b2 = q.b2;
  const double dp = a1 * a1 + 4.0 * a2;  // poles: z^2 - a1 z - a2
  const double dz = b1 * b1 - 4.0 * b0 * b2;  // zeros: b0 z^2 + b1 z + b2
  if (dp < 0.0 || dz < 0.0 || b0 == 0.0) return false;
  const double p1 = 0.5 * (a1 + std::sqrt(dp)), p2 = 0.5 * (a1 - std::sqrt(dp));
  const double z1 = (-b1 + std::sqrt(dz)) / (2.0 * b0), z2 = (-b1 - std::sqrt(dz)) / (2.0 * b0);
  first.b0 = static_cast<float>(b0);
  first.b1 = static_cast<float>(-b0 * z1);
  first.a1 = static_cast<float>(p1);
  second.b0 = 1.0f;
  second.b1 = static_cast<float>(-z2);
  second.a1 = static_cast<float>(p2);
  return true;
}

// Both halves' shelves, each its two factors in turn, four scans side by side: the same
// numbers as one scan after the other.
void shelfFrames(OnePole (&f)[2][2], float* frame0, float* frame1) noexcept {
  pole_scan_detail::Lane l00(f[0][0]), l10(f[1][0]), l01(f[0][1]), l11(f[1][1]);
  for (int i = 0; i < kFrameSize; i += 4) {
    l00.step(frame0 + i);
    l10.step(frame1 + i);
    l01.step(frame0 + i);
    l11.step(frame1 + i);
  }
  l00.storeState(f[0][0]);
  l10.storeState(f[1][0]);
  l01.storeState(f[0][1]);
  l11.storeState(f[1][1]);
}

// The modulated all-pass frame of ModulatedDelay::processModulated for two lines in one
// loop, on local copies of their indices and gains.
struct ModulatedStep {
  ModulatedDelay& line;
  float* buffer;
  int32_t mask, readIndex, writeIndex;
  float feedback;
  int64_t p;

  explicit ModulatedStep(ModulatedDelay& m) noexcept
      : line(m), buffer(m.buffer), mask(m.mask), readIndex(m.readIndex), writeIndex(m.writeIndex),
        feedback(m.feedback) {
    // The modulated read stays between 3 samples and the line's history.
    const float lo = static_cast<float>(3 - m.delay) * 65536.0f;
    const float hi = std::max(lo, static_cast<float>(m.maxReadDelay() - m.delay) * 65536.0f);
    const float target = std::clamp(m.lfo.tick() * m.depth, lo, hi);
    const int64_t start = std::clamp<int64_t>(m.offset, static_cast<int64_t>(lo), static_cast<int64_t>(hi));
    m.offsetStep = static_cast<int32_t>((static_cast<int64_t>(target) - start) / kFrameSize);
    p = start;
  }
  // Whether no read or write of this frame wraps around the buffer.
  bool inside() const noexcept {
    const int64_t last = p + int64_t(kFrameSize - 1) * line.offsetStep;
    const int64_t most = std::max(p, last) >> 16, least = std::min(p, last) >> 16;
    return readIndex - most - 2 >= 0 && readIndex + kFrameSize - least < mask &&
           writeIndex + kFrameSize <= mask;
  }
  template <bool Wraps>
  float at(int32_t i) const noexcept {
    return buffer[Wraps ? i & mask : i];
  }
  template <bool Wraps>
  float tick(float x) noexcept {
    const int32_t i = readIndex - static_cast<int32_t>(p >> 16);
    const float t = static_cast<float>(p & 0xFFFF) * (1.0f / 65536.0f);
    const float y = catmullRom(at<Wraps>(i + 1), at<Wraps>(i), at<Wraps>(i - 1), at<Wraps>(i - 2), t) - feedback * x;
    buffer[writeIndex] = x + feedback * y;
    writeIndex = Wraps ? (writeIndex + 1) & mask : writeIndex + 1;
    readIndex = Wraps ? (readIndex + 1) & mask : readIndex + 1;
    p += line.offsetStep;
    return y;
  }
#if defined(__SSE2__)
  // tick<false> for four samples. Where they share the integer part of the offset, their
  // reads are four runs of consecutive samples: the same arithmetic in lanes, provided
  // every read lies before the four writes. Elsewhere the samples one by one.
  [[gnu::always_inline]] void four(float* dst, const float* src) noexcept {
    const int64_t step = line.offsetStep;
    const int32_t i0 = readIndex - static_cast<int32_t>(p >> 16);
    if ((p >> 16) != ((p + 3 * step) >> 16) || i0 + 4 >= writeIndex) {
      for (int k = 0; k < 4; ++k) dst[k] = tick<false>(src[k]);
      return;
    }
    const float* b = buffer + i0;
    const __m128 y0 = _mm_loadu_ps(b + 1), y1 = _mm_loadu_ps(b), y2 = _mm_loadu_ps(b - 1), y3 = _mm_loadu_ps(b - 2);
    const __m128i q = _mm_setr_epi32(static_cast<int32_t>(p), static_cast<int32_t>(p + step),
                                     static_cast<int32_t>(p + 2 * step), static_cast<int32_t>(p + 3 * step));
    const __m128 t =
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(q, _mm_set1_epi32(0xFFFF))), _mm_set1_ps(1.0f / 65536.0f));
    const __m128 half = _mm_set1_ps(0.5f);
    // catmullRom(y0, y1, y2, y3, t), term by term
    const __m128 a =
        _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y3, y0), half), _mm_mul_ps(_mm_sub_ps(y1, y2), _mm_set1_ps(1.5f)));
    const __m128 c = _mm_sub_ps(
        _mm_add_ps(_mm_sub_ps(y0, _mm_mul_ps(_mm_set1_ps(2.5f), y1)), _mm_mul_ps(_mm_set1_ps(2.0f), y2)),
        _mm_mul_ps(half, y3));
    __m128 r = _mm_add_ps(_mm_mul_ps(a, t), c);
    r = _mm_add_ps(_mm_mul_ps(r, t), _mm_mul_ps(_mm_sub_ps(y2, y0), half));
    r = _mm_add_ps(_mm_mul_ps(r, t), y1);
    const __m128 g = _mm_set1_ps(feedback), x = _mm_loadu_ps(src);
    const __m128 y = _mm_sub_ps(r, _mm_mul_ps(g, x));
    _mm_storeu_ps(dst, y);
    _mm_storeu_ps(buffer + writeIndex, _mm_add_ps(x, _mm_mul_ps(g, y)));
    writeIndex += 4;
    readIndex += 4;
    p += 4 * step;
  }
#endif
  void finish() noexcept {
    line.readIndex = readIndex & mask;
    line.writeIndex = writeIndex & mask;
    line.offset = static_cast<int32_t>(p);
  }
};

void modulatedPair(ModulatedDelay& m1, float* dst1, const float* src1, ModulatedDelay& m2, float* dst2,
                   const float* src2) noexcept {
  ModulatedStep a(m1), b(m2);
  if (a.inside() && b.inside()) {
#if defined(__SSE2__)
    for (int k = 0; k < kFrameSize; k += 4) {
      a.four(dst1 + k, src1 + k);
      b.four(dst2 + k, src2 + k);
    }
#else
    for (int k = 0; k < kFrameSize; ++k) {
      dst1[k] = a.tick<false>(src1[k]);
      dst2[k] = b.tick<false>(src2[k]);
    }
#endif
  } else {
    for (int k = 0; k < kFrameSize; ++k) {
      dst1[k] = a.tick<true>(src1[k]);
      dst2[k] = b.tick<true>(src2[k]);
    }
  }
  a.finish();
  b.finish();
}

// One frame of a line step on plain pointers to its read and write frames, where
// neither end wraps: with a delay of a frame or more the frame's samples do not feed
// each other. Elsewhere the line's own step runs. Either way the same arithmetic.
template <typename Body, typename Fallback>
void lineFrame(DelayLine& line, Body body, Fallback fallback) noexcept {
  const int32_t r = line.readIndex, w = line.writeIndex;
  if (line.delay < kFrameSize || r + kFrameSize > line.capacity || w + kFrameSize > line.capacity) {
    fallback();
    return;
  }
  body(static_cast<const float*>(line.buffer + r), line.buffer + w, line.feedback);
  line.readIndex = (r + kFrameSize) & line.mask;
  line.writeIndex = (w + kFrameSize) & line.mask;
}

// DelayLine::writeFrameCrossfade (feedback comb).
void combFrame(DelayLine& line, float* __restrict dst, const float* __restrict src) noexcept {
  lineFrame(
      line,
      [&](const float* __restrict in, float* __restrict out, float g) {
        for (int k = 0; k < kFrameSize; ++k) {
          const float y = in[k];
          dst[k] = y;
          out[k] = src[k] + g * y;
        }
      },
      [&] { line.writeFrameCrossfade(dst, src); });
}

// DelayLine::writeFrameMix (all-pass).
void allpassFrame(DelayLine& line, float* __restrict dst, const float* __restrict src) noexcept {
  lineFrame(
      line,
      [&](const float* __restrict in, float* __restrict out, float g) {
        for (int k = 0; k < kFrameSize; ++k) {
          const float x = src[k];
          const float y = in[k] - g * x;
          dst[k] = y;
          out[k] = x + g * y;
        }
      },
      [&] { line.writeFrameMix(dst, src); });
}

// DelayLine::readTap (plain delay).
void delayFrame(DelayLine& line, float* dst, const float* src) noexcept {
  lineFrame(
      line,
      [&](const float* in, float* out, float) {
        std::memcpy(dst, in, sizeof(float) * kFrameSize);
        std::memcpy(out, src, sizeof(float) * kFrameSize);
      },
      [&] { line.readTap(dst, src); });
}

// y = the sum of seven taps, x_j the frame written d_j samples before line j's latest
// frame, in their order from +0 (as the sum always started), the sum kept in registers.
void sumTaps(float* __restrict y, const DelayLine* const* lines, const int32_t* d, const float* g) noexcept {
  const float* x[7];
  alignas(16) float unwrapped[7][kFrameSize];
  for (int j = 0; j < 7; ++j) {
    const DelayLine& line = *lines[j];
    const int32_t start = (line.writeIndex - d[j] - kFrameSize) & line.mask;
    if (start + kFrameSize <= line.capacity) {
      x[j] = line.buffer + start;
    } else {
      for (int i = 0; i < kFrameSize; ++i) unwrapped[j][i] = line.buffer[(start + i) & line.mask];
      x[j] = unwrapped[j];
    }
  }
  for (int i = 0; i < kFrameSize; ++i)
    y[i] = (((((0.0f + g[0] * x[0][i]) + g[1] * x[1][i]) + g[2] * x[2][i]) + g[3] * x[3][i]) + g[4] * x[4][i] +
            g[5] * x[5][i]) +
           g[6] * x[6][i];
}
}  // namespace

PlateReverbEffect::PlateReverbEffect(int32_t mix)
    : ReverbEffectBase(mix, kParams, kRows, kInfoWeight),
      tapLine{&d1, &d1, &ap5, &d2, &d3, &ap6, &d4, &d3, &d3, &ap6, &d4, &d1, &ap5, &d2} {
  predelay.feedback = 0.0f;
  map1.feedback = map2.feedback = 0.7f;
  ap5.feedback = ap6.feedback = -0.5f;
  setSampleRate(44100.0f, 2, 2);
  fadeState = kIdle;
  fade = 1.0f;
  reset();
}

int32_t PlateReverbEffect::scaled(int32_t referenceLength) const noexcept {
  const double x = static_cast<double>(sizeFactor) * sampleRate;
  return static_cast<int32_t>(x * referenceLength / kReferenceRate);
}

void PlateReverbEffect::applyLengths() noexcept {
  for (int i = 0; i < 4; ++i) diffusers[i].setDelay(scaled(kDiffuserLength[i]));
  map1.setDelay(scaled(kMap1));
  d1.setDelay(scaled(kD1));
  ap5.setDelay(scaled(kAp5));
  d2.setDelay(scaled(kD2));
  map2.setDelay(scaled(kMap2));
  d3.setDelay(scaled(kD3));
  ap6.setDelay(scaled(kAp6));
  d4.setDelay(scaled(kD4));
  for (int i = 0; i < 14; ++i) taps[i] = scaled(kTapLength[i]);
  applyModulation();
  applyDecay();  // the loop gain follows the loop length
}

void PlateReverbEffect::applyModulation() noexcept {
  const float x = 0.7f * motion + 0.3f;
  // The depths are given in samples at 44.1 kHz; the same excursion in time at any rate.
  const float scale = sampleRate / 44100.0f;
  map1.configure(static_cast<float>(static_cast<int32_t>(16.0f * x)) * scale, 1.2f * x);
  map2.configure(static_cast<float>(static_cast<int32_t>(20.0f * x)) * scale, x);
}

void PlateReverbEffect::applyDecay() noexcept {
  const float t = std::min(timeScale * time, 20.0f);
  const float c = 0.8f * t / sizeFactor;
  decay = std::pow(0.001f, 0.3f / c);
  const float highGain = std::pow(0.001f, 0.3f / (c * highMult)) / decay;
  const float lowGain = std::pow(0.001f, 0.3f / (c * lowMult)) / decay;
  shelf1.setTwoCornerShelf(reverbPrewarped(lowFreq, sampleRate), lowGain, reverbPrewarped(highFreq, sampleRate), highGain);
  shelf2.copyCoefficients(shelf1);
  // Two real corners always; a section that would not split is passed unfiltered rather
  // than run unstable.
  if (!splitRealPoles(shelf1, shelfFactors[0][0], shelfFactors[0][1])) {
    shelfFactors[0][0].setIdentity();
    shelfFactors[0][1].setIdentity();
  }
  for (int k = 0; k < 2; ++k) shelfFactors[1][k].copyCoefficients(shelfFactors[0][k]);
  if (rtHighCut >= 17999.0f) {
    damping1.setIdentity();
  } else {
    const float w = 6.283f * rtHighCut;
    damping1.setAnalogMatched(0.0f, w, 1.0f, w);
  }
  damping2.copyCoefficients(damping1);
  inputHighpass.setHighpass(80.0f);
}

void PlateReverbEffect::applyPredelay() noexcept { predelay.setDelay(predelayLength()); }

void PlateReverbEffect::applyDiffusion() noexcept {
  const float x = 0.8f * diffusion + 0.2f;
  diffusers[0].feedback = diffusers[1].feedback = -0.75f * x;
  diffusers[2].feedback = diffusers[3].feedback = -0.625f * x;
}

void PlateReverbEffect::reset() {
  t4.clear();
  t5.clear();
  for (auto& d : diffusers) d.clear();
  d1.clear();
  d2.clear();
  d3.clear();
  d4.clear();
  ap5.clear();
  ap6.clear();
  shelf1.clearState();
  shelf2.clearState();
  for (auto& half : shelfFactors)
    for (OnePole& f : half) f.clearState();
  damping1.clearState();
  damping2.clearState();
  predelay.clear();
  inputHighpass.clearState();
  map1.reset(0.0f);
  map2.reset(0.25f);
}

void PlateReverbEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  if (!storeRate(fs, inChannels, outChannels)) return;
  for (OnePole* f : {&inputHighpass, &damping1, &damping2}) f->sampleRate = fs;
  shelf1.sampleRate = shelf2.sampleRate = fs;
  map1.setSampleRate(fs);
  map2.setSampleRate(fs);
  applyLengths();
  applyPredelay();
  applyDiffusion();
}

float PlateReverbEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = clampRow(index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    case kTime: time = v; applyDecay(); break;
    case kSize: {
      const float s = 0.77f * p + 0.36f;
      if (s != sizeFactor) {
        sizeFactor = s;
        scheduleLengths();
      }
      break;
    }
    case kDiffusion: diffusion = p; applyDiffusion(); break;
    case kShape: shapeGain.set(p); break;
    case kHigh: highMult = v; applyDecay(); break;
    case kLow: lowMult = v; applyDecay(); break;
    case kLowFreq: lowFreq = v; applyDecay(); break;
    case kHighFreq: highFreq = v; applyDecay(); break;
    case kMotion: motion = p; applyModulation(); break;
    case kRtHC: rtHighCut = v; applyDecay(); break;
    case kPredelay: predelaySeconds = v; applyPredelay(); break;
    case kRegen: predelay.feedback = 0.85f * p; break;
    case kPredelaySync: setCommon(kCommonSync, p, v); break;
    case kPredelayBpm: setCommon(kCommonBeats, p, v); break;
    case kWet: setCommon(kCommonWet, p, v); break;
    case kDry: setCommon(kCommonDry, p, v); break;
    default: setCommon(kCommonMixOffset, p, v); break;
  }
  return p;
}

void PlateReverbEffect::setTimeScale(float k) noexcept {
  timeScale = k;
  applyDecay();
}

void PlateReverbEffect::runTank(AlignedBlock16* wet, const AlignedBlock16* in) noexcept {
  float* a = t1.data;
  float* b = t2.data;
  float* c = t3.data;
  // In lanes (the compiler cannot tell these frames apart): the same arithmetic.
  if (inputChannels < 2) {
    frameScaleAdd(b, denormalNoise.data, in[0].data, fade);
  } else {
    frameAdd(b, in[0].data, in[1].data);
    frameScaleAdd(b, denormalNoise.data, b, fade * 0.5f);
  }
  combFrame(predelay, a, b);
  onePoleScanFrame(inputHighpass, a);
  allpassFrame(diffusers[0], b, a);
  allpassFrame(diffusers[1], a, b);
  allpassFrame(diffusers[2], b, a);
  allpassFrame(diffusers[3], a, b);  // a: the diffused input

  // The two halves, each fed by the other's output of the previous frame, are
  // independent within a frame: they run side by side so that their filters'
  // recursions overlap.
  float* x = scratch.data;
  frameScaleAdd(b, a, t5.data, decay);
  frameScaleAdd(c, a, t4.data, decay);
  modulatedPair(map1, a, b, map2, x, c);
  delayFrame(d1, b, a);
  delayFrame(d3, c, x);
  onePoleScanFramePair(damping1, b, damping2, c);
  allpassFrame(ap5, a, b);
  allpassFrame(ap6, x, c);
  delayFrame(d2, b, a);
  delayFrame(d4, c, x);
  std::memcpy(t4.data, b, sizeof(float) * kFrameSize);
  std::memcpy(t5.data, c, sizeof(float) * kFrameSize);
  shelfFrames(shelfFactors, t4.data, t5.data);

  shapeGain.step();
  const float s = shapeGain.current;
  // Taps read what the lines hold; for the all-passes that is x + g y.
  const int sides = outputChannels < 2 ? 1 : 2;
  for (int side = 0; side < sides; ++side) {
    float* y = wet[side].data;
    const int first = side * 7;
    auto gain = [s](int j) { return kTapSign[j] * (kTapShaped[j] ? s : 1.0f); };
    const float g[7] = {gain(first),     gain(first + 1), gain(first + 2), gain(first + 3),
                        gain(first + 4), gain(first + 5), gain(first + 6)};
    sumTaps(y, tapLine + first, taps + first, g);
  }
}

void PlateReverbEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  firstFrame = false;
  stepCrossfade();
  AlignedBlock16* wet = wetFrames;  // a member: a new frame would clear itself for nothing
  if (fade > 0.0f) {
    runTank(wet, in);
  } else {
    wet[0].clear();
    wet[1].clear();
  }
  outputStage(out, in, wet, 0.5f);
}

DspEffect* createPlateReverbEffect() { return new PlateReverbEffect(1); }
