/*
 * Simulates a valve amplifier in 16-sample blocks, along with the graphic equaliser and gate it
 * embeds, which also work as effects of their own. The current voicing object turns control values
 * into filter sections, tube curves and gains held in the amp effect; commit then copies the
 * sections into the cascades that process runs. Sections fall into fixed index ranges before,
 * between and after the two tube stages, and the middle range runs at twice the sample rate. A
 * voicing's setup must run before its setters, and commit must follow a section change before
 * process can hear it.
 */
#include "effects/amp_drive/tube_amp.h"

#include <algorithm>
#include <cmath>

#include "effects/amp_drive/amp_voicing_polynomials.h"
#include "dsp/tone_stack.h"
#include "dsp/triode_stage.h"

using amp::lin;
using amp::setAnalogScaled;
using amp::log30;

namespace {
// Channel loops index two-entry banks with this count, so 0 becomes 1 and 6 becomes 2.
int32_t clampChannels(int32_t c) { return std::clamp(c, 1, 2); }
}  // namespace

// ---------------------------------------------------------------- graphic equaliser

const DspParamDesc ModelGraphicEqEffect::kParams[] = {
    {kScaleChoice, 0, 2, 0, "Model", nullptr},  {kScaleLinear, -15, 15, 0, "Level", "dB"},
    {kScaleLinear, -15, 15, 0, "Band0", "dB"},  {kScaleLinear, -15, 15, 0, "Band1", "dB"},
    {kScaleLinear, -15, 15, 0, "Band2", "dB"},  {kScaleLinear, -15, 15, 0, "Band3", "dB"},
    {kScaleLinear, -15, 15, 0, "Band4", "dB"},  {kScaleLinear, -15, 15, 0, "Band5", "dB"},
    {kScaleLinear, -15, 15, 0, "Band6", "dB"},  {kScaleLinear, -15, 15, 0, "Band7", "dB"},
    {kScaleLinear, -15, 15, 0, "Band8", "dB"},  {kScaleLinear, -15, 15, 0, "Band9", "dB"},
    {kScaleLinear, -15, 15, 0, "Band10", "dB"}, {kScaleLinear, -15, 15, 0, "Band11", "dB"},
    {kScaleLinear, -15, 15, 0, "Band12", "dB"}, {kScaleLinear, -15, 15, 0, "Band13", "dB"},
    {kScaleLinear, -15, 15, 0, "Band14", "dB"}, {kScaleLinear, -15, 15, 0, "Band15", "dB"},
};
// setParameter finds a band as index - 2, so the order and length of this table matter; a length
// that disagrees with kRowCount stops the build.
static_assert(dspRowCountIs(ModelGraphicEqEffect::kParams, ModelGraphicEqEffect::kRowCount));

namespace {
// Model 0: series L-C bands on a 50 k pot.
constexpr float kEq0R1[5] = {470, 470, 470, 1000, 1000};
// Together with kEq0C1 this sets a band's centre at 1 / (2 pi sqrt(L C1)): 1 H with 3.3 uF gives
// about 88 Hz for band 0, and 0.033 H with 33 nF about 4.8 kHz for band 4.
constexpr float kEq0L[5] = {1.0f, 0.39f, 0.22f, 0.068f, 0.033f};
constexpr float kEq0C1[5] = {3.3e-6f, 4.7e-7f, 2.2e-7f, 1.5e-7f, 3.3e-8f};
// Models 1 and 2: R-C bands on a 10 k pot; band 6 is first order (no C1).
constexpr float kEqR[2][7] = {{100000, 47000, 100000, 100000, 82000, 82000, 820},
                              {100000, 100000, 100000, 82000, 100000, 82000, 820}};
// Row 0 belongs to model 1 and row 1 to model 2, because designBand indexes with model - 1. The
// zero in the last column never enters a coefficient, since band 6 takes the first-order branch.
constexpr float kEqC1[2][7] = {{1.5e-6f, 6.8e-7f, 3.3e-7f, 1.5e-7f, 1e-7f, 3.9e-8f, 0.0f},
                               {3.3e-6f, 1.5e-6f, 2.6e-7f, 2.2e-7f, 1.5e-7f, 8.2e-8f, 0.0f}};
constexpr float kEqC2[2][7] = {{5.6e-8f, 3.3e-8f, 1.5e-8f, 8.2e-9f, 3.9e-9f, 2.2e-9f, 4.7e-8f},
                               {8.2e-8f, 3.3e-8f, 1.9e-8f, 1.7e-8f, 8.2e-9f, 6.8e-10f, 4.7e-8f}};

// Bends a slider value from 0 to 1 into a wiper position that is symmetric about 0.5. An exponent
// below 1 makes the wiper move fastest near the centre: with p = 0.35, v = 0.75 gives about 0.89.
// The factor 0.98 keeps the wiper just off both ends, so v = 1 gives about 0.9965 and v = 0 about
// 0.0035.
float potPosition(float v, float p) {
  const float u = std::pow(0.98f * std::fabs(2.0f * v - 1.0f), p);
  return v > 0.5f ? (1.0f + u) / 2.0f : (1.0f - u) / 2.0f;
}
}  // namespace

// 0.5 is the normalised form of 0 dB on the -15 to 15 rows, so the equaliser starts flat.
ModelGraphicEqEffect::ModelGraphicEqEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 5}) {
  for (float& v : values) v = 0.5f;
  for (int b = 0; b < bandCount; ++b) designBand(b);
}

