/*
 * Models a solid-state guitar amplifier in two variants. Each channel passes input filters, a
 * volume network and tone filters around a clipper; variant 1 also feeds six clipped resonant
 * bands to a side sum. Both paths meet between two output stages, followed by an optional
 * compressor, the master gain and a fade-in. Knobs are stored as normalised values, and the setUp
 * methods turn them into coefficients for channel 0 and copy those to channel 1. The filters need
 * their sample rate before any of these run.
 */
#include "effects/amp_drive/solid_state_amp.h"

#include <algorithm>
#include <cmath>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "dsp/polynomial.h"
#include "dsp/tone_stack.h"
#include "effects/eq_dynamics/limiter143.h"

// The row order is the index order that setParameter switches on. Continuous rows reach the set-up
// code as 0 to 1, not in the units shown here.
const DspParamDesc LabSeries5AmpEffect::kParams[] = {
    {kScaleLinear, 0, 10, 5, "Bass", nullptr},        {kScaleLinear, 0, 10, 5, "Mid", nullptr},
    {kScaleLog, 100, 6400, 800, "Mid Freq", nullptr}, {kScaleLinear, 0, 10, 5, "Treble", nullptr},
    {kScaleLinear, 0, 10, 8, "Volume", nullptr},      {kScaleLinear, 0, 10, 0, "Multifilter", nullptr},
    {kScaleChoice, 0, 1, 0, "Lo/Hi", nullptr},        {kScaleChoice, 0, 1, 0, "Bright", nullptr},
    {kScaleChoice, 0, 1, 0, "Compr on/off", nullptr}, {kScaleLinear, 0, 10, 0, "Compressor", nullptr},
    {kScaleLinear, 0, 10, 9, "Master", nullptr}};
static_assert(dspRowCountIs(LabSeries5AmpEffect::kParams, LabSeries5AmpEffect::kRowCount));

namespace {
// Multifilter bands: H(s) = (a s^2 + b s + 1)/(a s^2 + c s + 1), centres 1034 .. 5048 Hz.
constexpr float kBands[6][3] = {{2.36925e-8f, 0.0040617f, 1.17e-5f},     {1.29e-8f, 0.0030086f, 8.6e-6f},
                                {6.293664e-9f, 0.001974396f, 6.396e-6f}, {3.71112e-9f, 0.001415264f, 5.264e-6f},
                                {1.895322e-9f, 0.001037666f, 3.666e-6f}, {9.9405e-10f, 7.0782e-4f, 2.82e-6f}};

// Pot taper 0.98 (B^x - 1)/(B - 1) + 0.01.
float taper(float base, float x) { return 0.98f * (std::pow(base, x) - 1.0f) / (base - 1.0f) + 0.01f; }

// Row indices of the embedded limiter; they must follow its own parameter order.
constexpr int32_t kSensitivity = 0, kAttack = 1, kRelease = 2, kLevel = 3;
}  // namespace

// Any value other than 1 selects variant 0. The compressor is created before setSampleRate, which
// passes it the rate and its fixed attack and release.
LabSeries5AmpEffect::LabSeries5AmpEffect(int32_t v)
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 0}), variant(v == 1 ? 1 : 0) {
  compressor = createLimiter143Effect();
  setSampleRate(44100.0f, 1, 1);
}

// The effect owns the compressor made in the constructor.
LabSeries5AmpEffect::~LabSeries5AmpEffect() { delete compressor; }

// Clears the memory of filters, output stages and compressor but keeps the knobs and coefficients.
// Setting fadeIn to 0 makes the output rise from silence again.
void LabSeries5AmpEffect::reset() {
  if (compressor) compressor->reset();
  outputStage1.reset();
  outputStage2.reset();
  for (int ch = 0; ch < 2; ++ch) {
    for (OnePole* p : {&inputHighpass[ch], &inputLowpass[ch], &volumeNetwork[ch], &toneFirstOrder[ch]}) p->clearState();
    toneSecondOrder[ch].clearState();
    midSection[ch].clearState();
    for (Biquad& b : multifilterBand[ch]) b.clearState();
  }
  fadeIn = 0.0f;
}

