/*
 * Limits a signal by charging three simulated capacitor nodes from its level and multiplying the
 * input by a gain that falls as the first node charges. A core runs each channel through a low and
 * a high shelf, then through the detector, which computes and applies the gain. This core serves a
 * limiter with a ceiling clip and level, a mid-side limiter that pairs two cores, and a one-knob
 * effect. One control position sets both the shelf gains and the drive, so the setters update them
 * together. The shelves depend on the sample rate, so a rate change is followed by a redesign.
 */
#include "effects/eq_dynamics/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/filter_cascade4.h"

// The order must match LimiterEffect::Row, because setParameter switches on the row index; the
// assertion below checks only the number of rows.
const DspParamDesc LimiterEffect::kParams[] = {
    {0, -15.0f, 0.0f, 0, "Ceiling", "dB"}, {0, 0.0f, 30.0f, 0, "Threshold", "dB"}, {1, 0.5f, 2.4f, 1, "Release", "s"},
    {2, 0.0f, 1.0f, 0, "AutoEQ", nullptr}, {0, -15.0f, 15.0f, 0, "Level", nullptr},
};
static_assert(dspRowCountIs(LimiterEffect::kParams, LimiterEffect::kRowCount));

// setParameter addresses these rows by literal index, so moving a row means changing its index
// ranges too.
const DspParamDesc LimiterMsEffect::kParams[] = {
    {0, -15.0f, 0.0f, 0, "Ceiling", "dB"},       {0, 0.0f, 30.0f, 0, "Mid Threshold", "dB"},
    {1, 0.5f, 2.4f, 1, "Mid Release", "s"},      {2, 0.0f, 1.0f, 0, "Mid AutoEQ", nullptr},
    {0, 0.0f, 30.0f, 0, "Side Threshold", "dB"}, {1, 0.5f, 2.4f, 1, "Side Release", "s"},
    {2, 0.0f, 1.0f, 0, "Side AutoEQ", nullptr},  {0, -15.0f, 15.0f, 0, "Level", nullptr},
};
static_assert(dspRowCountIs(LimiterMsEffect::kParams, LimiterMsEffect::kRowCount));

const DspParamDesc OneKnobDynamicsEffect::kParams[] = {{0, 0.0f, 100.0f, 50, "Castrell", "%"}};
static_assert(dspRowCountIs(OneKnobDynamicsEffect::kParams, OneKnobDynamicsEffect::kRowCount));

namespace {
int clampChannels(int32_t n) { return n >= 2 ? 2 : 1; }
}  // namespace

void RcLimiterDetector::setSampleRate(float fs, int32_t channelCount) {
  channels = clampChannels(channelCount);
  // With these values g01 + g02 + leak = 1e-5 + 1e-5 + 4.545e-6, which is the kTotalConductance
  // that advance() uses; change one and that constant must follow.
  g01 = g02 = 1e-5f;
  leak = 1.0f / 220000.0f;
  charge = 0.001f;
  k0 = 1e6f / fs;
  k1 = 1.0f / (fs * 8e-6f);
  k2 = 1.0f / (fs * 2e-5f);
}

// Compensation gives back 22% of the drive in dB: position 1 makes inputGain 3.98 (+12 dB) and
// compensation 0.74 (-2.64 dB).
void RcLimiterDetector::setDrive(float position) {
  inputGain = std::pow(10.0f, 12.0f * position / 20.0f);
  compensation = std::pow(inputGain, -0.22f);
}

void RcLimiterDetector::processFrame(AlignedBlock16* out, const AlignedBlock16* in, int32_t keyCount) {
  const bool stereo = channels >= 2;
  const float* key0 = in[0].data;
  const float* key1 = stereo ? in[1].data : in[0].data;
  // Key channels follow the audio channels in the input array. A single key serves both sides, and
  // without a key the input keys itself.
  if (keyCount > 0) {
    key0 = in[channels].data;
    key1 = stereo && keyCount >= 2 ? in[channels + 1].data : key0;
  }
  // The loop reads its constants from a local copy: a store to the output could otherwise
  // alias them, and each would be loaded again every sample.
  const RcLimiterDetector d = *this;
  float a = v0, b = v1, c = v2;
  for (int i = 0; i < kFrameSize; ++i) {
    // The louder side sets one gain for both channels, so limiting does not shift the stereo
    // image.
    const float level = stereo ? std::max(std::fabs(key0[i]), std::fabs(key1[i])) : std::fabs(key0[i]);
    // advance() takes the gain from the charge left by earlier samples and only then updates the
    // nodes, so a peak lowers the gain from the next sample on.
    const float gain = d.advance(level, a, b, c);
    out[0][i] = gain * in[0][i];
    if (stereo) out[1][i] = gain * in[1][i];
  }
  finishFrame(a, b, c);
  frameScaleInPlace(out[0].data, compensation);
  if (stereo) frameScaleInPlace(out[1].data, compensation);
}

