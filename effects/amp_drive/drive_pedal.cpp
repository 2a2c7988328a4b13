/*
 * Runs a mono or stereo block through one pedal circuit picked by model number: pre-clipper
 * filters, optional rectifier and bias shift, a waveshaper, then tone and EQ filters and the
 * output level. The circuit record supplies fixed filters and a law for each knob. A sample rate
 * change clears the stages, loads the fixed designs and replays the stored knob positions, so a
 * later design may overwrite an earlier one in the same stage. Designs are made in shared scratch
 * sections, loaded into channel 0's cascades and then copied to channel 1.
 */
#include "effects/amp_drive/drive_pedal.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <new>
#include <variant>

#include "dsp/denormal_guard.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_pedal_circuits.h"
#include "effects/amp_drive/drive_support.h"

using namespace drivepedal;

// Rows are matched to knobs by position, not by name: in all three tables row 0 is the drive and
// row 2 the output level, as the switch in setParameterNormalised expects.
const DspParamDesc DrivePedalEffect::kThreeRows[3] = {{kScaleLinear, 0, 10, "Drive", nullptr},
                                                      {kScaleLinear, 0, 10, "Tone", nullptr},
                                                      {kScaleLinear, 0, 10, "Level", nullptr}};
const DspParamDesc DrivePedalEffect::kFiveRows[5] = {
    {kScaleLinear, 0, 10, "Drive", nullptr}, {kScaleLinear, 0, 10, "Low", nullptr},
    {kScaleLinear, 0, 10, "Level", nullptr}, {kScaleLinear, 0, 10, "High", nullptr},
    {kScaleLinear, 0, 10, "Mid", nullptr}};
const DspParamDesc DrivePedalEffect::kSustainRows[4] = {{kScaleLinear, 0, 10, "Sustain", nullptr},
                                                        {kScaleLinear, 0, 10, "Mellow-Brite", nullptr},
                                                        {kScaleLinear, 0, 10, "Volume", nullptr},
                                                        {kScaleChoice, 0, 1, "Octave/Sustain", nullptr}};

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr float kOctaveHighpassHz = 130.0f;
constexpr float kBiasThreshold = 0.07f;  // the clipped side starts charging above this

// Turns decibels into a linear factor, so 20 gives 10.
inline float dB(float v) { return std::pow(10.0f, v / 20.0f); }
inline float t15(float x) { return amp::log15(x); }
inline float t70(float x) { return amp::log70(x); }

// Designs go through the effect's scratch sections into a stage of channel 0's cascade.
BiquadCascade4& cascadeOf(DrivePedalEffect& fx, Cascade c) {
  return c == kPre ? fx.preFilter[0] : (c == kTone ? fx.toneFilter[0] : fx.eqFilter[0]);
}
void loadFirstOrder(DrivePedalEffect& fx, Cascade c, int stage) {
  cascadeOf(fx, c).setStageFirstOrder(stage, fx.designOnePole);
}
void loadSecondOrder(DrivePedalEffect& fx, Cascade c, int stage) { cascadeOf(fx, c).setStage(stage, fx.designBiquad); }
// Loads (n2 s² + n1 s + n0) / (d2 s² + d1 s + d0) into a stage. It overwrites designBiquad, which
// must therefore hold nothing that is still needed.
void analog2(DrivePedalEffect& fx, Cascade c, int stage, double n2, double n1, double n0, double d2, double d1,
             double d0) {
  amp::setAnalogScaled(fx.designBiquad, n2, n1, n0, d2, d1, d0);
  loadSecondOrder(fx, c, stage);
}

