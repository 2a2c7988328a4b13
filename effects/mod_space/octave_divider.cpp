/*
 * Makes tones one and two octaves below the input by flipping square waves on detected cycles.
 * Each unit band-limits the input and runs a positive and a negative peak tracker over it: one
 * side re-arms the divider and the other flips it, so two flips need a swing to the other side
 * between them. One kind of unit multiplies the signal by the squares, the other scales the bare
 * squares by an envelope. The peak trackers move once per sample, the envelope and gains once per
 * 16-sample frame.
 */
#include "effects/mod_space/octave_divider.h"

#include <cmath>
#include <initializer_list>

#include "dsp/control_rate.h"

namespace {
// The detectors' time constants use this base, not e.
constexpr double kDetectorBase = 2.7185;
float detectorPower(double x) { return static_cast<float>(std::pow(kDetectorBase, x)); }

float rms(const AlignedBlock16& x) { return std::sqrt(x.energy() / 16.0f); }
}  // namespace

const DspParamDesc OctaverEffect::kParams[] = {{kScaleLinear, -100, 100, 0, "Tone", "%"},
                                                    {kScaleLinear, -36, 12, 0, "Oct1", "dB"},
                                                    {kScaleLinear, -36, 12, -36, "Oct2", "dB"},
                                                    {kScaleLinear, -36, 12, 0, "Dry", "dB"}};
static_assert(dspRowCountIs(OctaverEffect::kParams, OctaverEffect::kRowCount));

const DspParamDesc OctaverLevelEffect::kParams[] = {{kScaleLinear, -100, 100, 0, "Tone", "%"},
                                                         {kScaleLinear, -1, 1, 0, "Dynamic", nullptr},
                                                         {kScaleLinear, -36, 12, -36, "Oct1", "dB"},
                                                         {kScaleLinear, -36, 12, -36, "Oct2", "dB"},
                                                         {kScaleLinear, -36, 0, 0, "Level", "dB"}};
static_assert(dspRowCountIs(OctaverLevelEffect::kParams, OctaverLevelEffect::kRowCount));

void OctaverUnit::designSubLowpasses() noexcept {
  oct1Lowpass.setAnalog(0.0f, 0.0f, 1.0f, 2.491e-7f, 3.3722e-4f, 1.0f);
  oct2Lowpass.setAnalog(0.0f, 0.0f, 1.0f, 1.1276e-6f, 7.1743e-4f, 1.0f);
}

void OctaverUnit::setSampleRate(float fs) noexcept {
  for (Biquad* b : {&inputBand, &inputLowpass, &detectorShaper, &oct1Lowpass, &oct1Tone, &oct2Lowpass, &oct2Tone})
    b->sampleRate = fs;
  // Band-pass 15.9 .. 491 Hz, then a 681 Hz low-pass; the detector sees a lag-lead.
  inputBand.setAnalog(0.0f, 3085.0f, 0.0f, 1.0f, 3184.9f, 308190.56f);
  inputLowpass.setAnalog(0.0f, 0.0f, 1.0f, 5.4667101e-8f, 1.579259e-4f, 0.9999991f);
  detectorShaper.setAnalog(0.0f, 6.8e-4f, 1.0f, 1.1e-8f, 1.35e-3f, 1.0f);
  // This also redesigns the two sub low-passes, so it has to come after the new rate is stored in
  // the filters.
  setTone(tone);
  peakCoef = 1.0f - detectorPower(-1.0 / (fs * 0.001));
}

// A t of 0..1 moves the first octave's low-pass corner from about 113 Hz through 340 Hz to 1020
// Hz, and the second's from 79.5 Hz through 159 Hz to 318 Hz. Each is paired with a fixed
// high-pass, at 15 Hz and 10 Hz.
void OctaverUnit::setTone(float t) noexcept {
  tone = t;
  const float w1 = std::pow(3.0f, 2.0f * t - 1.0f) * 340.0f * 6.283f;
  const float w2 = std::pow(2.0f, 2.0f * t - 1.0f) * 159.0f * 6.283f;
  oct1Tone.setFromTwoMatched(1.0f, 0.0f, 1.0f, 94.245f, 0.0f, w1, 1.0f, w1);
  oct2Tone.setFromTwoMatched(1.0f, 0.0f, 1.0f, 62.83f, 0.0f, w2, 1.0f, w2);
  designSubLowpasses();
}

