/*
 * Maps a 0..1 position to decibels and linear gain, and keeps the bound fader and the outer
 * listener in step with the box. A change made in the box reaches the notifier, which drops
 * repeats, moves the fader and then calls the listener. A gain set from code bypasses that path
 * and is recorded as already told.
 */
#include "standalone/strip/db_edit.h"

#include <cmath>
#include <cstdlib>

using namespace VSTGUI;

namespace velmor::strip {

CdBEdit::CdBEdit(float minDb, float maxDb, const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    // The notifier is the base's field listener: it is constructed before it is called.
    : VSTGUI::CdBEdit(size, &notifier_, tag, 0.0f, 1.0f, 0.0f),
      notifier_(*this, listener),
      range_(maxDb - minDb),
      offset_(-minDb) {
  if (background) setBackground(background);
  setShowDecibelUnit(true);
  setOffAllowed(false);
  setDisplayTransform([this](float p) { return toDisplay(p); });
  setTextToValue([this](const char* text) { return fromDisplay(static_cast<float>(std::strtod(text, nullptr))); });
  // One wheel step is a twentieth of the range cut to whole dB: a range of 72 gives 3, while 12
  // truncates to 0 and takes 0.5 instead.
  float step = std::trunc(range_ / 20.0f);
  if (step == 0.0f) step = 0.5f;
  // This is the position of 0 dB: for -60 to 12 dB it is 60 / 72, about 0.833.
  const float position = range_ != 0.0f ? offset_ / range_ : 0.0f;
  setDefaultValue(position);
  value_ = position;
  setWheelInc(range_ != 0.0f ? step / range_ : 0.0f);
  notifier_.sync(position);
}

float CdBEdit::toExternal(float position) const {
  if (position == 0.0f && !bottomIsMinimum_) return 0.0f;
  return std::pow(10.0f, toDisplay(position) / 20.0f);
}

float CdBEdit::fromExternal(float gain) const {
  // The logarithm of 0 is minus infinity, so silence goes straight to the bottom position.
  if (gain == 0.0f) return 0.0f;
  return fromDisplay(20.0f * std::log10(gain));
}

void CdBEdit::setExternalValue(float gain) {
  value_ = fromExternal(gain);
  bounceValue();
  setText(valueToText().c_str());
  updateSlider();
  // Synced after bounceValue, so that the remembered position is the clamped one.
  notifier_.sync(value_);
  invalid();
}

void CdBEdit::setDefaultExternalValue(float gain) {
  setDefaultValue(fromExternal(gain));
  if (slider_) slider_->setDefaultValue(getDefaultValue());
}

void CdBEdit::attach(CControl* control) {
  slider_ = control;
  setLinkedControl(control);
}

void CdBEdit::updateSlider() {
  if (!slider_) return;
  const bool changed = slider_->getValue() != value_;
  slider_->setValue(value_);
  if (changed && getFrame()) slider_->invalid();
}

void CdBEdit::setShowUnit(bool state) {
  setShowDecibelUnit(state);
  setDirty();
}

void CdBEdit::setBottomIsMinimum(bool state) {
  bottomIsMinimum_ = state;
  // The base shows a number at position 0 when "off" is allowed to be a level.
  setOffAllowed(state);
  setDirty();
}

void CdBEdit::Notifier::valueChanged(CControl* control) {
  const float position = box_.getValue();
  if (notified_ && position == last_) return;
  // Stored before the listener runs, so a nested call at the same position returns at once.
  notified_ = true;
  last_ = position;
  box_.updateSlider();
  if (outer_) outer_->valueChanged(control);
  box_.invalid();
}

}  // namespace velmor::strip