void designFixed(DrivePedalEffect& fx, const Fixed& f) {
  const float* v = f.v;
  OnePole& first = fx.designOnePole;
  Biquad& second = fx.designBiquad;
  switch (f.design) {
    // An empty slot has to leave here, or the load at the end would write whatever the scratch
    // section last held into a stage.
    case Fixed::kNone: return;
    case Fixed::kHighpass: first.setHighpass(v[0]); break;
    case Fixed::kLowpassMatched: first.setLowpassMatched(v[0]); break;
    case Fixed::kHighShelf: first.setHighShelf(v[0], v[1]); break;
    case Fixed::kLowShelf: first.setLowShelf(v[0], v[1]); break;
    case Fixed::kMatched: first.setAnalogMatched(v[0], v[1], v[2], v[3]); break;
    case Fixed::kHighpass2: second.setHighpass(v[0], v[1]); break;
    case Fixed::kPeak: second.setPeak(v[0], v[1], v[2]); break;
    case Fixed::kTwoMatched: second.setFromTwoMatched(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); break;
    case Fixed::kAnalog: {
      const double* a = f.analog;
      analog2(fx, f.cascade, f.stage, a[0], a[1], a[2], a[3], a[4], a[5]);
      // analog2 has already loaded the stage, so the shared load below is skipped.
      return;
    }
  }
  // This depends on the order of the enum: a new second-order design declared before kMatched
  // would load the untouched one-pole instead of its own result.
  if (f.design <= Fixed::kMatched)  // the first-order designs come first
    loadFirstOrder(fx, f.cascade, f.stage);
  else
    loadSecondOrder(fx, f.cascade, f.stage);
}

