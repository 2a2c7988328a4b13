/*
 * Compresses audio by modelling a resistance that falls as light rises. For each frame the cell
 * filters and rectifies the detector signal, then walks the samples: the present resistance sets
 * the audio gain and also scales the detector input, the light level moves towards that input, and
 * the new light gives the resistance for the next sample. This is a feedback loop, so the sample
 * order matters and the light and resistance persist between frames. The effect class around it
 * maps parameter rows to cell settings, blends the result with the dry input and reports the gain
 * in decibels.
 */
#include "effects/eq_dynamics/optical_leveller.h"

#include <algorithm>
#include <cmath>

#include "dsp/compression_curve.h"
#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

// The rows must keep the order of La2aEffect::Row, because setParameter switches on the row index.
const DspParamDesc La2aEffect::kParams[] = {
    {0, 0.0f, 100.0f, 20, "Gain", nullptr},    {0, 0.0f, 100.0f, 0, "Peak Reduction", nullptr},
    {2, 0.0f, 1.0f, 0, "Comp/Limit", nullptr}, {0, 0.0f, 100.0f, 100, "Sidechain", nullptr},
    {0, 0.0f, 100.0f, 100, "Parallel", "%"},   {0, -15.0f, 15.0f, 0, "Out Level", "dB"},
};
static_assert(dspRowCountIs(La2aEffect::kParams, La2aEffect::kRowCount));

namespace {
constexpr double kAttackSeconds = 0.12;
constexpr double kSlowSeconds = 1.0;
constexpr double kVerySlowSeconds = 10.0;
constexpr float kLimitOhms = 2700.0f;  // series resistance switched in by "Limit"
}  // namespace

// Runs every sample: t^1.5 as t·√t and 1000^o as one exponential (a power costs a
// logarithm and an exponential); the two forms differ by a few units in the last place.
float opticalCellResistance(float m) {
  constexpr float kLn1000 = 6.90775528f;
  // Taking the distance from 1 keeps the square root's argument non-negative on both sides. For m
  // = 0.75, t is 0.25 and p is 0.125, giving about 2371 Ω; for m = 2 the sign flips and the result
  // is 1 Ω.
  const float t = m < 1.0f ? 1.0f - m : m - 1.0f;
  const float p = t * std::sqrt(t);
  return std::exp((m < 1.0f ? p : -p) * kLn1000) * 1000.0f;
}

// After fs·seconds steps the remaining error is 10^-2, or 1%. For 0.12 s at 44100 Hz that is 5292
// samples and a share of about 0.00087 per sample.
double settleCoefficient(double seconds, double fs) { return 1.0 - std::pow(10.0, -2.0 / (fs * seconds)); }

La2aOpticalCell::La2aOpticalCell() {
  lightCurve.configure(3, 0.35f, 0.0f, 0.25f, 0.0f);
  setSampleRate(44100.0f, 2);
}

// The filter design and the three coefficients all depend on the rate, so they are recomputed
// together. The count is clamped because there are just two side-chain filters.
void La2aOpticalCell::setSampleRate(float fs, int32_t count) {
  sampleRate = fs;
  channels = std::clamp(count, 1, 2);
  filterRate = fs;
  designSideChain();
  attackCoef = settleCoefficient(kAttackSeconds, fs);
  slowCoef = settleCoefficient(kSlowSeconds, fs);
  verySlowCoef = settleCoefficient(kVerySlowSeconds, fs);
}

// Position 1 gives a = 0: a 1 dB cut at 360 Hz with Q 0.5. Position 0 gives a = 1: a 20 dB cut at
// 60 Hz with Q 0.3 and 3 dB of overall gain, so bass drives the cell less. Both channels get the
// same coefficients.
void La2aOpticalCell::designSideChain() {
  const float a = 1.0f - sideChainPosition;
  Biquad& f = sideChainFilter[0];
  f.sampleRate = filterRate;
  f.setPeak(-1.0f - 19.0f * a, 60.0f * std::pow(6.0f, 1.0f - a), 0.5f - 0.2f * a);
  f.applyGainDb(3.0f * a);
  sideChainFilter[1].sampleRate = filterRate;
  sideChainFilter[1].copyCoefficients(f);
}