void LabSeries5AmpEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  const int32_t n = std::clamp(inChannels, 1, 2);
  // Written as a negation so that NaN is refused along with zero and negative rates.
  if (!(fs > 0.0f)) return;
  // An unchanged format returns early, so repeated calls cost no redesign.
  if (fs == sampleRate && n == channels) return;
  sampleRate = fs;
  channels = n;
  if (compressor) {
    compressor->setSampleRate(fs, n, n);
    compressor->setParameterNormalised(kAttack, 0.3f, 0);
    compressor->setParameterNormalised(kRelease, 0.5f, 0);
  }
  // Both channels get the rate before the designs below, which work from it.
  for (int ch = 0; ch < 2; ++ch) {
    for (OnePole* p : {&inputHighpass[ch], &inputLowpass[ch], &volumeNetwork[ch], &toneFirstOrder[ch]})
      p->sampleRate = fs;
    toneSecondOrder[ch].sampleRate = midSection[ch].sampleRate = fs;
    for (Biquad& b : multifilterBand[ch]) b.sampleRate = fs;
  }
  outputStage1.setFormat(fs, n);
  outputStage2.setFormat(fs, n);
  setUpFixed();
  setUpInput();
  setUpTone();
  setUpMaster();
  passCompression();
}

void LabSeries5AmpEffect::setUpFixed() noexcept {
  // A band's gain at its centre is b / c: 0.0040617 / 1.17e-5 = 347 for the first and 251 for the
  // last. That is why process scales the bands down before clipping.
  for (int k = 0; k < 6; ++k) {
    multifilterBand[0][k].setAnalog(kBands[k][0], kBands[k][1], 1.0f, kBands[k][0], kBands[k][2], 1.0f);
    multifilterBand[1][k].copyCoefficients(multifilterBand[0][k]);
  }
  // About 0.26 for variant 1 and 1.46 for variant 0. It is applied between the output stages,
  // before the multifilter sum is added, so it sets the balance of the two paths.
  const float g = variant ? std::pow(10.0f, -0.59f) : std::pow(10.0f, 0.165f);
  outputGain = SmoothedGain(g);
  outputStage1.selectCurve(-13.5f, 0.0f, 13.5f);
  outputStage1.setCircuit(0, 0, 0, 220000.0f, 1.0f, 2.2e-7f, 100000.0f);
  outputStage2.selectCurve(-1.5f, 0.0f, 1.5f);
  outputStage2.setCircuit(0, 0, 0, 220000.0f, 1.0f, 2.2e-7f, 100000.0f);
  shaper.configure(1, 13.0f, -13.0f, 10.0f, -10.0f);
}

// Sets the input filters, volume network and input gain. Lo/Hi changes both the high-pass corner
// and the gain: 4.7 or 21.4, times 7.7 in variant 1 or 2.8 in variant 0.
void LabSeries5AmpEffect::setUpInput() noexcept {
  inputHighpass[0].setHighpass(inHigh ? 89.0f : 20.0f);
  inputLowpass[0].setLowpassMatched(15900.0f);
  float k = inHigh ? 21.4f : 4.7f;
  float R, C, u;
  if (variant) {
    u = (std::pow(30.0f, volume) - 1.0f) / 29.0f;
    R = 25000.0f, C = 4.7e-9f, k *= 7.7f;
  } else {
    u = (std::pow(15.0f, volume) - 1.0f) / 14.0f;
    R = 2500.0f, C = 4.7e-8f, k *= 2.8f;
  }
  // The tapered pot position in ohms, kept within 1 % and 99 % of R. Variant 1 at half volume: u =
  // (5.477 - 1) / 29 = 0.154, so f is about 4030 of 25000 ohms.
  const float f = R * (0.98f * u + 0.01f);
  // A capacitor across the upper part of the pot gives (g s + f) / (g s + R): lows pass at f / R
  // and highs near 1. Bright uses the whole capacitor, otherwise a tenth of it, which moves the
  // lift higher up. At either end of the pot g shrinks but stays above zero.
  const float g = (bright ? C : 0.1f * C) * (R - f) * f;
  volumeNetwork[0].setAnalogMatched(g, f, g, R);
  for (OnePole* p : {inputHighpass, inputLowpass, volumeNetwork}) p[1].copyCoefficients(p[0]);
  inputGain.set(k);
}

