/*
 * Filters one or two channels through ten bands in series, each a chain of up to one first-order
 * and six second-order sections. designBandSections() computes the coefficients for a type and
 * slope, and bandPlan() tells the audio and display paths how many of those sections to run, so
 * the two must change together. Parameter changes either redesign a band at once or start a glide
 * that BandEqFilter::process() advances once per frame, redesigning as it moves. BandEqEffect
 * applies the level, picks the bands to run and does the mid/side conversion around them.
 */
#include "effects/eq_dynamics/band_eq.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/eq_design.h"
#include "effects/eq_dynamics/display_curve.h"
#include "platform/dspfilters/butterworth_shelf.h"

namespace {

constexpr float kCascadeDamping = 1.42f;  // the extra sections of the steep cut slopes

// Fills 10 x 13 = 130 band rows and puts the level row at index 130. Row 28, for example, is 2 *
// 13 + 2, the frequency of the third band.
constexpr std::array<DspParamDesc, BandEqEffect::kRowCount> makeBandTable() {
  std::array<DspParamDesc, BandEqEffect::kRowCount> t{};
  // Every block carries the same names.
  const DspParamDesc block[] = {
      {kScaleChoice, 0, 9, kBandBell, "Band 1 Mode", nullptr}, {kScaleLinear, -18, 18, 0, "Band 1 Gain", nullptr},
      {kScaleLog, 20, 20000, 640, "Band 1 Freq", nullptr},     {kScaleLog, 0.1f, 10, 1, "Band 1 Q", nullptr},
      {kScaleChoice, 0, 5, 1, "Band 1 Slope", nullptr},        {kScaleChoice, 0, 9, kBandBell, "Band 1Side Mode", nullptr},
      {kScaleLinear, -18, 18, 0, "Band 1Side Gain", nullptr},  {kScaleLog, 20, 20000, 640, "Band 1Side Freq", nullptr},
      {kScaleLog, 0.1f, 10, 1, "Band 1Side Q", nullptr},       {kScaleChoice, 0, 5, 1, "Band 1Side Slope", nullptr},
      {kScaleChoice, 0, 1, 0, "Band 1 Mid-Side", nullptr},     {kScaleChoice, 0, 1, 0, "Band 1 Solo", nullptr},
      {kScaleChoice, 0, 1, 0, "Band 1 Bypass", nullptr}};
  static_assert(dspRowCountIs(block, BandEqEffect::kBandRows));
  for (int b = 0; b < BandEqEffect::kBands; ++b)
    for (int r = 0; r < BandEqEffect::kBandRows; ++r) t[b * BandEqEffect::kBandRows + r] = block[r];
  t[BandEqEffect::kLevel] = {kScaleLinear, -15, 15, 0, "Level", "dB"};
  return t;
}
constexpr auto kBandTable = makeBandTable();

// The feedback coefficients change sign because the two filter types use opposite conventions for
// them.
void loadStage(Biquad& s, const dspfilters::Stage& st) {
  s.b0 = static_cast<float>(st.b0);
  s.b1 = static_cast<float>(st.b1);
  s.b2 = static_cast<float>(st.b2);
  s.a1 = static_cast<float>(-st.a1);
  s.a2 = static_cast<float>(-st.a2);
}

// Sections past the cascade's stage count keep their earlier coefficients, which is harmless only
// while bandPlan() reports the same count as the cascade has stages.
void loadCascade(BandSections& out, const dspfilters::Cascade& c) {
  for (int i = 0; i < c.stageCount && i < 6; ++i) loadStage(out.s[i], c.stages[i]);
}

// The first pair's angle factor of the steep shelves.
float shapeFactor(float q, int32_t slope) {
  // The two branches meet at 1, since 1.4144272 * 0.707 = 1. Above that, 0.10760787 is 1 / (10 -
  // 0.707), so q from 0.707 to 10 maps to 0 to 1 and the result tops out at 1 + k, which is 1.32
  // for slope 3.
  if (q < 0.707f) return 1.4144272f * q;
  const float k = slope == 3 ? 0.32f : (slope == 4 ? 0.19f : 0.136f);
  const float p = slope == 5 ? 0.22f : 0.25f;
  return 1.0f + k * std::pow((q - 0.707f) * 0.10760787f, p);
}

}  // namespace

