/*
 * Turns a mono drive signal into a rotating horn and drum. Each frame is scaled, clipped and
 * high-passed, then convolved with the horn, drum rotor and steady drum responses. One of two horn
 * models fills the work frames, the drum is added on top, and the sum runs through the embedded
 * room to the output. moveRotors advances the shared phases before the horn and drum code read
 * them, so both see the same instant. Responses, filters and rotor steps depend on the sample
 * rate, and setSampleRate rebuilds them.
 */
#include "effects/amp_drive/rotary_speaker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/convolver_ir.h"
#include "dsp/cubic_glide.h"
#include "dsp/denormal_guard.h"
#include "dsp/effect_params.h"
#include "effects/amp_drive/amp_taper.h"
#include "effects/amp_drive/rotary_ir_data.h"

// Rows stand in the order of the Row enum, since setParameter switches on the index; the assert
// below checks the count, not the order. New Mono Mode must stay last, because the reflection
// model drops it by using 13 rows.
const DspParamDesc RotarySpeakerEffect::kParams[] = {
    {kScaleChoice, 0, 2, 1, "Speed", nullptr},          {kScaleLinear, 0, 20, 10, "Distortion", nullptr},
    {kScaleLinearOff, -35, 0, -30, "Room", "dB"},       {kScaleLinear, -100, 100, 0, "Lo Hi Balance", nullptr},
    {kScaleLog, 0.2f, 1, 0.4f, "Bass Slow", "Hz"},      {kScaleLog, 1, 8, 3.8f, "Bass Fast", "Hz"},
    {kScaleLog, 0.2f, 1, 0.5f, "Treble Slow", "Hz"},    {kScaleLog, 1, 8, 6.7f, "Treble Fast", "Hz"},
    {kScaleLog, 0.5f, 10, 3.5f, "Bass Accel", "Sec"},   {kScaleLog, 0.5f, 10, 2, "Bass Decel", "Sec"},
    {kScaleLog, 0.5f, 10, 1.5f, "Treble Accel", "Sec"}, {kScaleLog, 0.5f, 10, 1.5f, "Treble Decel", "Sec"},
    {kScaleLinear, -15, 15, 2, "Level", "dB"},          {kScaleChoice, 0, 1, 0, "New Mono Mode", nullptr}};
static_assert(dspRowCountIs(RotarySpeakerEffect::kParams, RotarySpeakerEffect::kRowCount));

namespace {
constexpr float kTwoPi = 6.2831853f;
// The longest delay read is 124 samples at 44.1 kHz. At 192 kHz that becomes about (124 + 3) *
// 4.354 - 3 = 550, well inside the line.
constexpr int kDelayLength = 2048;
constexpr float kHornGainScale = 0.07f;
constexpr float kDrumGainScale = 0.007f;
constexpr float kLevelScale = 0.7f;
constexpr int kSteadyMiddleStart = 128;
constexpr int kSteadyTailStart = 512;
constexpr int kSteadyLength = 4096;
constexpr float kResponseRate = 44100.0f;  // the rate the three responses were taken at
// The cubic delay reads lag three samples beyond the delay they are given. A delay given
// in samples at 44.1 kHz keeps its time at the rate fs when that lag is counted in.
constexpr float kReadLag = 3.0f;
// Example: 1 sample at 88.2 kHz (k = 2) gives (1 + 3) * 2 - 3 = 5, so the total lag goes from 4
// samples to 8 and the time stays the same.
inline float delayAtRate(float samplesAt44k, float k) noexcept {
  return k == 1.0f ? samplesAt44k : (samplesAt44k + kReadLag) * k - kReadLag;
}

// A response taken at 44.1 kHz as the rate fs hears it: resampled, its taps scaled by the
// ratio (more taps a second would sum louder), and cut after its last non-zero tap to
// whole frames.
std::vector<float> responseAtRate(const float* table, int length, float fs) {
  if (fs == kResponseRate) {
    // The search stops at index 0, so an all-zero table still yields one frame.
    int last = length - 1;
    while (last > 0 && table[last] == 0.0f) --last;
    // Rounds the tap count last + 1 up to whole 16-sample frames: last = 15 gives 16, last = 16
    // gives 32.
    const int n = (last + kFrameSize) / kFrameSize * kFrameSize;
    std::vector<float> r(static_cast<size_t>(n), 0.0f);
    // n can exceed the table when its length is not a multiple of the frame; the minimum keeps the
    // copy inside it and the rest stays zero.
    std::copy(table, table + std::min(n, length), r.begin());
    return r;
  }
  const float ratio = kResponseRate / fs;
  std::vector<float> framed(static_cast<size_t>(length) + 8, 0.0f);  // the sample before, the taps, zeros
  std::copy(table, table + length, framed.begin() + 1);
  // 512 taps at 88.2 kHz (ratio 0.5) need 1024 outputs; the 8 extra leave room for the
  // interpolation's tail, and the trim below removes what stays zero.
  const int count = static_cast<int>(std::ceil(static_cast<float>(length) / ratio)) + 8;
  std::vector<float> r(static_cast<size_t>(count), 0.0f);
  resampleImpulse(r.data(), count, framed.data(), static_cast<int>(framed.size()), ratio);
  int last = count - 1;
  while (last > 0 && r[last] == 0.0f) --last;
  r.resize(static_cast<size_t>((last + kFrameSize) / kFrameSize * kFrameSize), 0.0f);
  for (float& v : r) v *= ratio;
  return r;
}
}  // namespace

