#pragma once
// 2x and 4x oversampling: polynomial interpolators up, polyphase IIR half-band decimators
// down, and a dry path with the same latency for frames that skip the oversampled stage.

#include <cstdint>

#include "dsp/frame.h"

// 2:1 decimation of 2 x count samples into count. Each state is 6 floats: the branch-A
// all-pass states, the branch-B states and the last branch-B output.
void halfbandDecimate3(float* state, float* dst, const float* src, int count) noexcept;
void halfbandDecimate4(float* state, float* dst, const float* src, int count) noexcept;
void halfbandDecimate5(float* state, float* dst, const float* src, int count) noexcept;
// Zeroes one half-band state (6 floats).
void clearHistory3(float* h) noexcept;

// 2 x count outputs by 4-point half-sample interpolation; lags the input by one sample.
void upsample2x(float* upHistory, float* out, const float* in, int count) noexcept;
// 16 inputs to 64 by linear interpolation from `last` (which becomes in[15]).
void upsample4xLinear(float& last, float* out, const float* in) noexcept;

struct Decimator2x {
  float scratch[32] = {};
  float stage1[6];
  float stage2[6];

  Decimator2x() noexcept { reset(); }
  void reset() noexcept;
  // 64 samples to 16 (two half-band stages).
  void process(float* dst, const float* src) noexcept;
  // process() of two decimators (say left and right) in one loop; the same results.
  static void processPair(Decimator2x& d0, float* dst0, const float* src0, Decimator2x& d1, float* dst1,
                          const float* src1) noexcept;
  // 32 samples to 16.
  void filter(float* dst, const float* src) noexcept;
  // filter() of two decimators (say left and right) in one loop; the same results.
  static void filterPair(Decimator2x& d0, float* dst0, const float* src0, Decimator2x& d1, float* dst1,
                         const float* src1) noexcept;
  // 16 samples to 8.
  void downsampleHalf(float* dst, const float* src) noexcept;
  AlignedBlock16& process(AlignedBlock16& dst, const float* src) noexcept {
    process(dst.data, src);
    return dst;
  }
  AlignedBlock16& filter(AlignedBlock16& dst, const float* src) noexcept {
    filter(dst.data, src);
    return dst;
  }
  void downsampleHalf(float* dst, const AlignedBlock16& src) noexcept { downsampleHalf(dst, src.data); }
};

struct Oversampler {
  float upHistory[3] = {0.0f, 0.0f, 0.0f};
  Decimator2x decimator;
  int32_t latency = 4;  // 3 or 4: the latency of the path the owner runs
  float latencyRing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float bypassHistory[4] = {0.0f, 0.0f, 0.0f, 0.0f};

  void reset() noexcept;
  // 16 inputs to 64 Catmull-Rom points; lags the input by two samples.
  void upsample4x(float* out, const float* in) noexcept;
  void upsample4x(float* out, const AlignedBlock16& in) noexcept { upsample4x(out, in.data); }
  // The dry path: `in` delayed by `latency`; clears the oversampled path's state so that
  // switching it back on starts from silence.
  void processBypassed(float* out, const float* in) noexcept;
  AlignedBlock16& processBypassed(AlignedBlock16& out, const AlignedBlock16& in) noexcept {
    processBypassed(out.data, in.data);
    return out;
  }
  // latency clamped to what the four-entry ring and history can hold
  int32_t effectiveLatency() const noexcept { return latency < 0 ? 0 : (latency > 4 ? 4 : latency); }
};

// Delays a frame in place by the oversampler's latency through its four-entry ring.
void interpolate4(Oversampler& os, float* frame) noexcept;
inline AlignedBlock16& interpolate4(Oversampler& os, AlignedBlock16& frame) noexcept {
  interpolate4(os, frame.data);
  return frame;
}