void OctaverUnit::reset() noexcept {
  for (Biquad* b : {&inputBand, &inputLowpass, &detectorShaper, &oct1Lowpass, &oct1Tone, &oct2Lowpass, &oct2Tone})
    b->clearState();
  divider.reset();
}

void OctaverUnit::process(AlignedBlock16& out, const AlignedBlock16& in, AlignedBlock16& scratch) noexcept {
  const AlignedBlock16 dryIn = in;  // out may be the input frame
  AlignedBlock16 x, c;
  x = dryIn + denormalNoise;
  inputBand.process(out, x);
  inputLowpass.processInPlace(out);
  detectorShaper.process(c, out);
  const float k = peakCoef;
  FlipFlopDivider& d = divider;
  for (int n = 0; n < kFrameSize; ++n) {
    const float v = c[n];
    if (v > d.peakPos) {
      d.peakPos += (v - d.peakPos) * k;
      // Re-arming needs a positive peak above 0.002, about -54 dB, so very quiet input does not
      // keep flipping the squares.
      if (d.peakPos > 0.002f) d.armed = 0;
    } else {
      d.peakPos += (v - d.peakPos) * k * 0.018f;
    }
    if (v < d.peakNeg) {
      d.peakNeg += (v - d.peakNeg) * k;
      // From 1, 1 the squares go to -1, 1, then 1, -1, then -1, -1, then back to 1, 1: square1
      // repeats every two flips and square2 every four.
      if (d.armed == 0) d.flip();
      d.armed = 1;
    } else {
      d.peakNeg += (v - d.peakNeg) * k * 0.018f;
    }
    out[n] = d.square1;
    scratch[n] = d.square2;
  }
  out *= x;
  oct1Lowpass.processInPlace(out);
  oct1Tone.processInPlace(out);
  // out is by now the filtered first octave, and multiplying it by square2 halves the frequency
  // again: a 100 Hz input gives 50 Hz, then 25 Hz. This comes before the oct1 gain, which
  // therefore does not change the level of the second octave.
  scratch *= out;
  oct2Lowpass.processInPlace(scratch);
  oct2Tone.processInPlace(scratch);
  out *= oct1.step() + 0.0001f;
  scratch *= oct2.step() + 0.0001f;
  out += scratch;
  out += dryIn * (dry.step() + 0.0001f);
}

void OctaverLevelUnit::setSampleRate(float fs) noexcept {
  for (OnePole* p : {&inputHighpass, &octSumLowpass, &octSumHighpass}) p->sampleRate = fs;
  for (Biquad* b : {&inputLowpass, &oct1Tone, &oct2Tone}) b->sampleRate = fs;
  inputHighpass.setHighpass(80.0f);
  inputLowpass.setLowpass(80.0f, 1.2f);
  octSumLowpass.setLowpass(450.0f);
  octSumHighpass.setHighpass(25.0f);
  setTone(tone);
  // The envelope moves once per 16-sample frame, so its 4 ms and 10 ms constants are counted in
  // frames: 4 ms at 44100 Hz is about 11. The release values are stored as decay factors, the
  // attack values as step sizes.
  envAttack = 1.0f - detectorPower(-1.0 / (fs * 0.004 / 16.0));
  envRelease = detectorPower(-1.0 / (fs * 0.01 / 16.0));
  peakAttack = 1.0f - detectorPower(-1.0 / (fs * 0.004));
  peakRelease = detectorPower(-1.0 / (fs * 0.01));
}