// ---------------------------------------------------------------- RotarySpeakerEffect

RotarySpeakerEffect::RotarySpeakerEffect(bool refl)
    : DspTableEffect({.params = kParams, .rows = refl ? 13 : 14, .group = 2}),
      reflections(refl),
      hornDelay{DelayLine(kDelayLength, false), DelayLine(kDelayLength, false)} {
  // Needed here because the setSampleRate call below passes the rate the object already has, and
  // that skips the loading there.
  loadResponses();
  for (auto& d : hornDelay) d.clear();
  setSampleRate(44100.0f, 1, 2);
  setParameter(0, kSlow, 0);
  setParameter(1, 4.0f, 0);
  setParameter(2, 0.0f, 0);
  setParameter(3, reflections ? -20.0f : 0.0f, 0);
  // Start values for rows 4 to 11, in the order of the rotor array. The two models differ in the
  // fast treble speed alone.
  const float rotorStart[8] = {0.4f, 3.8f, 0.5f, reflections ? 6.7f : 4.5f, 3.5f, 2.0f, 1.5f, 1.5f};
  for (int i = 0; i < 8; ++i) setParameter(4 + i, rotorStart[i], 0);
  setParameter(12, 0.0f, 0);
  // The gains start at their targets, so the first frames do not glide up from the member
  // defaults.
  hornGain.current = hornGain.target;
  drumGain.current = drumGain.target;
  level.current = level.target;
  const struct {
    int32_t index;
    float value;
  } roomStart[] = {{PlateReverbEffect::kTime, 0.5f},   {PlateReverbEffect::kSize, 10},       {PlateReverbEffect::kDiffusion, 10},
                   {PlateReverbEffect::kShape, 20},    {PlateReverbEffect::kHigh, 1},        {PlateReverbEffect::kLow, 1},
                   {PlateReverbEffect::kLowFreq, 200}, {PlateReverbEffect::kHighFreq, 2000}, {PlateReverbEffect::kMotion, 0},
                   {PlateReverbEffect::kRtHC, 3000},   {PlateReverbEffect::kDry, 100},       {PlateReverbEffect::kPredelay, 0},
                   {PlateReverbEffect::kRegen, 0}};
  for (const auto& r : roomStart) room.setParameter(r.index, r.value, 0);
  room.wetGain.current = room.wetGain.target;
  room.dryGain.current = room.dryGain.target;
  room.shapeGain.current = room.shapeGain.target;
}

// Clears signal memory and stops the rotors; knob values and filter coefficients are kept. With
// speed at slow or fast, the next frames spin the rotors up from zero.
void RotarySpeakerEffect::reset() {
  lowCut.clearState();
  responses.reset();
  steadyMiddle.reset();
  steadyTail.reset();
  for (auto& f : hornFilters) f.clearState();
  for (auto& d : hornDelay) d.clear();
  for (auto& p : readPosition) p = 0;
  for (int r = 0; r < 2; ++r) phase[r] = rate[r] = 0.0f;  // the rotors start from standstill
  room.reset();
}

