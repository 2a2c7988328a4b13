/*
 * Stores control values as 32-bit integers and maps linear controls between that range and their
 * own units. Constructors set default and current value together; later changes go through
 * SetValue, whose result tells the caller whether anything needs updating.
 */
#include "platform/rtas/plugin_controls.h"

#include <algorithm>
#include <cmath>

CPluginControl::CPluginControl(OSType id, const char* names, bool automatable)
    : id_(id), names_(names ? names : ""), automatable_(automatable) {}

std::string CPluginControl::GetFullName() const { return names_.substr(0, names_.find('\n')); }

bool CPluginControl::SetValue(int32_t value) {
  const int32_t next = Constrain(value);
  if (next == value_) return false;
  value_ = next;
  return true;
}

CPluginControl_OnOff::CPluginControl_OnOff(OSType id, const char* names, bool defaultOn, bool automatable)
    : CPluginControl(id, names, automatable) {
  SetDefault(defaultOn ? 1 : 0);
}

// The step count includes both ends: 0 to 10 by 0.5 gives 20 + 1 = 21. A step of zero or less
// gives 0.
CPluginControl_Linear::CPluginControl_Linear(OSType id, const char* names, double minimum, double maximum, double step,
                                             double defaultValue, bool automatable, std::vector<RtasPrefixEntry> prefixes,
                                             int32_t displaySetting)
    : CPluginControl(id, names, automatable),
      minimum_(minimum),
      maximum_(maximum),
      step_(step),
      steps_(step > 0.0 ? static_cast<int32_t>(std::lround((maximum - minimum) / step)) + 1 : 0),
      prefixes_(std::move(prefixes)),
      displaySetting_(displaySetting) {
  SetDefault(ContinuousToValue(defaultValue));
}

double CPluginControl_Linear::ValueToContinuous(int32_t value) const {
  // Shifts the value to 0..4294967295 before scaling, so the lowest integer gives the minimum and
  // 2147483647 the maximum.
  const double unit = (static_cast<double>(value) + 2147483648.0) / 4294967295.0;
  return minimum_ + unit * (maximum_ - minimum_);
}

int32_t CPluginControl_Linear::ContinuousToValue(double x) const {
  const double span = maximum_ - minimum_;
  // Input outside the range is clamped, and an empty or reversed range maps to the lowest integer
  // rather than dividing by zero.
  const double unit = span > 0.0 ? std::clamp((x - minimum_) / span, 0.0, 1.0) : 0.0;
  // Adding 0.5 before floor rounds to nearest: the middle of the range gives -0.5 + 0.5 = 0. A
  // unit of 1 gives 2147483647, which still fits.
  return static_cast<int32_t>(std::floor(unit * 4294967295.0 - 2147483648.0 + 0.5));
}
