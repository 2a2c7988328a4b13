/*
 * Runs one or two channels through a nonlinear console model, one frame at a time. Parameter
 * changes that alter the circuit end in setUpModel, which derives filters, clipper limits and
 * crosstalk together from the model, mix level, tolerances and sample rate. process then steps two
 * smoothed gains, takes each channel through the stages in a fixed order and, with two channels,
 * leaks each into the other at the end. The level detectors are fed inside process and read
 * through getValue, and setSampleRate must give the filters their rate before they are designed.
 */
#include "effects/amp_drive/console_emulator.h"

#include <algorithm>
#include <cmath>

#include "dsp/circuit_meters.h"
#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

// The rows must stand in the order of the Row enum, because setParameter uses the same index for
// the limits here and for its switch. The assertion below compares only the number of rows, so
// swapped rows would go unnoticed.
const DspParamDesc ConsoleEmulatorEffect::kParams[] = {
    {kScaleChoice, 0, 2, 0, "Console model", nullptr},
    {kScaleLinear, -6, 6, 0, "Input Trim", "dB"},
    {kScaleLinear, -6, 6, 0, "Mix Level", "dB"},
    {kScaleChoice, 0, 1, 1, "Tolerance On/Off", nullptr},
    {kScaleChoice, 0, 1, 0, "VU/PPM", nullptr},
    {kScaleChoice, 0, 15, 0, "Instance count", nullptr},
    {kScaleChoice, 0, 1, 1, "Power", nullptr},
    {kScaleChoice, 0, 1, 0, "Channel/Bus", nullptr},
    {kScaleLinear, -36, 0, -14, "Meter calibration", "dB"},
    {kScaleLinear, 0, 24, 6.0206f, "Fondo scala meter", "dB"}};
static_assert(dspRowCountIs(ConsoleEmulatorEffect::kParams, ConsoleEmulatorEffect::kRowCount));

// (h, m, o, g) per instance: corner, gain, shelf-corner and coupling factors.
const float ConsoleEmulatorEffect::kTolerance[kToleranceRows][4] = {
    {1.0f, 1.0f, 1.0f, 1.0f},         {1.01f, 0.99f, 1.04f, 1.02f},     {0.96f, 0.98f, 1.02f, 1.01f},
    {0.9634f, 0.9721f, 0.9844f, 1.0179f}, {0.9628f, 0.9653f, 1.0146f, 0.9856f},
    {1.0274f, 0.9857f, 0.964f, 0.9876f},  {0.9624f, 0.9794f, 1.0372f, 1.027f},
    {0.9634f, 0.9805f, 1.0049f, 1.0305f}, {1.0012f, 1.0086f, 1.0095f, 1.0001f},
    {0.976f, 0.9876f, 0.9788f, 0.9632f},  {1.0286f, 1.0263f, 0.9764f, 1.0128f},
    {1.0063f, 0.9835f, 1.0251f, 0.9932f}, {0.9667f, 1.0375f, 1.0008f, 1.0221f},
    {0.9766f, 1.0178f, 1.0044f, 0.9799f}, {0.9632f, 1.0363f, 0.9883f, 1.0196f},
    {0.9875f, 1.0322f, 0.9833f, 0.9995f}, {1.0371f, 0.9741f, 0.9796f, 0.9841f}};

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

ConsoleEmulatorEffect::ConsoleEmulatorEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 1}) {
  setUpModel();
  setSampleRate(1.0f, 2, 2);  // the engine sets the real rate before processing
  for (LevelDetector& m : meters) m.setFastRelease(0);
  errorClipper.configure(0, 0.35f, -0.35f, 0.35f, -0.35f);
}

float ConsoleEmulatorEffect::toleranceCorner(float o, float fs) noexcept {
  const float hz = std::min(19500.0f * o, 0.45f * fs);
  return fs / kPi * std::tan(kPi * hz / fs);
}

// Clears signal memory only. Coefficients, smoothed gains and parameter values stay, so no
// redesign has to follow.
void ConsoleEmulatorEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    for (Biquad* b : {&errorLowpass[ch], &couplingHighpass1[ch], &couplingHighpass2[ch], &toleranceShelf[ch],
                      &voicingFilter[ch]})
      b->clearState();
    for (OnePole* p : {&emphasisShelf[ch], &deemphasisShelf[ch], &crosstalkHighpass[ch]}) p->clearState();
    crosstalkDelay[ch].clear();
    meters[ch].reset();
  }
}

void ConsoleEmulatorEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  // A rate of zero or below keeps the previous one, while the channel count and the design are
  // still refreshed.
  if (fs > 0.0f) sampleRate = fs;
  channels = std::clamp(inChannels, 1, 2);
  for (int ch = 0; ch < 2; ++ch) {
    for (Biquad* b : {&errorLowpass[ch], &couplingHighpass1[ch], &couplingHighpass2[ch], &toleranceShelf[ch],
                      &voicingFilter[ch]})
      b->sampleRate = sampleRate;
    for (OnePole* p : {&emphasisShelf[ch], &deemphasisShelf[ch], &crosstalkHighpass[ch]}) p->sampleRate = sampleRate;
    meters[ch].setSampleRate(sampleRate);
  }
  // Two milliseconds, cut to whole samples: 88 at 44100 Hz. The upper bound keeps a frame's worth
  // of the delay line free beyond the longest delay.
  crosstalkSamples = std::clamp(static_cast<int32_t>(0.002f * sampleRate), 0, crosstalkDelay[0].capacity - kFrameSize);
  setUpModel();
}

