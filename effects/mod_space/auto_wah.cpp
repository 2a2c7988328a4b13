/*
 * Moves one resonant filter per channel, redesigned every 16-sample frame. The modulator turns the
 * first input channel into an offset, process adds the manual position and clamps the sum, and
 * designFilter maps it to coefficients that both channels share. Because of that, a rate change
 * only has to update the stored rates and the modulator, not the filters' coefficients.
 */
#include "effects/mod_space/auto_wah.h"

#include <algorithm>
#include <cmath>

const DspParamDesc AutowahEffect::kParams[] = {
    {kScaleLinear, 0, 100, 0, "Filter", "%"},        {kScaleLog, 0.3f, 22.2f, 3, "Speed", "Hz"},
    {kScaleLinear, 0, 100, 0, "Depth", "%"},         {kScaleLinear, 0, 100, 0, "Sensitivity", "%"},
    {kScaleLog, 0.06f, 1.5f, 1, "Release", "Sec"},   {kScaleChoice, 0, 2, 1, "Mode", nullptr},
    {kScaleChoice, 0, 1, 0, "Polarity", nullptr},    {kScaleLinearOff, -40, 12, 0, "Out Level", "dB"},
    {kScaleChoice, 0, 18, 0, "sync_speed", nullptr}, {kScaleChoice, 0, 1, 0, "sync_enable", nullptr}};
static_assert(dspRowCountIs(AutowahEffect::kParams, AutowahEffect::kRowCount));

AutowahModulator::AutowahModulator() {
  lfo.configure(Lfo::Triangle, 1.0f, 0.5f);
  setSampleRate(44100.0f);
}

void AutowahModulator::updateReleaseCoef() noexcept {
  // The exponent is one frame as a fraction of the release time. At 44.1 kHz and 0.4 s there are
  // 1102.5 frames, giving a coefficient of about 0.9958 per frame.
  releaseCoef = static_cast<float>(std::pow(0.01, 16.0 / (static_cast<double>(sampleRate) * release)));
}

void AutowahModulator::setSampleRate(float fs) noexcept {
  sampleRate = fs;
  lfo.setFrameRate(fs);
  updateReleaseCoef();
  // The detector's rate must be set before its corner is designed.
  detectorFilter.sampleRate = fs;
  detectorFilter.setHighpass(kDetectorHz);
}

void AutowahModulator::reset() noexcept {
  envelope = 0.0f;
  lfo.setStartPhase(0.0f);
  detectorFilter.clearState();
}

float AutowahModulator::process(const AlignedBlock16& in) noexcept {
  detectorFilter.process(work, in);
  const float r = std::sqrt(work.energy() / 16.0f);
  envelope = r * (1.0f - releaseCoef) + releaseCoef * envelope;
  const float sens = sensitivity.step();
  const float l = lfo.tick();
  // The LFO part is shifted to run from 0 to depth, so it only raises the position. The envelope
  // part has a gain of 50: at full sensitivity an RMS of 0.02 already spans the whole range,
  // upwards or, with negative polarity, downwards.
  return (l + 1.0f) * depth * 0.5f + polarity * envelope * sens * 50.0f;
}

AutowahEffect::AutowahEffect() {
  sampleRate = 44100.0f;
  for (auto& f : filter) f.sampleRate = sampleRate;
  modulator.setSampleRate(sampleRate);
}

void AutowahEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (!isNewSampleRate(fs, sampleRate)) return;
  sampleRate = fs;
  for (auto& f : filter) f.sampleRate = fs;
  modulator.setSampleRate(fs);
}

void AutowahEffect::reset() {
  for (auto& f : filter) f.clearState();
  modulator.reset();
}

void AutowahEffect::designFilter(float x) noexcept {
  // The centre runs from 1884.9 rad/s (300 Hz) at x = 0 to 4.92 times that, about 1477 Hz, at x =
  // 1.
  const float w = std::exp2(2.3f * x) * 1884.9f;
  // The damping is 1/Q: Q rises from 4 at x = 0 to 6.5 at x = 1, so the sweep sharpens as it
  // climbs.
  const float d = 1.0f / (2.5f * x + 4.0f);
  Biquad& f = filter[0];
  switch (mode) {
    case kLowpass: f.setAnalog(0.0f, 0.0f, 0.7f * w * w, 1.0f, d * w, w * w); break;
    case kHighpass: f.setAnalog(0.75f * x + 0.5f, 0.0f, 0.0f, 1.0f, d * w, w * w); break;
    // The band-pass is damped 1.4 times more than the other modes. Its gain at the centre works
    // out to (3x + 4.25) / 2, from 2.125 to 3.625.
    default: f.setAnalog(0.0f, (3.0f * x + 4.25f) * 0.7f * d * w, 0.0f, 1.0f, 1.4f * d * w, w * w); break;
  }
  filter[1].copyCoefficients(f);
}

void AutowahEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int32_t n = channels >= 2 ? 2 : 1;  // channel 0 always, channel 1 with two inputs
  const float m = modulator.process(in[0]);
  const float pos = position.step();
  // Limits the sweep to the range designFilter is scaled for; a loud input holds the filter at one
  // end.
  designFilter(std::clamp(m + pos, 0.0f, 1.0f));
  const float g = outGain.step();
  for (int32_t c = 0; c < n; ++c) {
    // The engine's noise floor keeps the resonant tail out of denormal range.
    AlignedBlock16 x;
    x = in[c] + denormalNoise;
    filter[c].process(out[c], x);
    out[c] *= g;
  }
  copyChannelZeroToExtras(out, channels);
}

void AutowahEffect::apply(int32_t index, float v, float n) noexcept {
  switch (index) {
    case kFilter: position.set(n); break;
    case kSpeed: modulator.setRate(v); break;
    case kDepth: modulator.setDepth(n); break;
    case kSensitivity: modulator.sensitivity.set(n); break;
    case kRelease: modulator.setRelease(v); break;
    case kMode: mode = static_cast<int32_t>(v); break;
    case kPolarity: modulator.setPolarity(v); break;
    // Decibels to linear gain: -40 dB gives 0.01 and 12 dB about 3.98.
    case kOutLevel: outGain.set(std::pow(10.0f, v * 0.05f)); break;
    case kSyncSpeed: modulator.setSyncSpeed(v); break;
    case kSync: modulator.setSync(v > 0.5f); break;
    default: break;
  }
}

DspEffect* createAutowahEffect() { return new AutowahEffect(); }
