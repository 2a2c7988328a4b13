#pragma once
// A preset's cross-fader: one position driving a list of parameter targets, each with
// its values at positions 0 and 1 and a curve between them. Target values are
// normalised parameter values.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

#include "model/mix_param_address.h"

class MixXfader {
 public:
  enum Type { kFader = 0, kSwitch = 1, kSelector = 2 };

  struct Target {
    MixParamAddress address;
    juce::String label;
    float min = 0.0f;    // value at position 0
    float max = 0.0f;    // value at position 1
    float curve = 0.0f;  // shape exponent in decades; 0 = linear
    uint8_t valid = 0;   // the addressed effect has the parameter
    float current = 0.0f;
  };

  MixXfader() = default;
  // A copy with the same type, position, labels and targets.
  std::unique_ptr<MixXfader> create() const;

  int type = kFader;
  float position = 0.0f;
  juce::String label;
  juce::String offLabel;
  juce::String onLabel;

  int getNumTargets() const { return static_cast<int>(targets_.size()); }
  Target* getTarget(int index) const;  // null outside the list

  bool setPosition(float newPosition);
  bool setName(const juce::String& name);
  Target* addTarget(const MixParamAddress& address, const juce::String& label, float min, float max, float curve,
                    bool valid);
  // index -1 or beyond the end appends.
  Target* insertTarget(int index, const MixParamAddress& address, const juce::String& label, float min, float max,
                       float curve, bool valid);
  void removeTarget(int index);
  void clearTargets();
  // The index-taking setters expect an index inside the target list.
  bool setTargetAddress(int index, const MixParamAddress& address);
  bool setTargetParameterName(int index, const juce::String& label);
  bool setTargetValueA(int index, float value);
  bool setTargetValueB(int index, float value);
  bool setTargetCurve(int index, float curve);
  bool setTargetValid(int index, bool valid);
  int indexOfTarget(const MixParamAddress& address) const;
  // current = the fader rule at the given position, whatever the type.
  static void evaluateTarget(Target& target, float position);

  // s(p) = p, or p to the power 10^curve.
  static float shapedPosition(float position, float curve);

 private:
  std::vector<std::unique_ptr<Target>> targets_;
};
