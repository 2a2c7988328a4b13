/*
 * Equalises audio with filters derived from circuit values: each switch step picks components from
 * the tables, the w495b functions turn them into analog transfer functions, and loadAnalogSection
 * or loadFirst turns those into digital coefficients. setParameter stores a step and redesigns
 * just the section it affects, in both channels, while setSampleRate gives every filter the new
 * rate before it redesigns them all. process works in place on the output block: input network,
 * low, mid and high bands, input gain, a squaring stage, output level, then the low-pass and
 * high-pass filters.
 */
#include "effects/eq_dynamics/w495b_eq.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc W495bEqEffect::kParams[] = {
    {kScaleChoice, 0, 2, 1, "High Freq", nullptr}, {kScaleChoice, 0, 10, 5, "High Gain", nullptr},
    {kScaleChoice, 0, 10, 5, "Mid Freq", nullptr}, {kScaleChoice, 0, 10, 5, "Mid Gain", nullptr},
    {kScaleChoice, 0, 2, 1, "Mid Q", nullptr},     {kScaleChoice, 0, 2, 1, "Low Freq", nullptr},
    {kScaleChoice, 0, 10, 5, "Low Gain", nullptr}, {kScaleChoice, 0, 3, 0, "HPF", nullptr},
    {kScaleChoice, 0, 4, 0, "LPF", nullptr},       {kScaleLinear, -10, 10, 0, "In Gain", "dB"},
    {kScaleLinear, -10, 10, 0, "Out Level", "dB"}, {kScaleChoice, 0, 1, 0, "Oversampling", nullptr},
};
static_assert(dspRowCountIs(W495bEqEffect::kParams, W495bEqEffect::kRowCount));

