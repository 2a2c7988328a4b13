/*
 * Runs an independent echo for each channel, with smoothed level, dry and wet gains common to
 * both. Setters store values and raise atomic flags; each channel's process() first calls
 * stepChangeMachine(), which picks the requests up and moves the fade along. The audio then goes
 * through the delay line and the tone filter, where it splits: one part, scaled by the decay,
 * returns to the line, and the other is scaled by the wet gain, low-passed and joined by the dry
 * signal.
 */
#include "effects/mod_space/digital_echo.h"

#include <algorithm>
#include <cmath>

#include "dsp/eq_design.h"
#include "effects/mod_space/rmx_tone.h"

// Grouped by note value as triplet, plain, dotted, from the 1/32 to the 1/2, then the whole note.
// The list is therefore not ascending: 0.046875 (dotted 1/32) comes before 0.0416667 (triplet
// 1/16).
const float kDigitalEchoNotes[16] = {0.0208333f, 0.03125f, 0.046875f, 0.0416667f, 0.0625f, 0.09375f,
                                     0.0833333f, 0.125f,   0.1875f,   0.166667f,  0.25f,   0.375f,
                                     0.333333f,  0.5f,     0.75f,     1.0f};

const DspParamDesc AmsRmx16EchoEffect::kParams[] = {
    {kScaleLinearOff, -40, 0, 0, "Dry", "dB"},       {kScaleLinearOff, -40, 0, -12, "Wet", "dB"},
    {kScaleLog, 0.01f, 1.2f, 0.5f, "DelayL", "sec"}, {kScaleLinear, 0, 9, 3, "DecayL", nullptr},
    {kScaleLog, 0.01f, 1.2f, 0.5f, "DelayR", "sec"}, {kScaleLinear, 0, 9, 3, "DecayR", nullptr},
    {kScaleLinear, -9, 9, 0, "Bass", nullptr},       {kScaleLinear, -9, 0, 0, "High", nullptr},
    {kScaleChoice, 0, 1, 0, "Reverse", nullptr},     {kScaleChoice, 0, 1, 0, "DelayL Sync", nullptr},
    {kScaleChoice, 0, 15, 8, "DelayL BPM", nullptr}, {kScaleChoice, 0, 1, 0, "DelayR Sync", nullptr},
    {kScaleChoice, 0, 15, 8, "DelayR BPM", nullptr}, {kScaleLinear, -15, 15, 0, "Level", nullptr},
};
static_assert(dspRowCountIs(AmsRmx16EchoEffect::kParams, AmsRmx16EchoEffect::kRowCount));

AmsEchoChannel::AmsEchoChannel() {
  // The line's own feedback stays at zero because process() closes the loop outside it, with the
  // tone filter inside the loop.
  line.feedback = 0.0f;
  line.setDelay(1024);
  line.clear();
  feedback.clear();
}

void AmsEchoChannel::setFilters(float fs) noexcept {
  sampleRate = fs;
  toneFilter.sampleRate = outputFilter.sampleRate = fs;
  const float wh = 6.283f * rmxToneCornerHz(high);
  const float c = bass * (1.0f / 9.0f) * 0.7f + 1.0f;
  // Bass 9 makes c = 1.7 and the compensation 1 / 1.7 = 0.59. The compensation multiplies the loop
  // gain in process(), so a bass boost does not push the recirculating lows above the gain set by
  // Decay. A cut needs none and leaves it at 1.
  bassCompensation = c > 1.0f ? 1.0f / c : 1.0f;
  const float d = c >= 1.0f ? 1.0f : c;
  toneFilter.setFromTwoMatched(0.0f, wh, 1.0f, wh, d, 2199.05f * c, d, 2199.05f);
  outputFilter.setLowpass(prewarpLimited(18000.0f, fs), 1.2f);
}

void AmsEchoChannel::retime() noexcept {
  // A whole note lasts four beats, or 240 / tempo seconds: 0.1875 at 120 BPM is 0.375 s, 18000
  // samples at 48 kHz.
  const double seconds = sync ? static_cast<double>(noteLength) * 240.0 / tempo : freeTime;
  // The line holds at most its capacity minus one sample.
  const double n = std::clamp(seconds * sampleRate, 0.0, static_cast<double>(kLineLength - 1));
  // The value is written before the flag is raised with release order, so the frame that sees the
  // flag through its acquiring exchange also sees this delay.
  delaySamples.store(static_cast<int32_t>(n), std::memory_order_relaxed);
  changeRequested.store(true, std::memory_order_release);
}

// Shares changeRequested with retime(), so a new time and a new direction requested together are
// applied in one fade.
void AmsEchoChannel::setPendingReverse(bool on) noexcept {
  pendingReverse.store(on, std::memory_order_relaxed);
  changeRequested.store(true, std::memory_order_release);
}

void AmsEchoChannel::clear() noexcept {
  line.clear();
  feedback.clear();
  toneFilter.clearState();
  outputFilter.clearState();
}

