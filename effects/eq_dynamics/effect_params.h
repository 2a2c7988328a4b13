#pragma once
// The parameter entry points shared by the equaliser and filter effects: the normalised
// entry converts through the row and calls the native entry; the native entry clamps
// through the row, returns the normalised value and applies unless told not to. An
// index outside the table changes nothing and returns 0.

#include <cmath>
#include <cstdint>

#include "dsp/effect.h"

struct ClampedParam {
  bool valid = false;  // false: index outside the table
  float normalised = 0.0f;
  float value = 0.0f;  // the clamped native value
};

inline ClampedParam clampParam(const DspParamDesc* table, int32_t rows, int32_t index, float native) {
  ClampedParam p;
  if (index < 0 || index >= rows) return p;
  if (std::isnan(native)) native = table[index].min;  // a NaN would pass every clamp
  p.valid = true;
  p.value = native;
  p.normalised = DspParamDesc::clampToNormalised(table[index], p.value);
  return p;
}

// A choice row's clamped value as an integer, by truncation.
inline int32_t choiceOf(float clamped) { return static_cast<int32_t>(clamped); }

inline float dbToGain(float dB) { return std::pow(10.0f, dB / 20.0f); }

// The info record of an effect of this family (the flag byte is always 0).
inline int32_t fillInfo(DspEffectInfo* info, const DspParamDesc* table, int32_t rows, int32_t group,
                        int32_t latency) {
  info->params = table;
  info->paramCount = rows;
  info->group = group;
  info->stereoCapable = 0;
  info->latency = latency;
  return 1;
}
