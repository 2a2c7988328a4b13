/*
 * Computes a string-ensemble chorus in frames of 16 samples. Each process() call advances the LFOs
 * and shaping networks once, turns the three resulting values into clock rates, and runs three
 * delay lines per channel at those clocks. The summed copies pass through the tone filters and are
 * blended with the dry input. setSampleRate() designs the filters, apply() supplies the depth, mix
 * and level that process() reads, and the modulation state carries over between frames until
 * reset().
 */
#include "effects/mod_space/string_ensemble.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "dsp/eq_design.h"
#include "dsp/polynomial.h"
#include "dsp/tone_stack.h"

namespace {
// The modulation networks, coefficients of s^0, s^1, ...
constexpr float kNumA[] = {4624000000.0f};
constexpr float kDenA[] = {16902080512.0f, 483375936.0f, 11562750.0f, 150335.9375f};
constexpr float kNumB[] = {6800000000.0f};
constexpr float kDenB[] = {30055759872.0f, 6012936192.0f, 1448047488.0f, 68798800.0f};
constexpr float kNumC[] = {309758336.0f, 194270624.0f, 18401608.0f, 472991.75f};
constexpr float kDenC[] = {867860096.0f, 173623536.0f, 41812372.0f, 1986565.375f};

constexpr float kFastHz = 6.347f;
constexpr float kSlowHz = 0.685f;
}  // namespace

const DspParamDesc SolinaEnsembleEffect::kParams[] = {{kScaleLinear, 0, 100, 75, "Mod Depth", "%"},
                                                           {kScaleLinear, 0, 100, 100, "Mix", "%"},
                                                           {kScaleLinear, -15, 15, 0, "Level", "dB"}};
static_assert(dspRowCountIs(SolinaEnsembleEffect::kParams, SolinaEnsembleEffect::kRowCount));

// Has the network split into a second- and a first-order section, which tick() runs in series. num
// must hold numCount entries and den exactly four. The analog DC gain is num[0] / den[0], for the
// fast network 4.624e9 / 16.902e9, about 0.27.
void ThirdOrderNetwork::design(const float* num, int numCount, const float* den, float fs) noexcept {
  Polynomial n, d, one;
  for (int i = 0; i < numCount; ++i) n.c[i] = num[i];
  n.count = numCount;
  for (int i = 0; i < 4; ++i) d.c[i] = den[i];
  d.count = 4;
  one.set(1.0f);
  second.sampleRate = first.sampleRate = fs;
  toneStackSplit(second, first, n, one, d, one, false);
}

SolinaEnsembleEffect::SolinaEnsembleEffect() {
  setSampleRate(44100.0f, 2, 2);
  for (auto& l : lines) {
    l.setStages(kStages);
    l.reset();
  }
}

void SolinaEnsembleEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  inputChannels = inChannels;
  outputChannels = outChannels;
  // A zero, negative, infinite or NaN rate keeps the previous designs, although the channel counts
  // above have already been replaced.
  if (!(fs > 0.0f && std::isfinite(fs))) return;
  sampleRate = fs;
  // The shaping networks tick once per frame, so they are designed for a sixteenth of the sample
  // rate: 2756.25 Hz at 44100 Hz.
  const float frameRate = fs / 16.0f;
  lfoFast.setFrameRate(fs);
  lfoSlow.setFrameRate(fs);
  lfoFast.configure(Lfo::Square, kFastHz, 0.5f);
  lfoSlow.configure(Lfo::Square, kSlowHz, 0.5f);
  fastShaper.design(kNumA, 1, kDenA, frameRate);
  slowShaper.design(kNumB, 1, kDenB, frameRate);
  phaseShaper.design(kNumC, 4, kDenC, frameRate);
  for (OnePole* p : {&phaseLag1, &phaseLag2, &phaseLag3}) p->sampleRate = frameRate;
  phaseLag1.setAnalog(0.0f, 820000.0f, 18113.8f, 470000.0f);
  phaseLag2.setAnalog(0.0f, 1500000.0f, 270600.0f, 820000.0f);
  phaseLag3.setAnalog(1860375.0f, 15950000.0f, 7813575.0f, 23677500.0f);
  for (auto& l : lines) l.setSampleRate(fs);
  for (int c = 0; c < 2; ++c) {
    for (Biquad* b : {&toneLowpass1[c], &toneLowpass2[c], &bassPeak[c]}) b->sampleRate = fs;
    toneLowpass1[c].setLowpass(prewarpLimited(10000.0f, fs), 0.5f);
    toneLowpass2[c].setLowpass(prewarpLimited(6500.0f, fs), 0.8f);
    bassPeak[c].setPeak(3.0f, 80.0f, 1.0f);
  }
}