// Merges several lambdas into one visitor. std::visit then refuses to compile if a law type has no
// matching lambda, so a new law cannot be forgotten here.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Designs what the drive knob moves and returns the drive gain.
float applyDrive(DrivePedalEffect& fx, const Circuit& circuit, float x) {
  // Each law returns the gain and may also redesign kPre stages. In PoleLaw the pole must lie
  // above 1, since x equal to it divides by zero; with 1.047 the factor at full drive is 1 / 0.047
  // + 1, about 22.3.
  const float G = std::visit(
      Overloaded{
          [&](const ResistorRatio& r) {
            // When the taper gives 1, the first circuit has R = 551 k: the gain is 551000 / 4700,
            // about 117, and 51 pF puts the low-pass near 5.66 kHz. More drive therefore also
            // means a darker sound.
            const float R = r.potOhms * t15(x) + r.seriesOhms;
            // Without a capacitor, stage 3 must keep its fixed design; the last circuit has its 88
            // Hz input high-pass there.
            if (r.feedbackFarads > 0.0) {
              fx.designOnePole.setLowpassMatched(static_cast<float>(1.0 / (kTwoPi * r.feedbackFarads * R)));
              loadFirstOrder(fx, kPre, 3);
            }
            return R / r.groundOhms;
          },
          [&](const DecibelLaw& d) {
            const float v = dB(d.perX * x + d.at0);
            // The corner follows the gain before scaling. With 3.6 Hz per unit and 46 dB of travel
            // it sits on the 45 Hz floor at x = 0 and reaches about 718 Hz at x = 1.
            if (d.trackHz > 0.0f) {
              fx.designOnePole.setHighpass(std::max(d.trackHz * v, d.floorHz));
              loadFirstOrder(fx, kPre, 2);
            }
            return d.scale * v;
          },
          [&](const PowerLaw& p) { return p.scale * std::pow(p.base, x); },
          [&](const PoleLaw& p) { return p.scale * (x / (p.pole - x) + 1.0f); },
          [&](const TwoLegFeedback& t) {
            // The stage has a gain of 1 / c at DC and the returned gain multiplies by c, so lows
            // pass at gainScale while highs gain a further 1 + R / A + R / B, with A and B the leg
            // resistances. For legs of 47 and 560 ohm and R = 100 k that is about 2307. Stage and
            // gain belong together: changing c in one alone shifts the whole level.
            const double R = t.potOhms * (t.t70Taper ? t70(x) : t15(x)) + t.seriesOhms, c = R / t.dividerOhms;
            analog2(fx, kPre, t.stage, ((t.legOhmsA + t.legOhmsB) * R + t.legOhmsA * t.legOhmsB) * t.faradsProduct,
                    (R + t.legOhmsA) * t.legFaradsA + (R + t.legOhmsB) * t.legFaradsB, 1,
                    c * t.legFaradsA * t.legFaradsB * t.legOhmsA * t.legOhmsB, t.timeSum * c, c);
            if (t.matchedLowpass) {
              // Here the corner is in rad/s for the matched form w / (s + w); the other branch
              // divides by 2 pi because setLowpass is given hertz.
              const float w = static_cast<float>(1.0 / (t.bridgeFarads * R));
              fx.designOnePole.setAnalogMatched(0.0f, w, 1.0f, w);
            } else {
              fx.designOnePole.setLowpass(static_cast<float>(1.0 / (6.283 * t.bridgeFarads * R)));
            }
            loadFirstOrder(fx, kPre, 2);
            return static_cast<float>(t.gainScale * c);
          },
          [&](const FeedbackPot& f) {
            // R times k equals R + feedbackOhms, so both s terms are equal and the stage rises
            // from 1 / k at DC to 1 at high frequencies. With the returned gain, lows stay at
            // gainScale and highs get gainScale times k. For 500 k, 47 k and 1 M, k runs from
            // about 2.83 at x = 0 to 22.3 at x = 1.
            const double R = f.potOhms * (1.0 - x) + f.seriesOhms, k = 1.0 + f.feedbackOhms / R;
            fx.designOnePole.setAnalog(static_cast<float>((R + f.feedbackOhms) * f.farads), 1.0f,
                                       static_cast<float>(R * f.farads * k), static_cast<float>(k));
            loadFirstOrder(fx, kPre, 0);
            return static_cast<float>(f.gainScale * k);
          },
      },
      circuit.drive);
  // Sweeps are further filters moved by the same drive knob; monostate entries are unused slots.
  for (const Sweep& sweep : circuit.sweeps)
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](const SweptCorner& c) {
                     const float hz = c.at0Hz + c.perXHz * x;
                     if (c.highpass)
                       fx.designOnePole.setHighpass(hz);
                     else
                       fx.designOnePole.setLowpass(hz);
                     loadFirstOrder(fx, c.cascade, c.stage);
                   },
                   [&](const SweptPoles& p) {
                     // The moving pole is 1 / RC in rad/s, and the denominator is (s + w)(s +
                     // pole) multiplied out. The ceiling matters near x = 0: 0.01 times 25 us
                     // would give 4,000,000 rad/s, which is held to 125660.
                     const double w = std::min(1.0 / ((p.perX * x + p.at0) * p.seconds), p.ceiling);
                     if (p.bandpass)
                       analog2(fx, kPre, p.stage, 0, w, 0, 1, w + p.pole, p.pole * w);
                     else
                       analog2(fx, kPre, p.stage, 0, 0, p.pole * w, 1, w + p.pole, p.pole * w);
                   },
               },
               sweep);
  return G;
}

double shareOf(const PotPairLaw& law, float x) {
  switch (law.share) {
    case PotPairLaw::kCentred: {
      // fabs drops the side of the centre, so the next line restores it by adding or subtracting
      // u. With e = 0.5, x = 0.5 gives a share of 0.5 and x = 1 gives about 0.961; the factor 0.85
      // keeps the share off both ends of the pot.
      const double u = std::pow(0.85 * std::fabs(2.0 * x - 1.0), law.e);
      return x > 0.5f ? (1.0 + u) / 2.0 : (1.0 - u) / 2.0;
    }
    case PotPairLaw::kStop: return std::min(x, static_cast<float>(law.e));
    case PotPairLaw::kTravel: return law.e * (x - 0.5) + 0.5;
  }
  return x;
}

