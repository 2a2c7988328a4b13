/*
 * Ring-buffer delays worked one frame at a time: plain taps, feedback comb and allpass loops,
 * gliding and LFO-modulated reads, and an echo that plays its input backwards. The capacity is a
 * power of two, so masking wraps an index at either end. Some reads count back from writeIndex,
 * while others follow readIndex and rely on it staying delay samples behind; clear() restores that
 * distance. The reverse calls reuse writeIndex as a position inside a segment, so a line needs
 * clear() between forward and reverse use.
 */
#include "dsp/delay_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/catmull_rom.h"

namespace {
constexpr int32_t kLargestCapacity = 1 << 28;

float* allocBuffer(int32_t n) {
  auto* p = static_cast<float*>(alignedAlloc(sizeof(float) * static_cast<size_t>(n), 16));
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
  return p;
}

// truncate(v) for a float already clamped to a safe range.
inline int64_t truncUnits(float v) { return static_cast<int64_t>(v); }
}  // namespace

// Rounds up, so 5000 gives 8192; zero and negative n give 1. Above kLargestCapacity the result is
// the cap itself, smaller than n, which also keeps the shift from overflowing.
int32_t nextPowerOfTwo(int32_t n) noexcept {
  int32_t p = 1;
  while (p < n && p < kLargestCapacity) p <<= 1;
  return p;
}

DelayLine::DelayLine(int32_t maxDelay, bool withReverseBuffer) {
  capacity = nextPowerOfTwo(maxDelay);
  mask = capacity - 1;
  delay = capacity / 2;
  writeIndex = delay;
  readIndex = 0;
  // Zeroed here as well, so a line read before its owner's first clear is silent.
  buffer = allocBuffer(capacity);
  if (withReverseBuffer) {
    try {
      reverseBuffer = allocBuffer(capacity);
    } catch (...) {
      // The destructor does not run when a constructor throws, so the first buffer has to be freed
      // here.
      alignedFree(buffer);
      throw;
    }
  }
}

DelayLine::~DelayLine() {
  alignedFree(buffer);
  alignedFree(reverseBuffer);
}

void DelayLine::clear() noexcept {
  tracksReadIndex = 1;
  std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(capacity));
  if (reverseBuffer) std::memset(reverseBuffer, 0, sizeof(float) * static_cast<size_t>(capacity));
  writeIndex = delay;
  readIndex = 0;
  reversePlaying = 0;
}

// With capacity 1024, writeIndex 600 and delay 100, readIndex is 500. Asking for 300 moves it to
// 300 and zeroes slots 300 to 499. A shorter delay only jumps the read forward. When
// tracksReadIndex is 0 just the segment or delay length changes and readIndex stays put.
void DelayLine::setDelay(int32_t samples) noexcept {
  samples = std::clamp(samples, 0, capacity - 1);
  if (tracksReadIndex) {
    const int32_t newRead = (writeIndex - samples) & mask;
    if (samples >= delay) {
      // What the longer delay exposes holds stale audio: silence it.
      for (int32_t i = newRead; i != (readIndex & mask); i = (i + 1) & mask) buffer[i] = 0.0f;
    }
    readIndex = newRead;
  }
  delay = samples;
}

// writeIndex is the next slot to fill, so d = 0 returns the 16 samples written last, oldest first.
// The loop serves a frame that wraps round the buffer's end.
void DelayLine::readFrame(float* dst, int32_t d) const noexcept {
  const int32_t start = writeIndex - d - kFrameSize;
  if (const float* p = contiguous(start)) {
    std::memcpy(dst, p, sizeof(float) * kFrameSize);
    return;
  }
  for (int k = 0; k < kFrameSize; ++k) dst[k] = at(start + k);
}

void DelayLine::readFrameScaled(float* dst, int32_t d, float gain) const noexcept {
  const int32_t start = writeIndex - d - kFrameSize;
  if (const float* p = contiguous(start)) {
    frameScale(dst, p, gain);
    return;
  }
  for (int k = 0; k < kFrameSize; ++k) dst[k] = gain * at(start + k);
}

