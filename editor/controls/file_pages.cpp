/*
 * Small pages that pass the outcome of a child control on to an owner, plus a list of text lines
 * that can be copied as a whole. Both dialogs listen to their own controls and store the result
 * before they call the owner's valueChanged, so the owner can read the answer from inside that
 * call. The list builds its labels and its clipboard text in step, and needs fitContainer once the
 * lines are in, because adding a line does not resize the scrolled area.
 */
#include "editor/controls/file_pages.h"

#include <functional>

#include "editor/controls/hover_buttons.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/option_menu.h"
#include "shell/support/drag_clipboard.h"

namespace VSTGUI {

namespace {

// Half the bitmap's height is used: a 52 by 40 bitmap at (110, 62) gives (110, 62, 162, 82).
// Without a bitmap the rectangle is empty.
CRect buttonAt(CCoord x, CCoord y, const CBitmap* b) {
  return CRect(x, y, x + (b ? b->getWidth() : 0), y + (b ? b->getHeight() / 2 : 0));
}

// The focus change of the rename field reaches its page as the focus-lost message.
class RenameEdit : public CTextEdit {
 public:
  RenameEdit(const CRect& size, RenameFileDialog* page, int32_t tag, const char* text)
      : CTextEdit(size, page, tag, text), page_(page) {}
  void looseFocus() override {
    // Read before the base call, which can end the edit. The message follows that call because the
    // page fetches the text while handling it.
    const bool was = isEditing();
    CTextEdit::looseFocus();
    if (was) page_->notify(this, RenameFileDialog::kFocusLostMessage);
  }

 private:
  RenameFileDialog* page_;
};

// A one-entry menu that copies a text of its own when its entry is chosen; it refers to
// nothing else, so it may outlive the view that opened it while its popup is shown.
class CopyTextMenu : public COptionMenu, public CControlListener {
 public:
  CopyTextMenu(const CRect& size, std::function<void()> copy)
      : COptionMenu(size, this, 0, nullptr, nullptr, kPopupOnRight), copy_(std::move(copy)) {
    addEntry("Copy Text");
  }
  void valueChanged(CControl*) override {
    if (getCurrentIndex() == 0 && copy_) copy_();
  }

