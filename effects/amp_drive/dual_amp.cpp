/*
 * Simulates a mono or stereo tube amplifier as a blend of two amp voicings, one per side. A
 * voicing object turns the knob positions into filter designs, tube curves and gains for its side;
 * refreshMorph then mixes the two sides into the one set of sections that process runs. So a knob
 * change goes through setParameter, the voicings and refreshMorph, in that order, and a design
 * written without the last step is not yet blended. Audio passes input filters, a first tube
 * stage, interstage filters and a second tube stage, with the part from one tube stage to the
 * other at twice the rate, then tone filters and the sag stage. Changing a voicing rewrites the
 * whole side and restarts the fade-in.
 */
#include "effects/amp_drive/dual_amp.h"

#include <algorithm>
#include <cmath>

#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/amp_voicing_polynomials.h"
#include "dsp/channel_pair.h"
#include "dsp/tone_stack.h"
#include "dsp/triode_stage.h"

using amp::lin;
using amp::setAnalogScaled;
using amp::lin99;
using amp::log15;
using amp::log6;
using amp::log70;

// A row's place is the parameter index. Code in setParameter relies on this order: the first two
// rows double as side numbers, and rows 12 to 15 alternate amp and channel, so moving a row breaks
// those cases.
const DspParamDesc DualAmpModelEffect::kParams[kRows] = {
    {kScaleChoice, 0, 22, "ModelA", nullptr},    {kScaleChoice, 0, 22, "ModelB", nullptr},
    {kScaleLinear, 0, 100, "Morph", "%"},        {kScaleLinear, 0, 10, "Drive", nullptr},
    {kScaleLinear, 0, 10, "Bass", nullptr},      {kScaleLinear, 0, 10, "Mid", nullptr},
    {kScaleLinear, 0, 10, "High", nullptr},      {kScaleLinear, 0, 10, "Presence", nullptr},
    {kScaleLinear, 0, 10, "Volume", nullptr},    {kScaleChoice, 0, 2, "Mode1", nullptr},
    {kScaleChoice, 0, 2, "Mode2", nullptr},      {kScaleLinear, -15, 15, "Level", "dB"},
    {kScaleChoice, 0, 16, "AmpA", nullptr},      {kScaleChoice, 0, 2, "ChannelA", nullptr},
    {kScaleChoice, 0, 16, "AmpB", nullptr},      {kScaleChoice, 0, 2, "ChannelB", nullptr},
    {kScaleLinear, 0, 12, "Fireball", nullptr},  {kScaleChoice, 0, 1, "Fireball On/Off", nullptr},
};

// Row is the amp, column its channel, value the model number. Repeated numbers are channels that
// share a model: amp 5 gives models 6, 7 and 13, while amp 9 gives 18 on every channel.
const int8_t DualAmpModelEffect::kAmpTable[17][3] = {
    {0, 0, 0},    {14, 1, 1},   {2, 2, 2},    {3, 3, 3},    {4, 5, 5},    {6, 7, 13},
    {8, 9, 10},   {11, 12, 12}, {15, 16, 17}, {18, 18, 18}, {19, 20, 20}, {21, 22, 22},
    {1, 1, 1},    {5, 5, 5},    {13, 13, 13}, {9, 9, 9},    {17, 17, 17}};

namespace {

// Keeps the three limits in the order getOperatingRange fills them and setTubeRange takes them, so
// a voicing can alter one before passing them on.
struct Range {
  float lo, hi, ref;
};
Range rangeOf(const TriodeStageA& t) {
  Range r{};
  t.getOperatingRange(r.lo, r.hi, r.ref);
  return r;
}

// Throughout the voicings s is the side (0 or 1), not the audio channel. One object can serve both
// sides at once, so its members may hold only values that are the same for either side; k and
// circuit2 qualify because setup computes them from constants.
class Voicing : public DualAmpVoicing {
 public:
  using DualAmpVoicing::DualAmpVoicing;