// Recomputes one band from its stored slider value for the current model. Its transfer function is
// only what the band adds to the dry signal, so a positive numerator boosts and a negative one
// cuts. Bands beyond bandCount are ignored, though their values stay stored.
void ModelGraphicEqEffect::designBand(int a) {
  if (a < 0 || a >= bandCount) return;
  Biquad& s = bands[0][a];
  const double v = values[a];
  if (model == 0) {
    const double b = 50000.0 * potPosition(static_cast<float>(v), 0.35f);
    const double C1 = kEq0C1[a], L = kEq0L[a], R1 = kEq0R1[a];
    // Coefficients run from s squared down to the constant, numerator first. At the centre b is
    // 25000 and the numerator vanishes, so the band adds nothing. For band 0 at full boost b is
    // about 49824 and the gain at resonance about 4.99; with the dry signal that makes 5.99, or
    // 15.5 dB. Full cut gives about -0.83, leaving 0.17, or -15.5 dB.
    s.setAnalog(0.0f, static_cast<float>(C1 * 3300.0 * (b - (50000.0 - b))), 0.0f,
                static_cast<float>(C1 * 50000.0 * L),
                static_cast<float>(C1 * (50000.0 - b) * (b + 3300.0) + R1 * 50000.0 * C1), 50000.0f);
  } else {
    const int m = model - 1;
    // b and g are the two halves of the 10 k pot, and h is b plus its 3300 ohm series resistor.
    const double b = 10000.0 * potPosition(static_cast<float>(v), 0.6f), g = 10000.0 - b, h = b + 3300.0;
    const double R = kEqR[m][a], C1 = kEqC1[m][a], C2 = kEqC2[m][a];
    if (a < 6) {
      const double Bn = 3300.0 * (b - g);
      // The numerator is again zero at the centre through Bn. In the s squared term g * h stays
      // below about 4.5e7 while R * 10000 is at least 4.7e8, so moving the slider barely shifts
      // the band's frequency.
      s.setAnalog(static_cast<float>(330.0 * Bn * C1 * C2), static_cast<float>(Bn * C1), 0.0f,
                  static_cast<float>(330.0 * C1 * g * C2 * h + 330.0 * C2 * C1 * R * 10000.0),
                  static_cast<float>(330.0 * 10000.0 * (C2 + C1) + C1 * g * h), 10000.0f);
    } else {
      // With no constant term in the numerator this band passes no DC and acts as a treble shelf
      // once added to the dry signal.
      s.setFirstOrder(static_cast<float>(C2 * 3300.0 * (b - g)), 0.0f,
                      static_cast<float>(C2 * g * h + C2 * R * 10000.0), 10000.0f);
    }
  }
  // Both channels share one design but keep separate histories, so only the coefficients and rate
  // are copied.
  bands[1][a].copyCoefficients(s);
  bands[1][a].sampleRate = s.sampleRate;
}

// Clears the filter histories of all bands, including those the current model doesn't use;
// coefficients and slider values stay.
void ModelGraphicEqEffect::reset() {
  for (auto& ch : bands)
    for (Biquad& b : ch) b.clearState();
}

void ModelGraphicEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  // Taken before the early return, so a change of channel count alone still counts. It needs no
  // redesign because both channels already hold the same coefficients.
  channels = clampChannels(inChannels);
  // Written as a negated comparison so that NaN is rejected along with zero and negative rates.
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  // The new rate must reach the sections before designBand runs, because the design works through
  // the section's own rate.
  for (auto& ch : bands)
    for (Biquad& b : ch) b.sampleRate = fs;
  for (int b = 0; b < bandCount; ++b) designBand(b);
}

// Returns the normalised value in every case; with convertOnly set it does just the conversion and
// leaves the effect untouched.
float ModelGraphicEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  if (index == 0) {
    const int32_t m = static_cast<int32_t>(p.value);
    if (m != model) {
      model = m;
      bandCount = m == 0 ? 5 : 7;
      // Slider values outlive a model change. A value stored for band 5 or 6 while five bands were
      // active takes effect here when the count becomes 7.
      for (int b = 0; b < bandCount; ++b) designBand(b);
    }
  } else if (index == 1) {
    // Decibels become a linear factor: 15 dB gives about 5.62, and -6 dB about 0.5. Only the
    // glide's target changes, and process steps towards it.
    level.target = std::pow(10.0f, p.value / 20.0f);
  } else {
    values[index - 2] = p.normalised;
    designBand(index - 2);
  }
  return p.normalised;
}

// The bands run in parallel: each filters the untouched dry block and its output is summed onto
// it, so their order doesn't matter. Level is stepped once per block and applied to both channels
// alike.
void ModelGraphicEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = level.step();
  for (int c = 0; c < channels; ++c) {
    AlignedBlock16 dry(in[c]);  // out may be in itself
    float* y = out[c].data;
    for (int i = 0; i < kFrameSize; ++i) y[i] = dry[i];
    for (int b = 0; b < bandCount; ++b) {
      bands[c][b].process(scratch.data, dry.data);
      for (int i = 0; i < kFrameSize; ++i) y[i] += scratch[i];
    }
    for (int i = 0; i < kFrameSize; ++i) y[i] *= g;
  }
}

// ---------------------------------------------------------------- gate

const DspParamDesc AmpGateEffect::kParams[] = {{kScaleLinear, -80, 0, -60, "Gate Thresh", "dB"},
                                                    {kScaleLinear, -80, 0, -48, "Exp Thresh", "dB"},
                                                    {kScaleLinear, 0.1f, 1, 0.6f, "Ratio", nullptr},
                                                    {kScaleLog, 0.04f, 3, 0.6f, "Release", "sec"}};
static_assert(dspRowCountIs(AmpGateEffect::kParams, AmpGateEffect::kRowCount));

AmpGateEffect::AmpGateEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {}

// Also drops the meter reading, so getValue reports silence until the next block.
void AmpGateEffect::reset() {
  gate.reset();
  detectedLevel = 0.0f;
}

void AmpGateEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  if (fs > 0.0f) gate.setSampleRate(fs);
  channels = clampChannels(inChannels);
}

// The thresholds arrive in dB and are stored as linear amplitudes: -60 dB becomes 0.001. Ratio and
// release are passed on in their own units.
float AmpGateEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    case kGateThresh:
      gate.gateThreshold = std::pow(10.0f, p.value / 20.0f);
      break;
    case kExpThresh:
      gate.expanderThreshold = std::pow(10.0f, p.value / 20.0f);
      break;
    case kRatio:
      gate.ratio = p.value;
      break;
    default:
      gate.setRelease(p.value);
      break;
  }
  return p.normalised;
}

// The gate writes a gain curve rather than audio, and the input copy is then multiplied by it.
// Copies are needed because out may be the same memory as in.
void AmpGateEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  if (channels < 2) {
    const AlignedBlock16 x(in[0]);
    detectedLevel = x.peak();
    gate.process(&out[0], &x);
    // Here out[0] still holds the gain curve. If its first sample is below 1e-5, which is -100 dB,
    // the whole block becomes exact zeros instead of a very faint signal.
    if (out[0][0] < 1e-5f) {
      for (int i = 0; i < kFrameSize; ++i) out[0][i] = 0.0f;
    } else {
      for (int i = 0; i < kFrameSize; ++i) out[0][i] *= x[i];
    }
    return;
  }
  const AlignedBlock16 l(in[0]), r(in[1]);
  AlignedBlock16 sum;
  // Both channels follow one gain taken from their average, so gating can't shift the stereo
  // image.
  for (int i = 0; i < kFrameSize; ++i) sum[i] = 0.5f * (l[i] + r[i]);
  detectedLevel = sum.peak();
  gate.process(&scratch, &sum);
  const bool mute = scratch[0] < 1e-5f;
  for (int i = 0; i < kFrameSize; ++i) {
    out[0][i] = mute ? 0.0f : l[i] * scratch[i];
    out[1][i] = mute ? 0.0f : r[i] * scratch[i];
  }
}