 private:
  std::function<void()> copy_;
};

}  // namespace

// ---- removal page

RemoveFileDialog::RemoveFileDialog(CBitmap* firstButton, CBitmap* secondButton, CControlListener* owner, int32_t tag,
                                   const CRect& size, CFrame* frame, const char* message, CBitmap* background)
    : CViewContainer(size, frame, background), tag_(tag), owner_(owner) {
  const CCoord w = size.width();
  messageLabel_ = new CMultiLineLabel(CRect(20, 30, w - 20, 80), message, kCenterText);
  messageLabel_->setStyle(kNoDrawStyle);
  messageLabel_->setTransparency(true);
  messageLabel_->setFontColor(kBlackCColor);
  addView(messageLabel_);
  // A message that needs more than one line moves up by 12 pixels, so more of it stays above the
  // buttons, which start at y = 62.
  if (messageLabel_->getLines().size() > 1) {
    messageLabel_->setViewSize(CRect(20, 18, w - 20, 68));
    messageLabel_->setMouseableArea(CRect(20, 18, w - 20, 68));
  }
  // Both buttons carry the same tag, so the owner tells them apart by isConfirmed().
  firstButton_ = new CDelKickButton(buttonAt(110, 62, firstButton), this, tag_, firstButton);
  secondButton_ = new CDelKickButton(buttonAt(49, 62, secondButton), this, tag_, secondButton);
  addView(firstButton_);
  addView(secondButton_);
}

void RemoveFileDialog::valueChanged(CControl* control) {
  // Nonzero values are dropped, so a choice counts once the button's value is 0.
  if (!control || control->getValue() != 0.0f) return;
  confirmed_ = control == firstButton_;
  if (owner_) owner_->valueChanged(control);
}

// ---- rename field

RenameFileDialog::RenameFileDialog(const char* initialName, CControlListener* owner, int32_t tag, const CRect& size,
                                   CFrame* frame, CBitmap* background)
    : CViewContainer(size, frame, background), tag_(tag), owner_(owner) {
  edit_ = new RenameEdit(CRect(0, 0, size.width(), size.height()), this, tag_, initialName);
  edit_->setFontColor(kBlackCColor);
  edit_->setBackColor(kWhiteCColor);
  edit_->setHoriAlign(kLeftText);
  addView(edit_);
}

void RenameFileDialog::notify(CView* sender, const char* message) {
  // Null is ruled out before the std::string is built, which a null pointer would make undefined.
  if (sender != edit_ || !message || std::string(message) != kFocusLostMessage) return;
  name_ = edit_->getText();
  if (owner_) owner_->valueChanged(edit_);
}

void RenameFileDialog::startRename() {
  CPoint origin(0, 0);
  edit_->onMouseDown(origin, kLButton);
}

void RenameFileDialog::endRename() {
  CFrame* frame = getFrame();
  // With focus, the edit loses it through the frame. Otherwise it is told directly, and RenameEdit
  // reports nothing if no edit was open.
  if (frame && frame->getFocusView() == edit_) frame->setFocusView(nullptr);
  else edit_->looseFocus();
}

// ---- version list

AboutVersionScrollView::AboutVersionScrollView(const CRect& size, const CRect& containerSize, CFrame* frame,
                                               int32_t style, CCoord scrollbarWidth, CBitmap* background)
    : CResizableScrollView(size, containerSize, frame, style, scrollbarWidth, background) {
  setScrollStep(14);
}

CTextLabel* AboutVersionScrollView::addLine(const char* text, const char* copyText) {
  // copyText replaces the shown text in the clipboard version; if both are null, an empty line is
  // added.
  allText_ += copyText ? copyText : (text ? text : "");
  allText_ += "\r\n";
  auto* label = new CTextLabel(CRect(2, nextTop_, getWidth(), nextTop_ + 15), text);
  label->setFont(editorFont(12));
  label->setFontColor(CColor{64, 64, 64, 255});
  label->setHoriAlign(kLeftText);
  label->setTransparency(true);
  addView(label);
  // Labels are 15 high but 14 apart, so neighbours overlap by one pixel: 0 to 15, then 14 to 29.
  nextTop_ += 14;
  return label;
}

CTextLabel* AboutVersionScrollView::addBoldLine(const char* text, const char* copyText) {
  CTextLabel* label = addLine(text, copyText);
  label->setTxtFace(kBoldFace);
  return label;
}

void AboutVersionScrollView::addGap() {
  nextTop_ += 5;
  allText_ += "\r\n";
}

void AboutVersionScrollView::fitContainer() {
  containerSize_ = CRect(0, 0, getWidth(), nextTop_ + 2);
  if (sc_) sc_->setContainerSize(containerSize_);
  updateScrollbars();
}

int AboutVersionScrollView::copyAllText() {
  CFrame* frame = getFrame();
  return copyTextToClipboard(allText_, frame ? frame->getSystemWindow() : nullptr);
}

bool AboutVersionScrollView::isContextClick(CButtonState buttons) {
  // Exact comparison: a further button or modifier bit makes the result false.
  return buttons == 8 || buttons == 1032 || buttons == 130 || buttons == 1154;
}

CMouseEventResult AboutVersionScrollView::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // The double-click bit is removed so that a quick second click opens the menu too.
  const CButtonState b = buttons & ~kDoubleClick;
  CFrame* frame = getFrame();
  if (!frame || (b != kRButton && b != (kLButton | kApple))) return CResizableScrollView::onMouseDown(where, buttons);
  CPoint at = where;
  localToFrame(at);
  void* window = frame->getSystemWindow();
  // The text and window are captured by value, because the menu may still be open after this view
  // is gone.
  auto* menu = new CopyTextMenu(CRect(at.x, at.y, at.x, at.y), [text = allText_, window] {
    copyTextToClipboard(text, window);
  });
  frame->addView(menu);
  CPoint local = at;
  menu->onMouseDown(local, kRButton | kLButton);
  // An open popup keeps its own count of the menu.
  frame->removeView(menu, true);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