 protected:
  // Returns a reference into side s's own design, so calling a design method on it leaves the
  // other side alone.
  OnePole& F(int i, int s) { return owner->F[i].setting(s); }
  Biquad& B(int i, int s) { return owner->B[i].setting(s); }
  void range(TubeTableStage& t, int s, const Range& r) { t.setTubeRange(s, r.lo, r.hi, r.ref); }
  void triode(TubeTableStage& t, int s, float R, float C, float R2) {
    t.setTriode(s, kTriodeTransferCurve, 0.0f, 0.0f, 0.0f, R, C, R2);
  }
  void pentode(TubeTableStage& t, int s, float R, float C, float C2, float R2) {
    t.setPentode(s, kPentodeTransferCurve, R, C, 0.0f, C2, R2);
  }
  int mode(int s) const { return owner->modeOf(s); }
  // It must be filled by setup before setVolume asks it for a Miller filter; applyVoicing keeps
  // that order.
  TriodeStageA circuit2;  // the circuit a later operation designs from
};

// "Fender Twin"
class DualAmpVoicing0 final : public Voicing {
 public:
  using Voicing::Voicing;
  void setup(int s) override {
    DualAmpModelEffect& o = *owner;
    o.sagDrive.setLevelLinear(s, 3.0f);
    TriodeStageA c1;
    // The first tube is treated as linear and leaves just its gain in k; the second multiplies its
    // gain in and also gives stage1 its operating range.
    k = c1.setCircuit(1500, 100000, 2.5e-5f, 410);
    k *= circuit2.setCircuit(1640, 100000, 2.5e-5f, 410);
    range(o.stage1, s, rangeOf(circuit2));
    triode(o.stage1, s, 0.0f, 4.7e-8f, 220000.0f);
    o.interstageGain.setLevelLinear(s, 0.53f);
    o.stage2.setTubeRange(s, -5.5f, 0.0f, 5.5f);
    pentode(o.stage2, s, 4700.0f, 2.2e-7f, 2.2e-7f, 100000.0f);
    F(6, s).setHighpass(72.0f);
    o.powerAmpGain.setLevelLinear(s, 1.0f / 15.0f);
    F(10, s).setHighpass(22.0f);
  }
  // The mode picks the capacitor inside setVolume, so a mode change means designing the volume
  // network again.
  void setMode(int s) override { setVolume(s); }
  void setTone(int s) override {
    const DualAmpModelEffect& o = *owner;
    // The treble pot is split into t and 250000 - t, which always add up to the whole pot.
    const float t = log15(o.treble) * 250000.0f;
    designToneStack(52000, 250000 - t, 250e-12f, 100000, t, 100e-9f, log15(o.bass) * 250000.0f, 47e-9f,
                    lin(o.mid) * 10000.0f, 1e6f, B(0, s), F(3, s));
  }
  void setVolume(int s) override {
    DualAmpModelEffect& o = *owner;
    o.inputGain.setLevelLinear(s, log6(o.volume) * 0.8f * k);
    const double C = mode(s) != 0 ? 120e-12 : 12e-12;
    // b and e are the two parts of a 1 M pot. The filter has unity gain at DC and rises towards
    // 1e6 / b, so it brightens as the volume goes down: with b = 250000 the highs approach a gain
    // of 4. The larger capacitor moves that rise ten times lower, from about 17.7 kHz to 1.77 kHz.
    const double b = lin(o.volume) * 1e6, e = 1e6 - b;
    F(4, s).setAnalogMatched(static_cast<float>(C * e * 1e6), 1e6f, static_cast<float>(C * e * b), 1e6f);
    // The Miller filter sees the two pot parts in parallel, scaled by 0.8: at b = e = 500000 that
    // is 200000 ohms.
    circuit2.designMillerFilter(F(9, s), static_cast<float>(0.8 * e * b / (e + b)));
  }
};

// "AC30"
class DualAmpVoicing1 final : public Voicing {
 public:
  using Voicing::Voicing;
  void setup(int s) override {
    DualAmpModelEffect& o = *owner;
    o.sagDrive.setLevelLinear(s, 3.5f);
    TriodeStageA c1;
    k = c1.setCircuit(3000, 220000, 2.5e-5f, 290);
    k *= circuit2.setCircuit(1500, 100000, -1, 310);
    range(o.stage1, s, rangeOf(circuit2));
    triode(o.stage1, s, 0.0f, 2.2e-7f, 100000.0f);
    F(7, s).setAnalogMatched(116.325f, 3525000.0f, 32.01f, 4270000.0f);
    o.interstageGain.setLevelLinear(s, 1.0f);
    o.stage2.setTubeRange(s, -1.1f, 0.0f, 1.1f);
    pentode(o.stage2, s, 4700.0f, 2.2e-7f, 2.2e-7f, 100000.0f);
    F(10, s).setHighpass(40.0f);
    o.powerAmpGain.setLevelLinear(s, 1.0f / 3.0f);
  }
  void setMode(int s) override { setVolume(s); }
  void setTone(int s) override {
    const DualAmpModelEffect& o = *owner;
    const float t = log15(o.treble) * 1e6f, c = log15(o.bass) * 1e6f;
    // No mid knob enters here: its place is taken by 10 k in parallel with the bass pot. With c =
    // 1e6 that is about 9901 ohms, and with c = 0 it is 0, the fixed 10000 keeping the divisor
    // above zero.
    designToneStack(1000, 1e6f - t, 50e-12f, 100000, t, 22e-9f, c, 22e-9f, c * 10000.0f / (c + 10000.0f), 470000,
                    B(2, s), F(8, s));
  }
  void setVolume(int s) override {
    DualAmpModelEffect& o = *owner;
    F(4, s).setHighpass(720.5054f);
    o.inputGain.setLevelLinear(s, 0.67f * k);
    const double a = log6(o.volume) * 470000.0, b = 470000.0 - a;
    // The pot parts a and b shape both the order and the level of this section. At a = 470000, b =
    // 0 the second-order terms vanish and a first-order low-pass remains, with a DC gain of 470 /
    // 522, about 0.9.
    const double d1 = 5.2e-11 * 52000 * a + 1e-10 * 52000 * b + 5.2e-11 * a * b + 1e-10 * a * b;
    B(1, s).setAnalogFactored(0.0f, static_cast<float>(1e-10 * a * b), static_cast<float>(a),
                              static_cast<float>(5.2e-11 * 1e-10 * 52000 * a * b), static_cast<float>(d1),
                              static_cast<float>(a + b + 52000));
  }
  void setPresence(int s) override {
    // The cube concentrates the change at the low end of the knob: half way, x is already down to
    // 31250. DC gain stays at 440 / 590, about 0.746, while the analog high-frequency gain falls
    // from about 0.515 at presence 0 to 0 at presence 1, so turning this knob up darkens the
    // sound.
    const double x = 250000.0 * std::pow(1.0 - owner->presence, 3.0);
    F(9, s).setAnalog(static_cast<float>(4.7e-9 * 440000 * x), 440000.0f,
                      static_cast<float>(4.7e-9 * (590000 * x + 6.6e10)), 590000.0f);
  }
};

// "JTM45"
class DualAmpVoicing2 final : public Voicing {
 public:
  using Voicing::Voicing;
  void setup(int s) override {
    DualAmpModelEffect& o = *owner;
    o.sagDrive.setLevelLinear(s, 3.5f);
    TriodeStageA c1;
    k = c1.setCircuit(1640, 100000, 2.5e-4f, 325);
    k *= circuit2.setCircuit(820, 100000, -1, 325);
    range(o.stage1, s, rangeOf(circuit2));
    triode(o.stage1, s, 270000.0f, 2.2e-7f, 100000.0f);
    o.interstageGain.setLevelLinear(s, 0.8f);
    o.stage2.setTubeRange(s, -9.0f, 0.0f, 9.0f);
    pentode(o.stage2, s, 4700.0f, 2.2e-7f, 2.2e-7f, 100000.0f);
    o.powerAmpGain.setLevelLinear(s, 1.0f / 18.0f);
    F(10, s).setHighpass(40.0f);
  }
  void setTone(int s) override {
    const DualAmpModelEffect& o = *owner;
    // The unused share of the mid pot is added in series to the bass resistance below, so mid
    // moves two arguments of the tone stack at once.
    const float t = 250000.0f * o.treble;
    designToneStack(1000, 250000 - t, 250e-12f, 56000, t, 20e-9f, log70(o.bass) * 1e6f + 25000.0f * (1 - o.mid),
                    20e-9f, lin99(o.mid) * 25000.0f, 1e6f, B(2, s), F(6, s));
  }
  void setVolume(int s) override {
    DualAmpModelEffect& o = *owner;
    // c is the lower pot part loaded by 800 k. With a = 800000, b is 200000 and c is 400000. The
    // zero constant term in the numerator makes the section block DC.
    const double a = log6(o.volume) * 1e6, b = 1e6 - a, c = a * 800000 / (a + 800000);
    setAnalogScaled(B(1, s), 2e-18 * b * c, 2e-8 * c, 0, 2e-18 * b * (c + 70000),
                    1e-10 * b + 2e-8 * (c + 70000) + 2e-8 * b, 1);
    o.inputGain.setLevelLinear(s, 0.5f * k);
    // The source resistance is b parallel c plus 270 k, about 403333 ohms for a = 800000. The
    // divisor cannot reach zero, because b is 1e6 when c is 0.
    circuit2.designMillerFilter(F(9, s), static_cast<float>(b * c / (b + c) + 270000));
  }
  // The shelf gain runs from 1 at presence 0 to about 1.68 (4.5 dB) at presence 1.
  void setPresence(int s) override { F(11, s).setHighShelf(2000.0f, std::pow(10.0f, 0.225f * owner->presence)); }
};

// "JMP 2203"
class DualAmpVoicing3 final : public Voicing {
 public:
  using Voicing::Voicing;
  void setup(int s) override {
    DualAmpModelEffect& o = *owner;
    o.sagDrive.setLevelLinear(s, 1.0f);
    TriodeStageA c1, c2, c3;
    k = c1.setCircuit(2700, 100000, 6.8e-7f, 256);
    c1.designCathodeFilter(F(1, s));
    F(0, s).setHighpass(10.0f);
    k *= c2.setCircuit(10000, 100000, -1, 256);
    range(o.stage1, s, rangeOf(c2));
    triode(o.stage1, s, 200000.0f, 2.2e-7f, 100000.0f);
    // The input gain is fixed here because neither setDrive nor setVolume of this voicing writes
    // it; the drive acts through the level of its filter instead.
    o.inputGain.setLevelLinear(s, k);
    F(8, s).setAnalogMatched(0.0f, 87962.0f, 1.0f, 87962.0f);
    F(6, s).setHighpass(10.0f);
    const float g3 = c3.setCircuit(820, 100000, -1, 264);
    const Range r = rangeOf(c3);
    // The lower limit is pushed out by 9 % and the reference multiplied by 1 / 1.09; the upper
    // limit stays as the circuit gives it.
    range(o.stage2, s, {r.lo * 1.09f, r.hi, r.ref * 0.9174312f});
    triode(o.stage2, s, 200000.0f, 2.2e-7f, 100000.0f);
    o.interstageGain.setLevelLinear(s, g3);
  }
  void setTone(int s) override {
    const DualAmpModelEffect& o = *owner;
    const float t = lin(o.treble) * 250000.0f;
    designToneStack(1000, 250000 - t, 470e-12f, 33000, t, 22e-9f, log70(o.bass) * 1e6f + 22000.0f * (1 - o.mid),
                    22e-9f, lin99(o.mid) * 22000.0f, 800000, B(3, s), F(10, s));
  }
  void setDrive(int s) override {
    // With b = 0 every numerator term is zero and the section is silent. The denominator's
    // constant term stays at 1509000 because b + d is always 1e6, so the DC gain is b / 1509000,
    // at most about 0.66.
    const double b = log70(owner->drive) * 1e6, c = 470000 * 4.7e-10 * b, d = 1e6 - b, e = 1e-9 * b * d;
    setAnalogScaled(B(1, s), 1e-9 * c * d, c + e, b, 1e-9 * d * (c + 8.6151),
                    1e-9 * 39000 * d + 4.7e-10 * 470000 * d + e + 8.6151 + 1e-9 * 470000 * d + c,
                    d + 39000 + b + 470000);
  }
  // Linear in decibels: -42 dB at full volume, -56 dB half way and -70 dB at zero, so this knob
  // does not mute.
  void setVolume(int s) override { owner->powerAmpGain.setLevelDb(s, 28.0f * (owner->volume - 1.0f) - 42.0f); }
  void setPresence(int s) override { F(11, s).setHighShelf(2000.0f, std::pow(10.0f, 0.225f * owner->presence)); }
};

// "JCM900"
class DualAmpVoicing5 final : public Voicing {
 public:
  using Voicing::Voicing;
  // stage1 gets no range or curve here and so keeps the wide default from applyVoicing, and the
  // interstage gain stays at 1.
  void setup(int s) override {
    DualAmpModelEffect& o = *owner;
    o.sagDrive.setLevelLinear(s, 1.0f);
    // Time constants give the corners: a high-pass at 1 / (2 pi 2.209e-4), about 720 Hz, and on
    // the next line a low-pass of 4.7e-5 s, about 3.4 kHz.
    F(0, s).setAnalogMatched(2.209e-4f, 0.0f, 2.209e-4f, 1.0f);
    F(4, s).setAnalogMatched(0.0f, 1.0f, 4.7e-5f, 1.0f);
    // This tone stack has fixed parts and sits before the first tube stage; the knobs move the
    // second one, designed in setTone after the last stage.
    designToneStack(4700, 10000, 4.7e-9f, 4700, 10000, 220e-9f, 100000, 220e-9f, 4700, 100000, B(0, s), F(3, s));
    o.stage2.setTubeRange(s, -1.8f, 0.0f, 1.7f);
    pentode(o.stage2, s, 47000.0f, 2.2e-7f, 2.2e-7f, 100000.0f);
  }
  void setTone(int s) override {
    const DualAmpModelEffect& o = *owner;
    const float t = 220000.0f * o.treble;
    designToneStack(1000, 220000 - t, 470e-12f, 33000, t, 22e-9f, log70(o.bass) * 1e6f + 22000.0f * (1 - o.mid),
                    22e-9f, 22000.0f * o.mid, 940000, B(3, s), F(10, s));
  }
  void setDrive(int s) override {
    const double g = amp::log100(owner->drive), a = 10000.0 * g;
    owner->inputGain.setLevelLinear(s, static_cast<float>(45.0 * g));
    // The denominator is the product (0.0022 s + 1)(2.2e-10 a s + 1). The lower corner stays near
    // 72 Hz, while the upper one falls as drive rises, to about 72 kHz at a = 10000; at a = 0 it
    // is gone and a plain high-pass remains.
    B(1, s).setAnalog(0.0f, 0.0022f, 0.0f, static_cast<float>(4.84e-13 * a), static_cast<float>(2.2e-10 * a + 0.0022),
                      1.0f);
  }
  void setVolume(int s) override { owner->powerAmpGain.setLevelDb(s, 28.0f * (owner->volume - 1.0f) - 8.7f); }
  void setPresence(int s) override {
    // The DC gain is fixed at about 1.06, while the analog high-frequency gain climbs from about
    // 1.18 at presence 0 (x = 10000) to 2.06 at presence 1 (x = 0).
    const double x = 10000.0 * (1.0 - std::sqrt(owner->presence));
    F(11, s).setAnalog(static_cast<float>(0.07656 * (x + 2670)), 348000.0f,
                       static_cast<float>(2.2e-7 * (193600 * (x + 470) + 135000 * (x + 2670))), 328600.0f);
  }
};

// "Peavey 5150"
class DualAmpVoicing12 final : public Voicing {
 public:
  using Voicing::Voicing;
  void setup(int s) override {
    DualAmpModelEffect& o = *owner;
    o.sagDrive.setLevelLinear(s, 1.0f);
    TriodeStageA c1, c2, c3, c4, c5;
    // Each circuit must be set before its cathode and Miller filters are designed from it. Three
    // tube gains collect in k, which setDrive later applies, so k has to be complete by the end of
    // setup.
    k = c1.setCircuit(1800, 220000, 1e-6f, 450);
    c1.designCathodeFilter(F(1, s));
    k *= c2.setCircuit(1800, 100000, 1e-6f, 450);
    c2.designCathodeFilter(F(2, s));
    c2.designMillerFilter(F(5, s), 470000);
    F(0, s).setHighpass(20.0f);
    k *= c3.setCircuit(39000, 100000, -1, 450);
    range(o.stage1, s, rangeOf(c3));
    triode(o.stage1, s, 0.0f, 2.2e-8f, 330000.0f);
    F(6, s).setHighpass(23.0f);
    // A low-pass with loss: DC gain 330 / 382, about 0.86, and a corner near 3.5 kHz.
    F(8, s).setAnalog(0.0f, 330000.0f, 17.16f, 382000.0f);
    const float g1 = c4.setCircuit(1800, 220000, 1e-6f, 450);
    c4.designCathodeFilter(F(7, s));
    c4.designMillerFilter(F(9, s), 220000);
    const float g2 = c5.setCircuit(2200, 220000, -1, 450);
    range(o.stage2, s, rangeOf(c5));
    triode(o.stage2, s, 0.0f, 2.2e-7f, 100000.0f);
    o.interstageGain.setLevelLinear(s, g1 * g2 * 100.0f * 0.00086805556f);
    // Two first-order networks share one section; together they pass DC at about 0.29.
    B(4, s).setFromTwoMatched(232.65f, 495000, 391.51f, 503000, 1.8612f, 120000, 1.8612f, 410400);
  }
  void setTone(int s) override {
    const DualAmpModelEffect& o = *owner;
    const float t = lin(o.treble) * 250000.0f;
    designToneStack(522000, 250000 - t, 570e-12f, 47000, t, 22e-9f, log15(o.bass) * 1e6f + 50000.0f * (1 - o.mid),
                    22e-9f, lin99(o.mid) * 50000.0f, 500000, B(3, s), F(10, s));
  }
  void setDrive(int s) override {
    // d is the upper pot part in parallel with 1 M: c = 0 gives 500000, c = 500000 gives 333333
    // and c = 1e6 gives 0. The divisor never drops below 1e6.
    const double b = log15(owner->drive), c = 1e6 * b, d = 1e6 * (1e6 - c) / (2e6 - c);
    setAnalogScaled(B(1, s), 1.034 * d, 1e12 * (1e-9 * d + 0.001034), 1e12, 1.034e-12 * d * (1052000 * c + 5.2e10),
                    c * (4.7e-4 * d + 1034 + 53.768 + 1e-3 * d + 5.2e-5 * d) + 52 * d + 1034 * d + 53.768 * d +
                        470 * d + 5.3768e7,
                    1522000 * c + 470000 * d + 52000 * d + 4.7e11 + 5.2e10 + 1e6 * d);
    // The pot's share b is applied here and not in the filter's numerator, so at b = 0 the filter
    // is still well defined and this gain does the silencing.
    owner->inputGain.setLevelLinear(s, static_cast<float>(0.5 * b * k * 1e6 * 6.570302e-7));
  }
  void setVolume(int s) override { owner->powerAmpGain.setLevelDb(s, 30.0f * (owner->volume - 1.0f) - 17.0f); }
  void setPresence(int s) override { F(11, s).setHighShelf(1000.0f, std::pow(10.0f, 0.225f * owner->presence)); }
};

// "Dual Rectifier"
class DualAmpVoicing13 final : public Voicing {
 public:
  using Voicing::Voicing;
  void setup(int s) override {
    DualAmpModelEffect& o = *owner;
    o.sagDrive.setLevelLinear(s, 1.0f);
    TriodeStageA c1, c2, c3, c4;
    k = c1.setCircuit(1800, 220000, 1e-6f, 413);
    c1.designCathodeFilter(F(1, s));
    k *= c2.setCircuit(1800, 100000, 1e-6f, 394);
    c2.designCathodeFilter(F(2, s));
    c2.designMillerFilter(F(5, s), 475000);
    F(0, s).setHighpass(5.2f);
    k *= c3.setCircuit(39000, 100000, -1, 394);
    range(o.stage1, s, rangeOf(c3));
    triode(o.stage1, s, 0.0f, 2e-8f, 330000.0f);
    o.interstageLowpass.setCorner(s, 2500.0f);
    // The call inside this expression also sets up c4, so it must stay ahead of the filter designs
    // and the range that read c4 below.
    o.interstageGain.setLevelLinear(s, 0.85f * c4.setCircuit(1800, 220000, 1e-6f, 435));
    c4.designCathodeFilter(F(7, s));
    c4.designMillerFilter(F(9, s), 255000);
    const Range r = rangeOf(c4);
    range(o.stage2, s, {r.lo * 1.09f, r.hi, r.ref * 0.9174312f});
    triode(o.stage2, s, 220000.0f, 2.2e-7f, 100000.0f);
  }
  // The mode also switches the tone network's bright capacitor, so the tone is designed
  // again here: otherwise Mode 1's 650 pF would wait for the next tone, presence or rate
  // change, and the same settings would sound different by the order they came in.
  void setMode(int s) override {
    // Drive depends on the mode as well, through the R and C chosen in setDrive.
    setDrive(s);
    setTone(s);
    // Mode 2 alone uses the interstage section; other modes must put it back to the identity, or
    // the shelf would stay after leaving mode 2.
    if (mode(s) == 2)
      B(2, s).setTwoCornerShelf(115.0f, 2.0f, 2400.0f, 3.0f);
    else
      B(2, s).setIdentity();
  }
  void setTone(int s) override {
    const DualAmpModelEffect& o = *owner;
    const double T = lin(o.treble) * 250000.0, U = 250000.0 - T;
    const double Cb = mode(s) == 1 ? 650e-12 : 470e-12;
    const double Bv = log15(o.bass) * 1e6 + 25000.0 * lin(1.0f - o.mid), M = lin(o.mid) * 25000.0;
    // Presence is a resistance inside the tone network, from 22 k to 122 k, which is why
    // setPresence designs the whole tone again.
    const double Rp = 100000.0 * o.presence + 22000.0;
    const DualAmpTone13 p = computeDualAmpTone13(Bv, M, T, U, Cb, Rp);
    // Dividing by D0 makes the denominator's constant term 1. The lists run from the constant term
    // upwards, and the fourth-order result is spread over two adjacent sections after the second
    // tube stage.
    const double n = 1.0 / p.D0;
    const Polynomial numA = amp::rising({0.0, 1e6 * n, 0.0033 * Rp * n});
    const Polynomial numB = amp::rising({p.r0, p.r1, p.r2});
    const Polynomial den = amp::rising({1.0, p.D1 * n, p.D2 * n, p.D3 * n, p.D4 * n});
    splitFourthOrder(B(3, s), B(4, s), numA, numB, den, amp::rising({1.0}));
  }
  void setDrive(int s) override {
    // b and c are the parts of a 250 k pot. With b = 0, dv becomes infinite in IEEE arithmetic and
    // the input gain below comes out as 0. The filter's numerator leaves out the b / 250000 share
    // for that reason.
    const double b = log15(owner->drive) * 250000.0, c = 250000.0 - b, dv = 250000.0 / b;
    const bool m = mode(s) != 0;
    const double R = m ? 519444.44 : 2.2e6, C = m ? 2.082e-9 : 8.2e-11, e = 5.5e11;
    setAnalogScaled(B(1, s), e * C * R * 1e-9 * c, e * (1e-9 * c + R * C), e,
                    (50000 * b + 1.1e11 + 2.2e6 * b) * (R * C * 1e-9 * c),
                    R * (C * 2.2e6 * 50000 + c * C * 2.2e6 + c * C * 50000 + b * C * 2.2e6 + 1e-9 * c * 50000 +
                         0.0022 * c + b * C * 50000) +
                        0.0022 * c * 50000 + 1e-9 * b * c * (50000 + 2.2e6),
                    2.25e6 * R + 1.1e11 + 50000 * c + 2.2e6 * b + 50000 * b + 2.2e6 * c);
    owner->inputGain.setLevelLinear(s, static_cast<float>(0.65 * k / dv));
  }
  // The two constants make 0.007, about -43 dB, as the factor on the knob's taper. Unlike the
  // decibel laws of other voicings, this gain reaches zero whenever the taper does.
  void setVolume(int s) override { owner->powerAmpGain.setLevelLinear(s, log15(owner->volume) * 0.35f * 0.02f); }
  void setPresence(int s) override { setTone(s); }
};

}  // namespace

