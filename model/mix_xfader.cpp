/*
 * Drives parameter targets from one position and keeps each target's current value ready to be
 * read. A new position recomputes the targets by the fader's type, while a changed end value or
 * curve recomputes just the target concerned. The setters answer whether anything changed, so an
 * equal value costs no further work. Nothing here writes to a parameter; that is left to whoever
 * reads current.
 */
#include "model/mix_xfader.h"

#include <cmath>

// Each Target is copied into an object of its own, so later edits of the copy leave this fader
// alone; current comes across without being recomputed.
std::unique_ptr<MixXfader> MixXfader::create() const {
  auto copy = std::make_unique<MixXfader>();
  copy->type = type;
  copy->position = position;
  copy->label = label;
  copy->offLabel = offLabel;
  copy->onLabel = onLabel;
  copy->targets_.reserve(targets_.size());
  for (const auto& t : targets_) copy->targets_.push_back(std::make_unique<Target>(*t));
  return copy;
}

MixXfader::Target* MixXfader::getTarget(int index) const {
  return juce::isPositiveAndBelow(index, getNumTargets()) ? targets_[static_cast<size_t>(index)].get() : nullptr;
}

// Curve 1 gives exponent 10, so 0.5 falls to about 0.001; curve -1 gives exponent 0.1 and lifts
// 0.5 to about 0.93. Both leave 0 and 1 in place.
float MixXfader::shapedPosition(float p, float curve) {
  if (curve == 0.0f) return p;
  return std::pow(p, std::pow(10.0f, curve));
}

void MixXfader::evaluateTarget(Target& t, float p) {
  const float span = t.max - t.min;
  const float scaled = span * shapedPosition(p, t.curve);
  t.current = t.min + scaled;
}

bool MixXfader::setPosition(float newPosition) {
  if (position == newPosition) return false;  // NaN never compares equal
  position = newPosition;
  switch (type) {
    case kFader:
      for (auto& t : targets_) evaluateTarget(*t, position);
      break;
    case kSwitch:
      for (auto& t : targets_) t->current = position >= 0.5f ? t->max : t->min;
      break;
    // A selector hands its raw position to the first target; min, max and curve play no part here.
    case kSelector:
      if (!targets_.empty()) targets_.front()->current = position;
      break;
    default:
      break;
  }
  return true;
}

bool MixXfader::setName(const juce::String& name) {
  if (label == name) return false;
  label = name;
  return true;
}

MixXfader::Target* MixXfader::addTarget(const MixParamAddress& address, const juce::String& targetLabel, float min,
                                        float max, float curve, bool valid) {
  return insertTarget(-1, address, targetLabel, min, max, curve, valid);
}

MixXfader::Target* MixXfader::insertTarget(int index, const MixParamAddress& address,
                                           const juce::String& targetLabel, float min, float max, float curve,
                                           bool valid) {
  auto t = std::make_unique<Target>();
  t->address = address;
  t->label = targetLabel;
  t->min = min;
  t->max = max;
  t->curve = curve;
  t->valid = valid ? 1 : 0;
  evaluateTarget(*t, position);
  // Taken before the move, and still good when the vector grows, because the vector holds pointers
  // to the targets.
  Target* raw = t.get();
  if (index < 0 || index >= getNumTargets())
    targets_.push_back(std::move(t));
  else
    targets_.insert(targets_.begin() + index, std::move(t));
  return raw;
}

void MixXfader::removeTarget(int index) {
  if (!juce::isPositiveAndBelow(index, getNumTargets())) return;
  targets_.erase(targets_.begin() + index);
  // With room for 8, storage is given back once 3 targets are left.
  if (targets_.size() < targets_.capacity() / 2) targets_.shrink_to_fit();
}

void MixXfader::clearTargets() {
  targets_.clear();
  targets_.shrink_to_fit();
}

bool MixXfader::setTargetAddress(int index, const MixParamAddress& address) {
  Target* t = getTarget(index);
  if (t == nullptr || t->address == address) return false;
  t->address = address;
  return true;
}

bool MixXfader::setTargetParameterName(int index, const juce::String& targetLabel) {
  Target* t = getTarget(index);
  if (t == nullptr || t->label == targetLabel) return false;
  t->label = targetLabel;
  return true;
}

bool MixXfader::setTargetValueA(int index, float value) {
  Target* t = getTarget(index);
  if (t == nullptr || t->min == value) return false;
  t->min = value;
  evaluateTarget(*t, position);
  return true;
}

bool MixXfader::setTargetValueB(int index, float value) {
  Target* t = getTarget(index);
  if (t == nullptr || t->max == value) return false;
  t->max = value;
  evaluateTarget(*t, position);
  return true;
}

bool MixXfader::setTargetCurve(int index, float curve) {
  Target* t = getTarget(index);
  if (t == nullptr || t->curve == curve) return false;
  t->curve = curve;
  evaluateTarget(*t, position);
  return true;
}

bool MixXfader::setTargetValid(int index, bool valid) {
  Target* t = getTarget(index);
  const uint8_t v = valid ? 1 : 0;
  if (t == nullptr || t->valid == v) return false;
  t->valid = v;
  return true;
}

int MixXfader::indexOfTarget(const MixParamAddress& address) const {
  for (size_t i = 0; i < targets_.size(); ++i)
    if (targets_[i]->address == address) return static_cast<int>(i);
  return -1;
}