// The frame loops advance local copies of the nodes, so the charge must be stored back here or the
// next frame would start from the old one.
void RcLimiterDetector::finishFrame(float a, float b, float c) {
  // Discharged nodes are cleared so that silence never decays into subnormal numbers.
  flushTiny(a);
  flushTiny(b);
  flushTiny(c);
  v0 = a;
  v1 = b;
  v2 = c;
}

void RcLimiterDetector::processMonoPair(RcLimiterDetector& d0, float* out0, const float* in0, RcLimiterDetector& d1,
                                        float* out1, const float* in1) {
  const RcLimiterDetector k0 = d0, k1 = d1;  // local constants, as in processFrame
  float a0 = d0.v0, b0 = d0.v1, c0 = d0.v2;
  float a1 = d1.v0, b1 = d1.v1, c1 = d1.v2;
  for (int i = 0; i < kFrameSize; ++i) {
    const float x0 = in0[i], x1 = in1[i];
    const float g0 = k0.advance(std::fabs(x0), a0, b0, c0);
    const float g1 = k1.advance(std::fabs(x1), a1, b1, c1);
    out0[i] = g0 * x0;
    out1[i] = g1 * x1;
  }
  d0.finishFrame(a0, b0, c0);
  d1.finishFrame(a1, b1, c1);
  frameScaleInPlace(out0, d0.compensation);
  frameScaleInPlace(out1, d1.compensation);
}

// Works out to about -43.4 dB per unit of v0, so v0 = 0.1 reads -4.3 dB. Drive and compensation
// are left out.
float RcLimiterDetector::gainReductionDb() const { return 20.0f * std::log10(std::exp(-5.0f * v0)); }

// Below the threshold e the curve is a straight line offset by drive and compensation; above it
// the excess is scaled by h / (x + 80), which shrinks as x grows. At position 1 an input of 0 dB
// gives x = 12, e = -1.94 and h = 18.1, so y is 0.8 and the result about -1.8 dB.
float RcLimiterDetector::curveAt(float inputDb) const {
  const float a = 20.0f * std::log10(inputGain);
  const float c = 20.0f * std::log10(compensation);
  const float e = 20.0f * std::log10(threshold);
  const float h = std::pow(0.38461539f, e * 0.08f / 6.0f + 1.0f) * 40.0f - 1.2f * e;
  const float x = inputDb + a;
  // x + 80 stays well above 0 for the inputs drawn; the bound keeps the display finite.
  const float y = x < e ? x : e + (x - e) * h / std::max(x + 80.0f, 1.0f);
  return y + c;
}

void RcLimiterCore::setSampleRate(float fs, int32_t channelCount) {
  channels = clampChannels(channelCount);
  detector.setSampleRate(fs, channels);
  // This stores the rate without touching the coefficients, which is why the effects call
  // redesign() straight afterwards.
  for (int c = 0; c < 2; ++c) lowShelf[c].sampleRate = highShelf[c].sampleRate = fs;
}

void RcLimiterCore::reset() {
  detector.reset();
  for (int c = 0; c < 2; ++c) {
    lowShelf[c].clearState();
    highShelf[c].clearState();
  }
}

void RcLimiterCore::designShelves(bool on, float lowDb, float highDb) {
  shelvesOn = on;
  if (on) {
    lowShelf[0].setLowShelf(lowDb, 100.0f, 1.8f, 1.8f);
    highShelf[0].setHighShelf(highDb, 8000.0f, 1.42f, 1.42f);
  } else {
    lowShelf[0].setIdentity();
    highShelf[0].setIdentity();
  }
  // One design serves both channels; copying the coefficients keeps left and right identical.
  lowShelf[1].copyCoefficients(lowShelf[0]);
  highShelf[1].copyCoefficients(highShelf[0]);
}

