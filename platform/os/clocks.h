#pragma once
// Monotonic clocks in place of the Windows performance counter and tick count.

#include <cstdint>

namespace os {

// Nanoseconds of the monotonic clock (the high-resolution counter); its frequency is 1e9.
uint64_t monotonicNanoseconds();
// Milliseconds since an arbitrary start, kept to 32 bits so that it wraps after
// 2^32 ms like the Windows tick count.
uint32_t tickCountMs();

}  // namespace os