// The header declares this array without a size, so the rows are spelled out by macro from the
// constexpr table: thirteen tens plus row 130. A change in the number of bands or rows needs this
// list extended too, and the assertion below catches a mismatch.
const DspParamDesc BandEqEffect::kParams[] = {
#define R(i) kBandTable[i]
#define R10(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7), R(i + 8), R(i + 9)
    R10(0), R10(10), R10(20), R10(30), R10(40), R10(50), R10(60), R10(70), R10(80), R10(90), R10(100), R10(110),
    R10(120), R(130)
#undef R10
#undef R
};
static_assert(dspRowCountIs(BandEqEffect::kParams, BandEqEffect::kRowCount));

BandPlan bandPlan(int32_t type, int32_t slope) {
  slope = std::clamp(slope, 0, 5);
  switch (type) {
    case kBandBandPass:
    case kBandBell:
      return {false, slope + 1};
    case kBandNotch:
      // Notches count down from six at slope 0 to one at slope 5. Stacking equal notches widens
      // the rejected range, so a higher slope number means a narrower cut.
      return {false, 6 - slope};
    default:
      break;
  }
  // Cuts and shelves share these counts: first-order alone, one second-order, both together, then
  // two, three and four second-order sections for slopes 3 to 5.
  switch (slope) {
    case 0: return {true, 0};
    case 1: return {false, 1};
    case 2: return {true, 1};
    default: return {false, slope - 1};
  }
}