DualAmpModelEffect::DualAmpModelEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 0, .latency = kLatency}) {
  // The first four F run as one cascade at the base rate, F[6] to F[9] as another between the tube
  // stages at the doubled rate. The index given to setTargets is the section's place in its
  // cascade.
  for (int i = 0; i < 4; ++i) {
    F[i].setTargets(nullptr, nullptr, i, &preCascade[0], &preCascade[1]);
    F[6 + i].setTargets(nullptr, nullptr, i, &interCascade[0], &interCascade[1]);
  }
  F[4].setTargets(nullptr, nullptr, 0, &preBiquads[0], &preBiquads[1]);
  F[5].setTargets(nullptr, nullptr, 1, &preBiquads[0], &preBiquads[1]);
  B[0].setTargets(nullptr, nullptr, 2, &preBiquads[0], &preBiquads[1]);
  B[1].setTargets(nullptr, nullptr, 3, &preBiquads[0], &preBiquads[1]);
  // This section stands alone instead of in a cascade, which lets process skip it when it is the
  // identity.
  B[2].setTargets(&interBiquad[0], &interBiquad[1], 0, nullptr, nullptr);
  F[10].setTargets(nullptr, nullptr, 0, &postBiquads[0], &postBiquads[1]);
  F[11].setTargets(nullptr, nullptr, 1, &postBiquads[0], &postBiquads[1]);
  B[3].setTargets(nullptr, nullptr, 2, &postBiquads[0], &postBiquads[1]);
  B[4].setTargets(nullptr, nullptr, 3, &postBiquads[0], &postBiquads[1]);
  // Slots 0 and 1 point at the voicings in use by the two sides; slot 2 + model owns the object.
  voicings[2 + 0] = new DualAmpVoicing0(this);
  voicings[2 + 1] = new DualAmpVoicing1(this);
  voicings[2 + 2] = new DualAmpVoicing2(this);
  voicings[2 + 3] = new DualAmpVoicing3(this);
  voicings[2 + 5] = new DualAmpVoicing5(this);
  voicings[2 + 12] = new DualAmpVoicing12(this);
  voicings[2 + 13] = new DualAmpVoicing13(this);
  // Both sides need a voicing before setSampleRate, which calls through these pointers in
  // applyVoicing.
  voicings[0] = voicings[1] = voicings[2];
  setSampleRate(44100.0f, 1, 1);
  selectVoicing(0, 0);
  selectVoicing(1, 0);
}

