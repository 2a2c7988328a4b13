#pragma once
// A draggable bar that reports where it is dragged to its editor; the editor moves it
// (and whatever it divides) in dividerMoved.

#include <cstdint>

#include "platform/vstgui/view.h"

class EditorBase35;

namespace VSTGUI {

class CDivider : public CView {
 public:
  CDivider(const CRect& size, EditorBase35* owner, int32_t tag, CBitmap* background = nullptr);
  // The same owner, tag, grab offset and position.
  CDivider* newCopy() const override { return new CDivider(*this); }
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  void setMovesVertically(bool state) { movesVertically_ = state; }
  int32_t getTag() const { return tag_; }

 private:
  void setCursor(CCursorType cursor);
  void report(const CPoint& where);
  EditorBase35* owner_;
  int32_t tag_;
  CCoord grabX_ = 0, grabY_ = 0;
  bool movesVertically_ = true;
};

}  // namespace VSTGUI
