#include "effects/mod_space/plate_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/one_pole_scan.h"
#include "effects/mod_space/reverb_lanes.h"

REVERB_LANES_IN_THIS_FILE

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
  tapsAhead = *std::min_element(taps, taps + 14) >= kFrameSize;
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

bool PlateReverbEffect::dampingIsIdentity() const noexcept {
  for (const OnePole* f : {&damping1, &damping2})
    if (f->b0 != 1.0f || f->b1 != 0.0f || f->a1 != 0.0f) return false;
  return true;
}

template <int W>
REVERB_INLINE void PlateReverbEffect::tank(AlignedBlock16* wet, const AlignedBlock16* in) noexcept {
  namespace rl = reverb_lanes;
  using L = rl::Lanes<W>;
  // Of each half (modulated all-pass, delay, damping, all-pass, delay, shelf) only the
  // modulated all-pass takes this frame's input: from its delay on, a half works on what
  // its lines already hold. So that part, the output taps (while every tap lies a frame or
  // more behind the lines' newest frame) and the modulated lines' read positions are done
  // first, and their steps alternate with the input's steps, each chain's wait on its
  // recursions overlapping the other's. Each line is still read before it is written, and
  // each step does its own arithmetic: the same numbers as the steps in signal order.
  rl::ModulatedFrame mod1(map1), mod2(map2);
  shapeGain.step();
  const float s = shapeGain.current;
  // Taps read what the lines hold; for the all-passes that is x + g y. `ahead`: how many
  // samples the lines still have to take this frame.
  const auto readTaps = [&](int32_t ahead) __attribute__((always_inline)) {
    const auto side = [&](float* y, int first) __attribute__((always_inline)) {
      rl::sumTaps<W>(y, 7, rl::TapStart::kFromZero, [&](int j, float* spill, float& g) __attribute__((always_inline)) {
        g = kTapSign[first + j] * (kTapShaped[first + j] ? s : 1.0f);
        return rl::tapFrame(*tapLine[first + j], taps[first + j] - ahead, spill);
      });
    };
    side(wet[0].data, 0);
    if (outputChannels > 1) side(wet[1].data, 7);
  };
  if (tapsAhead) readTaps(kFrameSize);

  float* a = t1.data;
  float* b = t2.data;
  float* c = t3.data;
  float* x = scratch.data;
  alignas(16) float damped[2][kFrameSize], next[2][kFrameSize];
  // The halves' first delays put out their frames; damping.
  rl::lineOutput(d1, damped[0]);
  rl::lineOutput(d3, damped[1]);
  if (dampingIsIdentity()) {
    // Damping off (RtHC at its top): the scan would pass every sample through unchanged
    // (but for the sign of an exact zero); only its state follows.
    damping1.x1 = damping1.y1 = damped[0][kFrameSize - 1];
    damping2.x1 = damping2.y1 = damped[1][kFrameSize - 1];
  } else {
    rl::poleScanPair(damping1, damped[0], damping2, damped[1]);
  }
  // Input, predelay.
  const float* in0 = in[0].data;
  const float* in1 = secondInput(in).data;
  REVERB_EACH_GROUP
  for (int i = 0; i < kFrameSize; i += W) {
    const typename L::V y = inputChannels < 2 ? L::load(in0 + i) * fade
                                              : (L::load(in0 + i) + L::load(in1 + i)) * (fade * 0.5f);
    L::store(b + i, y + L::load(denormalNoise.data + i));
  }
  rl::combFrame<W>(predelay, a, b);
  // The halves' all-passes into their second delays, whose frames the shelves take.
  rl::allpassFrame<W>(ap5, damped[0], damped[0]);
  rl::allpassFrame<W>(ap6, damped[1], damped[1]);
  rl::delayFrame(d2, next[0], damped[0]);
  rl::delayFrame(d4, next[1], damped[1]);
  // Input high-pass.
  onePoleScanFrame(inputHighpass, a);
  // Each shelf as its two factors.
  rl::poleScanPair(shelfFactors[0], next[0], shelfFactors[1], next[1]);
  // Diffusers.
  rl::allpassFrame<W>(diffusers[0], b, a);
  rl::allpassFrame<W>(diffusers[1], a, b);
  rl::allpassFrame<W>(diffusers[2], b, a);
  rl::allpassFrame<W>(diffusers[3], a, b);  // a: the diffused input
  // Each half's modulated all-pass, fed by the other half's output of the previous frame,
  // into its first delay.
  REVERB_EACH_GROUP
  for (int i = 0; i < kFrameSize; i += W) {
    L::store(b + i, L::load(t5.data + i) * decay + L::load(a + i));
    L::store(c + i, L::load(t4.data + i) * decay + L::load(a + i));
  }
  rl::modulatedPair<W>(mod1, a, b, mod2, x, c);
  rl::writeFrame(d1, a);
  rl::writeFrame(d3, x);
  std::memcpy(t4.data, next[0], sizeof(next[0]));
  std::memcpy(t5.data, next[1], sizeof(next[1]));

  if (!tapsAhead) readTaps(0);
}

template <int W>
REVERB_INLINE void PlateReverbEffect::frame(AlignedBlock16* out, const AlignedBlock16* in) noexcept {
  firstFrame = false;
  stepCrossfade();
  AlignedBlock16* wet = wetFrames;  // a member: a new frame would clear itself for nothing
  if (fade > 0.0f) {
    tank<W>(wet, in);
  } else {
    wet[0].clear();
    wet[1].clear();
  }
  outputStage<W>(out, in, wet, 0.5f);
}

void PlateReverbEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  reverb_lanes::runFrame(*this, out, in);
}

DspEffect* createPlateReverbEffect() { return new PlateReverbEffect(1); }
