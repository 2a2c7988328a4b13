#include "effects/mod_space/poly_octave.h"

#include <cmath>

namespace {
constexpr double kDetectorBase = 2.7185;  // the envelope constants use this base, not e
constexpr float kTwoPi = 6.283f;
constexpr float kDelayScale = 2.2675737e-5f;  // 1 / 44100
}  // namespace

const DspParamDesc Pog2OctaveEffect::kParams[kRows] = {
    {kScaleLinear, 0, 10, "Dry", nullptr},        {kScaleLinear, 0, 10, "-2 Octave", nullptr},
    {kScaleLinear, 0, 10, "-1 Octave", nullptr},  {kScaleLinear, 0, 10, "+1 Octave", nullptr},
    {kScaleLinear, 0, 10, "+2 Octave", nullptr},  {kScaleLog, 0.03f, 5, "Attack", nullptr},
    {kScaleLog, 100, 20000, "Cutoff", nullptr},   {kScaleLog, 0.3f, 20, "Q", nullptr},
    {kScaleLinear, 0, 10, "Detune", nullptr},     {kScaleChoice, 0, 1, "DryIntoAttack", nullptr}};

Pog2Voice::BandPlan Pog2Voice::band(int b) noexcept {
  if (b < 16) {
    const float f = 82.0f + 16.0f * b;
    return {f, std::pow(16.0f / f, 0.9f), 0};
  }
  if (b < 24) {
    const float f = 340.0f + 25.0f * (b - 16);
    return {f, std::pow(25.0f / f, 0.9f), 512};
  }
  if (b < 36) {
    const float f = 540.0f + 40.0f * (b - 24);
    return {f, std::pow(40.0f / f, 0.9f), 828};
  }
  return {1020.0f * std::pow(5.0f, (b - 36) / 28.0f), 0.1f, 1260};
}

Pog2Voice::Pog2Voice() {
  setAttack(0.001f);
  setDetune(0.0f);
  reset();
}

void Pog2Voice::setSampleRate(float fs) noexcept {
  if (!(std::fabs(fs - sampleRate) > 0.001f)) return;
  sampleRate = fs;
  for (int b = 0; b < kBands; ++b) {
    const BandPlan p = band(b);
    detectedFreq[b] = smoothedFreq[b] = p.centre;
    minPeriod[b] = static_cast<int32_t>(fs * 0.9f / p.centre);
    maxPeriod[b] = static_cast<int32_t>(fs * 1.1f / p.centre);
    resonators[b][0].sampleRate = resonators[b][1].sampleRate = fs;
    resonators[b][0].setBandpass(p.centre, p.damping);
    resonators[b][1].copyCoefficients(resonators[b][0]);
    const float w = kTwoPi * p.centre;
    quadrature[b].sampleRate = fs;
    quadrature[b].setAnalog(1.0f, -w, 1.0f, w);  // 90 degrees at the centre
    bandDelay[b] = static_cast<int32_t>(static_cast<float>(p.delayAt44k) * fs * kDelayScale);
  }
  for (auto& l : detuneLfo) l.setFrameRate(fs);
  envAttack = 1.0f - static_cast<float>(std::pow(kDetectorBase, -1.0 / (fs * 0.001 / 16.0)));
  envRelease = 1.0f - static_cast<float>(std::pow(kDetectorBase, -1.0 / (fs * 0.1 / 16.0)));
}

void Pog2Voice::reset() noexcept {
  for (int b = 0; b < kBands; ++b) {
    resonators[b][0].clearState();
    resonators[b][1].clearState();
    quadrature[b].clearState();
    crossCount[b] = 0;
    bandEnvelope[b] = bandLimiter[b] = 0.0f;
    prevSample[b] = -0.5f;
    for (int k = 0; k < kVoices; ++k) {
      phasorCos[k][b] = 1.0;
      phasorSin[k][b] = 0.0;
      renormCount[k][b] = 0;
    }
  }
  for (auto& l : detuneLfo) l.setStartPhase(0.0f);
  input.clear();
}

void Pog2Voice::setAttack(float v) noexcept {
  attack = v;
  attackGain = v <= 1.0f ? 1.0f : std::log(v) + 1.0f;
  attackStep = v > 0.04f ? 0.01f / (v * sampleRate / 16.0f) : 1.0f;
}

void Pog2Voice::setDetune(float n) noexcept {
  detuneDepth = 0.03f * n;
  const float rates[kVoices] = {2.5f * n + 0.15f, 3.5f * n + 0.2f, 4.5f * n + 0.35f, 6.0f * n + 0.5f};
  for (int k = 0; k < kVoices; ++k) detuneLfo[k].configure(Lfo::Triangle, rates[k], 0.0f);
}

void Pog2Voice::measure(int b, const AlignedBlock16& x) noexcept {
  int32_t count = crossCount[b];
  float prev = prevSample[b];
  for (int n = 0; n < kFrameSize; ++n) {
    const float s = x[n];
    ++count;
    if (prev < 0.0f && s >= 0.0f) {
      if (count > minPeriod[b] && count < maxPeriod[b]) detectedFreq[b] = sampleRate / static_cast<float>(count);
      count = 0;
    }
    prev = s;
  }
  crossCount[b] = count;
  prevSample[b] = prev;
  smoothedFreq[b] += (detectedFreq[b] - smoothedFreq[b]) * 0.05f;
}

