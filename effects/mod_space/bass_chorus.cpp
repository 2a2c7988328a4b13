/*
 * Both pedals add a modulated, filtered delay to an undelayed dry signal. Each frame steps the
 * smoothed depth and wet level, ticks both LFOs, turns one LFO value per channel into a delay in
 * samples, and filters the line's output in place in the out buffer before the dry is added.
 * setSampleRate must run before process: the rate starts at 0, and it is the rate change that
 * calls designFilters. Channel 0's coefficients are designed and then copied to channel 1.
 */
#include "effects/mod_space/bass_chorus.h"

#include <cmath>
#include <initializer_list>
#include <new>

const DspParamDesc Ceb3BassChorusEffect::kParams[] = {
    {kScaleLinear, 0, 100, 50, "Effect", "%"},      {kScaleLinear, 0, 100, 50, "Filter", "%"},
    {kScaleLog, 0.24f, 5.76f, 2, "Speed", "Hz"},    {kScaleChoice, 0, 18, 0, "sync_speed", nullptr},
    {kScaleChoice, 0, 1, 0, "sync_speed", nullptr}, {kScaleLinear, 0, 100, 50, "Depth", "%"}};
static_assert(dspRowCountIs(Ceb3BassChorusEffect::kParams, Ceb3BassChorusEffect::kRowCount));

const DspParamDesc ChorusPedalEffect::kParams[] = {
    {kScaleLog, 0.25f, 3.7f, 1, "Speed", "Hz"},       {kScaleLinear, 0, 100, 50, "Depth", "%"},
    {kScaleLinear, 0, 100, 95.00789f, "Effect", "%"}, {kScaleChoice, 0, 18, 3, "sync_speed", nullptr},
    {kScaleChoice, 0, 1, 0, "sync_speed", nullptr}};
static_assert(dspRowCountIs(ChorusPedalEffect::kParams, ChorusPedalEffect::kRowCount));

namespace {
// The line input with the engine's denormal noise: the wet filters decay into silence.
inline void lineInput(AlignedBlock16& x, const AlignedBlock16& input) {
  frameAdd(x.data, input.data, denormalNoise.data);
}
}  // namespace

// --- bass chorus ---

void Ceb3BassChorusEffect::designBassCutAndTilt() noexcept {
  // Filter works backwards: x is 1 at 0 % and 0 at 100 %. The bass cut therefore falls from 900 Hz
  // at 0 % through about 164 Hz at 50 % to 30 Hz at 100 %.
  const float x = 1.0f - filterAmount;
  bassCut[0].setHighpass(30.0f * std::pow(30.0f, x), 1.4f);
  // The first shelf gain is fixed at about 12 dB. The second is 3x^2 - 15 dB, so it moves only
  // between -12 dB at 0 % and -15 dB at 100 %.
  tilt[0].setTwoCornerShelf(70.0f, std::pow(10.0f, 0.6f), 5000.0f, std::pow(10.0f, (3.0f * x * x - 15.0f) * 0.05f));
  bassCut[1].copyCoefficients(bassCut[0]);
  tilt[1].copyCoefficients(tilt[0]);
}

void Ceb3BassChorusEffect::designFilters() noexcept {
  // Every section needs the new rate before any of them is designed, since the designs below
  // depend on it.
  for (Biquad* f : {&bassCut[0], &bassCut[1], &tilt[0], &tilt[1], &treble[0], &treble[1]}) f->sampleRate = sampleRate;
  designBassCutAndTilt();
  // The treble cut depends on the rate alone, so the Filter row leaves it untouched.
  treble[0].setLowpass(7000.0f, 0.707f);
  treble[1].copyCoefficients(treble[0]);
}

void Ceb3BassChorusEffect::reset() {
  resetLinesAndLfos();
  for (int i = 0; i < 2; ++i) {
    bassCut[i].clearState();
    tilt[i].clearState();
    treble[i].clearState();
  }
}