// Writes just the sections that bandPlan() lists for the same type and slope and leaves the others
// as they were. q must be above zero because the damping is its reciprocal. The sample rates are
// set first, before any section is designed.
void designBandSections(BandSections& out, float fs, int32_t type, int32_t slope, float gainDb, float hz, float q) {
  for (auto& s : out.s) s.sampleRate = fs;
  out.first.sampleRate = fs;
  slope = std::clamp(slope, 0, 5);
  const float G = gainDb;
  const float F = hz;
  // The toolbox sections are designed at Fp, whereas the Butterworth library calls receive cutoffs
  // derived from the plain F.
  const float Fp = prewarpLimited(F, fs);
  const float d = 1.0f / q;
  // Single shelves use a softened Q: q = 4 becomes 4^0.7 = 2.64 at slope 1 and 0.975 * 4 + 0.25 =
  // 4.15 at slope 2.
  const float q1 = q > 1.0f ? std::pow(q, 0.7f) : q;
  const float q2 = 0.975f * q + 0.25f;
  Biquad* s = out.s;
  OnePole& first = out.first;

  // The Q setting acts on the first section alone, with an exponent that grows with the slope: q =
  // 2 gives damping 0.5, and 0.5^1.6 = 0.33 at slope 5. The extra sections keep a fixed damping,
  // and a ratio below 1 moves their corners out of the passband, so at 0.9 and 1000 Hz a high-pass
  // gets 900 Hz and a low-pass 1111 Hz.
  auto steepCut = [&](bool highPass, float exponent, int extra, float extraRatio) {
    const float dd = std::pow(d, exponent);
    if (highPass) {
      s[0].setHighpass(Fp, dd);
      for (int i = 1; i <= extra; ++i) s[i].setHighpass(Fp * extraRatio, kCascadeDamping);
    } else {
      s[0].setLowpass(Fp, dd);
      for (int i = 1; i <= extra; ++i) s[i].setLowpass(Fp / extraRatio, kCascadeDamping);
    }
  };
  auto butterworth = [&](bool low, int order, float cutoff, float shape) {
    dspfilters::Cascade c;
    if (low)
      dspfilters::butterworthLowShelf(c, order, fs, cutoff, G, shape);
    else
      dspfilters::butterworthHighShelf(c, order, fs, cutoff, G, shape);
    loadCascade(out, c);
  };

  switch (type) {
    case kBandHighPass:
    case kBandLowPass: {
      const bool hp = type == kBandHighPass;
      if (slope == 0) {
        hp ? first.setHighpass(Fp) : first.setLowpass(Fp);
      } else if (slope == 1) {
        hp ? s[0].setHighpass(Fp, d) : s[0].setLowpass(Fp, d);
      } else if (slope == 2) {
        steepCut(hp, 1.15f, 0, 1.0f);
        hp ? first.setHighpass(0.7f * Fp) : first.setLowpass(Fp / 0.7f);
      } else if (slope == 3) {
        steepCut(hp, 1.3f, 1, 1.0f);
      } else if (slope == 4) {
        steepCut(hp, 1.45f, 2, 0.95f);
      } else {
        steepCut(hp, 1.6f, 3, 0.9f);
      }
      break;
    }
    case kBandBandPass:
      for (int i = 0; i <= slope; ++i) s[i].setBandpass(Fp, d);
      break;
    case kBandNotch:
      for (int i = 0; i < 6 - slope; ++i) s[i].setNotch(Fp, d);
      break;
    case kBandBell:
      if (slope == 0) {
        s[0].setPeak(G, Fp, q);
      } else {
        // The band edges a * F and F / a lie symmetrically around F on a log scale and are F / q
        // apart. With F = 1000 and q = 1, a is 0.618 and the edges are 618 and 1618 Hz.
        const float a = (std::sqrt(d * d + 4.0f) - d) * 0.5f;
        // The different limits keep the upper edge above the lower one, so the width stays
        // positive. At 44100 Hz the caps are 21450 and 21750 Hz.
        float lower = std::min(a * F, fs * 0.5f - 600.0f);
        float upper = std::min(F / a, fs * 0.5f - 300.0f);
        upper = std::max(upper, 25.0f);
        lower = std::max(lower, 12.0f);
        dspfilters::Cascade c;
        dspfilters::butterworthBandShelf(c, slope + 1, fs, (upper + lower) * 0.5f, upper - lower, G, 1.0);
        loadCascade(out, c);
      }
      break;
    case kBandLowShelf:
    case kBandHighShelf:
    case kBandTilt: {
      const bool low = type == kBandLowShelf;
      if (slope == 0) {
        if (type == kBandTilt)
          first.setCenteredShelf(Fp, std::pow(10.0f, G / 20.0f));
        else
          low ? first.setLowShelf(Fp, std::pow(10.0f, G / 20.0f)) : first.setHighShelf(Fp, std::pow(10.0f, G / 20.0f));
      } else if (slope <= 2) {
        // At slope 2 the second-order section takes two thirds of the gain in dB and the
        // first-order one the remaining third, since 10^(G/60) is G/3 dB. A 12 dB shelf splits
        // into 8 and 4.
        const float g = slope == 1 ? G : 2.0f * G / 3.0f;
        const float qq = slope == 1 ? q1 : q2;
        if (slope == 2) {
          const float g1 = std::pow(10.0f, G / 60.0f);
          if (type == kBandTilt)
            first.setCenteredShelf(Fp, g1);
          else
            low ? first.setLowShelf(Fp, g1) : first.setHighShelf(Fp, g1);
        }
        if (type == kBandTilt)
          s[0].setTilt(g, Fp, qq, qq);
        else
          low ? s[0].setLowShelf(g, Fp, qq, qq) : s[0].setHighShelf(g, Fp, qq, qq);
      } else {
        const int order = 2 * (slope - 1);  // 4, 6, 8
        const float shape = shapeFactor(q, slope);
        if (type == kBandLowShelf) {
          // Without the cap, 20000 Hz would become 23000 Hz, above half of a 44100 Hz rate; with
          // it the cutoff stops at 20700 Hz.
          butterworth(true, order, std::min(F, 18000.0f) * 1.15f, shape);
        } else if (type == kBandHighShelf) {
          butterworth(false, order, F * 0.92f, shape);
        } else {
          butterworth(false, order, F, shape);
          s[0].applyGainDb(-0.5f * G);  // from -G/2 below to +G/2 above
        }
      }
      break;
    }
    default: {  // cascaded shelves
      const bool low = type == kBandLowShelfCascade;
      const float absG = std::fabs(G);
      // For q of 1 or more, m moves from q at 0 dB to 1 at 10 dB and beyond. With q = 3 and 5 dB
      // it is 3 - 2 * 0.5^0.3 = 1.38. Below 1 it equals q.
      const float m = q >= 1.0f ? (absG > 10.0f ? 1.0f : q + (1.0f - q) * std::pow(absG / 10.0f, 0.3f)) : q;
      auto shelf = [&](Biquad& b, float g, float qa, float qb) {
        low ? b.setLowShelf(g, Fp, qa, qb) : b.setHighShelf(g, Fp, qa, qb);
      };
      if (slope == 0) {
        low ? first.setLowShelf(Fp, std::pow(10.0f, G / 20.0f)) : first.setHighShelf(Fp, std::pow(10.0f, G / 20.0f));
      } else if (slope == 1) {
        shelf(s[0], G, q, m);
      } else if (slope == 2) {
        const float g1 = std::pow(10.0f, G / 60.0f);
        low ? first.setLowShelf(Fp, g1) : first.setHighShelf(Fp, g1);
        if (low)
          shelf(s[0], 2.0f * G / 3.0f, m, kCascadeDamping);
        else
          shelf(s[0], 2.0f * G / 3.0f, q, m);
      } else {
        const int n = slope - 1;  // 2, 3, 4 equal shelves sharing the gain
        for (int i = 0; i < n; ++i) shelf(s[i], G / static_cast<float>(n), q, m);
      }
      break;
    }
  }
}

