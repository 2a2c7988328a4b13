/*
 * Keeps the edit state of a text field and turns keys into changes of its text. Gaining focus
 * saves a copy of the text, keys then alter the live text, and losing focus compares the two and
 * notifies the listener only if they differ. Return and escape end the edit through the frame's
 * focus change, so both take that same path.
 */
#include "platform/vstgui/text_edit.h"

#include <cstring>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

// The label base is not given kNoDrawStyle, but editStyle_ keeps the style as passed.
CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text, CBitmap* background,
                     int32_t style)
    : CTextLabel(size, text, background, style & ~kNoDrawStyle), editStyle_(style) {
  setListener(listener);
  setTag(tag);
}

void CTextEdit::takeFocus() {
  if (editing_) return;
  editing_ = true;
  before_ = text_;
  invalid();
}

void CTextEdit::looseFocus() {
  if (!editing_) return;
  // Cleared before the listener is told, so a nested call returns at once.
  editing_ = false;
  invalid();
  if (text_ != before_) notifyValueChanged();
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  if (CFrame* frame = getFrame()) frame->setFocusView(this);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t CTextEdit::onKeyDown(VstKeyCode& key) {
  if (!editing_) return -1;
  if (key.virt == VKEY_RETURN || key.virt == VKEY_ESCAPE) {
    // Restored before the focus goes, so the comparison in looseFocus finds no change and stays
    // silent.
    if (key.virt == VKEY_ESCAPE) text_ = before_;
    CFrame* frame = getFrame();
    if (frame && frame->getFocusView() == this)
      frame->setFocusView(nullptr);  // the frame's focus change ends the edit
    else
      looseFocus();
    return 1;
  }
  if (key.virt == VKEY_BACK) {
    // Drop one UTF-8 character.
    while (!text_.empty()) {
      const unsigned char last = static_cast<unsigned char>(text_.back());
      text_.pop_back();
      // Bytes of the form 10xxxxxx continue a character: for C3 BC, BC is dropped, then C3, and
      // the loop stops.
      if ((last & 0xC0) != 0x80) break;
    }
    invalid();
    return 1;
  }
  if (key.virt == 0 && key.character >= 0x20 && key.character != 0x7F && key.character < 0x100) {
    text_.push_back(static_cast<char>(key.character));
    invalid();
    return 1;
  }
  return -1;
}

void CTextEdit::typeText(const std::string& text) {
  if (!editing_) {
    if (CFrame* frame = getFrame()) frame->setFocusView(this);
    // Covers a field without a frame, or one the frame did not focus.
    if (!editing_) takeFocus();
  }
  // Unsigned, so UTF-8 bytes above 0x7F pass onKeyDown's range check one by one. A newline ends
  // the edit, and the characters after it are ignored.
  for (unsigned char c : text) {
    VstKeyCode key{};
    if (c == '\n') key.virt = VKEY_RETURN;
    else if (c == '\b') key.virt = VKEY_BACK;
    else if (c == 0x1B) key.virt = VKEY_ESCAPE;
    else key.character = c;
    onKeyDown(key);
  }
}

void CTextEdit::draw(CDrawContext* context) {
  std::string shown = displayText(text_);
  if (editing_) shown += "|";
  drawText(context, shown.c_str());
  setDirty(false);
}

bool CTextEdit::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "CTextEdit") == 0 || CTextLabel::isTypeOf(type));
}

}  // namespace VSTGUI
