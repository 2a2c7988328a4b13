#pragma once
// Number fields: a text field showing a value that can be typed, dragged, stepped with
// the wheel and reset with control-click, kept in step with a linked control and an
// on/off button that shows whether the value differs from its default; its decibel
// variant; and a kick button that reports press and release at once.

#include <cstdint>
#include <functional>
#include <string>

#include "editor/controls/hover_buttons.h"
#include "platform/vstgui/text_edit.h"

namespace VSTGUI {

class CValEdit : public CControlListener, public CTextEdit {
 public:
  // The field hears its own text edits; `listener` hears the committed values.
  CValEdit(const CRect& size, CControlListener* listener, int32_t tag, float minimum, float maximum, float defaultValue);

  // Listener side: the field's own edit (tag not 0) or the linked control (tag 0).
  void valueChanged(CControl* control) override;
  virtual void textToValue();
  virtual std::string valueToText();
  virtual void updateLinked();

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  virtual void bounceValue();
  bool checkDefaultValue(CButtonState buttons) override;

  void setLinkedControl(CControl* control);
  void setLinkedButton(CControl* button) { linkedButton_ = button; }
  void snapToGrid();
  void commitValue();
  void setDefaultStyle();

  void setFineFactor(float f) { fineFactor_ = f; }
  void setWheelEnabled(bool s) { wheelEnabled_ = s; }
  void setDragEnabled(bool s) { dragEnabled_ = s; }
  void setDoubleClickOnly(bool s) { doubleClickOnly_ = s; }
  void setPixelsPerUnit(float p) { pixelsPerUnit_ = p; }
  void setTextHeld(bool s) { textHeld_ = s; }
  // The value as shown (for example a gain in dB for a linear value).
  void setDisplayTransform(std::function<float(float)> f) { display_ = std::move(f); }
  void setTextToValue(std::function<float(const char*)> f) { textToValueOne_ = std::move(f); }
  void setTextToValueOut(std::function<void(const char*, float&)> f) { textToValueOut_ = std::move(f); }
  void setValueToText(std::function<void(float, char*)> f) { valueToTextPlain_ = std::move(f); }
  void setValueToTextWithData(std::function<void(float, char*, void*)> f, void* data) {
    valueToTextData_ = std::move(f);
    userData_ = data;
  }
  float getPreviousValue() const { return previousValue_; }
  bool isDragging() const { return dragging_; }
  CControlListener* getFieldListener() const { return fieldListener_; }

 protected:
  float displayed() const { return display_ ? display_(value_) : value_; }
  // The pointer's travel from the last point: right and up count positive.
  static float distance(const CPoint& from, const CPoint& to) {
    return static_cast<float>((to.x - from.x) + (from.y - to.y));
  }

 private:
  void refreshLinked(CControl* control);
  CControlListener* fieldListener_;
  float fineFactor_ = 0.1f;
  bool wheelEnabled_ = true, dragEnabled_ = false, doubleClickOnly_ = false;
  bool dragging_ = false;
  CPoint lastPoint_;
  float pixelsPerUnit_ = 100.0f;
  float previousValue_ = 0.0f, lastValue_ = 0.0f;
  CControl* linkedControl_ = nullptr;
  CControl* linkedButton_ = nullptr;
  bool textHeld_ = false;
  std::function<float(float)> display_;
  std::function<float(const char*)> textToValueOne_;
  std::function<void(const char*, float&)> textToValueOut_;
  std::function<void(float, char*)> valueToTextPlain_;
  std::function<void(float, char*, void*)> valueToTextData_;
  void* userData_ = nullptr;
};

class CdBEdit : public CValEdit {
 public:
  using CValEdit::CValEdit;
  std::string valueToText() override;
  void setShowDecibelUnit(bool s) { showDecibelUnit_ = s; }
  void setOffAllowed(bool s) { offAllowed_ = s; }
  void setOffSuppressed(bool s) { offSuppressed_ = s; }

 private:
  bool showDecibelUnit_ = true;
  bool offAllowed_ = false, offSuppressed_ = false;
};

// A kick button that reports the press and the release at once (no gestures).
class CMouseDownKickButton : public CDelKickButton {
 public:
  using CDelKickButton::CDelKickButton;
};

}  // namespace VSTGUI
