/*
 * Widens, narrows or tilts a stereo image by splitting it into sum and difference and mixing these
 * back through four gliding gains. updateGains derives the four from the Width, gain, asymmetry
 * and rotation rows. Shuffle shelves the difference before the mix, and its coefficients are
 * recomputed at the start of process, not in setParameter.
 */
#include "effects/mod_space/stereo_enhancer.h"

#include <cmath>
#include <initializer_list>

const DspParamDesc StereoEnhancerEffect::kParams[] = {
    {kScaleLinear, -200, 200, 0, "Width", "%"},     {kScaleLinear, -12, 12, 0, "gain", "dB"},
    {kScaleLinear, -100, 100, 0, "asymmetry", "%"}, {kScaleLinear, -100, 100, 0, "rotation", "%"},
    {kScaleLinear, 0, 100, 0, "Shuffle", "%"},
};
static_assert(dspRowCountIs(StereoEnhancerEffect::kParams, StereoEnhancerEffect::kRowCount));

StereoEnhancerEffect::StereoEnhancerEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  updateGains();
  // The gains start at rest on their values.
  for (SmoothedParam* g : {&midToLeft, &sideToLeft, &midToRight, &sideToRight}) g->current = g->target;
  shuffleFilter.sampleRate = sampleRate;
  updateShuffle();
}

void StereoEnhancerEffect::updateGains() noexcept {
  const float h = 0.5f * gain;
  midToLeft.set(h * (rotation >= 0.0f ? 1.0f - rotation : 1.0f));
  midToRight.set(h * (rotation >= 0.0f ? 1.0f : 1.0f + rotation));
  sideToLeft.set(h * width * (asymmetry >= 0.0f ? 1.0f - asymmetry : 1.0f));
  sideToRight.set(-h * width * (asymmetry >= 0.0f ? 1.0f : 1.0f + asymmetry));
}

void StereoEnhancerEffect::updateShuffle() noexcept {
  shuffleActive = shuffle >= 0.001f;
  if (shuffleActive) {
    // Up to +12 dB below the corner and none above, the two corners split by the square
    // root of the gain around 700 Hz (the toolbox's centred shelf tilts the other way).
    const float g = std::pow(10.0f, 0.6f * shuffle);
    // At full Shuffle g is 10^0.6, about 3.98 or 12 dB, which puts this corner near 351 Hz.
    shuffleFilter.setLowShelf(700.0f / std::sqrt(g), g);
  } else {
    shuffleFilter.setIdentity();
  }
}

void StereoEnhancerEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  inputChannels = inChannels;
  outputChannels = outChannels;
  if (fs > 0.0f) sampleRate = fs;
  shuffleFilter.sampleRate = sampleRate;
  updateShuffle();
}

float StereoEnhancerEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    case kWidth: width = 0.01f * v; break;
    case kGain: gain = std::pow(10.0f, 0.05f * v); break;
    case kAsymmetry: asymmetry = 0.01f * v; break;
    case kRotation: rotation = 0.01f * v; break;
    case kShuffle:
      shuffle = 0.01f * v;
      // Stored after shuffle with release order, so when process sees the flag it also sees the
      // new value. The filter is thus redesigned between frames, not in the middle of one.
      shuffleChanged.store(true, std::memory_order_release);
      return p;
    default: return p;
  }
  updateGains();
  return p;
}

void StereoEnhancerEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // The exchange clears the flag as it reads it, so several changes between two frames cost one
  // update.
  if (shuffleChanged.exchange(false, std::memory_order_acq_rel)) updateShuffle();
  if (outputChannels < 2) {
    out[0] = in[0];
    return;
  }
  // One input has no difference signal, so the mid gains alone apply.
  if (inputChannels < 2) {
    frameScale(out[0].data, in[0].data, midToLeft.step());
    frameScale(out[1].data, in[0].data, midToRight.step());
    return;
  }
  // Both are computed in full before any output is written, so out may share storage with in on
  // this path.
  sum = in[0] + in[1];
  difference = in[0] - in[1];
  frameAccumulate(difference.data, denormalNoise.data);
  if (shuffleActive) {
    shuffleFilter.processInPlace(difference.data);
  } else {
    // Shuffle off: the filter is the identity (y = x), so its state is the frame's last
    // sample and the recursion need not run.
    shuffleFilter.x1 = shuffleFilter.y1 = difference[kFrameSize - 1];
  }
  const float ml = midToLeft.step(), sl = sideToLeft.step();
  const float mr = midToRight.step(), sr = sideToRight.step();
  for (int i = 0; i < kFrameSize; ++i) {
    out[0][i] = sum[i] * ml + difference[i] * sl;
    out[1][i] = sum[i] * mr + difference[i] * sr;
  }
}

DspEffect* createStereoEnhancerEffect() { return dspCreateOrNull<StereoEnhancerEffect>(); }
