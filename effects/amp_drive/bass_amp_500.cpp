/*
 * Simulates three bass amps, frame by frame, in mono or stereo. A parameter change is clamped and
 * handed as a 0 to 1 value to the amp's apply(), which stores it and then rebuilds filter
 * coefficients or sets the target of a gain glide. process() takes the audio through filters and a
 * nonlinear stage run by runOversampled(), and ends in limit(). The design functions build their
 * coefficients in scratch filters that carry the sample rate, so setSampleRate() has to run before
 * them; each constructor calls it with 44100 Hz.
 */
#include "effects/amp_drive/bass_amp_500.h"

#include <algorithm>
#include <cmath>

#include "effects/amp_drive/amp_voicing_polynomials.h"
#include "dsp/tone_stack.h"
#include "dsp/triode_stage.h"

using amp::lin;
using amp::lin99;
using amp::log15;
using amp::log30;

namespace {
// The 0 to 10 range matters to the native value alone: apply() receives the same knob as 0 to 1,
// so the design formulas do not depend on these limits.
constexpr DspParamDesc row(const char* name, float defaultValue = 5) {
  return {kScaleLinear, 0, 10, defaultValue, name, nullptr};
}
constexpr DspParamDesc bandRow(const char* name) { return {kScaleLinear, -15, 15, 0, name, nullptr}; }
}  // namespace

const DspParamDesc BassAmp500Effect::kParams[] = {row("Gain"), row("Compression"), row("Bass"), row("Mid"),
                                                  row("Treble"), row("Color"), row("Master")};
// apply() switches on the enum, so the rows must stay in enum order. The assertion catches a wrong
// count but not two swapped rows.
static_assert(dspRowCountIs(BassAmp500Effect::kParams, BassAmp500Effect::kRowCount));
const DspParamDesc BassAmpTubeEffect::kParams[] = {row("Gain"),  row("Blend", 10), row("Low"),
                                                   row("Low Mid"), row("High Mid"), row("High"),
                                                   row("Shape"), row("Color"), row("Master")};
static_assert(dspRowCountIs(BassAmpTubeEffect::kParams, BassAmpTubeEffect::kRowCount));
const DspParamDesc BassAmpMMarkEffect::kParams[] = {
    row("Gain"),       row("Shape", 4),   row("Color"),      row("Master"),
    {kScaleChoice, 0, 1, 0, "Mute", nullptr}, bandRow("Band0"), bandRow("Band1"), bandRow("Band2"),
    bandRow("Band3"),  bandRow("Band4"),  bandRow("Band5"),  bandRow("Band6")};
static_assert(dspRowCountIs(BassAmpMMarkEffect::kParams, BassAmpMMarkEffect::kRowCount));

// ---------------------------------------------------------------- shared

float BassAmpFamilyEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index < 0 || index >= rows) return 0.0f;
  // std::clamp lets NaN through, since both of its comparisons are false, so NaN has to become 0
  // before the clamp.
  if (std::isnan(normalised)) normalised = 0.0f;
  normalised = std::clamp(normalised, 0.0f, 1.0f);
  const float v = DspParamDesc::toNative(params[index], normalised);
  // With convertOnly set, the effect stays untouched and the caller just gets the native value.
  // apply() takes the normalised value, not v.
  if (!convertOnly) apply(index, normalised);
  return v;
}

// Returns the normalised value, the reverse of setParameterNormalised(), and goes through that
// method so both entries end in the same apply(). An invalid row returns 0 and changes nothing.
float BassAmpFamilyEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(params, rows, index, native);
  if (!p.valid) return 0.0f;
  setParameterNormalised(index, p.normalised, convertOnly);
  return p.normalised;
}

// One flag serves both channels, so a clip on either one reports 1. Other kinds return before the
// flag is cleared.
float BassAmpFamilyEffect::getMeter(int32_t kind, int32_t, int32_t, int32_t) {
  if (kind != 0) return 0.0f;
  const float was = clipped != 0 ? 1.0f : 0.0f;
  clipped = 0;
  return was;
}