void SolinaEnsembleEffect::reset() {
  lfoFast.setStartPhase(0.0f);
  lfoSlow.setStartPhase(0.0f);
  fastShaper.reset();
  slowShaper.reset();
  phaseShaper.reset();
  for (OnePole* p : {&phaseLag1, &phaseLag2, &phaseLag3}) p->clearState();
  for (int c = 0; c < 2; ++c)
    for (Biquad* b : {&toneLowpass1[c], &toneLowpass2[c], &bassPeak[c]}) b->clearState();
  for (auto& l : lines) l.reset();
}

void SolinaEnsembleEffect::modulation(float m[3]) noexcept {
  const float u = fastShaper.tick(1.45f * lfoFast.tick());
  const float v = slowShaper.tick(1.7f * lfoSlow.tick());
  const float m0 = phaseShaper.tick(u) + v;
  const float m1 = phaseLag3.tick(-phaseLag1.tick(u)) - phaseLag2.tick(m0);
  m[0] = m0;
  m[1] = m1;
  // Brings the sum to zero, but the clamp below can disturb it: 0.8 and 0.5 give -1.3, which is
  // cut to -1 and leaves a sum of 0.3.
  m[2] = -(m0 + m1);
  for (int j = 0; j < 3; ++j) m[j] = std::clamp(m[j], -1.0f, 1.0f);
}

float SolinaEnsembleEffect::clockHz(int j, float m) const noexcept {
  const float a = j == 0 ? 1.0f : depth;  // the first line sweeps whatever Mod Depth says
  const float x = (1.02f * a * m + 1.0f) * 0.5f * 5.5f;
  return (77.3f - 13.28f * x + 1.12874f * x * x) * (5.0f - 4.0f * std::sqrt(depth)) * kClockScale[j];
}

void SolinaEnsembleEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Channel 0 always; channel 1 with at least two outputs (a caller may pass -1).
  const int32_t n = outputChannels >= 2 ? 2 : 1;
  float m[3];
  modulation(m);
  AlignedBlock16 dry[2], wet[2], scratch;
  for (int32_t c = 0; c < n; ++c) {
    dry[c] = in[c < inputChannels ? c : 0];  // copies: out may be in
    wet[c].clear();
  }
  for (int j = 0; j < 3; ++j) {
    const float f = clockHz(j, m[j]);
    for (int32_t c = 0; c < n; ++c) {
      lines[3 * c + j].process(scratch, dry[c], f);
      wet[c] += scratch;
    }
  }
  const float mx = mix.step();
  const float lv = level.step();
  for (int32_t c = 0; c < n; ++c) {
    wet[c] += denormalNoise;  // the filters' tails after silence stay out of denormals
    toneLowpass1[c].processInPlace(wet[c]);
    toneLowpass2[c].processInPlace(wet[c]);
    bassPeak[c].processInPlace(wet[c]);
    out[c] = wet[c] * (lv * mx);
    out[c] += dry[c] * ((1.0f - mx) * lv);
  }
  copyChannelZeroToExtras(out, outputChannels);
}

void SolinaEnsembleEffect::apply(int32_t index, float v, float n) noexcept {
  switch (index) {
    case kModDepth: depth = n; break;
    // Full Mix is 0.6 wet, which still leaves 0.4 of the dry signal.
    case kMix: mix.set(0.6f * n); break;
    case kLevel: level.set(std::pow(10.0f, v * 0.05f)); break;
    default: break;
  }
}

DspEffect* createSolinaEnsembleEffect() { return new SolinaEnsembleEffect(); }
