#pragma once
// The scrolling table the editor lists presets and favourites in: rows and columns, a
// header whose columns resize and reorder with the mouse, optional row and column lines,
// one selected row, cursor-key stepping, in-place cell editing, and a horizontal bar
// that shows only while the columns are wider than the view. Content and drawing come
// from an IVelmorDataBrowser.

#include "editor/controls/browser_listener.h"
#include "editor/controls/column_header.h"
#include "editor/controls/column_table_view.h"
#include "platform/vstgui/text_edit.h"

namespace VSTGUI {

class VelmorDataBrowserView;
class VelmorDataBrowserHeader;

// Told after a scroll bar moved the content.
class IBrowserScrollObserver {
 public:
  virtual ~IBrowserScrollObserver() = default;
  virtual void afterScroll(CScrollbar* bar, bool horizontal) = 0;
};

class VelmorDataBrowser : public ColumnTableView {
 public:
  enum : int32_t {
    kDrawRowLines = 0x20,
    kDrawColumnLines = 0x40,
    kDrawHeader = 0x80,
    kDragColumns = 0x200,
  };

  VelmorDataBrowser(const CRect& size, CFrame* frame, IVelmorDataBrowser* listener, int32_t style,
                    CCoord scrollbarWidth = 16, CBitmap* background = nullptr);
  ~VelmorDataBrowser() override;

  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
  }
  // Scrolls by a number of pixels (positive: towards the top or left).
  virtual bool onPixelWheel(const CPoint& where, const CMouseWheelAxis& axis, CCoord pixels,
                            const CButtonState& buttons);
  bool attached(CView* parent) override;
  void valueChanged(CControl* control) override;

  virtual void recalculateLayout(bool rememberSelection);
  virtual void invalidate(int32_t row, int32_t column);
  virtual void invalidateRow(int32_t row);
  virtual void makeRowVisible(int32_t row);
  virtual bool isRowVisible(int32_t row) const;
  virtual void makeColumnVisible(int32_t column);
  virtual CRect getCellBounds(int32_t row, int32_t column);
  virtual int32_t getSelectedRow() const { return selectedRow_; }
  virtual void setSelectedRow(int32_t row, bool makeVisible);
  virtual void beginTextEdit(int32_t row, int32_t column, const char* text);

  void setDraggedColumn(int32_t column);
  void setDragOffset(CCoord dx);
  void setHighlightedColumn(int32_t column);
  // Gives the list the keyboard focus (an open cell edit ends).
  void focusList();

  int32_t getHighlightedColumn() const { return highlightedColumn_; }
  int32_t getDraggedColumn() const { return draggedColumn_; }
  CCoord getDragOffset() const { return dragOffset_; }
  int32_t getDropIndex() const { return dropIndex_; }
  bool isEditing() const { return editing_; }
  CTextEdit* getTextEdit() const { return textEdit_; }
  VelmorDataBrowserView* getDataView() const { return dataView_; }
  VelmorDataBrowserHeader* getHeader() const { return header_; }
  IVelmorDataBrowser* getListener() const { return listener_; }
  void setBrowserScrollObserver(IBrowserScrollObserver* observer) { scrollObserver_ = observer; }

  // Geometry shared by the list and the header. lw is the listener's line width.
  CCoord lineWidth(CColor* color = nullptr);
  CCoord rowStep();
  CCoord columnStep(int32_t column, CCoord lw);
  // Called by the cell edit when it loses the keyboard focus.
  void textEditLostFocus(CTextEdit* edit);

 private:
  void scrollBarTo(CScrollbar* bar, CCoord target, CCoord range);

  IVelmorDataBrowser* listener_;
  VelmorDataBrowserView* dataView_ = nullptr;
  VelmorDataBrowserHeader* header_ = nullptr;
  IBrowserScrollObserver* scrollObserver_ = nullptr;
  int32_t selectedRow_ = -1;
  bool editing_ = false;
  CTextEdit* textEdit_ = nullptr;
  int32_t highlightedColumn_ = -1;
  int32_t draggedColumn_ = -1;
  CCoord dragOffset_ = 0;
  int32_t dropIndex_ = 0;
};

// The list area with the cells, inside the scroll container.
class VelmorDataBrowserView : public CView {
 public:
  VelmorDataBrowserView(const CRect& size, IVelmorDataBrowser* listener, VelmorDataBrowser* browser, int32_t style);

  void draw(CDrawContext* context) override { drawRect(context, size); }
  void drawRect(CDrawContext* context, const CRect& update) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;

  // Row (not bounded by the row count) and column (the column count for the filler)
  // under a point; false beyond the view's width.
  bool getCell(const CPoint& where, int32_t& row, int32_t& column);
  CRect getRowRect(int32_t row);
  void invalidateRow(int32_t row);

 private:
  CPoint toListener(const CPoint& where) const;
  IVelmorDataBrowser* listener_;
  VelmorDataBrowser* browser_;
  int32_t style_;
};

// The header strip, outside the scroll container so that it does not scroll vertically.
class VelmorDataBrowserHeader : public ColumnHeader<IVelmorDataBrowser, VelmorDataBrowser> {
 public:
  VelmorDataBrowserHeader(const CRect& size, IVelmorDataBrowser* listener, VelmorDataBrowser* browser, int32_t style)
      : ColumnHeader(size, listener, browser, style) {}

  void draw(CDrawContext* context) override { drawRect(context, size); }
  void drawRect(CDrawContext* context, const CRect& update) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;

  void hitTestColumns(const CPoint& where, int32_t& column, int32_t& resizeColumn) override;
  // The column whose grip (the last 5 pixels) holds the point, else -1.
  int32_t gripAt(const CPoint& where);

 private:
  void relayout() override;
};

}  // namespace VSTGUI