void La2aOpticalCell::setOutputGain(float n) {
  // The two laws meet at n = 0.1, where both give about 0.707 (-3 dB). Below that the gain falls
  // linearly to zero, so the control can mute; n = 1 gives +22.2 dB.
  outputGain.set(n >= 0.1f ? std::pow(10.0f, (28.0f * n - 5.8f) / 20.0f) : 7.07f * n);
}

// Drives the detector by 0 to 34 dB. The position is also kept because detectorFactor needs it in
// limit mode.
void La2aOpticalCell::setPeakReduction(float n) {
  inputDrive.set(std::pow(10.0f, 34.0f * n / 20.0f));
  peakReduction = n;
}

void La2aOpticalCell::setSideChain(float n) {
  sideChainPosition = n;
  designSideChain();
}

void La2aOpticalCell::reset() {
  sideChainFilter[0].clearState();
  sideChainFilter[1].clearState();
  gainMeter = 0.0f;
  v = 0.0;
  resistance = kCellDarkOhms;
}

// In limit mode the factor cannot fall to zero with r: at r = 0 it is still 2700/70700 with no
// peak reduction and 810/70700 at full. The detector therefore keeps seeing signal as the audio
// gain drops, which deepens the reduction.
float La2aOpticalCell::detectorFactor(float r) const {
  if (!limitMode) return r / (r + kCellLoadOhms);
  const float e = (1.0f - 0.7f * peakReduction) * kLimitOhms;
  return (r + e) / (r + kLimitOhms + kCellLoadOhms);
}

// The slide meets the fixed coefficients at both ends, so the release rate does not jump. A level
// of 0.52 gives 10^0.5, about 3.16 s.
double La2aOpticalCell::releaseCoefficient(double level) const {
  if (level > 0.57) return slowCoef;
  // Between 0.47 and 0.57 the release time slides from 1 s to 10 s.
  // settleCoefficient(10^((0.57 - level)·10), fs) with its two powers of ten as exponentials
  // (this runs every sample while the level is in the slide).
  if (level > 0.47) {
    constexpr double kLn10 = 2.302585092994046;
    return 1.0 - std::exp(-2.0 * kLn10 / sampleRate * std::exp((level - 0.57) * 10.0 * kLn10));
  }
  return verySlowCoef;
}

// The cell's laws are not virtual: the template parameter picks them, so a variant must pass
// itself as its own type or the base laws would run.
template <typename Cell>
void La2aOpticalCell::runFrame(Cell& cell, AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  const float drive = cell.inputDrive.step();
  const float makeup = cell.outputGain.step();
  const int32_t channels = cell.channels;
  const bool two = channels >= 2;
  // Side-chain blocks follow the audio channels in `in`. A single side-chain block feeds both
  // detectors.
  const AlignedBlock16& s0 = sideChainCount ? in[channels] : in[0];
  const AlignedBlock16& s1 = sideChainCount ? in[sideChainCount >= 2 ? channels + 1 : channels] : in[1];
  AlignedBlock16 det, det1, gain;
  cell.sideChainFilter[0].process(det.data, s0.data);
  if (two) {
    cell.sideChainFilter[1].process(det1.data, s1.data);
    // The louder channel drives one shared light level, so both channels get the same gain and the
    // stereo balance holds.
    for (int i = 0; i < kFrameSize; ++i) det[i] = std::max(std::fabs(det[i]), std::fabs(det1[i]));
  } else {
    for (int i = 0; i < kFrameSize; ++i) det[i] = std::fabs(det[i]);
  }
  double v = cell.v;
  for (int i = 0; i < kFrameSize; ++i) {
    // The gain comes from the resistance left by the previous sample; reading it after the update
    // would remove the loop's one-sample delay.
    const float r = cell.resistance;
    gain[i] = cell.sampleGain(r);
    const double h = cell.detectorFactor(r) * det[i] * drive - v;
    v += h >= 0.0 ? cell.attackStep(h) : h * cell.releaseCoefficient(v);
    cell.resistance = opticalCellResistance(cell.lightCurve.shape(static_cast<float>(v)));
  }
  // The floor stops the level from decaying into denormal numbers during long silence.
  cell.v = std::max(v, 1e-6);
  cell.gainMeter = gainToDbFloored(gain[0]);
  for (int c = 0; c < (two ? 2 : 1); ++c)
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = in[c][i] * gain[i] * makeup;
  flushTiny(cell.sideChainFilter[0]);
  flushTiny(cell.sideChainFilter[1]);
}