void Pog2Voice::shift(int k, int b, float theta, float gain, const AlignedBlock16& x, const AlignedBlock16& q,
                      AlignedBlock16& out) noexcept {
  const float c = std::cos(theta), s = std::sin(theta);
  double C = phasorCos[k][b], S = phasorSin[k][b];
  int32_t& renorm = renormCount[k][b];
  const bool snapping = renorm >= kRenormAfter;
  if (!snapping) renorm += kFrameSize;
  for (int n = 0; n < kFrameSize; ++n) {
    // Once the phasor has run free long enough it is snapped back to unit length near
    // angle 0, which bounds the drift of its length.
    if (snapping && renorm > 0 && C > 0.96) {
      C = 1.0;
      S = 0.0;
      renorm = 0;
    }
    const double nc = c * C - s * S;
    S = s * C + c * S;
    C = nc;
    out[n] += static_cast<float>(C * x[n] + S * q[n]) * gain;
  }
  phasorCos[k][b] = C;
  phasorSin[k][b] = S;
}

void Pog2Voice::process(AlignedBlock16& out, const AlignedBlock16& in) noexcept {
  float detune[kVoices], g[kVoices];
  for (int k = 0; k < kVoices; ++k) {
    detune[k] = detuneLfo[k].tick() * detuneDepth + 1.0f;
    g[k] = attackGain * voiceGain[k].step();
  }
  const float dry = dryGain.step();
  const AlignedBlock16 dryIn = in;  // out may be the input frame
  AlignedBlock16 protectedIn;
  protectedIn = dryIn + denormalNoise;  // keeps the narrow resonators' tails out of denormals
  out.clear();
  input.writeFrame(protectedIn);
  AlignedBlock16 x, q;
  for (int b = 0; b < kBands; ++b) {
    input.readFrame(x, bandDelay[b]);
    resonators[b][0].processBandpassInPlace(x);
    resonators[b][1].processBandpassInPlace(x);
    if (b & 1) x *= -1.0f;
    const float p = x.peak();
    bandEnvelope[b] += (p - bandEnvelope[b]) * (p > bandEnvelope[b] ? envAttack : envRelease);
    bandLimiter[b] += attackStep;
    if (bandLimiter[b] > bandEnvelope[b]) bandLimiter[b] = bandEnvelope[b];
    if (bandEnvelope[b] > 0.0f && attackStep < 1.0f) x *= bandLimiter[b] / bandEnvelope[b];
    if (dryIntoAttack) out += x * dry;
    quadrature[b].process(q, x);
    measure(b, x);
    const float F = smoothedFreq[b];
    for (int k = 0; k < kVoices; ++k) {
      if (voiceGain[k].target == 0.0f) continue;  // a silent voice costs nothing
      const float theta = (F * ratio[k] - F) * detune[k] * kTwoPi / sampleRate;
      shift(k, b, theta, g[k], x, q, out);
    }
  }
  if (!dryIntoAttack) out += dryIn * dry;
}

Pog2OctaveEffect::Pog2OctaveEffect() {
  for (auto& v : voices) v.setSampleRate(sampleRate);
  designCutoff();
}

void Pog2OctaveEffect::designCutoff() noexcept {
  cutoffFilter[0].sampleRate = cutoffFilter[1].sampleRate = sampleRate;
  cutoffFilter[0].setLowpass(cutoff, damping);
  cutoffFilter[1].copyCoefficients(cutoffFilter[0]);
}

void Pog2OctaveEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (!(fs > 0.0f && std::isfinite(fs))) return;
  sampleRate = fs;
  for (auto& v : voices) v.setSampleRate(fs);
  designCutoff();
}

void Pog2OctaveEffect::reset() {
  for (auto& v : voices) v.reset();
  for (auto& f : cutoffFilter) f.clearState();
}

void Pog2OctaveEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int32_t n = processedChannels(channels);
  for (int32_t c = 0; c < n; ++c) {
    voices[c].process(out[c], in[c]);
    out[c] += denormalNoise;  // the cutoff's tail after silence stays out of denormals
    cutoffFilter[c].processInPlace(out[c]);
  }
  if (n > 0) copyChannelZeroToExtras(out, channels);
}

void Pog2OctaveEffect::apply(int32_t index, float v, float n) noexcept {
  for (auto& voice : voices) {
    switch (index) {
      case kDry: voice.setDryGain(n * n); break;
      case kMinus2:
      case kMinus1:
      case kPlus1:
      case kPlus2: voice.setVoiceGain(index - kMinus2, 1.42f * n * n); break;
      case kAttack: voice.setAttack(n == 0.0f ? 0.0f : v); break;
      case kDetune: voice.setDetune(n); break;
      case kDryIntoAttack: voice.setDryIntoAttack(n > 0.5f); break;
      default: break;
    }
  }
  if (index == kCutoff) {
    cutoff = v;
    designCutoff();
  } else if (index == kQ) {
    damping = 1.0f / v;
    designCutoff();
  }
}

DspEffect* createPog2OctaveEffect() { return new Pog2OctaveEffect(); }