// Returns true on the step that lands on the target as well, so the caller still redesigns with
// the final value. Snapping to the target stops the glide from overshooting; going from 1 to 2
// takes about 100 frames.
bool QGlide::step() {
  if (!active) return false;
  if (current < target) {
    current += 0.01f;
    if (current >= target) current = target, active = false;
  } else {
    current -= 0.01f;
    if (current <= target) current = target, active = false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------

void BandEqFilter::setSampleRate(float fs) {
  sampleRate = fs;
  solo[0].sampleRate = solo[1].sampleRate = fs;
  redesign();
}

void BandEqFilter::reset() {
  for (auto& set : audio) {
    for (auto& s : set.s) s.clearState();
    set.first.clearState();
  }
  for (auto& s : display.s) s.clearState();
  display.first.clearState();
  solo[0].clearState();
  solo[1].clearState();
}

void BandEqFilter::redesign() {
  if (soloed) {
    solo[0].sampleRate = sampleRate;
    // The target frequency is used because process() does not advance the glides while the band is
    // soloed. The early return leaves the audio sections outdated, so clearing the solo has to be
    // followed by another redesign.
    solo[0].setBandpass(freq.target, 1.0f);
    solo[0].applyGainDb(3.0f);
    solo[1].copyCoefficients(solo[0]);
    return;
  }
  designBandSections(audio[0], sampleRate, type, slope, gain.current, freq.current, q.current);
  // Both channels run one design but keep separate filter states.
  for (int i = 0; i < 6; ++i) audio[1].s[i].copyCoefficients(audio[0].s[i]);
  audio[1].first.copyCoefficients(audio[0].first);
}

// Uses the targets, so the curve shows the settings at once, without waiting for the glides.
// displayMagnitude() reads these sections and needs this call first after a change.
void BandEqFilter::designDisplay() { designBandSections(display, sampleRate, type, slope, gain.target, freq.target, q.target); }

float BandEqFilter::displayMagnitude(float hz) const {
  const BandPlan plan = bandPlan(type, slope);
  float m = plan.firstOrder ? display.first.magnitudeAt(hz) : 1.0f;
  for (int i = 0; i < plan.sections; ++i) m *= display.s[i].magnitudeAt(hz);
  return m;
}

void BandEqFilter::process(AlignedBlock16* frames) {
  const int count = channels >= 2 ? 2 : 1;
  if (soloed) {
    for (int ch = 0; ch < count; ++ch) {
      solo[ch].processInPlace(frames[ch]);
      flushTiny(solo[ch]);
    }
    return;
  }
  // Each glide is stepped into its own variable; calling step() inside the condition would let the
  // || skip the later glides.
  const bool f = freq.step();
  const bool g = gain.step();
  const bool r = q.step();
  if (f || g || r) redesign();
  const BandPlan plan = bandPlan(type, slope);
  for (int ch = 0; ch < count; ++ch) {
    BandSections& set = audio[ch];
    if (plan.firstOrder) {
      set.first.processInPlace(frames[ch]);
      flushTiny(set.first);
    }
    for (int i = 0; i < plan.sections; ++i) {
      set.s[i].processInPlace(frames[ch]);
      flushTiny(set.s[i]);
    }
  }
}

// ---------------------------------------------------------------------------------------

void BandEqEffect::reset() {
  for (int b = 0; b < kBands; ++b) {
    main[b].reset();
    side[b].reset();
  }
}

// Must run after a change of channel count or mid/side mode. In mid/side mode main handles the mid
// signal and side the side signal, one channel each; otherwise runBand() does not use side.
void BandEqEffect::assignChannels(int32_t b) {
  if (channels <= 1) {
    main[b].channels = 1;
  } else if (midSide[b]) {
    main[b].channels = 1;
    side[b].channels = 1;
  } else {
    main[b].channels = 2;
  }
}

void BandEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // The negated test also catches NaN; such a rate keeps the current one, and the bands are still
  // redesigned.
  if (!(fs > 0.0f)) fs = main[0].sampleRate;
  for (int b = 0; b < kBands; ++b) {
    main[b].setSampleRate(fs);
    side[b].setSampleRate(fs);
    assignChannels(b);
  }
}

float BandEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value;
  // The level row has to be handled before the division below, since 130 / 13 = 10 would index
  // past the last band.
  if (index == kLevel) {
    gain.set(dbToGain(v));
    return p.normalised;
  }
  const int32_t b = index / kBandRows, r = index % kBandRows;
  BandEqFilter& band = r >= kSideMode && r <= kSideSlope ? side[b] : main[b];
  switch (r) {
    case kMode:
    case kSideMode:
      band.type = choiceOf(v);
      // process() asks bandPlan() for the current type on every frame, so the coefficients have to
      // follow immediately.
      band.redesign();
      break;
    case kGain:
    case kSideGain:
      band.gain.target = v;
      band.gain.active = 1;
      break;
    case kFreq:
    case kSideFreq:
      band.freq.target = v;
      band.freq.active = 1;
      // A soloed band does not step its glides, so the solo filter would otherwise stay at the old
      // frequency.
      if (band.soloed) band.redesign();
      break;
    case kQ:
    case kSideQ:
      band.q.target = v;
      band.q.active = true;
      break;
    case kSlope:
    case kSideSlope:
      band.slope = choiceOf(v);
      band.redesign();
      break;
    case kMidSide:
      midSide[b] = v > 0.5f;
      assignChannels(b);
      break;
    case kSolo: {
      solo[b] = v > 0.5f;
      main[b].soloed = solo[b];
      main[b].redesign();
      // The lowest soloed band wins: with bands 3 and 6 soloed, 3 is heard, and releasing it hands
      // over to 6.
      soloedBand = -1;
      for (int i = 0; i < kBands; ++i)
        if (solo[i]) {
          soloedBand = i;
          break;
        }
      break;
    }
    default:
      bypass[b] = v > 0.5f;
      break;
  }
  return p.normalised;
}