// Designs what the tone, third or fourth knob moves.
void applyKnob(DrivePedalEffect& fx, const KnobLaw& law, float x) {
  std::visit(Overloaded{
                 [](const NoLaw&) {},
                 [&](const ShelfLaw& s) {
                   // The shelf is flat at x = 0.5 and spans half of decades each way: 1.2 gives
                   // factors from about 0.25 to 3.98.
                   fx.designOnePole.setHighShelf(s.hz, std::pow(10.0f, s.decades * (x - 0.5f)));
                   loadFirstOrder(fx, s.cascade, s.stage);
                 },
                 [&](const PeakLaw& p) {
                   fx.designBiquad.setPeak(p.dB.at(x), p.hz, p.q.at(x));
                   loadSecondOrder(fx, p.cascade, p.stage);
                 },
                 [&](const PotPairLaw& p) {
                   // The share splits a 100 k pot into two sides. At a share of 0.5, P equals Q,
                   // so numerator and denominator match and the stage is flat; above it P is
                   // larger and the stage boosts, below it cuts. The equal constant terms keep DC
                   // at unity.
                   const double share = shareOf(p, x), Rg = 100000.0 * share, Rh = 100000.0 * (1.0 - share);
                   const double P = (Rh + 22000.0) * Rg, Q = (Rg + 22000.0) * Rh;
                   if (p.secondOrder)
                     analog2(fx, p.cascade, p.stage, (P + p.k) * p.a, p.b * P + p.d, 100000, (Q + p.k) * p.a,
                             p.b * Q + p.d, 100000);
                   else
                     analog2(fx, p.cascade, p.stage, 0, p.a * (P + p.k), 100000, 0, p.a * (Q + p.k), 100000);
                 },
                 [&](const PotIntoLoad& p) {
                   // The 1 - x makes the series resistance fall as the knob goes up, which raises
                   // the low-pass corner. For 100 k, 2.5 k and 3.3 nF into 1 M it is about 519 Hz
                   // at full resistance and 19.3 kHz at 2.5 k.
                   const double R = p.potOhms * t70(std::pow(1.0f - x, 0.4f)) + p.seriesOhms;
                   fx.designOnePole.setAnalog(0.0f, static_cast<float>(p.loadOhms),
                                              static_cast<float>(p.capTimesLoad * R),
                                              static_cast<float>(R + p.loadOhms));
                   loadFirstOrder(fx, p.cascade, p.stage);
                 },
                 [&](const Network& n) {
                   // The network returns its coefficients as n2, n1, n0, d2, d1, d0, the argument
                   // order of analog2.
                   const std::array<double, 6> a = n.at(x);
                   analog2(fx, n.cascade, n.stage, a[0], a[1], a[2], a[3], a[4], a[5]);
                 },
                 [&](const OctaveSwitch&) { fx.octave = x > 0.5f; },
             },
             law);
}

}  // namespace

// The latency: three 4-stage cascades (3 samples each) and the 2x clipper path.
DrivePedalEffect::DrivePedalEffect(int m) : DspTableEffect({.group = 1, .latency = 12}), model(m) {
  descriptor.params = reportedTable();
  descriptor.rows = reportedRows();
  // sampleRate is still 0 here, so this call passes the unchanged-rate test and designs every
  // filter. It needs model to be set already.
  setSampleRate(44100.0f, 1, -1);
}

// Three-knob models convert with the five-row table too, which works because its first three rows
// have the same scale and range as kThreeRows and differ only in a name.
const DspParamDesc* DrivePedalEffect::conversionTable() const {
  return circuitOf(model).knobs == Knobs::kSustain ? kSustainRows : kFiveRows;
}

const DspParamDesc* DrivePedalEffect::reportedTable() const {
  switch (circuitOf(model).knobs) {
    case Knobs::kSustain: return kSustainRows;
    case Knobs::kFive:
    case Knobs::kFour: return kFiveRows;
    case Knobs::kThree: break;
  }
  return kThreeRows;
}

// This count also bounds the setters, so on a three-knob model values[3] and values[4] stay at
// 0.5. It must not exceed the rows of conversionTable() or the five entries of values.
int32_t DrivePedalEffect::reportedRows() const {
  switch (circuitOf(model).knobs) {
    case Knobs::kSustain:
    case Knobs::kFour: return 4;
    case Knobs::kFive: return 5;
    case Knobs::kThree: break;
  }
  return 3;
}

