#pragma once
// An in-frame text field: it edits while it has the keyboard focus (characters append,
// backspace deletes, return takes the text, escape restores it) and tells its listener
// when the edit ends with a changed text. Tests type through typeText.

#include <string>

#include "platform/vstgui/param_display.h"

namespace VSTGUI {

enum : int32_t { VKEY_BACK = 1 };

class CTextEdit : public CTextLabel {
 public:
  CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text = nullptr,
            CBitmap* background = nullptr, int32_t style = 0);

  bool wantsFocus() const override { return true; }
  void takeFocus() override;
  void looseFocus() override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  void draw(CDrawContext* context) override;
  bool isTypeOf(const char* type) const override;

  bool isEditing() const { return editing_; }
  // Types the text into the field as keys would (focus is taken first).
  void typeText(const std::string& text);
  // How the text shows (the password field shows bullets).
  virtual std::string displayText(const std::string& text) const { return text; }
  int32_t getTextEditStyle() const { return editStyle_; }

 private:
  bool editing_ = false;
  std::string before_;
  int32_t editStyle_;
};

}  // namespace VSTGUI
