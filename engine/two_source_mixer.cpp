/*
 * Mixes two sources into one output through four gains per source. Parameter changes go through
 * apply, which stores the converted value and then rebuilds the delays in samples and the gain
 * targets. process only steps the gains toward those targets, so level, pan, fade, width and phase
 * changes glide, while a new delay takes effect at the next frame. configure feeds the same
 * derived values, so it belongs before processing at a new rate or channel count.
 */
#include "engine/two_source_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Row order must match the Row enum and the case numbers in apply; the assertion below checks only
// the count.
const DspParamDesc TwoSourceMixer::kParams[] = {
    {kScaleLinearOff, -36, 12, 0, "LevelA", "dB"},      {kScaleLinear, -50, 50, 0, "PanA", nullptr},
    {kScaleLinearOff, -36, 12, 0, "LevelB", "dB"},      {kScaleLinear, -50, 50, 0, "PanB", nullptr},
    {kScaleLinear, 0, 100, 50, "XFade", nullptr},       {kScaleLinear, -100, 100, 100, "StereoA", nullptr},
    {kScaleLinear, -100, 100, 100, "StereoB", nullptr}, {kScaleChoice, 0, 1, 0, "PhaseA", nullptr},
    {kScaleChoice, 0, 1, 0, "PhaseB", nullptr},         {kScaleLinear, 0, 0.00227f, 0, "DelayA", nullptr},
    {kScaleLinear, 0, 0.00227f, 0, "DelayB", nullptr},
};
static_assert(dspRowCountIs(TwoSourceMixer::kParams, TwoSourceMixer::kRowCount));

TwoSourceMixer::TwoSourceMixer() {
  clear();
  updateGains();
  // Starts the gains at their targets, so the first frames do not glide in.
  for (auto& src : matrix)
    for (SmoothedGain& g : src) g.current = g.target;
}

void TwoSourceMixer::clear() {
  std::memset(ring_, 0, sizeof ring_);
  write_[0] = write_[1] = 0;
}

void TwoSourceMixer::configure(float fs, int a, int b, int out) {
  rate = fs;
  channelsA = std::clamp(a, 1, 2);
  channelsB = std::clamp(b, 1, 2);
  channelsOut = std::clamp(out, 1, 2);
  updateDelays();
  updateGains();
}

float TwoSourceMixer::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  const float native = DspParamDesc::toNative(kParams[index], normalised);
  if (!convertOnly) {
    float v = native;
    apply(index, v, DspParamDesc::clampToNormalised(kParams[index], v));
  }
  return native;
}

float TwoSourceMixer::setParameter(int32_t index, float native, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  const float n = DspParamDesc::clampToNormalised(kParams[index], native);
  if (!convertOnly) apply(index, native, n);
  return n;
}

void TwoSourceMixer::apply(int32_t index, float v, float n) {
  const bool noDelay = v == 0.0f || n <= 2e-5f;
  switch (index) {
    // Decibels to linear gain: 0 gives 1, -20 gives 0.1.
    case 0: levelA = std::pow(10.0f, v / 20.0f); break;
    case 1: panA = n; break;
    case 2: levelB = std::pow(10.0f, v / 20.0f); break;
    case 3: panB = n; break;
    case 4: fade = n; break;
    case 5: widthA = v * 0.01f; break;
    case 6: widthB = v * 0.01f; break;
    case 7: phaseA = n >= 0.5f ? -1.0f : 1.0f; break;
    case 8: phaseB = n >= 0.5f ? -1.0f : 1.0f; break;
    case 9: delayA = noDelay ? 0.0f : v; break;
    case 10: delayB = noDelay ? 0.0f : v; break;
    default: return;
  }
  updateDelays();
  updateGains();
}

void TwoSourceMixer::setFullScale(bool full) {
  h = full ? 1.0f : 0.5f;
  updateGains();
}

void TwoSourceMixer::updateDelays() {
  // Truncated to whole samples: 0.00227 s at 44.1 kHz is 100.1, so 100.
  delaySamplesA = static_cast<int32_t>(delayA * rate);
  delaySamplesB = static_cast<int32_t>(delayB * rate);
}