// The stage is called once with both channels, the second pointer null in mono, and with the
// sample count it must process: kFrameSize in place, or twice that in the work buffer.
template <typename Stage>
void BassAmpFamilyEffect::runOversampled(AlignedBlock16* out, Stage&& stage) {
  const int n = channels > 1 ? 2 : 1;
  if (!oversampled()) {
    stage(out[0].data, n > 1 ? out[1].data : nullptr, kFrameSize);
    return;
  }
  // Both channels must be upsampled before the stage runs, because it takes them in a single call.
  // Each work row holds 32 samples, so 2 * kFrameSize may not exceed that.
  for (int c = 0; c < n; ++c) upsample2x(upHistory[c], work[c], out[c].data, kFrameSize);
  stage(work[0], n > 1 ? work[1] : nullptr, 2 * kFrameSize);
  for (int c = 0; c < n; ++c) decimator[c].filter(out[c].data, work[c]);
}

// Feedback limiter with one state s per channel, which lies between -10 at rest and 0 at full
// reduction. The level is measured after the gain is applied, so s settles where the output just
// stays around 0.85.
void BassAmpFamilyEffect::limit(AlignedBlock16* out) noexcept {
  const int n = channels > 1 ? 2 : 1;
  for (int c = 0; c < n; ++c) {
    float s = limiterState[c];
    float* y = out[c].data;
    for (int i = 0; i < kFrameSize; ++i) {
      float x = y[i];
      // The gain law meets unity at the switch point: s = -6 gives 1.9 * -6 + 12.4 = 1, so there
      // is no jump. At s = 0 the gain would be 1 / 12.4, about 0.08. Below -6 the signal passes
      // unchanged.
      if (s >= -6.0f) x *= 1.0f / (1.9f * s + 12.4f);
      const float e = std::fabs(x) - 0.85f;
      // k softens the attack for small overshoots: a peak of 0.90 gives e = 0.05 and k = 0.5, so s
      // moves at about half speed. From 0.95 upward k is 0 and the full attack factor applies.
      const float k = std::max(0.0f, 1.0f - 10.0f * e);
      if (e > 0.0f) {
        clipped = 1;
        // Scaling a negative s by a factor below 1 moves it towards 0 without crossing it, which
        // keeps the divisor in the gain law positive.
        s *= (1.0f - attack) * k + attack;
      } else {
        s += (1.0f - release) * (-10.0f - s);
      }
      // The attack needs time, about 3.6 ms of strong overshoot to go from -10 to -6, so this
      // clamp catches the peaks that pass meanwhile.
      y[i] = std::clamp(x, -0.99995f, 0.99995f);
    }
    limiterState[c] = s;
  }
}

// Clears both channels whatever the current channel count. A limiter state of -10 is the rest
// value, well below the -6 where gain reduction starts.
void BassAmpFamilyEffect::resetCommon() noexcept {
  for (int c = 0; c < 2; ++c) {
    for (float& h : upHistory[c]) h = 0.0f;
    decimator[c].reset();
    limiterState[c] = -10.0f;
  }
}

// Per-sample decay factors for time constants of 7.1 ms and 3.1 s. They use the host rate, not the
// doubled one, because limit() runs after decimation. At 44100 Hz attack is about 0.9968.
void BassAmpFamilyEffect::setLimiterRate() noexcept {
  attack = std::pow(2.718f, -1.0f / (0.0071f * sampleRate));
  release = std::pow(2.718f, -1.0f / (3.1f * sampleRate));
}

