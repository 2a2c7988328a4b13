/*
 * Widens a signal with two short delays swept in opposite directions by one triangle LFO. Each
 * delayed signal is slightly distorted and band-limited in wetPath(), then process() mixes it into
 * its own side and, at another gain, into the opposite one. The switches act through
 * applySwitches(), which sets the LFO rate and the delay range that the next frame reads.
 */
#include "effects/mod_space/dimension_chorus.h"

#include <cmath>
#include <initializer_list>

#include "dsp/eq_design.h"

const DspParamDesc DimensionDEffect::kParams[] = {{kScaleChoice, 0, 1, 0, "Switch1", nullptr},
                                                       {kScaleChoice, 0, 1, 0, "Switch2", nullptr},
                                                       {kScaleChoice, 0, 1, 0, "Switch3", nullptr},
                                                       {kScaleChoice, 0, 1, 0, "Switch4", nullptr}};
static_assert(dspRowCountIs(DimensionDEffect::kParams, DimensionDEffect::kRowCount));

DimensionDEffect::DimensionDEffect() {
  lfo.waveform = Lfo::Triangle;
  for (auto& l : lines) {
    l.feedback = 0.0f;
    l.reset();
  }
  setSampleRate(44100.0f, 2, 2);
}

// Switches 3 and 4 take precedence over 2, and 2 over 1. The delay runs from baseDelay to
// baseDelay + sweepDelay: 4.1 to 7.08 ms by default, 3.265 to 8.072 ms for switch 2, 6.576 to
// 9.932 ms for switch 1.
void DimensionDEffect::applySwitches() noexcept {
  float rate = 0.515f;
  baseDelay = 0.0041f;
  sweepDelay = 0.00298f;
  if (switches[2] || switches[3]) {
    // the no-switch setting
  } else if (switches[1]) {
    rate = 0.268f, baseDelay = 0.003265f, sweepDelay = 0.004807f;
  } else if (switches[0]) {
    rate = 0.238f, baseDelay = 0.006576f, sweepDelay = 0.003356f;
  }
  lfo.setRate(rate);
}

void DimensionDEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  inputChannels = inChannels;
  outputChannels = outChannels;
  // An invalid rate keeps the previous coefficients, though the channel counts above are already
  // updated.
  if (!(fs > 0.0f && std::isfinite(fs))) return;
  sampleRate = fs;
  applySwitches();
  wetHighpass[0].sampleRate = wetLowpass1[0].sampleRate = wetLowpass2[0].sampleRate = fs;
  wetHighpass[0].setHighpass(110.0f, 3.3f);
  wetLowpass1[0].setLowpass(prewarpLimited(8000.0f, fs), 1.25f);
  wetLowpass2[0].setLowpass(prewarpLimited(8300.0f, fs), 1.25f);
  // Both sides use one filter design, while each keeps its own filter state.
  wetHighpass[1].copyCoefficients(wetHighpass[0]);
  wetLowpass1[1].copyCoefficients(wetLowpass1[0]);
  wetLowpass2[1].copyCoefficients(wetLowpass2[0]);
  lfo.setFrameRate(fs);
}

void DimensionDEffect::reset() {
  lfo.setStartPhase(0.0f);
  for (auto& l : lines) l.reset();
  for (int i = 0; i < 2; ++i)
    for (Biquad* b : {&wetHighpass[i], &wetLowpass1[i], &wetLowpass2[i]}) b->clearState();
}

void DimensionDEffect::wetPath(int i, AlignedBlock16& wet, const AlignedBlock16& in, float delaySeconds,
                               float colour) noexcept {
  lines[i].process(wet, in, delaySeconds * sampleRate);
  // The squared term bends the wave unevenly: with colour 0.5, 0.5 becomes 0.625 and -0.5 becomes
  // -0.375. It also adds a constant offset, which the high-pass has to come afterwards to remove.
  for (int n = 0; n < kFrameSize; ++n) wet[n] += colour * wet[n] * wet[n];
  wet += denormalNoise;  // the filters' tails after silence stay out of denormals
  wetHighpass[i].processInPlace(wet);
  wetLowpass1[i].processInPlace(wet);
  wetLowpass2[i].processInPlace(wet);
}

void DimensionDEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float p = (lfo.tick() + 1.0f) * 0.5f;
  const AlignedBlock16 left = in[0];  // copies: out may be in
  const AlignedBlock16 right = inputChannels >= 2 ? in[1] : in[0];
  AlignedBlock16 L, R;
  // The two delays mirror each other and their sum is constant: in the default setting p = 0 gives
  // 4.1 ms on the left and 7.08 ms on the right.
  wetPath(0, L, left, p * sweepDelay + baseDelay, 0.5f);
  wetPath(1, R, right, (1.0f - p) * sweepDelay + baseDelay, 0.35f);
  // This gain is the only thing that sets switch 4 apart from switch 3.
  const float g = switches[3] ? kOwnGainSwitch4 : kOwnGain;
  for (int n = 0; n < kFrameSize; ++n) out[0][n] = (left[n] + g * L[n] + kCrossGain * R[n]) * kOutputGain;
  if (outputChannels >= 2)
    for (int n = 0; n < kFrameSize; ++n) out[1][n] = (right[n] + g * R[n] + kCrossGain * L[n]) * kOutputGain;
  copyChannelZeroToExtras(out, outputChannels);
}

// The index addresses the array directly, so it must be 0 to 3. Several switches may be on
// together; applySwitches() settles which one counts.
void DimensionDEffect::apply(int32_t index, float, float n) noexcept {
  switches[index] = n > 0.5f ? 1 : 0;
  applySwitches();
}

DspEffect* createDimensionDEffect() { return new DimensionDEffect(); }
