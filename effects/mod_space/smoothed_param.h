#pragma once
// The smoothed gain record of the modulation and delay effects: the toolbox's
// frame-rate glide (set stores value and target; step moves 4 % per frame).

#include "dsp/control_rate.h"

using SmoothedParam = SmoothedGain;