// Computes the tone coefficients in double, since the terms span many orders of magnitude, and
// converts to float after normalising. Variant 1 uses a sweepable mid section and a third-order
// bass and treble network; variant 0 fits its three knobs into one second-order section.
void LabSeries5AmpEffect::setUpTone() noexcept {
  const double B = bass, M = mid, F = midFreq, T = treble;
  if (variant) {
    // c and d are the two parts of the mid pot and always add up to 25000. The denominator is the
    // numerator with c and d swapped, so mid at half gives c = d = 12500 and a flat response;
    // above half it boosts, below it cuts.
    const double c = 25000.0 * (0.98 * M + 0.01), d = 25000.0 - c;
    const double e = 3.14928e17 * (d + c) + 8.748e12 * d * c;
    // The taper is reversed, so b falls from 100500 at F = 0 to 2500 at F = 1. The centre
    // frequency goes as 1 / b: with mid at half, from about 89 Hz to 3.6 kHz.
    const double b = 100000.0 * (0.98 * (std::pow(30.0, 1.0 - F) - 1.0) / 29.0 + 0.01) + 1500.0;
    const double f = 100.650986 * b * b * (d + c) + 0.0027958609 * b * b * d * c;
    const double g = 512632.8 * b * d * c;
    // Normalised by e so the single-precision design sees moderate numbers.
    midSection[0].setAnalog(static_cast<float>(f / e),
                            static_cast<float>((3.5082977e10 * b * c + 2.960323e9 * b * d - g) / e), 1.0f,
                            static_cast<float>(f / e),
                            static_cast<float>((3.5082977e10 * b * d + 2.960323e9 * b * c - g) / e), 1.0f);
    // h and o are the two parts of the bass pot, l and m those of the treble pot. Swapping h with
    // o and l with m turns the numerator into the denominator, so both knobs at half give a flat
    // response. Any edit to a numerator term needs its mirrored term changed too. At full bass the
    // gain at DC is (24750 + 2200) / (250 + 2200) = 11.
    const double h = 25000.0 * (0.98 * B + 0.01), o = 25000.0 - h;
    const double l = 25000.0 * (0.98 * T + 0.01), m = 25000.0 - l;
    const double t = 2200.0 * (m + l);
    const double r = 7.02e-8 * o * h, u = 6.8e-8 * o * h;
    const double A = 3.2912e-13 * h * m, Bp = 3.2912e-13 * o * m, Cc = 4.075104e-11 * o * h;
    const double D = 1.01728e-11 * o * h, E = 1.496e-16 * o * h * m * l;
    const double v = 4.5252684e-15 * o * h, w = 2.238016e-20 * o * h * m;
    const double n0 = h * l + t + h * m;
    const double n1 = (4.84e-6 * m + 0.978648 + 3.7444e-4 * h) * l + 1.496e-4 * h * m + 2.2e-9 * h * m * l +
                      3.7444e-4 * o * l + 1.496e-4 * o * m + r * l + u * m;
    const double n2 = (6.654806e-8 * h + A + 6.654806e-8 * o + Bp + Cc) * l + D * m + E;
    const double n3 = (v + w) * l;
    const double d0 = o * l + t + o * m;
    const double d1 = 4.84e-6 * m * l + 0.978648 * m + 1.496e-4 * h * l + 3.7444e-4 * h * m + 1.496e-4 * o * l +
                      3.7444e-4 * o * m + 2.2e-9 * o * m * l + u * l + r * m;
    const double d2 = 6.654806e-8 * h * m + A * l + 6.654806e-8 * o * m + Bp * l + D * l + Cc * m + E;
    const double d3 = v * m + w * l;
    Polynomial num, den, one;
    // Dividing by d0 makes the denominator's constant term 1. The tapers keep o at 250 or more, so
    // d0 cannot be zero.
    const double s = 1.0 / d0;
    num.set(static_cast<float>(n3 * s), static_cast<float>(n2 * s), static_cast<float>(n1 * s),
            static_cast<float>(n0 * s));
    den.set(static_cast<float>(d3 * s), static_cast<float>(d2 * s), static_cast<float>(d1 * s), 1.0f);
    one.set(1.0f);
    // Splits the third-order response into a second-order and a first-order filter, which process
    // runs in series.
    toneStackSplit(toneSecondOrder[0], toneFirstOrder[0], num, one, den, one, false);
  } else {
    const double b = 50000.0 * taper(15.0f, static_cast<float>(T));
    const double c = 50000.0 * taper(30.0f, static_cast<float>(B));
    const double d = 2500.0 * taper(15.0f, static_cast<float>(M));
    const double f = 50000.0 - b, g = 5.808e-11 * c * d;
    // Becomes the denominator's constant term D0. It holds 5.06e9 plus positive terms, so the
    // division below is always defined. Mid Freq plays no part in this variant.
    const double e = 23000.0 * b + 5.06e9 + 243000.0 * d + d * b + 243000.0 * c + c * b;
    const double N2 = 1.27776e-6 * c * (d + b) + g * f + g * b;
    const double N1 = 5.808 * (d + b) + 2.64e-4 * d * f + 2.64e-4 * d * b + 5.808 * c + 2.64e-4 * c * f +
                      2.64e-4 * c * b + 0.0484 * c * d;
    const double N0 = 220000.0 * (d + c);
    const double D2 = 1.33584e-6 * c * f + 0.00127776 * c + 1.341648e-6 * c * b + 6.072e-12 * c * b * f +
                      1.283568e-6 * c * d + 6.4152e-11 * c * d * f + 5.8344e-11 * c * d * b +
                      2.64e-16 * c * d * b * f;
    const double D1 = 6.072 * f + 5808.0 + 6.0984 * b + 2.76e-5 * b * f + 5.8344 * d + 2.916e-4 * d * f +
                      2.652e-4 * d * b + 1.2e-9 * d * b * f + 1119.0344 * c + 2.916e-4 * c * f + 0.0053252 * c * b +
                      1.2e-9 * c * b * f + 0.05346 * c * d + 2.2e-7 * c * d * b;
    const double D0 = e;
    const double s = 1.0 / D0;
    midSection[0].setAnalog(static_cast<float>(N2 * s), static_cast<float>(N1 * s), static_cast<float>(N0 * s),
                            static_cast<float>(D2 * s), static_cast<float>(D1 * s), 1.0f);
    // The single section above already holds the whole tone response, so these two must pass the
    // signal unchanged.
    toneSecondOrder[0].setIdentity();
    toneFirstOrder[0].setIdentity();
  }
  midSection[1].copyCoefficients(midSection[0]);
  toneSecondOrder[1].copyCoefficients(toneSecondOrder[0]);
  toneFirstOrder[1].copyCoefficients(toneFirstOrder[0]);
}

