/*
 * Turns knob positions into analog transfer functions, loads them into digital filters and runs
 * audio blocks through those. setParameter stores a knob and calls the matching design method,
 * which asks a pure console_eq function for coefficients and loads both channels; process uses
 * whatever is loaded. A block passes the input gain, the input stage, the low, mid and high bands,
 * the output stage, the high-pass and low-pass, then the output level. A cue replaces everything
 * between gain and level with one band. The second effect owns a full instance of the first and
 * translates its rows for it.
 */
#include "effects/eq_dynamics/console_eq.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/tone_stack.h"

// Entries must stay in Row order, since setParameter uses the same index for the table and the
// switch. The Gain default of 0.2 is 0 dB under inputGain: 60 x 0.2 - 12 = 0.
const DspParamDesc ConsoleEqEffect::kParams[] = {
    {kScaleLinear, 0, 1, 0.2f, "Gain", "dB"},         {kScaleLinear, 0, 1, 0.5f, "High Freq", nullptr},
    {kScaleLinear, 0, 1, 0.5f, "High Gain", nullptr}, {kScaleChoice, 0, 1, 1, "High Power", nullptr},
    {kScaleLinear, 0, 1, 0.5f, "Mid1 Freq", nullptr}, {kScaleLinear, 0, 1, 0.5f, "Mid1 Gain", nullptr},
    {kScaleChoice, 0, 1, 0.5f, "Mid1 Q", nullptr},    {kScaleChoice, 0, 1, 1, "Mid1 Power", nullptr},
    {kScaleLinear, 0, 1, 0.5f, "Mid2 Freq", nullptr}, {kScaleLinear, 0, 1, 0.5f, "Mid2 Gain", nullptr},
    {kScaleChoice, 0, 1, 0.5f, "Mid2 Q", nullptr},    {kScaleChoice, 0, 1, 1, "Mid2 Power", nullptr},
    {kScaleLinear, 0, 1, 0.5f, "Low Freq", nullptr},  {kScaleLinear, 0, 1, 0.5f, "Low Gain", nullptr},
    {kScaleChoice, 0, 1, 1, "Low Power", nullptr},    {kScaleLinear, 0, 1, 0.5f, "HPF Freq", nullptr},
    {kScaleChoice, 0, 1, 0, "HPF Mute", nullptr},     {kScaleLinear, 0, 1, 0.5f, "LPF Freq", nullptr},
    {kScaleChoice, 0, 1, 0, "LPF Mute", nullptr},     {kScaleChoice, 0, 4, 0, "Cue", nullptr},
    {kScaleChoice, 0, 1, 0, "Phase", nullptr},        {kScaleChoice, 0, 1, 1, "EQ Power", nullptr},
    {kScaleLinear, -16, 16, 0, "Level", "dB"},        {kScaleChoice, 0, 1, 0, "Oversampling", nullptr},
};
// Catches a missing or extra row, but not two rows swapped.
static_assert(dspRowCountIs(ConsoleEqEffect::kParams, ConsoleEqEffect::kRowCount));