// Reports the peak of the last block in dB. Levels under 1e-5 return -1000, which keeps a zero
// peak away from the logarithm.
float AmpGateEffect::getValue(int32_t which) {
  if (which != 0) return 0.0f;
  return detectedLevel < 1e-5f ? -1000.0f : 20.0f * std::log10(detectedLevel);
}

// ---------------------------------------------------------------- amp model

const DspParamDesc AmpModelEffect::kParams[] = {
    {kScaleChoice, 0, 10, 7, "Amp Model", nullptr}, {kScaleChoice, 0, 12, 0, "Amp Channel", nullptr},
    {kScaleLinear, 0, 10, 5, "Drive", nullptr},     {kScaleLinear, 0, 10, 5, "Bass", nullptr},
    {kScaleLinear, 0, 10, 5, "Mid", nullptr},       {kScaleLinear, 0, 10, 5, "Mid Freq", nullptr},
    {kScaleLinear, 0, 10, 5, "Treble", nullptr},    {kScaleLinear, 0, 10, 5, "Density", nullptr},
    {kScaleLinear, 0, 10, 5, "Presence", nullptr},  {kScaleLinear, 0, 10, 0, "Volume", nullptr},
    {kScaleLinear, 0, 10, 0, "Boost", nullptr},     {kScaleChoice, 0, 2, 0, "Mode1", nullptr},
    {kScaleChoice, 0, 2, 0, "Mode2", nullptr},      {kScaleChoice, 0, 2, 0, "Mode3", nullptr},
    {kScaleChoice, 0, 2, 0, "Mode4", nullptr},      {kScaleChoice, 0, 2, 0, "Mode5", nullptr},
    {kScaleLinear, -15, 15, 0, "Level", nullptr},   {kScaleLinear, -15, 15, 0, "EQ0", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ1", nullptr},     {kScaleLinear, -15, 15, 0, "EQ2", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ3", nullptr},     {kScaleLinear, -15, 15, 0, "EQ4", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ5", nullptr},     {kScaleLinear, -15, 15, 0, "EQ6", nullptr},
    {kScaleLinear, -15, 15, 0, "EQ7", nullptr},     {kScaleChoice, 0, 38, 37, "Model", nullptr},
};
static_assert(dspRowCountIs(AmpModelEffect::kParams, AmpModelEffect::kRowCount));

// Indexed by ampModel, so the range of the channel control follows the model: a normalised 1 means
// channel 12 for model 0 but channel 1 for model 7. The upper limits match the number of branches
// per model in selectModel.
const DspParamDesc AmpModelEffect::kChannelRows[11] = {
    {kScaleChoice, 0, 12, 0, "Amp Channel", nullptr}, {kScaleChoice, 0, 2, 0, "Amp Channel", nullptr},
    {kScaleChoice, 0, 2, 0, "Amp Channel", nullptr},  {kScaleChoice, 0, 1, 0, "Amp Channel", nullptr},
    {kScaleChoice, 0, 0, 0, "Amp Channel", nullptr},  {kScaleChoice, 0, 0, 0, "Amp Channel", nullptr},
    {kScaleChoice, 0, 2, 0, "Amp Channel", nullptr},  {kScaleChoice, 0, 1, 0, "Amp Channel", nullptr},
    {kScaleChoice, 0, 1, 0, "Amp Channel", nullptr},  {kScaleChoice, 0, 1, 0, "Amp Channel", nullptr},
    {kScaleChoice, 0, 1, 0, "Amp Channel", nullptr},
};

namespace {

struct Curve {
  float lo, hi, ref;
};
// Reads the three operating points of a computed triode so that a voicing can scale them before
// passing them to place.
Curve curveOf(const LoadedTriodeStage& t) {
  Curve c{};
  t.getOperatingRange(c.lo, c.hi, c.ref);
  return c;
}
// Builds a temporary triode from which voicings take the gain, operating range and cathode filter.
// Ck is -1 in the stages whose cathode filter isn't designed.
TriodeStageB circuit(float Rk, float Rl, float Ck, float Vb, float Rg) {
  TriodeStageB t;
  t.setCircuit(Rk, Rl, Ck, Vb, Rg);
  return t;
}
void place(TubeStage& t, const Curve& c) { t.selectCurve(c.lo, c.hi, c.ref); }
void wire(TubeStage& t, float R, float scale, float C, float R2) { t.setCircuit(0, 0, 0, R, scale, C, R2); }

// Coefficients of the presence/volume network of the two 50-calibre voicings, which
// differ only in a few constants.
struct PresenceConstants {
  double e, n0, d2b, d2c, d1ab, d1abf, d1ad, d1adf, d1bd, d0k, d0r;
};
// Solves the combined volume and presence network as a single biquad. a and f are the two parts of
// one 250 k pot, b and d those of the other. The volume factor a is absent from the numerator,
// because fiftyCalPresence applies it as a gain.
void presenceNetwork(Biquad& bq, double a, double b, const PresenceConstants& k) {
  const double d = 250000.0 - b, e = k.e * d * b, f = 250000.0 - a, g = 6e-4 * d * b;
  const double n0 = k.n0 * 250000.0 * (d + b);
  const double d2 = a * (1.08e-13 * d * b * f + k.d2b * d * b + k.d2c * d * b * f);
  const double d1 = a * ((6.216e-4 * d + 2.16e-5 * b) * f + g) + g * f + k.d1ab * a * b + k.d1abf * a * b * f +
                    k.d1ad * a * d + k.d1adf * a * d * f + k.d1bd * b * d + e * a + e * f;
  const double d0 = a * (120000 * f + 120000 * b) + 120000 * b * f + 120000 * a * d + 120000 * d * f + k.d0k * a +
                    k.d0r * a * f + k.d0k * b + k.d0r * a * b + k.d0r * b * f + k.d0k * d + k.d0r * a * d +
                    k.d0r * d * f;
  setAnalogScaled(bq, 0.0, 250000.0 * e, n0, d2, d1, d0);
}
// Apart from rounding, each constant here is 100 times its counterpart in kPresence30. Terms
// without a constant from the set don't scale along, so the responses differ: with both pots
// halfway n0 / d0 is about 0.49 here and 0.11 there.
constexpr PresenceConstants kPresence29{0.011, 2.2e6, 2.376e-7, 1.98e-12, 47.52, 3.96e-4, 1367.52, 0.011396,
                                        1320.0001, 2.64e11, 2.2e6};
constexpr PresenceConstants kPresence30{1.1e-4, 22000, 2.376e-9, 1.98e-14, 0.4752, 3.96e-6, 13.6752, 1.1396e-4,
                                        13.200001, 2.64e9, 22000};

// Drive network shared by the 50-calibre voicings.
float driveNetwork(Biquad& bq, float drive) {
  // a and b are the two parts of a 1 M pot. The numerator leaves out the factor a, which is
  // returned so that the caller can place it in a gliding gain; the level then moves smoothly
  // while the filter handles only the tone.
  const double a = log30(drive) * 1e6, b = 1e6 - a;
  bq.setAnalogFactored(0.0f, static_cast<float>(1.2e-10 * 1e6 * b), 1e6f,
                       static_cast<float>(6e-11 * 1.2e-10 * 52000 * a * b),
                       static_cast<float>(6e-11 * 52000 * a + 1.2e-10 * 52000 * b + 6e-11 * a * b + 1.2e-10 * a * b),
                       static_cast<float>(a + b + 52000));
  return static_cast<float>(a);
}

// The target sections are arguments because one voicing has its tone stack ahead of the first tube
// stage, in B[0] and F[4], and the other after it, in B[2] and F[6].
void fiftyCalTone(AmpModelEffect& o, Biquad& bq, OnePole& op) {
  const float t = lin(o.treble) * 250000.0f;
  designToneStack(42000, 250000 - t, 250e-12f, 150000, t, 100e-9f, log30(o.bass) * 250000.0f, 47e-9f,
                  lin(o.mid) * 10000.0f, 1e6f, bq, op);
}

// Volume and presence of the 50-calibre voicings: the power drive and the presence network.
void fiftyCalPresence(AmpModelEffect& o, const PresenceConstants& k) {
  const double a = log30(o.volume) * 250000.0, b = log30(o.presence) * 250000.0;
  o.powerAmpGain.target = static_cast<float>(4e-7 * a);
  presenceNetwork(o.B[6], a, b, k);
}

// Writes sections from the doubled-rate range between the tube stages. The mid resistance never
// falls below 5000 ohms, even with the control at zero.
void superTone(AmpModelEffect& o, float trebleCap) {
  const float t = lin(o.treble) * 250000.0f;
  designToneStack(1000, 250000 - t, trebleCap, 39000, t, 22e-9f, log30(o.bass) * 1e6f, 22e-9f,
                  lin(o.mid) * 25000.0f + 5000.0f, 1e6f, o.B[2], o.F[8]);
}

// One design serves both rates, since the section carries its own: B[3] runs at the doubled rate
// and B[9] at the base rate.
void presencePeak(AmpModelEffect& o, Biquad& bq) { bq.setPeak(7.5f * o.presence, 2600.0f, 0.5f); }

// Fourth-order network s (N0 + N1 s + N2 s^2 + N3 s^3) / (D0 + ... + D4 s^4), scaled by D0.
template <typename P>
void fourthOrder(Biquad& first, Biquad& second, const P& p) {
  // Dividing by D0 makes the denominator's constant term 1. The leading 0.0 supplies the factor s
  // in the numerator, so the network blocks DC.
  const double n = 1.0 / p.D0;
  splitFourthOrder(first, second, amp::rising({0.0, p.N0 * n, p.N1 * n, p.N2 * n, p.N3 * n}), amp::rising({1.0}),
                   amp::rising({1.0, p.D1 * n, p.D2 * n, p.D3 * n, p.D4 * n}), amp::rising({1.0}));
}

// "Mesa 50 Caliber Clean"
class AmpModelVoicing29 final : public AmpModelVoicing {
 public:
  using AmpModelVoicing::AmpModelVoicing;
  // Designs whatever doesn't depend on a control. k collects the gains of the first two triodes
  // for setDrive, so setup has to come first.
  void setup() override {
    AmpModelEffect& o = *owner;
    o.equaliserOn();
    o.setPowerDrive(1.8f, 0.5555556f);
    o.F[3].setAnalog(162, 600000, 1770, 2500000);
    const TriodeStageB c1 = circuit(1500, 100000, 3.3e-6f, 240, 500000);
    c1.designCathodeFilter(o.F[1]);
    k = c1.gain;
    const TriodeStageB c2 = circuit(1500, 100000, 4.7e-7f, 240, 475000);
    c2.designCathodeFilter(o.F[2]);
    k *= c2.gain;
    place(o.stageA, curveOf(c2));
    wire(o.stageA, 1000, c2.gain, 2.2e-8f, 980000);
    o.F[9].setLowpassMatched(5800.0f);
    const TriodeStageB c3 = circuit(1500, 100000, 1.5e-5f, 240, 330000);
    c3.designCathodeFilter(o.F[8]);
    const TriodeStageB c4 = circuit(1500, 220000, 4.7e-7f, 240, 120000);
    c4.designCathodeFilter(o.F[7]);
    // The third and fourth triodes share stageB: their gains are merged into one factor and only
    // the fourth's curve is used.
    o.interstageGain.target = 0.0177f * c3.gain * c4.gain;
    place(o.stageB, curveOf(c4));
    wire(o.stageB, 1000, c4.gain, 2.2e-8f, 980000);
  }
  void setTone() override { fiftyCalTone(*owner, owner->B[0], owner->F[4]); }
  void setDrive() override {
    const float a = driveNetwork(owner->B[1], owner->drive);
    // a * 1e-6 is the pot's wiper fraction, so this equals 0.3 * k * log30(drive).
    owner->inputGain.target = 0.3f * k * a * 1e-6f;
  }
  void setVolume() override { setPresence(); }
  void setPresence() override { fiftyCalPresence(*owner, kPresence29); }
};

// "Mesa 50 Caliber Lead"
class AmpModelVoicing30 final : public AmpModelVoicing {
 public:
  using AmpModelVoicing::AmpModelVoicing;
  // Here the input gain is fixed and the drive pot sits after stageA. k therefore holds the gains
  // of the second and third triodes and is applied as interstageGain in setDrive.
  void setup() override {
    AmpModelEffect& o = *owner;
    o.equaliserOn();
    o.setPowerDrive(1.8f, 0.5555556f);
    const double n = 1.0 / 8.775e15;
    splitFourthOrder(o.B[0], o.B[1],
                     amp::rising({4.62e14 * n, 6.0731897e12 * n, 1.19116e10 * n, 69014.734 * n, 2.1154532 * n}),
                     amp::rising({1.0}),
                     amp::rising({1.0, 1.9640288e13 * n, 1.211708e10 * n, 2187316.75 * n, 69.33985 * n}),
                     amp::rising({1.0}));
    const TriodeStageB c1 = circuit(1500, 100000, 3.3e-6f, 240, 500000);
    c1.designCathodeFilter(o.F[1]);
    o.inputGain.target = 3.0f * c1.gain;
    place(o.stageA, curveOf(c1));
    wire(o.stageA, 1000, c1.gain, 2.2e-8f, 980000);
    const TriodeStageB c2 = circuit(1500, 100000, 4.7e-7f, 240, 475000);
    c2.designCathodeFilter(o.F[7]);
    k = c2.gain;
    o.F[9].setLowpassMatched(5800.0f);
    const TriodeStageB c3 = circuit(1500, 100000, 1.5e-5f, 240, 330000);
    c3.designCathodeFilter(o.F[8]);
    k *= c3.gain;
    const Curve r = curveOf(c3);
    // Scaling all three points by 0.8 shrinks the operating range evenly and keeps its
    // proportions.
    place(o.stageB, {0.8f * r.lo, 0.8f * r.hi, 0.8f * r.ref});
    wire(o.stageB, 1000, c3.gain, 2.2e-8f, 980000);
    const TriodeStageB c4 = circuit(1500, 220000, 4.7e-7f, 240, 120000);
    c4.designCathodeFilter(o.F[10]);
  }
  void setTone() override { fiftyCalTone(*owner, owner->B[2], owner->F[6]); }
  void setDrive() override {
    const float a = driveNetwork(owner->B[3], owner->drive);
    owner->interstageGain.target = k * a * 1e-6f;
  }
  void setVolume() override { setPresence(); }
  void setPresence() override { fiftyCalPresence(*owner, kPresence30); }
};

// "JCM800 2210" clean channel.
class AmpModelVoicing33 final : public AmpModelVoicing {
 public:
  using AmpModelVoicing::AmpModelVoicing;
  void setup() override {
    AmpModelEffect& o = *owner;
    o.setPowerDrive(1.0f, 1.0f);
    const TriodeStageB c1 = circuit(2700, 100000, 4.7e-7f, 270, 500000);
    c1.designCathodeFilter(o.F[1]);
    k = c1.gain;
    const TriodeStageB c2 = circuit(10000, 150000, -1, 270, 470000);
    o.inputGain.target = c2.gain * k;
    place(o.stageA, curveOf(c2));
    wire(o.stageA, 1000, c2.gain, 2.2e-8f, 470000);
    const TriodeStageB c3 = circuit(1500, 100000, -1, 270, 220000);
    o.interstageGain.target = c3.gain;
    place(o.stageB, curveOf(c3));
    wire(o.stageB, 1000, c3.gain, 2.2e-8f, 250000);
    o.F[11].setHighpass(30.0f);
    o.powerAmpGain.target = 0.01f;
  }
  // The wiper factor is part of this filter, so inputGain stays as setup left it. At DC the gain
  // is a / 1300000: about 0.77 at full drive, 0.38 with a at half, and nothing at zero.
  void setDrive() override {
    const double a = log30(owner->drive) * 1e6, b = 1e6 - a;
    owner->F[4].setAnalog(static_cast<float>(1e-10 * a * b), static_cast<float>(a),
                          static_cast<float>((1e-10 * a + 3e-5) * b), static_cast<float>(b + 300000 + a));
  }
  void setTone() override {
    AmpModelEffect& o = *owner;
    const double lb = log30(o.bass), lt = log30(o.treble);
    fourthOrder(o.B[0], o.B[1], computeAmpModelTone33((1 - lb) * 1e6, lb * 1e6 + 100000, (1 - lt) * 1e6, lt * 1e6));
    // This shelf depends on no control; its gain is a constant of about 0.91.
    o.F[3].setHighShelf(300.0f, std::pow(10.0f, -0.04f));
  }
  // Volume acts in two places. It loads the third-order network, where the constant term 1e11 * n
  // falls from about 1.34 at a = 0 to 0.27 at a = 1e6, and it sets the power gain, which rises
  // from 0 to 0.02.
  void setVolume() override {
    AmpModelEffect& o = *owner;
    const double a = log30(o.volume) * 1e6, d0 = 294500 * a + 7.4544e10, n = 1.0 / d0;
    toneStackSplit(o.B[6], o.F[10], amp::rising({1e11 * n, 1.2247e9 * n, 57340 * n}), amp::rising({1.0}),
                   amp::rising({1.0, (4354.259 * a + 9.115244e8) * n, (0.215288 * a + 25470.68) * n,
                                1e-6 * (2.4775481 * a + 24066.172) * n}),
                   amp::rising({1.0}), false);
    o.powerAmpGain.target = 0.02f * log30(o.volume);
  }
  void setPresence() override { presencePeak(*owner, owner->B[9]); }
};

// "JCM800 2210" lead channel.
class AmpModelVoicing34 final : public AmpModelVoicing {
 public:
  using AmpModelVoicing::AmpModelVoicing;
  void setup() override {
    AmpModelEffect& o = *owner;
    o.setPowerDrive(1.0f, 1.0f);
    const TriodeStageB c1 = circuit(2700, 100000, 4.7e-7f, 270, 500000);
    c1.designCathodeFilter(o.F[1]);
    // 10^1.87 is about 74; setDrive multiplies this by the drive fraction.
    k = std::pow(10.0f, 1.87f) * c1.gain;
    o.stageA.selectCurve(12, 58, 223);
    wire(o.stageA, 1000, 50, 2.2e-8f, 470000);
    o.F[6].setHighpass(130.0f);
    o.stageB.selectCurve(-1.2f, 0, 0.8f);
    wire(o.stageB, 1000, 30, 2.2e-8f, 250000);
    o.F[11].setHighpass(30.0f);
    o.B[8].setFromTwoMatched(0, 21990.5f, 1, 21990.5f, 0, 18849, 1, 18849);
  }
  void setDrive() override {
    AmpModelEffect& o = *owner;
    const double a = log30(o.drive), b = (1 - a) * 1e6, c = 1e6 * a;
    o.B[1].setAnalog(2.068e-5f, 0.0f, 0.0f, static_cast<float>(2.068e-11 * b + 2.8952e-6 + 3.384e-11 * c + 9.4e-17 * c * b),
                     static_cast<float>(2e-9 * b + 0.01062 + 4.9e-8 * c), 1.0f);
    o.F[4].setHighShelf(200.0f, std::pow(10.0f, -0.1f));
    // Drive scales the signal both before and after stageA. Halving a halves both gains, so a
    // signal too small to saturate the stage drops to a quarter.
    o.inputGain.target = static_cast<float>(a) * k;
    o.interstageGain.target = static_cast<float>(a / 1.04);
  }
  void setTone() override {
    AmpModelEffect& o = *owner;
    const double Tl = lin(o.treble) * 220000.0;
    fourthOrder(o.B[6], o.B[7],
                computeAmpModelTone34(Tl, 220000.0 - Tl, log30(o.bass) * 1e6 + 4700, log30(o.mid) * 100000.0));
  }
  void setVolume() override { owner->powerAmpGain.target = 1.5f * log30(owner->volume); }
  void setPresence() override { presencePeak(*owner, owner->B[9]); }
};

// "** Marshall Superbass"
class AmpModelVoicing37 final : public AmpModelVoicing {
 public:
  using AmpModelVoicing::AmpModelVoicing;
  // powerAmpGain is fixed at 0.7 because volume is applied ahead of stageB in this voicing,
  // through interstageGain.
  void setup() override {
    AmpModelEffect& o = *owner;
    o.setPowerDrive(2.0f, 0.5f);
    k = std::pow(10.0f, 1.775f);
    const TriodeStageB c = circuit(820, 100000, -1, 270, 1e6f);
    k *= c.gain;
    const Curve r = curveOf(c);
    place(o.stageA, {1.09f * r.lo, r.hi, 0.9174312f * r.ref});
    wire(o.stageA, 0, c.gain, 2.2e-8f, 1e6f);
    o.stageB.selectCurve(-1, 0, 1);
    wire(o.stageB, 1000, 30, 2.2e-8f, 250000);
    o.F[11].setHighpass(30.0f);
    o.powerAmpGain.target = 0.7f;
  }
  void setDrive() override {
    AmpModelEffect& o = *owner;
    const double a = log30(o.drive), c = 1e6 * a, d = 1e6 * (1 - a), e = 2.35e-4 * c * d;
    // Normalises the denominator's constant term to 1. The DC gain 6.7e11 * s is about 0.59 with
    // the pot at either end and 0.48 in the middle, where c * d peaks.
    const double s = 1.0 / (1140000 * (c + d) + c * d);
    o.F[4].setAnalog(static_cast<float>((o.modes[0] != 0 ? 157.45e6 : 47e6) * s), static_cast<float>(6.7e11 * s),
                     static_cast<float>((157.45 * (c + d) + e) * s), 1.0f);
    o.inputGain.target = static_cast<float>(a) * k;
  }
  void setTone() override { superTone(*owner, 250e-12f); }
  void setVolume() override { owner->interstageGain.target = 0.2f * log30(owner->volume); }
  void setPresence() override { presencePeak(*owner, owner->B[3]); }
  // modes[0] selects only the slope term of the drive network's numerator, so a mode change is a
  // redesign of that network.
  void setMode() override { setDrive(); }
};

// "** Marshall Superlead"
class AmpModelVoicing38 final : public AmpModelVoicing {
 public:
  using AmpModelVoicing::AmpModelVoicing;
  void setup() override {
    AmpModelEffect& o = *owner;
    o.setPowerDrive(2.0f, 0.5f);
    o.stageB.selectCurve(-1, 0, 1);
    wire(o.stageB, 1000, 30, 2.2e-8f, 250000);
    o.F[11].setHighpass(30.0f);
    o.powerAmpGain.target = 0.7f;
  }
  // The mode decides whether an extra triode precedes stageA, so k is built here and not in setup.
  // The closing setDrive is required: inputGain depends on k, and a setDrive call made before this
  // one used the previous value.
  void setMode() override {
    AmpModelEffect& o = *owner;
    if (o.modes[0] != 0) {
      const TriodeStageB c = circuit(2700, 100000, 6.8e-7f, 270, 800000);
      k = c.gain;
      c.designCathodeFilter(o.F[1]);
    } else {
      k = std::pow(10.0f, 1.785f);
      o.F[1].setIdentity();
    }
    const TriodeStageB c2 = circuit(820, 100000, -1, 270, 1e6f);
    k *= c2.gain;
    const Curve r = curveOf(c2);
    place(o.stageA, {1.09f * r.lo, r.hi, 0.9174312f * r.ref});
    wire(o.stageA, 0, c2.gain, 2.2e-8f, 1e6f);
    setDrive();
  }
  void setDrive() override {
    AmpModelEffect& o = *owner;
    const double a = log30(o.drive), c = 1e6 * a, e = 1e6 * (1 - a);
    if (o.modes[0] != 0) {
      // Each mode puts its network in a different section, B[1] here and F[4] in the other branch.
      // The unused one must become an identity or the earlier mode's filter would stay in the
      // path.
      o.F[4].setIdentity();
      setAnalogScaled(o.B[1], 7.8725e-6 * c * e / a, (0.0335 * c * e + 157.45 * c) / a, 6.7e11,
                      (8.366e-6 * c + 0.330645) * e, 2551.45 * e + 6612900 + 167.32 * c + 0.059335 * c * e,
                      1140000 * e + 4.788e10 + 1182000 * c + c * e);
    } else {
      const double s = 1.0 / (1140000 * (c + e) + c * e);
      o.F[4].setAnalog(static_cast<float>(47e6 * s), static_cast<float>(6.7e11 * s),
                       static_cast<float>((157.45 * (c + e) + 2.35e-4 * c * e) * s), 1.0f);
      o.B[1].setIdentity();
    }
    o.inputGain.target = static_cast<float>(a) * k;
  }
  void setTone() override { superTone(*owner, 500e-12f); }
  void setVolume() override { owner->interstageGain.target = 0.12f * log30(owner->volume); }
  void setPresence() override { presencePeak(*owner, owner->B[3]); }
};

}  // namespace

AmpModelEffect::AmpModelEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 0, .latency = kLatency}) {
  stageA.setFormat(88200.0f, 2);
  stageB.setFormat(88200.0f, 2);
  voicings[29] = new AmpModelVoicing29(this);
  voicings[30] = new AmpModelVoicing30(this);
  voicings[33] = new AmpModelVoicing33(this);
  voicings[34] = new AmpModelVoicing34(this);
  voicings[37] = new AmpModelVoicing37(this);
  voicings[38] = new AmpModelVoicing38(this);
  // Selects a first voicing before any control can arrive, since setParameter calls through
  // current without testing it.
  selectVoicing(29);
  setSampleRate(44100.0f, 1, 1);
  gate.setParameter(0, -80.0f, 0);
  gate.setParameter(1, -32.0f, 0);
  gate.setParameter(2, 0.4f, 0);
  gate.setParameter(3, 0.3f, 0);
}

