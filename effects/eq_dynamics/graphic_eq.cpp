/*
 * Emulates slider equalisers by computing each band's filter from circuit component values. A
 * slider move passes through setParameter(), which bends it into a pot position, and designBand()
 * turns that position into coefficients for both channels. process() then applies the level and
 * runs the bands in series. The layout is fixed at construction and selects the component table,
 * the parameter rows and the number of bands.
 */
#include "effects/eq_dynamics/graphic_eq.h"

#include <algorithm>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

namespace {

// Resistance, inductance and capacitance of one series resonance, centred at 1 / sqrt(k * c). The
// first band gives 1 / sqrt(3.3e-6), about 550 rad/s or 88 Hz, close to its 90 Hz label.
struct PotBand5 {
  float r, k, c;
};
constexpr PotBand5 kLayout0[5] = {
    {470, 1, 3.3e-6f}, {470, 0.39f, 4.7e-7f}, {470, 0.22f, 2.2e-7f}, {1000, 0.068f, 1.5e-7f}, {1000, 0.033f, 3.3e-8f}};

// These bands have no inductance entry; two capacitors and r set the resonance in designBand().
// The table holds six bands because the seventh is first order and built separately.
struct PotBand7 {
  float r, c1, c2;
};
constexpr PotBand7 kLayout1[6] = {{100000, 1.5e-6f, 5.6e-8f}, {47000, 6.8e-7f, 3.3e-8f},
                                  {100000, 3.3e-7f, 1.5e-8f}, {100000, 1.5e-7f, 8.2e-9f},
                                  {82000, 1e-7f, 3.9e-9f},    {82000, 3.9e-8f, 2.2e-9f}};
constexpr PotBand7 kLayout2[6] = {{100000, 3.3e-6f, 8.2e-8f}, {100000, 1.5e-6f, 3.3e-8f},
                                  {100000, 2.6e-7f, 1.9e-8f}, {82000, 2.2e-7f, 1.7e-8f},
                                  {100000, 1.5e-7f, 8.2e-9f}, {82000, 8.2e-8f, 6.8e-10f}};
constexpr float kTopBandC2 = 4.7e-8f;  // the first-order top band (820 Ohm) of both 7-band layouts

#define DB_ROW(name) {kScaleLinear, -15, 15, 0, name, "dB"}

}  // namespace

const DspParamDesc GraphicEqEffect::kParams5[] = {DB_ROW("90Hz"),   DB_ROW("370Hz"),  DB_ROW("720Hz"),
                                                   DB_ROW("1.6KHz"), DB_ROW("4.8KHz"), DB_ROW("Level")};
static_assert(dspRowCountIs(GraphicEqEffect::kParams5, GraphicEqEffect::kFiveBandRowCount));
const DspParamDesc GraphicEqEffect::kParams7[] = {DB_ROW("100Hz"),  DB_ROW("200Hz"),  DB_ROW("400Hz"),
                                                   DB_ROW("800Hz"),  DB_ROW("1.6KHz"), DB_ROW("3.2KHz"),
                                                   DB_ROW("6.4KHz"), DB_ROW("Level")};
static_assert(dspRowCountIs(GraphicEqEffect::kParams7, GraphicEqEffect::kSevenBandRowCount));
const DspParamDesc GraphicEqEffect::kParams7b[] = {DB_ROW("50Hz"),   DB_ROW("120Hz"), DB_ROW("400Hz"),
                                                    DB_ROW("500Hz"),  DB_ROW("800Hz"), DB_ROW("4.5KHz"),
                                                    DB_ROW("10KHz"),  DB_ROW("Level")};
static_assert(dspRowCountIs(GraphicEqEffect::kParams7b, GraphicEqEffect::kSevenBandRowCount));
#undef DB_ROW

// The base starts without rows since they depend on the layout, which is clamped first; bandCount
// reads layout, so layout has to be declared before it. The extra row is Level.
GraphicEqEffect::GraphicEqEffect(int32_t layoutIndex)
    : DspTableEffect({.group = 5}), layout(std::clamp(layoutIndex, 0, 2)), bandCount(layout == 0 ? 5 : 7) {
  descriptor.params = layout == 0 ? kParams5 : (layout == 1 ? kParams7 : kParams7b);
  descriptor.rows = bandCount + 1;
  for (int b = 0; b < bandCount; ++b) designBand(b);
}