// Splits the steady drum response at samples 128 and 512 over three convolvers whose outputs
// process adds up. It allocates, so it belongs to set-up and rate changes, not to process.
void RotarySpeakerEffect::loadResponses() {
  const std::vector<float> horn = responseAtRate(kRotaryHornIr, 512, sampleRate);
  const std::vector<float> rotor = responseAtRate(kRotaryDrumRotorIr, 512, sampleRate);
  std::vector<float> steady = responseAtRate(kRotaryDrumSteadyIr, kSteadyLength, sampleRate);
  // Trimming can leave the response shorter than 528 samples. Padding keeps the tail stage at one
  // frame or more instead of a zero or negative length.
  if (steady.size() < static_cast<size_t>(kSteadyTailStart + kFrameSize))
    steady.resize(kSteadyTailStart + kFrameSize, 0.0f);
  const int lengths[3] = {static_cast<int>(horn.size()), static_cast<int>(rotor.size()), kSteadyMiddleStart};
  responses.configure(3, lengths);
  responses.setImpulse(kHornResponse, horn.data());
  responses.setImpulse(kDrumRotorResponse, rotor.data());
  responses.setImpulse(kSteadyHead, steady.data());
  // A stage of partition N lags 2N: 64 from sample 128, 256 from sample 512.
  steadyMiddle.configure(64, kSteadyTailStart - kSteadyMiddleStart, 16);
  steadyMiddle.loadImpulse(steady.data() + kSteadyMiddleStart);
  steadyTail.configure(256, static_cast<int>(steady.size()) - kSteadyTailStart, 16);
  steadyTail.loadImpulse(steady.data() + kSteadyTailStart);
}

// A change of channels alone keeps the loaded responses, and a rate of zero or less keeps the old
// rate. With no output count given, the input count is used.
void RotarySpeakerEffect::setSampleRate(float fs, int32_t in, int32_t out) {
  inChannels = in;
  outChannels = out > 0 ? out : in;
  if (fs > 0.0f && fs != sampleRate) {
    // Responses, rotor speeds and their glides follow the rate (seconds and Hz).
    sampleRate = fs;
    loadResponses();
    responses.reset();
    steadyMiddle.reset();
    steadyTail.reset();
  }
  // Rotor motion is counted in frames: 44100 / 16 = 2756.25 a second. It must be set before
  // recomputeRates, which divides by it.
  frameRate = sampleRate / kFrameSize;
  recomputeRates();
  lowCut.sampleRate = sampleRate;
  lowCut.setHighpass(20.0f);
  // At the centre the s^2 and constant terms cancel, leaving 27645.2 / 70369.6 = 0.39; far from it
  // the gain is 1.
  for (auto& f : hornFilters) {
    f.sampleRate = sampleRate;
    // A dip of about -8.1 dB at 4450 Hz, the horn facing away.
    f.setAnalog(1.0f, 27645.2f, 781626560.0f, 1.0f, 70369.6f, 781626560.0f);
  }
  room.setSampleRate(sampleRate, outChannels, outChannels);
}

// Clamps the value and returns its normalised form; with convertOnly set, or for an invalid row,
// nothing else changes.
float RotarySpeakerEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, rows(), index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value, n = p.normalised;
  switch (index) {
    case kSpeed: speed = choiceOf(x); break;
    // As the drive rises from 0 to 20 dB, b falls from 2 to 1, so the curve tightens while the
    // signal grows. At 4 dB, n = 0.2 and b = 1.67.
    case kDistortion: {
      drive.set(dbToGain(x));
      const float b = 2.0f / (n + 1.0f);
      driveShaper.configure(1, b, -b, 0.5f * b, -0.5f * b);
      break;
    }
    case kRoom: room.setParameterNormalised(PlateReverbEffect::kWet, kLevelScale * dbToGain(x), 0); break;
    // The lookup position stays within 0.01 to 0.99; a balance of 0 gives n = 0.5 and position
    // 0.5.
    case kLoHiBalance: {
      float g1, g2;
      rotorTableLookup(0.98f * n + 0.01f, &g1, &g2);
      drumGain.set(g1);
      hornGain.set(g2);
      break;
    }
    case kLevel: level.set(kLevelScale * dbToGain(x)); break;
    case kNewMonoMode: oldMono = x < 0.5f; break;
    default:
      // Rows 4 to 11 map straight onto rotor[0..7], so the enum order and the array order must
      // change together.
      if (index >= 4 && index <= 11) {
        rotor[index - 4] = x;
        recomputeRates();
      }
      break;
  }
  return p.normalised;
}