// The effect owns its voicings; deleting an empty slot does nothing.
AmpModelEffect::~AmpModelEffect() {
  for (AmpModelVoicing* v : voicings) delete v;
}

// Both channels get the same pair. The voicings pass values whose product is 1, such as 1.8 and
// 0.5555556, so the extra drive into the sag is undone at its output.
void AmpModelEffect::setPowerDrive(float d, float inverse) {
  for (SagEnvelope& p : powerAmp) {
    p.inputGain = d;
    p.outputGain = inverse;
  }
}

// Chooses the five-band model and 0 dB level but leaves the band sliders alone. selectVoicing
// clears the flag, so a voicing that wants the equaliser calls this from setup.
void AmpModelEffect::equaliserOn() {
  equaliserFlag = 1;
  equaliser.setParameterNormalised(0, 0.0f, 0);
  equaliser.setParameter(1, 0.0f, 0);
}

// Replaces the voicing and restarts the sound from silence. It doesn't call commit; setParameter
// does that after the switch.
void AmpModelEffect::selectVoicing(int number) {
  if (number < 0 || number >= kVoicings) return;
  AmpModelVoicing* v = voicings[number];
  // An empty slot keeps the present voicing, and choosing the active one again returns here, so it
  // causes no reset or fade.
  if (v == nullptr || v == current) return;
  // A voicing writes only the sections it uses, so the others must be neutral or they would carry
  // over from the previous voicing.
  for (OnePole& f : F) f.setIdentity();
  for (Biquad& b : B) b.setIdentity();
  for (TubeStage* t : {&stageA, &stageB}) {
    t->selectCurve(-2000.0f, 0.0f, 2000.0f);
    wire(*t, 220000.0f, 1.0f, 2.2e-7f, 100000.0f);
  }
  for (amp::Glide* g : {&inputGain, &interstageGain, &powerAmpGain}) g->current = g->target = 1.0f;
  equaliserFlag = 0;
  gateFlag = 0;
  current = v;
  v->setup();
  // The setters read gains prepared by setup. setMode follows setDrive because a voicing may
  // change its drive gain there and then call setDrive itself.
  v->setDrive();
  v->setTone();
  v->setPresence();
  v->setMode();
  v->setVolume();
  reset();
}

