/*
 * Models a tube distortion stage: the input is highpassed, up-sampled four times, driven into a
 * biased asymmetric curve, filtered, blended with the dry signal and decimated. setParameter
 * stores the controls and has setUpCircuit or setUpFilters turn them into glide targets, curve
 * knees and filter designs, which process reads block by block. A grid bias per channel feeds back
 * from each curve output into the next curve input, so the operating point shifts under heavy
 * drive. A change of circuit is hidden behind a fade, and the first block after reset snaps every
 * glide to its target and settles the filters on the resting bias. One and two channels run
 * through separate loops with the same arithmetic, so a change to one belongs in the other too.
 */
#include "effects/amp_drive/tube_distortion.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "dsp/denormal_guard.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/drive_support.h"

// Row order is the parameter index that setParameter switches on, and values arrive in these
// native units. Bias is used as its 0 to 1 position instead: the default 3 on a 1 to 11 scale
// gives 0.2.
const DspParamDesc CultureVultureEffect::kParams[] = {{kScaleLinear, -20, 13, 5, "Drive", "dB"},
                                                        {kScaleChoice, 0, 1, 0, "Overdrive", nullptr},
                                                        {kScaleChoice, 0, 9, 0, "Dist Type", nullptr},
                                                        {kScaleLinear, 1, 11, 3, "Bias", nullptr},
                                                        {kScaleChoice, 0, 2, 0, "Filter", nullptr},
                                                        {kScaleLinear, -25, 5, 0, "Level", "dB"},
                                                        {kScaleChoice, 0, 1, 0, "Output Damping", nullptr},
                                                        {kScaleLinear, 0, 100, 100, "Parallel", "%"},
                                                        {kScaleLinear, -36, 0, -14, "Meter calibration", "dB"},
                                                        {kScaleLinear, 0, 24, 6.0206f, "Fondo scala meter", "dB"},
                                                        {kScaleChoice, 0, 2, 0, "Filter HPF", nullptr}};
// Checks the number of rows but not their order, so moving a row means moving its enum entry as
// well.
static_assert(dspRowCountIs(CultureVultureEffect::kParams, CultureVultureEffect::kRowCount));

// Per circuit (rows) and bias position (columns 0 to 10).
const float CultureVultureEffect::kDriveFactor[kCircuits][kBiasColumns] = {
    {22.3f, 16.9f, 13.0f, 11.2f, 9.7f, 8.4f, 7.5f, 4.6f, 2.65f, 1.57f, 0.9f},  // circuit 0
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},  // circuit 1
    {10.32f, 3.72f, 2.5f, 1.75f, 1.25f, 1.0f, 0.6f, 0.45f, 0.25f, 0.13f, 0.05f},  // circuit 2
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},  // circuit 3
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},  // circuit 4
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},  // circuit 5
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},  // circuit 6
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},  // circuit 7
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},  // circuit 8
    {51.6f, 18.6f, 12.5f, 8.75f, 6.25f, 5.0f, 3.0f, 2.25f, 1.25f, 0.65f, 0.25f},  // circuit 9
};
// The curve input is divided by this level and its output multiplied by it again, so it sets how
// deep the signal goes into the curve more than how loud it is. Entries must stay above zero
// because process divides by the interpolated value.
const float CultureVultureEffect::kTableLevel[kCircuits][kBiasColumns] = {
    {130.0f, 129.0f, 127.0f, 126.0f, 124.0f, 123.0f, 122.0f, 114.0f, 104.0f, 93.0f, 89.0f},  // circuit 0
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},  // circuit 1
    {65.0f, 44.0f, 32.0f, 28.0f, 24.0f, 20.0f, 17.0f, 7.3f, 2.7f, 1.0f, 0.5f},  // circuit 2
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},  // circuit 3
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},  // circuit 4
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},  // circuit 5
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},  // circuit 6
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},  // circuit 7
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},  // circuit 8
    {65.0f, 44.0f, 32.0f, 28.0f, 24.0f, 20.0f, 17.0f, 7.3f, 2.7f, 1.0f, 0.5f},  // circuit 9
};

