/*
 * Compresses one or two channels frame by frame: process() rectifies a mono detector signal,
 * follows it with attack and release, turns the excess over the threshold into a gain and
 * multiplies that into the inputs. setParameter() and setSampleRate() keep the cached coefficients
 * and linear gains that process() reads in step with the settings. process() also leaves meter
 * values for getValue(), while getDisplayData() computes the static curve from the settings alone.
 */
#include "effects/eq_dynamics/auto_makeup_compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/noise_gate_block.h"

// Row 0 falls from 0 to -48 dB.
const DspParamDesc SonalksisCompressorEffect::kParams[] = {
    {0, 0.0f, -48.0f, -6, "Threshold", "dB"},     {0, 1.5f, 13.0f, 2, "Ratio", nullptr},
    {1, 0.0001f, 0.05f, 0.001f, "Attack", "sec"}, {1, 0.05f, 1.0f, 0.4f, "Release", "sec"},
    {0, 0.0f, 20.0f, 0, "Makeup", "dB"},          {2, 0.0f, 1.0f, 0, "Auto Makeup", nullptr},
};
static_assert(dspRowCountIs(SonalksisCompressorEffect::kParams, SonalksisCompressorEffect::kRowCount));

// Both terms vanish at ratio 1. For t = -24 and r = 2 the result is -0.59 + 6, about 5.4 dB; a
// lower threshold or a higher ratio gives more.
float autoMakeupDb(float t, float r) {
  return t * (1.0f - std::pow(r, -1.3f)) / 24.0f - 0.5f * t * (1.0f - 1.0f / r);
}

SonalksisCompressorEffect::SonalksisCompressorEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  recomputeTimes();
}

void SonalksisCompressorEffect::recomputeTimes() {
  // The attack runs 5 % slower than its nominal time.
  attackCoefficient = gateCoefficient(1.05f * attack, sampleRate);
  releaseCoefficient = gateCoefficient(release, sampleRate);
  const float a = 1.0f / (0.02f * attack);
  attackSmoother.sampleRate = sampleRate;
  attackSmoother.setAnalog(0.0f, a, 1.0f, a);
}

void SonalksisCompressorEffect::recomputeAutoMakeup() { autoMakeupGain = dbToGain(autoMakeupDb(thresholdDb, ratio)); }

void SonalksisCompressorEffect::reset() {
  gainState = 1.0f;
  envelope = 0.0f;
  attackSmoother.clearState();
}

void SonalksisCompressorEffect::setSampleRate(float fs, int32_t inCount, int32_t) {
  channels = inCount >= 2 ? 2 : 1;
  if (fs != sampleRate && fs > 0.0f) {
    sampleRate = fs;
    recomputeTimes();
  }
}

float SonalksisCompressorEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  switch (index) {
    case kThreshold:
      thresholdDb = x;
      threshold = dbToGain(x);
      recomputeAutoMakeup();
      break;
    case kRatio:
      // A setting of 12 is stored as 1000, so the display curve, the automatic make-up and the
      // exponent in process() (-0.999) all act as a limiter.
      ratio = x > 10.0f ? kLimitingRatio : x;
      recomputeAutoMakeup();
      break;
    case kAttack:
      attack = x;
      recomputeTimes();
      break;
    case kRelease:
      release = x;
      releaseCoefficient = gateCoefficient(x, sampleRate);
      break;
    case kMakeup:
      makeup.set(dbToGain(x));
      break;
    case kAutoMakeup:
      autoMakeup = p.normalised >= 0.5f;
      break;
    default:
      break;
  }
  return p.normalised;
}

void SonalksisCompressorEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  const bool stereo = channels >= 2;
  float* d = detector.data;
  if (!stereo) {
    const float* src = sideChainCount != 0 ? in[1].data : in[0].data;
    for (int i = 0; i < kFrameSize; ++i) d[i] = std::fabs(src[i]);
  } else {
    // A single key frame counts twice.
    const float* a = sideChainCount != 0 ? in[2].data : in[0].data;
    const float* b = sideChainCount == 0 ? in[1].data : (sideChainCount >= 2 ? in[3].data : in[2].data);
    // Averaging comes before the absolute value, so equal content of opposite sign in the two
    // channels cancels and is not detected.
    for (int i = 0; i < kFrameSize; ++i) d[i] = std::fabs((a[i] + b[i]) * 0.5f);
  }

  float env = envelope;
  for (int i = 0; i < kFrameSize; ++i) {
    const float x = d[i];
    env += (x - env) * (x > env ? attackCoefficient : releaseCoefficient);
    d[i] = env;
  }
  flushTiny(env);
  envelope = env;

  const float m = makeup.step() * (autoMakeup ? autoMakeupGain : 1.0f);
  // At ratio 2 this is -0.5: an envelope at four times the threshold, 12 dB over, gives 4^-0.5 =
  // 0.5, which leaves 6 dB of the excess.
  const float exponent = (1.0f - ratio) / ratio;
  float state = gainState;
  float peak = peakMeter;
  alignas(16) float gain[kFrameSize];
  for (int i = 0; i < kFrameSize; ++i) {
    const float e = d[i];
    peak = e > peak ? e : peak + (e - peak) * releaseCoefficient;
    const float g = e > threshold ? std::pow(e / threshold, exponent) : 1.0f;
    // A recovering gain takes the release coefficient and a falling one the attack. The envelope
    // has already been through the same pair, so the two stages add up in the response time.
    state += (g - state) * (g >= state ? releaseCoefficient : attackCoefficient);
    gain[i] = state * m;
  }
  gainState = state;
  gainMeter = state;
  // A peak below 1e-5 becomes 0, which makes getValue() fall back to the envelope.
  peakMeter = peak < 1e-5f ? 0.0f : peak;

  for (int c = 0; c < (stereo ? 2 : 1); ++c) frameMultiply(out[c].data, in[c].data, gain);
}

void SonalksisCompressorEffect::getDisplayData(int32_t, int32_t index, float* data) {
  if (index != 0) return;
  float a = gainToDbFloored(makeup.target);
  if (autoMakeup) a += gainToDbFloored(autoMakeupGain);
  auto curve = [&](float i) { return (i < thresholdDb ? i : (i - thresholdDb) / ratio + thresholdDb) + a; };
  for (int j = 0; j < kCurvePairs; ++j) {
    const float i = static_cast<float>(j - 96);
    data[2 * j] = i;
    // Averaging points 1 dB apart rounds the knee: with threshold -20, ratio 2 and no make-up, the
    // point at -20 is (-21 - 20 - 19.5) / 3 = -20.17.
    data[2 * j + 1] = (curve(i - 1.0f) + curve(i) + curve(i + 1.0f)) / 3.0f;
  }
}

float SonalksisCompressorEffect::getValue(int32_t which) {
  if (which == 0) return gainToDbFloored(gainMeter);
  if (peakMeter > 0.0f) {
    const float p = peakMeter;
    // Reading consumes the peak: -1 lies below any rectified envelope value, so the next process()
    // call starts a new hold from its first sample.
    peakMeter = -1.0f;
    return gainToDbFloored(p);
  }
  // A silent envelope reads as the meter floor, not minus infinity.
  return gainToDbFloored(envelope);
}

DspEffect* createSonalksisCompressorEffect() { return new SonalksisCompressorEffect(); }