void TwoSourceMixer::updateGains() {
  const float level[2] = {levelA, levelB}, pan[2] = {panA, panB}, phase[2] = {phaseA, phaseB};
  const float share[2] = {1.0f - fade, fade}, width[2] = {widthA, widthB};
  const int32_t channels[2] = {channelsA, channelsB};
  for (int s = 0; s < 2; ++s) {
    float c, e;
    if (channelsOut < 2) {
      c = e = share[s] * level[s] * phase[s];
    } else {
      const float* row = panLawRow(pan[s]);
      c = level[s] * row[0] * share[s] * phase[s];
      e = level[s] * row[1] * share[s] * phase[s];
    }
    // w = 1 keeps the sides apart, 0 sums them equally and -1 swaps them. A mono source uses 1, so
    // its channel gets 2 * h and the cross gains are 0; stereo into mono uses 0. With h 0.5, level
    // 1 and fade 0.5, mono into mono gets 0.5, stereo into mono 0.25 per side.
    const float w = channels[s] < 2 ? 1.0f : (channelsOut < 2 ? 0.0f : width[s]);
    matrix[s][0].set((1.0f + w) * h * c);
    matrix[s][1].set((1.0f - w) * h * c);
    matrix[s][2].set((1.0f - w) * h * e);
    matrix[s][3].set((1.0f + w) * h * e);
  }
}

const AlignedBlock16* TwoSourceMixer::delay(int s, const AlignedBlock16* in, int channels, AlignedBlock16* out) {
  const int32_t total = (s == 0 ? delaySamplesA + extraDelayA : delaySamplesB + extraDelayB);
  // 511 samples is the longest delay the ring can hold.
  const int32_t d = std::clamp(total, 0, kRing - 1);
  int32_t w = write_[s];
  for (int c = 0; c < channels; ++c) {
    float* ring = ring_[s][c];
    int32_t wi = w;
    for (int i = 0; i < kFrameSize; ++i) {
      // Written before the read, so a delay of 0 returns the current sample. The mask wraps
      // negative positions: 5 - 100 = -95 becomes 417.
      ring[wi] = in[c].data[i];
      out[c].data[i] = ring[(wi - d) & (kRing - 1)];
      wi = (wi + 1) & (kRing - 1);
    }
  }
  // Moved once, after each channel has started from the same position.
  write_[s] = (w + kFrameSize) & (kRing - 1);
  return out;
}

void TwoSourceMixer::process(AlignedBlock16* ab, const AlignedBlock16* b) {
  const bool delayed = delaySamplesA + extraDelayA != 0 || delaySamplesB + extraDelayB != 0;
  AlignedBlock16 delayedA[2], delayedB[2];
  const AlignedBlock16* src[2] = {ab, b};
  if (delayed) {
    src[0] = delay(0, ab, channelsA, delayedA);
    src[1] = delay(1, b, channelsB, delayedB);
  }
  // Mixed in separate blocks because ab is both source A and the destination.
  mix_[0].clear();
  mix_[1].clear();
  const int32_t channels[2] = {channelsA, channelsB};
  for (int s = 0; s < 2; ++s) {
    // step advances the glide, so each gain is stepped once per frame and stays constant within
    // it.
    const float ll = matrix[s][0].step(), lr = matrix[s][1].step();
    const float rl = matrix[s][2].step(), rr = matrix[s][3].step();
    const float* l = src[s][0].data;
    const float* r = channels[s] > 1 ? src[s][1].data : l;
    for (int i = 0; i < kFrameSize; ++i) {
      mix_[0].data[i] += ll * l[i] + lr * r[i];
      mix_[1].data[i] += rl * l[i] + rr * r[i];
    }
  }
  ab[0].copyFrom(mix_[0]);
  // With one output ab[1] is left untouched; with two, ab needs two blocks even when source A is
  // mono.
  if (channelsOut > 1) ab[1].copyFrom(mix_[1]);
}