// Sa and Sb are the two parts of a 50000 control and sum to that value. All coefficients are
// divided by d0, the constant term of the denominator, so that it starts at 1. The third-order
// result is split into a biquad for lane 2 and a one-pole for lane 3. bq and op are overwritten
// and must already carry the sample rate.
void designBassShape(BiquadCascade4* cascades, float shape, Biquad& bq, OnePole& op) {
  const double Sa = 50000.0 * lin(1.0f - shape), Sb = 50000.0 - Sa;
  const double d0 = 7.7112e15 + 7.7511e13 * Sa + 7.7409e13 * Sb + 4.7057e9 * Sa * Sb, n = 1.0 / d0;
  toneStackSplit(bq, op,
                 amp::rising({-(7.7112e13 * Sa + 2.0196e14 * Sb + 9.316e9 * Sa * Sb) * n,
                              -(2.3483082e11 * Sa + 4.21821e9 * Sb + 3450932 * Sa * Sb) * n,
                              -(22444550 * Sa + 33472666 * Sb + 2502.2666 * Sa * Sb) * n,
                              -(542.0475 * Sa + 1907.2042 * Sb + 0.12684953 * Sa * Sb) * n}),
                 amp::rising({1.0}),
                 amp::rising({1.0, (2.3483082e13 + 2.3604591e11 * Sa + 2.3525615e11 * Sb + 12012738 * Sa * Sb) * n,
                              (2.244455e9 + 22560684 * Sa + 22592502 * Sb + 2101.1543 * Sa * Sb) * n,
                              (54204.75 + 544.85223 * Sa + 548.4659 * Sb + 0.07660855 * Sa * Sb) * n}),
                 amp::rising({1.0}), false);
  for (int c = 0; c < 2; ++c) {
    cascades[c].setStage(2, bq);
    cascades[c].setStageFirstOrder(3, op);
  }
}

// Second-order low-pass with unity gain at DC. Since the s term is 2e-8 * x and the squared term
// 2e-16 * x * x, Q stays at 0.707 for every x and the control moves just the corner: x = 220 puts
// it near 51 kHz, x = 50220 near 224 Hz.
void designBassColor(BiquadCascade4* cascades, float colour, Biquad& bq) {
  const double x = 50000.0 * log30(colour) + 220.0;
  bq.setAnalog(0.0f, 0.0f, 1.0f, static_cast<float>(2e-16 * x * x), static_cast<float>(2e-8 * x), 1.0f);
  for (int c = 0; c < 2; ++c) cascades[c].setStage(1, bq);
}

// ---------------------------------------------------------------- 500

BassAmp500Effect::BassAmp500Effect() : BassAmpFamilyEffect(kParams, kRows) { setSampleRate(44100.0f, 1, 1); }

// Ga and Gb sum to 200000, so d0 stays at 1350000. Every numerator term contains Ga, so the output
// fades to nothing as Ga reaches 0, and the missing constant term blocks DC. Fills input lanes 2
// and 3; designCircuits() owns lanes 0 and 1.
void BassAmp500Effect::designGain() {
  const double Ga = 200000.0 * log30(gain), Gb = 200000.0 - Ga;
  const double d0 = 1150000 + Ga + Gb, n = 1.0 / d0;
  toneStackSplit(scratchBiquad, scratchOnePole,
                 amp::rising({0.0, 0.0727 * Ga * n, (1.50212e-4 * Ga + 7.27e-11 * Ga * Gb) * n,
                              1.50212e-13 * Ga * Gb * n}),
                 amp::rising({1.0}),
                 amp::rising({1.0, (50334.36 + 0.1069864 * Ga + 0.1081364 * Gb + 1e-9 * Ga * Gb) * n,
                              (28.0596 + 1.5501879e-4 * Ga + 2.0535315e-4 * Gb + 1.069864e-10 * Ga * Gb) * n,
                              (2.80596e-8 * Gb + 1.5501878e-13 * Ga * Gb) * n}),
                 amp::rising({1.0}), false);
  for (BiquadCascade4& c : input) {
    c.setStage(2, scratchBiquad);
    c.setStageFirstOrder(3, scratchOnePole);
  }
}

// The three tone controls share one network and mid enters two of its values, so a change to any
// of them rebuilds the whole stack. Fills post lanes 0 and 1.
void BassAmp500Effect::designTone() {
  const float t = 200000.0f * lin(treble);
  designToneStack(32000, 200000 - t, 330e-12f, 33000, t, 100e-9f, 200000.0f * log30(bass) + 20000.0f * (1 - mid),
                  22e-9f, 20000.0f * lin99(mid), 133000, scratchBiquad, scratchOnePole);
  for (BiquadCascade4& c : post) {
    c.setStage(0, scratchBiquad);
    c.setStageFirstOrder(1, scratchOnePole);
  }
}

