/*
 * Two bass amplifiers that process one frame per channel with gains stepped once a frame. The
 * first runs input gain, high-pass, clipper, master gain, a tone and a post cascade, then a second
 * clipper. The second clips first, filters through one cascade, adds four equaliser bands in
 * parallel and applies its master gain last. A knob change redesigns only the stages that depend
 * on it, built in a shared scratch section and copied to both channels, while a new sample rate
 * redesigns them all. Stage numbers within a cascade are fixed, so each design function overwrites
 * only its own slots.
 */
#include "effects/amp_drive/bass_amp.h"

#include <algorithm>
#include <cmath>

using amp::log15;

// Rows stand in the order of the Row enum, because setParameter uses one index for both.
const DspParamDesc SvtBassAmpEffect::kParams[] = {
    {kScaleLinear, 0, 10, 5, "Gain", nullptr},     {kScaleChoice, 0, 1, 0, "Ultra Lo", nullptr},
    {kScaleChoice, 0, 1, 0, "Ultra Hi", nullptr},  {kScaleLinear, 0, 10, 5, "Bass", nullptr},
    {kScaleLinear, 0, 10, 5, "Midrange", nullptr}, {kScaleChoice, 0, 4, 4, "Mid Freq", nullptr},
    {kScaleLinear, 0, 10, 5, "Treble", nullptr},   {kScaleLinear, 0, 10, 7, "Master", nullptr},
};
static_assert(dspRowCountIs(SvtBassAmpEffect::kParams, SvtBassAmpEffect::kRowCount));

namespace {
// Mid Freq positions: centre and end-point Q.
constexpr float kMidHz[5] = {250, 520, 920, 1600, 2800};
constexpr float kMidQ[5] = {0.83333f, 1.73f, 1.52f, 2.38f, 1.64f};
}  // namespace

SvtBassAmpEffect::SvtBassAmpEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 0, .latency = kLatency}) {
  for (int c = 0; c < 2; ++c) {
    first[c].configure(1, 1.0f, -1.0f, 0.5f, -0.5f);
    second[c].configure(1, 1.0f, -1.0f, 0.5f, -0.5f);
  }
  setSampleRate(44100.0f, 2, 2);
}

// Both branches of the bass law meet at 0 dB for 0.5, with -15 dB at 0 and +22 dB at 1. Treble
// runs evenly from -18 to +18 dB.
void SvtBassAmpEffect::designShelves() {
  const float bassGain = bass >= 0.5f ? std::pow(10.0f, 0.05f * (44.0f * (bass - 0.5f)))
                                      : std::pow(10.0f, 0.05f * (30.0f * bass - 15.0f));
  const float tg = std::pow(10.0f, 0.05f * (36.0f * treble - 18.0f));
  // The corner moves away from 250 Hz by the size of the treble gain, whichever its sign: treble
  // at 0 or at 1 gives about 1986 Hz.
  const float fh = treble >= 0.5f ? 250.0f * tg : 250.0f / tg;
  scratchBiquad.setTwoCornerShelf(40.0f, bassGain, fh, tg);
  for (BiquadCascade4& t : tone) t.setStage(0, scratchBiquad);
}

void SvtBassAmpEffect::designMid() {
  const int p = std::clamp(midFreq, 0, 4);
  const float q0 = kMidQ[p];
  // Q falls to 0.3 at the centre and returns to the table value at both ends. For position 1,
  // midrange 0.25 and 0.75 both give 1.015.
  const float q = midrange < 0.5f ? q0 + 2.0f * midrange * (0.3f - q0) : 0.3f + 2.0f * (midrange - 0.5f) * (q0 - 0.3f);
  scratchBiquad.setPeak(30.0f * midrange - 15.0f, kMidHz[p], q);
  for (BiquadCascade4& t : tone) t.setStage(1, scratchBiquad);
}

void SvtBassAmpEffect::designUltraHi() {
  for (BiquadCascade4& t : tone) {
    if (ultraHi != 0) {
      scratchOnePole.setHighShelf(3400.0f, 3.16f);
      t.setStageFirstOrder(2, scratchOnePole);
    } else {
      // Switched off, the slot becomes a pass-through rather than being removed, so the other
      // stage numbers hold.
      t.setStageIdentity(2);
    }
  }
}

