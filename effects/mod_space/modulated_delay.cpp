/*
 * Delays each channel by a time that an LFO sweeps, with a filter in the feedback path and an
 * envelope follower that can push depth, rate or wet level. process measures the envelope first,
 * because the LFO rate and the depth of the same frame depend on it, then turns each channel's LFO
 * value into a delay through delaySamples, runs the line and mixes. The fixed filter is designed
 * by its setter and on a rate change, the swept one inside process.
 */
#include "effects/mod_space/modulated_delay.h"

#include <algorithm>

const float kSyncNoteLengths[kSyncNoteCount] = {
    4.0f,        3.0f,    2.0f,        1.0f,         0.75f,   0.5f,        1.0f / 3.0f,
    0.375f,      0.25f,   1.0f / 6.0f, 0.1875f,      0.125f,  1.0f / 12.0f, 0.09375f,
    0.0625f,     1.0f / 24.0f, 0.046875f, 0.03125f, 1.0f / 48.0f};
// Skips the three lengths above one whole note and starts at 1.0. A count used with this pointer
// must be at least three less than kSyncNoteCount.
const float* const kShortSyncNoteLengths = kSyncNoteLengths + 3;

// Limits v while it is still a float, so a huge value is never converted to int, and NaN fails
// both tests and picks entry 0. Fractions are dropped: 2.9 picks entry 2. The count must be at
// least 1.
float noteLengthAt(const float* table, int count, float v) noexcept {
  int i = 0;
  if (v >= static_cast<float>(count - 1))
    i = count - 1;
  else if (v > 0.0f)
    i = static_cast<int>(v);
  return table[i];
}

void ModEnvelopeFollower::setSampleRate(float fs) noexcept {
  // Applied once per 16-sample frame, this falls to 1 % in half a second: at 48000 Hz that is 1500
  // frames, so the factor is 0.01^(1/1500), about 0.9969.
  coefficient = static_cast<float>(std::pow(0.01, 16.0 / (static_cast<double>(fs) * 0.5)));
  detector.sampleRate = fs;
  detector.setHighpass(240.0f);
}

float ModEnvelopeFollower::process(const AlignedBlock16* in, int32_t inputChannels, float stereoScale) noexcept {
  AlignedBlock16 scratch;
  float energy;
  if (inputChannels <= 1) {
    detector.process(scratch.data, in[0].data);
    energy = frameEnergy(scratch.data);
  } else {
    // The channels are summed before detection, so content in opposite phase cancels and does not
    // raise the envelope.
    frameAdd(scratch.data, in[0].data, in[1].data);
    detector.processInPlace(scratch.data);
    energy = frameEnergy(scratch.data) * stereoScale;
  }
  envelope = (1.0f - coefficient) * energy + coefficient * envelope;
  if (!(envelope >= kFloor)) envelope = kFloor;  // also catches NaN from a bad input
  return envelope;
}

// Each known destination clears the other two gains, so the envelope drives one target at a time.
// An unknown one keeps the previous gains.
void EnvelopeRouting::update() noexcept {
  switch (dest) {
    case 0:
      toDepth = 3.0f * amount;
      toRate = toWet = 0.0f;
      break;
    case 1:
      toRate = 3.0f * amount;
      toDepth = toWet = 0.0f;
      break;
    case 2:
      toWet = amount;
      toDepth = toRate = 0.0f;
      break;
    default:
      break;
  }
}

ModDelayCore::ModDelayCore() {
  for (auto& l : line) {
    l.feedback = feedback;
    l.reset();
  }
}

void ModDelayCore::setSampleRate(float fs, int32_t inCh, int32_t ch) noexcept {
  inputChannels = inCh;
  channels = ch;
  if (!isNewSampleRate(fs, sampleRate)) return;
  sampleRate = fs;
  lfo.setFrameRate(fs);
  for (auto& l : line) l.feedbackFilter.sampleRate = fs;
  // Swept corners are at least 100 Hz, so -1 matches none and process redesigns both filters at
  // the new rate.
  designedFreq[0] = designedFreq[1] = -1.0f;
  if (filterMode == 0) designFixedFilter();
  follower.setSampleRate(fs);
}

