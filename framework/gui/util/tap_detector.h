#pragma once
// Turns repeated taps into a rate: the average interval of the last few taps, its
// frequency and tempo. Taps and readings may come from different threads.

#include <juce_core/juce_core.h>

namespace rk {

class TapDetector {
 public:
  // Wall-clock milliseconds; tests pass their own clock.
  using Clock = juce::int64 (*)();

  explicit TapDetector(Clock clock = &juce::Time::currentTimeMillis);
  TapDetector(const TapDetector&) = delete;
  TapDetector& operator=(const TapDetector&) = delete;

  // Counts below 2 are ignored; kept taps are not trimmed until the next tap.
  void setRequiredTaps(int count);
  void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
  void reset();
  // A tap in the same millisecond as the previous one is ignored: a zero interval has no
  // rate. A clock that went back starts a new sequence.
  void tap();

  bool isReady() const;
  float getIntervalSeconds() const;  // 0 when not ready
  float getFrequency() const;        // 0 when not ready
  float getBpm() const { return getFrequency() * 60.0f; }

 private:
  // Number of taps and the span from the oldest to the newest, read under the lock.
  void span(int& count, juce::int64& first, juce::int64& last) const;

  Clock clock_;
  int requiredTaps_ = 3;
  int timeoutMs_ = 3000;
  juce::CriticalSection lock_;
  juce::Array<juce::int64> taps_;
};

}  // namespace rk