// The switch spans both cascades: a 10 dB dip at 500 Hz in tone and a 7 dB lift at 40 Hz in post.
// Both halves must change together.
void SvtBassAmpEffect::designUltraLo() {
  for (int c = 0; c < 2; ++c) {
    if (ultraLo != 0) {
      scratchBiquad.setPeak(-10.0f, 500.0f, 0.9f);
      tone[c].setStage(3, scratchBiquad);
      scratchBiquad.setPeak(7.0f, 40.0f, 0.4f);
      post[c].setStage(0, scratchBiquad);
    } else {
      tone[c].setStageIdentity(3);
      post[c].setStageIdentity(0);
    }
  }
}

void SvtBassAmpEffect::reset() {
  for (int c = 0; c < 2; ++c) {
    tone[c].reset();
    post[c].reset();
    inputHighpass[c].clearState();
  }
  glideStart.armed = true;
}

void SvtBassAmpEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  // Set before the rate check, so the channel count is updated even when the rate is refused.
  channels = std::clamp(inChannels, 1, 2);
  if (!(fs > 0.0f)) return;
  sampleRate = fs;
  // The scratch sections need the new rate before any design below, as their coefficients depend
  // on it.
  scratchBiquad.sampleRate = scratchOnePole.sampleRate = fs;
  for (int c = 0; c < 2; ++c) {
    inputHighpass[c].sampleRate = fs;
    inputHighpass[c].setHighpass(10.0f);
    scratchBiquad.setHighpass(36.0f, 1.42f);
    post[c].setStage(1, scratchBiquad);
    post[c].setStage(2, scratchBiquad);
    post[c].setStageIdentity(3);
  }
  designShelves();
  designMid();
  designUltraHi();
  designUltraLo();
}

float SvtBassAmpEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float n = p.normalised;
  switch (index) {
    // Only the target is set here; process glides towards it. The taper ends at 0.01 and 0.99, so
    // the gain spans 0.09 to 8.91 and the knob at 0 does not mute.
    case kGain2: inputGain.target = 9.0f * log15(n); break;
    case kUltraLo: ultraLo = static_cast<int32_t>(p.value); designUltraLo(); break;
    case kUltraHi: ultraHi = static_cast<int32_t>(p.value); designUltraHi(); break;
    case kBass2: bass = n; designShelves(); break;
    case kTreble2: treble = n; designShelves(); break;
    case kMidrange: midrange = n; designMid(); break;
    case kMidFreq: midFreq = static_cast<int32_t>(p.value); designMid(); break;
    default: master.target = 0.8f * log15(n); break;
  }
  return n;
}

void SvtBassAmpEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Must come before the steps, so that gains set after a reset take effect in the first frame.
  glideStart.apply(inputGain, master);
  const float g = inputGain.step(), m = master.step();
  for (int c = 0; c < channels; ++c) {
    float* y = out[c].data;
    // The engine's anti-denormal noise keeps the decaying sections out of subnormals.
    for (int i = 0; i < kFrameSize; ++i) y[i] = in[c][i] * g + denormalNoise[i];
    inputHighpass[c].processInPlace(y);
    first[c].process(y, kFrameSize);
    // Master sits ahead of the second clipper, so it sets how hard that one is driven as well as
    // the level.
    for (int i = 0; i < kFrameSize; ++i) y[i] *= m;
    tone[c].process(y);
    post[c].process(y);
    second[c].process(y, kFrameSize);
  }
}

// Allocated with new; the caller owns the result.
DspEffect* createSvtBassAmpEffect() { return new SvtBassAmpEffect(); }

// ------------------------------------------------------------------ BassAmpEqEffect

const DspParamDesc BassAmpEqEffect::kParams[] = {
    {kScaleLinear, 0, 10, 0, "Gain", nullptr},   {kScaleLinear, 0, 10, 5, "Bass", nullptr},
    {kScaleLinear, 0, 10, 5, "Treble", nullptr}, {kScaleLinear, -15, 15, 0, "Gain1", "dB"},
    {kScaleLinear, 0, 10, 5, "Freq1", nullptr},  {kScaleLinear, -15, 15, 0, "Gain2", "dB"},
    {kScaleLinear, 0, 10, 5, "Freq2", nullptr},  {kScaleLinear, -15, 15, 0, "Gain3", "dB"},
    {kScaleLinear, 0, 10, 5, "Freq3", nullptr},  {kScaleLinear, -15, 15, 0, "Gain4", "dB"},
    {kScaleLinear, 0, 10, 5, "Freq4", nullptr},  {kScaleLinear, 0, 10, 2, "Aural Enhancer", nullptr},
    {kScaleLinear, 0, 10, 0, "Master", nullptr},
};
static_assert(dspRowCountIs(BassAmpEqEffect::kParams, BassAmpEqEffect::kRowCount));