namespace {
// The knees are quarter sine arcs, so this is the arc's end, where its slope has fallen to zero
// and the curve meets its limit without a corner.
constexpr float kHalfPi = 1.5707964f;
constexpr float kInputHighpassHz = 15.0f;
// Fades advance once per block of 16 samples: at 44.1 kHz the fade-out takes 56 blocks and the
// fade-in 827.
constexpr float kFadeOutSeconds = 0.02f;
constexpr float kFadeInSeconds = 0.3f;
// The grid bias's steps per sample as they hold at 44.1 kHz (176.4 kHz inside: a time
// constant of 1667 samples, 9.4 ms); other rates keep that time in seconds.
constexpr float kGridLeak = 0.9994f;
// With the leak above, a constant overshoot d with a charge factor of 1 would settle at 0.02 /
// 0.0006, about 33 times d.
constexpr float kGridCharge = 0.02f;
constexpr float kGridRate = 44100.0f;
// The bias leaks by a constant factor, so without a floor it would shrink towards denormal numbers
// during silence.
constexpr float kGridFloor = 1e-6f;
constexpr float kSilentDb = -10000.0f;

// One circuit's constants, where n is the bias position from 0 to 1. The upper knee must lie below
// 0.5 and the lower one above -0.5, since setUpCircuit divides by the distance left to those
// limits.
struct CircuitSetUp {
  float upperKnee, lowerKnee;
  float biasSlope, biasBase;       // bias offset = slope n + base
  float blockingSlope, blockingBase;  // blockingAmount = slope n + base
  float charge;                    // biasCharge = (1 - n) charge
  float emphasisDb, emphasisHz, emphasisQ;  // 0 dB: pass-through
  float outputFactor;
};
// Indexed by the same circuit number as kDriveFactor and kTableLevel, so the three tables must
// keep the same row order.
constexpr CircuitSetUp kCircuitSetUp[CultureVultureEffect::kCircuits] = {
    {0.225f, -0.125f, 0.5f, 0.15f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, 0.0f, 1.2f},        // T
    {0.225f, -0.25f, 0.5f, 0.3f, 0.01f, 0.0f, 0.35f, 0.0f, 0.0f, 0.0f, 1.0f},        // P1
    {0.3f, -0.3f, 0.6f, 0.15f, 1.1f, 0.01f, 0.1f, 0.0f, 0.0f, 0.0f, 5.841f},         // P2
    {0.225f, -0.2f, 0.6f, 0.2f, 0.01f, 0.0f, 0.35f, 3.0f, 250.0f, 1.5f, 0.9f},       // MD1
    {0.225f, -0.2f, 0.6f, 0.2f, 0.01f, 0.0f, 0.35f, 3.0f, 450.0f, 1.2f, 0.9f},       // MD2
    {0.225f, -0.2f, 0.6f, 0.2f, 0.01f, 0.0f, 0.4f, 3.0f, 800.0f, 1.0f, 0.9f},        // MD3
    {0.225f, -0.35f, 0.6f, 0.2f, 0.01f, 0.0f, 0.4f, 4.0f, 2000.0f, 0.8f, 0.9f},      // MD4
    {0.225f, -0.35f, 0.6f, 0.2f, 0.01f, 0.0f, 0.4f, 4.0f, 4000.0f, 0.65f, 0.9f},     // MD5
    {0.175f, -0.125f, 0.5f, 0.15f, 0.0f, 0.0f, 0.6f, 10.0f, 632.0f, 0.075f, 0.4f},   // OV1
    {0.225f, -0.275f, 0.6f, 0.15f, 1.1f, 0.01f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f},       // OV2
};
}  // namespace