// Adds to what dst already holds, at a whole-sample delay; dst must be initialised beforehand.
void DelayLine::readFrameInterpolated(float* dst, int32_t d, float gain) const noexcept {
  const int32_t start = writeIndex - d - kFrameSize;
  if (const float* p = contiguous(start)) {
    frameAccumulateScaled(dst, p, gain);
    return;
  }
  for (int k = 0; k < kFrameSize; ++k) dst[k] += gain * at(start + k);
}

void DelayLine::writeFrame(const float* src) noexcept {
  if (writeIndex + kFrameSize <= capacity)
    std::memcpy(buffer + writeIndex, src, sizeof(float) * kFrameSize);
  else
    for (int k = 0; k < kFrameSize; ++k) buffer[(writeIndex + k) & mask] = src[k];
  writeIndex = (writeIndex + kFrameSize) & mask;
  // Both indices move by the same amount, which keeps the distance between them equal to the
  // delay.
  readIndex = (readIndex + kFrameSize) & mask;
}

void DelayLine::readTap(float* dst, const float* src) noexcept {
  // The whole frame is read before any of it is written (a delay under a frame reads
  // what it wrote a frame ago).
  if (const float* p = contiguous(readIndex))
    std::memcpy(dst, p, sizeof(float) * kFrameSize);
  else
    for (int k = 0; k < kFrameSize; ++k) dst[k] = at(readIndex + k);
  writeFrame(src);
}

// Feedback comb: the output is the delayed sample, and the input plus feedback times that output
// goes back in. Working sample by sample lets a delay under 16 pick up values written earlier in
// the same frame. src[k] is read before dst[k] is stored, so both may be the same array.
void DelayLine::writeFrameCrossfade(float* dst, const float* src) noexcept {
  for (int k = 0; k < kFrameSize; ++k) {
    const float y = buffer[readIndex];
    const float x = src[k];
    dst[k] = y;
    buffer[writeIndex] = x + feedback * y;
    readIndex = (readIndex + 1) & mask;
    writeIndex = (writeIndex + 1) & mask;
  }
}

// True when the 16 slots to be read and the 16 to be written do not overlap in the ring and
// neither run wraps. At a distance of 10, for example, the last 6 reads need values this very
// frame writes, so only the sample loop gives the right result.
bool DelayLine::frameApartFromReads() const noexcept {
  const int32_t distance = (writeIndex - readIndex) & mask;
  return distance >= kFrameSize && distance <= capacity - kFrameSize && readIndex + kFrameSize <= capacity &&
         writeIndex + kFrameSize <= capacity;
}

// Allpass: one coefficient is used with opposite signs on the two paths. With feedback 0.5, an
// impulse of 1 gives -0.5 at once and stores 0.75; one delay later 0.75 comes out and 0.375 is
// stored, and so on. The squares sum to 1, so the energy is kept.
void DelayLine::writeFrameMix(float* dst, const float* src) noexcept {
  if (frameApartFromReads()) {
    // No sample of this frame reads what the frame writes: the same arithmetic, but on
    // whole arrays (the compiler runs them four lanes at a time).
    alignas(16) float x[kFrameSize], y[kFrameSize];
    std::memcpy(x, src, sizeof(x));
    const float* r = buffer + readIndex;
    float* w = buffer + writeIndex;
    const float fb = feedback;
    for (int k = 0; k < kFrameSize; ++k) y[k] = r[k] - fb * x[k];
    for (int k = 0; k < kFrameSize; ++k) w[k] = x[k] + fb * y[k];
    std::memcpy(dst, y, sizeof(y));
    readIndex = (readIndex + kFrameSize) & mask;
    writeIndex = (writeIndex + kFrameSize) & mask;
    return;
  }
  for (int k = 0; k < kFrameSize; ++k) {
    const float x = src[k];
    const float y = buffer[readIndex] - feedback * x;
    dst[k] = y;
    buffer[writeIndex] = x + feedback * y;
    readIndex = (readIndex + 1) & mask;
    writeIndex = (writeIndex + 1) & mask;
  }
}

void delayAllpassFrame(DelayLine& line, float* dst, const float* src) noexcept { line.writeFrameMix(dst, src); }

float DelayLine::cubicAt(int32_t i, float t) const noexcept {
  // Between buf[i] (fraction 0) and the one-sample-older buf[i - 1].
  return catmullRom(at(i + 1), at(i), at(i - 1), at(i - 2), t);
}

