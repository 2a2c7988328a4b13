#pragma once
// The instruction sets this processor offers beyond the x86-64 baseline (SSE2), asked
// once per process and cached. The program is built for the baseline, so it runs on any
// x86-64; code with a faster kernel for a wider set asks here once, when it is built or
// given its rate, keeps the answer, and keeps its baseline kernel for processors without
// it. Never ask per sample.
//
// Tests run both kernels: while a ForceBaseline lives, every query answers "baseline
// only", so an object made or prepared meanwhile takes its baseline kernel.

namespace cpu {

// AVX2 and FMA, with the operating system saving the wide registers.
bool hasAvx2Fma() noexcept;
// AVX-512 F, BW, DQ and VL, and everything hasAvx2Fma() says.
bool hasAvx512() noexcept;

// Test hook; nests. Not for the audio path: kernels are chosen off it.
class ForceBaseline {
 public:
  ForceBaseline() noexcept;
  ~ForceBaseline();
  ForceBaseline(const ForceBaseline&) = delete;
  ForceBaseline& operator=(const ForceBaseline&) = delete;
};

}  // namespace cpu
