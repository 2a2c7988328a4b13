#pragma once
// The effect factory by numeric type code, and parameter conversions by type code, as the
// registry's rows (engine/effect_registry.h) say.

#include "dsp/effect.h"
#include "engine/effect_registry.h"

constexpr float kNoParamTable = -1000.0f;

// A new effect of the code's class, or null for a code the factory does not know.
DspEffect* dspCreateEffect(int typeCode);
// The code's static descriptor table, or null.
const DspParamDesc* dspParamTable(int typeCode);
// Rows of that table (0 when there is none).
int dspParamCount(int typeCode);
// Conversions through row index of the code's table; -1000 when the code has no table,
// 0 when the index is not a row of it.
float dspParamNativeToNormalised(int typeCode, int index, float native);
float dspParamNormalisedToNative(int typeCode, int index, float normalised);

// Every type code the factory creates, in ascending order.
int dspTypeCodes(const int** codes);
