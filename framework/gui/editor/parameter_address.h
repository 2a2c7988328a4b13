#pragma once
// Names one parameter of one effect (or other parameter owner) inside a plug-in: the
// setup and core look parameters up by it, carers and widgets bind to it, and its
// ordering keys the model's maps.

#include <juce_core/juce_core.h>

#include "text/separated_values.h"

namespace rk {

struct ParameterAddress {
  juce::int32 effectHandle = 0;
  juce::String parameterName;

  ParameterAddress() = default;
  ParameterAddress(int handle, const juce::String& name) : effectHandle(handle), parameterName(name) {}
  explicit ParameterAddress(const juce::String& name) : parameterName(name) {}

  // The shared empty address {0, ""}; an empty name counts as no address.
  static const ParameterAddress& none();

  bool operator<(const ParameterAddress& other) const;
  bool operator==(const ParameterAddress& other) const;

  ParameterAddress withNameSuffix(const juce::String& suffix) const;
  ParameterAddress withName(const juce::String& name) const;

  // Two tokens: the handle as decimal text, then the name.
  SeparatedValues toSeparatedValues(juce::juce_wchar separator) const;
  // Reads the tokens at index and index + 1; false when the list is shorter.
  bool fromSeparatedValues(const SeparatedValues& values, int index);
};

}  // namespace rk
