/*
 * Runs each channel as a driven path and a clean path and adds them again. The driven path passes
 * a gain network, the oversampled clipper and a summing network, while the clean path takes the
 * raw input at its own amount through its own network. The sum then goes through the tone
 * sections, the output level and the output coupling. Filters are designed for channel 0 and
 * copied to channel 1; a new sample rate repeats all designs, a knob only its own.
 */
#include "effects/amp_drive/dual_gang_overdrive.h"

#include <cmath>
#include <cstring>
#include <new>

#include "dsp/denormal_guard.h"
#include "dsp/tone_stack.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_support.h"

const DspParamDesc DualGangOverdriveEffect::kParams[] = {{kScaleLinear, 0, 10, 6, "Drive", nullptr},
                                                          {kScaleLinear, 0, 10, 5, "Tone", nullptr},
                                                          {kScaleLinear, 0, 10, 7, "Level", nullptr}};
static_assert(dspRowCountIs(DualGangOverdriveEffect::kParams, DualGangOverdriveEffect::kRowCount));

namespace {
constexpr float kGangOhms = 100000.0f;

// Copies five lane arrays as one block, so b0 and the four members after it must stay adjacent in
// BiquadCascade4. All four stages go over together, so callers fill channel 0 completely first.
void copyCascade(BiquadCascade4* pair) {
  std::memcpy(&pair[1].b0, &pair[0].b0, sizeof(BiquadCascade4::Lanes) * 5);
}

// A fourth-order N/D (ascending powers) as two sections, scaled by 1/D0 first so the
// float polynomials keep their precision.
void splitScaled(Biquad& first, Biquad& second, const double* n, const double* d) {
  const double k = 1.0 / d[0];
  splitFourthOrder(first, second, amp::rising({n[0] * k, n[1] * k, n[2] * k, n[3] * k, n[4] * k}), amp::rising({1.0}),
                   amp::rising({1.0, d[1] * k, d[2] * k, d[3] * k, d[4] * k}), amp::rising({1.0}));
}
}  // namespace

DualGangOverdriveEffect::DualGangOverdriveEffect(bool bass)
    : DspTableEffect(
          {.params = kParams, .rows = kRows, .group = 1, .latency = kCascadeDelay, .furtherCount = kFurtherCount}),
      bassVersion(bass) {
  // sampleRate starts at 1, so 44100 counts as a change and every design runs here. bassVersion is
  // already initialised, which configure and setTone rely on.
  setSampleRate(44100.0f, 1, -1);
}

void DualGangOverdriveEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    driveNetwork[ch].reset();
    cleanNetwork[ch].reset();
    sumSection1[ch].clearState();
    sumSection2[ch].clearState();
    toneSection[ch].clearState();
    bassToneSection[ch].clearState();
    clipper[ch].reset();
    cleanPath[ch].reset();
  }
  outputCoupling.reset();
}

void DualGangOverdriveEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // The channel count is stored before this test, so it changes even when the rate does not. The
  // negated comparison also rejects NaN.
  if (!(fs > 0.0f) || fs == sampleRate) return;
  sampleRate = fs;
  oversampling = amp::oversamplingFactor(fs, kClipperRate);
  for (int ch = 0; ch < 2; ++ch) {
    clipper[ch].reset();
    cleanPath[ch].reset();
  }
  // The filters need the new rate before configure, setDrive and setTone turn analog values into
  // coefficients.
  for (Biquad* b : {&designBiquad, &designBiquad2}) b->sampleRate = fs;
  designOnePole.sampleRate = fs;
  outputCoupling.setSampleRate(fs);
  for (int ch = 0; ch < 2; ++ch)
    for (Biquad* b : {&sumSection1[ch], &sumSection2[ch], &toneSection[ch], &bassToneSection[ch]}) b->sampleRate = fs;
  configure();
  setDrive();
  setTone();
  setLevel();
}

int32_t DualGangOverdriveEffect::getInfo(DspEffectInfo* info) {
  DspDescriptor d = descriptor;  // the descriptor itself is left alone: read from other threads
  d.latency = kCascadeDelay + amp::oversamplingLatency(oversampling);
  return dspFillInfo(info, d);
}

void DualGangOverdriveEffect::configure() noexcept {
  // setDrive fills stages 0 to 2 only, so the fourth lane has to pass its input unchanged.
  for (int ch = 0; ch < 2; ++ch) {
    driveNetwork[ch].setStageIdentity(3);
    cleanNetwork[ch].setStageIdentity(3);
  }
  shaper.configure(2, 0.6f, -0.6f, 0.3f, -0.3f);
  if (bassVersion) {
    // These are the guitar version's treble figures at mid travel: with tone 0.5, setTone gets a =
    // b = 5000 and c = 9750, hence 404024.4 over 290924.4 and k = 1.65e9.
    toneSection[0].setFromTwoFirstOrder(0.0f, 3110.085f, 1.0f, 3110.085f, 404024.4f, 1650000000.0f, 290924.4f,
                                        1650000000.0f);
    toneSection[1].copyCoefficients(toneSection[0]);
  }
}