// First-order low-pass whose time constant is 1e-9 times the resistance. The fixed 11000 sets the
// shortest one, 1.1e-5 s, a corner near 14.5 kHz.
void BassAmp500Effect::designColor() {
  color[0].setFirstOrder(0.0f, 1.0f, static_cast<float>(1e-9 * (200000.0 * log30(1.0f - colour) + 11000.0)), 1.0f);
  color[1].copyCoefficients(color[0]);
}

// Turns four triode circuits into two linear gains, their filters and the curves of the two tube
// stages. c1 and c2 feed k1, the input filters and stageA; c3 and c4 feed k2 and stageB.
void BassAmp500Effect::designCircuits() {
  TriodeStageB c1, c2, c3, c4;
  c1.setCircuit(2200, 47000, 3.3e-8f, 300, 350000);
  // Assigned here and multiplied by c2 further down, so that a repeated call, as on each rate
  // change, does not accumulate gain.
  k1 = c1.gain;
  c1.designPartialBypassFilter(scratchOnePole, 2200);
  for (BiquadCascade4& c : input) c.setStageFirstOrder(0, scratchOnePole);
  c2.setCircuit(1800, 100000, 3.3e-5f, 300, 2.2e6f);
  k1 *= c2.gain;
  c2.designPartialBypassFilter(scratchOnePole, 100);
  for (BiquadCascade4& c : input) c.setStageFirstOrder(1, scratchOnePole);
  float lo, hi, ref;
  c2.getOperatingRange(lo, hi, ref);
  stageA.selectCurve(lo, hi, ref);
  stageA.setCircuit(0, 0, 0, 0, c2.gain, 2.2e-8f, 1e6f);
  c3.setCircuit(2200, 100000, -1, 300, 150000);
  k2 = c3.gain;
  c4.setCircuit(1800, 100000, -1, 300, 5e6f);
  k2 *= c4.gain;
  c4.getOperatingRange(lo, hi, ref);
  // 0.9174312 is 1 / 1.09, so lo and ref are scaled by reciprocal factors and their product stays
  // the same. Change both together.
  stageB.selectCurve(1.09f * lo, hi, 0.9174312f * ref);
  stageB.setCircuit(0, 0, 0, 0, c4.gain, 2.2e-8f, 1e6f);
  // Fixed treble cut: unity at DC, falling between about 691 Hz and 2187 Hz to 7.277533e-5 /
  // 2.3033233e-4 = 0.316, which is -10 dB.
  scratchOnePole.setAnalog(7.277533e-5f, 1.0f, 2.3033233e-4f, 1.0f);
  for (BiquadCascade4& c : post) {
    c.setStageFirstOrder(2, scratchOnePole);
    c.setStageIdentity(3);
  }
}

void BassAmp500Effect::apply(int32_t index, float n) {
  switch (index) {
    case kGain: gain = n; designGain(); break;
    case kCompression: dynamics.slope = -4.0f * n; break;
    case kBass: bass = n; designTone(); break;
    case kMid: mid = n; designTone(); break;
    case kTreble: treble = n; designTone(); break;
    case kColor: colour = n; designColor(); break;
    // Reached for kMaster, as the callers have range-checked the index. The new level is a target
    // that process() approaches through master.step().
    default: master.target = 0.0114f * log15(n); break;
  }
}

void BassAmp500Effect::reset() {
  for (int c = 0; c < 2; ++c) {
    input[c].reset();
    post[c].reset();
    color[c].clearState();
  }
  stageA.reset();
  stageB.reset();
  dynamics.reset();
  resetCommon();
}