void OctaverLevelUnit::setTone(float t) noexcept {
  tone = t;
  oct1Tone.setLowpass(112.5f * std::pow(16.0f, t), 1.4f);
  oct2Tone.setLowpass(60.0f * std::pow(4.0f, t), 1.4f);
}

// The exponent is 0.25, 1 or 4 for v of -1, 0 or 1, and the gain makes -30 dB the level that stays
// put. With v = 0.5 the exponent is 2, so an envelope of -20 dB gives -40 + 30 = -10 dB, while one
// of -30 dB gives -60 + 30 = -30 dB.
void OctaverLevelUnit::setDynamic(float v) noexcept {
  dynamic = std::pow(4.0f, v);
  dynamicGain = std::pow(10.0f, (dynamic - 1.0f) * 30.0f * 0.05f);
}

void OctaverLevelUnit::reset() noexcept {
  for (OnePole* p : {&inputHighpass, &octSumLowpass, &octSumHighpass}) p->clearState();
  for (Biquad* b : {&inputLowpass, &oct1Tone, &oct2Tone}) b->clearState();
  divider.reset();
  envelope = 0.0f;
}

void OctaverLevelUnit::process(AlignedBlock16& out, const AlignedBlock16& in, AlignedBlock16& scratch) noexcept {
  AlignedBlock16 dryIn;
  dryIn = in + denormalNoise;  // a copy (out may be in), kept off the denormal range
  const float r = rms(dryIn);
  envelope += (r - envelope) * (r > envelope ? envAttack : 1.0f - envRelease);
  inputHighpass.process(out, dryIn);
  inputLowpass.processInPlace(out);
  FlipFlopDivider& d = divider;
  for (int n = 0; n < kFrameSize; ++n) {
    const float x = out[n];
    // The factor 1.4 lets the detector fire once the signal passes about 71 % of the held peak, so
    // a somewhat weaker cycle still counts. Here the positive side flips and the negative side
    // re-arms.
    if (1.4f * x > d.peakPos) {
      d.peakPos += (x - d.peakPos) * peakAttack;
      if (d.armed == 0) d.flip();
      d.armed = 1;
    } else {
      d.peakPos *= peakRelease;
    }
    if (1.4f * x < d.peakNeg) {
      d.armed = 0;
      d.peakNeg += (x - d.peakNeg) * peakAttack;
    } else {
      d.peakNeg *= peakRelease;
    }
    out[n] = d.square1;
    scratch[n] = d.square2;
  }
  const float e = std::pow(envelope, dynamic) * dynamicGain;
  out *= e * oct1.step();
  oct1Tone.processInPlace(out);
  scratch *= e * oct2.step();
  oct2Tone.processInPlace(scratch);
  out += scratch;
  octSumHighpass.processInPlace(out);
  octSumLowpass.processInPlace(out);
  out += dryIn;
  out *= level.step();
}

// Tone takes the normalised value, the other rows a gain converted from decibels. Both units are
// set whatever the channel count.
void OctaverEffect::apply(int32_t index, float v, float n) noexcept {
  const float g = std::pow(10.0f, v * 0.05f);
  for (auto& u : units) {
    switch (index) {
      case kTone: u.setTone(n); break;
      case kOct1: u.setOct1(g); break;
      case kOct2: u.setOct2(g); break;
      case kDry: u.setDry(g); break;
      default: break;
    }
  }
}

void OctaverLevelEffect::apply(int32_t index, float v, float n) noexcept {
  const float g = std::pow(10.0f, v * 0.05f);
  for (auto& u : units) {
    switch (index) {
      case kTone: u.setTone(n); break;
      case kDynamic: u.setDynamic(v); break;
      case kOct1: u.setOct1(g); break;
      case kOct2: u.setOct2(g); break;
      case kLevel: u.setLevel(g); break;
      default: break;
    }
  }
}

DspEffect* createOctaverEffect() { return new OctaverEffect(); }
DspEffect* createOctaverLevelEffect() { return new OctaverLevelEffect(); }
