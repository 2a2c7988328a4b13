/*
 * Splits the monotonic clock into seconds, milliseconds and microseconds and measures from the
 * parts saved by start(), which has to run before elapsed() because start parts of 0 would give
 * the raw clock reading.
 */
#include "shell/support/high_res_time.h"

#include "platform/os/clocks.h"

void HighResTime::update() {
  double t = static_cast<double>(os::monotonicNanoseconds()) * 1e-9;
  seconds = static_cast<int32_t>(static_cast<int64_t>(t));
  milliseconds = static_cast<int32_t>((t - seconds) * 1000);
  microseconds = static_cast<int32_t>((t - seconds - milliseconds * 0.001) * 1000000);
}

void HighResTime::start() {
  update();
  startSeconds = seconds;
  startMilliseconds = milliseconds;
  startMicroseconds = microseconds;
}

// The difference replaces the current parts, so a second call without update() in between would
// subtract the start twice.
int32_t HighResTime::subtractStart(int32_t* ms, int32_t* us) {
  int32_t s = seconds - startSeconds;
  int32_t m = milliseconds - startMilliseconds;
  int32_t u = microseconds - startMicroseconds;
  // Borrows from the next larger part: 5 s 2 ms 100 us minus 3 s 2 ms 300 us gives u = -200, then
  // 800 with m = -1, then 999 with s = 1.
  if (u < 0) {
    u += 1000;
    m -= 1;
  }
  if (m < 0) {
    m += 1000;
    s -= 1;
  }
  seconds = s;
  milliseconds = m;
  microseconds = u;
  if (ms) *ms = m;
  if (us) *us = u;
  return s;
}

int32_t HighResTime::elapsed(int32_t* ms, int32_t* us) {
  update();
  return subtractStart(ms, us);
}

int HighResTime::elapsedMilliseconds() {
  int32_t ms = 0, us = 0;
  int32_t s = elapsed(&ms, &us);
  return s * 1000 + ms + static_cast<int>(us * 0.001 + 0.5);
}

double tickSeconds() { return os::tickCountMs() * 0.001; }

double secondsSince(double start) {
  double d = tickSeconds() - start;
  if (d < 0) d += 4294967.296;
  return d;
}

// The cast keeps the low 32 bits, so the count wraps about every 4.29 s.
bool readPerformanceCounter(uint32_t* out, uint32_t offset) {
  if (!out) return false;
  *out = offset + static_cast<uint32_t>(os::monotonicNanoseconds());
  return true;
}
