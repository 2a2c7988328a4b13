#pragma once
// The value box bound to a fader, in decibels: positions 0..1 (the box's and the
// fader's value) map linearly onto a dB range, the text shows dB and the value handed
// out and taken in is a linear gain. Typing, the wheel (a tenth of a step with Shift),
// Control-click (back to the default) and fader moves keep box and fader in step; a
// fader move of exactly one wheel step snaps to the fine grid. The listener hears the
// box (with the box's tag) whenever its position changed.

#include <cmath>
#include <cstdint>

#include "editor/controls/value_edit.h"

namespace velmor::strip {

class CdBEdit : public VSTGUI::CdBEdit {
 public:
  CdBEdit(float minDb, float maxDb, const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
          VSTGUI::CBitmap* background = nullptr);

  // Position <-> gain.
  float toExternal(float position) const;
  float fromExternal(float gain) const;
  // Position <-> dB.
  float toDisplay(float position) const { return position * range_ - offset_; }
  float fromDisplay(float db) const { return (db + offset_) / range_; }

  // The gain the box stands for, and setting it (the fader follows, nobody is told).
  float getExternalValue() const { return toExternal(getValue()); }
  int32_t getIntValue() const { return static_cast<int32_t>(std::floor(getExternalValue() + 0.5f)); }
  void setExternalValue(float gain);
  void setDefaultExternalValue(float gain);
  void setMinimumExternal(float gain) { setMin(fromExternal(gain)); }
  void setMaximumExternal(float gain) { setMax(fromExternal(gain)); }
  // Binds the fader: it reports to the box (tag 0) and takes the box's step and values.
  void attach(VSTGUI::CControl* control);
  VSTGUI::CControl* getSlider() const { return slider_; }
  // The fader takes the box's position.
  void updateSlider();

  void setShowUnit(bool state);
  void setBottomIsMinimum(bool state);
  bool getBottomIsMinimum() const { return bottomIsMinimum_; }
  float getRange() const { return range_; }

 private:
  // Between the box and its listener: only a changed position goes on, after the fader.
  class Notifier : public VSTGUI::CControlListener {
   public:
    Notifier(CdBEdit& box, VSTGUI::CControlListener* outer) : box_(box), outer_(outer) {}
    void valueChanged(VSTGUI::CControl* control) override;
    // The position now counts as told (set from outside, or the starting value).
    void sync(float position) {
      notified_ = true;
      last_ = position;
    }

   private:
    CdBEdit& box_;
    VSTGUI::CControlListener* outer_;
    bool notified_ = false;
    float last_ = 0.0f;
  };

  Notifier notifier_;
  VSTGUI::CControl* slider_ = nullptr;
  float range_;
  float offset_;
  bool bottomIsMinimum_ = false;
};

}  // namespace velmor::strip
