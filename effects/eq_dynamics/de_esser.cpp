/*
 * A mono detection signal is filtered, then DeEsserCompressor overwrites it sample by sample with
 * gains, and those gains multiply either the whole input or only its high band. The same local
 * block therefore holds audio at first and gains later, which fixes the order of steps in
 * process(). Both channels get identical gains, so the stereo balance is kept.
 */
#include "effects/eq_dynamics/de_esser.h"

#include <algorithm>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/noise_gate_block.h"

const DspParamDesc DeEsserEffect::kParams[] = {
    {2, 0.0f, 1.0f, 0, "Mode", nullptr},        {0, -40.0f, 0.0f, 0, "Threshold", "dB"},
    {1, 1000.0f, 20000.0f, 5000, "Freq", "Hz"}, {2, 0.0f, 1.0f, 0, "Sidechain", nullptr},
    {2, 0.0f, 1.0f, 0, "Solo", nullptr},
};
static_assert(dspRowCountIs(DeEsserEffect::kParams, DeEsserEffect::kRowCount));

void DeEsserCompressor::setRate(float fs) {
  rate = fs;
  smoother.sampleRate = fs;
  // This is 200 / (s + 200): unity for a steady gain, with a time constant of 5 ms.
  smoother.setAnalog(0.0f, 200.0f, 1.0f, 200.0f);
  // The attack and release coefficients depend on the rate, so they are recomputed from the stored
  // seconds.
  setTimes(attack, release);
}

void DeEsserCompressor::setTimes(float attackSeconds, float releaseSeconds) {
  attack = attackSeconds;
  release = releaseSeconds;
  attackCoefficient = gateCoefficient(attack, rate);
  releaseCoefficient = gateCoefficient(release, rate);
}

void DeEsserCompressor::reset() {
  gain = 1.0f;
  smoother.x1 = 0.0f;
}

void DeEsserCompressor::processFrame(float* frame) {
  const float m = makeup.step();
  float g = gain;
  for (int i = 0; i < kFrameSize; ++i) {
    // With threshold 0.8 and ratio 0.2, a magnitude of 1.0 gives (0.8 * 0.8 + 0.2 * 1.0) / 1.0 =
    // 0.84.
    const float d = targetGain(std::fabs(frame[i]));
    // A falling gain moves at the attack speed, a rising one at the release speed.
    g += (d - g) * (d >= g ? releaseCoefficient : attackCoefficient);
    frame[i] = g * m;
  }
  gain = g;
  smoother.processInPlace(frame);
  meter = frame[0];
}

DeEsserEffect::DeEsserEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  computer.ratio = 0.2f;
  computer.threshold = 0.8f;
  computer.setTimes(0.001f, 0.15f);
  redesign();
}

void DeEsserEffect::reset() {
  detection.clearState();
  split[0].clearState();
  split[1].clearState();
  computer.reset();
}

void DeEsserEffect::setSampleRate(float fs, int32_t inCount, int32_t) {
  channels = inCount >= 2 ? 2 : 1;
  sampleRate = fs;
  detection.sampleRate = split[0].sampleRate = split[1].sampleRate = fs;
  computer.setRate(fs);
  redesign();
}

void DeEsserEffect::redesign() {
  // Above 0.45 fs the prewarped design would fold past Nyquist; the top stays there.
  const float hz = std::min(freq, 0.45f * sampleRate);
  // process() must branch on sidechain in the same way, because the band-pass has its own
  // processing call.
  if (sidechain == 0)
    detection.setHighpass(hz, 1.2f);
  else
    detection.setBandpass(hz, 0.8f);
  // The split lies at 0.28 of the set frequency, 1400 Hz for 5000 Hz, so even the row's top gives
  // only 5600 Hz and the cap above is not needed. The damping of 2 makes a double real pole.
  const float w = 6.283f * 0.28f * freq;
  split[0].setAnalog(1.0f, 0.0f, 0.0f, 1.0f, 2.0f * w, w * w);
  split[1].copyCoefficients(split[0]);
}

float DeEsserEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  switch (index) {
    case kMode:
      mode = x >= 0.5f ? 1 : 0;
      break;
    case kThreshold:
      // The row is shifted down by 18 dB: a setting of 0 dB is a linear threshold of about 0.126.
      computer.threshold = dbToGain(x - 18.0f);
      break;
    case kFreq:
      freq = x;
      redesign();
      break;
    case kSidechain:
      sidechain = choiceOf(x);
      redesign();
      break;
    case kSolo:
      solo = x >= 0.5f ? 1 : 0;
      break;
    default:
      break;
  }
  return p.normalised;
}

void DeEsserEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  AlignedBlock16 detector;
  if (channels >= 2) {
    // Averaging means that content in opposite phase on the two channels cancels and does not
    // trigger reduction.
    for (int i = 0; i < kFrameSize; ++i) detector[i] = (in[0][i] + in[1][i]) * 0.5f;
  } else {
    detector = in[0];
  }
  if (sidechain == 0)
    detection.processInPlace(detector);
  else
    detection.processBandpassInPlace(detector);
  flushTiny(detection);
  // Solo returns before the compressor and split filters run, so they hold their state until it is
  // switched off.
  if (solo) {
    for (int c = 0; c < channels; ++c) out[c] = detector;
    return;
  }
  computer.processFrame(detector.data);
  flushTiny(computer.smoother);
  for (int c = 0; c < channels; ++c) {
    if (mode == 0) {
      frameMultiply(out[c].data, in[c].data, detector.data);
      continue;
    }
    AlignedBlock16 high;
    split[c].process(high, in[c]);
    flushTiny(split[c]);
    // Only the high part is scaled: with input 1.0, high 0.4 and gain 0.5 the result is 0.6 + 0.2
    // = 0.8. A gain of 1 gives the input back.
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = in[c][i] - high[i] + high[i] * detector[i];
  }
}

void DeEsserEffect::getDisplayData(int32_t, int32_t, float* data) {
  const float t = computer.threshold;
  const float r = computer.ratio;
  const float m = computer.makeup.target;
  // Applies the law of targetGain() to a level in dB, with the makeup target in place of its
  // gliding value. At threshold 0.126 and ratio 0.2, 0 dB in gives about -10.4 dB before makeup.
  writeCompressionCurve(data, [&](float i) {
    float c = std::pow(10.0f, i / 20.0f);
    if (c > t) c = (1.0f - r) * t + r * c;
    return gainToDbFloored(c * m);
  });
}

DspEffect* createDeEsserEffect() { return new DeEsserEffect(); }
