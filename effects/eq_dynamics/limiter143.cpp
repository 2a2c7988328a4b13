/*
 * Models a feedback limiter: each sample is amplified by a gain derived from a control voltage,
 * soft-clipped, and fed back to a two-capacitor side chain that sets the voltage for the next
 * sample. The effect holds one linked stage and two single-channel stages, and Stereo Link picks
 * which of them run. Settings go to the three stages alike, while each keeps its own charge.
 * Output level is applied after the stages.
 */
#include "effects/eq_dynamics/limiter143.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc Limiter143Effect::kParams[] = {
    {0, 0.0f, 100.0f, 50, "Sensitivity", nullptr}, {0, 0.0f, 100.0f, 50, "Attack", nullptr},
    {0, 0.0f, 100.0f, 50, "Release", nullptr},     {0, -24.0f, 0.0f, 0, "Level", "dB"},
    {2, 0.0f, 1.0f, 0, "Stereo Link", nullptr},
};
static_assert(dspRowCountIs(Limiter143Effect::kParams, Limiter143Effect::kRowCount));

// Maps 0 to 0.01, 0.5 to about 0.161 and 1 to 0.99. The 0.01 floor keeps the attack resistance
// above zero.
float limiter143Taper(float n) { return (std::pow(30.0f, n) - 1.0f) / 29.0f * 0.98f + 0.01f; }

Limiter143Stage::Limiter143Stage() {
  outputClip.configure(1, 6.0f, -6.0f, 4.0f, -4.0f);
  setSampleRate(44100.0f);
  setAttack(0.5f);
  setRelease(0.5f);
}

void Limiter143Stage::setSampleRate(float fs) {
  k1 = 1.0f / (fs * 1e-5f);
  k2 = 1.0f / (fs * 4.7e-6f);
  // The rate must be in place before setLowpass, which designs the filter from it.
  controlFilter.sampleRate = fs;
  controlFilter.setLowpass(1000.0f);
}

// The pot r lies in parallel with 100 kOhm, so the result equals 1/r + 1/100000. Turning the knob
// from 0 to 1 takes r from 500 to 49500 ohms and slows the attack.
void Limiter143Stage::setAttack(float n) {
  const float r = limiter143Taper(n) * 50000.0f;
  attackConductance = (r + 100000.0f) / (r * 100000.0f);
}

// A fixed 10 kOhm in series limits the fastest release: the total runs from 15 kOhm at 0 to 505
// kOhm at 1.
void Limiter143Stage::setRelease(float n) {
  releaseConductance = 1.0f / (limiter143Taper(n) * 500000.0f + 10000.0f);
}

void Limiter143Stage::reset() {
  v1 = v2 = 0.0f;
  controlFilter.clearState();
  gainMeter = 1.0f;
}

// A more negative v lowers the gain. At drive 0.5, v = 0 gives 33.6 dB and v = -1 gives 22.2 dB.
float Limiter143Stage::gainFor(float v) const {
  return std::pow(10.0f, ((drive * 30.0f + 33.0f) * (v + 5.0f) * 0.2380953f - 23.5f) / 20.0f);
}