void BassAmp500Effect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = std::clamp(inChannels, 1, 2);
  // Written as a negation so that NaN is refused along with zero and negative rates. The channel
  // count above is taken over even then.
  if (!(fs > 0.0f)) return;
  sampleRate = fs;
  scratchBiquad.sampleRate = scratchOnePole.sampleRate = color[0].sampleRate = color[1].sampleRate = fs;
  const float stageRate = oversampled() ? 2.0f * fs : fs;
  stageA.setFormat(stageRate, channels);
  // stageB is called through runOversampled(), so its rate has to follow oversampled(): 88200 for
  // a 44100 Hz host, 96000 for a 96000 Hz one.
  stageB.setFormat(stageRate, channels);
  designGain();
  designTone();
  designColor();
  designCircuits();
  setLimiterRate();
  dynamics.setSampleRate(fs, channels);
  dynamics.inputGain = dynamics.inputGainTarget = 1.0f;
  dynamics.releaseCoef = std::pow(2.718f, -1.0f / (0.4f * fs));
  dynamics.outputGain = dynamics.outputGainTarget = std::pow(10.0f, 0.0125f);
  // The threshold is held twice, as the factor 10^-0.45 = 0.355 and as -9 dB on the next line; the
  // two must be changed together.
  dynamics.threshold = std::pow(10.0f, -0.45f);
  dynamics.thresholdDb = -9.0f;
  // Falls to 10^-2 within 40 ms: at 44100 Hz that is 1764 samples, and the coefficient to the
  // power 1764 is 0.01.
  dynamics.attackCoef = std::pow(10.0f, -2.0f / (0.04f * fs));
  dynamics.gainSmoother.setLowpass(78.5f);
  dynamics.setSidechainHighPass(40.0f);
  dynamics.setLimiterMode(0);
  for (Biquad& b : dynamics.outputFilter) b.setIdentity();
}

float BassAmp500Effect::getMeter(int32_t kind, int32_t a, int32_t b, int32_t c) {
  if (kind == 1) return dynamics.getGainReductionDb();
  return BassAmpFamilyEffect::getMeter(kind, a, b, c);
}

// The signal runs through input filters, k1, stageA, compressor, post filters, k2, stageB, Color,
// master and limiter. Work up to the compressor is done in a local copy, so in is not modified.
void BassAmp500Effect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int n = channels > 1 ? 2 : 1;
  AlignedBlock16 pre[2];
  for (int c = 0; c < n; ++c) {
    for (int i = 0; i < kFrameSize; ++i) pre[c][i] = in[c][i] + denormalNoise[i];  // anti-denormal
    input[c].process(pre[c].data);
    for (int i = 0; i < kFrameSize; ++i) pre[c][i] *= k1;
  }
  stageA.process(pre[0].data, n > 1 ? pre[1].data : nullptr, kFrameSize);
  // Scales the tube stage down to the compressor's working level: with the threshold at 0.355 and
  // unity input gain, a stageA level of about 7.1 just reaches it.
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < kFrameSize; ++i) pre[c][i] *= 0.05f;
  dynamics.processFrame(out, pre, 0);
  for (int c = 0; c < n; ++c) {
    post[c].process(out[c].data);
    for (int i = 0; i < kFrameSize; ++i) out[c][i] *= k2;
  }
  runOversampled(out, [this](float* a, float* b, int count) { stageB.process(a, b, count); });
  // Stepped once per frame and outside the channel loop; inside it, stereo would advance the glide
  // twice and give the channels different gains.
  const float m = master.step();
  for (int c = 0; c < n; ++c) {
    color[c].processInPlace(out[c].data);
    for (int i = 0; i < kFrameSize; ++i) out[c][i] *= m;
  }
  limit(out);
}

// ---------------------------------------------------------------- Tube

BassAmpTubeEffect::BassAmpTubeEffect() : BassAmpFamilyEffect(kParams, kRows) { setSampleRate(44100.0f, 1, 1); }