int64_t DelayLine::targetUnits(float targetDelay, int shift) const noexcept {
  // Delays from parameters are kept inside the history the buffer holds (and inside what
  // the fixed-point position can express).
  const int32_t limit = std::min(maxReadDelay(), shift == 16 ? 32767 : 524287);
  // The negated comparison also turns a NaN into 0, which a plain d < 0 test would let through.
  float d = targetDelay;
  if (!(d > 0.0f)) d = 0.0f;
  if (d > static_cast<float>(limit)) d = static_cast<float>(limit);
  return truncUnits(d * static_cast<float>(1 << shift));
}

// Moves the read position in a straight line towards the target over one frame. At Shift 12, going
// from 100 to 101 samples is 4096 units, or 256 per sample: the first output reads at 100, the
// last at 100.9375, and 101 is returned. The caller passes the result back as the next startPos,
// in the same Shift's units; up to 15 units lost in the division are made up by later frames.
template <int Shift, bool Cubic, bool Add>
int32_t DelayLine::glide(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept {
  constexpr int64_t kFracMask = (int64_t{1} << Shift) - 1;
  constexpr float kUnit = 1.0f / static_cast<float>(int64_t{1} << Shift);
  const int64_t step = (targetUnits(targetDelay, Shift) - startPos) / kFrameSize;  // toward zero
  for (int k = 0; k < kFrameSize; ++k) {
    const int64_t p = startPos + k * step;
    const auto whole = static_cast<int32_t>(p >> Shift);
    const float t = static_cast<float>(p & kFracMask) * kUnit;
    // The cubic kernel also needs the sample newer than i, so it must stay behind writeIndex. Its
    // base of 19 instead of 16 makes cubic reads 3 samples later than linear ones for the same
    // delay.
    const float v = Cubic ? cubicAt(writeIndex - 19 + k - whole, t) : linearAt(writeIndex - 16 + k - whole, t);
    if (Add)
      dst[k] += v * gain;
    else
      dst[k] = v * gain;
  }
  return static_cast<int32_t>(startPos + kFrameSize * step);
}

int32_t DelayLine::readModulated12(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept {
  return glide<12, true, false>(dst, startPos, targetDelay, gain);
}
int32_t DelayLine::readModulated16(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept {
  return glide<16, true, true>(dst, startPos, targetDelay, gain);
}
int32_t DelayLine::readFrameGliding(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept {
  return glide<16, false, false>(dst, startPos, targetDelay, gain);
}
int32_t DelayLine::addFrameGliding(float* dst, int32_t startPos, float targetDelay, float gain) const noexcept {
  return glide<16, false, true>(dst, startPos, targetDelay, gain);
}

// Each sample has its own delay, clamped like targetUnits does. Only writeIndex advances, so
// readIndex no longer matches delay afterwards.
void DelayLine::processVariable(float* dst, const float* src, const float* delays) noexcept {
  const float limit = static_cast<float>(maxReadDelay());
  for (int k = 0; k < kFrameSize; ++k) {
    float d = delays[k];
    if (!(d > 0.0f)) d = 0.0f;
    if (d > limit) d = limit;
    const auto whole = static_cast<int32_t>(d);
    const float y = linearAt(writeIndex - whole, d - static_cast<float>(whole));
    const float x = src[k];
    dst[k] = y;
    buffer[writeIndex] = x + feedback * y;
    writeIndex = (writeIndex + 1) & mask;
  }
}

// ---------------------------------------------------------------------------------------
// Reverse echo

namespace {
// Segment length: the delay rounded down to even, at least 2 (a shorter one would write
// before the buffer).
inline int32_t segmentLength(int32_t delay) { return std::max(delay & ~1, 2); }
// A segment of 3200 fades over 200 samples, so n = 100 and n = 3100 both get gain 0.5. Segments
// under 16 get a fade of 0; neither branch of fadeGain is then taken, so nothing divides by zero.
inline int32_t fadeLength(int32_t segment) { return std::min(segment / 16, 896); }
inline float fadeGain(int32_t n, int32_t segment, int32_t fade) {
  if (n < fade) return static_cast<float>(n) / static_cast<float>(fade);
  if (n > segment - fade) return static_cast<float>(segment - n) / static_cast<float>(fade);
  return 1.0f;
}
}  // namespace

// Runs before the index is used, so a segment shortened by setDelay() in mid-play wraps at once
// and L - 1 - index cannot go negative.
void DelayLine::advanceReverse(int32_t segment, int32_t& index, int32_t& playing) const noexcept {
  if (index >= segment) {
    index = 0;
    playing ^= 1;
  }
}

// One buffer plays forwards while the other is filled from its end, and they swap after each
// segment. With L = 4, inputs a b c d land in slots 3 2 1 0 and play back as d c b a. Feedback is
// written reversed too, so successive repeats alternate in direction. The fade hides the segment
// seams in the output only; the fed-back signal is taken before it.
void DelayLine::processReverseFrame(float* dst, const float* src, Biquad& filter, float gain) noexcept {
  if (!reverseBuffer) {  // built without the second buffer: nothing to play
    std::memset(dst, 0, sizeof(float) * kFrameSize);
    return;
  }
  const int32_t L = segmentLength(delay);
  const int32_t F = fadeLength(L);
  for (int k = 0; k < kFrameSize; ++k) {
    advanceReverse(L, writeIndex, reversePlaying);
    const int32_t n = writeIndex;
    const float* played = reversePlaying ? reverseBuffer : buffer;
    float* other = reversePlaying ? buffer : reverseBuffer;
    const float y = played[n];
    other[L - 1 - n] = filter.tick(y * gain + src[k]);
    dst[k] = fadeGain(n, L, F) * y;
    ++writeIndex;
  }
}

void DelayLine::processReverseFrameFiltered(float* dst, const float* src, OnePole& tone, const Waveshaper& shaper,
                                            OnePoleCascade4& cascade, float gain) noexcept {
  if (!reverseBuffer) {
    std::memset(dst, 0, sizeof(float) * kFrameSize);
    return;
  }
  const int32_t L = segmentLength(delay);
  const int32_t F = fadeLength(L);
  alignas(16) float scratch[kFrameSize];
  // First the whole frame is played (from a copy of the segment state), then the
  // feedback frame is filtered and written reversed, advancing the real state.
  int32_t index = writeIndex, playing = reversePlaying;
  for (int k = 0; k < kFrameSize; ++k) {
    advanceReverse(L, index, playing);
    const float y = (playing ? reverseBuffer : buffer)[index];
    // dst[k] is stored before src[k] is read, so dst and src must be separate arrays here.
    dst[k] = fadeGain(index, L, F) * y;
    scratch[k] = y * gain + src[k];
    ++index;
  }
  tone.processInPlace(scratch);
  shaper.process(scratch, kFrameSize);
  cascade.process(scratch);
  // Starting from the same state and the same L, this pass steps through the same positions as the
  // first one.
  for (int k = 0; k < kFrameSize; ++k) {
    advanceReverse(L, writeIndex, reversePlaying);
    (reversePlaying ? buffer : reverseBuffer)[L - 1 - writeIndex] = scratch[k];
    ++writeIndex;
  }
}

// ---------------------------------------------------------------------------------------
// ModulatedDelay

ModulatedDelay::ModulatedDelay(int32_t maxDelay) : DelayLine(maxDelay, false) {
  lfo.configure(lfo.waveform, 0.015f, 0.5f);
}

// The depth is kept in 1/65536 sample, the unit of offset: 4 samples become 262144.
void ModulatedDelay::configure(float depthSamples, float rateHz) noexcept {
  lfo.configure(Lfo::Triangle, rateHz, 0.5f);
  depth = depthSamples * 65536.0f;
}

void ModulatedDelay::reset(float startPhase) noexcept {
  clear();
  const float v = lfo.setStartPhase(startPhase);
  // Starting at the LFO's own value spares the first frame a glide from an old offset.
  offset = lfo_detail::truncateSaturated(v * depth);
}

template <bool Allpass>
void ModulatedDelay::run(float* dst, const float* src) noexcept {
  // The modulated read stays between 3 samples and the line's history.
  const float lo = static_cast<float>(3 - delay) * 65536.0f;
  // The max keeps lo <= hi on short lines, which std::clamp requires.
  const float hi = std::max(lo, static_cast<float>(maxReadDelay() - delay) * 65536.0f);
  const float target = std::clamp(lfo.tick() * depth, lo, hi);
  // setDelay() may have moved the limits since the last frame, so the stored offset is clamped
  // again.
  const int64_t start = std::clamp<int64_t>(offset, static_cast<int64_t>(lo), static_cast<int64_t>(hi));
  offsetStep = static_cast<int32_t>((static_cast<int64_t>(target) - start) / kFrameSize);
  int64_t p = start;
  for (int k = 0; k < kFrameSize; ++k) {
    // offset is relative to delay and may be negative. For -0.25 sample the shift gives -1 and the
    // mask a fraction of 0.75: from one sample newer than readIndex, three quarters of the way
    // back.
    const int32_t i = readIndex - static_cast<int32_t>(p >> 16);
    const float t = static_cast<float>(p & 0xFFFF) * (1.0f / 65536.0f);
    const float x = src[k];
    const float y = Allpass ? cubicAt(i, t) - feedback * x : linearAt(i, t);
    dst[k] = y;
    buffer[writeIndex] = x + feedback * y;
    writeIndex = (writeIndex + 1) & mask;
    readIndex = (readIndex + 1) & mask;
    p += offsetStep;
  }
  offset = static_cast<int32_t>(p);
}

void ModulatedDelay::processComb(float* dst, const float* src) noexcept { run<false>(dst, src); }
void ModulatedDelay::processModulated(float* dst, const float* src) noexcept { run<true>(dst, src); }

// ---------------------------------------------------------------------------------------
// Gliding feedback delays

namespace {
// position counts 1/4096 sample and carries over between frames; the 524287 limit keeps it within
// 32 bits. The filter sits inside the loop, so its result is both the output and what is fed back,
// and each repeat passes through it again.
template <typename Filter>
void glideFeedback(DelayLine& line, int32_t& position, float* dst, const float* src, float targetDelay,
                   Filter filter) {
  const float limit = static_cast<float>(std::min(line.maxReadDelay(), 524287));
  float d = targetDelay;
  if (!(d > 0.0f)) d = 0.0f;
  if (d > limit) d = limit;
  const int32_t step = (static_cast<int32_t>(d * 4096.0f) - position) / kFrameSize;
  for (int k = 0; k < kFrameSize; ++k) {
    const int32_t p = position;
    position += step;
    const int32_t i = line.writeIndex - (p >> 12);
    const float t = static_cast<float>(p & 0xFFF) * (1.0f / 4096.0f);
    const float a = line.buffer[i & line.mask];
    const float y = filter(a + (line.buffer[(i - 1) & line.mask] - a) * t);
    const float x = src[k];
    dst[k] = y;
    line.buffer[line.writeIndex] = x + line.feedback * y;
    line.writeIndex = (line.writeIndex + 1) & line.mask;
  }
}
}  // namespace

GlideDelay::GlideDelay(int32_t maxDelay, bool withReverseBuffer) : DelayLine(maxDelay, withReverseBuffer) { clear(); }

void GlideDelay::reset() noexcept {
  // In units of 1/4096 this is 1600 samples. The first frame after a reset glides from there: a
  // target of 800 moves the read by 50 samples per output sample.
  position = 6553600;
  clear();
}

void GlideDelay::process(float* dst, const float* src, float targetDelay) noexcept {
  glideFeedback(*this, position, dst, src, targetDelay, [](float y) { return y; });
}

FilteredGlideDelay::FilteredGlideDelay(int32_t maxDelay, bool withReverseBuffer)
    : DelayLine(maxDelay, withReverseBuffer) {
  clear();
}

void FilteredGlideDelay::reset() noexcept {
  position = 6553600;
  // Without this the filter's old state would ring on into the emptied line.
  feedbackFilter.clearState();
  clear();
}

void FilteredGlideDelay::process(float* dst, const float* src, float targetDelay) noexcept {
  Biquad& f = feedbackFilter;
  glideFeedback(*this, position, dst, src, targetDelay, [&f](float y) { return f.tick(y); });
}
