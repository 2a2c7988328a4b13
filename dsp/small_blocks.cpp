/*
 * Holds independent blocks that share no state. BandFlags derives all its active flags afresh
 * after each change, and GlideValue moves one step per call. EffectBlockAdapter feeds an effect
 * 16-sample frames, directly while block lengths are whole frames, then through a queue that it
 * never leaves again once an uneven block arrives. The tapers are pure functions of the knob
 * position.
 */
#include "dsp/small_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

BandFlags::BandFlags(int n) : count(std::max(n, 0)) {
  const size_t size = static_cast<size_t>(std::max(count, 1));
  // The trailing () zeroes the array, so updateAny below starts every band as active.
  bypassed = new uint8_t[size]();
  exclusive = new uint8_t[size]();
  active = new uint8_t[size]();
  updateAny();
}

BandFlags::~BandFlags() {
  delete[] bypassed;
  delete[] exclusive;
  delete[] active;
}

// anyExclusive has to be complete before the second loop uses it. Of three bands with band 1
// exclusive, only band 1 is active; bypassing it too leaves none active, because its exclusive
// mark still counts.
void BandFlags::updateAny() noexcept {
  anyExclusive = 0;
  for (int i = 0; i < count; ++i) anyExclusive |= exclusive[i] ? 1 : 0;
  for (int i = 0; i < count; ++i) active[i] = bypassed[i] ? 0 : (anyExclusive ? exclusive[i] : 1);
}

void BandFlags::setBypassed(int band, bool on) noexcept {
  if (band < 0 || band >= count) return;
  bypassed[band] = on ? 1 : 0;
  updateAny();
}

void BandFlags::setExclusive(int band, bool on) noexcept {
  if (band < 0 || band >= count) return;
  exclusive[band] = on ? 1 : 0;
  updateAny();
}

bool GlideValue::step() noexcept {
  if (!active) return false;
  // The direction is taken before the move so that the end test can recognise an overshoot.
  const bool rising = current < target;
  if (multiplicative) {
    // A factor never leaves 0 or crosses it: such a glide jumps to its target.
    if (!(current > 0.0f) || !(target > 0.0f)) {
      current = target;
      active = 0;
      return true;
    }
    // 0.99502486 is 1 / 1.005, so falling mirrors rising; doubling takes about 139 steps.
    current *= rising ? 1.005f : 0.99502486f;
  } else {
    current += rising ? 0.02f : -0.02f;
  }
  // Passing the target snaps to it: 0.99 + 0.02 ends at 1.0 for a target of 1.0.
  if (rising ? current >= target : current <= target) {
    current = target;
    active = 0;
  }
  return true;
}

// 882000 at 44100 Hz. setRate leaves countdown alone, so a new rate takes effect here only.
void SampleCounter::recompute() noexcept { countdown = static_cast<int32_t>(sampleRate * 20.0f); }

EffectBlockAdapter::EffectBlockAdapter(DspEffect* fx) : effect(fx) {
  for (auto& f : frames) f.clear();
  outBuffer[0] = static_cast<float*>(alignedAlloc(sizeof(float) * kBufferSize, 16));
  outBuffer[1] = static_cast<float*>(alignedAlloc(sizeof(float) * kBufferSize, 16));
  // The destructor doesn't run when a constructor throws, so whichever buffer was obtained is
  // released here.
  if (!outBuffer[0] || !outBuffer[1]) {
    alignedFree(outBuffer[0]);
    alignedFree(outBuffer[1]);
    throw std::bad_alloc();
  }
  std::memset(outBuffer[0], 0, sizeof(float) * kBufferSize);
  std::memset(outBuffer[1], 0, sizeof(float) * kBufferSize);
}

// The effect isn't owned and must outlive the last process call.
EffectBlockAdapter::~EffectBlockAdapter() {
  alignedFree(outBuffer[0]);
  alignedFree(outBuffer[1]);
}

void EffectBlockAdapter::runFrame() noexcept {
  if (effect) {
    // Left and right are adjacent blocks, so one pointer to the first of each pair covers both
    // channels.
    effect->process(&frames[2], &frames[0], 0);
  } else {
    frames[2].copyFrom(frames[0]);
    frames[3].copyFrom(frames[1]);
  }
}

void EffectBlockAdapter::process(float* const* out, const float* const* in, int count) noexcept {
  if (count <= 0) return;
  if (!buffering && count % kFrameSize == 0) {
    for (int f = 0; f < count; f += kFrameSize) {
      frames[0].load(in[0] + f);
      frames[1].load(in[1] + f);
      runFrame();
      std::memcpy(out[0] + f, frames[2].data, sizeof(float) * kFrameSize);
      std::memcpy(out[1] + f, frames[3].data, sizeof(float) * kFrameSize);
    }
    return;
  }
  if (!buffering) {
    // From here on one frame behind: ahead + pending stays 16, so output never runs dry.
    buffering = true;
    // One frame of silence is queued first. With blocks of 10, the first call leaves ahead 6 and
    // pending 10; the second completes a frame and leaves 12 and 4.
    ahead = kFrameSize;
    std::memset(outBuffer[0], 0, sizeof(float) * kFrameSize);
    std::memset(outBuffer[1], 0, sizeof(float) * kFrameSize);
  }
  // Pieces small enough that the output buffers always have room.
  for (int done = 0; done < count;) {
    // At most 24544 samples per piece, so the queue peaks at 24560 of its 24576 floats.
    const int n = std::min(count - done, kBufferSize - 2 * kFrameSize);
    for (int i = 0; i < n; ++i) {
      frames[0][pending] = in[0][done + i];
      frames[1][pending] = in[1][done + i];
      if (++pending == kFrameSize) {
        runFrame();
        std::memcpy(outBuffer[0] + ahead, frames[2].data, sizeof(float) * kFrameSize);
        std::memcpy(outBuffer[1] + ahead, frames[3].data, sizeof(float) * kFrameSize);
        ahead += kFrameSize;
        pending = 0;
      }
    }
    for (int c = 0; c < 2; ++c) {
      std::memcpy(out[c] + done, outBuffer[c], sizeof(float) * static_cast<size_t>(n));
      // Between 1 and 16 samples remain; memmove is needed because the ranges overlap when n is
      // small.
      std::memmove(outBuffer[c], outBuffer[c] + n, sizeof(float) * static_cast<size_t>(ahead - n));
    }
    ahead -= n;
    done += n;
  }
}

namespace {
// Maps 0 to 0.01 and 1 to 0.99.
inline float limited(float v) { return v * 0.98f + 0.01f; }
}  // namespace

// The factor is 1 / 14, so x = 1 gives 1, while x = 0.5 gives only about 0.205.
float potTaper15(float x) noexcept { return (std::pow(15.0f, x) - 1.0f) * 0.071428575f; }
float potTaper15Limited(float x) noexcept { return limited(potTaper15(x)); }
// The factor is 1 / 29; half travel gives about 0.154.
float potTaper30(float x) noexcept { return (std::pow(30.0f, x) - 1.0f) * 0.03448276f; }
float potTaper30Limited(float x) noexcept { return limited(potTaper30(x)); }
float potTaper70Limited(float x) noexcept { return limited((std::pow(70.0f, x) - 1.0f) * 0.014492754f); }
float potTaper6Limited(float x) noexcept { return limited((std::pow(6.0f, x) - 1.0f) * 0.14285715f); }
float potLinearLimited(float x) noexcept { return limited(x); }
