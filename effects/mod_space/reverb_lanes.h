#pragma once
// The reverbs' frame steps written once for two vector widths: 4 lanes (SSE2, which every
// x86-64 has) and 8 lanes (AVX2, chosen at run time where the processor has it). They are
// written in the compiler's vector extensions and always inlined, so a step inlined into
// a function built for AVX2 runs in 256-bit registers and one inlined anywhere else in
// 128-bit ones. Each lane does the IEEE operation of the line's or filter's own step, in
// the same order, so both widths give the numbers of the toolbox steps to the bit.
//
// The steps on plain arrays need a frame whose reads and writes neither wrap around the
// buffer nor reach each other; elsewhere the toolbox step runs.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dsp/catmull_rom.h"
#include "dsp/delay_line.h"
#include "dsp/frame.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define REVERB_WIDE_LANES 1
// A function whose inlined frame steps run eight lanes wide.
#define REVERB_WIDE_TARGET __attribute__((target("avx2")))
#else
#define REVERB_WIDE_LANES 0
#define REVERB_WIDE_TARGET
#endif
#define REVERB_INLINE inline __attribute__((always_inline))
// Before a loop over the groups of a frame: unrolled, so that values held per group stay
// in registers.
#define REVERB_EACH_GROUP _Pragma("GCC unroll 4")