// The latency is the 4x up- and down-sampler's delay.
CultureVultureEffect::CultureVultureEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 6, .latency = 4}) {
  biasOffset.rate = 0.02f;
  tableLevel.rate = 0.02f;
  tableLevel.current = tableLevel.target = 10.0f;
  parallel.current = parallel.target = 1.0f;
  damping.current = damping.target = 1.0f;
  outputLevel.current = outputLevel.target = 1.0f;
  biasOffset.current = biasOffset.target = 0.2f;
  meter.setFastRelease(0);
  // Designs the filters and sets the glide targets, so it comes before reset, which leaves the
  // designs alone and clears the running state.
  setSampleRate(44100.0f, 2, 2);
  reset();
}

// Clears the signal history but keeps parameters and glides. The settling waits for the first
// process call, so parameters set in between take effect at once instead of gliding or fading in.
void CultureVultureEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    resampler[ch].reset();
    inputHighpass[ch].clearState();
    dipFilter[ch].clearState();
    preEmphasis[ch].clearState();
    postHighpass[ch].clearState();
    postHighpass[ch].x1 = biasOffset.current;  // the curve's resting bias, already passed
    gridBias[ch] = kGridFloor;
  }
  meter.reset();
  fadeState = kIdle;
  fadeGain = 1.0f;
  startPending = true;
}

namespace {
// Steady state of a section fed the constant x: its history as if x had always been there.
float settleSection(Biquad& b, float x) noexcept {
  // With constant input and output the recursion y = (b0 + b1 + b2) x + (a1 + a2) y solves to this
  // quotient; the feedback coefficients are added, hence the minus signs. A zero denominator has
  // no steady state and yields 0.
  const float den = 1.0f - b.a1 - b.a2;
  const float y = den != 0.0f ? x * (b.b0 + b.b1 + b.b2) / den : 0.0f;
  b.x1 = b.x2 = x;
  b.y1 = b.y2 = y;
  return y;
}
}  // namespace

void CultureVultureEffect::settleAtRest() noexcept {
  // A circuit chosen since the last block is still waiting for its fade. It must be set up before
  // the glides are snapped, because it gives them new targets.
  if (fadeState != kIdle) setUpCircuit();
  fadeState = kIdle;
  fadeGain = 1.0f;
  for (Glide* g : {&biasOffset, &tableLevel, &driveGain, &outputLevel, &damping, &parallel}) g->current = g->target;
  for (int ch = 0; ch < 2; ++ch) {
    resampler[ch].reset();
    inputHighpass[ch].clearState();
    preEmphasis[ch].clearState();
    // Every circuit's bias offset is positive, where the curve lies at or below its input:
    // the grid bias does not charge on silence and rests at its floor.
    gridBias[ch] = kGridFloor;
    const float rest = tubeCurve(biasOffset.current + kGridFloor);
    // Settled in the order the signal runs: the highpass gets the curve's resting output and its
    // own steady output feeds the dip filter. Starting from zero instead, the bias would be heard
    // as a thump.
    settleSection(dipFilter[ch], settleSection(postHighpass[ch], rest));
  }
}

void CultureVultureEffect::setSampleRate(float fs, int32_t inChannels, int32_t outs) {
  channels = inChannels;
  outChannels = outs < 0 ? inChannels : outs;
  // Also rejects NaN, for which every comparison is false. The channel counts are already stored
  // by then, while the previous rate and designs stay in force.
  if (!(fs > 0.0f)) return;
  sampleRate = fs;
  for (int ch = 0; ch < 2; ++ch) {
    inputHighpass[ch].sampleRate = fs;
    // These three run between the up-sampler and the decimator, so they are designed for four
    // times the rate. The rates must be set before the two set-up calls below use them.
    dipFilter[ch].sampleRate = postHighpass[ch].sampleRate = preEmphasis[ch].sampleRate = 4.0f * fs;
  }
  inputHighpass[0].setHighpass(kInputHighpassHz);
  inputHighpass[1].copyCoefficients(inputHighpass[0]);
  // The same charge per second and the same resting level (charge / (1 - leak)).
  gridLeak = fs == kGridRate ? kGridLeak : std::pow(kGridLeak, kGridRate / fs);
  // Scaling by the ratio of the leaks keeps charge / (1 - leak) fixed: at 88.2 kHz the leak is
  // about 0.9997 and the step about 0.01, half of each loss and gain per sample.
  gridChargeStep = kGridCharge * ((1.0f - gridLeak) / (1.0f - kGridLeak));
  setUpFilters();
  setUpCircuit();
  meter.setSampleRate(fs);
}