// Maps model and channel to a voicing number. Outside model 0, a channel left over from a larger
// range falls into the last branch: model 1 with channel 12 gives 15. Voicings 37 and 38 can't be
// reached this way, only through the Model row.
void AmpModelEffect::selectModel() {
  // The order isn't quite sequential: channel 4 maps to 5, and the last channel, 12, maps to 4.
  static constexpr int8_t kModel0[13] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 4};
  const int c = ampChannel;
  int number = -1;
  switch (ampModel) {
    case 0: number = kModel0[std::clamp(c, 0, 12)]; break;
    case 1: number = c == 0 ? 13 : (c == 1 ? 14 : 15); break;
    case 2: number = c == 0 ? 16 : (c == 1 ? 17 : 18); break;
    case 3: number = c == 0 ? 19 : 20; break;
    case 4: number = 21; break;
    case 5: number = 22; break;
    case 6: number = c == 0 ? 23 : (c == 1 ? 24 : 25); break;
    case 7: number = c == 0 ? 29 : 30; break;
    case 8: number = c == 0 ? 31 : 32; break;
    case 9: number = c == 0 ? 33 : 34; break;
    case 10: number = c == 0 ? 35 : 36; break;
    default: break;
  }
  selectVoicing(number);
}

// Copies the shared sections into both channels' cascades. Those ahead of stageA are F[0..5] and
// B[0..1]; those between the stages F[6..9] and B[2..5]; those after stageB F[10..11] and
// B[6..11]. setSampleRate relies on the same split, so moving a section means changing both.
void AmpModelEffect::commit() {
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4; ++i) {
      preFirst[c].setStage(i, F[i]);
      interFirst[c].setStage(i, F[6 + i]);
      interBiquads[c].setStage(i, B[2 + i]);
      post2[c].setStage(i, B[8 + i]);
    }
    preBiquads[c].setStageFirstOrder(0, F[4]);
    preBiquads[c].setStageFirstOrder(1, F[5]);
    preBiquads[c].setStage(2, B[0]);
    preBiquads[c].setStage(3, B[1]);
    post1[c].setStageFirstOrder(0, F[10]);
    post1[c].setStageFirstOrder(1, F[11]);
    post1[c].setStage(2, B[6]);
    post1[c].setStage(3, B[7]);
  }
}

