/*
 * Shapes audio 16 samples at a time by a gain per sample, taken from pairs of envelope followers
 * that differ in attack or release time. Settings for rows 0 and 1, rate changes and resets go to
 * both versions, while process and getValue reach just the one that mode selects. In either
 * version setParameter stores factors, process turns envelopes into gains and leaves the frame's
 * first gain in meter, and getValue reports that meter in decibels.
 */
#include "effects/eq_dynamics/transient_designer.h"

#include <algorithm>
#include <cmath>

#include "dsp/compression_curve.h"
#include "dsp/effect_params.h"

const DspParamDesc TransientDesignerEffect::kParams[] = {
    {0, -15.0f, 15.0f, 0, "Attack", nullptr},
    {0, -24.0f, 24.0f, 0, "Sustain", nullptr},
    {2, 0.0f, 1.0f, 0, "Mode", nullptr},
};
static_assert(dspRowCountIs(TransientDesignerEffect::kParams, TransientDesignerEffect::kRowCount));

namespace {
constexpr int32_t kVersionRows = 2;  // the versions read rows 0 and 1 of the table

void setTimes(EnvelopeFollower& f, float attack, float release) {
  f.setAttack(attack);
  f.setRelease(release);
}

// The source the followers of the first version listen to, and its channel count.
const AlignedBlock16* followerSource(const AlignedBlock16* in, int32_t channels, int32_t keys, int32_t* count) {
  if (keys == 0) {
    *count = channels;
    return in;
  }
  *count = keys >= 2 ? 2 : 1;
  // Key channels lie directly behind the main ones in the same array: with stereo input and two
  // keys they are in[2] and in[3].
  return in + channels;
}
}  // namespace

// A gain of 1 reads -12 dB and a gain of 2 about -6 dB.
float transientMeterDb(float meter) { return meter >= 1e-4f ? 20.0f * std::log10(meter) - 12.0f : -12.0f; }

TransientDesignerVersion::TransientDesignerVersion()
    : DspTableEffect({.params = TransientDesignerEffect::kParams, .rows = TransientDesignerEffect::kRows, .group = 6}) {
}

float TransientDesignerVersion::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, TransientDesignerEffect::kParams, kVersionRows, index, normalised,
                                  convertOnly);
}

void TransientDesignerVersion::takeRate(float fs, int32_t inCount) {
  if (fs > 0.0f) sampleRate = fs;
  channels = inCount >= 2 ? 2 : 1;
}

// ---------------------------------------------------------------------------------------

TransientDesignerV1Effect::TransientDesignerV1Effect() {
  // e1 and e2 are the attack pair. e3 and e4 are the sustain pair, with equal attacks and releases
  // of 0.1 against 1.5, so they part when the signal falls.
  setTimes(e1, 0.002f, 0.05f);
  setTimes(e2, 0.013f, 0.0f);
  setTimes(e3, 0.01f, 0.1f);
  setTimes(e4, 0.01f, 1.5f);
  setSampleRate(sampleRate, channels, channels);
}

void TransientDesignerV1Effect::reset() {
  for (EnvelopeFollower* e : {&e1, &e2, &e3, &e4}) e->reset();
}

void TransientDesignerV1Effect::setSampleRate(float fs, int32_t inCount, int32_t) {
  takeRate(fs, inCount);
  e1.setSampleRate(sampleRate, channels);
  // e2 follows the single envelope that e1 writes, not the audio, so it stays at one channel.
  e2.setSampleRate(sampleRate, 1);
  e3.setSampleRate(sampleRate, channels);
  e4.setSampleRate(sampleRate, channels);
}

float TransientDesignerV1Effect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(TransientDesignerEffect::kParams, kVersionRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  // Attack +15 gives 10^0.25 - 1 = 0.78 and -15 gives 10^-0.5 - 1 = -0.68; 0 gives 0, which leaves
  // the gain at 1.
  if (index == 0) attackAmount = std::pow(10.0f, x * (x >= 0.0f ? 5.0f : 10.0f) / 300.0f) - 1.0f;
  if (index == 1) sustainAmount = std::pow(10.0f, x * (x >= 0.0f ? 7.5f : 5.0f) / 300.0f) - 1.0f;
  return p.normalised;
}

void TransientDesignerV1Effect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  int32_t sourceChannels = channels;
  const AlignedBlock16* source = followerSource(in, channels, sideChainCount, &sourceChannels);
  // Set for each frame because the key count arrives with each call; e2 is left out since its
  // input is always one block.
  e1.channels = e3.channels = e4.channels = sourceChannels;
  const int count = channels >= 2 ? 2 : 1;

  e1.process(fast, source);
  e2.process(slow, &fast);
  alignas(16) float gain[kFrameSize];
  for (int i = 0; i < kFrameSize; ++i) {
    // The offset 0.005 keeps the ratio finite in silence and weakens the effect on quiet signals.
    // Where fast is not above slow the root is 0 and the gain 1.
    float v = attackAmount * std::sqrt(std::max((fast[i] + 0.005f) / (slow[i] + 0.005f) - 1.0f, 0.0f));
    // Maps a cut into the range -1 to 0 so the gain stays positive: v = -3 becomes -0.75, a gain
    // of 0.25.
    if (v < 0.0f) v = v / (1.0f - v);
    gain[i] = 1.0f + v;
  }
  for (int c = 0; c < count; ++c) frameMultiply(out[c].data, in[c].data, gain);
  meter = gain[0];

  // The two envelope blocks are used again for the sustain pair, so the attack gain must be
  // finished before this point.
  e3.process(fast, source);
  e4.process(slow, source);
  for (int i = 0; i < kFrameSize; ++i) {
    // E4 releases more slowly than E3 and attacks alike; the bound keeps rounding from
    // taking the root of a negative number.
    gain[i] = 1.0f + sustainAmount * std::sqrt(std::max((slow[i] + 0.005f) / (fast[i] + 0.005f) - 1.0f, 0.0f));
  }
  // Multiplies the output already scaled by the attack gain, so the two gains combine as a
  // product, as in meter.
  for (int c = 0; c < count; ++c) frameMultiplyInPlace(out[c].data, gain);
  meter *= gain[0];
}