// The taper runs from 0.01 to 0.99, so the lowest setting is -40 dB rather than silence. The
// default of 9 (0.9 normalised) gives about 0.70.
void LabSeries5AmpEffect::setUpMaster() noexcept { master.set(taper(30.0f, masterKnob)); }

// Hands over the amount with the limiter's level held at full. The on/off switch is not passed on;
// process tests it.
void LabSeries5AmpEffect::passCompression() noexcept {
  if (!compressor) return;
  compressor->setParameterNormalised(kSensitivity, compression, 0);
  compressor->setParameterNormalised(kLevel, 1.0f, 0);
}

float LabSeries5AmpEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float n = p.normalised;
  switch (index) {
    case kBass: bass = n, setUpTone(); break;
    case kMid: mid = n, setUpTone(); break;
    case kMidFreq: midFreq = n, setUpTone(); break;
    case kTreble: treble = n, setUpTone(); break;
    case kVolume: volume = n, setUpInput(); break;
    // The fourth power gives fine control low down: 0.019 at half and 0.3 at full. In variant 0
    // the knob has no audible effect, because the sums it scales stay zero.
    case kMultifilter: multifilterAmount = 0.3f * n * n * n * n; break;
    case kLoHi: inHigh = choiceOf(p.value), setUpInput(); break;
    case kBright: bright = choiceOf(p.value), setUpInput(); break;
    case kComprOnOff: compressorOn = choiceOf(p.value), passCompression(); break;
    case kCompressor: compression = n, passCompression(); break;
    case kMaster: masterKnob = n, setUpMaster(); break;
    default: break;
  }
  return p.normalised;
}

