#include "dsp/dynamics_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/one_pole_scan.h"

#include "dsp/control_rate.h"

namespace {
// Time constants below this would give an infinite smoothing corner.
constexpr float kShortestTime = 1e-5f;

// e^-r for the compressor law's per-sample gain. The exponential sits inside the gain
// recursion (each sample's gain feeds the next update), so its latency bounds the whole
// frame: a table over 0 <= r < 16 in steps of 1/256 with linear interpolation is within
// 2e-6 of e^-r (0.00002 dB) at about half the latency; other r use the library call.
struct NegExpTable {
  static constexpr int kPerUnit = 256;
  static constexpr float kLimit = 16.0f;
  float v[16 * kPerUnit + 2];
  NegExpTable() {
    for (int i = 0; i < 16 * kPerUnit + 2; ++i) v[i] = static_cast<float>(std::exp(-static_cast<double>(i) / kPerUnit));
  }
};
const NegExpTable& negExpTable() {
  static const NegExpTable table;
  return table;
}
inline float negExp(const NegExpTable& t, float r) {
  if (!(r >= 0.0f && r < NegExpTable::kLimit)) return std::exp(-r);
  const float x = r * static_cast<float>(NegExpTable::kPerUnit);
  const int i = static_cast<int>(x);
  const float a = t.v[i];
  return a + (t.v[i + 1] - a) * (x - static_cast<float>(i));
}

}  // namespace

DynamicsProcessor::DynamicsProcessor() noexcept {
  for (auto& f : sidechainFilter) f.sampleRate = sampleRate;
  gainSmoother.sampleRate = sampleRate;
  for (auto& f : outputFilter) f.sampleRate = sampleRate;
  // Until the owner sets its times: 10 ms attack, 100 ms release.
  attackCoef = std::pow(10.0f, -2.0f / (attackSeconds_ * sampleRate));
  releaseCoef = std::pow(10.0f, -2.0f / (releaseSeconds_ * sampleRate));
}

void DynamicsProcessor::setSampleRate(float fs, int ch) noexcept {
  channels = std::clamp(ch, 1, 2);
  if (fs != sampleRate && fs > 0.0f) {
    sampleRate = fs;
    sidechainFilter[0].sampleRate = sidechainFilter[1].sampleRate = fs;
    gainSmoother.sampleRate = fs;
  }
}

void DynamicsProcessor::setAttack(float seconds) noexcept {
  seconds = std::max(seconds, kShortestTime);
  attackSeconds_ = seconds;
  attackSet_ = true;
  attackCoef = std::pow(10.0f, -2.0f / (seconds * sampleRate));
  gainSmoother.setLowpass(3.14f / seconds);
}

void DynamicsProcessor::setRelease(float seconds) noexcept {
  seconds = std::max(seconds, kShortestTime);
  releaseSeconds_ = seconds;
  releaseE_ = false;
  releaseCoef = std::pow(10.0f, -2.0f / (seconds * sampleRate));
}

void DynamicsProcessor::setReleaseE(float seconds) noexcept {
  seconds = std::max(seconds, kShortestTime);
  releaseSeconds_ = seconds;
  releaseE_ = true;
  releaseCoef = std::pow(2.718f, -1.0f / (seconds * sampleRate));
}

void DynamicsProcessor::setSidechainHighPass(float hz) noexcept {
  sidechainHz_ = hz;
  sidechainFilter[0].setHighpass(hz);
  sidechainFilter[1].copyCoefficients(sidechainFilter[0]);
}

void DynamicsProcessor::redesignForRate() noexcept {
  if (attackSet_)
    setAttack(attackSeconds_);
  else
    attackCoef = std::pow(10.0f, -2.0f / (attackSeconds_ * sampleRate));
  if (releaseE_)
    setReleaseE(releaseSeconds_);
  else
    setRelease(releaseSeconds_);
  if (sidechainHz_ > 0.0f) setSidechainHighPass(sidechainHz_);
}

void DynamicsProcessor::setLimiterMode(int on) noexcept {
  limiterMode = on;
  reduction = on ? 1.0f : 1e-6f;
}

void DynamicsProcessor::reset() noexcept {
  reduction = limiterMode ? 1.0f : 0.0f;
  for (auto& f : sidechainFilter) f.clearState();
  for (auto& f : outputFilter) f.clearState();
  gainSmoother.x1 = gainSmoother.y1 = reduction;
}

