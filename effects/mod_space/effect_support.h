#pragma once
// What the delay, echo and convolution effects share about the engine interface: their
// creator functions, the info record and the parameter prologue.

#include <cmath>
#include <cstdint>
#include <new>

#include "dsp/effect.h"

// None when the effect (or a buffer its constructor allocates) cannot be allocated.
template <class T, class... Args>
DspEffect* createEffectOrNull(Args... args) {
  try {
    return new T(args...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

inline int32_t fillEffectInfo(DspEffectInfo* info, const DspParamDesc* table, int32_t rows, int32_t group,
                              uint8_t stereo, int32_t weightAdd) {
  info->params = table;
  info->paramCount = rows;
  info->group = group;
  info->stereoCapable = stereo;
  info->latency = 0;
  info->weight += weightAdd;
  return 1;
}

// Slot 4: the native value of a normalised one (NaN counts as 0), applied through slot 5.
inline float setNormalisedThroughNative(DspEffect& fx, const DspParamDesc* table, int32_t rows, int32_t index,
                                        float normalised, int32_t convertOnly) {
  return dspStandardSetNormalised(fx, table, rows, index, std::isnan(normalised) ? 0.0f : normalised,
                                  convertOnly);
}

// Slot 5's prologue: false for an index outside the table; else v is the clamped native
// value (NaN counts as the row's minimum) and p its normalised position.
inline bool clampParameter(const DspParamDesc* table, int32_t rows, int32_t index, float native, float& v,
                           float& p) {
  if (index < 0 || index >= rows) return false;
  v = std::isnan(native) ? table[index].min : native;
  p = DspParamDesc::clampToNormalised(table[index], v);
  return true;
}