DualAmpModelEffect::~DualAmpModelEffect() {
  // Starts at 2 because slots 0 and 1 are aliases, and deleting them would free an object twice.
  // The slots run to 24 for models 0 to 22; deleting a null slot does nothing.
  for (int i = 2; i < 25; ++i) delete voicings[i];
}

// The side's defaults, then the voicing's designs: what a voicing change writes.
void DualAmpModelEffect::applyVoicing(int side) {
  // Everything is put to a default first, since a voicing writes just the sections it uses;
  // without this, filters of the previous voicing would stay in the chain.
  for (FirstOrderMorph& f : F) f.setting(side).setIdentity();
  F[0].setting(side).setHighpass(15.0f);
  F[6].setting(side).setHighpass(15.0f);
  for (SecondOrderMorph& b : B) b.setting(side).setIdentity();
  interstageLowpass.setCorner(side, 30000.0f);
  for (TubeTableStage* t : {&stage1, &stage2}) {
    t->setTubeRange(side, -2000.0f, 0.0f, 2000.0f);
    t->setPentode(side, kPentodeTransferCurve, 47000.0f, 2.2e-7f, 1e6f, 2.2e-7f, 100000.0f);
  }
  for (GainBlend* g : {&inputGain, &interstageGain, &powerAmpGain, &sagDrive}) g->setLevelLinear(side, 1.0f);
  DualAmpVoicing* v = voicings[side];
  // setup comes first because it computes k and the circuit that the drive and volume designs
  // read.
  v->setup(side);
  v->setMode(side);
  v->setDrive(side);
  v->setTone(side);
  v->setPresence(side);
  v->setVolume(side);
}

