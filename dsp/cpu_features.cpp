#include "dsp/cpu_features.h"

#include <atomic>

namespace cpu {
namespace {

struct Found {
  bool avx2Fma = false;
  bool avx512 = false;
};

// The compiler's CPU query also checks that the operating system saves the wider
// registers, so an answer of yes is safe to act on.
Found ask() noexcept {
  Found f;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  f.avx2Fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  f.avx512 = f.avx2Fma && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#endif
  return f;
}

const Found& found() noexcept {
  static const Found f = ask();
  return f;
}

std::atomic<int> forced{0};

}  // namespace

bool hasAvx2Fma() noexcept { return forced.load(std::memory_order_relaxed) == 0 && found().avx2Fma; }

bool hasAvx512() noexcept { return forced.load(std::memory_order_relaxed) == 0 && found().avx512; }

ForceBaseline::ForceBaseline() noexcept { forced.fetch_add(1, std::memory_order_relaxed); }

ForceBaseline::~ForceBaseline() { forced.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace cpu