void GraphicEqEffect::reset() {
  for (auto& channel : bands)
    for (auto& s : channel) s.clearState();
}

void GraphicEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // The channel count is taken even when the rate is unchanged or invalid; the negated test also
  // rejects NaN.
  if (fs == sampleRate || !(fs > 0.0f)) return;
  sampleRate = fs;
  for (int b = 0; b < bandCount; ++b) designBand(b);
}

// Every row has the same range, so both entry points clamp with the seven-band rows.
float GraphicEqEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(*this, kParams7, bandCount + 1, index, normalised, convertOnly);
}

float GraphicEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams7, bandCount + 1, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  if (index == levelRow()) {
    level.set(dbToGain(p.value));
    return p.normalised;
  }
  // The slider law: a steep centre, flattening toward the ends.
  const float x = p.normalised;
  // The factor 0.98 keeps the pot just short of its ends. In layout 0 a full slider gives e of
  // about 0.993 and a knob of 0.9965, while +3 dB (x = 0.6) already reaches about 0.78.
  const float e = std::pow(std::fabs(2.0f * x - 1.0f) * 0.98f, layout == 0 ? 0.35f : 0.6f);
  knobs[index] = x > 0.5f ? (1.0f + e) * 0.5f : 0.5f - e * 0.5f;
  designBand(index);
  return p.normalised;
}

// At knob 0.5 the numerator equals the denominator in every layout, so a centred band is flat.
void GraphicEqEffect::designBand(int32_t band) {
  Biquad& s = bands[0][band];
  s.sampleRate = sampleRate;
  const float knob = knobs[band];
  if (layout == 0) {
    const PotBand5& c = kLayout0[band];
    const float p = knob * 50000.0f;
    const float d = 50000.0f * c.k * c.c;
    const float f = c.c * (50000.0f - p) * (p + 3300.0f) + 50000.0f * c.r * c.c;
    // Only the middle numerator term differs from the denominator, so the gain acts around the
    // resonance. A full slider on the first band gives a ratio of about 6 there, or 15.5 dB.
    s.setAnalog(d, (2.0f * p - 50000.0f) * 3300.0f * c.c + f, 50000.0f, d, f, 50000.0f);
  } else {
    const float p = knob * 10000.0f;
    const float g = 10000.0f - p;
    const float h = p + 3300.0f;
    if (band < 6) {
      const PotBand7& c = (layout == 1 ? kLayout1 : kLayout2)[band];
      const float cp = 3300.0f * (p - g);
      const float l = 330.0f * c.c1 * c.c2 * g * h + 3.3e6f * c.c1 * c.c2 * c.r;
      const float gp = 3.3e6f * (c.c1 + c.c2) + c.c1 * g * h;
      // Here the pot also enters the s squared term, so the centre shifts slightly with the
      // slider.
      s.setAnalog(330.0f * cp * c.c1 * c.c2 + l, cp * c.c1 + gp, 10000.0f, l, gp, 10000.0f);
    } else {
      // The top band is a shelf: unity at low frequencies, with boost or cut growing towards the
      // top.
      const float hp = kTopBandC2 * g * h + 8.2e6f * kTopBandC2;
      scratch.sampleRate = sampleRate;
      scratch.setAnalog((p - g) * 3300.0f * kTopBandC2 + hp, 10000.0f, hp, 10000.0f);
      s.b0 = scratch.b0;
      s.b1 = scratch.b1;
      s.a1 = scratch.a1;
      // Zeroed second-order terms let this first-order section run in the same biquad loop as the
      // others.
      s.b2 = s.a2 = 0.0f;
    }
  }
  // Both channels must share one response; only coefficients are copied, so the design can change
  // while audio runs.
  bands[1][band].copyCoefficients(s);
}

void GraphicEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Stepped once per frame, outside the channel loop, so both channels get the same gain.
  const float g = level.step();
  const int32_t count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    out[ch] = in[ch] * g;
    for (int b = 0; b < bandCount; ++b) {
      bands[ch][b].processInPlace(out[ch]);
      flushTiny(bands[ch][b]);
    }
  }
}

// An index outside 0 to 2 is clamped by the constructor, so 5 yields layout 2. The caller owns the
// returned object.
DspEffect* createGraphicEqEffect(int32_t layout) { return new GraphicEqEffect(layout); }