// Inlined into both frame loops: a call per channel and frame shows in the one-knob effect.
inline __attribute__((always_inline)) void RcLimiterCore::shelve(int c, AlignedBlock16& out, const AlignedBlock16& in) {
  if (shelvesOn) {
    lowShelf[c].process(out, in);
    highShelf[c].processInPlace(out);
  } else {
    // An identity section returns its input; it keeps the state it would have had, so
    // switching the shelves on later starts as it did when they ran.
    out = in;
    for (Biquad* b : {&lowShelf[c], &highShelf[c]}) {
      // x1 is the newest sample and x2 the one before it. Input and output histories are equal
      // because an identity section passes its input through.
      b->x2 = b->y2 = in[kFrameSize - 2];
      b->x1 = b->y1 = in[kFrameSize - 1];
    }
  }
  // Needed on both paths, since the bypass copies input samples into the state and those may be
  // tiny themselves.
  flushTiny(lowShelf[c]);
  flushTiny(highShelf[c]);
}

void RcLimiterCore::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t keyCount) {
  // Room for two shelved channels and two keys, packed in the order processFrame expects; the
  // clamp on keyCount keeps the writes within four blocks.
  AlignedBlock16 scratch[4];
  for (int c = 0; c < channels; ++c) shelve(c, scratch[c], in[c]);
  const int keys = std::clamp(keyCount, 0, 2);
  // Keys are copied unshelved, so an external key reaches the detector flat while a self-keyed
  // signal is measured after the shelves.
  for (int k = 0; k < keys; ++k) scratch[channels + k] = in[channels + k];
  detector.processFrame(out, scratch, keys);
}

void RcLimiterCore::processMonoPair(RcLimiterCore& c0, AlignedBlock16& out0, const AlignedBlock16& in0,
                                    RcLimiterCore& c1, AlignedBlock16& out1, const AlignedBlock16& in1) {
  AlignedBlock16 s0, s1;
  c0.shelve(0, s0, in0);
  c1.shelve(0, s1, in1);
  RcLimiterDetector::processMonoPair(c0.detector, out0.data, s0.data, c1.detector, out1.data, s1.data);
}

// The knees sit at 0.75 of the ceiling: -6 dB gives a ceiling of 0.501 and knees at ±0.376.
void CeilingClip::configure(float ceilingDb) {
  ceiling = dbToGain(ceilingDb);
  shaper.configure(1, ceiling, -ceiling, 0.75f * ceiling, -0.75f * ceiling);
}

void CeilingClip::process(AlignedBlock16& frame) const {
  shaper.process(frame);
  // fmin(fmax(x, -c), c) four lanes at a time: (x > -c ? x : -c) also takes -c for a NaN,
  // as fmax does, and c itself is never a NaN.
  using cascade_detail::Lanes;
  const Lanes hi = cascade_detail::splat(ceiling), lo = cascade_detail::splat(-ceiling);
  // Each step loads four samples, so kFrameSize must be a multiple of four or the last step would
  // run past the block.
  for (int i = 0; i < kFrameSize; i += 4) {
    Lanes x;
    std::memcpy(&x, frame.data + i, sizeof x);
    const Lanes t = x > lo ? x : lo;
    x = t < hi ? t : hi;
    std::memcpy(frame.data + i, &x, sizeof x);
  }
}

LimiterEffect::LimiterEffect(bool innerFlag)
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}), inner(innerFlag) {
  core.setSampleRate(44100.0f, 2);
  ceilingClip.configure(0.0f);
  core.detector.setDrive(0.0f);
  redesign();
}

void LimiterEffect::reset() { core.reset(); }

void LimiterEffect::setSampleRate(float fs, int32_t inCount, int32_t) {
  core.setSampleRate(fs, inCount);
  redesign();
}

float LimiterEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  // A convertOnly call returns the normalised value before any state is changed.
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    case kCeiling:
      ceilingClip.configure(p.value);
      break;
    case kThreshold2:
      // The position is stored first because redesign() reads it to set the shelf gains.
      core.position = p.normalised;
      redesign();
      core.detector.setDrive(p.normalised);
      break;
    case kAutoEQ:
      autoEq = choiceOf(p.value);
      redesign();
      break;
    case kLevel:
      level.set(dbToGain(p.value));
      break;
    default:  // Release is only reported
      break;
  }
  return p.normalised;
}

// At position 0.5 the shelves add 1 dB at 100 Hz and 0.4 dB at 8 kHz, beside a drive of 6 dB.
void LimiterEffect::redesign() { core.designShelves(autoEq != 0, 2.0f * core.position, 0.8f * core.position); }

void LimiterEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  // Stepped before the early return, so the smoothing moves on once per frame for an inner limiter
  // too.
  const float l = level.step();
  core.process(out, in, sideChainCount);
  // Clip and level are left to the owner here; LimiterMsEffect applies its own after mid and side
  // are joined.
  if (inner) return;
  for (int c = 0; c < core.channels; ++c) {
    ceilingClip.process(out[c]);
    // The level comes after the clip, so the ceiling bounds the signal before Level, and a
    // positive Level can lift the output above it.
    frameScaleInPlace(out[c].data, l);
  }
}

void LimiterEffect::getDisplayData(int32_t, int32_t, float* data) {
  writeCompressionCurve(data, [this](float i) {
    const float shaped = ceilingClip.shape(dbToGain(core.detector.curveAt(i)));
    return gainToDbFloored(shaped);
  });
}

float LimiterEffect::getValue(int32_t) { return core.detector.gainReductionDb(); }

// Until Ceiling is set the mid-side limiter clips hard at full scale.
LimiterMsEffect::LimiterMsEffect() : MidSideDynamics({.params = kParams, .rows = kRows, .group = 6}) {
  ceilingClip.shaper.configure(0, 1.0f, -1.0f, 0.0f, 0.0f);
}

float LimiterMsEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  if (index == 0) ceilingClip.configure(p.value);
  // Rows 1 to 3 match the inner limiter's Threshold, Release and AutoEQ, and rows 4 to 6 map onto
  // the same three by subtracting 3: row 6 becomes row 3 of the side limiter.
  if (index >= 1 && index <= 3) mid.setParameter(index, p.value, 0);
  if (index >= 4 && index <= 6) side.setParameter(index - 3, p.value, 0);
  if (index == 7) level.set(dbToGain(p.value));
  return p.normalised;
}

void LimiterMsEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // The joint loop uses only channel 0 of each core and passes no keys, so both cores must be set
  // to one channel; otherwise the general path runs.
  if (channels >= 2 && mid.core.channels == 1 && side.core.channels == 1) {
    // processInner with the two one-channel limiters in one pass (their chains overlap).
    AlignedBlock16 m, s, midOut, sideOut;
    splitMidSide(m.data, s.data, in[0].data, in[1].data);
    meters[0].feed(m.data);
    meters[1].feed(s.data);
    mid.level.step();  // as the inner effects' own process steps them
    side.level.step();
    RcLimiterCore::processMonoPair(mid.core, midOut, m, side.core, sideOut, s);
    joinMidSide(out[0].data, out[1].data, midOut.data, sideOut.data);
  } else {
    processInner(out, in);
  }
  const float l = level.step();
  for (int c = 0; c < clampChannels(channels); ++c) {
    // Clipping waits until left and right exist again, because limits on mid and side separately
    // would not bound their combination.
    ceilingClip.process(out[c]);
    frameScaleInPlace(out[c].data, l);
  }
}

OneKnobDynamicsEffect::OneKnobDynamicsEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 6}) {
  core.setSampleRate(44100.0f, 2);
  core.detector.setDrive(0.0f);
  redesign();
}

void OneKnobDynamicsEffect::reset() { core.reset(); }

void OneKnobDynamicsEffect::setSampleRate(float fs, int32_t inCount, int32_t) {
  core.setSampleRate(fs, inCount);
  redesign();
}

float OneKnobDynamicsEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  core.position = p.normalised;
  redesign();
  core.detector.setDrive(p.normalised);
  return p.normalised;
}

// The shelves stay on even at position 0, where both gains are 0 dB. Full position gives 3 dB at
// 100 Hz and 0.5 dB at 8 kHz.
void OneKnobDynamicsEffect::redesign() { core.designShelves(true, 3.0f * core.position, 0.5f * core.position); }

void OneKnobDynamicsEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) {
  core.process(out, in, sideChainCount);
}

void OneKnobDynamicsEffect::getDisplayData(int32_t, int32_t, float* data) {
  // No ceiling is applied to the curve, as process() has no clip after the core.
  writeCompressionCurve(data, [this](float i) { return core.detector.curveAt(i); });
}

DspEffect* createLimiterEffect() { return new LimiterEffect(); }
DspEffect* createLimiterMsEffect() { return new LimiterMsEffect(); }
DspEffect* createOneKnobDynamicsEffect() { return new OneKnobDynamicsEffect(); }