void AmpModelEffect::reset() {
  for (int c = 0; c < 2; ++c) {
    preFirst[c].reset();
    preBiquads[c].reset();
    interFirst[c].reset();
    interBiquads[c].reset();
    post1[c].reset();
    post2[c].reset();
    powerAmp[c].reset();
  }
  stageA.reset();
  stageB.reset();
  gate.reset();
  equaliser.reset();
  oversampled.reset();
  // Restarts the output ramp, so the cleared filters and tube stages settle while the output is
  // still quiet.
  fadeIn = 0.0f;
  glideStart.armed = true;
}

void AmpModelEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  const int32_t ch = clampChannels(inChannels);
  if (!(fs > 0.0f) || (fs == sampleRate && ch == channels)) return;
  sampleRate = fs;
  channels = ch;
  for (int i = 0; i < 12; ++i) {
    // The sections between the tube stages process oversampled audio, so they are designed for 2 *
    // fs.
    F[i].sampleRate = (i >= 6 && i <= 9) ? 2.0f * fs : fs;
    B[i].sampleRate = (i >= 2 && i <= 5) ? 2.0f * fs : fs;
  }
  for (SagEnvelope& p : powerAmp) {
    // The drive pair comes from the voicing, so it is saved and restored around the rate change.
    const float in = p.inputGain, out = p.outputGain;
    p.setSampleRate(fs);
    p.inputGain = in, p.outputGain = out;
  }
  gate.setSampleRate(fs, ch, -1);
  equaliser.setSampleRate(fs, ch, -1);
  stageA.setFormat(2.0f * fs, ch);
  stageB.setFormat(2.0f * fs, ch);
  // Filters designed in setup depend on the rate too, so the whole voicing is rebuilt, in the same
  // order as in selectVoicing.
  if (current != nullptr) {
    current->setup();
    current->setDrive();
    current->setTone();
    current->setPresence();
    current->setMode();
    current->setVolume();
  }
  commit();
}

