/*
 * Holds two complete amp engines and lets the chosen model decide which one processes the audio.
 * Index 0 is the model choice, looked up in a table that sets the amp and its mode or channel; the
 * other indices go to the dual engine and, where a counterpart exists, to the multi engine as
 * well. Resets and sample rates reach both, so either can take over at any block.
 */
#include "effects/amp_drive/guitar_amp.h"

#include <cmath>

#include "effects/amp_drive/amp_taper.h"

const DspParamDesc GuitarAmpEffect::kModelRow{kScaleChoice, 0, 8, 1, "Model", nullptr};

namespace {
// Model: engine (0 dual, 1 multi), then ModelA and Mode1, or Amp Model and Amp Channel.
struct ModelSetting {
  int8_t engine, a, b;
};
// The row number is the model number. Rows with engine 1 must be the ones multiRuns names, now 6
// and 7, or the settings would go to an engine that does not process.
constexpr ModelSetting kModels[9] = {{0, 0, 1},  {0, 5, 0}, {0, 13, 1}, {0, 1, 1}, {0, 12, 0},
                                     {0, 3, 0},  {1, 9, 0}, {1, 9, 1},  {0, 2, 1}};
}  // namespace

GuitarAmpEffect::GuitarAmpEffect() {
  // Indices 2, 16 and 17 are kMorph, kFireball and kFireballOnOff; morph at 0 keeps the dual
  // engine on side A.
  dual.setParameterNormalised(2, 0.0f, 0);
  dual.setParameterNormalised(16, 0.0f, 0);
  dual.setParameterNormalised(17, 0.0f, 0);
}

int32_t GuitarAmpEffect::multiIndexOf(int32_t index) {
  using Dual = DualAmpModelEffect;
  using Multi = AmpModelEffect;
  switch (index) {
    case Dual::kDrive: return Multi::kDrive;
    case Dual::kBass: return Multi::kBass;
    case Dual::kMid: return Multi::kMid;
    case Dual::kHigh: return Multi::kTreble;
    case Dual::kPresence: return Multi::kPresence;
    case Dual::kVolume: return Multi::kVolume;
    case Dual::kLevel: return Multi::kLevel;
    default: return -1;
  }
}

void GuitarAmpEffect::reset() {
  dual.reset();
  multi.reset();
}

void GuitarAmpEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  dual.setSampleRate(fs, inChannels, outChannels);
  multi.setSampleRate(fs, inChannels, outChannels);
}

int32_t GuitarAmpEffect::getInfo(DspEffectInfo* info) { return dual.getInfo(info); }

float GuitarAmpEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index == 0) {
    if (std::isnan(normalised)) normalised = 0.0f;
    const float v = DspParamDesc::toNative(kModelRow, normalised);
    if (!convertOnly) setParameter(0, v, 0);
    return v;
  }
  const int32_t m = multiIndexOf(index);
  // The multi engine's result is dropped; the caller gets the dual engine's conversion.
  if (m >= 0) multi.setParameterNormalised(m, normalised, convertOnly);
  return dual.setParameterNormalised(index, normalised, convertOnly);
}

float GuitarAmpEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  if (index == 0) {
    const DspClamped p = dspClampRow(&kModelRow, 1, 0, native);
    if (convertOnly) return p.normalised;
    model = static_cast<int32_t>(p.value);
    // Model 6, for example, reads {1, 9, 0} and sets Amp Model 9 and Amp Channel 0 in the multi
    // engine, leaving the dual engine's model as it was.
    const ModelSetting& s = kModels[model < 0 ? 0 : (model > 8 ? 8 : model)];
    if (s.engine == 0) {
      dual.setParameter(0, s.a, 0);
      dual.setParameter(9, s.b, 0);
    } else {
      multi.setParameter(0, s.a, 0);
      multi.setParameter(1, s.b, 0);
    }
    return p.normalised;
  }
  const int32_t m = multiIndexOf(index);
  if (m >= 0) multi.setParameter(m, native, convertOnly);
  return dual.setParameter(index, native, convertOnly);
}

void GuitarAmpEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  // The engine that is not chosen does not run, so its filters keep their last state until it is
  // selected again or reset.
  if (multiRuns())
    multi.process(out, in, sideChainCount);
  else
    dual.process(out, in, sideChainCount);
}

DspEffect* createGuitarAmpEffect() { return new GuitarAmpEffect(); }