// Row numbers line up with ConsoleEqEffect rows 0 to 22, because Neve1084EqEffect::setParameter
// forwards the index unchanged.
const DspParamDesc Neve1084EqEffect::kParams[] = {
    {kScaleLinear, -12, 12, 0, "Gain", "dB"},         {kScaleLinear, 0, 1, 0, "High Freq", nullptr},
    {kScaleLinear, -15, 15, 0, "High Gain", "dB"},    {kScaleChoice, 0, 1, 1, "High Enable", nullptr},
    {kScaleLinear, 0, 1, 0, "Mid1 Freq", nullptr},    {kScaleLinear, -15, 15, 0, "Mid1 Gain", "dB"},
    {kScaleChoice, 0, 1, 0, "Mid1 Q", nullptr},       {kScaleChoice, 0, 1, 1, "Mid1 Enable", nullptr},
    {kScaleLinear, 0, 1, 0.5f, "Mid2 Freq", nullptr}, {kScaleLinear, 0, 1, 0.5f, "Mid2 Gain", nullptr},
    {kScaleChoice, 0, 1, 0, "Mid2 Q", nullptr},       {kScaleChoice, 0, 1, 1, "Mid2 Enable", nullptr},
    {kScaleLinear, 0, 1, 0, "Low Freq", nullptr},     {kScaleLinear, -15, 15, 0, "Low Gain", "dB"},
    {kScaleChoice, 0, 1, 1, "Low Enable", nullptr},   {kScaleLinear, 0, 1, 0, "HPF Freq", nullptr},
    {kScaleChoice, 0, 1, 1, "HPF Mute", nullptr},     {kScaleLinear, 0, 1, 0, "LPF Freq", nullptr},
    {kScaleChoice, 0, 1, 1, "LPF Mute", nullptr},     {kScaleChoice, 0, 4, 0, "Cue", nullptr},
    {kScaleChoice, 0, 1, 0, "Phase", nullptr},        {kScaleChoice, 0, 1, 1, "EQ Power", nullptr},
    {kScaleLinear, -15, 15, 0, "Threshold", "dB"},
};
static_assert(dspRowCountIs(Neve1084EqEffect::kParams, Neve1084EqEffect::kRowCount));