void BandEqEffect::runBand(int32_t b, AlignedBlock16* out) {
  if (midSide[b] && channels > 1) {
    AlignedBlock16 ms[2];
    for (int i = 0; i < kFrameSize; ++i) {
      // The halving happens here, so decoding is a plain sum and difference: left 1 and right 0.5
      // give 0.75 and 0.25, which return 1 and 0.5.
      ms[0][i] = (out[0][i] + out[1][i]) * 0.5f;
      ms[1][i] = (out[0][i] - out[1][i]) * 0.5f;
    }
    main[b].process(&ms[0]);
    side[b].process(&ms[1]);
    out[0] = ms[0] + ms[1];
    out[1] = ms[0] - ms[1];
  } else {
    main[b].process(out);
  }
}

void BandEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = gain.step();
  out[0] = in[0] * g;
  if (channels > 1) out[1] = in[1] * g;
  // Solo takes precedence over the band's own bypass flag. The other bands do not run, so their
  // glides and filter states stand still meanwhile.
  if (soloedBand >= 0) {
    runBand(soloedBand, out);
    return;
  }
  for (int b = 0; b < kBands; ++b)
    if (!bypass[b]) runBand(b, out);
}

void BandEqEffect::getDisplayData(int32_t, int32_t, float* data) {
  if (!data) return;
  const int32_t n = displayPointCount(data);
  // Designs are done once per call, ahead of the frequency loop. The curve multiplies the main
  // filters of the bands that are not bypassed, leaving out the side filters and the level; with
  // every band bypassed it is flat at 0 dB.
  for (int b = 0; b < kBands; ++b)
    if (!bypass[b]) main[b].designDisplay();
  for (int32_t i = 0; i < n; ++i) {
    const float f = displayFrequency(i, n);
    float m = 1.0f;
    for (int b = 0; b < kBands; ++b)
      if (!bypass[b]) m *= main[b].displayMagnitude(f);
    data[2 * i] = f;
    data[2 * i + 1] = 20.0f * std::log10(m);
  }
}

DspEffect* createBandEqEffect() { return new BandEqEffect(); }
