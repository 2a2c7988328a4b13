#include "effects/eq_dynamics/enhancer.h"

#include <algorithm>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/polynomial.h"
#include "dsp/section_pair.h"
#include "dsp/tone_stack.h"

namespace {

// Band-passes X s / (s^2 + Y s + Z) in rad/s, per bass mode.
struct BassBand {
  float x, y, z;
};
constexpr BassBand kBassBands[2][3] = {
    {{179.6938f, 125.66f, 59122.945f}, {269.54068f, 188.49f, 133255.875f}, {320.43298f, 320.43298f, 369900.44f}},
    {{477.50803f, 477.50803f, 831130.0f}, {446.09296f, 628.3f, 1479601.75f}, {320.43298f, 320.43298f, 369900.44f}}};

constexpr float kBassLowpassHz = 285.0f;
constexpr float kBassLowpassDamping = 1.8f;
constexpr float kSynthGain = 1.37f;
constexpr float kWowDirect = 0.3f;  // the direct signal drops by 0.3 w
constexpr float kWowMid = 0.5376f;
constexpr float kWowSide = 1.9656f;

}  // namespace

const DspParamDesc SrsWowEffect::kParams[] = {
    {kScaleChoice, 0, 1, 0, "Bass Mode", nullptr},
    {kScaleLinear, 0, 100, 0, "TruBass", "%"},
    {kScaleLinear, 0, 100, 0, "Wow", "%"},
    {kScaleLinearOff, -40, 12, 0, "Volume", "dB"},
};
static_assert(dspRowCountIs(SrsWowEffect::kParams, SrsWowEffect::kRowCount));

SrsWowEffect::SrsWowEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) { designAll(); }

void SrsWowEffect::reset() {
  bassLowpass.clearState();
  for (auto& b : bassBands) b.clearState();
  widthBiquad.clearState();
  widthPole.clearState();
  follower = 0.0f;
}

void SrsWowEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (fs > 0.0f) sampleRate = fs;
  designAll();
}

void SrsWowEffect::designBassBands() {
  const int mode = std::clamp(bassMode, 0, 1);
  for (int i = 0; i < 3; ++i) {
    const BassBand& b = kBassBands[mode][i];
    bassBands[i].setAnalog(0.0f, b.x, 0.0f, 1.0f, b.y, b.z);
  }
}

void SrsWowEffect::designAll() {
  bassLowpass.sampleRate = widthBiquad.sampleRate = widthPole.sampleRate = sampleRate;
  for (auto& b : bassBands) b.sampleRate = sampleRate;
  // Width network s (16288.561 s^2 + 348703296 s + 1863730724864) / (a cubic): zeros at
  // 0, about 1641 and 1766 Hz, poles at about 39.8, 277 and 8515 Hz.
  Polynomial numA, numB, denA, denB;
  numA.set(1.0f, 0.0f);
  numB.set(16288.561f, 348703296.0f, 1863730724864.0f);
  denA.set(9782.127f, 542857344.0f, 1047382458368.0f, 228354854748160.0f);
  denB.set(1.0f);
  toneStackSplit(widthBiquad, widthPole, numA, numB, denA, denB, false);
  bassLowpass.setLowpass(kBassLowpassHz, kBassLowpassDamping);
  designBassBands();
  rise = 1.0f - 1.0f / (0.01f * sampleRate);
  fall = 1.0f - 1.0f / (0.1f * sampleRate);
}

float SrsWowEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    case kBassMode:
      bassMode = choiceOf(p.value);
      designBassBands();
      break;
    case kTruBass:
      truBass.set(p.normalised);
      break;
    case kWow:
      wow.set(p.normalised);
      break;
    default:
      volume.set(dbToGain(p.value));
      break;
  }
  return p.normalised;
}

void SrsWowEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const bool stereo = channels >= 2;
  // 1.-3. Bass source, its low-pass and the three bands.
  AlignedBlock16 b, B, band, A;
  if (stereo)
    for (int i = 0; i < kFrameSize; ++i) b[i] = (in[0][i] + in[1][i]) * 0.5f;
  else
    b.copyFrom(in[0]);
  bassLowpass.processInPlace(b);
  // The first two bands in one loop (their chains overlap); the sum in the same order.
  sectionFramePair(bassBands[0], B.data, b.data, bassBands[1], band.data, b.data);
  B += band;
  bassBands[2].process(band, b);
  B += band;
  A = B * kSynthGain;
  // 4. The asymmetric follower shapes each sample by its own level (a select, not a
  // branch: the branch follows the signal and is mispredicted on noise).
  float f = follower;
  for (int i = 0; i < kFrameSize; ++i) {
    const float s = B[i];
    const float up = s - (s - f) * rise, down = (f - s) * fall + s;
    f = s > f ? up : down;
    B[i] = s * f;
  }
  follower = f;
  flushTiny(follower);
  // 5.-6. Synthesised bass added under the volume.
  A -= B;
  A *= truBass.step();
  const float v = volume.step();
  for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
    for (int i = 0; i < kFrameSize; ++i) out[ch][i] = (in[ch][i] + A[i]) * v;
  // 7. Width on the side signal.
  const float w = wow.step();
  if (stereo) {
    AlignedBlock16 M, S;
    M = out[0] + out[1];
    S = out[0] - out[1];
    widthBiquad.processInPlace(S);
    widthPole.processInPlace(S);
    const float direct = 1.0f - kWowDirect * w;
    for (int i = 0; i < kFrameSize; ++i) {
      const float m = kWowMid * w * M[i], s = kWowSide * w * S[i];
      out[0][i] = out[0][i] * direct + m + s;
      out[1][i] = out[1][i] * direct + m - s;
    }
  }
  flushTiny(bassLowpass);
  for (auto& s : bassBands) flushTiny(s);
  flushTiny(widthBiquad);
  flushTiny(widthPole);
}

DspEffect* createSrsWowEffect() { return new SrsWowEffect(); }