void DualAmpModelEffect::selectVoicing(int side, int model) {
  if (model < 0 || model >= kModels) return;
  DualAmpVoicing* v = voicings[2 + model];
  // An empty slot keeps the current voicing, and choosing the voicing already in use returns
  // before the reset, so it causes no fade. Callers must refresh the blend afterwards.
  if (v == nullptr || v == voicings[side]) return;
  voicings[side] = v;
  applyVoicing(side);
  reset();
}

void DualAmpModelEffect::setMorph(float x) {
  morph = x;
  refreshMorph();
}

void DualAmpModelEffect::refreshMorph() {
  for (FirstOrderMorph& f : F) f.setMorph(morph);
  for (SecondOrderMorph& b : B) b.setMorph(morph);
  stage1.setMorph(morph);
  stage2.setMorph(morph);
  for (GainBlend* g : {&inputGain, &interstageGain, &powerAmpGain, &sagDrive}) g->setBlend(morph);
  for (SagEnvelope& p : powerAmp) {
    // The sag stage is driven by the blended gain and scaled back by its reciprocal, for example
    // 3.5 in and about 0.286 out, so this gain changes how hard the stage works and not its
    // nominal level. The voicings use 1 to 3.5, so the divisor stays well above zero.
    p.inputGain = sagDrive.output;
    p.outputGain = 1.0f / sagDrive.output;
  }
}

