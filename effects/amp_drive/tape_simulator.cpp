/*
 * Works one frame at a time: process steps the gains and both oscillators, redesigns the
 * de-emphasis and hiss filters from them, then takes each channel from hiss and input through the
 * saturator to the output level. Bias sets a shelf gain ahead of the saturator and its reciprocal,
 * scaled by speed, behind it. Filters are designed on channel 0 and copied to channel 1, so both
 * channels sound alike while their hiss is drawn separately.
 */
#include "effects/amp_drive/tape_simulator.h"

#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc TapeSimulatorEffect::kParams[] = {
    {kScaleLinear, 0, 18, 10, "Drive", "dB"},     {kScaleLinear, 0, 100, 50, "Bias", "%"},
    {kScaleLog, 3.75f, 30, 15, "Speed", nullptr}, {kScaleLinearOff, -72, -36, -1000, "Noise", "dB"},
    {kScaleLinear, 0, 100, 0, "Wow", "%"},        {kScaleLinear, -15, 15, 0, "Level", nullptr}};
static_assert(dspRowCountIs(TapeSimulatorEffect::kParams, TapeSimulatorEffect::kRowCount));

namespace {
constexpr float kHissLowRad = 3000.0f;     // band-pass lower corner, rad/s
constexpr float kHissSwingRad = 1500.0f;   // swing of that corner by the hiss oscillator
constexpr float kHissHighRad = 16000.0f;   // upper corner, rad/s
}  // namespace

TapeSimulatorEffect::TapeSimulatorEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6, .latency = kDspLeaveAsPreset}) {
  saturator.configure(1, 1.0f, -1.0f, 0.3333f, -0.3333f);
  hissOscillator.configure(Lfo::Sine, 0.5f, 0.5f);
  wowOscillator.configure(Lfo::Sine, 7.0f, 0.5f);
  setSampleRate(44100.0f, 2, 2);
}

void TapeSimulatorEffect::reset() {
  // Puts the wow oscillator back to its start; the hiss oscillator and the smoothed gains carry on
  // from where they are.
  wowOscillator.setStartPhase(0.0f);
  for (int ch = 0; ch < 2; ++ch) {
    preEmphasis[ch].clearState();
    deEmphasis[ch].clearState();
    hiss[ch].clearState();
  }
}

void TapeSimulatorEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (fs > 0.0f) sampleRate = fs;
  for (int ch = 0; ch < 2; ++ch) {
    preEmphasis[ch].sampleRate = sampleRate;
    deEmphasis[ch].sampleRate = sampleRate;
    hiss[ch].sampleRate = sampleRate;
  }
  // The oscillators step once a frame: their rates in Hz hold at every host rate.
  hissOscillator.setFrameRate(sampleRate);
  wowOscillator.setFrameRate(sampleRate);
  designPreEmphasis();
}

void TapeSimulatorEffect::designPreEmphasis() noexcept {
  preEmphasis[0].setHighShelf(kEmphasisHz, emphasis);
  preEmphasis[1].copyCoefficients(preEmphasis[0]);
}

float TapeSimulatorEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, kParams, kRows, index, normalised, convertOnly);
}

float TapeSimulatorEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value, n = p.normalised;
  switch (index) {
    case kDrive: drive.set(dbToGain(x)); break;
    case kBias:
      // Bias at 0, 50 and 100 gives shelf gains of 1, 3.16 and 10.
      emphasis = std::pow(10.0f, n);
      inverseEmphasis = 1.0f / emphasis;
      designPreEmphasis();
      break;
    case kSpeed: speed = (n + 1.0f) * 0.5f; break;
    case kNoise: noiseLevel.set(dbToGain(x)); break;  // the off position gives 0
    case kWow:
      // The cube keeps low settings gentle: at 50 the depth is 125 Hz against 1000 Hz at 100,
      // while the rate climbs evenly from 7 to 12 Hz.
      wowDepth = 1000.0f * n * n * n;
      wowOscillator.setRate(5.0f * n + 7.0f);
      break;
    case kLevel: level.set(dbToGain(x)); break;
    default: break;
  }
  return p.normalised;
}

void TapeSimulatorEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = drive.step();
  // speed runs from 0.5 to 1, so the factor falls from 1 to 0.25, which is 12 dB less hiss at the
  // fastest setting.
  const float hissGain = noiseLevel.step() * (1.5f - speed) * (1.5f - speed);
  const float outGain = level.step();
  const float w = wowOscillator.tick();
  // w moves every frame, so the filter is redesigned each time. At full speed without wow the
  // corner is 2700 Hz and the gain 1 / emphasis, mirroring the pre-emphasis.
  deEmphasis[0].setHighShelf(speed * kEmphasisHz + w * wowDepth, speed * inverseEmphasis);
  deEmphasis[1].copyCoefficients(deEmphasis[0]);
  const float h = hissOscillator.tick();
  hiss[0].setFromTwoMatched(1.0f, 0.0f, 1.0f, kHissLowRad + kHissSwingRad * h, 0.0f, kHissHighRad, 1.0f,
                            kHissHighRad);
  hiss[1].copyCoefficients(hiss[0]);
  // channels is stored as given, so it is bounded here: 0 still runs one channel and 6 runs two.
  const int count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    noise.fill(2);
    hiss[ch].processInPlace(noise);
    float* y = out[ch].data;
    const float* x = in[ch].data;
    for (int i = 0; i < kFrameSize; ++i) y[i] = noise[i] * hissGain + x[i] * g;
    preEmphasis[ch].processInPlace(y);
    saturator.process(y, kFrameSize);
    deEmphasis[ch].processInPlace(y);
    out[ch] *= outGain;
    flushTiny(preEmphasis[ch]);
    flushTiny(deEmphasis[ch]);
    flushTiny(hiss[ch]);
  }
}

DspEffect* createTapeSimulatorEffect() { return new TapeSimulatorEffect(); }
