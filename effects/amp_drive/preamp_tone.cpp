/*
 * Shapes a signal with a bass and treble network and a clipper whose place in the chain depends on
 * the model. Input gain comes first, then the two tone sections with the clipper before or after
 * them, then a lowpass, the output level and the output coupling. The knobs become resistances,
 * from which one fourth-order response is worked out and split into two biquads. Bass, treble,
 * model and sample rate all lead back to that one design step.
 */
#include "effects/amp_drive/preamp_tone.h"

#include <cmath>
#include <new>

#include "dsp/denormal_guard.h"
#include "dsp/tone_stack.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_support.h"

const DspParamDesc TcPreEqEffect::kParams[] = {{kScaleLinear, 0, 10, 5, "Bass", nullptr},
                                                {kScaleLinear, 0, 10, 5, "Treble", nullptr},
                                                {kScaleLinear, 0, 10, 8, "Level", nullptr},
                                                {kScaleLinear, -30, 30, 0, "PreGain", "dB"},
                                                {kScaleChoice, 0, 2, 0, "Model", nullptr}};
static_assert(dspRowCountIs(TcPreEqEffect::kParams, TcPreEqEffect::kRowCount));

namespace {
constexpr float kOutputLowpassTau = 1.13685455e-5f;  // 14 kHz
constexpr int kClipFirstModel = 2;
constexpr double kModel1Resistances = 0.9;
}  // namespace

TcPreEqEffect::TcPreEqEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 1}) {
  // The engine sets the rate before processing; the clipper needs its curve already.
  shaper.configure(1, 0.6f, -0.4f, 0.55f, -0.37f);
}

void TcPreEqEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    toneSection1[ch].clearState();
    toneSection2[ch].clearState();
    outputLowpass[ch].clearState();
    clipper[ch].reset();
  }
  outputCoupling.reset();
}

void TcPreEqEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // A rate of 0, below 0 or NaN changes nothing but the channel count stored above.
  if (!(fs > 0.0f)) return;
  sampleRate = fs;
  const int32_t factor = amp::oversamplingFactor(fs, kClipperRate);
  // The clipper histories fit one factor only, so they are cleared when it changes and otherwise
  // kept, which avoids a needless break in the sound.
  if (factor != oversampling) {
    oversampling = factor;
    for (auto& c : clipper) c.reset();
  }
  for (int ch = 0; ch < 2; ++ch) {
    toneSection1[ch].sampleRate = toneSection2[ch].sampleRate = fs;
    outputLowpass[ch].sampleRate = fs;
  }
  outputLowpass[0].setAnalogMatched(0.0f, 1.0f, kOutputLowpassTau, 1.0f);
  outputLowpass[1].copyCoefficients(outputLowpass[0]);
  outputCoupling.setSampleRate(fs);
  // Comes last because the tone sections need their new sampleRate for the design.
  designToneNetwork();
}

int32_t TcPreEqEffect::getInfo(DspEffectInfo* info) {
  DspDescriptor d = descriptor;  // the descriptor itself is left alone: read from other threads
  d.latency = amp::oversamplingLatency(oversampling);
  return dspFillInfo(info, d);
}

