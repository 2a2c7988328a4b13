// The cached instruction-set query against the compiler's own, and the test hook that
// forces the baseline answer (nested, and lifted again when the last one ends).

#include <gtest/gtest.h>

#include "dsp/cpu_features.h"

namespace {

#if defined(__x86_64__)
bool compilerSays(bool avx512) {
  bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx512)
    yes = yes && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  return yes;
}

TEST(CpuFeatures, answersAsTheProcessorSaysAndAgainAfterForcingTheBaseline) {
  EXPECT_EQ(cpu::hasAvx2Fma(), compilerSays(false));
  EXPECT_EQ(cpu::hasAvx512(), compilerSays(true));
  {
    cpu::ForceBaseline outer;
    {
      cpu::ForceBaseline inner;
      EXPECT_FALSE(cpu::hasAvx2Fma());
      EXPECT_FALSE(cpu::hasAvx512());
    }
    EXPECT_FALSE(cpu::hasAvx2Fma()) << "the outer hook still holds";
    EXPECT_FALSE(cpu::hasAvx512());
  }
  EXPECT_EQ(cpu::hasAvx2Fma(), compilerSays(false));
  EXPECT_EQ(cpu::hasAvx512(), compilerSays(true));
}
#endif

}  // namespace