void DynamicsProcessor::processFrame(AlignedBlock16* out, const AlignedBlock16* in, int externalSidechain) noexcept {
  inputGain = glideStepSnapped(inputGain, inputGainTarget);
  const float a = inputGain;
  const bool stereo = channels >= 2;

  // The detector level does not depend on the gain: filter the side-chain first, so the
  // per-sample gain recursion below is the only serial chain.
  alignas(16) float level[kFrameSize];
  alignas(16) float gain[kFrameSize];
  detectorLevel(in, externalSidechain, level);

  float r = reduction;
  if (!limiterMode) {
    // target = (level e^-r a - threshold)(-slope), with level a (-slope) formed ahead.
    const float negSlope = -slope;
    const float floor = threshold * negSlope;
    const float attackStep = 1.0f - attackCoef;
    for (int i = 0; i < kFrameSize; ++i) level[i] *= a * negSlope;
    const NegExpTable& table = negExpTable();
    for (int i = 0; i < kFrameSize; ++i) {
      const float e = negExp(table, r);
      gain[i] = e * a;
      const float target = level[i] * e - floor;
      r = target - r > 0.0f ? r + attackStep * (target - r) : r * releaseCoef;
    }
    r = std::max(r, 1e-6f);
  } else {
    for (int i = 0; i < kFrameSize; ++i) {
      const float g = r * a;
      gain[i] = g;
      r = level[i] * g > threshold ? r * attackCoef : releaseCoef * r + (1.0f - releaseCoef);
      r = gainSmoother.tick(r);
    }
  }
  reduction = r;

  outputGain = glideStepSnapped(outputGain, outputGainTarget);
  finishChannel(0, out[0].data, in[0].data, gain);
  if (stereo) finishChannel(1, out[1].data, in[1].data, gain);
}

void DynamicsProcessor::detectorLevel(const AlignedBlock16* in, int externalSidechain, float* level) noexcept {
  const bool stereo = channels >= 2;
  const float* key0 = externalSidechain ? in[channels].data : in[0].data;
  const float* key1 = externalSidechain ? in[channels].data : (stereo ? in[1].data : in[0].data);
  std::memcpy(level, key0, kFrameSize * sizeof(float));
  if (stereo) {
    alignas(16) float level1[kFrameSize];
    std::memcpy(level1, key1, sizeof(level1));
    onePoleScanFramePair(sidechainFilter[0], level, sidechainFilter[1], level1);
    for (int i = 0; i < kFrameSize; ++i) level[i] = (std::fabs(level[i]) + std::fabs(level1[i])) * 0.5f;
  } else {
    onePoleScanFrame(sidechainFilter[0], level);
    for (int i = 0; i < kFrameSize; ++i) level[i] = std::fabs(level[i]);
  }
}

void DynamicsProcessor::finishChannel(int c, float* y, const float* x, const float* gain) noexcept {
  frameMultiply(y, x, gain);
  Biquad& f = outputFilter[c];
  if (f.b0 == 1.0f && f.b1 == 0.0f && f.b2 == 0.0f && f.a1 == 0.0f && f.a2 == 0.0f) {
    // An identity section (the default) passes the frame unchanged; only its state moves.
    f.x2 = f.y2 = y[14];
    f.x1 = f.y1 = y[15];
  } else {
    f.processInPlace(y);
  }
  frameScaleInPlace(y, outputGain);
}

float DynamicsProcessor::getGainReductionDb() const noexcept {
  const float gain = limiterMode ? reduction : std::exp(-reduction);
  // A fully closed limiter reads as -200 dB rather than minus infinity.
  return 20.0f * std::log10(std::max(gain, 1e-10f));
}

float DynamicsProcessor::staticCurve(float g) const noexcept {
  const float t = thresholdDb;
  if (g < t) return g;
  float h;
  if (limiterMode) {
    h = (g - t) * 0.09f;
  } else {
    const float s = std::clamp(slope, -5.0f, -1.0f);
    const float m = 1.0f / ((-1.0f - s) * 0.4f + 1.0f);
    const float k = t > 0.0f ? std::pow(m, t / 24.0f + 1.0f) * 40.0f / std::sqrt(threshold)
                             : std::pow(m, t * 0.08f / 6.0f + 1.0f) * 40.0f - 1.2f * t;
    // g + 80 reaches 0 only for thresholds at -80 dB and below; keep the display finite.
    h = (g - t) * k / std::max(g + 80.0f, 1.0f);
  }
  return t + h;
}

float DynamicsProcessor::curveAt(float inputDb) const noexcept { return staticCurve(inputDb); }

void DynamicsProcessor::getCurve(int skip, float* xy) const noexcept {
  if (skip) return;
  const float inDb = 20.0f * std::log10(std::max(inputGainTarget, 1e-10f));
  const float outDb = 20.0f * std::log10(std::max(outputGainTarget, 1e-10f));
  float values[124];
  for (int j = 0; j < 124; ++j) values[j] = staticCurve(static_cast<float>(j - 98) + inDb) + outDb;
  for (int j = 0; j < 120; ++j) {
    xy[2 * j] = static_cast<float>(j - 96);
    xy[2 * j + 1] = (values[j] + values[j + 1] + values[j + 2] + values[j + 3] + values[j + 4]) / 5.0f;
  }
}
