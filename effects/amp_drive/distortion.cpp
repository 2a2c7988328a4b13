#include "effects/amp_drive/distortion.h"

#include <cmath>
#include <cstring>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "effects/amp_drive/amp_taper.h"

const DspParamDesc DistortionEffect::kParams[4] = {{kScaleLinear, 0, 10, "Drive", nullptr},
                                                   {kScaleLinear, 0, 10, "Tone", nullptr},
                                                   {kScaleLinear, 0, 10, "Level", nullptr},
                                                   {kScaleChoice, 0, 1, "Mode", nullptr}};

namespace {
constexpr float kInputHighPassHz = 723.0f;
constexpr float kToneHighPassHz = 11.0f;
constexpr float kFeedbackCap2Pi = 3.2044245e-10f;  // 2 pi x 51 pF
constexpr float kOldLevelBoost = 1.2f;
}  // namespace

DistortionEffect::DistortionEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 1, .furtherCount = 12}) {
  setSampleRate(44100.0f, 1, 1);
}

void DistortionEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    inputCascade[ch].reset();
    toneCascade[ch].reset();
    spareCascade[ch].reset();
    std::memset(upHistory[ch], 0, sizeof(upHistory[ch]));
    decimators[ch].reset();
  }
  designOnePole.clearState();
  designBiquad.clearState();
}

void DistortionEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  designOnePole.sampleRate = fs;
  designBiquad.sampleRate = fs;
  oversampling = fs <= kOversampleLimit;
  setUpFilters();
}

void DistortionEffect::setUpFilters() noexcept {
  for (int ch = 0; ch < 2; ++ch)
    for (int s = 0; s < 4; ++s) {
      inputCascade[ch].setStageIdentity(s);
      toneCascade[ch].setStageIdentity(s);
      spareCascade[ch].setStageIdentity(s);
    }
  designOnePole.setHighpass(kInputHighPassHz);
  for (auto& c : inputCascade) c.setStageFirstOrder(2, designOnePole);
  clipper.configure(2, 0.5f, -0.5f, 0.25f, -0.25f);
  driveLaw();
  toneLaw();
  levelLaw();
}

void DistortionEffect::driveLaw() noexcept {
  const float n = drivePosition;
  if (!tubeScreamer()) {
    driveGain.set(0.8335f * (std::pow(100.0f, n) + 9.0f));
    return;  // the feedback low-pass of the other version stays until the next rate change
  }
  const float r = 51000.0f + 500000.0f * ((std::pow(15.0f, n) - 1.0f) / 14.0f * 0.98f + 0.01f);
  driveGain.set(r / 4700.0f);
  designOnePole.setLowpassMatched(1.0f / (r * kFeedbackCap2Pi));
  for (auto& c : inputCascade) c.setStageFirstOrder(3, designOnePole);
}

void DistortionEffect::toneLaw() noexcept {
  const float a = std::pow(tonePosition, 0.16f);
  const float a2 = a * a;
  designBiquad.setAnalog(0.0f, 46.2f * a + 0.484f - 44.0f * a2, 10000.0f, (a - a2) * 0.00968f + 1.0648e-4f,
                         46.2f * a + 4.9324f - 48.4f * a2, 11000.0f);
  for (auto& c : toneCascade) c.setStage(0, designBiquad);
  designOnePole.setHighpass(kToneHighPassHz);
  for (auto& c : toneCascade) c.setStageFirstOrder(2, designOnePole);
}

void DistortionEffect::levelLaw() noexcept {
  float g = std::pow(10.0f, 1.5f * (levelPosition - 1.0f));
  if (!tubeScreamer()) g *= kOldLevelBoost;
  level.set(g);
}

int32_t DistortionEffect::getInfo(DspEffectInfo* info) {
  // Measured: three cascades of 3 samples each, and the 2x clipper path adds 2.76 more
  // (1 from the upsampler, the rest the decimator's in-band group delay).
  // The latency follows the oversampling; the descriptor itself is left alone, since
  // the engine may ask from another thread.
  DspDescriptor d = descriptor;
  d.latency = oversampling ? 12 : 9;
  return dspFillInfo(info, d);
}

float DistortionEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  float n = normalised;
  if (std::isnan(n)) n = 0.0f;
  n = n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
  const float native = DspParamDesc::toNative(kParams[index], n);
  if (convertOnly) return native;
  switch (index) {
    case kDrive:
      drivePosition = n;
      driveLaw();
      break;
    case kTone:
      tonePosition = n;
      toneLaw();
      break;
    case kLevel:
      levelPosition = n;
      levelLaw();
      break;
    case kMode:
      modePosition = n;
      driveLaw();
      toneLaw();
      levelLaw();
      break;
    default: break;
  }
  return native;
}

float DistortionEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid) return 0.0f;
  if (!convertOnly) setParameterNormalised(index, p.normalised, 0);
  return p.normalised;
}

void DistortionEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = driveGain.step();
  const float lv = level.step();
  const bool ts = tubeScreamer();
  const int count = channels >= 2 ? 2 : 1;
  // Stereo runs the cascades and the decimators on both channels in one loop each (the
  // ...Pair forms), so that the two channels' recursions overlap; the results are the same.
  float* f0 = out[0].data;
  float* f1 = count > 1 ? out[1].data : nullptr;
  for (int ch = 0; ch < count; ++ch) std::memcpy(out[ch].data, in[ch].data, sizeof(float) * kFrameSize);
  BiquadCascade4::processChannels(inputCascade, f0, f1);
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    if (!oversampling) {
      for (int i = 0; i < kFrameSize; ++i) y[i] = clipper.shape(g * y[i]) + y[i];
    } else {
      if (!ts)
        for (int i = 0; i < kFrameSize; ++i) y[i] *= g;
      upsample2x(upHistory[ch], clean, y, kFrameSize);
      const float k = ts ? g : 1.0f;
      for (int i = 0; i < 2 * kFrameSize; ++i) up[ch][i] = clipper.shape(k * clean[i]) + clean[i];
    }
  }
  if (oversampling) {
    if (count > 1)
      Decimator2x::filterPair(decimators[0], f0, up[0], decimators[1], f1, up[1]);
    else
      decimators[0].filter(f0, up[0]);
  }
  BiquadCascade4::processChannels(toneCascade, f0, f1);
  BiquadCascade4::processChannels(spareCascade, f0, f1);
  for (int ch = 0; ch < count; ++ch) {
    out[ch] *= lv;
    flushTiny(inputCascade[ch]);
    flushTiny(toneCascade[ch]);
  }
}

DspEffect* createDistortionEffect() { return new DistortionEffect(); }