// ---------------------------------------------------------------------------------------

TransientDesignerV2Effect::TransientDesignerV2Effect() {
  // Equal releases and different attacks make f1 and f2 differ at onsets; f3 and f4 share the
  // attack and differ in release.
  setTimes(f1, 0.0004f, 0.03f);
  setTimes(f2, 0.01f, 0.03f);
  setTimes(f3, 0.0f, 0.18f);
  setTimes(f4, 0.0f, 1.5f);
  setSampleRate(sampleRate, channels, channels);
}

void TransientDesignerV2Effect::reset() {
  for (EnvelopeFollower* f : {&f1, &f2, &f3, &f4}) f->reset();
  meter = 1.0f;
  heldLevel = 0.0f;
}

void TransientDesignerV2Effect::setSampleRate(float fs, int32_t inCount, int32_t) {
  takeRate(fs, inCount);
  for (EnvelopeFollower* f : {&f1, &f2, &f3, &f4}) f->setSampleRate(sampleRate, 1);
}

float TransientDesignerV2Effect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(TransientDesignerEffect::kParams, kVersionRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  if (index == 0) {
    attackScale = std::fabs(x) * 0.05f;
    // Size and sign are kept apart, so cuts and boosts pass through the same clip curve.
    attackSign = x < 0.0f ? -1.0f : 1.0f;
    const float e = 0.07f * std::fabs(x);
    attackClip.configure(1, e, 0.0f, 0.8f * e, 0.0f);
  }
  if (index == 1) {
    sustainScale = std::fabs(x) * 0.05f;
    sustainSign = x < 0.0f ? -1.0f : 1.0f;
  }
  return p.normalised;
}

void TransientDesignerV2Effect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const bool stereo = channels >= 2;
  // Levels here are in decades, 20 dB each. The hold falls 70 decades a second, so from 3 to 0
  // takes about 43 ms.
  const float fall = 70.0f / sampleRate;
  float h = heldLevel;
  for (int i = 0; i < kFrameSize; ++i) {
    const float m = stereo ? (std::fabs(in[0][i]) + std::fabs(in[1][i])) * 0.5f : std::fabs(in[0][i]);
    const float d = std::log10(m + 0.001f) + 3.0f;  // 0 at -60 dB, 3 at full scale
    level[i] = d;
    if (d > h) {
      h = d;
      held[i] = d;
    } else {
      // Stores the hold before lowering it, so the sample after a peak still shows the full peak.
      held[i] = h;
      h -= fall;
    }
  }
  heldLevel = h;

  AlignedBlock16 fastEnv, slowEnv;
  // The attack pair reads the held level, which bridges the dips between half waves; the sustain
  // pair below reads the raw level.
  f1.process(fastEnv, &held);
  f2.process(slowEnv, &held);
  alignas(16) float t[kFrameSize];
  for (int i = 0; i < kFrameSize; ++i) t[i] = attackSign * attackClip.shape((fastEnv[i] - slowEnv[i]) * attackScale);
  f3.process(fastEnv, &level);
  f4.process(slowEnv, &level);
  alignas(16) float gain[kFrameSize];
  for (int i = 0; i < kFrameSize; ++i) {
    // The envelopes must be more than 0.4 decades (8 dB) apart before sustain acts. A gap of 1.0
    // with Sustain at 6 gives 0.6 x 0.3 = 0.18, a gain of about 1.51.
    t[i] += sustainSign * std::max((slowEnv[i] - fastEnv[i] - 0.4f) * sustainScale, 0.0f);
    gain[i] = std::pow(10.0f, t[i]);
  }
  for (int c = 0; c < (stereo ? 2 : 1); ++c) frameMultiply(out[c].data, in[c].data, gain);
  meter = gain[0];
}

// ---------------------------------------------------------------------------------------

void TransientDesignerEffect::reset() {
  first.reset();
  second.reset();
}

void TransientDesignerEffect::setSampleRate(float fs, int32_t inCount, int32_t outCount) {
  first.setSampleRate(fs, inCount, outCount);
  second.setSampleRate(fs, inCount, outCount);
}

float TransientDesignerEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  if (index == 2) {
    if (convertOnly) return native;
    // Mode bypasses the table's clamp; the threshold alone turns any value into 0 or 1.
    mode = native > 0.5f ? 1 : 0;
    return static_cast<float>(mode);
  }
  if (index < 0 || index > 2) return 0.0f;
  // Both versions take the value, so a change of mode finds the settings in place. They clamp by
  // the same row, so either result would do as the return value.
  first.setParameter(index, native, convertOnly);
  return second.setParameter(index, native, convertOnly);
}

void TransientDesignerEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  if (mode == 0)
    first.process(out, in, sideChainCount);
  else
    second.process(out, in, sideChainCount);
}

float TransientDesignerEffect::getValue(int32_t which) {
  return mode == 0 ? first.getValue(which) : second.getValue(which);
}

DspEffect* createTransientDesignerEffect() { return new TransientDesignerEffect(); }