namespace {
// The parts of the four equaliser bands (ohms, farads).
constexpr double kBandR1[4] = {1000, 470, 470, 680};
// The product of C1, C2 and R2 falls from band to band, which places the bands at rising
// frequencies. With gain and frequency knobs at 0.5, the first resonates near 57 Hz and the last
// near 675 Hz.
constexpr double kBandR2[4] = {1000, 1000, 820, 1000};
constexpr double kBandC1[4] = {470e-9, 150e-9, 68e-9, 33e-9};
constexpr double kBandC2[4] = {100e-9, 47e-9, 22e-9, 10e-9};
}  // namespace

BassAmpEqEffect::BassAmpEqEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 0, .latency = kLatency}) {
  for (Waveshaper& w : shaper) w.configure(1, 1.2f, -1.2f, 0.8f, -0.8f);
  setSampleRate(44100.0f, 2, 2);
}

void BassAmpEqEffect::designBand(int k) {
  // The two parts of the gain pot always add up to 50000, so the constant denominator term cannot
  // vanish. At 0.5 they are equal, both numerator terms become 0 and the band adds nothing; below
  // that the sign flips and the band subtracts.
  const double gl = 50000.0 * bandGain[k], gu = 50000.0 - gl;
  // The knob is reversed: turning it up lowers rf from 528000 to 38000 ohms. As rf enters only d2,
  // this raises the resonance.
  const double rf = 500000.0 * log15(1.0f - bandFreq[k]) + 33000.0;
  const double r1 = kBandR1[k], r2 = kBandR2[k], c1 = kBandC1[k], c2 = kBandC2[k];
  const double n2 = 33000.0 * c1 * c2 * r2 * (gl - gu), n1 = 33000.0 * c1 * (gl - gu);
  const double d2 = c1 * c2 * r2 * (33000.0 * gu + gl * gu + (gl + gu) * (r1 + rf));
  const double d1 = c1 * (33000.0 * gu + gl * gu + (gl + gu) * (r1 + r2)) + c2 * r2 * (gl + gu);
  amp::setAnalogScaled(band[k][0], n2, n1, 0.0, d2, d1, gl + gu);
  band[k][1].copyCoefficients(band[k][0]);
}

void BassAmpEqEffect::designBass() {
  // Exchanging a and b exchanges numerator and denominator, so cut mirrors boost. At 0.5 both are
  // 25000 and the stage is flat; the equal constant terms keep unity gain at low frequencies for
  // any setting.
  const double a = 50000.0 * amp::lin(bass), b = 50000.0 - a;
  amp::setAnalogScaled(scratchBiquad, 2.2e-11 * a * b + 2.64e-6 * (a + b) + 7.26e-7 * a,
                       1e-6 * a * b + 0.035222 * a + 0.002222 * b, a + b,
                       2.2e-11 * (a + 33000.0) * b + 2.64e-6 * (a + b), 1e-6 * a * b + 0.002222 * a + 0.035222 * b,
                       a + b);
  for (BiquadCascade4& c : cascade) c.setStage(1, scratchBiquad);
}

void BassAmpEqEffect::designTreble() {
  const double x = 50000.0 * amp::lin(treble);
  // The same mirror symmetry, here about x = 25000. Full treble gives x = 49500 and a
  // high-frequency gain of about 8.8.
  scratchOnePole.setAnalog(static_cast<float>(6.8e-8 * ((83000.0 - x) * x + 1.65e8) / 50000.0), 1.0f,
                           static_cast<float>(6.8e-8 * ((x + 33000.0) * (50000.0 - x) + 1.65e8) / 50000.0), 1.0f);
  for (BiquadCascade4& c : cascade) c.setStageFirstOrder(2, scratchOnePole);
}

