/*
 * Turns the rows into comb delays, loop gains and filter corners shared by both channels, each of
 * which has its own lines and filter memory. Time, Size and Ringing go through applyCombs and
 * Color through applyFilters; a new sample rate runs both. Those helpers recompute from the stored
 * settings, so rows may arrive in any order. process reads the results and steps only the mix.
 */
#include "effects/mod_space/ambience_reverb.h"

#include <algorithm>
#include <cmath>

const DspParamDesc AmbienceReverbEffect::kParams[] = {
    {kScaleLog, 0.44f, 10, 2.1f, "Time", "Sec"},          {kScaleLinear, 0, 100, 50, "Size", "%"},
    {kScaleLinear, 0, 100, 44.444443f, "Diffusion", "%"}, {kScaleLog, 500, 2000, 1000, "Color", "Hz"},
    {kScaleLinear, 0, 100, 50, "Ringing", "%"},           {kScaleLinear, 0, 100, 50, "Mix", "%"},
};
static_assert(dspRowCountIs(AmbienceReverbEffect::kParams, AmbienceReverbEffect::kRowCount));

namespace {
// Comb delays (s) at Size and Ringing 50 %; the first three follow Ringing too.
constexpr float kCombSeconds[AmbienceReverbEffect::kCombs] = {0.024f, 0.028f, 0.039f, 0.0422f, 0.051f, 0.0617f};
}  // namespace

AmbienceReverbEffect::AmbienceReverbEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 4, .stereoCapable = 1, .weightAdd = kInfoWeight}) {
  for (auto& c : channels)
    for (auto& a : c.allpass) a.feedback = diffusion;
  // sampleRate starts at 0, so this call passes the unchanged-rate test and sets up the delays and
  // filters.
  setSampleRate(44100.0f, 2, 2);
  reset();
}

float AmbienceReverbEffect::combSeconds(int j) const noexcept {
  // Ringing scales the first three combs by 0.5 to 2, which shifts their ratio to the others. With
  // Size also at 100 %, comb 2 reaches 0.039 * 2 * 2 = 0.156 s, or 7488 samples at 48 kHz, within
  // its 32768-sample line.
  const float k = j < 3 ? std::pow(2.0f, 2.0f * ringing - 1.0f) : 1.0f;
  return k * kCombSeconds[j] * sizeFactor;
}

void AmbienceReverbEffect::applyCombs() noexcept {
  for (int j = 0; j < kCombs; ++j) {
    const float s = combSeconds(j);
    // The loop gain that loses 60 dB in `time` seconds whatever the comb length: 0.024 s at a Time
    // of 2.1 s gives about 0.924. It depends on the delay, so both change together.
    const float g = std::pow(0.001f, s / time);
    for (auto& c : channels) {
      c.combs[j].setDelay(static_cast<int32_t>(s * sampleRate));
      c.combs[j].feedback = g;
    }
  }
}

void AmbienceReverbEffect::applyFilters() noexcept {
  Channel& c0 = channels[0];
  c0.highpass.setHighpass(reverbPrewarped(color, sampleRate), 0.7f);
  // The two corners multiply to 6000000, so they move in opposite directions: 500 Hz pairs with 12
  // kHz, 2000 Hz with 3 kHz. The pass-band narrows but never closes.
  c0.lowpass.setLowpass(reverbPrewarped(6000000.0f / color, sampleRate), 1.4f);
  channels[1].highpass.copyCoefficients(c0.highpass);
  channels[1].lowpass.copyCoefficients(c0.lowpass);
}

void AmbienceReverbEffect::reset() {
  for (auto& c : channels) {
    c.highpass.clearState();
    c.lowpass.clearState();
    for (auto& comb : c.combs) comb.clear();
    for (auto& a : c.allpass) a.clear();
  }
}

void AmbienceReverbEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channelCount = std::clamp(inChannels, 1, 2);
  // The negated test also rejects NaN. The channel count is stored first because it can change
  // while the rate does not.
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  for (auto& c : channels) {
    c.highpass.sampleRate = c.lowpass.sampleRate = fs;
    c.allpass[0].setDelay(static_cast<int32_t>(0.005f * fs));
    c.allpass[1].setDelay(static_cast<int32_t>(0.0017f * fs));
  }
  applyCombs();
  applyFilters();
}

float AmbienceReverbEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    case kTime: time = v; applyCombs(); break;
    case kSize: sizeFactor = std::pow(2.0f, 2.0f * p - 1.0f); applyCombs(); break;
    case kDiffusion:
      // Ranges from 0.42 to 0.84, below 1 so the all-pass loops decay; the default 44.44 % gives
      // (0.667 + 1) * 0.42 = 0.7.
      diffusion = (std::sqrt(p) + 1.0f) * 0.42f;
      for (auto& c : channels)
        for (auto& a : c.allpass) a.feedback = diffusion;
      break;
    case kColor: color = v; applyFilters(); break;
    case kRinging: ringing = p; applyCombs(); break;
    default: mixGain.set(p); break;
  }
  return p;
}

void AmbienceReverbEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float m = mixGain.step();
  AlignedBlock16 t, sum, y;
  for (int ch = 0; ch < channelCount; ++ch) {
    Channel& c = channels[ch];
    c.highpass.process(t.data, in[ch].data);
    c.lowpass.processInPlace(t.data);
    sum.clear();
    for (auto& comb : c.combs) {
      comb.writeFrameCrossfade(y.data, t.data);
      for (int i = 0; i < kFrameSize; ++i) sum[i] += y[i];
    }
    c.allpass[0].writeFrameMix(t.data, sum.data);
    c.allpass[1].writeFrameMix(y.data, t.data);
    // The input is last read here, at the index being written, so a channel may be processed in
    // place.
    for (int i = 0; i < kFrameSize; ++i) out[ch][i] = in[ch][i] * (1.0f - m) + y[i] * 0.22f * m;
  }
}

DspEffect* createAmbienceReverbEffect() { return new AmbienceReverbEffect(); }
