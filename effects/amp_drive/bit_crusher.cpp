/*
 * Rounds samples to a coarse grid, drives them through a clipper, then narrows the band in one of
 * two ways. With antialias on, a cascade low-passes the frame; with it off, samples are picked at
 * the target rate and interpolated back. The setters prepare derived values for process, and
 * recomputeFilters must follow a change of host rate or target because the low-pass, the
 * interpolators and the picker step depend on both. The crushed signal is kept in history, which
 * carries two samples into the next frame.
 */
#include "effects/amp_drive/bit_crusher.h"

#include <cmath>
#include <cstring>

#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"

const DspParamDesc BitCrusherEffect::kParams[] = {{kScaleChoice, 0, 6, 1, "Bit", nullptr},
                                                   {kScaleLog, 8000, 44100, 22050, "Downsample", "Hz"},
                                                   {kScaleChoice, 0, 1, 0, "Antialias", nullptr},
                                                   {kScaleLinear, 0, 10, 0, "Drive", nullptr}};
static_assert(dspRowCountIs(BitCrusherEffect::kParams, BitCrusherEffect::kRowCount));
const DspParamDesc BitCrusherEffect::kParams2[] = {{kScaleChoice, 0, 23, 4, "Bit", nullptr},
                                                    {kScaleLog, 8000, 44100, 22050, "Downsample", "Hz"},
                                                    {kScaleChoice, 0, 1, 0, "Antialias", nullptr},
                                                    {kScaleLinear, 0, 10, 0, "Drive", nullptr}};
static_assert(dspRowCountIs(BitCrusherEffect::kParams2, BitCrusherEffect::kRowCount));

namespace {
// Word lengths of the "Bit" values 0..23 (0 = "full", no quantising).
constexpr int kBits[24] = {2, 4, 8, 12, 16, 24, 0, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23};
// The low-pass corner sits at 0.92 of the target band edge.
constexpr float kCornerShare = 0.46f;
}  // namespace

BitCrusherEffect::BitCrusherEffect(bool wide)
    : DspTableEffect({.params = wide ? kParams2 : kParams, .rows = kRows, .group = 6, .latency = kDspLeaveAsPreset}),
      table(wide ? kParams2 : kParams) {
  clipper.configure(1, 2.0f, -2.0f, 0.2f, -0.2f);
  design.sampleRate = sampleRate;
  for (auto& r : interpolators) r.setInputCapacity(static_cast<int>(sizeof(picked) / sizeof(float)), kFrameSize);
  recomputeFilters();
  reset();
}

float BitCrusherEffect::levelsFor(int value) noexcept {
  // The range test comes first because it guards the table read. Value 1 means 4 bits and gives
  // 2^3 = 8 levels per unit, a step of 0.125.
  if (value < 0 || value > 23 || kBits[value] == 0) return 0.0f;
  return std::ldexp(1.0f, kBits[value] - 1);
}

float BitCrusherEffect::targetRate() const noexcept {
  const float t = 2.0f * halfTarget;
  return t < sampleRate ? t : sampleRate;
}

void BitCrusherEffect::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    bandFilters[ch].reset();
    interpolators[ch].position = 0.3f;
    std::memset(interpolators[ch].history, 0, sizeof(interpolators[ch].history));
    pickerAccumulator[ch] = 0.0f;
    std::memset(history[ch], 0, sizeof(history[ch]));
  }
}

void BitCrusherEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  if (fs > 0.0f) sampleRate = fs;
  design.sampleRate = sampleRate;
  recomputeFilters();
}