void BassAmpEqEffect::designEnhancer() {
  const double ea = 50000.0 * amp::lin(enhancer) + 10000.0;
  const double r = 50000.0 - 50000.0 * amp::lin(enhancer);
  // The rest of the pot in parallel with 22000 ohms: eb runs from about 15231 at 0 down to 489 at
  // full.
  const double eb = r * 22000.0 / (r + 22000.0);
  amp::setAnalogScaled(scratchBiquad, 0.056 * ea + 1.89e-6 * ea * eb, 24.5 * ea + 0.010189 * ea * eb,
                       100000.0 * ea + ea * eb, 1638.56 + 0.11606 * ea + 0.04158 * eb + 1.89e-6 * ea * eb,
                       1.289966e7 + 810.506 * ea + 224.158 * eb + 0.010189 * ea * eb,
                       3.432e9 + 178000.0 * ea + 22000.0 * eb + ea * eb);
  for (BiquadCascade4& c : cascade) c.setStage(3, scratchBiquad);
}

void BassAmpEqEffect::reset() {
  for (int c = 0; c < 2; ++c) {
    cascade[c].reset();
    for (auto& b : band) b[c].clearState();
  }
  compressor.reset();
  glideStart.armed = true;
}

void BassAmpEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = std::clamp(inChannels, 1, 2);
  // The same rate returns early and keeps the coefficients, though the channel count above is
  // already updated.
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  scratchBiquad.sampleRate = scratchOnePole.sampleRate = fs;
  for (auto& b : band)
    for (Biquad& q : b) q.sampleRate = fs;
  scratchBiquad.setHighpass(10.0f, 2.0f);
  for (BiquadCascade4& c : cascade) c.setStage(0, scratchBiquad);

  compressor.setSampleRate(fs, 2);
  compressor.slope = -2.8f;
  compressor.inputGain = compressor.inputGainTarget = 1.0f;
  compressor.releaseCoef = std::pow(2.718f, -1.0f / fs);
  compressor.outputGain = compressor.outputGainTarget = 1.0f;
  compressor.thresholdDb = -12.0f;
  // The same -12 dB as a linear factor, about 0.251; change it together with thresholdDb.
  compressor.threshold = std::pow(10.0f, -0.6f);
  // Raised to the number of samples in 10 ms, this gives 0.01: at 44100 Hz that is 441 samples.
  compressor.attackCoef = std::pow(10.0f, -2.0f / (0.01f * fs));
  compressor.gainSmoother.setLowpass(314.0f);
  compressor.setSidechainHighPass(40.0f);
  compressor.setLimiterMode(0);
  for (Biquad& f : compressor.outputFilter) f.setIdentity();

  for (int k = 0; k < kBands; ++k) designBand(k);
  designTreble();
  designBass();
  designEnhancer();
}

float BassAmpEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float n = p.normalised;
  switch (index) {
    case kGain: inputGain.target = 8.0f * log15(n); break;
    case kBass: bass = n; designBass(); break;
    case kTreble: treble = n; designTreble(); break;
    case kEnhancer: enhancer = n; designEnhancer(); break;
    case kMaster: master.target = 1.5f * log15(n); break;
    default: {
      // Gain and frequency rows alternate from kGain1 on. Index 8 gives k = 2 with an odd
      // remainder, so it sets bandFreq[2]. A row inserted among them would break this mapping.
      const int k = (index - kGain1) / 2;
      if ((index - kGain1) % 2 == 0) bandGain[k] = n;
      else bandFreq[k] = n;
      designBand(k);
      break;
    }
  }
  return n;
}

void BassAmpEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  glideStart.apply(inputGain, master);
  const float g = inputGain.step(), m = master.step();
  for (int c = 0; c < channels; ++c) {
    AlignedBlock16 x;
    for (int i = 0; i < kFrameSize; ++i) x[i] = in[c][i] * g + denormalNoise[i];
    shaper[c].process(x.data, kFrameSize);
    cascade[c].process(x.data);
    float* y = out[c].data;
    for (int i = 0; i < kFrameSize; ++i) y[i] = x[i];
    AlignedBlock16 b;
    for (int k = 0; k < kBands; ++k) {
      // Every band reads the unchanged x and not the growing sum in y, so the bands are parallel
      // and their order does not affect the filtering.
      band[k][c].process(b.data, x.data);
      for (int i = 0; i < kFrameSize; ++i) y[i] += b[i];
    }
    // Nothing clips after this point, so master changes the level alone.
    for (int i = 0; i < kFrameSize; ++i) y[i] *= m;
  }
}

DspEffect* createBassAmpEqEffect() { return new BassAmpEqEffect(); }
