/*
 * Holds the constant data behind the engine's global parameters: a descriptor row for each, with
 * its scale, range, default, label and unit, and the note lengths for the synced LFO speeds. A
 * row's position is its parameter number, so the order has to follow dsp_global::Row.
 */
#include "engine/global_params.h"

// Five rows for one LFO, in the order of its five enum entries. #n puts the number into the label,
// so LFO_ROWS(2) yields "LFO2 Speed".
#define LFO_ROWS(n)                                            \
  {kScaleChoice, 0, 3, 0, "LFO" #n " Waveform", nullptr},      \
      {kScaleLog, 0.1f, 10, 1, "LFO" #n " Speed", "Hz"},       \
      {kScaleChoice, 0, 18, 0, "LFO" #n " Sync Speed", nullptr}, \
      {kScaleChoice, 0, 1, 0, "LFO" #n " Sync", nullptr},      \
      {kScaleLinear, 0, 100, 25, "LFO" #n " Depth", "%"}

const DspParamDesc kGlobalParamTable[] = {
    {kScaleLinear, -24, 24, 0, "In Level", "dB"},
    {kScaleChoice, 0, 1, 0, "Gate on/off", nullptr},
    {kScaleLinear, -80, 0, -60, "Gate Thresh", "dB"},
    {kScaleLinearOff, -40, 12, 0, "Out Level", "dB"},
    {kScaleLinear, -9, 9, 0, "Low", "dB"},
    {kScaleLinear, -9, 9, 0, "High", "dB"},
    {kScaleLinear, -1, 1, 0, "Reverb offs", nullptr},
    {kScaleLinear, -1, 1, 0, "Delay offs", nullptr},
    {kScaleChoice, 0, 1, 1, "High/Low Level", nullptr},
    {kScaleChoice, 0, 2, 0, "Mono/Stereo", nullptr},
    {kScaleLinearOff, -36, 12, 0, "In Rail Level", "dB"},
    {kScaleLinearOff, -40, 0, -1000, "Aux1 Send Amount", "dB"},
    {kScaleChoice, 0, 1, 0, "In Phase", nullptr},
    {kScaleChoice, 0, 1, 0, "Aux1 Phase", nullptr},
    {kScaleLinearOff, -40, 0, -1000, "Aux2 Send Amount", "dB"},
    {kScaleChoice, 0, 1, 0, "Aux2 Phase", nullptr},
    {kScaleLinearOff, -40, 0, -1000, "Aux1 --> Aux2 Send Amount", "dB"},
    LFO_ROWS(1),
    LFO_ROWS(2),
    LFO_ROWS(3),
    LFO_ROWS(4),
    {kScaleChoice, 0, 1, 0, "In Mute", nullptr},
    {kScaleChoice, 0, 1, 0, "Aux1 Mute", nullptr},
    {kScaleChoice, 0, 1, 0, "Aux2 Mute", nullptr},
    {kScaleChoice, 0, 1, 0, "In Solo", nullptr},
    {kScaleChoice, 0, 1, 0, "Aux1 Solo", nullptr},
    {kScaleChoice, 0, 1, 0, "Aux2 Solo", nullptr},
    {kScaleLinear, -50, 50, 0, "In Pan", nullptr},
    {kScaleLinearOff, -36, 12, 0, "Aux1 Level", "dB"},
    {kScaleLinear, -50, 50, 0, "Aux1 Pan", nullptr},
    {kScaleLinearOff, -36, 12, 0, "Aux2 Level", "dB"},
    {kScaleLinear, -50, 50, 0, "Aux2 Pan", nullptr},
};
// 17 rows, 4 x 5 LFO rows and 11 more make 48. This catches a missing or extra row, but not two
// rows that changed places.
static_assert(dspRowCountIs(kGlobalParamTable, kGlobalParamCount));

// Indexed by an LFO's Sync Speed, whose range 0 to 18 needs 19 entries. The list is not sorted:
// 0.333333 at index 6 comes before 0.375 at index 7.
const float kNoteLengths[kNoteLengthCount] = {
    4, 3, 2, 1, 0.75f, 0.5f, 0.333333f, 0.375f, 0.25f, 0.166667f,
    0.1875f, 0.125f, 0.083333f, 0.09375f, 0.0625f, 0.041667f, 0.046875f, 0.03125f, 0.020833f};
