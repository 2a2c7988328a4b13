#pragma once
// Two recursive sections over their frames in one loop: the two per-sample feedback
// chains are independent, so they overlap instead of running one after the other. Each
// section works on a local copy (a store to a frame could alias its state) and does
// exactly what its own frame loop does, so the result is the same.
//
// Works on any section type with tick() (Biquad, OnePole, ...); the two may differ.

#include "dsp/channel_pair.h"
#include "dsp/frame.h"

template <class A, class B>
inline void sectionFramePair(A& a, float* outA, const float* inA, B& b, float* outB, const float* inB) noexcept {
  A sa = a;
  B sb = b;
  channel_pair::run(outA, inA, outB, inB, kFrameSize, [&sa](float x) { return sa.tick(x); },
                    [&sb](float x) { return sb.tick(x); });
  a = sa;
  b = sb;
}