// Derives everything that depends on circuit, bias, drive and overdrive. The gains and bias offset
// glide to their new values, but knees, blocking, charge, emphasis and output factor change at
// once, which is why a new circuit waits for silence.
void CultureVultureEffect::setUpCircuit() noexcept {
  const int k = circuit < 0 ? 0 : (circuit >= kCircuits ? kCircuits - 1 : circuit);
  const float n = bias;
  // Position in the 11 columns for linear interpolation. Bias 0.2 gives 1.98, so column 1 counts
  // 0.02 and column 2 0.98: circuit 0 gets a drive factor of 13.08. Full bias reaches 9.9, a blend
  // of the last two columns.
  const float a = 9.9f * n;
  int c = static_cast<int>(a);
  // The last usable lower column is 9, because the interpolation also reads column c + 1.
  if (c > kBiasColumns - 2) c = kBiasColumns - 2;
  if (c < 0) c = 0;
  const float r = a - static_cast<float>(c);
  const float F = (1.0f - r) * kDriveFactor[k][c] + r * kDriveFactor[k][c + 1];
  tableLevel.set((1.0f - r) * kTableLevel[k][c] + r * kTableLevel[k][c + 1]);
  // Overdrive swaps 8.8 for 160, about 25 dB more gain into the curve.
  driveGain.set(std::pow(10.0f, driveDb / 20.0f) * (overdrive ? 160.0f : 8.8f) * F * std::pow(10.0f, -0.65f) * 0.4f);
  const CircuitSetUp& s = kCircuitSetUp[k];
  upperKnee = s.upperKnee;
  // Amplitude and inverse are reciprocal, so the sine leaves the knee with slope 1 and joins the
  // straight part smoothly. With a knee at 0.225 the amplitude is 0.275 and the arc ends at about
  // 0.657.
  upperAmp = 0.5f - upperKnee;
  upperInv = 1.0f / upperAmp;
  upperEnd = upperKnee + upperAmp * kHalfPi;
  lowerKnee = s.lowerKnee;
  // Negative, as is its inverse, so below the knee the sine's argument is positive and the arc
  // bends down to -0.5.
  lowerAmp = -0.5f - lowerKnee;
  lowerInv = 1.0f / lowerAmp;
  lowerEnd = lowerKnee + lowerAmp * kHalfPi;
  biasOffset.set(s.biasSlope * n + s.biasBase);
  blockingAmount = s.blockingSlope * n + s.blockingBase;
  // The charge shrinks as the bias rises and is zero at full bias, where the grid bias no longer
  // builds up.
  biasCharge = (1.0f - n) * s.charge;
  if (s.emphasisDb != 0.0f)
    preEmphasis[0].setPeak(s.emphasisDb, s.emphasisHz, s.emphasisQ);
  else
    preEmphasis[0].setIdentity();
  outputFactor = s.outputFactor;
  preEmphasis[1].copyCoefficients(preEmphasis[0]);
}

void CultureVultureEffect::setUpFilters() noexcept {
  if (filterChoice == 1)
    dipFilter[0].setPeak(-9.0f, 9000.0f, 2.0f);
  else if (filterChoice == 2)
    dipFilter[0].setPeak(-15.0f, 6500.0f, 2.0f);
  else
    dipFilter[0].setIdentity();
  if (highpassChoice == 1) {
    postHighpass[0].setHighpass(1000.0f, 1.8f);
    postHighpass[0].applyGainDb(6.0f);
  } else if (highpassChoice == 2) {
    postHighpass[0].setHighpass(4000.0f, 2.0f);
    postHighpass[0].applyGainDb(9.0f);
  } else {
    // The corner in radians per second. Even the default choice filters here rather than passing
    // through, since the curve's output carries the bias offset as a constant.
    const float w = 30.0f * 6.2831855f;
    postHighpass[0].setFirstOrder(1.0f, 0.0f, 1.0f, w);
  }
  // Channel 0 is the one designed; copying the coefficients keeps both channels identical.
  dipFilter[1].copyCoefficients(dipFilter[0]);
  postHighpass[1].copyCoefficients(postHighpass[0]);
}

float CultureVultureEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  // With convertOnly set the call just returns the normalised value and leaves the effect
  // untouched.
  if (!c.valid || convertOnly) return c.normalised;
  const float v = c.value;
  switch (index) {
    case kDrive:
      driveDb = v;
      setUpCircuit();
      break;
    case kOverdrive:
      overdrive = v >= 0.5f;
      setUpCircuit();
      break;
    case kDistType:
      // The new circuit is set up once the output has faded out.
      circuit = static_cast<int32_t>(v);
      // A change during the fade-in turns round from the current fade gain, so the level doesn't
      // jump.
      fadeState = kFadingOut;
      break;
    case kBias:
      bias = c.normalised;
      setUpCircuit();
      break;
    case kFilter:
      filterChoice = static_cast<int32_t>(v);
      setUpFilters();
      break;
    case kLevel: outputLevel.set(std::pow(10.0f, v / 20.0f)); break;
    // Damping lowers the distorted path by 20 dB; the dry part of the blend is not affected.
    case kOutputDamping: damping.set(v > 0.5f ? 0.1f : 1.0f); break;
    case kParallel: parallel.set(c.normalised); break;
    case kMeterCalibration: meter.setThresholdDb(v); break;
    case kFondoScalaMeter: meter.setOutputGainDb(v); break;
    // Of the table's rows, just the highpass choice is left for this case.
    default:
      highpassChoice = static_cast<int32_t>(v);
      setUpFilters();
      break;
  }
  return c.normalised;
}

namespace {
// The tube curve, inline in the sample loops.
inline float curveOf(const CultureVultureEffect& e, float x) noexcept {
  // For circuit 0, an input of 0.5 lies 0.275 above the knee, so the result is 0.225 + 0.275
  // sin(1), about 0.456. From upperEnd on the output stays at 0.5.
  if (x > e.upperKnee) return x >= e.upperEnd ? 0.5f : e.upperKnee + e.upperAmp * std::sin((x - e.upperKnee) * e.upperInv);
  if (x >= e.lowerKnee) return x;
  if (x > e.lowerEnd) return e.lowerKnee + e.lowerAmp * std::sin((x - e.lowerKnee) * e.lowerInv);
  // Past the lower arc the output climbs again when blockingAmount is positive. For circuit 2 at
  // bias 0.2 the amount is 0.23 and the arc ends near -0.614, so an input of -1.614 gives about
  // -0.27.
  return -0.5f + e.blockingAmount * (e.lowerEnd - x);
}

// One step of the grid bias behind the curve: max(R - x, 0) as fmax gives it (a NaN
// difference counts as 0), without the library call per sample.
inline float gridStep(float grid, float R, float x, float charge, float chargeStep, float leak) noexcept {
  // Positive where the curve clips the negative side, so strong negative swings charge the bias
  // and push later samples upwards; positive clipping adds nothing.
  const float d = R - x;
  return chargeStep * charge * (d >= 0.0f ? d : 0.0f) + leak * grid;
}
}  // namespace

float CultureVultureEffect::tubeCurve(float x) const noexcept { return curveOf(*this, x); }

