/*
 * Holds one counter that starts at zero and outlives each call.
 */
#include "platform/aax/live_objects.h"

std::atomic<int>& aaxLiveObjects() {
  static std::atomic<int> count{0};
  return count;
}