void DualGangOverdriveEffect::setDrive() noexcept {
  const double a = kGangOhms * amp::lin(drive), m = kGangOhms - a;
  // 1. The gain network: a third-order band-pass, split into stages 0 and 1.
  toneStackSplit(designBiquad, designOnePole, amp::rising({0.0, 1e-7 * a, 2.18e-10 * a, 1.02e-13 * a}),
                 amp::rising({1.0}), amp::rising({1.0, 1.1e-6 * a + 0.01318, 8.98e-10 * a + 2.52e-6, 1.02e-13 * a}),
                 amp::rising({1.0}), false);
  // The design filters are scratch and reused below, so each result must be stored in its stage
  // before the next design overwrites it.
  driveNetwork[0].setStage(0, designBiquad);
  driveNetwork[0].setStageFirstOrder(1, designOnePole);
  // 2. The drive knob changes no gain.
  inputGain.set(kInputGain);
  // 3.
  const double c = 102000.0 - a;
  // Turning a up raises the gain here. At a = 100000, c is 2000 and the low-frequency gain 439000
  // / 17000, about 26; at a = 0, c is 102000 and the gain 539000 / 117000, about 4.6.
  amp::setAnalogScaled(designBiquad, 2.024334e-7 * c, 0.00139458 * c + 521.5287, c + 437000, 2.024334e-7 * c,
                       0.00139458 * c + 2.4687, c + 15000);
  driveNetwork[0].setStage(2, designBiquad);
  copyCascade(driveNetwork);
  // 4. The summing network behind the clipper.
  const double N[5] = {-8.09676e22 - 7.28532e19 * m - 6.98544e19 * a - 2.5872e15 * a * m,
                       -3.0183912e19 - 3.537065e16 * m - 3.1578397e16 * a - 3.4768353e12 * a * m,
                       -1.281461e15 - 3.708376e12 * m - 3.1698395e12 * a - 7.239715e8 * a * m,
                       -495183580 - 8.82712e7 * m - 88061740 * a - 37010.65 * a * m,
                       -33.672485 * m - 33.672485 * a - 0.01424278 * a * m};
  // For a and m of 0 to 100000 every term of N is negative and every term of D positive, so this
  // network inverts. CN below is negative too, which keeps the clean path's polarity in step with
  // it.
  const double D[5] = {9.924107e21 + 8.9295347e18 * m + 8.5619757e18 * a + 3.171102e14 * a * m,
                       3.7209653e18 + 4.316552e15 * m + 3.8889544e15 * a + 3.9404503e11 * a * m,
                       1.639953e14 + 4.2276776e11 * m + 3.9596147e11 * a + 52370332 * a * m,
                       6.33928e7 + 11280155 * m + 11269766 * a + 1842.1807 * a * m,
                       4.3107104 * (m + a) + 0.00070648175 * a * m};
  splitScaled(sumSection1[0], sumSection2[0], N, D);
  sumSection1[1].copyCoefficients(sumSection1[0]);
  sumSection2[1].copyCoefficients(sumSection2[0]);
  // 5.
  cleanAmount = static_cast<float>(m * 1e-5);
  // 6. The clean path.
  const double CN[5] = {-5.88e13, -9.4749729e10, -36346860, -3666.1558, -0.001424278};
  const double CD[5] = {2.0655e11 + 1.8585e8 * m + 1.782e8 * a + 6600 * a * m,
                        98357050 + 108657.125 * m + 98983.016 * a + 8.869477 * a * m,
                        10197.118 + 16.897938 * m + 15.52412 * a + 0.0018468661 * a * m,
                        0.003961928 + 0.0007013184 * m + 0.0007007841 * a + 9.4414915e-8 * a * m,
                        2.694111e-10 * (m + a) + 3.6333624e-14 * a * m};
  splitScaled(designBiquad, designBiquad2, CN, CD);
  cleanNetwork[0].setStage(0, designBiquad);
  cleanNetwork[0].setStage(1, designBiquad2);
  // Unity at low frequencies, falling to 6e-5 / 8e-5 = 0.75 at the top.
  designOnePole.setAnalog(6e-5f, 1.0f, 8e-5f, 1.0f);
  cleanNetwork[0].setStageFirstOrder(2, designOnePole);
  copyCascade(cleanNetwork);
}

