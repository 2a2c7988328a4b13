#pragma once
// Two channels' per-sample recursions in one loop: each channel alone is a chain of
// dependent operations, and run side by side the two chains overlap, where one channel
// after the other would wait on each. The results are those of one channel at a time.

namespace channel_pair {

// out0[i] = step0(in0[i]) and out1[i] = step1(in1[i]) for i < count, interleaved (in place
// allowed). The steps
// should hold their state in locals: a store to a buffer could otherwise alias it.
template <class Step0, class Step1>
inline void run(float* out0, const float* in0, float* out1, const float* in1, int count, Step0&& step0,
                Step1&& step1) noexcept {
  for (int i = 0; i < count; ++i) {
    const float y0 = step0(in0[i]);
    const float y1 = step1(in1[i]);
    out0[i] = y0;
    out1[i] = y1;
  }
}
template <class Step0, class Step1>
inline void run(float* x0, float* x1, int count, Step0&& step0, Step1&& step1) noexcept {
  run(x0, x0, x1, x1, count, step0, step1);
}

// A section with tick() (OnePole, Biquad, ...) over two channels' buffers.
template <class Section>
inline void tick(Section& s0, float* x0, Section& s1, float* x1, int count) noexcept {
  Section t0 = s0, t1 = s1;
  run(x0, x1, count, [&t0](float x) { return t0.tick(x); }, [&t1](float x) { return t1.tick(x); });
  s0 = t0;
  s1 = t1;
}

}  // namespace channel_pair