void Ceb3BassChorusEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  depth.step();
  wet.step();
  // Maps the LFO from -1..1 to 0..1. The power of 1.65 below needs a base that is not negative, as
  // it would otherwise give NaN.
  const float lA = (lfo.a.tick() + 1.0f) * 0.5f;
  // Ticked even when mode makes both channels use the first LFO, so the phase offset between the
  // two survives a mode change.
  const float lB = (lfo.b.tick() + 1.0f) * 0.5f;
  const int32_t n = processedChannels(channels);
  for (int32_t i = 0; i < n; ++i) {
    const AlignedBlock16 input = i < inputChannels ? in[i] : in[0];  // a copy: out may be in
    // A nonzero mode gives both channels the same sweep; otherwise channel 1 follows the second
    // LFO. With Depth at 50 % the delay peaks at 0.5^1.65 * 4.5 + 2.8, about 4.23 ms or 203
    // samples at 48 kHz.
    const float l = (mode || i == 0) ? lA : lB;
    // The rectified LFO keeps the delay at or above 2.8 ms.
    const float delay = (std::pow(depth.current * l, 1.65f) * kDelayRange + kMinDelay) * sampleRate;
    AlignedBlock16 x;
    lineInput(x, input);
    line[i].process(out[i].data, x.data, delay);
    bassCut[i].processInPlace(out[i].data);
    tilt[i].processInPlace(out[i].data);
    treble[i].processInPlace(out[i].data);
    const float g = wet.current;
    // The dry comes from the copy without the added noise and stays at unity gain whatever the wet
    // level.
    for (int k = 0; k < kFrameSize; ++k) out[i][k] = out[i][k] * g + input[k];
  }
}

void Ceb3BassChorusEffect::apply(int32_t index, float v, float n) noexcept {
  switch (index) {
    // A square law for finer control at low settings: 50 % gives 0.3 and 100 % gives 1.2, so the
    // wet can exceed the dry.
    case kEffect: wet.set(1.2f * n * n); break;
    case kFilter:
      filterAmount = n;
      designBassCutAndTilt();
      break;
    case kSpeed: lfo.setRate(v); break;
    case kSyncSpeed: lfo.setNoteLength(noteLengthAt(kSyncNoteLengths, kSyncNoteCount, v)); break;
    case kSync: lfo.setSync(v > 0.5f); break;
    // Keeps the depth within 0.01 to 0.99, so some modulation remains at 0 %.
    case kDepth: depth.set(0.98f * n + 0.01f); break;
    default: break;
  }
}

// --- chorus pedal ---

ChorusPedalEffect::ChorusPedalEffect(int32_t wetOnly) : wetOnlyFilter(wetOnly) {
  // Raw aligned storage with the two cascades built in place; this object owns both the block and
  // the cascades.
  void* block = alignedAlloc(2 * sizeof(BiquadCascade4), 16);
  if (!block) throw std::bad_alloc();
  cascade = new (block) BiquadCascade4[2];
}

ChorusPedalEffect::~ChorusPedalEffect() {
  // Placement new needs explicit destructor calls, here in reverse order of construction, before
  // the block goes back through alignedFree. A delete[] would not match the allocation.
  for (int i = 1; i >= 0; --i) cascade[i].~BiquadCascade4();
  alignedFree(cascade);
}

void ChorusPedalEffect::designFilters() noexcept {
  // Channel 0's tone filter doubles as the scratch section for the cascade stages. The band-pass
  // must be designed last, because that is what stays in it.
  Biquad& scratch = toneFilter[0];
  scratch.sampleRate = sampleRate;
  toneFilter[1].sampleRate = sampleRate;
  scratch.setPeak(1.5f, 830.0f, 1.0f);
  cascade[0].setStage(0, scratch);
  // Three second-order low-passes k / (s^2 + b s + k): about 9565, 7510 and 4619 Hz.
  constexpr float kLowpass[3][2] = {{12972.0f, 3611500032.0f}, {35439.0f, 2226800128.0f}, {48410.0f, 842160000.0f}};
  for (int s = 0; s < 3; ++s) {
    // The rows hold b and k, so Q is sqrt(k) / b: about 4.6, 1.3 and 0.6 in table order. The
    // resonance of the first offsets part of the droop of the last.
    scratch.setAnalog(0.0f, 0.0f, kLowpass[s][1], 1.0f, kLowpass[s][0], kLowpass[s][1]);
    cascade[0].setStage(s + 1, scratch);
  }
  // Band-pass of unity gain between about 12 Hz and 2800 Hz.
  scratch.setAnalog(0.0f, 17592.4f, 0.0f, 1.0f, 17667.8f, 1326396.5f);
  toneFilter[1].copyCoefficients(scratch);
  BiquadCascade4& c1 = cascade[1];
  const BiquadCascade4& c0 = cascade[0];
  // Copies only the coefficients, so a redesign leaves the rest of channel 1's cascade as it is. A
  // coefficient field added to the cascade would need a line here too.
  c1.b0 = c0.b0;
  c1.b1 = c0.b1;
  c1.b2 = c0.b2;
  c1.a1 = c0.a1;
  c1.a2 = c0.a2;
}

