/*
 * Equalises audio with fixed bands, each a biquad designed from gain, frequency and Q and then
 * loaded into a stage of a four-stage cascade. The three-band form redesigns at once when a band
 * setting changes. The five-band form lets gain, frequency and Q glide, redesigning from the frame
 * loop while they move, and runs its fifth band in a separate biquad after the cascade. The
 * mid-side form drives two five-band equalisers, one on the sum and one on the difference of the
 * channels. Filter state carries over from frame to frame until reset.
 */
#include "effects/eq_dynamics/parametric_eq.h"

#include <array>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/eq_design.h"
#include "effects/eq_dynamics/display_curve.h"

namespace {
// The outer shelves are designed with 0.6 x Q for both damping inputs.
constexpr float kShelfQScale = 0.6f;
}  // namespace

// The row order must match the Row enum, which setParameter uses to choose the field.
const DspParamDesc ThreeBandEqEffect::kParams[12] = {
    {kScaleChoice, 0, 1, "Low mode", nullptr},  {kScaleLinear, -15, 15, "Low Gain", "dB"},
    {kScaleLog, 40, 400, "Low Freq", "Hz"},      {kScaleLog, 0.3f, 5, "Low Q", "Q"},
    {kScaleLinear, -15, 15, "Mid Gain", "dB"},   {kScaleLog, 80, 5000, "Mid Freq", "Hz"},
    {kScaleLog, 0.2f, 6, "Mid Q", "Q"},          {kScaleChoice, 0, 1, "High mode", nullptr},
    {kScaleLinear, -15, 15, "High Gain", "dB"},  {kScaleLog, 1000, 20000, "High Freq", "Hz"},
    {kScaleLog, 0.3f, 4, "High Q", "Q"},         {kScaleLinear, -18, 18, "Level", "dB"},
};

ThreeBandEqEffect::ThreeBandEqEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 4, .latency = 3}) {
  redesign();
}

void ThreeBandEqEffect::reset() {
  cascades[0].reset();
  cascades[1].reset();
}

// A rate of zero or below keeps the previous one. The filters are redesigned because their
// coefficients depend on the rate.
void ThreeBandEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (fs > 0.0f) sampleRate = fs;
  design.sampleRate = sampleRate;
  redesign();
}

// An invalid row or a convert-only call returns the normalised value and changes no state.
float ThreeBandEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value;
  switch (index) {
    case kLowMode: lowMode = choiceOf(v); break;
    case kLowGain: lowGain = v; break;
    case kLowFreq: lowFreq = v; break;
    case kLowQ: lowQ = v; break;
    case kMidGain: midGain = v; break;
    case kMidFreq: midFreq = v; break;
    case kMidQ: midQ = v; break;
    case kHighMode: highMode = choiceOf(v); break;
    case kHighGain: highGain = v; break;
    case kHighFreq: highFreq = v; break;
    case kHighQ: highQ = v; break;
    case kLevel:
      // The level is applied after the filters, so it returns early and skips the redesign.
      gain.set(dbToGain(v));
      return p.normalised;
    default: break;
  }
  redesign();
  return p.normalised;
}

// One design biquad serves the three bands in turn, so each result must be loaded into both
// cascades before the next band overwrites it.
void ThreeBandEqEffect::redesign() {
  const float fs = sampleRate;
  if (lowMode == kBandShelf)
    design.setLowShelf(lowGain * 0.5f, lowFreq, kShelfQScale * lowQ, kShelfQScale * lowQ);
  else
    design.setPeak(lowGain, lowFreq, lowQ);
  for (auto& c : cascades) c.setStage(0, design);
  design.setPeak(midGain, prewarpLimited(midFreq, fs), midQ);
  for (auto& c : cascades) c.setStage(1, design);
  // The mid and high frequencies go through prewarpLimited with the sample rate, while the low
  // band uses its frequency as set.
  const float high = prewarpLimited(highFreq, fs);
  if (highMode == kBandShelf)
    design.setHighShelf(highGain * 0.5f, high, kShelfQScale * highQ, kShelfQScale * highQ);
  else
    design.setPeak(highGain, high, highQ);
  for (auto& c : cascades) {
    c.setStage(2, design);
    // Three bands fill three of the four stages; the last is set to identity so that it passes the
    // signal unchanged.
    c.setStageIdentity(3);
  }
}

void ThreeBandEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = gain.step();
  const int32_t count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    // The cascade works in place, so the input is copied first and the level is applied to the
    // filtered block.
    out[ch].copyFrom(in[ch]);
    cascades[ch].process(out[ch]);
    flushTiny(cascades[ch]);
    out[ch] *= g;
  }
}

DspEffect* createThreeBandEqEffect() { return new ThreeBandEqEffect(); }

// ---------------------------------------------------------------------------------------
// Parametric equaliser

namespace {

// Builds the 45 rows at compile time: 0-16 the main bands, 17 the level, 18-34 the side bands,
// 35-39 the band switches and 40-44 the solo switches. Setting and routing code relies on these
// positions.
constexpr std::array<DspParamDesc, 45> makeParametricTable() {
  std::array<DspParamDesc, 45> t{};
  const DspParamDesc bands[18] = {
      {kScaleChoice, 0, 2, "Low mode", nullptr},   {kScaleLinear, -15, 15, "Low Gain", "dB"},
      {kScaleLog, 25, 400, "Low Freq", "Hz"},       {kScaleLog, 0.3f, 5, "Low Q", "Q"},
      {kScaleLinear, -15, 15, "Mid1 Gain", "dB"},   {kScaleLog, 25, 5000, "Mid1 Freq", "Hz"},
      {kScaleLog, 0.2f, 6, "Mid1 Q", "Q"},          {kScaleLinear, -15, 15, "Mid2 Gain", "dB"},
      {kScaleLog, 80, 5000, "Mid2 Freq", "Hz"},     {kScaleLog, 0.2f, 6, "Mid2 Q", "Q"},
      {kScaleLinear, -15, 15, "Mid3 Gain", "dB"},   {kScaleLog, 80, 20000, "Mid3 Freq", "Hz"},
      {kScaleLog, 0.2f, 6, "Mid3 Q", "Q"},          {kScaleChoice, 0, 2, "High mode", nullptr},
      {kScaleLinear, -15, 15, "High Gain", "dB"},   {kScaleLog, 1000, 20000, "High Freq", "Hz"},
      {kScaleLog, 0.3f, 4, "High Q", "Q"},          {kScaleLinear, -18, 18, "Level", "dB"}};
  for (int i = 0; i < 18; ++i) t[i] = bands[i];
  // The side equaliser's bands repeat rows 0-16; its modes offer peak and shelf only.
  for (int i = 0; i < 17; ++i) t[18 + i] = bands[i];
  // Rows 18 and 31 are the side copies of mode rows 0 and 13. Lowering their maximum from 2 to 1
  // removes the cut mode.
  t[18].max = 1;
  t[31].max = 1;
  const char* switches[10] = {"Low onoff",  "Mid1 onoff", "Mid2 onoff", "Mid3 onoff", "High onoff",
                              "Low Solo",   "Mid1 Solo",  "Mid2 Solo",  "Mid3 Solo",  "High Solo"};
  // Both groups of five follow the order of the Band enum, so subtracting 35 or 40 from the row
  // gives the band index.
  for (int i = 0; i < 10; ++i) t[35 + i] = {kScaleChoice, 0, 1, switches[i], nullptr};
  return t;
}
constexpr std::array<DspParamDesc, 45> kParametricTable = makeParametricTable();

// Makes a glide at rest on v, with current and target equal. The frequencies use the
// multiplicative form, gain and Q the other.
GlideValue glide(float v, bool multiplicative) {
  GlideValue g;
  g.current = g.target = v;
  g.active = 0;
  g.multiplicative = multiplicative ? 1 : 0;
  return g;
}

// Leaves the current value alone; the filters follow once stepControls advances the glide from the
// frame loop.
void startGlide(GlideValue& g, float target) {
  g.target = target;
  g.active = 1;
}

}  // namespace

// A plain array cannot be initialised from a std::array, so the rows are written out one by one.
const DspParamDesc kParametricEqParams[45] = {
#define ROW(i) kParametricTable[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10), ROW(11),
    ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21), ROW(22), ROW(23),
    ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32), ROW(33), ROW(34), ROW(35),
    ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43), ROW(44)
#undef ROW
};

