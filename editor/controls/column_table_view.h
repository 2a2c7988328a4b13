#pragma once
// What the preset list and the filter columns share as scroll views: the automatic
// horizontal bar, the header strip outside the scrolling area that follows horizontal
// scrolling, and the reference on a listener that is also a counted object.

#include <functional>

#include "editor/controls/resizable_scroll_view.h"

namespace VSTGUI {

class ColumnTableView : public CResizableScrollView {
 public:
  enum : int32_t { kAutoHorizontalScrollbar = 0x100 };

  ColumnTableView(const CRect& size, CFrame* frame, CBaseObject* countedListener, int32_t style,
                  CCoord scrollbarWidth, CBitmap* background);
  ~ColumnTableView() override;

  CViewContainer* getHeaderContainer() const { return headerContainer_; }
  int32_t getBrowserStyle() const { return browserStyle_; }

 protected:
  // With the automatic bar: shows it only while the content is wider than the view;
  // a change scrolls back to the left edge and places the bars anew.
  void updateAutoHorizontalBar(CCoord contentWidth);
  // Places (or first makes, through `make`) the header of the given rectangle in its
  // transparent container along the top edge.
  void placeHeader(CRect headerRect, CCoord headerHeight, const std::function<CView*(const CRect&)>& make);
  // After a horizontal scroll: the header's left edge follows the content.
  void headerFollows(CControl* control, const CPoint& before);
  CView* headerView_ = nullptr;
  CViewContainer* headerContainer_ = nullptr;
  int32_t browserStyle_;

 private:
  CBaseObject* countedListener_;
};

}  // namespace VSTGUI
