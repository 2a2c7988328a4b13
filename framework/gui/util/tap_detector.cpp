/*
 * Derives a tempo from the times of repeated taps. Each tap is stamped by the supplied clock and
 * kept in a list trimmed to the newest required number, and interval and frequency stay 0 until
 * that number is reached. The list is shared under a lock.
 */
#include "framework/gui/util/tap_detector.h"

namespace rk {

TapDetector::TapDetector(Clock clock) : clock_(clock) {}

void TapDetector::setRequiredTaps(int count) {
  if (count < 2) return;
  requiredTaps_ = count;
  const juce::ScopedLock sl(lock_);
  // One spare place, because tap() adds the new time before it trims the oldest.
  taps_.ensureStorageAllocated(count + 1);
}

void TapDetector::reset() {
  const juce::ScopedLock sl(lock_);
  taps_.clearQuick();
}

void TapDetector::tap() {
  const juce::int64 t = clock_();
  const juce::ScopedLock sl(lock_);
  bool hadTaps = !taps_.isEmpty();
  if (hadTaps) {
    const juce::int64 sinceLast = t - taps_.getLast();
    // A second tap in the same clock tick is ignored, as it would add a zero interval.
    if (sinceLast == 0) return;
    // A long pause or a clock that ran backwards starts a new series with this tap as its first.
    // reset() takes the lock again, which JUCE's re-entrant critical section allows.
    if (sinceLast > timeoutMs_ || sinceLast < 0) {
      reset();
      hadTaps = false;
    }
  }
  taps_.add(t);
  if (hadTaps && taps_.size() > requiredTaps_) taps_.removeRange(0, taps_.size() - requiredTaps_);
}

bool TapDetector::isReady() const {
  const juce::ScopedLock sl(lock_);
  return taps_.size() == requiredTaps_;
}

// Copies count and both ends under one lock, so the results come from a single state of the list.
void TapDetector::span(int& count, juce::int64& first, juce::int64& last) const {
  const juce::ScopedLock sl(lock_);
  count = taps_.size();
  first = count > 0 ? taps_.getFirst() : 0;
  last = count > 0 ? taps_.getLast() : 0;
}

float TapDetector::getIntervalSeconds() const {
  int n;
  juce::int64 first, last;
  span(n, first, last);
  if (n != requiredTaps_ || n < 2) return 0.0f;
  // Four taps at 0, 500, 1000 and 1500 ms span three intervals: 1500 / 3 / 1000 = 0.5 seconds.
  return static_cast<float>(last - first) / static_cast<float>(n - 1) / 1000.0f;
}

float TapDetector::getFrequency() const {
  int n;
  juce::int64 first, last;
  span(n, first, last);
  if (n != requiredTaps_ || n < 2 || last == first) return 0.0f;
  return static_cast<float>(n - 1) * 1000.0f / static_cast<float>(last - first);
}

}  // namespace rk
