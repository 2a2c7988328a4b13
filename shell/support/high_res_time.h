#pragma once
// Elapsed-time measurement on the monotonic clock, in the support library's split form
// (seconds, milliseconds, microseconds), and the 32-bit tick count with its wrap rule.

#include <cstdint>

struct HighResTime {
  int32_t startSeconds = 0, startMilliseconds = 0, startMicroseconds = 0;
  int32_t seconds = 0, milliseconds = 0, microseconds = 0;

  void update();  // reads the clock into the current parts
  void start();   // update, then current parts become the start
  // update, then the difference to the start with borrowing; answers the seconds.
  int32_t elapsed(int32_t* milliseconds = nullptr, int32_t* microseconds = nullptr);
  int elapsedMilliseconds();
  // The subtraction step alone, on the parts as they stand.
  int32_t subtractStart(int32_t* milliseconds = nullptr, int32_t* microseconds = nullptr);
};

double tickSeconds();
// tickSeconds() - start, plus 4294967.296 when negative (the tick count wrapped).
double secondsSince(double start);
bool readPerformanceCounter(uint32_t* out, uint32_t offset);
