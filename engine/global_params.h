#pragma once
// The engine's own 48 global parameters (row 0, column -1), also the table that the
// factory returns for type code 10000.

#include "dsp/effect.h"

constexpr int kGlobalParamCount = 48;
extern const DspParamDesc kGlobalParamTable[kGlobalParamCount];

// Note lengths in whole notes for the LFO sync speeds 0..18.
constexpr int kNoteLengthCount = 19;
extern const float kNoteLengths[kNoteLengthCount];