void La2aOpticalCell::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  runFrame(*this, out, in, sideChainCount);
}

namespace {
constexpr double kVariantReleaseSeconds = 1.25;
constexpr float kVariantFloorOhms = 270.0f;
}  // namespace

OpticalCellVariant::OpticalCellVariant() {
  lightCurve.configure(3, 0.55f, 0.0f, 0.45f, 0.0f);
  setSampleRate(44100.0f, 2);
}

// The base call must come first: it stores the rate that setSpeed reads, and it writes the slow
// and attack coefficients that are replaced here.
void OpticalCellVariant::setSampleRate(float fs, int32_t count) {
  La2aOpticalCell::setSampleRate(fs, count);
  slowCoef = settleCoefficient(kVariantReleaseSeconds, fs);
  setSpeed(speed);
}

void OpticalCellVariant::setSpeed(float s) {
  speed = s;
  attackCoef = settleCoefficient((2.0 * s + 1.0) * 0.15, sampleRate);
}

float OpticalCellVariant::sampleGain(float r) const {
  return limitMode ? r / (r + kCellLoadOhms) : (kVariantFloorOhms * speed + r) / (r + kCellLoadOhms);
}

// Large excesses are compressed and small ones nearly ignored: h = 4 acts as 2, 0.8 stays 0.8, and
// 0.5 acts as 0.0625.
double OpticalCellVariant::attackStep(double h) const {
  if (h > 1.0) h = std::sqrt(h);
  return h > 0.5 ? h * attackCoef : h * h * h * h * attackCoef;
}

// At level 0.75 the time is 8^0.5 · 1.25, about 3.54 s; at 0.7 it reaches 10 s, matching the very
// slow coefficient.
double OpticalCellVariant::releaseCoefficient(double level) const {
  if (level > 0.8) return slowCoef;
  if (level > 0.7)
    return settleCoefficient(std::pow(8.0, (0.8 - level) * 10.0) * kVariantReleaseSeconds, sampleRate);
  return verySlowCoef;
}

void OpticalCellVariant::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  runFrame(*this, out, in, sideChainCount);
}

La2aEffect::La2aEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  setSampleRate(44100.0f, 2, 2);
}

void La2aEffect::reset() { cell.reset(); }

void La2aEffect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  sampleRate = fs;
  channels = std::clamp(inCount, 1, 2);
  outChannels = outCount <= 0 ? channels : outCount;
  cell.setSampleRate(fs, channels);
}

float La2aEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    case kGain:
      cell.setOutputGain(p.normalised);
      break;
    case kPeakReduction:
      cell.setPeakReduction(p.normalised);
      break;
    case kCompLimit:
      cell.setLimitMode(choiceOf(p.value));
      break;
    case kSidechain:
      cell.setSideChain(p.normalised);
      break;
    case kParallel:
      // Writing the three fields together leaves nothing to glide, so the mix changes at once,
      // unlike the output level.
      wet.current = wet.target = wet.value = p.normalised;
      break;
    case kOutLevel:
      level.set(dbToGain(p.value));
      break;
    default:
      break;
  }
  return p.normalised;
}

void La2aEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  // The cell writes to a local block because the dry signal is still read from `in` during the
  // blend.
  AlignedBlock16 res[2];
  cell.process(res, in, sideChainCount);
  const float l = level.step();
  const float w = wet.step();
  const float a = l * w, b = l * (1.0f - w);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = a * res[c][i] + b * in[c][i];
  if (outChannels >= 2 && channels < 2) out[1] = out[0];
}

float La2aEffect::getValue(int32_t which) {
  if (which != 0) return 0.0f;
  const float dB = cell.gainMeter;
  // Reading has a side effect: without a new frame, -10 dB reads as -9.6 dB the next time. Each
  // processed frame sets the meter afresh.
  cell.gainMeter *= 0.96f;
  return dB;
}

DspEffect* createLa2aEffect() { return new La2aEffect(); }
