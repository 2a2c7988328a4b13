/*
 * Limits peaks with look-ahead: a gain is computed from the current input, held and smoothed, then
 * multiplied onto a delayed copy of that input. Both channels share one gain, and a hard clip and
 * an output level follow. The delay, the hold length and the reported latency are the same number
 * of samples and must change together. A second effect reuses this path but turns a threshold into
 * input gain and takes the same amount off at the output.
 */
#include "effects/eq_dynamics/mastering_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/filter_cascade4.h"

const DspParamDesc MasteringLimiterEffect::kParams[] = {
    {0, -18.0f, 18.0f, 0, "Gain", "dB"},    {1, 0.05f, 1.0f, 0.1f, "Attack", "mSec"},
    {1, 0.05f, 1.0f, 0.1f, "Release", "Sec"},
    {0, -15.0f, 0.0f, 0, "SoftKnee", "dB"}, {0, -8.0f, 8.0f, 0, "Enhance", "dB"},
    {0, -15.0f, 15.0f, 0, "Master Level", "dB"},
};
static_assert(dspRowCountIs(MasteringLimiterEffect::kParams, MasteringLimiterEffect::kRowCount));

// Row 5's minimum is stored as -0.
const DspParamDesc MasteringLimiterThresholdEffect::kParams[] = {
    {0, -24.0f, 0.0f, 0, "Threshold", "dB"}, {1, 0.05f, 1.0f, 0.1f, "Attack", "mSec"},
    {1, 0.05f, 1.0f, 0.1f, "Release", "Sec"},
    {0, -15.0f, 0.0f, 0, "SoftKnee", "dB"},  {0, -8.0f, 8.0f, 0, "Enhance", "dB"},
    {0, -0.0f, 24.0f, 0, "Master Level", "dB"},
};
static_assert(dspRowCountIs(MasteringLimiterThresholdEffect::kParams, MasteringLimiterThresholdEffect::kRowCount));

namespace {
// 10^(-2/(seconds·rate)): the share of the distance left after one sample.
float remainingFactor(float seconds, float rate) { return std::pow(10.0f, -2.0f / (seconds * rate)); }

// The ceiling curve's gain form (Waveshaper type 4: shape(x)/x beyond the knees, else 1)
// four samples at a time without the branches the signal steers; the same arithmetic per
// sample (a correctly rounded division included), so the same gains.
void ceilingGains(const Waveshaper& w, float* frame) {
  // The lane code covers only the type 4 gain form; another type goes through the shaper's own
  // routine.
  if (w.type != 4) {
    w.process(frame, kFrameSize);
    return;
  }
  using cascade_detail::Lanes;
  using cascade_detail::splat;
  const Lanes uk = splat(w.upperKnee), ue = splat(w.upperEnd), ul = splat(w.upperLevel);
  const Lanes lk = splat(w.lowerKnee), le = splat(w.lowerEnd), ll = splat(w.lowerLevel);
  const Lanes u0 = splat(w.upperC0), u1 = splat(w.upperC1), u2 = splat(w.upperC2);
  const Lanes l0 = splat(w.lowerC0), l1 = splat(w.lowerC1), l2 = splat(w.lowerC2);
  for (int i = 0; i < kFrameSize; i += 4) {
    Lanes x;
    std::memcpy(&x, frame + i, sizeof x);
    // Both sides are evaluated for every lane and the masks choose afterwards: past the end point
    // the level is constant, between knee and end it is a quadratic.
    const Lanes upper = x >= ue ? ul : (u0 * x + u1) * x + u2;
    const Lanes lower = x <= le ? ll : (l0 * x + l1) * x + l2;
    const auto above = x > uk, below = x < lk;
    const Lanes shaped = above ? upper : lower;
    // Dividing the shaped value by x turns it into a gain: x = 2 shaped to 1 gives 0.5. The knees
    // lie on either side of zero, so x = 0 selects 1 and its 0/0 quotient is dropped.
    const Lanes g = (above | below) ? shaped / x : splat(1.0f);
    std::memcpy(frame + i, &g, sizeof g);
  }
}
}  // namespace

MasteringLimiterEffect::MasteringLimiterEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  finalClip.configure(0, 1.0f, -1.0f, 0.0f, 0.0f);
  configureCurve();
  recomputeAttack();
  recomputeRelease();
  hold.length = static_cast<int32_t>(sampleRate * 0.001f);
  descriptor.latency = hold.length;
}

void MasteringLimiterEffect::recomputeAttack() {
  attackCoefficient = remainingFactor(attack * 0.01f, sampleRate);
  // The smoother needs the current rate before setLowpass. A longer attack lowers its cutoff: 0.1
  // gives 31.4 and 1.0 gives 3.14.
  smoother.sampleRate = sampleRate;
  smoother.setLowpass(3.14f / attack);
}

// The factor leaves 1% of the distance after the release time: 0.1 s at 44100 Hz is 4410 samples
// at about 0.99896 each.
void MasteringLimiterEffect::recomputeRelease() { hold.releaseCoefficient = remainingFactor(release, sampleRate); }

void MasteringLimiterEffect::configureCurve() {
  // Enhance sets the ceiling and SoftKnee the knee below it. SoftKnee cannot exceed 0 dB, so the
  // factor 0.99 keeps the knee short of the ceiling and the curved section never has zero width.
  ceilingCurve.configure(4, enhance, -enhance, 0.99f * enhance * softKnee, -0.99f * enhance * softKnee);
}