// Crossfades two paths loaded by a common network. At blend 0 the driven target is 0, at blend 1
// the clean one. Halfway each path keeps 0.5 * 1739000 / 1645000 = 0.529 of its full gain, a
// little more than half. Both targets depend on gain and blend, so either knob recomputes both.
void BassAmpTubeEffect::designGains() {
  const float r = 140.0f * 0.3030303f * log15(gain);
  clean.target = r * (4.68f * 56 * 50 * 47) * (1 - blend) / ((1 - blend) * 188000.0f + 1551000.0f);
  driven.target = std::pow(10.0f, 0.725f) * r * (33.0f * 50 * 47) * blend / (blend * 188000.0f + 1551000.0f);
}

// Each numerator is the negated denominator with a and b swapped, so a = 0.5 gives a flat,
// inverted response. At a = 1 the High Mid peak is 1797021.5 / 294901.5 = 6.09, or 15.7 dB, near
// 795 Hz; a = 0 is the matching cut. Low Mid works alike near 362 Hz. Both sections invert, so
// together they keep the polarity.
void BassAmpTubeEffect::designMids() {
  double a = highMid, b = 1 - a, c = 100.2665 * a * b, d = 799000 * a * b;
  scratchBiquad.setAnalog(static_cast<float>(-94.25052 * (a + b) - c),
                          static_cast<float>(-1797021.5 * a - 294901.5 * b - d), -2.35e9f,
                          static_cast<float>(94.25052 * (a + b) + c), static_cast<float>(294901.5 * a + 1797021.5 * b + d),
                          2.35e9f);
  for (BiquadCascade4& p : pre) p.setStage(0, scratchBiquad);
  a = lowMid, b = 1 - a, c = 1515.9264 * a * b, d = 5522500.2 * a * b;
  scratchBiquad.setAnalog(static_cast<float>(-454.7779 * (a + b) - c), static_cast<float>(-3958575 * a - 645075 * b - d),
                          -2.35e9f, static_cast<float>(454.7779 * (a + b) + c),
                          static_cast<float>(645075 * a + 3958575 * b + d), 2.35e9f);
  for (BiquadCascade4& p : pre) p.setStage(1, scratchBiquad);
}

void BassAmpTubeEffect::designLowHigh() {
  // The offsets keep both parts of each control above zero: Lb runs from 2950 to 49500 and Le from
  // 47050 down to 500.
  const double Lb = 50000.0 * (0.931 * low + 0.059), Le = 50000.0 - Lb;
  const double Hc = 50000.0 * (0.931 * high + 0.01), Hd = 50000.0 - Hc;
  const BassTubeLowHigh d = computeBassTubeLowHigh(Lb, Le, Hc, Hd);
  const BassTubeLowHigh u = computeBassTubeLowHigh(Le, Lb, Hd, Hc);  // the numerator, negated
  const double s = 1.0 / d.D0;
  Biquad first, second;
  // These are local filters, not the scratch ones, so they must be given the rate before the split
  // designs them.
  first.sampleRate = second.sampleRate = sampleRate;
  splitFourthOrder(first, second, amp::rising({-u.D0 * s, -u.D1 * s, -u.D2 * s, -u.D3 * s, -u.D4 * s}),
                   amp::rising({1.0}), amp::rising({1.0, d.D1 * s, d.D2 * s, d.D3 * s, d.D4 * s}),
                   amp::rising({1.0}));
  for (BiquadCascade4& p : pre) {
    p.setStage(2, first);
    p.setStage(3, second);
  }
}

void BassAmpTubeEffect::apply(int32_t index, float n) {
  switch (index) {
    case kGain: gain = n; designGains(); break;
    case kBlend: blend = n; designGains(); break;
    case kLow: low = n; designLowHigh(); break;
    case kLowMid: lowMid = n; designMids(); break;
    case kHighMid: highMid = n; designMids(); break;
    case kHigh: high = n; designLowHigh(); break;
    case kShape: shape = n; designBassShape(post, shape, scratchBiquad, scratchOnePole); break;
    case kColor: colour = n; designBassColor(post, colour, scratchBiquad); break;
    default: master.target = 0.5f * lin(n); break;
  }
}