namespace console_eq {

namespace {
// Position x over `steps` switch positions: integer part (clamped) and fraction.
struct Step {
  int i;
  float u;
};
// Position 0.4 over 6 steps gives x = 2.4, so i = 2 and u = 0.4. Position 1 gives i = steps and u
// = 0, one past the last segment, so callers need values for that end stop as well.
Step stepOf(float position, int steps) {
  const float x = position * static_cast<float>(steps);
  int i = static_cast<int>(std::floor(x));
  if (i < 0) i = 0;
  float u = x - static_cast<float>(i);
  if (i >= steps) {
    i = steps;
    u = 0.0f;
  }
  return {i, u};
}
}  // namespace

// Only the s^2 terms of the two halves differ, so the gain is 1 at DC and n2 / d2 at high
// frequencies. Knob 0.5 makes a = d = 5000 and the section flat. Knob 1 gives a = 1000, d = 9000
// and a ratio of about 8.06, or +18 dB; knob 0 swaps a and d and gives the reciprocal.
AnalogSecondOrder highShelf(float freqKnob, float gainKnob, bool cued) {
  const float a = cued ? 2060.0f : ((1.0f - gainKnob) * 0.8f + 0.1f) * 10000.0f;
  // Runs from 32 nF at knob 0 down to 10 nF at knob 1, so turning the knob up raises the shelf
  // frequency.
  const float c = (1.0f - freqKnob) * 2.2e-8f + 1e-8f;
  const float d = 10000.0f - a;
  const float k = 75729.9f * c, e = 1.116f * c, f = 7.44e7f * c * c * 10000.0f;
  const float g = 1.488e8f * c + 1.116f;
  AnalogSecondOrder h;
  if (!cued) {
    h.n2 = (k * c + e * c * a) * d;
    h.n1 = k + f + e * a + e * d;
    h.n0 = g;
  } else {
    // The cued numerator is the normal numerator minus the denominator, which leaves what the band
    // adds to the dry signal. The n1 and n0 terms cancel exactly. The fixed a = 2060 makes the cue
    // independent of the gain knob.
    h.n2 = k * c * (d - a);
    h.n1 = 0.0f;
    h.n0 = 0.0f;
  }
  h.d2 = k * c * a + e * c * a * d;
  h.d1 = e * a + f + k + e * d;
  h.d0 = g;
  return h;
}

// Since l is 6.8e7 x L x C and o is 6.8e7, the centre is 1 / (2 pi sqrt(L C)): about 10.3 kHz at
// knob 1 (0.2 and 1.2e-9) and 356 Hz at knob 0 (2 and 1e-7). The halves differ only in n1 and d1,
// and exchanging a and h exchanges those, so a cut mirrors the boost.
AnalogSecondOrder midPeak(float freqKnob, float gainKnob, float qSwitch, bool cued) {
  const float a = cued ? 2060.0f : ((1.0f - gainKnob) * 0.98f + 0.01f) * 10000.0f;
  // A switch value of 1 lowers r from 6800 to 3567. That shrinks the terms common to n1 and d1, so
  // a full boost gets narrower and its peak rises from about 12.4 dB to 16.7 dB.
  const float r = 6800.0f - 3233.0f * qSwitch;
  const Step s = stepOf(1.0f - freqKnob, 6);
  const float u = s.u;
  float L = 2.0f, C = 1e-7f;
  // Each segment ends on the values the next one starts with, such as 2.42e-9 between cases 0 and
  // 1, so a knob sweep has no jumps. Keep that when editing a value. The default case is the end
  // stop and keeps the values set above.
  switch (s.i) {
    case 0: L = 0.2f, C = (1.2f + 1.22f * u) * 1e-9f; break;
    case 1: L = 0.2f, C = (2.42f + 2.28f * u) * 1e-9f; break;
    case 2: L = 0.2f, C = (4.7f + 7.5f * u) * 1e-9f; break;
    case 3: L = 0.2f + 0.25f * u, C = (12.2f + 9.8f * u) * 1e-9f; break;
    case 4: L = 0.45f + 0.65f * u, C = (22.0f + 25.0f * u) * 1e-9f; break;
    case 5: L = 1.1f + 0.9f * u, C = (47.0f + 53.0f * u) * 1e-9f; break;
    default: break;
  }
  const float g = 6800.0f * C, h = 10000.0f - a, l = g * L * 10000.0f, e = 1.5776e8f * C;
  const float m = g * a, o = 6.8e7f;
  AnalogSecondOrder p;
  if (!cued) {
    p.n2 = l;
    p.n1 = e * h + g * h * r + m * r + m * h;
    p.n0 = o;
  } else {
    p.n2 = 0.0f;
    // Equals n1 - d1 of the normal section; the other two terms cancel, so a cued mid is a pure
    // band-pass.
    p.n1 = (h - a) * e;
    p.n0 = 0.0f;
  }
  p.d2 = l;
  p.d1 = e * a + g * h * r + m * r + m * h;
  p.d0 = o;
  return p;
}

AnalogThirdOrder lowShelf(float freqKnob, float gainKnob, bool cued) {
  const float c = cued ? 10300.0f : ((1.0f - gainKnob) * 0.98f + 0.01f) * 50000.0f;
  const float g = 50000.0f - c;
  const Step s = stepOf(1.0f - freqKnob, 3);
  float C = 2e-7f;
  // C climbs through 15, 47, 100 and 200 nF as the frequency knob goes from 1 to 0, without jumps
  // at the segment borders.
  if (s.i == 0) C = (15.0f + 32.0f * s.u) * 1e-9f;
  else if (s.i == 1) C = (47.0f + 53.0f * s.u) * 1e-9f;
  else if (s.i == 2) C = (1.0f + s.u) * 1e-7f;
  // Double precision: the coefficients span twelve decades.
  const double Cd = C, cd = c, gd = g;
  const double h = 8.36256e11 * Cd, l = 1.3488e8 * Cd * cd * gd, m = 2.0232 * cd * gd;
  const double o = 263546080.0 * Cd;
  const double p0 = 1.3488e8 * gd + 8.36256e11;
  const double p1 = h * cd + l + h * gd + 263546080.0 + 30368.232 * gd + 24683.04 * cd + m;
  const double p2 = h * Cd * cd * gd + o * cd + 55051.273 * Cd * cd * gd + o * gd;
  const double p3 = o * Cd * cd * gd;
  const double q0 = 1.3488e8 * cd + 8.36256e11;
  const double q1 = (gd + cd) * h + l + 263546080.0 + 24683.04 * gd + 30368.232 * cd + m;
  double n[4] = {p0, p1, p2, p3};
  const double dd[4] = {q0, q1, p2, p3};
  if (cued)
    for (int k = 0; k < 4; ++k) n[k] -= dd[k];
  // Scaled by the denominator's constant term so float keeps the precision.
  AnalogThirdOrder t;
  t.num.set(static_cast<float>(n[3] / q0), static_cast<float>(n[2] / q0), static_cast<float>(n[1] / q0),
            static_cast<float>(n[0] / q0));
  t.den.set(static_cast<float>(dd[3] / q0), static_cast<float>(dd[2] / q0), static_cast<float>(dd[1] / q0), 1.0f);
  t.num.trimDegree();
  return t;
}

// With only an s^3 numerator the slope is 18 dB per octave and the passband gain is 1. The cubic
// and constant denominator terms meet at about 39 Hz for knob 0 and 356 Hz for knob 1.
AnalogThirdOrder highPass(float freqKnob) {
  const Step s = stepOf(1.0f - freqKnob, 3);
  float R = 10.0f, C = 1e-6f;
  const float u = s.u;
  if (s.i == 0) R = 1.3f + 1.7f * u, C = (0.1f + 0.12f * u) * 1e-6f;
  else if (s.i == 1) R = 3.0f + 4.0f * u, C = (0.22f + 0.25f * u) * 1e-6f;
  else if (s.i == 2) R = 7.0f + 3.0f * u, C = (0.47f + 0.53f * u) * 1e-6f;
  const float f = 6900.0f * C * C * R;
  AnalogThirdOrder t;
  t.num.set(f, 0.0f, 0.0f, 0.0f);
  t.den.set(f, 2.0f * C * R + 9.18e6f * C * C, 6900.0f * C, 1.0f);
  return t;
}

// Unity at DC, falling at 18 dB per octave. The cubic and constant denominator terms meet at about
// 6.9 kHz for knob 0 and 17.7 kHz for knob 1. C is not monotonic: it dips from 5.5 to 4.7 nF in
// the third segment while R keeps rising.
AnalogThirdOrder lowPass(float freqKnob) {
  const Step s = stepOf(1.0f - freqKnob, 4);
  float R = 0.2f, C = 6.8e-9f;
  const float u = s.u;
  if (s.i == 0) R = 0.05f + 0.03f * u, C = 3.3e-9f;
  else if (s.i == 1) R = 0.08f + 0.02f * u, C = (3.3f + 2.2f * u) * 1e-9f;
  else if (s.i == 2) R = 0.1f + 0.06f * u, C = (5.5f - 0.8f * u) * 1e-9f;
  else if (s.i == 3) R = 0.16f + 0.04f * u, C = (4.7f + 2.1f * u) * 1e-9f;
  // Divided through by 6900.
  AnalogThirdOrder t;
  t.num.set(1.0f);
  t.den.set(9.18e6f * C * C * R / 6900.0f, C * R, (1.836e7f * C + R) / 6900.0f, 1.0f);
  return t;
}

// Two ranges of -12 to +12 dB share one knob: up to 0.4 without the input stage, from 0.6 with it.
// Between them the gain is zero, so the channel is silent; 0.8 gives 0 dB with the stage running.
InputGain inputGain(float v) {
  if (v <= 0.4f) return {dbToGain(60.0f * v - 12.0f), false};
  if (v >= 0.6f) return {dbToGain(60.0f * (v - 0.6f) - 12.0f), true};
  return {0.0f, false};
}

}  // namespace console_eq

