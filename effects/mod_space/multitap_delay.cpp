/*
 * Feeds a mono delay line and reads several taps from it, all scaled by one slowly moving
 * multiplier, with one tap returned through a filter chain as regeneration. Each process() call
 * computes the multiplier, records the filtered input plus the previous frame's regeneration,
 * gathers the taps into two sums and crossfades these with the filtered input. Parameter calls
 * store targets and derived values, while the regeneration filter is redesigned at the start of
 * process() after a flag is set. A sample rate must be set before reset(), which places the taps
 * from values computed there.
 */
#include "effects/mod_space/multitap_delay.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

const DspParamDesc AdaStd1DelayEffect::kParams[] = {
    {kScaleLinear, 0, 100, 50, "MixA", nullptr},         {kScaleLinear, 0, 100, 50, "MixB", nullptr},
    {kScaleLinear, -15, 27, 0, "Level", "dB"},           {kScaleChoice, 0, 1, 0, "Regeneration", nullptr},
    {kScaleLinear, 0, 100, 0, "Regen Level", "%"},       {kScaleLog, 800, 12000, 3000, "Regen HiCut", "Hz"},
    {kScaleChoice, 0, 2, 2, "Regen Tap", nullptr},       {kScaleChoice, 0, 2, 0, "Tap0 Assing", nullptr},
    {kScaleChoice, 0, 2, 1, "Tap1 Assing", nullptr},     {kScaleChoice, 0, 2, 0, "Tap2 Assing", nullptr},
    {kScaleChoice, 0, 2, 1, "Tap3 Assing", nullptr},     {kScaleChoice, 0, 2, 0, "Tap4 Assing", nullptr},
    {kScaleChoice, 0, 2, 1, "Tap5 Assing", nullptr},     {kScaleLinear, 1, 5, 3, "Delay Fixed", nullptr},
    {kScaleLinear, 0, 100, 20, "Delay CV Mix", nullptr}, {kScaleLog, 0.04f, 10, 2, "Delay Sweep", nullptr},
    {kScaleLinear, 0, 100, 0, "Delay Mod", nullptr},
};
static_assert(dspRowCountIs(AdaStd1DelayEffect::kParams, AdaStd1DelayEffect::kRowCount));

AdaStd1DelayEffect::AdaStd1DelayEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 1, .stereoCapable = 1, .weightAdd = 0x20000}) {
  // The line's own feedback stays at zero because the repeats travel through the filtered regen
  // frame in process().
  line.feedback = 0.0f;
  sweepLfo.configure(Lfo::Triangle, 0.5f, 0.5f);
  modLfo.configure(Lfo::Square, 0.5f, 0.5f);
  curve.configure(1, 0.78f, -0.78f, 0.6f, -0.6f);
  setSampleRate(44100.0f, 1, 2);
  reset();
}

// Maps the 0 to 1 control to filter coefficients. x falls exponentially from 0.99 to 0.01, and a
// and b split 810000 between them, so a runs from 8100 to 801900. c scales the second and third
// arguments together, from 1 down to 0.5. The work is done in double and narrowed only at the
// call, since the products reach about 1.6e10.
void AdaStd1DelayEffect::designColour() noexcept {
  const double p = regenColour;
  const double x = (std::pow(15.0, 1.0 - p) - 1.0) / 14.0 * 0.98 + 0.01;
  const double a = (1.0 - x) * 810000.0;
  const double b = 810000.0 - a;
  const double c = 1.0 - 0.5 * p * p;
  const double d = 810000.0 * 20000.0;
  colour.setAnalogFactored(0.0f, static_cast<float>((0.0002 * b + 4.0) * a * c), static_cast<float>(d * c),
                           static_cast<float>(1.08e-9 * a * b),
                           static_cast<float>(0.108 * a + 4.108 * b + 0.0002 * a * b), static_cast<float>(d));
}

void AdaStd1DelayEffect::designFilters() noexcept {
  for (Biquad* f : {&inL, &inR}) f->setAnalogFactored(0.0f, 0.127908f, 2692.8f, 6.67156485e-7f, 0.0734454021f, 2700.0f);
  aa1.setAnalogFactored(0.0f, 0.0f, 1.0f, 1.18972804e-10f, 8.31600028e-6f, 1.0f);
  aa2.setAnalogFactored(0.0f, 0.0f, 1.0f, 1.03275e-10f, 1.75950008e-5f, 1.0f);
  for (Biquad* f : {&outL1, &outR1}) f->setAnalogFactored(0.0f, 0.0f, 68000.0f, 1.1319552e-5f, 1.3464f, 68000.0f);
  for (Biquad* f : {&outL2, &outR2}) f->setAnalogFactored(0.0f, 0.0f, 27000.0f, 3.91494859e-6f, 0.144585f, 27000.0f);
  rg1.setAnalogFactored(0.0f, 0.0f, 1.0f, 2.25000005e-10f, 2.99999992e-5f, 1.0f);
  rg2.setAnalogFactored(0.0f, 0.0f, 1.0f, 2.03999997e-10f, 2.04000007e-5f, 1.0f);
  rg3.setAnalogFactored(0.0f, 0.0f, 75000.0f, 2.10853123e-5f, 0.661724985f, 75000.0f);
  // Included here so that a new sample rate also redesigns the adjustable filter, without waiting
  // for a parameter change.
  designColour();
  aa3.setAnalogMatched(0.0f, 1.0f, 4.05e-6f, 1.0f);
  dcBlock.setHighpass(10.0f);
  // The smoothers filter once-per-frame values, so they run at the frame rate.
  modSmoother.setLowpassMatched(7.28f);
  timeSmoother.setLowpass(13.0f);
}