namespace w495b {

namespace {
int clampStep(int v, int hi) { return std::clamp(v, 0, hi); }

// The section is (a s^2 + b s + c) / (d s^2 + e s + f), highest power first; the order tells the
// loader which filter form to use.
AnalogSection second(double a, double b, double c, double d, double e, double f) {
  AnalogSection s;
  s.order = 2;
  s.n2 = a, s.n1 = b, s.n0 = c, s.d2 = d, s.d1 = e, s.d0 = f;
  return s;
}
AnalogSection first(double n1, double n0, double d1, double d0) {
  AnalogSection s;
  s.order = 1;
  s.n1 = n1, s.n0 = n0, s.d1 = d1, s.d0 = d0;
  return s;
}

// Gain steps 0 .. 10 of the low shelf: the two legs (d, c) of its boost/cut pot.
constexpr double kLowLegs[11][2] = {{1e6, 6490},   {1e6, 14700},  {1e6, 24300},  {1e6, 37400},
                                    {1e6, 68100},  {1e6, 1e6},    {68100, 1e6},  {37400, 1e6},
                                    {24300, 1e6},  {14700, 1e6},  {6490, 1e6}};
constexpr double kLowCaps[3] = {1.17e-7, 7.8e-8, 4.7e-8};
constexpr double kMidQ[3] = {820, 2200, 1e6};
constexpr double kMidFreq[11] = {90909, 63758, 45346, 32000, 23000, 16200, 11500, 8060, 5620, 3830, 2870};
// The values mirror around step 5, so a cut is the exact inverse of the boost the same distance
// away.
constexpr double kMidGain[11] = {2210, 3010, 4640, 7500, 17800, 0, 17800, 7500, 4640, 3010, 2210};
constexpr double kHighCaps[3][2] = {{4.7e-8, 4.7e-9}, {3.3e-8, 3.3e-9}, {2.35e-8, 2.35e-9}};
// Boosts are indexed by gain - 6 and cuts by gain itself; the two legs of each pair add up to
// 2570.
constexpr double kHighBoost[5][2] = {{560, 2010}, {1030, 1540}, {1390, 1180}, {1820, 750}, {2570, 0}};
constexpr double kHighCut[5][2] = {{0, 2570}, {750, 1820}, {1180, 1390}, {1540, 1030}, {2010, 560}};
// The first two values of a row serve the second-order section and the third the first-order one.
constexpr double kHpf[3][3] = {{18400, 4620, 9300}, {11600, 3020, 6000}, {9200, 2400, 4700}};
constexpr double kLpf[5] = {6160, 4360, 3160, 2480, 680};
}  // namespace

// Has unity gain at DC and settles at 1.2139 / 1.5580 = 0.78, about -2.2 dB, at high frequencies.
AnalogSection inputNetwork() { return first(1.21393105e-5, 1.0, 1.5580206e-5, 1.0); }

AnalogSection low(int freq, int gain) {
  const double C = kLowCaps[clampStep(freq, 2)];
  const double d = kLowLegs[clampStep(gain, 10)][0], c = kLowLegs[clampStep(gain, 10)][1];
  const double e = 6.724e9 * C * C * c, f = 164000.0 * C * c;
  // The constant terms set the gain at DC, (d + 82000) c / ((c + 82220) d): step 0 gives about
  // 0.079 (-22 dB), step 5 nearly 1 and step 10 about 12.6 (+22 dB).
  return second(e * d, 6.724e9 * C * c + f * d, (d + 82000.0) * c, (1.47928e12 * C * C + e) * d,
                (6.76008e9 * C + f) * d, (c + 82220.0) * d);
}

AnalogSection mid(int freq, int gain, int q) {
  gain = clampStep(gain, 10);
  // Step 5 must leave early: with t = 0, h vanishes and l would stand alone in the numerator,
  // which is far from flat.
  if (gain == 5) return AnalogSection{};
  const double b = kMidQ[clampStep(q, 2)], c = kMidFreq[clampStep(freq, 10)], t = kMidGain[gain];
  const double e = 0.007188885 * b * c * c, f = 0.007188885 * c * c, g = 1.52955e-6 * b * c * c;
  const double h = 305.91 * b * c * t, l = 1479654.0 * b * c;
  const double r = f * t + e + g * t, o = 7.188885e13 * (t + b) + 1.52955e10 * b * t;
  // r and o are the same above and below, so the gain is 1 far from the centre and (l + h) / h at
  // it. Step 10 gives 1 + 4836.9 / 2210 = 3.19, about +10 dB; the cut swaps the two middle terms.
  if (gain > 5) return second(r, l + h, o, r, h, o);
  return second(r, h, o, r, l + h, o);
}

AnalogSection high(int freq, int gain) {
  gain = clampStep(gain, 10);
  if (gain == 5) return AnalogSection{};
  freq = clampStep(freq, 2);
  const double f = kHighCaps[freq][0], e = kHighCaps[freq][1];
  if (gain > 5) {
    const double l = kHighBoost[gain - 6][0], h = kHighBoost[gain - 6][1];
    const double F = 2570.0 * f;
    const double o = l * e * h + 2570.0 * e * l + F * h, r = h + 2570.0;
    // At step 10 h is 0 and the s^2 terms vanish, leaving a true first-order shelf. It rises to 1
    // + f / e = 11, about +20.8 dB.
    if (gain == 10) return first(F * l + o, r, o, r);
    // Lifts the middle term by 1.5 dB for steps 6 and 7 at the third frequency, without touching
    // the gain at DC or far above the band.
    const double m = freq == 2 && gain <= 7 ? std::pow(10.0, 0.075) : 1.0;
    return second(F * e * l * h, (F * l + o) * m, r, F * e * l * h, o, r);
  }
  const double l = kHighCut[gain][0], h = kHighCut[gain][1];
  // High frequencies fall to l / 2570: step 4 gives 2010 / 2570 = 0.78, about -2.1 dB, and step 0,
  // where l is 0, becomes a plain low-pass.
  return first(2570.0 * f * l, l + 2570.0, 2570.0 * f * (l + h), l + 2570.0);
}

AnalogSection highPassSecond(int step) {
  // Steps count from 1 here; step 0 is handled by designHighPass and never gets this far.
  const double* v = kHpf[std::clamp(step, 1, 3) - 1];
  const double d = v[0], c = v[1];
  // Step 1 has its corner at sqrt(1000 / a) / 2 pi, about 40 Hz. The first-order section of the
  // same step sits there too, so together they fall at third order.
  const double a = 1.849e-10 * c * d;
  return second(a, 0.0, 0.0, a, 8.6e-4 * c, 1000.0);
}

AnalogSection highPassFirst(int step) {
  const double b = kHpf[std::clamp(step, 1, 3) - 1][2];
  return first(4.3e-7 * b, 0.0, 4.3e-7 * b, 1.0);
}

AnalogSection lowPassSecond(int step) {
  // The corner moves inversely with x, from about 6.2 kHz at step 0 to about 57 kHz at step 4;
  // lowPassFirst uses the same value and lands close by.
  const double x = kLpf[clampStep(step, 4)];
  return second(0.0, 0.0, 1000.0, 1.71396e-14 * x * x, 4.14e-6 * x, 1000.0);
}

AnalogSection lowPassFirst(int step) { return first(0.0, 1.0, 4.13e-9 * kLpf[clampStep(step, 4)], 1.0); }

}  // namespace w495b