void DualAmpModelEffect::reset() {
  for (int c = 0; c < 2; ++c) {
    preCascade[c].reset();
    interCascade[c].reset();
    preBiquads[c].reset();
    postBiquads[c].reset();
    interBiquad[c].clearState();
    shelf[c].clearState();
    powerAmp[c].reset();
  }
  interstageLowpass.resetChannels();
  stage1.reset();
  stage2.reset();
  oversampled.reset();
  // Cleared filter histories would make a step in the signal; the output therefore ramps up from
  // silence. Knob settings and the level glide are left as they are.
  fadeIn = 0.0f;
}

void DualAmpModelEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  const int32_t ch = std::clamp(inChannels, 1, 2);
  // Written as a negated comparison so that NaN is rejected along with zero and negative rates.
  if (!(fs > 0.0f) || (fs == sampleRate && ch == channels)) return;
  sampleRate = fs;
  channels = ch;
  for (int i = 0; i < 12; ++i) {
    // F[6] to F[9] process upsampled audio, so their designs must use twice the rate; B[2] and the
    // interstage low-pass follow the same rule.
    const float r = (i >= 6 && i <= 9) ? 2.0f * fs : fs;
    F[i].settingA.sampleRate = F[i].settingB.sampleRate = r;
  }
  for (int i = 0; i < 5; ++i) B[i].settingA.sampleRate = B[i].settingB.sampleRate = i == 2 ? 2.0f * fs : fs;
  for (int c = 0; c < 2; ++c) {
    interBiquad[c].sampleRate = 2.0f * fs;
    shelf[c].sampleRate = fs;
    powerAmp[c].setSampleRate(fs);
  }
  for (TubeTableStage* t : {&stage1, &stage2}) {
    t->rate = 2.0f * fs;
    t->channels = ch;
  }
  interstageLowpass.setFormat(2.0f * fs, ch);
  // The designs made at the old rate are redone in full for both sides.
  applyVoicing(0);
  applyVoicing(1);
  // The shelf belongs to no voicing, so applyVoicing does not redo it. It is also redesigned while
  // switched off if its gain is not 1, ready for the switch.
  if (fireball != 0 || fireballGain != 1.0f) {
    shelf[0].setHighShelf(5000.0f, std::pow(fireballGain, 0.4f));
    shelf[1].copyCoefficients(shelf[0]);
  }
  setMorph(morph);
}

float DualAmpModelEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  // With convertOnly the caller just wants the normalised value, so nothing may change before this
  // return.
  if (!p.valid || convertOnly) return p.normalised;
  const float v = p.value, n = p.normalised;
  // Runs one design step for both sides, then blends once. The knob's member must be stored first,
  // because the voicings read it from the effect.
  const auto both = [this](void (DualAmpVoicing::*op)(int)) {
    (voicings[0]->*op)(0);
    (voicings[1]->*op)(1);
    refreshMorph();
  };
  switch (index) {
    case kModelA:
    case kModelB:
      selectVoicing(index, static_cast<int>(v));
      // Selecting a voicing writes only one side's designs; this puts them into the running
      // filters.
      setMorph(morph);
      break;
    case kMorph:
      setMorph(n);
      break;
    case kDrive:
      drive = n;
      both(&DualAmpVoicing::setDrive);
      break;
    case kBass:
      bass = n;
      both(&DualAmpVoicing::setTone);
      break;
    case kMid:
      mid = n;
      both(&DualAmpVoicing::setTone);
      break;
    case kHigh:
      treble = n;
      both(&DualAmpVoicing::setTone);
      break;
    case kPresence:
      presence = n;
      both(&DualAmpVoicing::setPresence);
      break;
    case kVolume:
      volume = n;
      both(&DualAmpVoicing::setVolume);
      break;
    case kMode1:
      mode1 = static_cast<int32_t>(v);
      voicings[0]->setMode(0);
      refreshMorph();
      break;
    case kMode2:
      mode2 = static_cast<int32_t>(v);
      voicings[1]->setMode(1);
      refreshMorph();
      break;
    case kLevel:
      // Decibels to a factor: +15 dB gives about 5.62 and -15 dB about 0.18. process glides
      // towards the target instead of jumping.
      levelFactor = std::pow(10.0f, 0.05f * v);
      levelTarget = levelFactor * 1.0f * 1.0f;
      break;
    case kAmpA:
    case kChannelA:
    case kAmpB:
    case kChannelB: {
      // Rows 12 and 13 belong to side 0, 14 and 15 to side 1; an even index is the amp and an odd
      // one the channel. Both choices are kept, so changing one looks up the table with the other
      // unchanged: amp 5 with channel 2 gives model 13.
      const int side = index < 14 ? 0 : 1;
      int32_t& ampSel = side == 0 ? ampA : ampB;
      int32_t& chanSel = side == 0 ? channelA : channelB;
      ((index & 1) == 0 ? ampSel : chanSel) = static_cast<int32_t>(v);
      selectVoicing(side, kAmpTable[std::clamp(ampSel, 0, 16)][std::clamp(chanSel, 0, 2)]);
      setMorph(morph);
      break;
    }
    case kFireball: {
      const int32_t on = n != 0.0f ? 1 : 0;
      // process does not run the shelf while it is off, so its history is stale when the state
      // changes and has to be cleared.
      if (on != fireball) {
        shelf[0].clearState();
        shelf[1].clearState();
      }
      fireball = on;
      // At full knob the gain is 10^0.35, about 2.24 (7 dB), applied before the first tube stage;
      // the shelf after the second gets its 0.4th power, about 1.38 (2.8 dB).
      fireballGain = std::pow(10.0f, 0.35f * n);
      shelf[0].setHighShelf(5000.0f, std::pow(fireballGain, 0.4f));
      shelf[1].copyCoefficients(shelf[0]);
      break;
    }
    case kFireballOnOff: {
      const int32_t on = static_cast<int32_t>(v);
      if (on != fireball) {
        shelf[0].clearState();
        shelf[1].clearState();
      }
      fireball = on;
      break;
    }
    default:
      break;
  }
  return p.normalised;
}