void AdaStd1DelayEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  inputChannels = inChannels;
  // An output count of -1 means the same as the inputs. Both counts are stored even when the rate
  // is then rejected.
  outputChannels = outChannels == -1 ? inChannels : outChannels;
  if (!(fs > 0.0f)) return;
  sampleRate = fs;
  for (Biquad* f : {&inL, &inR, &aa1, &aa2, &outL1, &outR1, &outL2, &outR2, &rg1, &rg2, &rg3, &colour})
    f->sampleRate = fs;
  aa3.sampleRate = dcBlock.sampleRate = fs;
  modSmoother.sampleRate = timeSmoother.sampleRate = fs / 16.0f;
  // Tap units are 1/300000 s, so 300 units are 1 ms or 44.1 samples at 44.1 kHz. These are the
  // delays at multiplier 1; process() scales them.
  for (int i = 0; i < kTaps; ++i) tapBase[i] = fs * kTapUnits[i] / 300000.0f;
  designFilters();
  sweepLfo.setFrameRate(fs);
  modLfo.setFrameRate(fs);
}

void AdaStd1DelayEffect::reset() {
  for (Biquad* f : {&inL, &inR, &aa1, &aa2, &outL1, &outR1, &outL2, &outR2, &rg1, &rg2, &rg3, &colour})
    f->clearState();
  for (OnePole* f : {&aa3, &dcBlock, &modSmoother, &timeSmoother}) f->clearState();
  for (Lfo* l : {&sweepLfo, &modLfo}) {
    l->phase = lfo_detail::kCycleStart;
    l->tick();
  }
  line.clear();
  regen.clear();
  // Positions are in 1/65536 sample and start at multiplier 1. A 32-bit integer holds just under
  // 32768 samples in this format.
  for (int i = 0; i < kTaps; ++i) tapPos[i] = static_cast<int32_t>(tapBase[i] * 65536.0f);
}

float AdaStd1DelayEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  if (convertOnly) return p;
  switch (index) {
    case kMixA: mixA.set(p); break;
    case kMixB: mixB.set(p); break;
    case kLevel: level.set(std::pow(10.0f, 0.05f * v)); break;
    case kRegeneration:
      regenOn = static_cast<int32_t>(v);
      // The gain is derived from both the switch and the level in either case, so the order of the
      // two calls does not matter, and the level survives switching off.
      regenGain = regenOn ? regenLevel : 0.0f;
      break;
    case kRegenLevel:
      // Full scale gives 0.6, which leaves the loop gain well below one before the filters.
      regenLevel = 0.6f * p;
      regenGain = regenOn ? regenLevel : 0.0f;
      break;
    case kRegenHiCut:
      regenColour = p;
      // The release store comes after the write to regenColour, and process() reads the flag with
      // acquire, so it sees the new value. The filter is thus redesigned between frames rather
      // than in the middle of one.
      colourChanged.store(true, std::memory_order_release);
      break;
    case kRegenTap: {
      static constexpr int32_t kTapOf[3] = {0, 2, 5};
      regenTap = kTapOf[std::clamp(static_cast<int>(v), 0, 2)];
      break;
    }
    case kDelayFixed: delayFixed = v; break;
    case kCvMix: cvMix = p; break;
    case kSweep:
      sweepPos = p;
      // Faster sweeps cover less ground: the range is about 4.94 at 0.04, 3.125 at 2 and 1.25 at
      // 10, which restrains the pitch change that a quick sweep causes.
      sweepRange = 5.0f / (0.3f * v + 1.0f);
      break;
    case kMod:
      if (p >= 0.001f) {
        // Higher settings are slower and shallower: near 0 the depth is about 0.11 at almost 20
        // Hz, at full 0.04 at 0.5 Hz. Below 0.001 the modulation is off.
        modDepth = 0.11f - 0.07f * std::sqrt(p);
        modLfo.setRate(0.5f * std::pow(40.0f, 1.0f - p));
      } else {
        modDepth = 0.0f;
        modLfo.setRate(20.0f);
      }
      break;
    default:  // tap assignments
      // The assignment rows must stay consecutive, as the array index is the distance from the
      // first. Invalid rows have already returned above.
      tapAssign[index - kTap0Assign] = std::clamp(static_cast<int32_t>(v), 0, 2);
      break;
  }
  return p;
}

