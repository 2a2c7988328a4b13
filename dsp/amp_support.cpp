/*
 * Frame-based dynamics, delay and gain effects whose state carries over from one call to the next.
 * Setters turn times and levels into per-sample coefficients using the stored sample rate, so the
 * rate has to be in place before they run. SagEnvelope feeds its own output level back into its
 * gain, and the two delays read circular storage at offsets from a write position. GateEnvelope
 * and PeakHoldFollower write control curves instead of audio, while DropoutModulator scales the
 * frames in place.
 */
#include "dsp/amp_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/channel_pair.h"

SagEnvelope::SagEnvelope() { setSampleRate(44100.0f); }

// Resets the attack, release and clip level to these defaults, so custom values must be set again
// after a rate change.
void SagEnvelope::setSampleRate(float fs) noexcept {
  sampleRate = fs;
  setAttackTime(0.3f);
  setReleaseTime(0.07f);
  shaper.configure(1, 1.4f, -1.4f, 0.7f, -0.7f);
}

// The coefficient leaves 1 % of the distance after t seconds, because 10^(-2/(t*fs)) raised to the
// power t*fs is 0.01.
void SagEnvelope::setAttackTime(float t) noexcept { attack = 1.0f - std::pow(10.0f, -2.0f / (t * sampleRate)); }
void SagEnvelope::setReleaseTime(float t) noexcept { release = std::pow(10.0f, -2.0f / (t * sampleRate)); }
// Here t is the time to fall to about 1/e, not to 1 % as in setReleaseTime; both write the same
// coefficient, so the last call wins.
void SagEnvelope::setReleaseTimeE(float t) noexcept { release = std::pow(2.718f, -1.0f / (t * sampleRate)); }
void SagEnvelope::setClipLevel(float c) noexcept { shaper.configure(1, c, -c, 0.5f * c, -0.5f * c); }

namespace {
// One sample of the sag: the gain from the envelope, then the envelope from the output.
inline float sagStep(float x, float in, float& e, float attack, float release) noexcept {
  // The gain uses the envelope left by the previous sample, which keeps the feedback loop
  // computable. At e = 0.5 it is exp(-1.5), about 0.22.
  const float y = std::exp(-12.0f * e * e * e) * (x * in);
  const float d = std::fabs(y) - e;
  // A branch, not a select: while it is predicted, the release step (most samples of a
  // played note) leaves the exp off the recursion through e.
  if (d >= 0.0f)
    e += d * attack;
  else
    e *= release;
  return y;
}
}  // namespace

void SagEnvelope::process(float* frame, float drive) noexcept {
  const float in = drive * inputGain;
  float e = envelope;
  for (int i = 0; i < kFrameSize; ++i) frame[i] = sagStep(frame[i], in, e, attack, release);
  finish(frame, e);
}

// Both envelopes live in locals until finish stores them, so a and b must be different objects;
// otherwise the second store would overwrite the first.
void SagEnvelope::processPair(SagEnvelope& a, float* fa, SagEnvelope& b, float* fb, float drive) noexcept {
  const float inA = drive * a.inputGain, inB = drive * b.inputGain;
  const float attackA = a.attack, releaseA = a.release, attackB = b.attack, releaseB = b.release;
  float eA = a.envelope, eB = b.envelope;
  channel_pair::run(
      fa, fb, kFrameSize, [&](float x) { return sagStep(x, inA, eA, attackA, releaseA); },
      [&](float x) { return sagStep(x, inB, eB, attackB, releaseB); });
  a.finish(fa, eA);
  b.finish(fb, eB);
}

void SagEnvelope::finish(float* frame, float e) noexcept {
  // Repeated release steps would otherwise shrink the envelope into denormal numbers, which are
  // slow on many processors.
  envelope = e < 1e-5f ? 0.0f : e;
  // Applied after the envelope was measured, so outputGain changes how hard the clipper is driven
  // but not the amount of sag.
  for (int i = 0; i < kFrameSize; ++i) frame[i] *= outputGain;
  shaper.process(frame, kFrameSize);
}