void Limiter143Stage::process(AlignedBlock16* out, const AlignedBlock16* in, const AlignedBlock16* key) {
  const bool stereo = channels >= 2;
  float a = v1, b = v2, gain = gainMeter;
  for (int i = 0; i < kFrameSize; ++i) {
    // b still holds the charge from the previous sample, which closes the feedback loop without
    // solving for gain and output together.
    gain = gainFor(controlFilter.tick(b));
    const float y0 = outputClip.shape(gain * in[0][i]);
    out[0][i] = y0;
    float detector = y0;
    if (stereo) {
      const float y1 = outputClip.shape(gain * in[1][i]);
      out[1][i] = y1;
      detector = std::max(y0, y1);
    }
    // The key passes through the same gain and clip as the audio, so the loop still feeds back
    // when keyed externally.
    if (key) detector = outputClip.shape(gain * (*key)[i]);
    // Only the positive half-wave charges the side chain.
    const float h = -std::max(detector, 0.0f);
    float m = 0.0f;
    // The attack path conducts fully once b is 0.8 above h, barely between 0.4 and 0.8, and not at
    // all below. With b = 0 and h = -2 the current is 1.6 times attackConductance.
    if (b > h + 0.8f)
      m = (b - h - 0.4f) * attackConductance;
    else if (b > h + 0.4f)
      m = (b - h - 0.4f) * 1e-5f;
    // r is the only term that raises b, and it flows only while a is more than 0.8 above b, so
    // recovery waits for a to rise first.
    const float r = a > b + 0.8f ? (a - b - 0.8f) * releaseConductance : 0.0f;
    // a follows h down quickly through 300 ohms and drifts back up through 2700 ohms.
    const float c = a > h + 0.4f ? (a - h - 0.4f) / 300.0f : (a - h) / 2700.0f;
    a -= (c + r) * k1;
    b -= (m - r) * k2;
  }
  flushTiny(a);
  flushTiny(b);
  flushTiny(controlFilter);
  v1 = a;
  v2 = b;
  gainMeter = gain;
}

Limiter143Effect::Limiter143Effect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  linked.channels = channels;
}

void Limiter143Effect::reset() {
  linked.reset();
  left.reset();
  right.reset();
}

void Limiter143Effect::setSampleRate(float fs, int32_t inCount, int32_t) {
  channels = inCount >= 2 ? 2 : 1;
  linked.channels = channels;
  left.channels = right.channels = 1;
  // The idle stages are prepared as well, so Stereo Link can be switched without a new setup.
  for (Limiter143Stage* s : {&linked, &left, &right}) s->setSampleRate(fs);
}

float Limiter143Effect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float n = p.normalised;
  for (Limiter143Stage* s : {&linked, &left, &right}) {
    if (index == 0) s->drive = n;
    if (index == 1) s->setAttack(n);
    if (index == 2) s->setRelease(n);
  }
  // A fixed 9.6 dB is taken off: Level 0 dB becomes a factor of about 0.33.
  if (index == 3) level.set(dbToGain(p.value - 9.6f));
  if (index == 4) stereoLink = p.value > 0.5f;
  return p.normalised;
}

void Limiter143Effect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  const float l = level.step();
  const AlignedBlock16* firstKey = sideChainCount != 0 ? &in[channels] : nullptr;
  if (stereoLink) {
    linked.process(out, in, firstKey);
  } else {
    left.process(&out[0], &in[0], firstKey);
    // The right stage falls back to the first key when there is no second one.
    if (channels >= 2) right.process(&out[1], &in[1], sideChainCount >= 2 ? &in[channels + 1] : firstKey);
  }
  for (int c = 0; c < channels; ++c) frameScaleInPlace(out[c].data, l);
}

void Limiter143Effect::getDisplayData(int32_t, int32_t index, float* data) {
  if (index != 0) return;
  const float d = linked.drive;
  // Above -12 dB the slope is (1.5 - 1.2d) / 6. With d = 0.5 an input of -20 dB gives b = 4 and an
  // output of 16 · 0.15 - 12 = -9.6 dB.
  writeCompressionCurve(data, [d](float i) {
    const float b = i + 6.0f + 36.0f * d;
    return b <= -12.0f ? b : (b + 12.0f) * (1.5f - 1.2f * d) / 6.0f - 12.0f;
  });
}

float Limiter143Effect::getValue(int32_t) {
  const Limiter143Stage& s = stereoLink ? linked : left;
  return gainToDbFloored(s.gainMeter) - (30.0f * s.drive + 9.6f);
}

DspEffect* createLimiter143Effect() { return new (std::nothrow) Limiter143Effect(); }
