#pragma once
// The number part of a value display: decimals chosen by magnitude, with optional
// milli (" m") and kilo (" k") scaling. Callers append the unit.

#include <juce_core/juce_core.h>

namespace rk {

juce::String formatValueWithUnit(float value, bool allowKilo, bool allowMilli,
                                 const juce::String& positivePrefix,
                                 const juce::String& negativePrefix);
// One decimal fewer at every step.
juce::String formatValueWithUnitShort(float value, bool allowKilo, bool allowMilli,
                                      const juce::String& positivePrefix,
                                      const juce::String& negativePrefix);

}  // namespace rk