void ChorusPedalEffect::reset() {
  resetLinesAndLfos();
  for (int i = 0; i < 2; ++i) {
    toneFilter[i].clearState();
    cascade[i].reset();
  }
}

void ChorusPedalEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  depth.step();
  wet.step();
  const float lA = lfo.a.tick();
  const float lB = lfo.b.tick();
  const int32_t n = processedChannels(channels);
  for (int32_t i = 0; i < n; ++i) {
    const AlignedBlock16 input = i < inputChannels ? in[i] : in[0];  // a copy: out may be in
    const float l = (mode || i == 0) ? lA : lB;
    // The LFO stays bipolar here, as depth is below 1 and the inner sum remains positive. At a
    // depth of 0.5 the delay swings between 5 and 6 ms, 240 to 288 samples at 48 kHz.
    const float delay = ((depth.current * l + 1.0f) * 0.001f + 0.0045f) * sampleRate;
    AlignedBlock16 x;
    lineInput(x, input);
    line[i].process(out[i].data, x.data, delay);
    // These four stages shape the wet alone in both variants; only the place of the tone filter
    // below differs.
    cascade[i].process(out[i].data);
    const float g = wet.current;
    if (wetOnlyFilter == 0) {
      for (int k = 0; k < kFrameSize; ++k) out[i][k] = out[i][k] * g + input[k];
      toneFilter[i].processInPlace(out[i].data);
    } else {
      toneFilter[i].processInPlace(out[i].data);
      for (int k = 0; k < kFrameSize; ++k) out[i][k] = out[i][k] * g + input[k];
    }
  }
}

void ChorusPedalEffect::apply(int32_t index, float v, float n) noexcept {
  switch (index) {
    case kSpeed: {
      // The wave rises for tB seconds and falls for tA: 0.25 Hz at 0, 3.7 Hz at 1.
      const float tA = 1.0f / (6.7f * n + 1.0f);
      const float tB = 1.0f / (6.8f * n + 0.33333f);
      // Symmetry is the rising share of the cycle: 3 s of 4 s, or 0.75, at the slowest setting and
      // about 0.52 at the fastest, where the wave is nearly an even triangle.
      const float hz = 1.0f / (tA + tB), symmetry = tB / (tA + tB);
      lfo.a.configure(Lfo::Symmetric, hz, symmetry);
      lfo.b.configure(Lfo::Symmetric, hz, symmetry);
      break;
    }
    case kDepth: depth.set(0.98f * n + 0.01f); break;
    // An exponential taper from 0.01 to 0.99: 50 % gives only about 0.11, while the default of 95
    // % gives 0.81.
    case kEffect: wet.set((std::pow(70.0f, n) - 1.0f) / 69.0f * 0.98f + 0.01f); break;
    case kSyncSpeed: lfo.setNoteLength(noteLengthAt(kSyncNoteLengths, kSyncNoteCount, v)); break;
    case kSync: lfo.setSync(v > 0.5f); break;
    default: break;
  }
}

DspEffect* createCeb3BassChorusEffect() { return new Ceb3BassChorusEffect(); }
DspEffect* createChorusPedalEffect() { return new ChorusPedalEffect(0); }
