#pragma once
// The library's controls. Every control holds a 32-bit signed value: an on/off control
// 0 or 1, a linear control the whole integer range over its value range. Names with a
// line feed give the full name first and the short names after it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtas/rtas_types.h"

class CPluginControl {
 public:
  CPluginControl(OSType id, const char* names, bool automatable);
  virtual ~CPluginControl() = default;

  OSType GetID() const { return id_; }
  const std::string& GetNames() const { return names_; }
  // The full name (the text up to the first line feed).
  std::string GetFullName() const;
  bool IsAutomatable() const { return automatable_; }
  int32_t GetValue() const { return value_; }
  int32_t GetDefaultValue() const { return default_; }
  // Stores the value in the control's range; true when it changed.
  bool SetValue(int32_t value);
  virtual int32_t GetNumSteps() const = 0;

 protected:
  virtual int32_t Constrain(int32_t value) const { return value; }
  void SetDefault(int32_t value) {
    default_ = value;
    value_ = value;
  }

 private:
  OSType id_;
  std::string names_;
  bool automatable_;
  int32_t value_ = 0;
  int32_t default_ = 0;
};

class CPluginControl_OnOff : public CPluginControl {
 public:
  CPluginControl_OnOff(OSType id, const char* names, bool defaultOn, bool automatable = false);
  int32_t GetNumSteps() const override { return 2; }
  bool IsOn() const { return GetValue() != 0; }

 protected:
  int32_t Constrain(int32_t value) const override { return value != 0 ? 1 : 0; }
};

// One entry of a metric-prefix table: the factor and the prefix shown for it.
struct RtasPrefixEntry {
  double factor;
  const char* prefix;
};

class CPluginControl_Linear : public CPluginControl {
 public:
  CPluginControl_Linear(OSType id, const char* names, double minimum, double maximum, double step, double defaultValue,
                        bool automatable, std::vector<RtasPrefixEntry> prefixes = {}, int32_t displaySetting = 0);
  int32_t GetNumSteps() const override { return steps_; }
  double GetMinimum() const { return minimum_; }
  double GetMaximum() const { return maximum_; }
  double GetStep() const { return step_; }
  const std::vector<RtasPrefixEntry>& GetPrefixes() const { return prefixes_; }
  int32_t GetDisplaySetting() const { return displaySetting_; }
  // The continuous value a control value stands for, and back.
  double ValueToContinuous(int32_t value) const;
  int32_t ContinuousToValue(double x) const;

 private:
  double minimum_, maximum_, step_;
  int32_t steps_;
  std::vector<RtasPrefixEntry> prefixes_;
  int32_t displaySetting_;
};
