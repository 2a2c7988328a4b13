/*
 * Turns a High setting into a corner frequency by linear interpolation between neighbouring table
 * steps.
 */
#include "effects/mod_space/rmx_tone.h"

const float kRmxToneCornerHz[kRmxToneSteps] = {1000, 1500, 2000, 3500, 5000, 6500, 8000, 10000, 15000, 18000};

float rmxToneCornerHz(float high) noexcept {
  float x = high + 9.0f;
  // The negated test also sends NaN to 0, ahead of the integer cast.
  if (!(x > 0.0f)) x = 0.0f;
  const int i = static_cast<int>(x);
  if (i >= kRmxToneSteps - 1) return kRmxToneCornerHz[kRmxToneSteps - 1];
  return kRmxToneCornerHz[i] + (x - static_cast<float>(i)) * (kRmxToneCornerHz[i + 1] - kRmxToneCornerHz[i]);
}