// Clears both channels whatever the channel count, and leaves the knob positions, the gains and
// the octave flag as they are.
void DrivePedalEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    preFilter[ch].reset();
    toneFilter[ch].reset();
    eqFilter[ch].reset();
    inputHighpass[ch].clearState();
    std::memset(upHistory[ch], 0, sizeof(upHistory[ch]));
    decimators[ch].reset();
    biasState[ch] = 0.0f;
  }
}

void DrivePedalEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // The negated test also turns away NaN. The channel count is stored before it, so it can change
  // while the rate stays the same.
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  designOnePole.sampleRate = fs;
  designBiquad.sampleRate = fs;
  for (auto& hp : inputHighpass) hp.sampleRate = fs;
  inputHighpass[0].setHighpass(kOctaveHighpassHz);
  inputHighpass[1].copyCoefficients(inputHighpass[0]);
  oversample = fs <= kOversampleLimit;
  // Both constants are per-sample factors built from the time to reach 1 %: the hold decays to
  // 0.01 after 10 ms, which at 48 kHz is 480 samples at about 0.9905 each.
  biasCharge = 1.0f - std::pow(0.01f, 1.0f / (fs * 0.004224f));
  biasHold = std::pow(0.01f, 1.0f / (fs * 0.01f));
  // This must follow the sample rates given to the design sections and precede the knob calls,
  // because it resets every stage and the octave flag that those calls set again.
  configureModel();
  setDrive(values[0]);
  setTone(values[1]);
  setLevel(values[2]);
  setControl3(values[3]);
  setControl4(values[4]);
}

// Has to follow every design, since the loaders write to channel 0 only. The copy relies on the
// five coefficient lanes lying one after another from b0.
void DrivePedalEffect::copyToChannel1() noexcept {
  // Coefficients only: channel 1 keeps its own state.
  std::memcpy(&preFilter[1].b0, &preFilter[0].b0, sizeof(BiquadCascade4::Lanes) * 5);
  std::memcpy(&toneFilter[1].b0, &toneFilter[0].b0, sizeof(BiquadCascade4::Lanes) * 5);
  std::memcpy(&eqFilter[1].b0, &eqFilter[0].b0, sizeof(BiquadCascade4::Lanes) * 5);
}

void DrivePedalEffect::configureModel() noexcept {
  const Circuit& circuit = circuitOf(model);
  designOnePole.setIdentity();
  designBiquad.setIdentity();
  for (int s = 0; s < 4; ++s) {
    preFilter[0].setStageIdentity(s);
    toneFilter[0].setStageIdentity(s);
    eqFilter[0].setStageIdentity(s);
  }
  cleanMix = circuit.cleanMix;
  biasShift = circuit.biasShift;
  octave = false;
  const Clipper& k = circuit.clipper;
  shaper.configure(k.curve, k.upper, k.lower, k.upperKnee, k.lowerKnee);
  for (const Fixed& f : circuit.fixed) designFixed(*this, f);
  copyToChannel1();
}

void DrivePedalEffect::setDrive(float x) noexcept {
  driveGain.set(applyDrive(*this, circuitOf(model), x));
  copyToChannel1();
}

void DrivePedalEffect::setTone(float x) noexcept {
  applyKnob(*this, circuitOf(model).tone, x);
  copyToChannel1();
}

// Covers 30 dB: x = 1 gives the circuit's level, x = 0.5 about 0.178 of it and x = 0 about 0.032,
// so the knob does not mute.
void DrivePedalEffect::setLevel(float x) noexcept {
  outputGain.set(std::pow(10.0f, 1.5f * (x - 1.0f)) * circuitOf(model).level);
}

void DrivePedalEffect::setControl3(float x) noexcept {
  applyKnob(*this, circuitOf(model).control3, x);
  copyToChannel1();
}

void DrivePedalEffect::setControl4(float x) noexcept {
  applyKnob(*this, circuitOf(model).control4, x);
  copyToChannel1();
}

float DrivePedalEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  // The index is checked against the rows the model reports before the table is read:
  // out of range changes nothing.
  const amp::Position p = amp::position(conversionTable(), reportedRows(), index, normalised);
  // A conversion request returns here, before anything is stored or redesigned.
  if (!p.valid || convertOnly) return p.native;
  const float x = p.x, native = p.native;
  // Kept so that setSampleRate can run the knob laws again at the new rate.
  values[index] = x;
  switch (index) {
    case kDrive: setDrive(x); break;
    case kTone: setTone(x); break;
    case kLevel: setLevel(x); break;
    case kControl3: setControl3(x); break;
    case kControl4: setControl4(x); break;
    default: break;
  }
  return native;
}

float DrivePedalEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  return amp::nativeThroughPosition(*this, conversionTable(), reportedRows(), index, native, convertOnly);
}

void DrivePedalEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Each gain advances once per block, outside the channel loop, so both channels use the same
  // value.
  const float g = driveGain.step();
  const float lv = outputGain.step();
  const int count = channels >= 2 ? 2 : 1;
  // The cascades of both channels run in one loop each, their recursions overlapping.
  for (int ch = 0; ch < count; ++ch) std::memcpy(out[ch].data, in[ch].data, sizeof(float) * kFrameSize);
  amp::processCascades(preFilter, out, count);
  AlignedBlock16* clean = cleanFrames;
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    // Taken after the pre-filters but before the rectifier, bias shift and gain, because the
    // plain-rate path overwrites y and adds this copy after clipping.
    clean[ch].load(y);
    if (octave) {
      // Full-wave rectifying doubles the frequency of a tone but leaves a DC offset, which the 130
      // Hz high-pass then removes.
      frameAbs(y);
      inputHighpass[ch].processInPlace(y);
    }
    if (biasShift) {
      float s = biasState[ch];
      for (int i = 0; i < kFrameSize; ++i) {
        // Only positive peaks above the threshold charge s, and subtracting it pushes the wave
        // downwards so that the clipper treats its halves unequally. At 48 kHz a steady excess of
        // 0.5 adds about 0.011 on the first sample and would settle near 1.16.
        s = (std::max(y[i] - kBiasThreshold, 0.0f) * biasCharge + s) * biasHold;
        y[i] -= s;
      }
      flushTiny(s);
      biasState[ch] = s;
    }
    if (oversample) {
      if (cleanMix) {
        upsample2x(upHistory[ch], up, y, kFrameSize);
        // The gain is handed to the shaper call rather than applied to y first, so the upsampled
        // signal arrives there unscaled.
        waveshapeScaled(shaper, up, g, 2 * kFrameSize);
      } else {
        frameScaleInPlace(y, g);
        upsample2x(upHistory[ch], up, y, kFrameSize);
        shaper.process(up, 2 * kFrameSize);
      }
      decimators[ch].filter(y, up);
    } else {
      frameScaleInPlace(y, g);
      shaper.process(y, kFrameSize);
      if (cleanMix) frameAccumulate(y, clean[ch].data);
    }
  }
  amp::processCascades(toneFilter, out, count);
  amp::processCascades(eqFilter, out, count);
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    frameScaleInPlace(y, lv);
    // Filter states decaying after the input stops would otherwise reach denormal values, which
    // are slow to compute on many processors.
    flushTiny(preFilter[ch]);
    flushTiny(toneFilter[ch]);
    flushTiny(eqFilter[ch]);
    flushTiny(inputHighpass[ch]);
    amp::flushTiny(decimators[ch]);
    amp::flushTinyValues(upHistory[ch], 3);
    amp::flushTinyFrame(y);
  }
}

DspEffect* createDrivePedalEffect(int model) {
  // circuitOf clamps its argument, so without this test a wrong number would quietly build the
  // first or last circuit.
  if (model < 0 || model >= DrivePedalEffect::kModels) return nullptr;
  return dspCreateOrNull<DrivePedalEffect>(model);
}