// Advances both LFOs and both smoothers, so it must run exactly once per frame. The square
// modulation, softened by its smoother, shifts the sweep position and so the sweep speed, from
// 0.04 Hz at 0 to 10 Hz at 1.
float AdaStd1DelayEffect::nextMultiplier() noexcept {
  const float m = modSmoother.tick(modDepth * modLfo.tick());
  const float f = std::clamp(sweepPos + m, 0.0f, 1.0f);
  sweepLfo.setRate(0.04f * std::pow(250.0f, f));
  const float s = curve.shape(sweepLfo.tick());
  // Blends a sweep running from 1 to 1 + sweepRange with the fixed multiplier. With cvMix 0.2,
  // range 3.125, s = 0 and a fixed value of 3, this is 0.2 x 2.5625 + 0.8 x 3 = 2.9125.
  const float t = cvMix * (sweepRange * 0.5f * (s + 1.0f) + 1.0f) + (1.0f - cvMix) * delayFixed;
  return timeSmoother.tick(t);
}

void AdaStd1DelayEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  if (colourChanged.exchange(false, std::memory_order_acq_rel)) designColour();
  const float k = nextMultiplier();
  const bool stereo = outputChannels > 1;
  // 1, 2. Input stages, anti-alias filters and the line.
  frameAdd(s1.data, in[0].data, denormalNoise.data);
  // The filtered input is kept in out[0], and in out[1] for stereo, because the final mix uses it
  // as the dry signal.
  inL.process(out[0].data, s1.data);
  if (stereo) {
    frameAdd(s2.data, in[inputChannels > 1 ? 1 : 0].data, denormalNoise.data);
    inR.process(out[1].data, s2.data);
    for (int i = 0; i < kFrameSize; ++i) s1[i] = (out[0][i] + out[1][i]) * 0.5f;
  } else {
    s1 = out[0];
  }
  aa1.processInPlace(s1.data);
  aa2.processInPlace(s1.data);
  aa3.processInPlace(s1.data);
  // regen still holds the previous frame's processed tap here, so the loop is closed one frame
  // late. It joins after the anti-alias filters, which therefore act only on new input.
  frameAccumulate(s1.data, regen.data);
  line.writeFrame(s1);
  // 3, 4. Taps.
  s1.clear();
  s2.clear();
  for (int i = 0; i < kTaps; ++i) {
    const float target = k * tapBase[i];
    AlignedBlock16& sum = tapAssign[i] == kLeft ? s1 : s2;
    // The regeneration tap is read even when its output is off, so that the feedback keeps going.
    // It needs its own frame, whereas the others add straight into their sum and are skipped when
    // off.
    if (i == regenTap) {
      tapPos[i] = line.readFrameGliding(regen, tapPos[i], target, 1.0f);
      if (tapAssign[i] != kOff) frameAccumulate(sum.data, regen.data);
    } else if (tapAssign[i] != kOff) {
      tapPos[i] = line.addFrameGliding(sum, tapPos[i], target, 1.0f);
    }
  }
  // 5. Regeneration path.
  for (Biquad* f : {&rg1, &rg2, &rg3, &colour}) f->processInPlace(regen.data);
  // Removes any offset that would otherwise keep circulating in the loop. The gain comes last, and
  // the result waits in regen for the next call.
  dcBlock.processInPlace(regen.data);
  frameScaleInPlace(regen.data, regenGain);
  // 6, 7. Wet filters and mix.
  const float lv = level.step();
  outL1.processInPlace(s1.data);
  outL2.processInPlace(s1.data);
  const float ma = mixA.step();
  // At 0 only the filtered input is heard, at 1 only the taps. The level is stepped once above and
  // shared, so both channels change together.
  for (int i = 0; i < kFrameSize; ++i) out[0][i] = (out[0][i] + (s1[i] - out[0][i]) * ma) * lv;
  // In mono, taps assigned to the second sum are not heard, and mixB does not advance.
  if (!stereo) return;
  outR1.processInPlace(s2.data);
  outR2.processInPlace(s2.data);
  const float mb = mixB.step();
  for (int i = 0; i < kFrameSize; ++i) out[1][i] = (out[1][i] + (s2[i] - out[1][i]) * mb) * lv;
}

DspEffect* createMultiTapDelayEffect() { return dspCreateOrNull<AdaStd1DelayEffect>(); }