// The glides start at rest, so the first design uses these defaults directly: every band at 0 dB
// with Q 1.
ParametricEqEffect::ParametricEqEffect()
    : DspTableEffect({.params = kParametricEqParams, .rows = kParametricEqRows, .group = 4, .latency = 3}) {
  const float freqs[kBands] = {100.0f, 1000.0f, 1000.0f, 1000.0f, 6000.0f};
  for (int b = 0; b < kBands; ++b) {
    bandGain[b] = glide(0.0f, false);
    bandFreq[b] = glide(freqs[b], true);
    bandQ[b] = glide(1.0f, false);
  }
  redesign();
}

// The high band lies outside the four-stage cascades, so its state has to be cleared separately.
void ParametricEqEffect::reset() {
  cascades[0].reset();
  cascades[1].reset();
  high[0].clearState();
  high[1].clearState();
}

void ParametricEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (fs > 0.0f) sampleRate = fs;
  for (auto& s : design) s.sampleRate = sampleRate;
  for (auto& s : high) s.sampleRate = sampleRate;
  for (auto& s : display) s.sampleRate = sampleRate;
  redesign();
}

// Modes and switches redesign immediately, while gain, frequency and Q only start a glide. Rows
// 18-34 match no branch here and change nothing; the mid-side routing turns them into rows 0-16
// before they reach the side equaliser.
float ParametricEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParametricEqParams, kParametricEqRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value;
  if (index == 0 || index == 13) {
    (index == 0 ? lowMode : highMode) = choiceOf(v);
    redesign();
  } else if (index >= 1 && index <= 3) {
    // Low band rows: gain, frequency, Q.
    GlideValue* g[3] = {&bandGain[kLow], &bandFreq[kLow], &bandQ[kLow]};
    startGlide(*g[index - 1], v);
  } else if (index >= 4 && index <= 12) {
    // Mid band rows: gain, frequency, Q for each of the three bands.
    const int band = kMid1 + (index - 4) / 3;
    GlideValue* g[3] = {&bandGain[band], &bandFreq[band], &bandQ[band]};
    startGlide(*g[(index - 4) % 3], v);
  } else if (index >= 14 && index <= 16) {
    GlideValue* g[3] = {&bandGain[kHigh], &bandFreq[kHigh], &bandQ[kHigh]};
    startGlide(*g[index - 14], v);
  } else if (index == 17) {
    gain.set(dbToGain(v));
  } else if (index >= 35 && index <= 39) {
    // The switch reads as "on", so a value below 0.5 bypasses the band.
    flags.setBypassed(index - 35, v < 0.5f);
    redesign();
  } else if (index >= 40 && index <= 44) {
    flags.setExclusive(index - 40, v > 0.5f);
    redesign();
  }
  return p.normalised;
}

// Writes into the caller's five biquads, whose sample rate must already be set, and leaves the
// running filters alone. In cut mode the pass filters receive 1/Q, so a Q of 2 is handed over as
// 0.5.
void ParametricEqEffect::designBands(Biquad* s, bool fromTargets) const {
  auto value = [fromTargets](const GlideValue& g) { return fromTargets ? g.target : g.current; };
  const float fs = sampleRate;
  for (int b = 0; b < kBands; ++b) {
    Biquad& d = s[b];
    // An inactive band becomes an identity filter instead of being left out, so each band keeps
    // its fixed stage.
    if (!flags.isActive(b)) {
      d.setIdentity();
      continue;
    }
    const float g = value(bandGain[b]), q = value(bandQ[b]);
    const float hz = value(bandFreq[b]);
    if (b == kLow) {
      // The low band is designed at its frequency as set (no prewarping).
      if (lowMode == kBandShelf)
        d.setLowShelf(g * 0.5f, hz, kShelfQScale * q, kShelfQScale * q);
      else if (lowMode == kBandCut)
        d.setHighpass(hz, 1.0f / q);
      else
        d.setPeak(g, hz, q);
    } else if (b == kHigh) {
      const float f = prewarpLimited(hz, fs);
      if (highMode == kBandShelf)
        d.setHighShelf(g, f, kShelfQScale * q, kShelfQScale * q);
      else if (highMode == kBandCut)
        d.setLowpass(f, 1.0f / q);
      else
        d.setPeak(g, f, q);
    } else {
      d.setPeak(g, prewarpLimited(hz, fs), q);
    }
  }
}

