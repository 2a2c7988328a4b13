#include "effects/eq_dynamics/matching_eq.h"

#include <algorithm>
#include <cmath>

#include "effects/eq_dynamics/display_curve.h"
#include "effects/eq_dynamics/effect_params.h"
#include "engine/dsp/biquad.h"

namespace {
constexpr int32_t N = MatchingEqEffect::kFftSize;
constexpr int32_t kHalf = N / 2;
constexpr float kConvolverRate = 44100.0f;
constexpr float kMinRatio = 0.01f, kMaxRatio = 100.0f;  // -40 .. +40 dB
// Spectra from raw data are kept finite and above this floor, so no ratio divides by 0.
constexpr float kMagnitudeFloor = 1e-9f;
constexpr float kMagnitudeCeiling = 1e9f;

float saneMagnitude(float m) {
  if (std::isnan(m)) return 1.0f;
  return std::clamp(m, kMagnitudeFloor, kMagnitudeCeiling);
}

float clampRatio(float r) {
  if (std::isnan(r)) return 1.0f;
  return std::clamp(r, kMinRatio, kMaxRatio);
}
}  // namespace

const DspParamDesc MatchingEqEffect::kParams[5] = {
    {kScaleChoice, 0, 1, "Start/Stop Reference", nullptr},
    {kScaleChoice, 0, 1, "Start/Stop Target", nullptr},
    {kScaleLinear, 0, 100, "Amount", "%"},
    {kScaleLinear, 0, 100, "Smooth", "%"},
    {kScaleChoice, 0, 1, "Mode", nullptr},
};

MatchingEqEffect::MatchingEqEffect()
    : work(N, 0.0f),
      spectrumWork(N, 0.0f),
      reference(kBins, 1.0f),
      target(kBins, 1.0f),
      correction(kBins, 1.0f),
      accumulator(kBins, 0.0f),
      window(N, 0.0f),
      impulse(N, 0.0f) {
  history[0].assign(N, 0.0f);
  history[1].assign(N, 0.0f);
  for (int j = 0; j < kHalf; ++j) {
    const float w = (1.0f + std::cos(static_cast<float>(j) * 3.1415f / static_cast<float>(kHalf))) * 0.5f;
    window[kHalf + j] = w;
    window[kHalf - 1 - j] = w;
  }
  convolver.setSampleRate(kConvolverRate, channels);
}

void MatchingEqEffect::reset() {
  std::fill(history[0].begin(), history[0].end(), 0.0f);
  std::fill(history[1].begin(), history[1].end(), 0.0f);
  writePosition = 0;
  hopCounter = 0;
  capture = kIdle;
  convolver.reset();
  immediate = true;
}

void MatchingEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  if (fs > 0.0f) sampleRate = fs;
  channels = inChannels;
  convolver.setSampleRate(kConvolverRate, channels);
  redesign();
}

int32_t MatchingEqEffect::getInfo(DspEffectInfo* info) { return fillInfo(info, kParams, kRows, 6, 0); }

float MatchingEqEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, kParams, kRows, index, normalised, convertOnly);
}

float MatchingEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const ClampedParam p = clampParam(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    case 0:
    case 1:
      if (p.value >= 0.5f)
        startCapture(index);
      else
        stopCapture(index);
      break;
    case 2:
      amount = p.normalised;
      redesign();
      break;
    case 3:
      smooth = p.normalised;
      redesign();
      break;
    default:
      break;
  }
  return p.normalised;
}

void MatchingEqEffect::startCapture(int32_t which) {
  if (capture != kIdle) return;
  capture = kBusy;
  frameCount = 0;
  std::fill(accumulator.begin(), accumulator.end(), 0.0f);
  convolver.reset();
  capture = which == 0 ? kReference : kTarget;
}

void MatchingEqEffect::stopCapture(int32_t which) {
  if (capture == kIdle) return;
  capture = kBusy;
  if (frameCount > 0) {
    std::vector<float>& spectrum = which == 0 ? reference : target;
    const float scale = 1.0f / static_cast<float>(frameCount);
    for (int k = 0; k < kBins; ++k) spectrum[k] = saneMagnitude(accumulator[k] * scale);
    (which == 0 ? referenceRate : targetRate) = sampleRate;
    redesign();
  }
  capture = kIdle;
}

void MatchingEqEffect::setRawData(int32_t, const void* words, int32_t wordCount) {
  // A block shorter than the profile, or without usable capture rates, is ignored.
  if (!words || wordCount < kProfileSize) return;
  const float* d = static_cast<const float*>(words);
  const float refRate = d[0], tgtRate = d[1];
  if (!(std::isfinite(refRate) && refRate > 0.0f && std::isfinite(tgtRate) && tgtRate > 0.0f)) return;
  referenceRate = refRate;
  targetRate = tgtRate;
  for (int k = 0; k < kBins; ++k) {
    reference[k] = saneMagnitude(d[2 + k]);
    target[k] = saneMagnitude(d[2 + kBins + k]);
  }
  redesign();
}

float MatchingEqEffect::interpolate(const float* spectrum, float position) {
  if (!(position >= 0.0f)) position = 0.0f;  // also NaN
  position = std::min(position, static_cast<float>(kHalf - 2));
  const int i = static_cast<int>(position);
  const float u = position - static_cast<float>(i);
  return spectrum[i] + (spectrum[i + 1] - spectrum[i]) * u;
}