// The channel row varies with ampModel, so a model change can alter what the same normalised
// channel value means.
const DspParamDesc& AmpModelEffect::rowOf(int32_t index) const {
  if (index == 1) return kChannelRows[std::clamp(ampModel, 0, 10)];
  return kParams[index];
}

// Returns the native value, whereas setParameter returns the normalised one.
float AmpModelEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;
  if (std::isnan(normalised)) normalised = 0.0f;
  const float v = DspParamDesc::toNative(rowOf(index), normalised);
  if (!convertOnly) setParameter(index, v, 0);
  return v;
}

float AmpModelEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  if (index < 0 || index >= kRows) return 0.0f;  // checked before any row is read
  if (std::isnan(native)) native = 0.0f;
  float v = native;
  const float n = DspParamDesc::clampToNormalised(rowOf(index), v);
  if (convertOnly) return n;
  switch (index) {
    case kAmpModel:
      ampModel = static_cast<int32_t>(v);
      selectModel();
      break;
    case kAmpChannel:
      ampChannel = static_cast<int32_t>(v);
      selectModel();
      break;
    case kDrive:
      // The normalised value is stored: a knob at 5 on its 0 to 10 row reaches the voicings as
      // 0.5.
      drive = n;
      current->setDrive();
      break;
    case kBass: case kMid: case kMidFreq: case kTreble:
      (index == 3 ? bass : index == 4 ? mid : index == 5 ? midFreq : treble) = n;
      current->setTone();
      break;
    case kDensity: case kPresence:
      (index == 7 ? density : presence) = n;
      current->setPresence();
      break;
    case kVolume: case kBoost:
      (index == 9 ? volume : boost) = n;
      current->setVolume();
      break;
    case kMode1: case kMode2: case kMode3: case kMode4: case kMode5:
      modes[index - 11] = static_cast<int32_t>(v);
      current->setMode();
      break;
    case kLevel:
      level.target = std::pow(10.0f, 0.05f * v) * 1.0f * 1.0f;
      // Only a glide target has changed and no filter section, so commit is skipped.
      return n;
    case kModel:
      // Bypasses model and channel, which keep their values; the next change to either selects by
      // that pair again.
      selectVoicing(static_cast<int>(v));
      break;
    default:  // 17..24: the equaliser's bands
      // Subtracting 15 turns EQ0 at index 17 into the equaliser's row 2, its Band0. The equaliser
      // designs its own filters, so no commit is needed.
      equaliser.setParameterNormalised(index - 15, n, 0);
      return n;
  }
  commit();
  return n;
}