// Eight-lane values pass only between always-inlined functions, so no call boundary sees
// them and the compiler's note on their calling convention does not apply. A source file
// with frame code names this once after its includes (templates are instantiated at the
// end of the file, where the setting must still hold).
#define REVERB_LANES_IN_THIS_FILE _Pragma("GCC diagnostic ignored \"-Wpsabi\"")

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace reverb_lanes {

// The vector types of each width (the attribute needs its size spelled out).
template <int W>
struct LaneTypes;
template <>
struct LaneTypes<4> {
  typedef float V __attribute__((vector_size(16)));
  typedef int32_t I __attribute__((vector_size(16)));
  typedef float Unaligned __attribute__((vector_size(16), aligned(4), may_alias));
};
template <>
struct LaneTypes<8> {
  typedef float V __attribute__((vector_size(32)));
  typedef int32_t I __attribute__((vector_size(32)));
  typedef float Unaligned __attribute__((vector_size(32), aligned(4), may_alias));
};

template <int W>
struct Lanes {
  using V = typename LaneTypes<W>::V;
  using I = typename LaneTypes<W>::I;
  using Unaligned = typename LaneTypes<W>::Unaligned;
  static constexpr int kPerFrame = kFrameSize / W;

  static REVERB_INLINE V load(const float* p) { return *reinterpret_cast<const Unaligned*>(p); }
  static REVERB_INLINE void store(float* p, V v) { *reinterpret_cast<Unaligned*>(p) = v; }
  static REVERB_INLINE V all(float k) {
    if constexpr (W == 4) return V{k, k, k, k};
    else return V{k, k, k, k, k, k, k, k};
  }
  // 0, 1, ..., W - 1.
  static REVERB_INLINE I ramp() {
    I v;
    for (int i = 0; i < W; ++i) v[i] = i;
    return v;
  }
  // The fractions of W fixed-point positions start, start + step, ...: their low 16 bits
  // over 65536, as the scalar reads form them (only the low bits of the 64-bit sums count,
  // and 32-bit sums keep them).
  static REVERB_INLINE V fractions16(int64_t start, int64_t step) {
    const I q = static_cast<int32_t>(start) + ramp() * static_cast<int32_t>(step);
    return __builtin_convertvector(q & 0xFFFF, V) * (1.0f / 65536.0f);
  }
  // catmullRom(y0, y1, y2, y3, t) lane by lane.
  static REVERB_INLINE V catmullRom(V y0, V y1, V y2, V y3, V t) {
    return ((((y3 - y0) * 0.5f + (y1 - y2) * 1.5f) * t + (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3)) * t +
            (y2 - y0) * 0.5f) *
               t +
           y1;
  }
};

// Whether a line's read frame (from readIndex) and write frame (from writeIndex) are 16
// samples or more apart and neither wraps: DelayLine::frameApartFromReads.
REVERB_INLINE bool framesApart(const DelayLine& line) noexcept {
  const int32_t distance = (line.writeIndex - line.readIndex) & line.mask;
  return distance >= kFrameSize && distance <= line.capacity - kFrameSize &&
         line.readIndex + kFrameSize <= line.capacity && line.writeIndex + kFrameSize <= line.capacity;
}
REVERB_INLINE void advanceFrame(DelayLine& line) noexcept {
  line.readIndex = (line.readIndex + kFrameSize) & line.mask;
  line.writeIndex = (line.writeIndex + kFrameSize) & line.mask;
}

// One frame of a line step on plain arrays (body(read frame, write frame, feedback))
// where framesApart holds, the line's own step (fallback) elsewhere.
template <class Body, class Fallback>
REVERB_INLINE void lineFrame(DelayLine& line, Body&& body, Fallback&& fallback) noexcept {
  if (!framesApart(line)) {
    fallback();
    return;
  }
  body(static_cast<const float*>(line.buffer + line.readIndex), line.buffer + line.writeIndex, line.feedback);
  advanceFrame(line);
}

// DelayLine::writeFrameMix (all-pass): y = buf[read] - g x; buf[write] = x + g y. dst may
// be src.
template <int W>
REVERB_INLINE void allpassFrame(DelayLine& line, float* dst, const float* src) noexcept {
  using L = Lanes<W>;
  lineFrame(
      line,
      [&](const float* in, float* out, float g) __attribute__((always_inline)) {
        REVERB_EACH_GROUP
        for (int k = 0; k < kFrameSize; k += W) {
          const typename L::V x = L::load(src + k);
          const typename L::V y = L::load(in + k) - g * x;
          L::store(dst + k, y);
          L::store(out + k, x + g * y);
        }
      },
      [&] { line.writeFrameMix(dst, src); });
}

// DelayLine::writeFrameCrossfade (feedback comb): y = buf[read]; buf[write] = x + g y.
template <int W>
REVERB_INLINE void combFrame(DelayLine& line, float* dst, const float* src) noexcept {
  using L = Lanes<W>;
  lineFrame(
      line,
      [&](const float* in, float* out, float g) __attribute__((always_inline)) {
        REVERB_EACH_GROUP
        for (int k = 0; k < kFrameSize; k += W) {
          const typename L::V y = L::load(in + k);
          L::store(dst + k, y);
          L::store(out + k, L::load(src + k) + g * y);
        }
      },
      [&] { line.writeFrameCrossfade(dst, src); });
}

// DelayLine::readTap (plain delay) on plain arrays where neither the read nor the write
// frame wraps: the whole frame is read before any of it is written, as there.
REVERB_INLINE void delayFrame(DelayLine& line, float* dst, const float* src) noexcept {
  if (line.readIndex + kFrameSize > line.capacity || line.writeIndex + kFrameSize > line.capacity) {
    line.readTap(dst, src);
    return;
  }
  std::memcpy(dst, line.buffer + line.readIndex, sizeof(float) * kFrameSize);
  std::memcpy(line.buffer + line.writeIndex, src, sizeof(float) * kFrameSize);
  advanceFrame(line);
}

// DelayLine::writeFrame.
REVERB_INLINE void writeFrame(DelayLine& line, const float* src) noexcept {
  if (line.writeIndex + kFrameSize > line.capacity) {
    line.writeFrame(src);
    return;
  }
  std::memcpy(line.buffer + line.writeIndex, src, sizeof(float) * kFrameSize);
  advanceFrame(line);
}

// The frame a line puts out next (the one readTap returns), without writing.
REVERB_INLINE void lineOutput(const DelayLine& line, float* dst) noexcept {
  if (line.readIndex + kFrameSize <= line.capacity) {
    std::memcpy(dst, line.buffer + line.readIndex, sizeof(float) * kFrameSize);
    return;
  }
  for (int k = 0; k < kFrameSize; ++k) dst[k] = line.buffer[(line.readIndex + k) & line.mask];
}

// A tap's 16 samples that wrap around the buffer's end, copied in order to spill.
[[gnu::cold, gnu::noinline]] inline const float* wrappedFrame(const float* buffer, int32_t capacity, int32_t start,
                                                              float* spill) noexcept {
  const int32_t head = capacity - start;
  std::memcpy(spill, buffer + start, sizeof(float) * static_cast<size_t>(head));
  std::memcpy(spill + head, buffer, sizeof(float) * static_cast<size_t>(kFrameSize - head));
  return spill;
}

// A line as it stands, for reading fixed taps: the 16 samples a tap reads are the frame
// written `offset` samples before the line's latest frame (as DelayLine::readFrame has
// it), in the buffer, or copied to `spill` where they wrap around its end. A copy of the
// indices, so that a loop over taps keeps them in registers.
struct TapReader {
  const float* buffer;
  int32_t mask, capacity, writeIndex;

  explicit TapReader(const DelayLine& line) noexcept
      : buffer(line.buffer), mask(line.mask), capacity(line.capacity), writeIndex(line.writeIndex) {}
  REVERB_INLINE const float* frame(int32_t offset, float* spill) const noexcept {
    const int32_t start = (writeIndex - offset - kFrameSize) & mask;
    if (__builtin_expect(start + kFrameSize <= capacity, 1)) return buffer + start;
    return wrappedFrame(buffer, capacity, start, spill);
  }
};

REVERB_INLINE const float* tapFrame(const DelayLine& line, int32_t offset, float* spill) noexcept {
  return TapReader(line).frame(offset, spill);
}

// A frame's running sum of taps, held in registers: each tap's frame times its gain is
// added in turn, per sample the same chain of additions as adding each tap to a frame in
// memory.
template <int W>
struct TapSum {
  using L = Lanes<W>;
  static constexpr int n = L::kPerFrame;
  typename L::V s[n];

  // Begins with what y holds, with 0, or with a first tap's frame times g.
  REVERB_INLINE void load(const float* y) noexcept {
    REVERB_EACH_GROUP
    for (int q = 0; q < n; ++q) s[q] = L::load(y + q * W);
  }
  REVERB_INLINE void zero() noexcept {
    REVERB_EACH_GROUP
    for (int q = 0; q < n; ++q) s[q] = L::all(0.0f);
  }
  REVERB_INLINE void scaled(const float* x, float g) noexcept {
    REVERB_EACH_GROUP
    for (int q = 0; q < n; ++q) s[q] = L::load(x + q * W) * g;
  }
  REVERB_INLINE void add(const float* x, float g) noexcept {
    REVERB_EACH_GROUP
    for (int q = 0; q < n; ++q) s[q] = s[q] + L::load(x + q * W) * g;
  }
  REVERB_INLINE void store(float* y) const noexcept {
    REVERB_EACH_GROUP
    for (int q = 0; q < n; ++q) L::store(y + q * W, s[q]);
  }
};

// How a tap sum begins: y = g0 x0 + ... (a frame read scaled, then the others added), y =
// 0 + g0 x0 + ... (a cleared frame and every tap added), or y += g0 x0 + ... (taps added to
// what y holds).
enum class TapStart { kScaled, kFromZero, kAdded };

// Taps 0 .. count - 1 summed into y in tap order. tap(j, spill, g) gives tap j's 16
// samples (tapFrame) and sets g to its gain.
template <int W, class Tap>
REVERB_INLINE void sumTaps(float* y, int count, TapStart start, Tap&& tap) noexcept {
  alignas(16) float spill[kFrameSize];
  TapSum<W> sum;
  int j = 0;
  float g;
  if (start == TapStart::kScaled) {
    const float* x = tap(0, spill, g);
    sum.scaled(x, g);
    j = 1;
  } else if (start == TapStart::kFromZero) {
    sum.zero();
  } else {
    sum.load(y);
  }
#pragma GCC unroll 16
  for (; j < count; ++j) {
    const float* x = tap(j, spill, g);
    sum.add(x, g);
  }
  sum.store(y);
}

// First-order sections y[n] = b0 x[n] + b1 x[n-1] + a1 y[n-1] by the four-lane scan of
// dsp/one_pole_scan.h, with its arithmetic lane for lane, on values held in registers.
// (Two channels' scans in the two halves of an eight-lane register were measured slower on
// a processor that splits 256-bit operations: packing and unpacking the halves costs more
// than the shared instructions save.)
struct PoleScan {
  using L = Lanes<4>;
  using V = typename L::V;
  V b0, b1, a, a2, powers;
  V xPrev;  // the previous four inputs (the last in lane 3)
  V yPrev;  // the previous output in every lane

  template <class Section>
  explicit PoleScan(const Section& s) noexcept
      : b0(L::all(s.b0)),
        b1(L::all(s.b1)),
        a(L::all(s.a1)),
        a2(L::all(s.a1 * s.a1)),
        powers(V{s.a1, s.a1 * s.a1, s.a1 * s.a1 * s.a1, (s.a1 * s.a1) * (s.a1 * s.a1)}),
        xPrev(L::all(s.x1)),
        yPrev(L::all(s.y1)) {}
  template <class Section>
  void storeState(Section& s) const noexcept {
    s.x1 = xPrev[3];
    s.y1 = yPrev[3];
  }
  // The next four samples.
  REVERB_INLINE V step(V x) noexcept {
    const V v = b0 * x + b1 * __builtin_shufflevector(x, xPrev, 7, 0, 1, 2);
    const V t = v + a * __builtin_shufflevector(v, V{}, 4, 0, 1, 2);
    const V w = t + a2 * __builtin_shufflevector(V{}, t, 0, 0, 4, 5);
    const V y = w + powers * yPrev;
    xPrev = x;
    yPrev = __builtin_shufflevector(y, y, 3, 3, 3, 3);
    return y;
  }
};

// Two frames in place, each through its sections in series (s0 for frame0, s1 for frame1),
// four samples at a time with every value in registers between the sections: the numbers
// of onePoleScanFrame run section by section.
template <class Section>
REVERB_INLINE void poleScanPair(Section& s0, float* frame0, Section& s1, float* frame1) noexcept {
  using L = Lanes<4>;
  PoleScan c0(s0), c1(s1);
  REVERB_EACH_GROUP
  for (int i = 0; i < kFrameSize; i += 4) {
    const L::V y0 = c0.step(L::load(frame0 + i)), y1 = c1.step(L::load(frame1 + i));
    L::store(frame0 + i, y0);
    L::store(frame1 + i, y1);
  }
  c0.storeState(s0);
  c1.storeState(s1);
}
template <class Section>
REVERB_INLINE void poleScanPair(Section (&s0)[2], float* frame0, Section (&s1)[2], float* frame1) noexcept {
  using L = Lanes<4>;
  PoleScan c00(s0[0]), c01(s0[1]), c10(s1[0]), c11(s1[1]);
  REVERB_EACH_GROUP
  for (int i = 0; i < kFrameSize; i += 4) {
    const L::V y0 = c01.step(c00.step(L::load(frame0 + i))), y1 = c11.step(c10.step(L::load(frame1 + i)));
    L::store(frame0 + i, y0);
    L::store(frame1 + i, y1);
  }
  c00.storeState(s0[0]);
  c01.storeState(s0[1]);
  c10.storeState(s1[0]);
  c11.storeState(s1[1]);
}

// One frame of ModulatedDelay::processModulated (the modulated all-pass, cubic reads) on
// local copies of the line's indices: W samples at a time where they share the whole part
// of their delay and none reads what another writes, one by one elsewhere.
struct ModulatedFrame {
  ModulatedDelay& line;
  float* buffer;
  int32_t mask, readIndex, writeIndex;
  float feedback;
  int64_t p;
  int64_t step;

  explicit ModulatedFrame(ModulatedDelay& m) noexcept
      : line(m), buffer(m.buffer), mask(m.mask), readIndex(m.readIndex), writeIndex(m.writeIndex),
        feedback(m.feedback) {
    // The modulated read stays between 3 samples and the line's history.
    const float lo = static_cast<float>(3 - m.delay) * 65536.0f;
    const float hi = std::max(lo, static_cast<float>(m.maxReadDelay() - m.delay) * 65536.0f);
    const float target = std::clamp(m.lfo.tick() * m.depth, lo, hi);
    const int64_t start = std::clamp<int64_t>(m.offset, static_cast<int64_t>(lo), static_cast<int64_t>(hi));
    m.offsetStep = static_cast<int32_t>((static_cast<int64_t>(target) - start) / kFrameSize);
    p = start;
    step = m.offsetStep;
  }
  // Whether no read or write of this frame wraps around the buffer.
  bool inside() const noexcept {
    const int64_t last = p + int64_t(kFrameSize - 1) * step;
    const int64_t most = std::max(p, last) >> 16, least = std::min(p, last) >> 16;
    return readIndex - most - 2 >= 0 && readIndex + kFrameSize - least < mask && writeIndex + kFrameSize <= mask;
  }
  template <bool Wraps>
  float at(int32_t i) const noexcept {
    return buffer[Wraps ? i & mask : i];
  }
  template <bool Wraps>
  float tick(float x) noexcept {
    const int32_t i = readIndex - static_cast<int32_t>(p >> 16);
    const float t = static_cast<float>(p & 0xFFFF) * (1.0f / 65536.0f);
    const float y = ::catmullRom(at<Wraps>(i + 1), at<Wraps>(i), at<Wraps>(i - 1), at<Wraps>(i - 2), t) - feedback * x;
    buffer[writeIndex] = x + feedback * y;
    writeIndex = Wraps ? (writeIndex + 1) & mask : writeIndex + 1;
    readIndex = Wraps ? (readIndex + 1) & mask : readIndex + 1;
    p += step;
    return y;
  }
  // Whether the next n samples (inside the buffer) share the whole part of their delay
  // and read nothing the others write: their reads span i0 - 2 .. i0 + n, their writes
  // writeIndex .. writeIndex + n - 1, and a read of a sample written earlier in the run
  // would see it one by one but not in lanes.
  bool runsInLanes(int n) const noexcept {
    const auto whole = static_cast<int32_t>(p >> 16);
    if (whole != static_cast<int32_t>((p + (n - 1) * step) >> 16)) return false;
    const int32_t i0 = readIndex - whole;
    return i0 + n < writeIndex || i0 > writeIndex + n;
  }
  // W samples in lanes (runsInLanes(W) holds).
  template <int W>
  REVERB_INLINE void lanes(float* dst, const float* src) noexcept {
    using L = Lanes<W>;
    const float* b = buffer + (readIndex - static_cast<int32_t>(p >> 16));
    const typename L::V t = L::fractions16(p, step);
    const typename L::V r = L::catmullRom(L::load(b + 1), L::load(b), L::load(b - 1), L::load(b - 2), t);
    const typename L::V x = L::load(src);
    const typename L::V y = r - feedback * x;
    L::store(dst, y);
    L::store(buffer + writeIndex, x + feedback * y);
    writeIndex += W;
    readIndex += W;
    p += W * step;
  }
  // W samples inside the buffer, in lanes where they can be.
  template <int W>
  REVERB_INLINE void group(float* dst, const float* src) noexcept {
    if (runsInLanes(W)) {
      lanes<W>(dst, src);
      return;
    }
    for (int k = 0; k < W; ++k) dst[k] = tick<false>(src[k]);
  }
  void finish() noexcept {
    line.readIndex = readIndex & mask;
    line.writeIndex = writeIndex & mask;
    line.offset = static_cast<int32_t>(p);
  }
};

// Two lines' modulated all-pass frames in one loop (their steps overlap), begun as a and b.
template <int W>
REVERB_INLINE void modulatedPair(ModulatedFrame& a, float* dst1, const float* src1, ModulatedFrame& b, float* dst2,
                                 const float* src2) noexcept {
  if (a.inside() && b.inside()) {
    if (a.runsInLanes(kFrameSize) && b.runsInLanes(kFrameSize)) {
      REVERB_EACH_GROUP
      for (int k = 0; k < kFrameSize; k += W) {
        a.lanes<W>(dst1 + k, src1 + k);
        b.lanes<W>(dst2 + k, src2 + k);
      }
    } else {
      REVERB_EACH_GROUP
      for (int k = 0; k < kFrameSize; k += W) {
        a.group<W>(dst1 + k, src1 + k);
        b.group<W>(dst2 + k, src2 + k);
      }
    }
  } else {
    for (int k = 0; k < kFrameSize; ++k) {
      dst1[k] = a.tick<true>(src1[k]);
      dst2[k] = b.tick<true>(src2[k]);
    }
  }
  a.finish();
  b.finish();
}
template <int W>
REVERB_INLINE void modulatedPair(ModulatedDelay& m1, float* dst1, const float* src1, ModulatedDelay& m2,
                                 float* dst2, const float* src2) noexcept {
  ModulatedFrame a(m1), b(m2);
  modulatedPair<W>(a, dst1, src1, b, dst2, src2);
}

}  // namespace reverb_lanes

#pragma GCC diagnostic pop