void BassAmpTubeEffect::reset() {
  for (int c = 0; c < 2; ++c) {
    pre[c].reset();
    post[c].reset();
  }
  resetCommon();
}

void BassAmpTubeEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = std::clamp(inChannels, 1, 2);
  if (!(fs > 0.0f)) return;
  sampleRate = fs;
  scratchBiquad.sampleRate = scratchOnePole.sampleRate = fs;
  scratchBiquad.setAnalog(1.431432e-4f, 0.0f, 0.0f, 1.431432e-4f, 0.01692f, 1.0f);
  // The 13.3 Hz high-pass has to be stored in lane 0 before the design calls below reuse
  // scratchBiquad. Color then takes lane 1 and Shape lanes 2 and 3.
  for (BiquadCascade4& p : post) p.setStage(0, scratchBiquad);
  shaper.configure(1, 16.4f, -9.6f, 9.0f, -2.5f);
  designGains();
  designMids();
  designLowHigh();
  designBassShape(post, shape, scratchBiquad, scratchOnePole);
  designBassColor(post, colour, scratchBiquad);
  setLimiterRate();
}

// The driven path is built in out, and the clean path is mixed in afterwards from in. The two
// buffers must therefore be separate, or the clean path would read the shaped signal.
void BassAmpTubeEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int n = channels > 1 ? 2 : 1;
  const float gc = clean.step(), gd = driven.step(), gm = master.step();
  const float fd = 5.5f * 1.5f * gd, fo = 0.485f * gm;
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = in[c][i] * fd;
  runOversampled(out, [this](float* a, float* b, int count) {
    shaper.process(a, count);
    if (b != nullptr) shaper.process(b, count);
  });
  for (int c = 0; c < n; ++c) {
    float* y = out[c].data;
    for (int i = 0; i < kFrameSize; ++i) y[i] = y[i] * 0.225f + in[c][i] * gc + denormalNoise[i];  // anti-denormal
    pre[c].process(y);
    post[c].process(y);
    for (int i = 0; i < kFrameSize; ++i) y[i] *= fo;
  }
  limit(out);
}

// ---------------------------------------------------------------- MMark

namespace {
// Element values of the seven bands, indexed by k. The product C1 * C2 falls along the tables and
// sets the centre frequency: with Ge at its full 50000, band 0 lies near 40 Hz and band 6 near 4
// kHz.
constexpr double kMMarkC1[7] = {470e-9, 253e-9, 122e-9, 100e-9, 24.2e-9, 15e-9, 10e-9};
constexpr double kMMarkC2[7] = {100e-9, 47e-9, 10e-9, 4.7e-9, 2.2e-9, 1e-9, 0.47e-9};
}  // namespace

BassAmpMMarkEffect::BassAmpMMarkEffect() : BassAmpFamilyEffect(kParams, kRows) { setSampleRate(44100.0f, 1, 1); }

// Designs one band as a correction that process() adds to the direct signal. The numerator is
// proportional to Ge - Gg, so equal parts give silence, a larger Ge boosts and a larger Gg
// subtracts. Ge + Gg is 50000, which fixes d0 at 2.5e8.
void BassAmpMMarkEffect::designBand(int k) {
  const double C1 = kMMarkC1[k], C2 = kMMarkC2[k];
  const double Ge = 50000.0 * lin(bandValues[k]), Gg = 50000.0 - Ge;
  const double d0 = 5000.0 * (Ge + Gg), s = 1.0 / d0;
  bands[0][k].setAnalog(static_cast<float>(7.48e11 * C1 * C2 * (Ge - Gg) * s),
                        static_cast<float>(3.4e8 * C1 * (Ge - Gg) * s), 0.0f,
                        static_cast<float>((1.65e12 * C1 * C2 * Ge + 2.398e12 * C1 * C2 * Gg + 1.1e7 * C1 * C2 * Ge * Gg) * s),
                        static_cast<float>((1.1e7 * C1 * Ge + 3.51e8 * C1 * Gg + 1.1e7 * C2 * (Ge + Gg) + 5000 * C1 * Ge * Gg) * s),
                        1.0f);
  bands[1][k].copyCoefficients(bands[0][k]);
}