void ModDelayCore::designFixedFilter() noexcept {
  Biquad& f = line[0].feedbackFilter;
  f.setFromTwoMatched(0.0f, fixedHighCorner, 1.0f, fixedHighCorner, 1.0f, 0.0f, 1.0f, fixedLowCorner);
  filterMode = 0;
  line[1].feedbackFilter.copyCoefficients(f);
  line[1].feedbackFilter.sampleRate = f.sampleRate;
}

void ModDelayCore::reset() noexcept {
  lfo.restart(stereoPhase);
  for (auto& l : line) l.reset();
  follower.reset();
}

void ModDelayCore::setShape(int32_t sine, int32_t mode) noexcept {
  delayMode = mode;
  lfo.setWaveform(sine ? Lfo::Sine : Lfo::Triangle);
}

void ModDelayCore::setFeedback(float f) noexcept {
  feedback = f;
  for (auto& l : line) l.feedback = f;
}

void ModDelayCore::setStereoPhase(float x) noexcept {
  stereoPhase = x;
  // The 32-bit phase becomes a fraction of a cycle. With a at 0.25 and x = 0, b is set to 0.75,
  // half a cycle away.
  const float ahead = static_cast<float>(lfo.a.phase) / 4294967296.0f + 0.5f + x;
  lfo.b.setStartPhase(ahead);
}

// In mode 1 P is a rate and the sweep divides; otherwise P is in seconds and the sweep multiplies.
// For 10 ms at 48000 Hz with D = 0.5 and v = 1, mode 1 gives 48000 / (1.5 * 100) = 320 samples,
// the other 1.75 * 0.01 * 48000 = 840.
float ModDelayCore::delaySamples(float D, float v, float P) const noexcept {
  float d;
  if (delayMode == 1)
    d = sampleRate / (std::max(D * v + 1.0f, kMinDivisor) * P);
  else
    d = (D * v + 1.25f) * P * sampleRate;
  // At least one sample behind the write index (a shorter read would see the oldest
  // sample of the buffer), at most what the line holds.
  const float longest = static_cast<float>(line[0].maxReadDelay());
  // Negated so that NaN also ends as a one-sample delay.
  if (!(d >= 1.0f)) return 1.0f;
  return d > longest ? longest : d;
}

void ModDelayCore::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t monoLfo) noexcept {
  const float env = follower.process(in, inputChannels, 0.6f);
  wet.step();
  outGain.step();
  delayMs.step();
  depth.step();

  float P = delayMs.current * 0.001f;
  // A zero time takes a very high rate instead of a division by zero; unswept at 48000 Hz it gives
  // 0.048 samples, which delaySamples raises to 1.
  if (delayMode == 1) P = P > 0.0f ? 1.0f / P : 1e6f;
  // Depth is a fraction of the base delay; its sign may turn the sweep, but beyond +-1
  // the mode-1 divisor would reach zero.
  const float D = std::clamp(env * routing.toDepth + depth.current, -1.0f, 1.0f);
  lfo.setRate((env * routing.toRate + 1.0f) * rate);
  const float vA = lfo.a.tick();
  const float vB = lfo.b.tick();

  float W = routing.toWet * env + wet.current;
  // Negative feedback also inverts the wet signal; the small threshold keeps zero feedback
  // upright.
  if (feedback <= -0.001f) W = -(wet.current + routing.toWet * env);
  const float wetGain = W * outGain.current;
  const float dryGain = (1.0f - dryCut) * outGain.current;

  const int32_t n = processedChannels(channels);
  for (int32_t i = 0; i < n; ++i) {
    const AlignedBlock16 input = i < inputChannels ? in[i] : in[0];  // a copy: out may be in
    const float v = (monoLfo || i == 0) ? vA : vB;
    FilteredGlideDelay& l = line[i];
    if (filterMode == 1) {
      const float hz = std::max(100.0f, filterFreq * std::exp2(v * filterSweep));
      // Redesigns only when the corner has moved. The last value is kept per channel, since the
      // two may follow different LFOs.
      if (hz != designedFreq[i]) {
        l.feedbackFilter.setLowpass(hz, filterDamping);
        designedFreq[i] = hz;
      }
    }
    // The line input carries the engine's denormal noise: the feedback loop and the
    // filter decay into silence.
    AlignedBlock16 x;
    frameAdd(x.data, input.data, denormalNoise.data);
    l.process(out[i].data, x.data, delaySamples(D, v, P));
    for (int k = 0; k < kFrameSize; ++k) out[i][k] = out[i][k] * wetGain + input[k] * dryGain;
  }
}