// Must run once per 16-sample frame, as the fade step and the gap length are counted in frames. A
// request during a fade-in turns it round from the current level, without a jump; one during a
// fade-out only updates the values read at its end.
void AmsEchoChannel::stepChangeMachine() noexcept {
  if (filtersChanged.exchange(false, std::memory_order_acq_rel)) setFilters(sampleRate);
  if (changeRequested.exchange(false, std::memory_order_acq_rel)) {
    if (inGap()) {  // silent already: the change applies at once
      line.setDelay(delaySamples.load(std::memory_order_relaxed));
      reverse = pendingReverse.load(std::memory_order_relaxed);
    } else {
      changeState = kFadingOut;
    }
  }
  // A full fade takes 0.1 s: at 48 kHz the step is 16 / 4800, or 300 frames.
  const float step = 16.0f / (0.1f * sampleRate);
  if (changeState == kFadingOut) {
    fade -= step;
    if (fade <= 0.0f) {
      fade = 0.0f;
      reverse = pendingReverse.load(std::memory_order_relaxed);
      line.setDelay(delaySamples.load(std::memory_order_relaxed));
      // Drops what the old setting left in the block, since forward playback adds the next input
      // to it instead of overwriting it.
      feedback.clear();
      changeState = kGapStart;
    }
  } else if (changeState >= kGapStart && changeState < kFadingIn) {
    // The state doubles as the gap's counter: going from 2 to 500 takes 498 frames, about 166 ms
    // at 48 kHz.
    ++changeState;
  } else if (changeState == kFadingIn) {
    fade += step;
    if (fade >= 1.0f) {
      fade = 1.0f;
      changeState = kSteady;
    }
  }
}

void AmsEchoChannel::process(AlignedBlock16& out, const AlignedBlock16& in, float kd, float kw) noexcept {
  stepChangeMachine();
  const float g = decay * fade * bassCompensation;
  if (!reverse) {
    frameAccumulate(feedback.data, in.data);
    frameAccumulate(feedback.data, denormalNoise.data);
    line.readTap(out, feedback);
    toneFilter.processInPlace(out.data);
    // Kept for the next frame, where the input is added to it before it enters the line.
    frameScale(feedback.data, out.data, g);
  } else {
    // The block carries only the input here; the filter and the loop gain are handed to the line
    // instead.
    feedback = in;
    frameAccumulate(feedback.data, denormalNoise.data);
    line.processReverseFrame(out, feedback, toneFilter, g);
  }
  frameScaleAdd(out.data, denormalNoise.data, out.data, fade * fade * kw);  // the filter's tail stays normal
  outputFilter.processInPlace(out.data);
  // Added after the fade and the low-pass, so the dry signal keeps its level and bandwidth while
  // the echo changes.
  frameAccumulateScaled(out.data, in.data, kd);
}

AmsRmx16EchoEffect::AmsRmx16EchoEffect()
    : DspTableEffect({.params = kParams, .rows = kRows, .group = 4, .stereoCapable = 1, .weightAdd = 0x200000}) {
  for (AmsEchoChannel& c : channel) {
    c.freeTime = 0.1f;
    c.decay = 0.1f;
    c.setFilters(44100.0f);
    c.retime();
  }
}

void AmsRmx16EchoEffect::reset() {
  for (AmsEchoChannel& c : channel) c.clear();
}

void AmsRmx16EchoEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  if (fs > 0.0f) {
    for (AmsEchoChannel& c : channel) {
      c.setFilters(fs);
      c.retime();
    }
  }
  inputChannels = inChannels;
  // A count of zero or less means as many outputs as inputs.
  outputChannels = outChannels <= 0 ? inChannels : outChannels;
}

void AmsRmx16EchoEffect::setTempo(float bpm) {
  // Written as a negation so that NaN is rejected too; retime() divides by the tempo.
  if (!(bpm > 0.0f)) return;
  for (AmsEchoChannel& c : channel) {
    c.tempo = bpm;
    c.retime();
  }
}

float AmsRmx16EchoEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped c = dspClampRow(kParams, kRows, index, native);
  if (!c.valid) return 0.0f;
  float v = c.value, p = c.normalised;
  // With convertOnly set, the caller gets the normalised position and no setting changes.
  if (convertOnly) return p;
  AmsEchoChannel& side = channel[index == kDelayR || index == kDecayR || index == kDelayRSync ||
                                         index == kDelayRBpm
                                     ? 1
                                     : 0];
  switch (index) {
    case kDry: dryGain.set(std::pow(10.0f, 0.05f * v)); break;
    case kWet: wetGain.set(std::pow(10.0f, 0.05f * v)); break;
    case kDelayL:
    case kDelayR:
      side.freeTime = v;
      side.retime();
      break;
    case kDecayL:
    // Uses the normalised value: Decay 3 of 9 gives 0.327 and 9 gives 0.98, below 1 so that the
    // repeats die away.
    case kDecayR: side.decay = 0.98f * p; break;
    case kBass:
    case kHigh:
      for (AmsEchoChannel& c : channel) {
        (index == kBass ? c.bass : c.high) = v;
        c.requestFilters();
      }
      break;
    case kReverse:
      for (AmsEchoChannel& c : channel) c.setPendingReverse(v > 0.5f);
      break;
    case kDelayLSync:
    case kDelayRSync:
      side.sync = v > 0.5f;
      side.retime();
      break;
    case kDelayLBpm:
    case kDelayRBpm:
      side.noteLength = kDigitalEchoNotes[std::clamp(static_cast<int>(v), 0, 15)];
      side.retime();
      break;
    case kLevel: levelGain.set(std::pow(10.0f, 0.05f * v)); break;
    default: break;
  }
  return p;
}

void AmsRmx16EchoEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Each smoother advances once per frame, before the channels run, so both sides get identical
  // gains.
  const float lv = levelGain.step();
  const float dr = dryGain.step();
  const float wt = wetGain.step();
  const float kd = lv * dr, kw = lv * wt;
  channel[0].process(out[0], in[0], kd, kw);
  // With a mono input the right echo is fed from channel 0 but keeps its own time and decay.
  if (outputChannels > 1) channel[1].process(out[1], in[inputChannels > 1 ? 1 : 0], kd, kw);
}

DspEffect* createDigitalEchoEffect() { return dspCreateOrNull<AmsRmx16EchoEffect>(); }
