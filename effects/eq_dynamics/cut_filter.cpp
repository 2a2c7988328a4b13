/*
 * A low-pass and a high-pass share one four-lane cascade per channel, the low-pass in lanes 0 and
 * 1 and the high-pass in 2 and 3, followed by saturation. Order and switch changes call redesign()
 * at once, while frequency changes only set a glide target; process() then steps the glides and
 * redesigns on frames where one has moved. Both channels always receive the same coefficients.
 */
#include "effects/eq_dynamics/cut_filter.h"

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

namespace {
constexpr float kAngular = 6.283f;  // the designs' angular factor per Hz
}  // namespace

// Rows 4 to 7 repeat 0 to 3 for the side filter of the mid-side form. In this class setParameter()
// clamps and converts them but applies nothing.
const DspParamDesc LowHighPassEffect::kParams[] = {
    {kScaleLog, 20, 20000, 18000, "LPF Freq", "Hz"}, {kScaleChoice, 0, 2, 0, "LPF order", nullptr},
    {kScaleLog, 20, 20000, 50, "HPF Freq", "Hz"},    {kScaleChoice, 0, 2, 0, "HPF order", nullptr},
    {kScaleLog, 20, 20000, 18000, "LPF Freq", "Hz"}, {kScaleChoice, 0, 2, 0, "LPF order", nullptr},
    {kScaleLog, 20, 20000, 50, "HPF Freq", "Hz"},    {kScaleChoice, 0, 2, 0, "HPF order", nullptr},
    {kScaleChoice, 0, 1, 1, "LPF OnOff", nullptr},   {kScaleChoice, 0, 1, 1, "HPF OnOff", nullptr},
    {kScaleChoice, 0, 1, 0, "LPF Solo", nullptr},    {kScaleChoice, 0, 1, 0, "HPF Solo", nullptr},
};
static_assert(dspRowCountIs(LowHighPassEffect::kParams, LowHighPassEffect::kRowCount));

LowHighPassEffect::LowHighPassEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 4, .latency = 3}) {
  saturation.configure(1, 6.0f, -6.0f, 0.2f, -0.2f);
  // Current and target start out equal, so there is no glide before the first parameter change;
  // redesign() below reads these values.
  lowPassFreq.current = lowPassFreq.target = 4000.0f;
  lowPassFreq.multiplicative = 1;
  highPassFreq.current = highPassFreq.target = 100.0f;
  highPassFreq.multiplicative = 1;
  redesign();
}

void LowHighPassEffect::reset() {
  cascades[0].reset();
  cascades[1].reset();
}

void LowHighPassEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // An invalid rate, NaN included, keeps the previous one, and the filters are still redesigned
  // with it.
  if (fs > 0.0f) sampleRate = fs;
  design.sampleRate = sampleRate;
  firstOrder.sampleRate = sampleRate;
  redesign();
}

float LowHighPassEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value;
  switch (index) {
    case kLPFFreq:
      // No redesign here: process() does it on each frame in which the glide reports movement.
      lowPassFreq.target = v;
      lowPassFreq.active = 1;
      break;
    case kHPFFreq:
      highPassFreq.target = v;
      highPassFreq.active = 1;
      break;
    case kLPFOrder:
      lowPassOrder = choiceOf(v);
      redesign();
      break;
    case kHPFOrder:
      highPassOrder = choiceOf(v);
      redesign();
      break;
    case kLPFOnOff:
    case kHPFOnOff:
      // Rows 8 and 9 become filter numbers 0 and 1, so they must stay adjacent and in the order of
      // the Filter enum. The test is inverted because the row says "on" and the flag says
      // "bypassed".
      flags.setBypassed(index - 8, v < 0.5f);
      redesign();
      break;
    case kLPFSolo:
    case kHPFSolo:
      // The same mapping for rows 10 and 11.
      flags.setExclusive(index - 10, v > 0.5f);
      redesign();
      break;
    default:
      break;
  }
  return p.normalised;
}