void BitCrusherEffect::recomputeFilters() noexcept {
  // A target above the host rate would pick more than a frame per frame and put the
  // corner past Nyquist: the rate reduction is limited to the host rate.
  const float t = targetRate();
  const float fs = sampleRate;
  // As t never exceeds fs, the angle stays at or below 0.46 pi, short of the tangent's pole at 0.5
  // pi. For t = 22050 and fs = 44100, the corner of 10143 Hz is passed on as about 12.4 kHz.
  design.setLowpass(fs / 3.14159265f * std::tan(kCornerShare * 3.14159265f * t / fs), 1.41f);
  for (auto& c : bandFilters) {
    for (int s = 0; s < 3; ++s) c.setStage(s, design);
    c.setStageIdentity(3);
  }
  // ratio counts picks per output sample, stepSize input samples per pick: a 22050 Hz target at
  // 44100 Hz gives 0.5 and 2.
  const float ratio = t / fs;
  const float stepSize = fs / t;
  pickerStep = stepSize;
  for (int ch = 0; ch < 2; ++ch) {
    interpolators[ch].setRatio(ratio);  // exactly 1 also sets the position to 0
    if (stepSize == 1.0f) pickerAccumulator[ch] = 0.0f;
  }
}

float BitCrusherEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(table, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  switch (index) {
    case kBit: {
      const int v = choiceOf(p.value);
      if (v < 0 || v > 23) break;
      const float c = levelsFor(v);
      quantise = c > 0.0f;
      if (quantise) {
        levels = c;
        step = 1.0f / c;
      }
      break;
    }
    case kDownsample:
      halfTarget = p.value * 0.5f;
      recomputeFilters();
      break;
    case kAntialias: {
      const bool on = p.normalised > 0.5f;
      // The cascade stands still while the picker runs, so its old state is cleared on a real
      // switch; repeating the same value leaves it undisturbed.
      if (on != antialias) {
        bandFilters[0].reset();
        bandFilters[1].reset();
      }
      antialias = on;
      break;
    }
    case kDrive:
      // Full drive multiplies by about 63 before the clipper and 0.032 after it, a net factor of
      // about 2 around the clipper. At zero both are 1.
      preDrive = std::pow(10.0f, 1.8f * p.normalised);
      postGain = std::pow(10.0f, -1.5f * p.normalised);
      break;
    default:
      break;
  }
  return p.normalised;
}

void BitCrusherEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int count = channels >= 2 ? 2 : 1;
  for (int ch = 0; ch < count; ++ch) {
    float* work = history[ch] + 2;
    const float* x = in[ch].data;
    if (quantise) {
      // Rounds to the nearest level: with 8 levels, 0.3 becomes floor(2.9) / 8 = 0.25.
      for (int i = 0; i < kFrameSize; ++i)
        work[i] = std::floor(x[i] * levels + 0.5f) * step + denormalNoise.data[i];
    } else {
      std::memcpy(work, x, sizeof(float) * kFrameSize);
    }
    for (int i = 0; i < kFrameSize; ++i) work[i] = clipper.shape(work[i] * preDrive) * postGain;
    float* y = out[ch].data;
    if (antialias) {
      std::memcpy(y, work, sizeof(float) * kFrameSize);
      bandFilters[ch].process(y);
      flushTiny(bandFilters[ch]);
    } else {
      Resampler& r = interpolators[ch];
      const int picks = r.computeConsumed16();
      float acc = pickerAccumulator[ch];
      int index = 0;
      for (int k = 0; k < picks; ++k) {
        // The index restarts at 0, the older carried sample, in each frame; only the fraction in
        // acc persists. An 8000 Hz target at 44100 Hz steps by 5.5125 and, from a zero fraction,
        // takes slots 0, 5 and 11. An index past the end repeats the newest sample.
        picked[4 + k] = history[ch][index < 2 + kFrameSize ? index : 1 + kFrameSize];
        acc += pickerStep;
        const float whole = std::floor(acc);
        index += static_cast<int>(whole);
        acc -= whole;
      }
      pickerAccumulator[ch] = acc;
      r.processLinear(y, picked, kFrameSize);
    }
    // Saved in both modes, so the picker finds current samples as soon as antialias is turned off.
    history[ch][0] = work[kFrameSize - 2];
    history[ch][1] = work[kFrameSize - 1];
  }
}

DspEffect* createBitCrusherEffect() { return new BitCrusherEffect(false); }
DspEffect* createBitCrusher2Effect() { return new BitCrusher2Effect(); }
