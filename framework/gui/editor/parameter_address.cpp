/*
 * Compares, derives and converts parameter addresses, using the handle and the name together as
 * the identity.
 */
#include "framework/gui/editor/parameter_address.h"

namespace rk {

const ParameterAddress& ParameterAddress::none() {
  static const ParameterAddress empty;
  return empty;
}

bool ParameterAddress::operator<(const ParameterAddress& other) const {
  // The handle decides first and the name only breaks ties, so {1, "z"} sorts before {2, "a"}.
  if (effectHandle != other.effectHandle) return effectHandle < other.effectHandle;
  return parameterName < other.parameterName;
}

bool ParameterAddress::operator==(const ParameterAddress& other) const {
  return effectHandle == other.effectHandle && parameterName == other.parameterName;
}

ParameterAddress ParameterAddress::withNameSuffix(const juce::String& suffix) const {
  return {effectHandle, parameterName + suffix};
}

ParameterAddress ParameterAddress::withName(const juce::String& name) const { return {effectHandle, name}; }

SeparatedValues ParameterAddress::toSeparatedValues(juce::juce_wchar separator) const {
  SeparatedValues values(separator);
  values << effectHandle << parameterName;
  return values;
}

bool ParameterAddress::fromSeparatedValues(const SeparatedValues& values, int index) {
  // Checked before anything is assigned, so a failed read leaves the address unchanged. With index
  // 1 the list needs at least 3 tokens.
  if (index < 0 || values.size() < index + 2) return false;
  effectHandle = values[index].getIntValue();
  parameterName = values[index + 1];
  return true;
}

}  // namespace rk
