#pragma once
// Two filters of one kind over two frames in one loop, on local copies of their state:
// two independent recursions overlap instead of running one after the other, and each
// sees the operations it has alone. Works on any section with tick(); in place allowed.

#include "dsp/frame.h"

template <typename Filter>
inline void processSectionPair(Filter& f1, float* out1, const float* in1, Filter& f2, float* out2,
                               const float* in2) noexcept {
  Filter a = f1, b = f2;
  for (int i = 0; i < kFrameSize; ++i) {
    out1[i] = a.tick(in1[i]);
    out2[i] = b.tick(in2[i]);
  }
  f1 = a;
  f2 = b;
}
