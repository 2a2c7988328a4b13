/*
 * Serves both readings from the steady clock, so setting the wall clock does not move them.
 */
#include "platform/os/clocks.h"

#include <chrono>

namespace os {

uint64_t monotonicNanoseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Division drops part milliseconds, then the cast keeps the low 32 bits: 4294967297 ms gives 1.
uint32_t tickCountMs() { return static_cast<uint32_t>(monotonicNanoseconds() / 1000000u); }

}  // namespace os