namespace {
// Most voicings leave the interstage section at the identity: it then does no work, and
// its state becomes what the identity's 32 samples would have left, so that a later
// design (a mode or morph change) starts from the same history.
bool passesThrough(const Biquad& q) noexcept {
  // The comparison is exact on purpose: a section that is merely close to the identity still has
  // to run.
  return q.b0 == 1.0f && q.b1 == 0.0f && q.b2 == 0.0f && q.a1 == 0.0f && q.a2 == 0.0f;
}
void passThrough(Biquad& q, const float* w) noexcept {
  // For an identity the output equals the input, so both histories hold the last two samples,
  // newest first.
  q.x1 = q.y1 = w[31];
  q.x2 = q.y2 = w[30];
}
}  // namespace

void DualAmpModelEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int n = channels > 1 ? 2 : 1;
  const float inGain = inputGain.output * fireballGain;
  // Stereo runs each filter of the chain on both channels in one loop (the ...Pair
  // forms), so that the two channels' recursions overlap; the results are the same.
  const bool pair = n == 2;
  for (int c = 0; c < n; ++c) {
    float* y = out[c].data;
    const float* x = in[c].data;
    for (int i = 0; i < kFrameSize; ++i) y[i] = x[i];
  }
  float* f0 = out[0].data;
  // A null second pointer tells the shared routines that there is one channel.
  float* f1 = pair ? out[1].data : nullptr;
  OnePoleCascade4::processChannels(preCascade, f0, f1);
  BiquadCascade4::processChannels(preBiquads, f0, f1);
  for (int c = 0; c < n; ++c) {
    float* y = out[c].data;
    for (int i = 0; i < kFrameSize; ++i) y[i] *= inGain;
    // The 16 samples become 32 in the oversampler's work buffer; out is not used again until down
    // writes the result back into it.
    oversampled.up(c, y);
  }
  float* w0 = oversampled.work[0];
  float* w1 = pair ? oversampled.work[1] : nullptr;
  stage1.process(w0, w1, 32);
  // This filter takes 16 samples a call, so the 32 go through as two halves, which must stay in
  // time order because the state carries over.
  interstageLowpass.process(w0, w1);
  interstageLowpass.process(w0 + 16, pair ? w1 + 16 : nullptr);
  for (int h = 0; h < 32; h += 16) OnePoleCascade4::processChannels(interCascade, w0 + h, pair ? w1 + h : nullptr);
  // In stereo both channels must be identities to take the shortcut, since the other branch
  // filters the pair together.
  if (passesThrough(interBiquad[0]) && (!pair || passesThrough(interBiquad[1]))) {
    passThrough(interBiquad[0], w0);
    if (pair) passThrough(interBiquad[1], w1);
  } else if (pair) {
    channel_pair::tick(interBiquad[0], w0, interBiquad[1], w1, 32);
  } else {
    interBiquad[0].processInPlace(w0);
    interBiquad[0].processInPlace(w0 + 16);
  }
  const float midGain = interstageGain.output;
  for (int c = 0; c < n; ++c) {
    float* w = oversampled.work[c];
    for (int i = 0; i < 32; ++i) w[i] *= midGain;
  }
  stage2.process(w0, w1, 32);
  oversampled.down(out, n);

  // The ramp stops at 1 instead of passing it for one frame.
  fadeIn = std::min(1.0f, fadeIn + 1.0f / (sampleRate * 0.018f * 0.0625f));
  // The level moves one step per frame, and its product with the fade is constant within a frame.
  // The fade takes about 18 ms, near 50 frames at 44.1 kHz.
  level = glideStepSnapped(level, levelTarget);
  const float gain = fadeIn * level;
  BiquadCascade4::processChannels(postBiquads, f0, f1);
  if (fireball != 0) {
    if (pair)
      channel_pair::tick(shelf[0], f0, shelf[1], f1, kFrameSize);
    else
      shelf[0].processInPlace(f0);
  }
  SagEnvelope::processChannels(powerAmp, f0, f1, powerAmpGain.output);
  for (int c = 0; c < n; ++c) {
    float* y = out[c].data;
    for (int i = 0; i < kFrameSize; ++i) y[i] *= gain;
  }
}
