#pragma once
// Controls carry a value between a minimum and a maximum, a tag and a listener that
// hears value changes and the begin and end of edit gestures.

#include "platform/vstgui/view.h"

namespace VSTGUI {

class CControl;

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CControl* control) = 0;
  virtual int32_t controlModifierClicked(CControl*, CButtonState) { return 0; }
  virtual void controlBeginEdit(CControl*) {}
  virtual void controlEndEdit(CControl*) {}
};

// Style bits of parameter displays and option menus.
enum : int32_t {
  k3DIn = 1 << 0,
  k3DOut = 1 << 1,
  kPopupStyle = 1 << 2,
  kCheckStyle = 1 << 3,
  kNoTextStyle = 1 << 11,
  kShadowText = 1 << 12,
  kNoDrawStyle = 1 << 14,
  kNoFrame = 1 << 16,
};

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);
  CControl* newCopy() const override { return new CControl(*this); }

  virtual void setValue(float value) { value_ = value; }
  float getValue() const { return value_; }
  void setMin(float v) { min_ = v; }
  float getMin() const { return min_; }
  void setMax(float v) { max_ = v; }
  float getMax() const { return max_; }
  void setDefaultValue(float v) { default_ = v; }
  float getDefaultValue() const { return default_; }
  void setOldValue(float v) { oldValue_ = v; }
  float getOldValue() const { return oldValue_; }
  void setTag(int32_t tag) { tag_ = tag; }
  int32_t getTag() const { return tag_; }
  void setListener(CControlListener* listener) { listener_ = listener; }
  CControlListener* getListener() const { return listener_; }
  void setWheelInc(float v) { wheelInc_ = v; }
  float getWheelInc() const { return wheelInc_; }

  // Tells the listener and asks the frame for the focus and the host's gesture.
  virtual void beginEdit();
  virtual void endEdit();
  // Tells the listener that the value changed.
  void notifyValueChanged();
  // Keeps the value within min and max.
  void bounceValue();
  // Control-click puts the default value back; answers whether it did.
  virtual bool checkDefaultValue(CButtonState buttons);

  bool isDirty() const override;
  void setDirty(bool state = true) override;
  bool isTypeOf(const char* type) const override;

 protected:
  CControlListener* listener_;
  int32_t tag_;
  float value_ = 0.0f;
  float oldValue_ = 1.0f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  float default_ = 0.5f;
  float wheelInc_ = 0.1f;
};

}  // namespace VSTGUI