namespace {
// The tolerance is about eight float epsilons, which absorbs rounding from sums taken in a
// different order. Two zeros count as equal because the test is <=.
bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::fmax(std::fabs(a), std::fabs(b)); }

// A section whose numerator is its denominator is flat in the circuit; the matched design
// would leave a small ripple (its corrections treat the two halves differently), so such
// a section is made an exact pass-through.
void loadSecond(Biquad& b, float fs, const AnalogSecondOrder& h) {
  if (nearlyEqual(h.n2, h.d2) && nearlyEqual(h.n1, h.d1) && nearlyEqual(h.n0, h.d0)) {
    b.setIdentity();
    return;
  }
  b.setAnalogMatched(fs, h.n2, h.n1, h.n0, h.d2, h.d1, h.d0);
}

// Splits a third-order section over a biquad and a one-pole, so the two belong together: both must
// run on the signal, and the flat case must reset both.
void loadThird(Biquad& b, OnePole& p, const AnalogThirdOrder& t) {
  bool flat = t.num.count == t.den.count;
  for (int k = 0; flat && k < t.num.count; ++k) flat = nearlyEqual(t.num.c[k], t.den.c[k]);
  if (flat) {
    b.setIdentity();
    p.setIdentity();
    return;
  }
  b.setFromPolynomials(p, t.num, t.den, true);
}
}  // namespace

