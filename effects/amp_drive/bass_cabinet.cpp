/*
 * Simulates two bass cabinets by sending each channel through a six-tap delay and then two
 * four-lane filter cascades, followed by a fixed output gain. design() turns the sample rate, the
 * three switches and the model's constants into tap settings and filter coefficients. It reruns
 * when the rate or a switch changes, so process() does no design work.
 */
#include "effects/amp_drive/bass_cabinet.h"

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/eq_design.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_support.h"

const DspParamDesc BassCabEffect::kParams[] = {{kScaleChoice, 0, 1, 0, "Xpos", nullptr},
                                                {kScaleChoice, 0, 1, 0, "Zpos", nullptr},
                                                {kScaleChoice, 0, 1, 0, "Tweeter", nullptr}};
static_assert(dspRowCountIs(BassCabEffect::kParams, BassCabEffect::kRowCount));

// Fields follow the order of BassCabModel. The closing 0 makes the last lane of cascade B a
// pass-through for the 8x10, while the 1x15 has a boost at 5020 Hz there.
const BassCabModel BassCabEffect::k8x10 = {{0, 12, 14, 16, 32, 76}, 28, {24, 124}, {1.2f, 1.8f}, 815, 5161, 2070, 0};
const BassCabModel BassCabEffect::k1x15 = {{0, 56, 84, 112, 178, 224}, 34, {34, 124}, {1.2f, 1.6f}, 415, 3161, 1020, 5020};

namespace {
// The longest tap, 224 units, needs 224 / 88200 s, which is 487 samples at 192 kHz and so fits
// easily.
constexpr int kBufferLength = 2048;
constexpr float kTapUnitRate = 88200.0f;
constexpr float kOutputGain = 1.5f;
}  // namespace

BassCabEffect::BassCabEffect(const BassCabModel& m)
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 0, .latency = 6}),
      model(m),
      taps{MultiTapDelay(kBufferLength), MultiTapDelay(kBufferLength)} {
  // The scratch filter must know the rate before design() uses it.
  scratch.sampleRate = sampleRate;
  design();
}

void BassCabEffect::tapDelays(int* delays) const noexcept {
  // Truncates to whole samples: 56 units give 28 samples at 44100 Hz, and 12 units at 48000 Hz
  // give 6.53, stored as 6. The caller's array needs room for kTaps entries.
  for (int t = 0; t < kTaps; ++t) delays[t] = static_cast<int>(sampleRate * model.tapUnits[t] / kTapUnitRate);
}

void BassCabEffect::design() noexcept {
  const float fs = sampleRate;
  int delays[kTaps];
  tapDelays(delays);
  float gains[kTaps] = {0.8f, 0.2f, 0.2f, 0.2f, -0.25f, 0.15f};
  // Xpos makes taps 1 to 4 stronger by half, with tap 4 keeping its negative sign; Zpos raises the
  // last tap from 0.15 to 0.375.
  if (xpos) {
    gains[1] = gains[2] = gains[3] = 0.3f;
    gains[4] = -0.375f;
  }
  if (zpos) gains[5] = 0.375f;
  for (auto& t : taps) t.setTaps(kTaps, delays, gains);

  // Prewarped corners are kept below 0.45 fs so that low host rates stay stable.
  scratch.setHighpass(model.highpassHz, 1.42f);
  for (auto& c : cascadeA) c.setStage(0, scratch);
  // zpos is used as an array index, so it must be 0 or 1.
  scratch.setHighpass(model.lowCutHz[zpos], model.lowCutDamping[zpos]);
  for (auto& c : cascadeA) c.setStage(1, scratch);
  scratch.setLowpass(prewarpLimited(tweeter ? 12700.0f : 2300.0f, fs), 1.41f);
  for (auto& c : cascadeA) c.setStage(2, scratch);
  if (xpos) {
    scratch.setLowShelf(-8.0f, 2000.0f, 1.0f, 1.0f);
    for (auto& c : cascadeA) c.setStage(3, scratch);
  } else {
    // The lane has to be set to identity explicitly, or the shelf from an earlier design with Xpos
    // on would remain.
    for (auto& c : cascadeA) c.setStageIdentity(3);
  }

  scratch.setPeakBoost(-8.0f, model.boxHz, 1.0f);
  for (auto& c : cascadeB) c.setStage(0, scratch);
  scratch.setPeakBoost(-5.1f, prewarpLimited(model.presenceHz, fs), 1.83f);
  for (auto& c : cascadeB) c.setStage(1, scratch);
  scratch.setPeakBoost(3.6f, prewarpLimited(model.resonanceHz, fs), 4.58f);
  for (auto& c : cascadeB) c.setStage(2, scratch);
  if (model.topHz > 0.0f) {
    scratch.setPeakBoost(5.6f, prewarpLimited(model.topHz, fs), 2.58f);
    for (auto& c : cascadeB) c.setStage(3, scratch);
  } else {
    for (auto& c : cascadeB) c.setStageIdentity(3);
  }
}

void BassCabEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    cascadeA[ch].reset();
    cascadeB[ch].reset();
    taps[ch].reset();
  }
}

void BassCabEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  // The channel count is updated even when the rate is invalid or unchanged, in which case the
  // costlier redesign is skipped.
  channels = outChannels > 0 ? outChannels : inChannels;
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  scratch.sampleRate = fs;
  design();
}

float BassCabEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  // Reduced to 0 or 1 because design() indexes the model's two-entry arrays with the stored
  // switch.
  const int32_t on = choiceOf(p.value) != 0;
  if (index == 0) xpos = on;
  if (index == 1) zpos = on;
  if (index == 2) tweeter = on;
  design();
  return p.normalised;
}

void BassCabEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // At most two channels are processed, however many the host reports.
  const int count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) taps[ch].process(out[ch], in[ch]);
  amp::processCascades(cascadeA, out, count);
  amp::processCascades(cascadeB, out, count);
  for (int ch = 0; ch < count; ++ch) {
    out[ch] *= kOutputGain;
    flushTiny(cascadeA[ch]);
    flushTiny(cascadeB[ch]);
  }
}

DspEffect* createBassCab8x10Effect() { return new BassCab8x10Effect(); }
DspEffect* createBassCab1x15Effect() { return new BassCab1x15Effect(); }