// Designs from the current glide values, so that repeated calls during a glide follow it step by
// step. The first four bands go to the cascade stages and the fifth to the separate high biquads,
// with the same coefficients for both channels.
void ParametricEqEffect::redesign() {
  Biquad bandSet[kBands];
  for (auto& s : bandSet) s.sampleRate = sampleRate;
  designBands(bandSet, false);
  for (int lane = 0; lane < 4; ++lane) {
    design[lane].copyCoefficients(bandSet[lane]);
    cascades[0].setStage(lane, design[lane]);
    cascades[1].setStage(lane, design[lane]);
  }
  high[0].copyCoefficients(bandSet[kHigh]);
  high[1].copyCoefficients(high[0]);
}

void ParametricEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // This must run before the filters, since a moving glide replaces the coefficients used for this
  // frame.
  const float g = stepControls();
  const int32_t count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) out[ch].copyFrom(in[ch]);
  if (count == 2) {
    // Both channels in one pass: their recursions overlap.
    BiquadCascade4::processPairThenBiquad(cascades[0], out[0].data, high[0], g, cascades[1], out[1].data, high[1], g,
                                          wide);
  } else {
    // The mono path keeps the same order as the pair call: cascade, high band, output gain.
    cascades[0].process(out[0]);
    high[0].processInPlace(out[0]);
    out[0] *= g;
  }
  for (int ch = 0; ch < count; ++ch) {
    flushTiny(cascades[ch]);
    flushTiny(high[ch]);
  }
}

void ParametricEqEffect::getDisplayData(int32_t, int32_t, float* data) {
  if (!data) return;
  // The point count is read from the buffer before the loop overwrites it with pairs of frequency
  // and decibels.
  const int32_t n = displayPointCount(data);
  // Designing from the targets into separate biquads shows the curve where the glides will end,
  // without disturbing the filters that are playing.
  designBands(display, true);
  for (int32_t i = 0; i < n; ++i) {
    const float f = displayFrequency(i, n);
    // The filters run in series, so their magnitudes multiply: a gain of 2 and one band at 0.5
    // give 1, shown as 0 dB.
    float m = gain.target;
    for (const auto& s : display) m *= s.magnitudeAt(f);
    data[2 * i] = f;
    data[2 * i + 1] = 20.0f * std::log10(m);
  }
}

DspEffect* createParametricEqEffect() { return new ParametricEqEffect(); }

// ---------------------------------------------------------------------------------------
// Mid-side form

void ParametricEqMsEffect::getDisplayData(int32_t kind, int32_t index, float* data) {
  // Any index other than 0 or 1 leaves the buffer untouched.
  if (index == 0) mid.getDisplayData(kind, index, data);
  if (index == 1) side.getDisplayData(kind, index, data);
}

void ParametricEqMsEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // With a single channel there is no side signal, so the mid equaliser handles it alone.
  if (channels < 2) {
    mid.process(out, in, 0);
    return;
  }
  AlignedBlock16 m, s;
  for (int i = 0; i < kFrameSize; ++i) {
    const float l = in[0][i], r = in[1][i];
    // Halving here lets the plain sum and difference at the end restore the channels: 1 and 0.5
    // become 0.75 and 0.25, which give 1 and 0.5 again.
    m[i] = (l + r) * 0.5f;
    s[i] = (l - r) * 0.5f;
  }
  // Both sets of controls step before the shared pass, because either may redesign its filters.
  // Each equaliser uses just its first cascade and high biquad here, with its own gain.
  const float gm = mid.stepControls(), gs = side.stepControls();
  BiquadCascade4::processPairThenBiquad(mid.cascades[0], m.data, mid.high[0], gm, side.cascades[0], s.data,
                                        side.high[0], gs, mid.wide);
  flushTiny(mid.cascades[0]);
  flushTiny(mid.high[0]);
  flushTiny(side.cascades[0]);
  flushTiny(side.high[0]);
  // The input was fully read into m and s before this point, so writing the outputs cannot disturb
  // the decoding.
  out[0] = m + s;
  out[1] = m - s;
}

DspEffect* createParametricEqMsEffect() { return new ParametricEqMsEffect(); }