ConsoleEqEffect::ConsoleEqEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = kGroup}) {
  inShaper.configure(1, 1.2f, -1.2f, 0.7f, -0.7f);
  outShaper.configure(1, 1.4f, -1.4f, 0.7f, -0.7f);
  // Designs every filter from the default knob values, so coefficients exist before the host sets
  // a rate.
  setSampleRate(44100.0f, 2, 2);
}

// Clears signal history only; coefficients, knobs and gain targets stay as they are.
void ConsoleEqEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    low[ch].clearState(), mid1[ch].clearState(), mid2[ch].clearState(), high[ch].clearState();
    hpf[ch].clearState(), lpf[ch].clearState();
    lowFirst[ch].clearState(), highFirst[ch].clearState(), hpfFirst[ch].clearState();
    lpfFirst[ch].clearState();
  }
  for (int k = 0; k < 4; ++k) {
    stageLowpass[k].clearState();
    dcBlock[k].clearState();
    os[k].reset();
    delay[k].reset();
  }
}

// Both channels are designed even for mono input. The rate fields are written before the design
// calls because some filters, such as the 7.23 Hz high-pass, are set from their own sampleRate.
void ConsoleEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels >= 2 ? 2 : 1;
  sampleRate = fs;
  for (int ch = 0; ch < 2; ++ch) {
    for (Biquad* b : {&low[ch], &mid1[ch], &mid2[ch], &high[ch], &hpf[ch], &lpf[ch]}) b->sampleRate = fs;
    for (OnePole* p : {&lowFirst[ch], &highFirst[ch], &hpfFirst[ch], &lpfFirst[ch]}) p->sampleRate = fs;
  }
  for (int k = 0; k < 4; ++k) {
    dcBlock[k].sampleRate = fs;
    dcBlock[k].setHighpass(11.0f);
  }
  designHigh();
  designMid(1);
  designMid(2);
  designLow();
  designHighPass();
  designLowPass();
  designStages();
}

void ConsoleEqEffect::designHigh() {
  for (int ch = 0; ch < 2; ++ch) {
    highFirst[ch].setIdentity();
    // A cue overrides the mute, so a switched-off band can still be listened to on its own. The
    // other bands follow the same rule.
    if (muted[0] && cue != 4) high[ch].setIdentity();
    else loadSecond(high[ch], sampleRate, console_eq::highShelf(knob[0], knob[1], cue == 4));
  }
}

void ConsoleEqEffect::designMid(int band) {
  const int m = band - 1;
  // Cue numbers run against the band numbers: band 1 is cue 3 and band 2 is cue 2.
  const bool cued = cue == 3 - m;
  Biquad* s = band == 1 ? mid1 : mid2;
  for (int ch = 0; ch < 2; ++ch) {
    if (muted[band] && !cued) s[ch].setIdentity();
    else loadSecond(s[ch], sampleRate, console_eq::midPeak(knob[2 + m], knob[4 + m], knob[6 + m], cued));
  }
}