void loadAnalogSection(Biquad& b, const AnalogSection& s, bool plain) {
  const auto f = [](double v) { return static_cast<float>(v); };
  if (s.order == 2) {
    if (plain)
      b.setAnalog(f(s.n2), f(s.n1), f(s.n0), f(s.d2), f(s.d1), f(s.d0));
    else
      b.setAnalogMatched(b.sampleRate, f(s.n2), f(s.n1), f(s.n0), f(s.d2), f(s.d1), f(s.d0));
  } else if (s.order == 1) {
    // A one-pole filter does the design and its coefficients are copied over. The second-order
    // ones must then be cleared, or those of an earlier design would stay active.
    OnePole p;
    p.sampleRate = b.sampleRate;
    p.setAnalogMatched(f(s.n1), f(s.n0), f(s.d1), f(s.d0));
    b.b0 = p.b0, b.b1 = p.b1, b.a1 = p.a1;
    b.b2 = b.a2 = 0.0f;
  } else {
    // Any order other than 1 or 2 turns the filter into a pass-through.
    b.setIdentity();
  }
}

namespace {
void loadFirst(OnePole& p, const AnalogSection& s) {
  p.setAnalogMatched(static_cast<float>(s.n1), static_cast<float>(s.n0), static_cast<float>(s.d1),
                     static_cast<float>(s.d0));
}
}  // namespace

W495bEqEffect::W495bEqEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = kGroup}) {
  setSampleRate(44100.0f, 2, 2);
}

void W495bEqEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    for (Biquad* b : {&low[ch], &mid[ch], &high[ch], &hpf[ch], &lpf[ch]}) b->clearState();
    for (OnePole* p : {&inputNet[ch], &dcBlock[ch], &hpfFirst[ch], &lpfFirst[ch]}) p->clearState();
    stages[ch].reset();
  }
}

void W495bEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels >= 2 ? 2 : 1;
  sampleRate = fs;
  for (int ch = 0; ch < 2; ++ch) {
    // The rate has to be in place before any design below, since the loaders and setHighpass read
    // it from the filter itself.
    for (Biquad* b : {&low[ch], &mid[ch], &high[ch], &hpf[ch], &lpf[ch]}) b->sampleRate = fs;
    for (OnePole* p : {&inputNet[ch], &dcBlock[ch], &hpfFirst[ch], &lpfFirst[ch]}) p->sampleRate = fs;
    loadFirst(inputNet[ch], w495b::inputNetwork());
    // This blocker serves the squaring stage, not the main signal path.
    dcBlock[ch].setHighpass(30.0f);
  }
  designLow();
  designMid();
  designHigh();
  designHighPass();
  designLowPass();
  designStage();
}

void W495bEqEffect::designLow() {
  // The low band is the one section loaded by the plain transform; the others use the matched one.
  for (Biquad& b : low) loadAnalogSection(b, w495b::low(lowFreq, lowGain), true);
}

void W495bEqEffect::designMid() {
  for (Biquad& b : mid) loadAnalogSection(b, w495b::mid(midFreq, midGain, midQ));
}

void W495bEqEffect::designHigh() {
  for (Biquad& b : high) loadAnalogSection(b, w495b::high(highFreq, highGain));
}

void W495bEqEffect::designHighPass() {
  for (int ch = 0; ch < 2; ++ch) {
    if (hpfStep == 0) {
      hpf[ch].setIdentity();
      // With the filter switched off the first-order part still runs at 7.23 Hz, so DC stays
      // blocked.
      hpfFirst[ch].setHighpass(7.23f);
    } else {
      loadAnalogSection(hpf[ch], w495b::highPassSecond(hpfStep));
      loadFirst(hpfFirst[ch], w495b::highPassFirst(hpfStep));
    }
  }
}