void ConsoleEmulatorEffect::setUpModel() noexcept {
  const float b = std::pow(10.0f, mixLevelDb / 20.0f);
  const float c = std::pow(10.0f, (1.6f * mixLevelDb + 3.6f) / 20.0f);
  static constexpr float kErrorGain[3] = {4.0f, 1.0f, 8.0f};
  static constexpr float kDriveUpper[3] = {3.4f, 2.4f, 2.8f};
  static constexpr float kCrosstalkHz[3] = {100.0f, 4000.0f, 1500.0f};
  static constexpr float kCrosstalkExp[3][2] = {{-3.6f, -2.7f}, {-3.0f, -1.8f}, {-2.7f, -1.5f}};
  const int mdl = std::clamp(model, 0, 2);
  errorGain = kErrorGain[mdl];
  // Dividing by c lowers the limit as the mix level rises, so the same signal is driven harder.
  // For model 0 the limit is 3.4 / 1.51 = 2.25 at 0 dB and 3.4 / 4.57 = 0.74 at +6 dB.
  driveShaper.configure(2, kDriveUpper[mdl] / c, -10.0f, 0.0f, -8.0f);
  for (int ch = 0; ch < 2; ++ch) {
    const float* t = kTolerance[0];
    // The second channel takes the row after the first, so the two sides differ slightly. Instance
    // 15 therefore needs row 16, which is why the table has one row more than there are instances.
    // Row 0 is all ones and also serves when tolerances are off.
    if (toleranceOn) t = kTolerance[std::clamp(instance + ch, 0, kToleranceRows - 1)];
    const float h = t[0], m = t[1], o = t[2], g = t[3];
    errorLowpass[ch].setLowpass(3.0f, 1.0f);
    switch (mdl) {
      case 0:
        emphasisShelf[ch].setIdentity();
        deemphasisShelf[ch].setIdentity();
        stageShaper[ch].configure(0, 1.52f * o, -1.52f, 1.42f, -1.42f);
        couplingHighpass1[ch].setHighpass(8.0f * g, 1.82f * h);
        voicingFilter[ch].setTwoCornerShelf(150.0f, std::pow(10.0f, 0.015f), 3000.0f, std::pow(10.0f, -0.03f));
        break;
      case 1:
        // The two shelves share a corner and have reciprocal gains: the highs are raised before
        // the clippers and lowered by the same factor after them. Changing one without the other
        // would tilt the response of unclipped signals.
        emphasisShelf[ch].setHighShelf(2700.0f * h, 2.0f * m);
        deemphasisShelf[ch].setHighShelf(2700.0f * h, 1.0f / (2.0f * m));
        stageShaper[ch].configure(0, 1.42f * o, -1.42f, 1.42f, -1.42f);
        couplingHighpass1[ch].setHighpass(12.0f * g, 1.42f * h);
        voicingFilter[ch].setPeak(0.7f * o, 4000.0f * g, 0.4f * m);
        break;
      default:
        emphasisShelf[ch].setHighShelf(3700.0f * h, 1.3f * m);
        deemphasisShelf[ch].setHighShelf(3700.0f * h, 1.0f / (1.3f * m));
        stageShaper[ch].configure(0, 1.42f * o, -1.42f, 1.42f, -1.42f);
        couplingHighpass1[ch].setHighpass(8.0f * g, 1.42f * h);
        voicingFilter[ch].setIdentity();
        break;
    }
    // process runs both high-passes in series, so they need equal coefficients but separate
    // states.
    couplingHighpass2[ch].copyCoefficients(couplingHighpass1[ch]);
    crosstalkHighpass[ch].setHighpass(kCrosstalkHz[mdl] * m);
    // One amount serves both directions, taken from the first channel's tolerance. With o = 1,
    // model 0 gives 10^-3.6, or -72 dB, as a channel and 10^-2.7, or -54 dB, as a bus.
    if (ch == 0) crosstalkAmount = o * std::pow(10.0f, kCrosstalkExp[mdl][busMode ? 1 : 0]);
    // The tolerance shelf: gain from the mix level and the gain factor.
    float G = toleranceOn ? 80.0f * b * (m - 1.0f) : 0.0f;
    // The corner factor picks the shape and negative gains are rescaled to suit it. At a mix level
    // of 0 dB, row 1 has m = 0.99 and h = 1.01, so G goes from -0.8 to -2 on a shelf; row 2 has m
    // = 0.98 and h = 0.96, so G goes from -1.6 to -0.96 on a peak.
    if (!toleranceOn) {
      toleranceShelf[ch].setIdentity();
    } else if (h >= 1.0f) {
      if (G < 0.0f) G *= 2.5f;
      toleranceShelf[ch].setHighShelf(G, toleranceCorner(o, sampleRate), 1.0f, 1.0f);
    } else {
      if (G < 0.0f) G *= 0.6f;
      toleranceShelf[ch].setPeak(G, toleranceCorner(o, sampleRate), 2.0f);
    }
  }
}

float ConsoleEmulatorEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  // With convertOnly set, the caller gets the clamped, normalised value and the effect is left
  // untouched.
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  switch (index) {
    case kConsoleModel:
      if (choiceOf(x) == model) break;
      model = choiceOf(x);
      setUpModel();
      break;
    case kInputTrim:
      inputTrimDb = x;
      inputGain.set(dbToGain(x));
      break;
    case kMixLevel:
      mixLevelDb = x;
      mixGain.set(dbToGain(x));
      // Unlike the input trim, which is a plain gain, the mix level also enters the drive limit
      // and the tolerance gain.
      setUpModel();
      break;
    case kToleranceOnOff:
      toleranceOn = x > 0.5f;
      setUpModel();
      break;
    case kVUPPM:
      for (LevelDetector& m : meters) m.setFastRelease(x >= 0.5f);
      break;
    case kInstanceCount:
      instance = choiceOf(x);
      setUpModel();
      break;
    case kPower: power = choiceOf(x); break;
    case kChannelBus:
      busMode = choiceOf(x);
      setUpModel();
      break;
    case kMeterCalibration:
      for (LevelDetector& m : meters) m.setThresholdDb(x);
      break;
    case kFondoScalaMeter:
      for (LevelDetector& m : meters) m.setOutputGainDb(x);
      break;
    default: break;
  }
  return p.normalised;
}

void ConsoleEmulatorEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Both gains advance once per frame, ahead of the power test, so their smoothing also runs on
  // while the effect is bypassed.
  const float a = inputGain.step();
  const float b = mixGain.step();
  if (!power) {
    for (LevelDetector& m : meters) m.decayFrame();
    for (int ch = 0; ch < channels; ++ch) out[ch].copyFrom(in[ch]);
    return;
  }
  // A channel adds a fifth of the mix level to the trim in decibels: 2 dB of trim and 6 dB of mix
  // level give 3.2 dB. A bus ignores the trim here.
  const float gainIn = busMode ? 1.0f : a * std::pow(b, 0.2f);
  AlignedBlock16 error;
  for (int ch = 0; ch < channels; ++ch) {
    AlignedBlock16& y = out[ch];
    // The noise enters only the error path, where it keeps the low-pass away from denormals in
    // silence; the sum below takes the input itself.
    error = in[ch] + denormalNoise;
    errorLowpass[ch].processInPlace(error);
    error *= -errorGain * b;
    errorClipper.process(error);
    for (int i = 0; i < kFrameSize; ++i) y[i] = (error[i] + in[ch][i]) * gainIn;
    meters[ch].processFrame(y);
    emphasisShelf[ch].processInPlace(y);
    driveShaper.process(y);
    voicingFilter[ch].processInPlace(y);
    toleranceShelf[ch].processInPlace(y);
    stageShaper[ch].process(y);
    couplingHighpass1[ch].processInPlace(y);
    couplingHighpass2[ch].processInPlace(y);
    deemphasisShelf[ch].processInPlace(y);
    for (Biquad* s : {&errorLowpass[ch], &couplingHighpass1[ch], &couplingHighpass2[ch], &toleranceShelf[ch],
                      &voicingFilter[ch]})
      flushTiny(*s);
    for (OnePole* s : {&emphasisShelf[ch], &deemphasisShelf[ch], &crosstalkHighpass[ch]}) flushTiny(*s);
  }
  const float c = crosstalkAmount;
  if (channels == 2 && c > 0.0f) {
    // Both leak signals are filtered from the outputs before either output changes; otherwise the
    // second would contain part of the first channel's own leak.
    AlignedBlock16 x, y;
    crosstalkHighpass[0].process(x, out[0]);
    crosstalkHighpass[1].process(y, out[1]);
    y *= -c;
    out[0] += y;
    crosstalkDelay[0].writeFrame(y);
    crosstalkDelay[0].readFrameInterpolated(out[0].data, crosstalkSamples, 0.5f);
    x *= -c;
    out[1] += x;
    crosstalkDelay[1].writeFrame(x);
    crosstalkDelay[1].readFrameInterpolated(out[1].data, crosstalkSamples, 0.5f);
  }
}

float ConsoleEmulatorEffect::getValue(int32_t which) {
  if (which != 0 && which != 1) return 0.0f;
  // In mono, both indices read the first meter, so a caller taking the larger of the two gets the
  // right level.
  return readDb(meters[channels == 2 ? which : 0]);
}

void ConsoleEmulatorEffect::elapse(int32_t milliseconds) {
  for (LevelDetector& m : meters) m.releaseMs(static_cast<float>(milliseconds));
}

DspEffect* createConsoleEmulatorEffect() { return new ConsoleEmulatorEffect(); }