void ConsoleEqEffect::designLow() {
  const bool cued = cue == 1;
  for (int ch = 0; ch < 2; ++ch) {
    if (muted[3] && !cued) {
      low[ch].setIdentity();
      lowFirst[ch].setIdentity();
    } else {
      loadThird(low[ch], lowFirst[ch], console_eq::lowShelf(knob[8], knob[9], cued));
    }
  }
}

void ConsoleEqEffect::designHighPass() {
  for (int ch = 0; ch < 2; ++ch) {
    if (hpfOff) {
      hpf[ch].setIdentity();
      // Switching the high-pass off still leaves a gentle first-order cut at 7.23 Hz, unlike the
      // low-pass, which becomes a full pass-through.
      hpfFirst[ch].setHighpass(7.23f);
    } else {
      const AnalogThirdOrder t = console_eq::highPass(knob[10]);
      loadThird(hpf[ch], hpfFirst[ch], t);
    }
  }
}

void ConsoleEqEffect::designLowPass() {
  for (int ch = 0; ch < 2; ++ch) {
    if (lpfOff) {
      lpf[ch].setIdentity();
      lpfFirst[ch].setIdentity();
    } else {
      const AnalogThirdOrder t = console_eq::lowPass(knob[11]);
      loadThird(lpf[ch], lpfFirst[ch], t);
    }
  }
}

void ConsoleEqEffect::designStages() {
  for (int k = 0; k < 4; ++k) {
    // With oversampling this filter ticks twice per output sample, so it must be designed for the
    // doubled rate.
    stageLowpass[k].sampleRate = oversampling ? 2.0f * sampleRate : sampleRate;
    stageLowpass[k].setLowpass(oversampling ? 6500.0f : 5000.0f, 1.42f);
  }
}

int32_t ConsoleEqEffect::getInfo(DspEffectInfo* info) {
  // The latency follows the oversampling; the descriptor itself is left alone, since
  // the engine may ask from another thread.
  DspDescriptor d = descriptor;
  d.latency = oversampling ? kOversampledLatency : 0;
  return dspFillInfo(info, d);
}

float ConsoleEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  // A conversion request returns the normalised value without touching any state.
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value;
  // Knob rows in table order: row -> knob slot.
  switch (index) {
    case kGain: {
      const console_eq::InputGain g = console_eq::inputGain(v);
      gainLevel = g.gain;
      inputStageOn = g.stageOn;
      // The polarity sign is part of the glide target, so gain and phase both have to rebuild it
      // from gainLevel and gainSign.
      inGain.target = gainLevel * gainSign;
      break;
    }
    case kHighFreq: knob[0] = v; designHigh(); break;
    case kHighGain: knob[1] = v; designHigh(); break;
    case kHighPower: muted[0] = v < 0.5f; designHigh(); break;
    // The literals 4 to 7 in these four lines are kMid1Freq to kMid1Power; inserting a row ahead
    // of them breaks the choice between the mids.
    case kMid1Freq: case kMid2Freq: knob[index == 4 ? 2 : 3] = v; designMid(index == 4 ? 1 : 2); break;
    case kMid1Gain: case kMid2Gain: knob[index == 5 ? 4 : 5] = v; designMid(index == 5 ? 1 : 2); break;
    case kMid1Q: case kMid2Q: knob[index == 6 ? 6 : 7] = v; designMid(index == 6 ? 1 : 2); break;
    case kMid1Power: case kMid2Power: muted[index == 7 ? 1 : 2] = v < 0.5f; designMid(index == 7 ? 1 : 2); break;
    case kLowFreq: knob[8] = v; designLow(); break;
    case kLowGain: knob[9] = v; designLow(); break;
    case kLowPower: muted[3] = v < 0.5f; designLow(); break;
    case kHPFFreq: knob[10] = v; designHighPass(); break;
    case kHPFMute: hpfOff = v > 0.5f; designHighPass(); break;
    case kLPFFreq: knob[11] = v; designLowPass(); break;
    case kLPFMute: lpfOff = v > 0.5f; designLowPass(); break;
    case kCue:
      // The cue changes both the numerator and the mute rule of each band, so all four are
      // redesigned. The high-pass and low-pass do not depend on it.
      cue = choiceOf(v);
      designHigh();
      designMid(1);
      designMid(2);
      designLow();
      break;
    case kPhase:
      gainSign = v >= 0.5f ? -1.0f : 1.0f;
      inGain.target = gainLevel * gainSign;
      break;
    case kEQPower: eqOff = v < 0.5f; break;
    case kLevel: outLevel.target = dbToGain(v); break;
    case kOversampling:
      // Acts only on a real change, so repeating the same value does not wipe the oversampler and
      // delay history in mid-signal.
      if (oversampling != (v > 0.5f)) {
        oversampling = v > 0.5f;
        for (int k = 0; k < 4; ++k) {
          os[k].reset();
          delay[k].reset();
        }
        designStages();
      }
      break;
    default: break;
  }
  return p.normalised;
}

