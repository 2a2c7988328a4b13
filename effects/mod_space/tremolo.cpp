/*
 * Computes one gain per 16-sample frame from the LFO, smooths it and ramps each channel from the
 * last frame's gain to the new one. In tremolo mode the LFO drives a resistance inside a volume
 * network; in panning mode it sets the gain directly.
 */
#include "effects/mod_space/tremolo.h"

#include <algorithm>
#include <cmath>

const DspParamDesc TremoloPanEffect::kParams[] = {
    {kScaleChoice, 0, 2, 0, "Waveform", nullptr},   {kScaleLog, 0.3f, 22.2f, 1, "Speed", "Hz"},
    {kScaleLinear, 0, 10, 8, "Intens", nullptr},    {kScaleChoice, 0, 15, 0, "sync_speed", nullptr},
    {kScaleChoice, 0, 1, 0, "sync_speed", nullptr}, {kScaleChoice, 0, 1, 0, "panning", nullptr}};
static_assert(dspRowCountIs(TremoloPanEffect::kParams, TremoloPanEffect::kRowCount));

TremoloPanEffect::TremoloPanEffect() {
  lfo.waveform = Lfo::Sine;
  setParameter(kSpeed, DspParamDesc::toNative(kParams[kSpeed], 0.5f), 0);
  setParameter(kIntensity, DspParamDesc::toNative(kParams[kIntensity], 0.0f), 0);
  designSmoother(44100.0f);
}

void TremoloPanEffect::designSmoother(float fs) noexcept {
  gainSmoother.sampleRate = fs * 0.0625f;
  lfo.setFrameRate(fs);
  gainSmoother.setLowpass(smootherCorner * 0.5f);
}

void TremoloPanEffect::setSampleRate(float fs, int32_t inCh, int32_t ch) {
  inputChannels = inCh;
  channels = ch;
  // A zero, negative or non-finite rate keeps the last design, but the channel counts above still
  // change.
  if (fs > 0.0f && std::isfinite(fs)) designSmoother(fs);
}

void TremoloPanEffect::reset() {
  ldr = kDarkOhms;
  smootherCorner = 30.0f;  // takes effect with the next sample-rate call
  lastGain = 0.0f;
  gainSmoother.clearState();
  lfo.setStartPhase(0.0f);
}

float TremoloPanEffect::targetGain() noexcept {
  float t = lfo.tick();
  if (panning) {
    if (waveform != 0) t = std::clamp(1.9f * t, -1.0f, 1.0f);  // a flattened sine
    return (t * intensity + 1.0f) * 0.5f;
  }
  float x = waveform == 0 ? t - 0.45f : (waveform == 1 ? t : (t + 1.0f) * 0.25f);
  x = std::max(x, 0.0f);
  // The small term holds the dark target near 10 Mohm when x is 0; at 10 kohm a frame, the climb
  // from a lit 2 kohm takes about 1000 frames.
  const float target = 1000.0f / (x + 0.0001f) + 1000.0f;
  if (target - ldr <= kMaxRisePerFrame)
    ldr = target;
  else
    ldr += kMaxRisePerFrame;
  // Intensity 0 makes k zero, so r is 50000 and the gain is 2.5 x 50000 / 125000 = 1 whatever the
  // cell does. At intensity 1 a lit 2000 ohms gives r = 1923 and a gain of 0.0625.
  const float k = intensity * kNetworkOhms;
  const float r = ldr * k / (ldr + k) + (kNetworkOhms - k);
  return 2.5f * r / (r + 75000.0f);
}

void TremoloPanEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float gs = gainSmoother.tick(targetGain());
  const int32_t n = processedChannels(channels);
  const AlignedBlock16 mono = in[0];  // a copy: out may be in
  for (int32_t i = 0; i < n; ++i) {
    out[i].copyFrom(inputChannels == 1 ? mono : in[i]);
    // The second channel takes the complement at both ends of the ramp, so the two gains sum to
    // one.
    if (panning && i == 1)
      frameGainRamp(out[i].data, 1.0f - gs, 1.0f - lastGain);
    else
      frameGainRamp(out[i].data, gs, lastGain);
  }
  lastGain = gs;
}

void TremoloPanEffect::apply(int32_t index, float v, float n) noexcept {
  switch (index) {
    case kWaveform: waveform = static_cast<int32_t>(v); break;
    case kSpeed: lfo.setRate(v); break;
    // The root raises low settings: a normalised 0.25 gives 0.5.
    case kIntensity: intensity = std::sqrt(n); break;
    case kSyncSpeed: lfo.setNoteLength(noteLengthAt(kShortSyncNoteLengths, kShortSyncNoteCount, v)); break;
    case kSync: lfo.setSync(v > 0.5f); break;
    case kPanning: panning = n > 0.5f; break;
    default: break;
  }
}

DspEffect* createTremoloPanEffect() { return new TremoloPanEffect(); }