void DualGangOverdriveEffect::setTone() noexcept {
  const double t = tone;
  if (!bassVersion) {
    // a runs from 100 to 9900 and b the other way, so neither reaches 0; they add up to 10000,
    // which holds k at 1.65e9.
    const double a = 10000.0 * (0.98 * t + 0.01), b = 10000.0 - a, c = 3.9e-4 * a * b;
    const double k = 100000.0 * a + 6.5e8 + 100000.0 * b;
    toneSection[0].setFromTwoFirstOrder(0.0f, 3110.085f, 1.0f, 3110.085f,
                                        static_cast<float>((39.702 * a + 186599.4 + 1.833 * b + c) / k), 1.0f,
                                        static_cast<float>((0.702 * a + 73499.4 + 40.833 * b + c) / k), 1.0f);
    toneSection[1].copyCoefficients(toneSection[0]);
    return;
  }
  // Only 10 % to 90 % of the pot's travel is used.
  const double a = 50000.0 * (0.8 * t + 0.1), b = 50000.0 - a, c = 5.17e-11 * a * b, q = 5e-5 * a * b;
  // e is 2.5e8 at every position and ends both polynomials, so the lowest frequencies keep unity
  // gain. At tone 0.5, a and b are both 25000 and the section is flat.
  const double e = 5000.0 * (a + b);
  amp::setAnalogScaled(bassToneSection[0], 1.1270599e-5 * a + 7.754999e-6 * b + c,
                       0.11 * b + 3.51 * a + q + 0.00517 * a + 0.00517 * b, e,
                       1.1270599e-5 * b + 7.754999e-6 * a + c, 0.11 * a + 3.51 * b + q + 0.00517 * a + 0.00517 * b,
                       e);
  bassToneSection[1].copyCoefficients(bassToneSection[0]);
}

void DualGangOverdriveEffect::setLevel() noexcept {
  // x stays within 100 and 9900, so the output never mutes: level 1 gives a gain of about 0.195
  // and level 0 about 0.002.
  const double x = 10000.0 * (0.98 * level + 0.01);
  outputLevel.set(static_cast<float>(0.35 * 100000.0 * x /
                                     ((10000.0 - x) * 168000.0 + 9.408e7 + 168560.0 * x + (10000.0 - x) * x)));
}

float DualGangOverdriveEffect::setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) {
  const amp::Position p = amp::position(kParams, kRows, index, normalised);
  if (!p.valid || convertOnly) return p.native;
  const float x = p.x, native = p.native;
  switch (index) {
    case kDrive:
      drive = x;
      setDrive();
      break;
    case kTone:
      tone = x;
      setTone();
      break;
    // This branch is the Level row; p.valid has to stop a bad index before it gets here.
    default:
      level = x;
      setLevel();
      break;
  }
  return native;
}

float DualGangOverdriveEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  return amp::nativeThroughPosition(*this, kParams, kRows, index, native, convertOnly);
}

void DualGangOverdriveEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Each gain steps once per block, outside the channel loop, so both channels get the same value.
  const float g = inputGain.step();
  const float lv = outputLevel.step();
  const int count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    float* y = out[ch].data;
    frameScale(y, in[ch].data, g);
    driveNetwork[ch].process(y);
    // cleanAmount is m / 100000: with a at 25000, 0.75 of the raw input enters the clean path.
    frameScale(cleanFrame.data, in[ch].data, cleanAmount);
    cleanNetwork[ch].process(cleanFrame.data);
    // Only y is shaped. The clean frame takes the same up- and down-sampling so that both paths
    // arrive equally late; otherwise their sum below would comb-filter.
    amp::OversampledCurve::processAndPass(shaper, clipper[ch], y, cleanPath[ch], cleanFrame.data, oversampling);
    sumSection1[ch].processInPlace(y);
    sumSection2[ch].processInPlace(y);
    frameAccumulate(y, cleanFrame.data);
    toneSection[ch].processInPlace(y);
    // The guitar version never designs this section, so it must not run there.
    if (bassVersion) bassToneSection[ch].processInPlace(y);
    frameScaleInPlace(y, lv);
    outputCoupling.process(y, ch);
    flushTiny(driveNetwork[ch]);
    flushTiny(cleanNetwork[ch]);
    for (Biquad* b : {&sumSection1[ch], &sumSection2[ch], &toneSection[ch], &bassToneSection[ch]}) flushTiny(*b);
    for (amp::OversampledCurve* c : {&clipper[ch], &cleanPath[ch]}) {
      amp::flushTiny(c->os.decimator);
      amp::flushTinyValues(c->os.upHistory, 3);
    }
    amp::flushTinyFrame(y);
  }
}

DspEffect* createKlonCentaurBassEffect() { return dspCreateOrNull<KlonCentaurBassEffect>(); }
DspEffect* createOverdrivePedalEffect() { return dspCreateOrNull<OverdrivePedalEffect>(); }
