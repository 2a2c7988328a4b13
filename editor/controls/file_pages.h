#pragma once
// Containers for windows that manage files and show versions: a removal page with a
// message and two buttons, a rename field that reports when editing ends, and a
// scrolling list of text lines whose whole text can be copied from a context menu.

#include <cstdint>
#include <string>

#include "editor/controls/label.h"
#include "editor/controls/resizable_scroll_view.h"
#include "platform/vstgui/text_edit.h"

namespace VSTGUI {

class CDelKickButton;

class RemoveFileDialog : public CViewContainer, public CControlListener {
 public:
  RemoveFileDialog(CBitmap* firstButton, CBitmap* secondButton, CControlListener* owner, int32_t tag, const CRect& size,
                   CFrame* frame, const char* message, CBitmap* background = nullptr);
  void valueChanged(CControl* control) override;
  bool isConfirmed() const { return confirmed_; }
  CMultiLineLabel* getMessageLabel() const { return messageLabel_; }
  CControl* getFirstButton() const { return firstButton_; }
  CControl* getSecondButton() const { return secondButton_; }

 private:
  int32_t tag_;
  CControlListener* owner_;
  CControl* firstButton_ = nullptr;
  CControl* secondButton_ = nullptr;
  bool confirmed_ = false;
  CMultiLineLabel* messageLabel_ = nullptr;
};

// The edit reports the loss of its focus to the page, which then takes the name.
class RenameFileDialog : public CViewContainer, public CControlListener {
 public:
  RenameFileDialog(const char* initialName, CControlListener* owner, int32_t tag, const CRect& size, CFrame* frame,
                   CBitmap* background = nullptr);
  // The edit's focus-lost message: the name is taken and the owner told.
  void notify(CView* sender, const char* message);
  void valueChanged(CControl*) override {}
  void startRename();
  void endRename();
  void setFont(CFontDesc* font) { edit_->setFont(font); }
  void setFontColor(const CColor& color) { edit_->setFontColor(color); }
  void setBackColor(const CColor& color) { edit_->setBackColor(color); }
  void setHoriAlign(CHoriTxtAlign align) { edit_->setHoriAlign(align); }
  const std::string& getName() const { return name_; }
  CTextEdit* getEdit() const { return edit_; }
  static constexpr const char* kFocusLostMessage = "LooseFocus";

 private:
  int32_t tag_;
  CControlListener* owner_;
  CTextEdit* edit_ = nullptr;
  std::string name_;
};

class AboutVersionScrollView : public CResizableScrollView {
 public:
  AboutVersionScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                         CCoord scrollbarWidth, CBitmap* background = nullptr);
  CTextLabel* addLine(const char* text, const char* copyText = nullptr);
  CTextLabel* addBoldLine(const char* text, const char* copyText = nullptr);
  void addGap();
  void fitContainer();
  // 1 when the clipboard took the text.
  int copyAllText();
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  static bool isContextClick(CButtonState buttons);
  const std::string& getAllText() const { return allText_; }
  CCoord getNextTop() const { return nextTop_; }

 private:
  std::string allText_;
  CCoord nextTop_ = 0;
};

}  // namespace VSTGUI