void W495bEqEffect::designLowPass() {
  for (int ch = 0; ch < 2; ++ch) {
    loadAnalogSection(lpf[ch], w495b::lowPassSecond(lpfStep));
    loadFirst(lpfFirst[ch], w495b::lowPassFirst(lpfStep));
  }
}

void W495bEqEffect::designStage() {
  for (SideTermStage& s : stages) s.design(sampleRate, oversampling, kStageHz, kOversampledStageHz);
}

int32_t W495bEqEffect::getInfo(DspEffectInfo* info) {
  // The latency follows the oversampling; the descriptor itself is left alone, since
  // the engine may ask from another thread.
  DspDescriptor d = descriptor;
  d.latency = oversampling ? kOversampledLatency : 0;
  return dspFillInfo(info, d);
}

float W495bEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  // Worked out for every row but used just by the switches; the two gain rows read p.value.
  const int32_t step = choiceOf(p.value);
  switch (index) {
    case kHighFreq: highFreq = step; designHigh(); break;
    case kHighGain: highGain = step; designHigh(); break;
    case kMidFreq2: midFreq = step; designMid(); break;
    case kMidGain2: midGain = step; designMid(); break;
    case kMidQ2: midQ = step; designMid(); break;
    case kLowFreq: lowFreq = step; designLow(); break;
    case kLowGain: lowGain = step; designLow(); break;
    case kHPF: hpfStep = step; designHighPass(); break;
    case kLPF: lpfStep = step; designLowPass(); break;
    // Sets just the target; process moves the gain towards it frame by frame.
    case kInGain: inGain.target = dbToGain(p.value); break;
    case kOutLevel: outLevel.target = dbToGain(p.value); break;
    case kOversampling:
      switchOversampling(oversampling, p.value, stages, 2, sampleRate, kStageHz, kOversampledStageHz);
      break;
    default: break;
  }
  return p.normalised;
}

// x += 0.2 x the DC-blocked square of the stage low-pass.
void W495bEqEffect::stage(int ch, float* x) {
  float s[kFrameSize];
  stages[ch].term(x, s, oversampling, [](float l) { return l * l; });
  flushTiny(stages[ch].lowpass);
  OnePole& dc = dcBlock[ch];
  // Squaring a sine of amplitude 1 gives 0.5 minus half its second harmonic. The blocker takes out
  // the constant 0.5, and the factor 0.2 leaves the harmonic at 0.1.
  for (int i = 0; i < kFrameSize; ++i) x[i] += 0.2f * dc.tick(s[i]);
  flushTiny(dc);
}

void W495bEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // The fixed factors are about -1 dB here and +1 dB on the output, so they cancel for the direct
  // signal and just ease the drive into the squaring stage. Both smoothers advance even with the
  // power off.
  const float g = inGain.step() * 0.892f;
  const float lv = outLevel.step() * 1.122f;
  for (int ch = 0; ch < channels; ++ch) {
    float* x = out[ch].data;
    std::memcpy(x, in[ch].data, sizeof(float) * kFrameSize);
    if (!power) {
      if (oversampling) stages[ch].delay.process(x, kFrameSize);  // equal-latency pass-through
      // The filters are skipped, so they keep the state they had when the power went off.
      continue;
    }
    inputNet[ch].processInPlace(x);
    low[ch].processInPlace(x);
    mid[ch].processInPlace(x);
    high[ch].processInPlace(x);
    // Has to come before the stage, where the gain sets the amount of colour: doubling it doubles
    // the signal but quadruples the squared term.
    for (int i = 0; i < kFrameSize; ++i) x[i] *= g;
    stage(ch, x);
    for (int i = 0; i < kFrameSize; ++i) x[i] *= lv;
    // Running after the stage, the low-pass also trims the harmonics made there.
    lpfFirst[ch].processInPlace(x);
    lpf[ch].processInPlace(x);
    hpfFirst[ch].processInPlace(x);
    hpf[ch].processInPlace(x);
    for (Biquad* b : {&low[ch], &mid[ch], &high[ch], &lpf[ch], &hpf[ch]}) flushTiny(*b);
    // dcBlock is missing from this list because stage() has already flushed it, along with the
    // low-pass of the stage.
    for (OnePole* p : {&inputNet[ch], &lpfFirst[ch], &hpfFirst[ch]}) flushTiny(*p);
  }
}

DspEffect* createW495bEqEffect() { return new W495bEqEffect(); }