// Turns Hz into revolutions per frame and glide times into steps per frame. Bass at 0.4 and 3.8 Hz
// with a 3.5 s acceleration: the span is 3.4 / 2756.25 = 0.00123, spread over 9647 frames. The
// times cover slow to fast, so a start from standstill to slow takes 0.4 / 3.4 of 3.5 s, about
// 0.41 s.
void RotarySpeakerEffect::recomputeRates() noexcept {
  const float f = frameRate;
  for (int r = 0; r < 2; ++r) {
    const float* p = rotor + 2 * r;           // slow, fast in Hz
    const float* t = rotor + 4 + 2 * r;       // accel, decel in seconds
    slowRate[r] = p[0] / f;
    fastRate[r] = p[1] / f;
    const float span = fastRate[r] - slowRate[r];
    accelStep[r] = span / (f * t[0]);
    decelStep[r] = span / (f * t[1]);
  }
}

// Moves each rate by a constant step and clamps it at its goal, so it cannot overshoot. Slow can
// be reached from either side, from standstill or from fast.
void RotarySpeakerEffect::moveRotors() noexcept {
  for (int r = 0; r < 2; ++r) {
    float v = rate[r];
    switch (speed) {
      case kStop:
        v -= decelStep[r];
        if (v < 0.0f) v = 0.0f;
        break;
      case kSlow:
        if (v > slowRate[r]) {
          v -= decelStep[r];
          if (v < slowRate[r]) v = slowRate[r];
        } else {
          v += accelStep[r];
          if (v > slowRate[r]) v = slowRate[r];
        }
        break;
      default:
        v += accelStep[r];
        if (v > fastRate[r]) v = fastRate[r];
        break;
    }
    rate[r] = v;
    phase[r] += v;
    // One subtraction is enough: at 8 Hz a rotor turns about 0.003 revolutions a frame at 44.1
    // kHz.
    if (phase[r] > 1.0f) phase[r] -= 1.0f;
  }
}

// One horn heard at two points 0.3 revolutions apart. The sweep, 0 to 1, lengthens the delay by up
// to 0.75 ms (33 samples at 44.1 kHz), which bends the pitch, and drives the filter mix below.
void RotarySpeakerEffect::hornSingle(int outCount) noexcept {
  const float theta = phase[kHorn];
  const float h = (std::sin(kTwoPi * theta) + 1.0f) * 0.5f;
  const float m = (std::sin(kTwoPi * (theta + 0.3f)) + 1.0f) * 0.5f;
  const float e = kHornGainScale * hornGain.current * level.current;
  const float k = sampleRate / kResponseRate;
  // Must come before the loop, which reuses scratch for the filter output while both channels read
  // this one line.
  hornDelay[0].writeFrame(scratch);  // scratch holds the horn's response
  const float sweep[2] = {h, m};
  for (int ch = 0; ch < outCount; ++ch) {
    readPosition[ch] = glideCubic<12, false>(hornDelay[0], work[ch].data, readPosition[ch],
                                             delayAtRate(1.0f, k) + 0.00075f * sampleRate * sweep[ch], e);
    hornFilters[ch].process(scratch, work[ch]);
    // Subtracting the filtered sound dims the horn as the sweep grows. At sweep 1, 0.28 is left
    // far from 4450 Hz, but 1 - 0.72 * 0.39 = 0.72 at it.
    work[ch] += scratch * (-0.72f * sweep[ch]);
    flushTiny(hornFilters[ch]);
  }
}