// design is a scratch filter reused for several lanes, so each result has to be loaded before the
// next one is computed.
void LowHighPassEffect::loadLane(int lane) {
  cascades[0].setStage(lane, design);
  cascades[1].setStage(lane, design);
}

void LowHighPassEffect::loadLaneFirstOrder(int lane) {
  cascades[0].setStageFirstOrder(lane, firstOrder);
  cascades[1].setStageFirstOrder(lane, firstOrder);
}

// The cascade always runs all four lanes; an unused one is made to pass its input unchanged.
void LowHighPassEffect::loadIdentity(int lane) {
  cascades[0].setStageIdentity(lane);
  cascades[1].setStageIdentity(lane);
}

void LowHighPassEffect::redesign() {
  // Low-pass in lanes 0 and 1: 12 dB two real poles, 18 dB a resonant pair and a first
  // order, 24 dB two real poles and a resonant pair.
  if (flags.isActive(kLowPass)) {
    const float w = kAngular * lowPassFreq.current, ww = w * w;
    const float damping = lowPassOrder == 1 ? 1.0f : 2.0f;
    // A damping of 2 makes the denominator (s + w) squared, which is -6 dB at the corner. The 18
    // dB form uses damping 1, and with its first-order lane gives -3 dB there, a third-order
    // Butterworth response.
    design.setAnalogFactored(0, 0, ww, 1, damping * w, ww);
    loadLane(0);
    if (lowPassOrder == 1) {
      firstOrder.setAnalogMatched(0, w, 1, w);
      loadLaneFirstOrder(1);
    } else if (lowPassOrder == 2) {
      // At the corner this pair has a gain of 1 / 0.7, about 1.43, which lifts the 0.5 of lane 0
      // to about 0.71, close to -3 dB.
      design.setAnalogFactored(0, 0, ww, 1, 0.7f * w, ww);
      loadLane(1);
    } else {
      loadIdentity(1);
    }
  } else {
    // A switched-off filter must still write its lanes, or the previous coefficients would go on
    // filtering.
    loadIdentity(0);
    loadIdentity(1);
  }
  // High-pass in lanes 2 and 3, with its own dampings (1.2 and 0.8).
  if (flags.isActive(kHighPass)) {
    const float w = kAngular * highPassFreq.current, ww = w * w;
    const float damping = highPassOrder == 1 ? 1.2f : 2.0f;
    design.setAnalogFactored(1, 0, 0, 1, damping * w, ww);
    loadLane(2);
    if (highPassOrder == 1) {
      firstOrder.setAnalogMatched(1, 0, 1, w);
      loadLaneFirstOrder(3);
    } else if (highPassOrder == 2) {
      // The corner gain is 0.5 / 0.8 = 0.625, about -4 dB, so this slope sits slightly lower there
      // than the low-pass.
      design.setAnalogFactored(1, 0, 0, 1, 0.8f * w, ww);
      loadLane(3);
    } else {
      loadIdentity(3);
    }
  } else {
    loadIdentity(2);
    loadIdentity(3);
  }
}

void LowHighPassEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Both glides are stepped before the test. Calling step() inside the condition would skip the
  // second one whenever the first had moved.
  const bool lowMoved = lowPassFreq.step();
  const bool highMoved = highPassFreq.step();
  if (lowMoved || highMoved) redesign();
  const int32_t count = channels > 1 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    out[ch].copyFrom(in[ch]);
    cascades[ch].process(out[ch]);
    flushTiny(cascades[ch]);
    // Saturation comes last and runs even when both filters are off.
    saturation.process(out[ch]);
  }
}

DspEffect* createLowHighPassEffect() { return new LowHighPassEffect(); }

// ---------------------------------------------------------------------------------------

DspEffect* createLowHighPassMsEffect() { return new LowHighPassMsEffect(); }