void MasteringLimiterEffect::reset() {
  delay[0].clear();
  delay[1].clear();
  // Hold and smoother rest at 1, the gain of an unlimited signal; clearing them to 0 would make
  // the sound fade in after a reset.
  smoother.x1 = smoother.y1 = 1.0f;
  hold.held = 1.0f;
  hold.counter = 0;
}

void MasteringLimiterEffect::setSampleRate(float fs, int32_t inCount, int32_t) {
  // A rate of zero or less is ignored, which keeps the divisions in the recompute steps valid.
  if (fs > 0.0f) sampleRate = fs;
  channels = inCount >= 2 ? 2 : 1;
  recomputeAttack();
  recomputeRelease();
  // One millisecond, rounded down: 44 samples at 44100 Hz. The audio is delayed by as much, which
  // gives the gain time to fall before the peak arrives.
  hold.length = static_cast<int32_t>(sampleRate * 0.001f);
  delay[0].setDelay(hold.length);
  delay[1].setDelay(hold.length);
  descriptor.latency = hold.length;
}

float MasteringLimiterEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  switch (index) {
    case kGain:
      inputGain.set(dbToGain(x));
      break;
    case kAttack:
      attack = x;
      recomputeAttack();
      break;
    case kRelease:
      release = x;
      recomputeRelease();
      break;
    case kSoftKnee:
      softKnee = dbToGain(x);
      configureCurve();
      break;
    case kEnhance:
      enhance = dbToGain(x);
      configureCurve();
      break;
    case kMasterLevel:
      outputLevel.set(dbToGain(x));
      break;
    default:
      break;
  }
  return p.normalised;
}

void MasteringLimiterEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = inputGain.step();
  const bool stereo = channels >= 2;
  float* a = work[0].data;
  // The gain is worked out in a work buffer, leaving the input untouched for the delay lines.
  frameScale(a, in[0].data, g);
  ceilingGains(ceilingCurve, a);
  if (stereo) {
    float* b = work[1].data;
    frameScale(b, in[1].data, g);
    ceilingGains(ceilingCurve, b);
    // The channel that needs less reduction sets the common gain.
    frameMaxAbsInPlace(a, b);
  }
  hold.process(a);
  smoother.processInPlace(a);
  flushTiny(smoother);
  // Taken before the input gain is folded in, and from the first sample only, so the meter gets
  // one value per frame.
  meter = a[0];
  // The delay lines carry the unscaled input, so the input gain is merged into the gain curve and
  // both are applied in one multiplication.
  frameScaleInPlace(a, g);
  const float level = outputLevel.step();
  for (int c = 0; c < (stereo ? 2 : 1); ++c) {
    delay[c].readTap(out[c].data, in[c].data);
    frameMultiplyInPlace(out[c].data, a);
    // Catches peaks that the smoothed gain was too slow to hold. Master Level comes after it and
    // can raise the output above full scale.
    finalClip.process(out[c].data, kFrameSize);
    frameScaleInPlace(out[c].data, level);
  }
}

void MasteringLimiterEffect::getDisplayData(int32_t, int32_t index, float* data) {
  if (index != 0) return;
  writeCompressionCurve(data, [this](float i) {
    const float c = dbToGain(i);
    // Uses the gain targets, not the smoothed values, so the curve shows where the settings will
    // settle.
    const float gain = ceilingCurve.shape(c * inputGain.target);
    return gainToDbFloored(std::min(c * gain, 1.0f) * outputLevel.target);
  });
}

float MasteringLimiterEffect::getValue(int32_t) {
  // The two checks avoid a division by zero and the logarithm of zero; ratios below 1e-5 (-100 dB)
  // read as the meter floor.
  const float ratio = inputGain.current > 0.0f ? meter / inputGain.current : 0.0f;
  return ratio >= 1e-5f ? 20.0f * std::log10(ratio) : kMeterFloorDb;
}

float MasteringLimiterEffect::getMeter(int32_t kind, int32_t, int32_t, int32_t) {
  return kind == 3 ? getValue(0) : 0.0f;
}

// The base constructor has installed its own table; this one replaces it because rows 0 and 5 have
// other names or ranges.
MasteringLimiterThresholdEffect::MasteringLimiterThresholdEffect() { descriptor.params = kParams; }

float MasteringLimiterThresholdEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  // Rows 1 to 4 have the same ranges in both tables, so the base class can clamp and apply them.
  if (index != 0 && index != 5) return MasteringLimiterEffect::setParameter(index, native, convertOnly);
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  (index == 0 ? thresholdDb : masterLevelDb) = p.value;
  // The threshold drives the limiter and is given back at the output.
  inputGain.set(dbToGain(-thresholdDb));
  // Both gains are set again whichever row changed, since the output depends on both values:
  // threshold -12 dB with master 5 dB drives the input by +12 dB and sets the output to -7 dB.
  outputLevel.set(dbToGain(masterLevelDb + thresholdDb));
  return p.normalised;
}

DspEffect* createMasteringLimiterEffect() { return new MasteringLimiterEffect(); }
DspEffect* createMasteringLimiterThresholdEffect() { return new MasteringLimiterThresholdEffect(); }