void ConsoleEqEffect::inputStage(int ch, float* x) {
  Biquad& lp = stageLowpass[ch];
  if (inputStageOn) {
    if (!oversampling) {
      for (int i = 0; i < kFrameSize; ++i) {
        const float y = inShaper.shape(x[i]);
        const float l = lp.tick(y);
        // Squaring the low-passed signal adds even harmonics and a DC offset; l = 0.5 adds 0.05.
        // The DC blocker below removes the offset.
        x[i] = y + 0.2f * l * l;
      }
    } else {
      float up[2 * kFrameSize];
      upsample2x(os[ch].upHistory, up, x, kFrameSize);
      for (int i = 0; i < 2 * kFrameSize; ++i) {
        const float y = inShaper.shape(up[i]);
        const float l = lp.tick(y);
        up[i] = y + 0.2f * l * l;
      }
      os[ch].down.filter(x, up);
    }
    flushTiny(lp);
  } else if (oversampling) {
    // Without the shaper there is nothing to oversample, but the signal still needs the stage's
    // delay to keep the total latency constant.
    delay[ch].process(x, kFrameSize);
  }
  OnePole& dc = dcBlock[ch];
  for (int i = 0; i < kFrameSize; ++i) x[i] = dc.tick(x[i]);
  flushTiny(dc);
}

// Uses slots 2 and 3 of the filter, oversampler, delay and DC blocker arrays; inputStage uses 0
// and 1.
void ConsoleEqEffect::outputStage(int ch, float* x) {
  Biquad& lp = stageLowpass[2 + ch];
  if (!oversampling) {
    for (int i = 0; i < kFrameSize; ++i) {
      const float y = outShaper.shape(x[i]);
      const float l = lp.tick(y);
      x[i] = y + 0.2f * l * l;
    }
  } else {
    float up[2 * kFrameSize];
    float s[kFrameSize];
    upsample2x(os[2 + ch].upHistory, up, x, kFrameSize);
    for (int i = 0; i < 2 * kFrameSize; ++i) {
      // Here only the squared term is computed at the double rate, with the low-pass ahead of the
      // shaper. The main signal goes through the plain delay instead, so that it lines up with the
      // filtered term when they are added.
      const float y = outShaper.shape(lp.tick(up[i]));
      up[i] = y * y;
    }
    os[2 + ch].down.filter(s, up);
    delay[2 + ch].process(x, kFrameSize);
    for (int i = 0; i < kFrameSize; ++i) x[i] += 0.2f * s[i];
  }
  flushTiny(lp);
  OnePole& dc = dcBlock[2 + ch];
  for (int i = 0; i < kFrameSize; ++i) x[i] = dc.tick(x[i]);
  flushTiny(dc);
}

