/*
 * Gates or expands the audio with a gain computed from a filtered copy of it, or from an external
 * key. Each frame, process() builds the mono detector, band-limits it, lets the gate block turn it
 * into per-sample gains and multiplies the unfiltered input by them. Parameter changes go straight
 * to the gate or, for the two cuts, through redesign(). The display curve and the meter read the
 * same gate fields, so they follow the current settings.
 */
#include "effects/eq_dynamics/frequency_gate.h"

#include <algorithm>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc FrequencyGateEffect::kParams[] = {
    {0, -80.0f, 0.0f, -40, "Gate Thresh", "dB"}, {0, -80.0f, 0.0f, -30, "Exp Thresh", "dB"},
    {1, 0.001f, 0.2f, 0.005f, "Attack", "Sec"},  {0, 0.0f, 0.5f, 0, "Hold", "Sec"},
    {1, 0.04f, 3.0f, 0.1f, "Release", "sec"},    {0, 0.1f, 1.0f, 0.5f, "Ratio", nullptr},
    {1, 20.0f, 5000.0f, 20, "Low Cut", "Hz"},    {1, 100.0f, 20000.0f, 20000, "High Cut", "Hz"},
};
static_assert(dspRowCountIs(FrequencyGateEffect::kParams, FrequencyGateEffect::kRowCount));

FrequencyGateEffect::FrequencyGateEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  redesign();
}

// Needs sampleRate and both cuts to be current. At 44100 Hz the cap is 19845 Hz, so the top High
// Cut setting of 20000 Hz is lowered to it.
void FrequencyGateEffect::redesign() {
  highPass.sampleRate = lowPass.sampleRate = sampleRate;
  highPass.setHighpass(std::min(lowCut, 0.45f * sampleRate), 2.0f);
  // Kept below 0.45 fs, where the prewarped corner stays under Nyquist at every rate.
  lowPass.setLowpass(prewarpHz(std::min(highCut, 0.45f * sampleRate), sampleRate), 2.0f);
}

void FrequencyGateEffect::reset() {
  gate.reset();
  highPass.clearState();
  lowPass.clearState();
}

// A non-positive rate keeps the old one; the gate and filters are still refreshed from it.
void FrequencyGateEffect::setSampleRate(float fs, int32_t inCount, int32_t) {
  channels = inCount >= 2 ? 2 : 1;
  if (fs > 0.0f) sampleRate = fs;
  gate.setSampleRate(sampleRate);
  redesign();
}

float FrequencyGateEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  switch (index) {
    case kGateThresh:
      // Thresholds are kept as linear gains; getDisplayData() converts them back to dB.
      gate.gateThreshold = dbToGain(x);
      break;
    case kExpThresh:
      gate.expanderThreshold = dbToGain(x);
      break;
    case kAttack:
      gate.setAttack(x);
      break;
    case kHold:
      gate.setHold(x + kHoldOffset);
      break;
    case kRelease:
      gate.setRelease(x);
      break;
    case kRatio:
      gate.ratio = x;
      break;
    case kLowCut:
      lowCut = x;
      redesign();
      break;
    case kHighCut:
      highCut = x;
      redesign();
      break;
    default:
      break;
  }
  return p.normalised;
}

void FrequencyGateEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  const bool stereo = channels >= 2;
  // An external key takes priority over the input. The detector is a copy because the filters work
  // in place and must not colour the audio.
  if (sideChainCount != 0)
    detector = in[channels];
  else if (stereo)
    for (int i = 0; i < kFrameSize; ++i) detector[i] = (in[0][i] + in[1][i]) * 0.5f;
  else
    detector = in[0];
  highPass.processInPlace(detector);
  lowPass.processInPlace(detector);
  flushTiny(highPass);
  flushTiny(lowPass);
  gate.process(&gains, &detector);
  const int count = stereo ? 2 : 1;
  // A frame that starts closed is silent as a whole.
  if (gains[0] < 1e-5f) {
    for (int c = 0; c < count; ++c)
      for (int i = 0; i < kFrameSize; ++i) out[c][i] = 0.0f;
    // The filters and the gate have already run for this frame, so leaving here skips no state
    // update.
    return;
  }
  for (int c = 0; c < count; ++c) frameMultiply(out[c].data, in[c].data, gains.data);
}

void FrequencyGateEffect::getDisplayData(int32_t kind, int32_t, float* data) {
  if (kind != 0) return;
  const float a = gainToDbFloored(gate.gateThreshold);
  const float b = gainToDbFloored(gate.expanderThreshold);
  const float ratio = gate.ratio;
  // Below the gate threshold the curve sits at -120 dB, and this test wins if the thresholds
  // cross. Between them the slope is 1 / ratio: with an upper threshold of -30 dB and ratio 0.5,
  // an input of -35 dB shows as -40 dB. The row's minimum of 0.1 keeps the divisor from zero.
  writeCompressionCurve(data, [=](float x) {
    if (x <= a) return -120.0f;
    if (x > b) return x;
    return b + (x - b) / ratio;
  });
}

// The limit matches the silence test in process(), and it keeps zero out of the logarithm.
float FrequencyGateEffect::getValue(int32_t) {
  return gate.gain >= 1e-5f ? 20.0f * std::log10(gate.gain) : kMeterFloorDb;
}

DspEffect* createFrequencyGateEffect() { return new FrequencyGateEffect(); }