// The minimum of 16 leaves room for one frame and keeps the upper delay limit in setTaps from
// going negative.
MultiTapDelay::MultiTapDelay(int n) : length(static_cast<int32_t>(nextPowerOfTwo(std::max(n, 16)))) {
  buffer = static_cast<float*>(alignedAlloc(sizeof(float) * static_cast<size_t>(length), 16));
  reset();
}

MultiTapDelay::~MultiTapDelay() { alignedFree(buffer); }

void MultiTapDelay::reset() noexcept {
  writePosition = 0;
  if (buffer != nullptr) std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(length));
}

void MultiTapDelay::setTaps(int count, const int* d, const float* g) noexcept {
  tapCount = std::clamp(count, 0, kMaxTaps);
  for (int i = 0; i < tapCount; ++i) {
    delays[i] = std::clamp(d[i], 0, length - kFrameSize);  // older than the frame being written
    gains[i] = g[i];
  }
}

void MultiTapDelay::process(AlignedBlock16& out, const AlignedBlock16& in) noexcept {
  if (buffer == nullptr) {
    out.clear();
    return;
  }
  // Needs no wrap: writePosition moves in whole frames and length is a multiple of the frame size.
  std::memcpy(buffer + writePosition, in.data, sizeof(float) * kFrameSize);
  const int32_t mask = length - 1;
  // The sum stays in registers for the whole frame; each tap adds into it in tap order,
  // starting from 0, so the result is that of adding every tap into a cleared frame.
#if defined(__SSE2__)
  __m128 sum[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
#else
  float sum[kFrameSize] = {};
#endif
  alignas(16) float joined[kFrameSize];
  for (int t = 0; t < tapCount; ++t) {
    const float g = gains[t];
    if (g == 0.0f) continue;  // a switched-off tap: no reads from the (large) buffer
    // Adding length first keeps the index non-negative: with length 64, writePosition 16 and delay
    // 48 the run starts at 32.
    const int32_t start = mask & (length + writePosition - delays[t]);
    const float* run = buffer + start;
    if (start > length - kFrameSize) {
      // The run wraps at the buffer end: join its two parts.
      const int32_t first = length - start;
      std::memcpy(joined, run, sizeof(float) * static_cast<size_t>(first));
      std::memcpy(joined + first, buffer, sizeof(float) * static_cast<size_t>(kFrameSize - first));
      run = joined;
    }
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(g);
    for (int q = 0; q < 4; ++q) sum[q] = _mm_add_ps(sum[q], _mm_mul_ps(gain, _mm_loadu_ps(run + 4 * q)));
#else
    for (int k = 0; k < kFrameSize; ++k) sum[k] += g * run[k];
#endif
  }
#if defined(__SSE2__)
  for (int q = 0; q < 4; ++q) _mm_storeu_ps(out.data + 4 * q, sum[q]);
#else
  std::memcpy(out.data, sum, sizeof sum);
#endif
  writePosition = (writePosition + kFrameSize) & mask;
}

// Between process calls writePosition is already past the newest frame, so a delay of 16 returns
// that frame. The index is masked per sample because the run may start anywhere.
void MultiTapDelay::readTap(AlignedBlock16& out, int delay) const noexcept {
  if (buffer == nullptr) {
    out.clear();
    return;
  }
  const int32_t mask = length - 1;
  const int32_t start = mask & (length + writePosition - std::clamp(delay, 0, length - 1));
  for (int k = 0; k < kFrameSize; ++k) out.data[k] = buffer[(start + k) & mask];
}

ClockedDelay::ClockedDelay() : line(16384, false) {
  line.setDelay(8192);
  line.feedback = 0.0f;
  line.position = 6553600;
  line.clear();
}

void ClockedDelay::setSampleRate(float fs) noexcept {
  sampleRate = fs;
  // Whole nanoseconds: 44100 Hz gives 22675.
  samplePeriod = static_cast<int32_t>(1e9f / fs);
}

void ClockedDelay::setStages(int n) noexcept { stageCount = std::clamp(n, 1, kMaxStages); }

// Rebuilds total for the current stageCount. Call it after setStages, since process only adjusts
// total by differences and relies on it matching the used stages.
void ClockedDelay::reset() noexcept {
  const int32_t half = samplePeriod / 2;
  total = 0;
  for (int i = 0; i < stageCount; ++i) {
    stages[i] = half;
    total += half;
  }
  nextStage = 0;
  clockAccumulator = 0;
  line.clear();
  line.position = 6553600;
}

void ClockedDelay::process(AlignedBlock16& out, const AlignedBlock16& in, float clockHz) noexcept {
  if (!(clockHz >= kMinClockHz)) clockHz = kMinClockHz;  // also NaN
  clockHz = std::min(clockHz, kMaxClockHz);
  clockAccumulator += static_cast<int64_t>(kFrameSize) * samplePeriod;
  // The clock limits keep P between 1 and 1e9 ns, so it fits 32 bits and is never a zero divisor.
  const int32_t P = static_cast<int32_t>(1e9f / clockHz);
  if (stageCount > 0 && clockAccumulator > P) {
    // At 100 kHz P is 10000; an accumulator of 362800 gives 36 ticks and leaves 2800. An exact
    // multiple keeps one full period back, so 20000 gives one tick.
    const int64_t ticks = (clockAccumulator - 1) / P;  // while the accumulator exceeds P
    clockAccumulator -= ticks * P;
    if (ticks >= stageCount) {
      // Every stage is rewritten at least once: all hold P, whatever the order.
      for (int i = 0; i < stageCount; ++i) stages[i] = P;
      total = static_cast<int64_t>(stageCount) * P;
      nextStage = static_cast<int32_t>((nextStage + ticks) % stageCount);
    } else {
      for (int64_t t = 0; t < ticks; ++t) {
        // Swapping one period for another updates the sum without walking over all stages.
        total += P - stages[nextStage];
        stages[nextStage] = P;
        if (++nextStage >= stageCount) nextStage = 0;
      }
    }
  }
  // Converts nanoseconds to samples: 1024 stages of 10000 ns at 44.1 kHz give about 451.6. The
  // product is formed in double before it is narrowed.
  const float target = static_cast<float>(static_cast<double>(total) * 1e-9 * sampleRate);
  line.process(out, in, std::min(target, static_cast<float>(line.maxReadDelay())));
}

// Recomputes each coefficient from its stored setting, so user settings survive a rate change.
void GateEnvelope::setSampleRate(float fs) noexcept {
  sampleRate = fs;
  setAttack(attackTime);
  setRelease(releaseTime);
  setHold(holdTime);
  setGateLevelDb(thresholdDb);
}
void GateEnvelope::setAttack(float t) noexcept {
  attackTime = t;
  attack = 1.0f - std::pow(10.0f, -2.0f / (t * sampleRate));
}
void GateEnvelope::setRelease(float t) noexcept {
  releaseTime = t;
  release = std::pow(10.0f, -2.0f / (t * sampleRate));
}
void GateEnvelope::setHold(float t) noexcept {
  holdTime = t;
  holdSamples = static_cast<int32_t>(t * sampleRate);
}
void GateEnvelope::setGateLevelDb(float dB) noexcept {
  thresholdDb = dB;
  // Decibels to linear amplitude: -50 dB becomes about 0.00316.
  threshold = std::pow(10.0f, dB * 0.05f);
}

void GateEnvelope::process(AlignedBlock16& out, const AlignedBlock16& in) noexcept {
  // Decided once per frame, so the hold advances in steps of 16. With 4410 hold samples, 275 quiet
  // frames stay open and the 276th, at 4416, releases.
  if (in.peak() > threshold)
    holdCounter = 0;
  else if (holdCounter < holdSamples)
    holdCounter += kFrameSize;
  float e = envelopeValue;
  for (int i = 0; i < kFrameSize; ++i) {
    if (holdCounter < holdSamples) {
      e = (1.0f - e) * attack + e;
    } else {
      e *= release;
      if (e < 1e-5f) e = 0.0f;
    }
    out[i] = e;
  }
  envelopeValue = e;
}

void PeakHoldFollower::setSampleRate(float fs) noexcept {
  sampleRate = fs;
  setHold(holdTime);
  setSmoothing(smoothingTime);
  setRelease(releaseTime);
}
void PeakHoldFollower::setHold(float t) noexcept {
  holdTime = t;
  holdSamples = static_cast<int32_t>(t * sampleRate);
}
void PeakHoldFollower::setSmoothing(float t) noexcept {
  smoothingTime = t;
  // First-order low-pass with its corner at 1/t Hz, so 0.01 s means 100 Hz. The bilinear
  // coefficients give unity gain at DC, and a steady envelope passes unchanged.
  const float w = 6.2831855f / t;
  const float k = 2.0f * sampleRate;
  smoothA1 = (k - w) / (k + w);
  smoothB0 = smoothB1 = w / (k + w);
}
void PeakHoldFollower::setRelease(float t) noexcept {
  releaseTime = t;
  release = std::pow(10.0f, -2.0f / (t * sampleRate));
}

void PeakHoldFollower::process(AlignedBlock16& out, const AlignedBlock16& in) noexcept {
  for (int i = 0; i < kFrameSize; ++i) {
    const float v = std::fabs(in[i]);
    // A rise is followed at once and restarts the hold; an equal peak does not restart it.
    if (v > envelope) {
      envelope = v;
      holdCounter = holdSamples;
    } else if (holdCounter <= 0) {
      // The release coefficient is the share of the distance kept per sample (1 % after
      // the release time), so the envelope falls toward the input.
      envelope = v + (envelope - v) * release;
    } else {
      --holdCounter;
    }
    const float y = smoothB0 * envelope + smoothB1 * smoothX1 + smoothA1 * smoothY1;
    smoothX1 = envelope;
    smoothY1 = y;
    out[i] = y;
  }
}

// Leaves state, gain and countdown alone, so a dropout in progress carries on at the new ramp
// speed.
void DropoutModulator::setup(float fs, int channelCount) noexcept {
  sampleRate = fs;
  channels = std::clamp(channelCount, 1, 2);
  rampStep = 1.0f / (0.1f * fs);
}

namespace {
// Scales the low 30 bits to 0 to 1; float rounding can reach 1 itself. Each draw advances the
// shared generator state and so shifts its later values.
float dropoutUniform() noexcept {
  dspRandomState = dspRandomState * 1103515245u + 12345u;
  return static_cast<float>(dspRandomState & ((1u << 30) - 1u)) * (1.0f / 1073741824.0f);
}
}  // namespace

void DropoutModulator::process(float* const* frames) noexcept {
  // Idle time is counted per frame. The frame in which it runs out still passes unchanged, and the
  // ramp starts with the next one.
  if (state == 0) {
    countdown -= kFrameSize;
    if (countdown < 0) state = 1, gain = 1.0f;
    return;
  }
  // Ramp down, hold and ramp up advance per sample, so a change of state can fall inside a frame.
  // Once state returns to 0, the rest of the frame runs at gain 1.
  for (int i = 0; i < kFrameSize; ++i) {
    if (state == 1) {
      gain -= rampStep;
      if (gain < 0.15f) state = 2, countdown = static_cast<int32_t>(sampleRate * (0.6f + 0.5f * dropoutUniform()));
    } else if (state == 2) {
      if (--countdown < 0) state = 3;
    } else if (state == 3) {
      gain += rampStep;
      if (gain >= 1.0f) {
        gain = 1.0f;
        state = 0;
        countdown = static_cast<int32_t>(sampleRate * (10.0f + 4.0f * dropoutUniform()));
      }
    }
    const float k = 1.0f;  // 20 (-3.18) - 30 (-0.82) + 40
    for (int c = 0; c < channels; ++c) frames[c][i] *= 1.0f - k * (1.0f - gain);
  }
}