void LabSeries5AmpEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // The three gains step once per frame, outside the channel loop, so both channels get the same
  // values.
  const float gi = inputGain.step();
  const float gout = outputGain.step();
  const float gm = master.step();
  for (int ch = 0; ch < channels; ++ch) {
    AlignedBlock16& y = out[ch];
    // The small added noise keeps the recursive filters out of the slow denormal range during
    // silence.
    y = in[ch] + denormalNoise;
    inputHighpass[ch].processInPlace(y);
    inputLowpass[ch].processInPlace(y);
    volumeNetwork[ch].processInPlace(y);
    y *= gi;
    // Cleared in both variants, because the mix after the first output stage adds it regardless.
    sums[ch].clear();
    if (variant) {
      for (Biquad& band : multifilterBand[ch]) {
        band.process(scratch, y);
        // With peak gains of 251 to 347, this leaves a band about 10 to 14 times the input at its
        // centre. Each band is clipped on its own, and their sum once more after the loop.
        scratch *= 1.0f / 24.0f;
        shaper.process(scratch);
        sums[ch] += scratch;
        flushTiny(band);
      }
      shaper.process(sums[ch]);
    }
    toneFirstOrder[ch].processInPlace(y);
    toneSecondOrder[ch].processInPlace(y);
    shaper.process(y);
    midSection[ch].processInPlace(y);
    for (OnePole* s : {&inputHighpass[ch], &inputLowpass[ch], &volumeNetwork[ch], &toneFirstOrder[ch]}) flushTiny(*s);
    flushTiny(toneSecondOrder[ch]);
    flushTiny(midSection[ch]);
  }
  // The output stages take both channels in one call, with a null second pointer for mono.
  float* second = channels > 1 ? out[1].data : nullptr;
  outputStage1.process(out[0].data, second, kFrameSize);
  for (int ch = 0; ch < channels; ++ch) {
    out[ch] *= gout;
    // Added after the first output stage and its gain, so the multifilter passes through the
    // second stage alone.
    out[ch] += sums[ch] * multifilterAmount;
  }
  outputStage2.process(out[0].data, second, kFrameSize);
  // The compressor writes into sums, which is free again once the mix above has used it, and the
  // result is copied back to out.
  if (compressorOn && compressor) {
    compressor->process(sums, out, 0);
    for (int ch = 0; ch < channels; ++ch) out[ch].copyFrom(sums[ch]);
  }
  // Adds one frame's share of the fade time, so fadeIn reaches 1 after kFadeInSeconds at any rate.
  // The minimum stops it there.
  if (fadeIn < 1.0f)
    fadeIn = std::min(1.0f, fadeIn + kFrameSize / (sampleRate * kFadeInSeconds));
  const float g = fadeIn * gm;
  for (int ch = 0; ch < channels; ++ch) out[ch] *= g;
}

DspEffect* createLabSeries5CleanEffect() { return new LabSeries5AmpEffect(0); }
DspEffect* createLabSeries5DistEffect() { return new LabSeries5AmpEffect(1); }