// The bands were designed as numerator minus denominator for the cue, so x is replaced by what the
// band contributes. Saturation stages and the high-pass and low-pass are skipped.
void ConsoleEqEffect::runCued(int ch, float* x) {
  switch (cue) {
    case 1:
      low[ch].processInPlace(x);
      lowFirst[ch].processInPlace(x);
      flushTiny(low[ch]);
      flushTiny(lowFirst[ch]);
      break;
    case 2: mid2[ch].processInPlace(x); flushTiny(mid2[ch]); break;
    case 3: mid1[ch].processInPlace(x); flushTiny(mid1[ch]); break;
    default:
      high[ch].processInPlace(x);
      highFirst[ch].processInPlace(x);
      flushTiny(high[ch]);
      break;
  }
}

void ConsoleEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // The glides advance once per block, outside the channel loop, so both channels get the same
  // gain and the glides keep moving while the effect is off.
  const float g = inGain.step();
  const float lv = outLevel.step();
  for (int ch = 0; ch < channels; ++ch) {
    float* x = out[ch].data;
    if (!power) {
      if (oversampling) {
        // Equal-latency pass-through while the effect is off.
        std::memcpy(x, in[ch].data, sizeof(float) * kFrameSize);
        // Two delays in series stand in for the input and output stages, matching the latency
        // getInfo reports.
        delay[ch].process(x, kFrameSize);
        delay[2 + ch].process(x, kFrameSize);
      } else {
        std::memcpy(x, in[ch].data, sizeof(float) * kFrameSize);
      }
      continue;
    }
    for (int i = 0; i < kFrameSize; ++i) x[i] = in[ch].data[i] * g;
    // With the EQ switched off the cue is ignored too, and the signal still runs through both
    // stages.
    if (cue != 0 && !eqOff) {
      runCued(ch, x);
    } else {
      inputStage(ch, x);
      if (!eqOff) {
        low[ch].processInPlace(x);
        lowFirst[ch].processInPlace(x);
        mid1[ch].processInPlace(x);
        mid2[ch].processInPlace(x);
        high[ch].processInPlace(x);
        highFirst[ch].processInPlace(x);
        for (Biquad* b : {&low[ch], &mid1[ch], &mid2[ch], &high[ch]}) flushTiny(*b);
        flushTiny(lowFirst[ch]);
      }
      outputStage(ch, x);
      // The high-pass and low-pass follow the output stage, so they also filter the harmonics it
      // adds. The stages are nonlinear, so moving the filters changes the sound.
      if (!eqOff) {
        hpfFirst[ch].processInPlace(x);
        hpf[ch].processInPlace(x);
        lpfFirst[ch].processInPlace(x);
        lpf[ch].processInPlace(x);
        flushTiny(hpfFirst[ch]);
        flushTiny(hpf[ch]);
        flushTiny(lpfFirst[ch]);
        flushTiny(lpf[ch]);
      }
    }
    for (int i = 0; i < kFrameSize; ++i) x[i] *= lv;
  }
}

float Neve1084EqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    // Scaling to 0 .. 0.4 keeps to the range of inputGain without the input stage, and its -12 to
    // +12 dB matches this row: 0 dB is normalised 0.5, becomes 0.2 and gives 0 dB.
    case kGain: eq.setParameter(0, p.normalised * 0.4f, 0); break;
    // The inner rows expect 0 .. 1, so -15 .. 15 dB is passed in normalised form; 0 dB becomes
    // 0.5, the flat position.
    case kHighGain: case kMid1Gain: case kLowGain: eq.setParameter(index, p.normalised, 0); break;
    // These rows are accepted but not forwarded, so the inner mid 2 stays at its initial gain of
    // 0.5, which is flat.
    case kMid2Freq: case kMid2Gain: case kMid2Q: case kMid2Enable: break;
    // Index 22 is kThreshold here and kLevel in the inner effect, so Threshold sets the output
    // level in dB. The inner oversampling row, 23, has no counterpart and stays off.
    default: eq.setParameter(index, p.value, 0); break;
  }
  return p.normalised;
}

DspEffect* createConsoleEqEffect() { return new ConsoleEqEffect(); }
DspEffect* createNeve1084EqEffect() { return new Neve1084EqEffect(); }
