#pragma once
// Parameters of an effect: a normalized value with its default, steps, type, taper and
// display, and the gestures posted to the host's automation; the manager that owns an
// effect's parameters in the order they were added.

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/controller.h"

enum AaxParameterType : int32_t { kAaxParameterDiscrete = 0, kAaxParameterContinuous = 1 };

class AAX_IParameter {
 public:
  AAX_IParameter(const char* id, const char* name, double normalizedDefault, bool automatable)
      : id_(id ? id : ""), name_(name ? name : ""), default_(normalizedDefault), value_(normalizedDefault),
        automatable_(automatable) {}
  virtual ~AAX_IParameter() = default;

  const std::string& Identifier() const { return id_; }
  const std::string& Name() const { return name_; }
  bool Automatable() const { return automatable_; }
  void SetNumberOfSteps(uint32_t steps) { steps_ = steps; }
  uint32_t GetNumberOfSteps() const { return steps_; }
  void SetType(int32_t type) { type_ = type; }
  int32_t GetType() const { return type_; }
  double GetNormalizedDefault() const { return default_; }
  // Read by the render thread while the host's thread updates it: one atomic word.
  double GetNormalizedValue() const { return value_.load(std::memory_order_relaxed); }
  // The host's update: the stored value.
  void UpdateNormalizedValue(double value) { value_.store(value, std::memory_order_relaxed); }
  // A change from the plug-in: posted to the host's automation, or taken at once
  // without one.
  void SetNormalizedValue(double value);
  void Touch();
  void Release();
  void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) { automation_ = delegate; }
  // The text the display shows for a normalized value.
  virtual std::string ValueString(double normalized) const = 0;

 private:
  std::string id_, name_;
  double default_;
  std::atomic<double> value_;
  bool automatable_;
  uint32_t steps_ = 0;
  int32_t type_ = kAaxParameterContinuous;
  AAX_IAutomationDelegate* automation_ = nullptr;
};

template <typename T>
class AAX_CBinaryTaperDelegate {
 public:
  T NormalizedToReal(double n) const { return n >= 0.5; }
  double RealToNormalized(T v) const { return v ? 1.0 : 0.0; }
};

template <typename T>
class AAX_CBinaryDisplayDelegate {
 public:
  AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : false_(falseText), true_(trueText) {}
  std::string ValueToString(T v) const { return v ? true_ : false_; }

 private:
  std::string false_, true_;
};

template <typename T, int32_t RealPrecision>
class AAX_CLinearTaperDelegate {
 public:
  AAX_CLinearTaperDelegate(T minimum, T maximum) : min_(minimum), max_(maximum) {}
  T NormalizedToReal(double n) const {
    T v = static_cast<T>(min_ + n * (max_ - min_));
    if (RealPrecision > 0) {
      const double scale = std::pow(10.0, RealPrecision);
      v = static_cast<T>(std::round(v * scale) / scale);
    }
    return v;
  }
  double RealToNormalized(T v) const { return max_ == min_ ? 0.0 : (static_cast<double>(v) - min_) / (max_ - min_); }

 private:
  T min_, max_;
};

template <typename T, int32_t Precision, int32_t SpaceAfter>
class AAX_CNumberDisplayDelegate {
 public:
  std::string ValueToString(T v) const {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f%*s", static_cast<int>(Precision), static_cast<double>(v),
                  static_cast<int>(SpaceAfter), "");
    return text;
  }
};

template <typename T>
class AAX_CParameter final : public AAX_IParameter {
 public:
  template <typename Taper, typename Display>
  AAX_CParameter(const char* id, const char* name, T defaultValue, const Taper& taper, const Display& display,
                 bool automatable)
      : AAX_IParameter(id, name, taper.RealToNormalized(defaultValue), automatable),
        toReal_([taper](double n) { return taper.NormalizedToReal(n); }),
        toText_([display](T v) { return display.ValueToString(v); }) {}
  T GetValue() const { return toReal_(GetNormalizedValue()); }
  std::string ValueString(double normalized) const override { return toText_(toReal_(normalized)); }

 private:
  std::function<T(double)> toReal_;
  std::function<std::string(T)> toText_;
};

class AAX_CParameterManager {
 public:
  // Takes the parameter; none, or a second one of the same identifier, is refused.
  AAX_Result AddParameter(AAX_IParameter* parameter);
  int32_t NumParameters() const { return static_cast<int32_t>(parameters_.size()); }
  // None outside 0 .. NumParameters() - 1.
  AAX_IParameter* GetParameter(int32_t position) const;
  AAX_IParameter* GetParameterByID(const char* id) const;
  void SetAutomationDelegate(AAX_IAutomationDelegate* delegate);

 private:
  std::vector<std::unique_ptr<AAX_IParameter>> parameters_;
  AAX_IAutomationDelegate* automation_ = nullptr;
};
