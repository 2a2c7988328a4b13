/*
 * Splits each frame into two gain-weighted outputs, turning the input buffer itself into output A.
 * Changes of rate, crossover, spread, mode or swap go through design(), which gives both channels
 * the same coefficients, while the balance row only sets two gains. process() then steps those
 * gains once per frame, so both channels get the same value.
 */
#include "engine/band_splitter.h"

#include <algorithm>

const DspParamDesc BandSplitter::kParams[] = {
    {kScaleLinear, 0, 100, 50, "Balance", "%"},     {kScaleLog, 100, 20000, 1000, "Xfreq", "Hz"},
    {kScaleLog, 0.2f, 18, 0.7071f, "Xspread", "Q"}, {kScaleChoice, 0, 2, 0, "Mode", nullptr},
    {kScaleChoice, 0, 1, 0, "Swap", nullptr},       {kScaleChoice, 0, 22, 0, "ModelA", nullptr},
};
static_assert(dspRowCountIs(BandSplitter::kParams, BandSplitter::kRowCount));

BandSplitter::BandSplitter() { design(); }

void BandSplitter::reset() {
  for (int c = 0; c < 2; ++c) {
    sectionA[c].clearState();
    sectionB[c].clearState();
  }
}

void BandSplitter::setSampleRate(float fs, int ch) {
  rate = fs;
  // The section arrays hold two channels and process() indexes them up to this count.
  channels = std::clamp(ch, 1, 2);
  design();
}

float BandSplitter::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  const float native = DspParamDesc::toNative(kParams[index], normalised);
  if (!convertOnly) setParameter(index, native, 0);
  return native;
}

float BandSplitter::setParameter(int32_t index, float native, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  const float n = DspParamDesc::clampToNormalised(kParams[index], native);
  if (convertOnly) return index == 5 ? 0.0f : n;
  switch (index) {
    case 0:
      balance = native;
      // One side at a time is turned down: n = 0.75 gives A 0.5 and B 1, n = 0.25 gives A 1 and B
      // 0.5, and at 0.5 both are 1.
      gainA.set(n > 0.5f ? 1.0f - (n - 0.5f) * 2.0f : 1.0f);
      gainB.set(n > 0.5f ? 1.0f : 2.0f * n);
      return n;
    case 1: crossoverHz = native; break;
    case 2: spread = native; break;
    case 3: mode = static_cast<int32_t>(native); break;
    case 4: swap = static_cast<int32_t>(native); break;
    default: modelA = static_cast<int32_t>(native); return 0.0f;
  }
  design();
  return n;
}

void BandSplitter::design() {
  Biquad first, second;
  first.sampleRate = second.sampleRate = rate;
  if (mode == 1) {
    first.setLowpass(crossoverHz, 2.0f);
    first.b0 = -first.b0;
    first.b1 = -first.b1;
    first.b2 = -first.b2;
    second.setHighpass(crossoverHz, 2.0f);
  } else if (mode == 2) {
    // Both sections share one denominator, and their numerators add up to it term by term (0 + 1,
    // c + 0, 0 + w * w), hence the sum equals the input. At 1000 Hz and spread 0.7071, w is 6283
    // and c about 8886.
    const float w = 6.283f * crossoverHz, c = w / spread;
    first.setAnalog(0.0f, c, 0.0f, 1.0f, c, w * w);
    second.setAnalog(1.0f, 0.0f, w * w, 1.0f, c, w * w);
  }
  const Biquad& forA = swap ? second : first;
  const Biquad& forB = swap ? first : second;
  for (int ch = 0; ch < 2; ++ch) {
    sectionA[ch].sampleRate = sectionB[ch].sampleRate = rate;
    sectionA[ch].copyCoefficients(forA);
    sectionB[ch].copyCoefficients(forB);
  }
}

void BandSplitter::process(AlignedBlock16* a, AlignedBlock16* b) {
  const float ga = gainA.step(), gb = gainB.step();
  for (int c = 0; c < channels; ++c) {
    if (mode == 0) {
      // B has to be written first, because the next step overwrites the input held in a.
      frameScale(b[c].data, a[c].data, gb);
      frameScaleInPlace(a[c].data, ga);
    } else {
      sectionB[c].process(b[c].data, a[c].data);
      sectionA[c].processInPlace(a[c].data);
      frameScaleInPlace(a[c].data, ga);
      frameScaleInPlace(b[c].data, gb);
    }
    if (ga < 1e-5f) a[c].clear();
    if (gb < 1e-5f) b[c].clear();
  }
}