void MatchingEqEffect::designCorrection() {
  // DC and Nyquist are limited like every other bin.
  correction[0] = clampRatio(target[0] / reference[0]);
  correction[kHalf] = clampRatio(target[kHalf] / reference[kHalf]);
  for (int k = 1; k < kHalf; ++k) {
    const float f = static_cast<float>(k) * sampleRate / static_cast<float>(N);
    const float r = interpolate(reference.data(), static_cast<float>(N) * f / referenceRate);
    const float t = interpolate(target.data(), static_cast<float>(N) * f / targetRate);
    correction[k] = std::pow(clampRatio(t / r), amount);
  }
  if (smooth > 0.0f) {
    const float c = 0.59f * std::sqrt(smooth) + 0.4f;
    for (int k = 2; k < kHalf; ++k) correction[k] = c * correction[k - 1] + (1.0f - c) * correction[k];
    for (int k = kHalf - 2; k >= 1; --k) correction[k] = c * correction[k + 1] + (1.0f - c) * correction[k];
  }
}

int32_t MatchingEqEffect::designImpulse(float* h) {
  float* x = spectrumWork.data();
  int32_t taps;
  if (designMode == 1) {
    // Minimum phase from the folded real cepstrum of the log magnitude.
    x[0] = std::log(correction[0]);
    x[1] = std::log(correction[kHalf]);
    for (int k = 1; k < kHalf; ++k) {
      x[2 * k] = std::log(correction[k]);
      x[2 * k + 1] = 0.0f;
    }
    fft.inverse(x);
    x[kHalf] = 0.0f;
    for (int n = kHalf + 1; n < N; ++n) x[n] = -x[n];
    fft.forward(x);
    double sum = 0.0;
    for (int k = 1; k < kHalf; ++k) {
      const float m = std::exp(x[2 * k]);
      sum += m;
      const float phase = x[2 * k + 1];
      const float a = correction[k] * m;
      x[2 * k] = a * std::cos(phase);
      x[2 * k + 1] = a * std::sin(phase);
    }
    const float norm = sum > 0.0 ? static_cast<float>(kHalf / sum) : 0.0f;
    for (int k = 2; k < N; ++k) x[k] *= norm;
    x[0] = x[1] = 0.0f;
    fft.inverse(x);
    taps = kHalf;
  } else {
    // Linear phase: the real correction spectrum, centred.
    x[0] = x[1] = 0.0f;
    for (int k = 1; k < kHalf; ++k) {
      x[2 * k] = correction[k];
      x[2 * k + 1] = 0.0f;
    }
    fft.inverse(x);
    for (int n = 0; n < kHalf; ++n) std::swap(x[n], x[n + kHalf]);
    taps = N;
  }
  OnePole smoothing;
  smoothing.sampleRate = kConvolverRate;
  smoothing.setLowpass(100000.0f);
  for (int n = 0; n < taps; n += kFrameSize) smoothing.process(h + n, x + n);
  for (int n = 0; n < taps; ++n) h[n] *= designMode == 1 ? window[kHalf + n] : window[n];
  return taps;
}

void MatchingEqEffect::redesign() {
  designCorrection();
  const int32_t taps = designImpulse(impulse.data());
  const float* irs[2] = {impulse.data(), impulse.data()};
  convolver.setImpulse(irs, taps, kConvolverRate, immediate);
}

void MatchingEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  immediate = false;
  const int32_t count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch)
    std::copy(in[ch].data, in[ch].data + kFrameSize, history[ch].begin() + writePosition);
  writePosition = (writePosition + kFrameSize) & (N - 1);
  hopCounter = (hopCounter + kFrameSize) & (kHop - 1);
  if (capture == kIdle) {
    convolver.process(out, in);
    return;
  }
  if (hopCounter == 0 && (capture == kReference || capture == kTarget)) {
    for (int ch = 0; ch < count; ++ch) {
      // Oldest sample first: the history wraps at the write position.
      for (int n = 0; n < N; ++n) work[n] = history[ch][(writePosition + n) & (N - 1)] * window[n];
      fft.forward(work.data());
      accumulator[0] += std::fabs(work[0]);
      accumulator[kHalf] += std::fabs(work[1]);
      for (int k = 1; k < kHalf; ++k)
        accumulator[k] += std::sqrt(work[2 * k] * work[2 * k] + work[2 * k + 1] * work[2 * k + 1]);
      ++frameCount;
    }
  }
  for (int ch = 0; ch < count; ++ch) out[ch].copyFrom(in[ch]);
}

void MatchingEqEffect::getDisplayData(int32_t, int32_t index, float* data) {
  if (!data || index < 0) return;
  if (index == 3) {
    data[0] = referenceRate;
    data[1] = targetRate;
    std::copy(reference.begin(), reference.end(), data + 2);
    std::copy(target.begin(), target.end(), data + 2 + kBins);
    return;
  }
  if (index > 3) return;
  const int32_t n = displayPointCount(data);
  const float* spectrum = index == 0 ? reference.data() : (index == 1 ? target.data() : correction.data());
  const float rate = index == 0 ? referenceRate : (index == 1 ? targetRate : sampleRate);
  for (int32_t i = 0; i < n; ++i) {
    const float f = displayFrequency(i, n);
    const float m = interpolate(spectrum, static_cast<float>(N) * f / rate);
    data[2 * i] = f;
    data[2 * i + 1] = 20.0f * std::log10(std::max(m, kMagnitudeFloor));
  }
}

DspEffect* createMatchingEqEffect() { return new MatchingEqEffect(); }
