/*
 * Produces `count` outputs by stepping through the input at `ratio` samples per output and
 * weighting four neighbouring samples at each stop. Only the fraction of the read position
 * survives a call; the whole-sample advance is handed to the owner as `consumed`. process works
 * that out itself, while processLinear relies on it being set beforehand and carries the four
 * samples around the new position over as history.
 */
#include "dsp/resampler.h"

#include <algorithm>
#include <cmath>

#include "dsp/catmull_rom.h"

namespace {
// With ratio 1.5, position 0.25 and count 16 the sum is 24.25, so 24 samples are consumed.
int32_t consumedFor(float ratio, float position, int count) {
  const float v = static_cast<float>(count) * ratio + position;
  // Written as a negated test so that NaN also gives 0.
  if (!(v > 0.0f)) return 0;
  // This is the largest float below 2^31; converting anything larger to int32_t would be
  // undefined.
  if (v >= 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Base of the four taps: clamped so a kernel never reads past the declared buffer.
inline const float* taps(const float* in, int32_t index, int32_t limit) {
  // A capacity of 100 gives limit 96, so the last tap is in[99]; a negative limit means no
  // capacity was declared.
  return in + (limit >= 0 ? std::min(index, limit) : index);
}

// Walks the input one ratio per output; `value` evaluates four taps at fraction t.
template <typename Value>
void runSingleStep(Resampler& r, float* out, const float* in, int count, Value value) {
  const int32_t limit = r.readLimit();
  int32_t index = 0;
  float pos = r.position;
  for (int i = 0; i < count; ++i) {
    out[i] = value(taps(in, index, limit), pos);
    pos += r.ratio;
    // A loop, since one step may pass several samples: 0.75 + 2.5 = 3.25 moves index by 3 and
    // leaves 0.25.
    while (pos >= 1.0f) {
      pos -= 1.0f;
      ++index;
    }
  }
  r.position = pos;
}
}  // namespace

int32_t ResamplePosition::computeConsumed(int count) noexcept {
  consumed = consumedFor(ratio, position, count);
  return consumed;
}

void Resampler::setInputCapacity(int floats, int count) noexcept {
  inputCapacity = std::max(floats, 5);
  // 68 floats and 16 outputs allow a ratio of 64 / 16 = 4.
  maxRatio = count > 0 ? static_cast<float>(inputCapacity - 4) / static_cast<float>(count) : 0.0f;
  ratio = std::min(ratio, maxRatio);
}

void Resampler::setRatio(float r) noexcept {
  if (!(r >= 0.0f)) r = 0.0f;  // negative or NaN: hold still rather than read backwards
  ratio = std::min(r, maxRatio);
  // At ratio 1 a leftover fraction would never change, so every output would stay interpolated
  // between two samples.
  if (ratio == 1.0f) position = 0.0f;
}

int32_t Resampler::computeConsumed(int count) noexcept {
  consumed = consumedFor(ratio, position, count);
  // Leaves four readable samples at the new position for the next call's taps.
  if (inputCapacity > 0) consumed = std::min(consumed, inputCapacity - 4);
  return consumed;
}

void resampleCubic(Resampler& r, float* out, const float* in, int count) noexcept {
  runSingleStep(r, out, in, count, [](const float* p, float t) { return catmullRom(p[0], p[1], p[2], p[3], t); });
}

void resampleLinear(Resampler& r, float* out, const float* in, int count) noexcept {
  runSingleStep(r, out, in, count, [](const float* p, float t) { return p[1] + (p[2] - p[1]) * t; });
}

void resampleSmoothed(Resampler& r, float* out, const float* in, int count) noexcept {
  // Linear blend of the 3-tap low-pass [0.2037347, 0.5926, 0.2037347] centred on p[1] and p[2].
  runSingleStep(r, out, in, count, [](const float* p, float t) {
    return (0.2037347f - 0.2037347f * t) * p[0] + (0.5926f - 0.38886529f * t) * p[1] +
           (0.2037347f + 0.38886529f * t) * p[2] + 0.2037347f * t * p[3];
  });
}

void resampleSmoothedDouble(Resampler& r, float* out, const float* in, int count) noexcept {
  const int32_t limit = r.readLimit();
  int32_t index = 0;
  float pos = r.position;
  for (int i = 0; i < count; ++i) {
    const float* p = taps(in, index, limit);
    const float t = pos;
    out[i] = (0.24649934f - 0.24649934f * t) * p[0] + (0.507f - 0.26050067f * t) * p[1] +
             (0.24649934f + 0.26050067f * t) * p[2] + 0.24649934f * t * p[3];
    // Two whole samples are taken at once, which needs ratio >= 2 to keep pos from going negative.
    // At ratio 2.25, pos 0.9 becomes 1.15, so index moves 3 in all and pos ends at 0.15.
    index += 2;
    pos += r.ratio - 2.0f;
    while (pos >= 1.0f) {
      pos -= 1.0f;
      ++index;
    }
  }
  r.position = pos;
}

void Resampler::process(float* out, const float* in, int count) noexcept {
  // Must precede the kernel, which overwrites the position this count starts from.
  computeConsumed(count);
  if (ratio <= 1.25f)
    resampleCubic(*this, out, in, count);
  else if (ratio <= 1.5f)
    resampleLinear(*this, out, in, count);
  else if (ratio < 2.0f)
    resampleSmoothed(*this, out, in, count);
  else
    resampleSmoothedDouble(*this, out, in, count);
}

void Resampler::processLinear(float* out, float* in, int count) noexcept {
  for (int i = 0; i < 4; ++i) in[i] = history[i];
  if (ratio < 1.0f)
    resampleCubic(*this, out, in, count);
  else if (ratio <= 1.25f)
    resampleLinear(*this, out, in, count);
  else if (ratio < 2.0f)
    resampleSmoothed(*this, out, in, count);
  else
    resampleSmoothedDouble(*this, out, in, count);
  int32_t from = std::max(consumed, 0);
  if (inputCapacity > 0) from = std::min(from, inputCapacity - 4);
  // With consumed = 16, in[16..19] become in[0..3] of the next call.
  for (int i = 0; i < 4; ++i) history[i] = in[from + i];
}
