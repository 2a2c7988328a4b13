#pragma once
// A scroll view that places its scroll bars and content anew on every size change, and
// can pass its scrolling on to up to two linked scroll views.

#include "platform/vstgui/scroll_view.h"

namespace VSTGUI {

class CResizableScrollView;

class IScrollObserver {
 public:
  virtual ~IScrollObserver() = default;
  virtual void scrollWillChange(CControl* control) = 0;
  virtual void scrollDidChange(CControl* control) = 0;
};

class CResizableScrollView : public CScrollView {
 public:
  CResizableScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                       CCoord scrollbarWidth = 16, CBitmap* background = nullptr);

  void setViewSize(const CRect& rect, bool invalid = true) override;
  void valueChanged(CControl* control) override;

  CCoord getScrollbarWidth() const { return scrollbarWidth_; }
  // Linking: split false lets A follow both bars; true lets A follow the horizontal and
  // B the vertical bar. Unlink before either side goes away.
  void setPartners(CResizableScrollView* a, CResizableScrollView* b, bool split) {
    partnerA_ = a;
    partnerB_ = b;
    splitPartners_ = split;
  }
  void setRaiseVerticalScrollbar(bool state) { raiseVerticalScrollbar_ = state; }
  void setScrollObserver(IScrollObserver* observer) { scrollObserver_ = observer; }
  bool isInScrollChange() const { return inScrollChange_; }

 private:
  void updatePartner(CResizableScrollView* partner, CControl* control);
  CCoord scrollbarWidth_;
  CResizableScrollView* partnerA_ = nullptr;
  CResizableScrollView* partnerB_ = nullptr;
  bool splitPartners_ = false;
  bool raiseVerticalScrollbar_ = false;
  bool inScrollChange_ = false;
  IScrollObserver* scrollObserver_ = nullptr;
};

}  // namespace VSTGUI