void CultureVultureEffect::processStereo(AlignedBlock16* out, const AlignedBlock16* in, float b0, float biasStep,
                                         float H, float J, float P, float Lo) noexcept {
  // Both channels step by step through each stage: their recursions overlap, and each
  // channel's arithmetic is the one the single-channel path does.
  alignas(16) float up[2][kUp], work[2][kUp];
  // The up-sampled signal is kept apart from the work buffer because the dry blend needs it later,
  // with the same highpass and delay as the distorted path.
  for (int ch = 0; ch < 2; ++ch) {
    inputHighpass[ch].process(out[ch].data, in[ch].data);
    resampler[ch].upsample4x(up[ch], out[ch].data);
    for (int k = 0; k < kUp; ++k) work[ch][k] = H * up[ch][k];
  }
  {
    // The filters run as local copies, whose state has to be written back after the loop or the
    // next block would start from old history.
    Biquad e0 = preEmphasis[0], e1 = preEmphasis[1];
    for (int k = 0; k < kUp; ++k) {
      work[0][k] = e0.tick(work[0][k]);
      work[1][k] = e1.tick(work[1][k]);
    }
    preEmphasis[0] = e0;
    preEmphasis[1] = e1;
  }
  float g0 = gridBias[0], g1 = gridBias[1];
  for (int k = 0; k < kUp; ++k) {
    // Ramps the bias offset across the block, so a bias change doesn't enter the curve as a step.
    const float drift = static_cast<float>(k) * biasStep;
    const float x0 = work[0][k] + b0 + drift + g0, x1 = work[1][k] + b0 + drift + g1;
    const float r0 = curveOf(*this, x0), r1 = curveOf(*this, x1);
    g0 = gridStep(g0, r0, x0, biasCharge, gridChargeStep, gridLeak);
    g1 = gridStep(g1, r1, x1, biasCharge, gridChargeStep, gridLeak);
    work[0][k] = r0;
    work[1][k] = r1;
  }
  // The floor is applied once per block; within a block the bias may leak slightly below it.
  gridBias[0] = g0 < kGridFloor ? kGridFloor : g0;
  gridBias[1] = g1 < kGridFloor ? kGridFloor : g1;
  {
    Biquad h0 = postHighpass[0], h1 = postHighpass[1], d0 = dipFilter[0], d1 = dipFilter[1];
    for (int k = 0; k < kUp; ++k) {
      work[0][k] = d0.tick(h0.tick(work[0][k]));
      work[1][k] = d1.tick(h1.tick(work[1][k]));
    }
    postHighpass[0] = h0;
    postHighpass[1] = h1;
    dipFilter[0] = d0;
    dipFilter[1] = d1;
  }
  // Blending before decimation sends both paths through the same down-sampling filter and keeps
  // them aligned in time.
  for (int ch = 0; ch < 2; ++ch)
    for (int k = 0; k < kUp; ++k) work[ch][k] = (1.0f - P) * up[ch][k] + J * work[ch][k];
  Decimator2x::processPair(resampler[0].decimator, out[0].data, work[0], resampler[1].decimator, out[1].data,
                           work[1]);
  for (int ch = 0; ch < 2; ++ch) {
    frameScaleInPlace(out[ch].data, Lo);
    flushTiny(inputHighpass[ch]);
    flushTiny(preEmphasis[ch]);
    flushTiny(dipFilter[ch]);
  }
}

void CultureVultureEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int count = channels >= 2 ? 2 : 1;
  if (startPending) {
    startPending = false;
    settleAtRest();
  }
  // Read before step() moves it: the block ramps from the old value to the new one, and the next
  // block continues from there.
  const float b0 = biasOffset.current;
  const float b1 = biasOffset.step();
  const float E = tableLevel.step();
  // Switched off, the signal still passes through both resamplers, so the delay stays the same as
  // when the effect is on.
  if (!power) {
    meter.decayFrame();
    for (int ch = 0; ch < count; ++ch) {
      resampler[ch].upsample4x(upsampled, in[ch]);
      resampler[ch].decimator.process(out[ch].data, upsampled);
    }
  } else {
    // The meter follows the input, before the up-sampler.
    if (count == 2)
      meter.processStereoFrame(in);
    else
      meter.processFrame(in[0]);
    if (fadeState == kFadingOut) {
      fadeGain -= 1.0f / (sampleRate * kFadeOutSeconds / 16.0f);
      if (fadeGain <= 0.0f) {
        fadeGain = 0.0f;
        fadeState = kFadingIn;
        // The fade gain is exactly zero here, which makes both H and J zero for this block, so the
        // abrupt change of curve and filters stays silent in the distorted path.
        setUpCircuit();
      }
    } else if (fadeState == kFadingIn) {
      fadeGain += 1.0f / (sampleRate * kFadeInSeconds / 16.0f);
      if (fadeGain >= 1.0f) {
        fadeGain = 1.0f;
        fadeState = kIdle;
      }
    }
    const float G = driveGain.step();
    const float A = damping.step();
    const float Lo = outputLevel.step();
    const float P = parallel.step();
    // The squared fade is applied before and after the curve, so at half fade a small signal is
    // down to about 1/16. The dry share does not fade.
    const float v2 = fadeGain * fadeGain;
    // E cancels between H and J for small signals. With circuit 0, bias 0.2, 5 dB drive and
    // overdrive off, H is about 0.144 and J 7.62 at full parallel, a gain near 1.1 before the
    // filters.
    const float H = v2 * G / E;
    const float J = 0.05f * v2 * outputFactor * E * A * P;
    const float biasStep = (b1 - b0) / static_cast<float>(kUp);
    if (count == 2) processStereo(out, in, b0, biasStep, H, J, P, Lo);
    // Runs for a single channel; with two channels processStereo has done the work and the loop
    // count is zero.
    for (int ch = 0; ch < (count == 2 ? 0 : count); ++ch) {
      float* y = out[ch].data;
      inputHighpass[ch].process(y, in[ch].data);
      resampler[ch].upsample4x(upsampled, y);
      for (int k = 0; k < kUp; ++k) processed[k] = H * upsampled[k];
      for (int k = 0; k < kUp; k += kFrameSize) preEmphasis[ch].processInPlace(processed + k);
      float grid = gridBias[ch];
      for (int k = 0; k < kUp; ++k) {
        // The bias added here comes from the previous sample's curve output, so this loop can't be
        // split or reordered across samples.
        const float x = processed[k] + b0 + static_cast<float>(k) * biasStep + grid;
        const float R = curveOf(*this, x);
        grid = gridStep(grid, R, x, biasCharge, gridChargeStep, gridLeak);
        processed[k] = R;
      }
      gridBias[ch] = grid < kGridFloor ? kGridFloor : grid;
      for (int k = 0; k < kUp; k += kFrameSize) {
        postHighpass[ch].processInPlace(processed + k);
        dipFilter[ch].processInPlace(processed + k);
      }
      for (int k = 0; k < kUp; ++k) processed[k] = (1.0f - P) * upsampled[k] + J * processed[k];
      resampler[ch].decimator.process(y, processed);
      frameScaleInPlace(y, Lo);
      flushTiny(inputHighpass[ch]);
      flushTiny(preEmphasis[ch]);
      flushTiny(dipFilter[ch]);
    }
  }
  for (int ch = 0; ch < count; ++ch) {
    amp::flushTiny(resampler[ch].decimator);
    amp::flushTinyValues(resampler[ch].upHistory, 3);
    amp::flushTinyFrame(out[ch].data);
  }
  // With one channel processed for a two-channel output, the second side gets a copy of the
  // finished first.
  if (count < outChannels && outChannels >= 2) out[1].copyFrom(out[0]);
}

// Selector 0 gives the meter in dB, so a level of 0.5 reads about -6. Below 1e-4, or -80 dB, it
// returns the silent value, which also keeps the logarithm away from zero.
float CultureVultureEffect::getValue(int32_t which) {
  if (which != 0) return 0.0f;
  return meter.level >= 1e-4f ? 20.0f * std::log10(meter.level) : kSilentDb;
}

// Advances the meter's release by elapsed time alone; filters, fades and glides don't move.
void CultureVultureEffect::elapse(int32_t milliseconds) { meter.releaseMs(static_cast<float>(milliseconds)); }

DspEffect* createCultureVultureEffect() { return dspCreateOrNull<CultureVultureEffect>(); }