// Mute works through the glide target instead of cutting the signal. The knob value stays in gain,
// so a change made while muted takes effect on unmuting.
void BassAmpMMarkEffect::designGain() { gainGlide.target = mute != 0 ? 0.0f : 4.8170214f * 3.42f * log15(gain); }

void BassAmpMMarkEffect::apply(int32_t index, float n) {
  switch (index) {
    case kGain: gain = n; designGain(); break;
    case kShape: shape = n; designBassShape(cascade, shape, scratchBiquad, scratchOnePole); break;
    case kColor: colour = n; designBassColor(cascade, colour, scratchBiquad); break;
    case kMaster: master.target = 0.25f * lin(n); break;
    case kMute: mute = n >= 0.5f ? 1 : 0; designGain(); break;
    // Rows 5 to 11 map to bands 0 to 6. There is no further check here, so the index must already
    // lie within the table.
    default: bandValues[index - 5] = n; designBand(index - 5); break;
  }
}

void BassAmpMMarkEffect::reset() {
  for (int c = 0; c < 2; ++c) {
    cascade[c].reset();
    inputFilter[c].clearState();
    for (Biquad& b : bands[c]) b.clearState();
  }
  resetCommon();
}

void BassAmpMMarkEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = std::clamp(inChannels, 1, 2);
  if (!(fs > 0.0f)) return;
  sampleRate = fs;
  scratchBiquad.sampleRate = scratchOnePole.sampleRate = fs;
  for (int c = 0; c < 2; ++c) {
    inputFilter[c].sampleRate = fs;
    inputFilter[c].setFromTwoMatched(0, 100528, 1, 100528, 0, 100528, 1, 100528);
    // The bands need their rate before the designBand() loop below computes coefficients from it.
    for (Biquad& b : bands[c]) b.sampleRate = fs;
  }
  scratchBiquad.setHighpass(15.0f, 1.7f);
  for (BiquadCascade4& c : cascade) c.setStage(0, scratchBiquad);
  shaper.configure(1, 20.0f, -10.0f, 9.0f, -4.5f);
  for (int k = 0; k < 7; ++k) designBand(k);
  designBassColor(cascade, colour, scratchBiquad);
  designBassShape(cascade, shape, scratchBiquad, scratchOnePole);
  setLimiterRate();
}

void BassAmpMMarkEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int n = channels > 1 ? 2 : 1;
  const float g = gainGlide.step(), m = master.step();
  for (int c = 0; c < n; ++c) {
    for (int i = 0; i < kFrameSize; ++i) out[c][i] = in[c][i] * g + denormalNoise[i];  // anti-denormal
    inputFilter[c].processInPlace(out[c].data);
  }
  runOversampled(out, [this](float* a, float* b, int count) {
    shaper.process(a, count);
    if (b != nullptr) shaper.process(b, count);
  });
  for (int c = 0; c < n; ++c) {
    float* y = out[c].data;
    cascade[c].process(y);
    // The bands run in parallel: each filters the same y, so y must stay unchanged until all seven
    // outputs are summed. scratch starts as a copy of y and is shared by the channels, so one
    // channel is finished before the next begins.
    scratch.copyFrom(out[c]);
    AlignedBlock16 band;
    for (Biquad& b : bands[c]) {
      b.process(band.data, y);
      for (int i = 0; i < kFrameSize; ++i) scratch[i] += band[i];
    }
    for (int i = 0; i < kFrameSize; ++i) y[i] = (y[i] + scratch[i]) * m;  // a flat equaliser doubles the level
  }
  limit(out);
}

// Each factory returns a new object that the caller owns.
DspEffect* createBassAmp500Effect() { return new BassAmp500Effect(); }
DspEffect* createBassAmpTubeEffect() { return new BassAmpTubeEffect(); }
DspEffect* createBassAmpMMarkEffect() { return new BassAmpMMarkEffect(); }