// Turns the gate's dB reading back into a linear level. Its -1000 for silence would be 1e-50, too
// small for a float, and so becomes 0.
float AmpModelEffect::getValue(int32_t which) {
  if (which != 0) return 0.0f;
  return std::pow(10.0f, 0.05f * gate.getValue(0));
}

// The order shapes the sound: gIn and gMid set how hard the two tube stages are driven and gPower
// feeds the sag, while level comes after all of them and changes loudness only. Each gain is
// stepped once and stays constant for the block.
void AmpModelEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int n = channels > 1 ? 2 : 1;
  glideStart.apply(inputGain, interstageGain, powerAmpGain, level);
  const float gIn = inputGain.step(), gMid = interstageGain.step(), gPower = powerAmpGain.step();
  // Stereo runs the cascades and the sag on both channels in one loop each (the ...Pair
  // forms), so that the two channels' recursions overlap; the results are the same.
  float* f0 = out[0].data;
  // A null second pointer tells the cascades, tube stages and sag that the signal is mono.
  float* f1 = n > 1 ? out[1].data : nullptr;
  for (int c = 0; c < n; ++c) {
    float* y = out[c].data;
    // The engine's anti-denormal noise keeps the decaying sections out of subnormals.
    for (int i = 0; i < kFrameSize; ++i) y[i] = in[c][i] + denormalNoise[i];
  }
  OnePoleCascade4::processChannels(preFirst, f0, f1);
  BiquadCascade4::processChannels(preBiquads, f0, f1);
  for (int c = 0; c < n; ++c) {
    float* y = out[c].data;
    for (int i = 0; i < kFrameSize; ++i) y[i] *= gIn;
    oversampled.up(c, y);
  }
  float* w0 = oversampled.work[0];
  float* w1 = n > 1 ? oversampled.work[1] : nullptr;
  stageA.process(w0, w1, 32);
  // The cascades take 16 samples at a time, so the 32 oversampled ones go through in two halves,
  // in order, to carry the filter state across.
  for (int h = 0; h < 32; h += 16) {
    OnePoleCascade4::processChannels(interFirst, w0 + h, w1 != nullptr ? w1 + h : nullptr);
    BiquadCascade4::processChannels(interBiquads, w0 + h, w1 != nullptr ? w1 + h : nullptr);
  }
  for (int c = 0; c < n; ++c) {
    float* w = oversampled.work[c];
    for (int i = 0; i < 32; ++i) w[i] *= gMid;
  }
  stageB.process(w0, w1, 32);
  oversampled.down(out, n);
  // The ramp stops at 1 instead of passing it for one frame.
  fadeIn = std::min(1.0f, fadeIn + 1.0f / (sampleRate * 0.078f * 0.0625f));
  // The ramp rises by 1 / (sampleRate * 0.078 / 16) per block, which takes about 78 ms. At 44100
  // Hz that is roughly 215 blocks.
  const float gain = fadeIn * level.step();
  BiquadCascade4::processChannels(post1, f0, f1);
  BiquadCascade4::processChannels(post2, f0, f1);
  // The equaliser sits ahead of the sag, so boosting a band also drives the power stage harder.
  if (equaliserFlag != 0) {
    equaliser.process(scratch, out, 0);
    for (int c = 0; c < n; ++c) out[c].copyFrom(scratch[c]);
  }
  SagEnvelope::processChannels(powerAmp, f0, f1, gPower);
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < kFrameSize; ++i) out[c][i] *= gain;
  if (gateFlag != 0) {
    gate.process(scratch, out, 0);
    for (int c = 0; c < n; ++c) out[c].copyFrom(scratch[c]);
  }
}

DspEffect* createAmpModelEffect() { return new AmpModelEffect(); }