void TcPreEqEffect::designToneNetwork() noexcept {
  const double t = treble, b = bass;
  const double a = 1.0 - amp::log30(static_cast<float>(1.0 - std::sqrt(t)));
  // c and d are the two sides of the treble pot with their series resistors: a = 0.5 gives 23970
  // and 25700, and the sum is 49670 at every position. Likewise e and f for the bass always add up
  // to 51700.
  double c = 47000.0 * (1.0 - a) + 470.0, d = 47000.0 * a + 2200.0;
  const double bp = 1.0 - amp::log30(static_cast<float>(1.0 - b));
  double e = 47000.0 * (1.0 - bp), f = 47000.0 * bp + 4700.0;
  // The scaling covers the fixed resistors too, so it has to follow the sums above: the 470 in c
  // becomes 423 and the 2200 in d becomes 1980.
  if (model == 1) {
    c *= kModel1Resistances;
    d *= kModel1Resistances;
    e *= kModel1Resistances;
    f *= kModel1Resistances;
  }
  const double g = 4.1205272e-5 * e, h = 4.120527e-6 * f, l = 9.0651596e-13 * f * e;
  const double N0 = 2.6128e10 * e + 1.157328e14 + 2.4624e10 * f + 320000 * f * e;
  const double N1 = 5439441.5 * c + 4.3835396e10 + 543944.2 * d + 40133676 * e + 1228.016 * e * c +
                    122.8016 * e * d + 11872802 * f + 1157.328 * f * c + 115.7328 * f * d + 7129.496 * f * e +
                    0.01504 * f * e * c + 0.001504 * f * e * d;
  const double N2 = 0.025565375 * d * c + 187.29669 * (c + d) + 9643.787 * e + 1.2593685 * e * c +
                    0.18235913 * e * d + 5.771675e-6 * e * d * c + 964.3787 * f + 0.15951808 * f * c +
                    0.05181713 * f * d + 5.439442e-6 * f * d * c + 2.9348104 * f * e + 0.0002864883 * f * e * c +
                    3.302265e-5 * f * e * d + 7.0688e-11 * f * e * d * c;
  const double N3 = 5.6243827e-9 * e * d * c + g * (c + d) + h * c + h * d + 5.6243826e-10 * f * d * c +
                    0.00021216332 * f * e + 3.647319e-8 * f * e * c + 1.27789805e-8 * f * e * d +
                    1.323654e-12 * f * e * d * c;
  // Every term of N4 and D4 contains f * e, so with e at 0 both are 0 and the split receives
  // third-order polynomials.
  const double N4 = 1.2373641e-16 * f * e * d * c + l * (c + d);
  // N0 and D0 hold only e and f, so treble leaves the lowest frequencies alone. In model 0 their
  // gain, with the 0.5 loss, is about 0.68 at bp = 0 (e = 47000, f = 4700) and about 15 at bp = 1
  // (e = 0, f = 51700).
  const double D0 = 2.329e10 * e + 3.854e12 + 8.2e8 * f + 100000 * f * e;
  const double D1 = 181138 * c + 3.985036e9 + 18113.8 * d + 2181740 * e + 1094.63 * e * c + 109.463 * e * d +
                    932668 * f + 38.54 * f * c + 3.854 * f * d + 796.18 * f * e + 0.0047 * f * e * c +
                    0.00047 * f * e * d;
  const double D2 = (0.0008513486 * d + 187.29669) * c + 876.70795 * e + 0.10254178 * e * c + 0.003985036 * e * d +
                    5.144761e-6 * e * d * c + 87.67079 * f + 0.043835398 * f * c + 0.0003985036 * f * d +
                    1.81138e-7 * f * d * c + 0.23453188 * f * e + 3.742046e-5 * f * e * c +
                    3.256066e-6 * f * e * d + 2.209e-11 * f * e * d * c;
  const double D3 = (1.8729669e-10 * e * d + g + h + 1.8729669e-11 * f * d) * c + 1.9287574e-5 * f * e +
                    1.10229985e-8 * f * e * c + 8.7670794e-11 * f * e * d + 1.530351e-13 * f * e * d * c;
  const double D4 = (4.1205274e-18 * f * e * d + l) * c;
  // Scaled by 1/D0 so the float polynomials keep their precision; the numerator's 0.5 is
  // the network's loss.
  const double k = 1.0 / D0, kn = 0.5 * k;
  splitFourthOrder(toneSection1[0], toneSection2[0], amp::rising({N0 * kn, N1 * kn, N2 * kn, N3 * kn, N4 * kn}),
                   amp::rising({1.0}), amp::rising({1.0, D1 * k, D2 * k, D3 * k, D4 * k}), amp::rising({1.0}));
  toneSection1[1].copyCoefficients(toneSection1[0]);
  toneSection2[1].copyCoefficients(toneSection2[0]);
  // The curve is chosen here as well, so a model change needs only this one call to update both
  // the network and the clipper.
  if (model == kClipFirstModel)
    shaper.configure(1, 0.16f, -0.24f, 0.1f, -0.18f);
  else
    shaper.configure(1, 0.6f, -0.4f, 0.55f, -0.37f);
}

float TcPreEqEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  // An invalid index or a pure conversion returns before any state changes.
  if (!c.valid || convertOnly) return c.normalised;
  const float n = c.normalised;
  switch (index) {
    case kBass:
      bass = n;
      designToneNetwork();
      break;
    case kTreble:
      treble = n;
      designToneNetwork();
      break;
    case kLevel:
      // The stage inverts the polarity.
      outputLevel.set(-amp::log30(n));
      break;
    // This row uses the clamped value in dB, not the normalised one: 20 dB gives a factor of 10,
    // and the limits of -30 and 30 give about 0.032 and 31.6.
    case kPreGain: inputGain.set(std::pow(10.0f, c.value / 20.0f)); break;
    // The Model row. The new model has to be stored before the redesign, which reads it for the
    // resistances and the curve.
    default:
      model = static_cast<int32_t>(c.value);
      designToneNetwork();
      break;
  }
  return n;
}

void TcPreEqEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  float g = inputGain.step();
  // Applied after the smoothing step, so the scale takes full effect in the first block after a
  // model change.
  if (model == 1) g *= kModel1InputScale;
  const int count = channels >= 2 ? 2 : 1;
  // Both channels' clippers at once: their decimators overlap.
  const auto clip = [&] {
    if (count == 2)
      amp::OversampledCurve::processPair(shaper, clipper[0], out[0].data, clipper[1], out[1].data, oversampling);
    else
      clipper[0].process(shaper, out[0].data, oversampling);
  };
  // Both channels are scaled before clip runs, because clip works on both output blocks in one
  // call.
  for (int ch = 0; ch < count; ++ch) frameScale(out[ch].data, in[ch].data, g);
  // This test and its opposite below make the clipper run exactly once per block: ahead of the
  // tone sections for model 2, behind them for the others.
  if (model == kClipFirstModel) clip();
  for (int ch = 0; ch < count; ++ch) {
    toneSection1[ch].processInPlace(out[ch].data);
    toneSection2[ch].processInPlace(out[ch].data);
  }
  if (model != kClipFirstModel) clip();
  // Stepped once for both channels, so left and right keep the same level during a change.
  const float lv = outputLevel.step();
  for (int ch = 0; ch < count; ++ch) {
    outputLowpass[ch].processInPlace(out[ch].data);
    frameScaleInPlace(out[ch].data, lv);
    outputCoupling.process(out[ch].data, ch);
    // Fading tails would leave denormal numbers in the filter states, which can slow the
    // arithmetic greatly, so the tiny values are flushed after each block.
    flushTiny(toneSection1[ch]);
    flushTiny(toneSection2[ch]);
    flushTiny(outputLowpass[ch]);
    amp::flushTiny(clipper[ch].os.decimator);
    amp::flushTinyValues(clipper[ch].os.upHistory, 3);
    amp::flushTinyFrame(out[ch].data);
  }
}

DspEffect* createTcPreEqEffect() { return dspCreateOrNull<TcPreEqEffect>(); }