// The direct horn pans between the channels with g, a triangle that is 0 at phase 0 and 1 at half
// a turn, and four moving taps are added around it. Line a holds the plain horn response, line b
// the signal after the two delay passes.
void RotarySpeakerEffect::hornReflections(int outCount) noexcept {
  const float theta = phase[kHorn];
  const float g = theta <= 0.5f ? 2.0f * theta : 2.0f - 2.0f * theta;
  const float e = kHornGainScale * hornGain.current * level.current;
  const float k = sampleRate / kResponseRate;
  DelayLine& a = hornDelay[0];
  DelayLine& b = hornDelay[1];
  AlignedBlock16& s = mono;  // the drive signal is no longer needed after the responses
  s.copyFrom(scratch);       // the horn's response
  a.writeFrame(s);
  readPosition[0] = glideCubic<16, true>(a, s.data, readPosition[0], delayAtRate(58.0f * g + 57.0f, k), 0.75f);
  readPosition[1] = glideCubic<16, true>(a, s.data, readPosition[1], delayAtRate(48.0f * g + 67.0f, k), 0.68f);
  b.writeFrame(s);
  work[0] = s * (g * e);
  if (outCount > 1) work[1] = s * ((1.0f - g) * e);
  const float v = -0.178f * e * (1.0f - g), u = 0.7f * e * g;
  // Both b delays fold at 22 samples, so t stays at or below 22 and w at or above it. At g = 0.5,
  // t = 24 folds to 20 and w is 26; at g = 1, w = 8 folds to 36.
  float t = 40.0f * g + 4.0f;
  if (t > 22.0f) t = 44.0f - t;
  float w = 44.0f - 36.0f * g;
  if (w < 22.0f) w = 44.0f - w;
  const float f = (0.722f * g + 0.178f) * e;
  const struct {
    DelayLine* line;
    float delay, left, right;
  } taps[4] = {{&b, t, v, u}, {&b, w, v, u}, {&a, 115.0f - 64.0f * g, f, -0.3f * f},
               {&a, 124.0f - 50.0f * g, 0.75f * f, 0.75f * -0.3f * f}};
  // Positions 0 and 1 belong to the two passes above, so the taps keep theirs in 2 to 5. Sharing
  // one would make its glide start from another tap's delay.
  for (int i = 0; i < 4; ++i) {
    readPosition[2 + i] =
        glideCubic<12, false>(*taps[i].line, scratch.data, readPosition[2 + i], delayAtRate(taps[i].delay, k), 1.0f);
    work[0] += scratch * taps[i].left;
    if (outCount > 1) work[1] += scratch * taps[i].right;
  }
}

void RotarySpeakerEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float d = drive.step();
  level.step();
  hornGain.step();
  drumGain.step();
  moveRotors();
  const int outCount = outChannels >= 2 ? 2 : 1;
  // The first input alone is used for mono input, or in the single-horn model with New Mono Mode
  // off. Otherwise both inputs are averaged.
  if (inChannels < 2 || (!reflections && oldMono))
    mono = in[0] * d;
  else
  {
    mono = in[0] + in[1];
    mono *= 0.5f * d;
  }
  driveShaper.process(mono);
  lowCut.processInPlace(mono);
  flushTiny(lowCut);

  // The drum's two responses first: the horn may reuse the drive frame.
  AlignedBlock16 steady, rotorOut, later, part;
  steadyMiddle.process(later.data, mono.data);
  steadyTail.process(part.data, mono.data);
  // The order must match the Response enum: horn, drum rotor, steady head.
  float* const outs[3] = {scratch.data, rotorOut.data, steady.data};
  responses.process(mono.data, outs);
  for (int i = 0; i < kFrameSize; ++i) steady.data[i] += (0.0f + later.data[i]) + part.data[i];
  if (reflections)
    hornReflections(outCount);
  else
    hornSingle(outCount);

  // The minus sign on phi turns the drum the opposite way to the horn; the second channel is again
  // 0.3 revolutions apart.
  const float phi = phase[kDrum];
  const float w0 = (std::sin(-kTwoPi * phi) + 1.0f) * 0.5f;
  const float w1 = (std::sin(kTwoPi * (0.3f - phi)) + 1.0f) * 0.5f;
  const float u = kDrumGainScale * drumGain.current * level.current;
  const float sweep[2] = {w0, w1};
  for (int ch = 0; ch < outCount; ++ch) {
    work[ch] += steady * u;
    // The rotor part swings between 1 and 0.1 of the drum gain, while the steady part above keeps
    // its level.
    work[ch] += rotorOut * ((1.0f - 0.9f * sweep[ch]) * u);
  }
  // In mono neither horn model writes work[1], so it is zeroed before the pair goes to the room.
  if (outCount < 2) work[1].clear();
  AlignedBlock16 roomOut[2];
  room.process(roomOut, work, 0);
  for (int ch = 0; ch < outCount; ++ch) out[ch].copyFrom(roomOut[ch]);
}

DspEffect* createLeslieEffect() { return new LeslieEffect(); }
DspEffect* createLeslie2Effect() { return new Leslie2Effect(); }
