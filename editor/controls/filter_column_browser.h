/*
 * Declares a browser that stacks three levels of views. ColumnBrowser owns the layout and the drag
 * and highlight state, keeps a vector with one ColumnBrowserViewContainer per column, and refers
 * to a header. A container wraps a ColumnBrowserView, which maps points to rows. The pieces hold
 * the same listener pointer and a pointer back to the browser, so they can ask the listener for
 * content and read shared state, such as the dragged column, from the browser. Column positions
 * are plain indices, so a reorder has to renumber the containers and their views.
 */
#pragma once
// The preset filters as columns side by side under one header: each column is a list of
// values with its own row count, scroll bar and scroll position; the outer view scrolls
// across the columns. Content, drawing and the meaning of clicks come from an
// IColumnBrowser; the browser does hit-testing, resizing, reordering by drag, column
// lines and per-column scrolling.

#include <vector>

#include "editor/controls/browser_listener.h"
#include "editor/controls/column_header.h"
#include "editor/controls/column_table_view.h"

namespace VSTGUI {

// Declared ahead because ColumnBrowser stores pointers to these classes, while their own
// definitions need ColumnBrowser, the header even as a template argument.
class ColumnBrowserView;
class ColumnBrowserViewContainer;
class ColumnBrowserHeader;

class ColumnBrowser : public ColumnTableView {
 public:
  // Separate bits, to be joined with | in the style argument: column lines plus header is 0x40 |
  // 0x80 = 0xC0.
  enum : int32_t { kDrawColumnLines = 0x40, kDrawHeader = 0x80, kDragColumns = 0x200 };

  ColumnBrowser(const CRect& size, CFrame* frame, IColumnBrowser* listener, int32_t style, CCoord scrollbarWidth = 16,
                CBitmap* background = nullptr);
  ~ColumnBrowser() override;

  void drawRect(CDrawContext* context, const CRect& update) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool attached(CView* parent) override;
  void valueChanged(CControl* control) override;

  virtual void invalidate(int32_t row, int32_t column);
  // The row's rectangle in the column, in the browser's coordinates below the header.
  virtual CRect getCellBounds(int32_t row, int32_t column);

  void recalculateLayout();
  void moveColumn(int32_t from, int32_t to);
  // Hands back both edges through the reference arguments, so the caller supplies two variables.
  void columnExtent(int32_t column, CCoord& left, CCoord& right);
  void makeColumnVisible(int32_t column);
  void makeRowVisible(int32_t row, int32_t column);
  void setDraggedColumn(int32_t column);
  void setDragOffset(CCoord dx);
  void setHighlightedColumn(int32_t column);
  // Drawer (not owned), thumb insets (along, across) and minimum thumb length of every
  // column's scroll bar.
  void setScrollbarStyle(IScrollbarDrawer* drawer, CCoord insetAlong, CCoord insetAcross, CCoord minThumbLength);

  int32_t getHighlightedHeaderColumn() const { return highlightedHeaderColumn_; }
  int32_t getDraggedColumn() const { return draggedColumn_; }
  CCoord getDragOffset() const { return dragOffset_; }
  int32_t getDropIndex() const { return dropIndex_; }
  // Counts the containers that exist now, which is not a fresh question to the listener.
  int32_t getColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  ColumnBrowserViewContainer* getColumnContainer(int32_t column) const;
  ColumnBrowserHeader* getHeader() const { return header_; }
  IColumnBrowser* getListener() const { return listener_; }
  // The colour pointer is optional: a caller that needs just the width leaves it null.
  CCoord lineWidth(CColor* color = nullptr);

 private:
  // Works on one container at a time, taking the style from the scroll bar fields below.
  void applyScrollbarStyle(ColumnBrowserViewContainer* container);
  IColumnBrowser* listener_;
  std::vector<ColumnBrowserViewContainer*> columns_;
  ColumnBrowserHeader* header_ = nullptr;
  IScrollbarDrawer* scrollbarDrawer_ = nullptr;
  CCoord insetAlong_ = 2, insetAcross_ = 2;
  CCoord minThumbLength_ = 1;
  // Starts at -1, which can't be a column index, so it stands for no column; draggedColumn_ starts
  // the same way.
  int32_t highlightedHeaderColumn_ = -1;
  int32_t draggedColumn_ = -1;
  CCoord dragOffset_ = 0;
  // Starts at 0, which is also a real position, so it can't tell whether a drag is running;
  // draggedColumn_ has to be asked first.
  int32_t dropIndex_ = 0;
};

// One column: a vertically scrolling view around the column's list.
class ColumnBrowserViewContainer : public CResizableScrollView {
 public:
  ColumnBrowserViewContainer(const CRect& rect, IColumnBrowser* listener, ColumnBrowser* browser,
                             CCoord scrollbarWidth, int32_t column);
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  void updateContentSize();
  void makeRowVisible(int32_t row);
  // The container and its view keep separate copies of the index, and the two must agree or clicks
  // and drawing would refer to different columns.
  void setColumn(int32_t column);
  int32_t getColumn() const { return column_; }
  ColumnBrowserView* getView() const { return view_; }

 private:
  IColumnBrowser* listener_;
  ColumnBrowser* browser_;
  ColumnBrowserView* view_;
  int32_t column_;
};

class ColumnBrowserView : public CView {
 public:
  ColumnBrowserView(const CRect& rect, IColumnBrowser* listener, ColumnBrowser* browser, int32_t column);
  // A full draw is a partial draw with the whole view as the update area, so both share one path.
  void draw(CDrawContext* context) override { drawRect(context, size); }
  void drawRect(CDrawContext* context, const CRect& update) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  // Reports the event as handled without changing anything; hover work is left to onMouseMoved and
  // onMouseExited.
  CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  int32_t rowAt(const CPoint& where);
  CRect getRowRect(int32_t row);
  void setColumn(int32_t column) { column_ = column; }
  int32_t getColumn() const { return column_; }

 private:
  CPoint toListener(const CPoint& where) const;
  CCoord rowHeight();
  IColumnBrowser* listener_;
  ColumnBrowser* browser_;
  int32_t column_;
};

class ColumnBrowserHeader : public ColumnHeader<IColumnBrowser, ColumnBrowser> {
 public:
  ColumnBrowserHeader(const CRect& rect, IColumnBrowser* listener, ColumnBrowser* browser, int32_t style)
      : ColumnHeader(rect, listener, browser, style) {}
  void draw(CDrawContext* context) override { drawRect(context, size); }
  void drawRect(CDrawContext* context, const CRect& update) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  // Gives two answers at once, the column under the point and the column to resize, through
  // separate references.
  void hitTestColumns(const CPoint& where, int32_t& column, int32_t& resizeColumn) override;

 private:
  void relayout() override;
  CCoord lineWidth();
};

}  // namespace VSTGUI
