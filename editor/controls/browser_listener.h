#pragma once
// What the two list views of the preset browser ask of the object that owns their
// content. The views do the geometry (layout, scrolling, hit-testing, resizing and
// dragging columns); counts, sizes, colours, all drawing and the meaning of a click come
// from here. Operations with a body give the answer a listener gets without overriding.

#include "platform/vst/aeffect.h"
#include "platform/vstgui/draw_context.h"
#include "platform/vstgui/geometry.h"

namespace VSTGUI {

class CTextEdit;
class VelmorDataBrowser;
class ColumnBrowser;

class IVelmorDataBrowser {
 public:

  virtual ~IVelmorDataBrowser() = default;
  virtual int32_t getNumRows(VelmorDataBrowser* browser) = 0;
  virtual int32_t getNumColumns(VelmorDataBrowser* browser) = 0;
  // A dragged column's drop index below this value is not taken.
  virtual int32_t getMinDropIndex(VelmorDataBrowser*) { return 0; }
  // A column is resizable only when this answers true with different limits.
  virtual bool getColumnDescription(int32_t /*column*/, int32_t& /*minWidth*/, int32_t& /*maxWidth*/,
                                    VelmorDataBrowser*) {
    return false;
  }
  virtual int32_t getColumnWidth(int32_t column, VelmorDataBrowser* browser) = 0;
  virtual void setColumnWidth(int32_t /*column*/, int32_t& /*width*/, VelmorDataBrowser*) {}
  virtual void columnResizeEnded(int32_t /*column*/, VelmorDataBrowser*) {}
  virtual int32_t getHeaderHeight(VelmorDataBrowser* browser) { return getRowHeight(browser); }
  virtual int32_t getRowHeight(VelmorDataBrowser* browser) = 0;
  virtual bool getLineWidthAndColor(int32_t& /*width*/, CColor& /*color*/, VelmorDataBrowser*) { return false; }
  // column == getNumColumns for the filler cell that reaches to the right edge.
  virtual void drawHeader(CDrawContext* context, const CRect& rect, int32_t column, VelmorDataBrowser* browser) = 0;
  // row may lie at or beyond the row count; column == getNumColumns for the filler.
  virtual void drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column,
                        VelmorDataBrowser* browser) = 0;
  // Without an override a press on an existing row selects it.
  virtual CMouseEventResult onCellMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row,
                                            int32_t column, VelmorDataBrowser* browser);
  virtual CMouseEventResult onCellMouseMoved(const CPoint&, const CButtonState&, int32_t /*row*/, int32_t /*column*/,
                                             VelmorDataBrowser*) {
    return kMouseEventNotHandled;
  }
  virtual CMouseEventResult onCellMouseUp(const CPoint&, const CButtonState&, int32_t /*row*/, int32_t /*column*/,
                                          VelmorDataBrowser*) {
    return kMouseEventNotHandled;
  }
  virtual CMouseEventResult onHeaderMouseDown(const CPoint&, const CButtonState&, int32_t /*column*/,
                                              VelmorDataBrowser*) {
    return kMouseEventNotHandled;
  }
  virtual CMouseEventResult onHeaderMouseUp(const CPoint&, const CButtonState&, int32_t /*column*/,
                                            VelmorDataBrowser*) {
    return kMouseEventHandled;
  }
  // Any answer but "not handled" ends the press; "not handled" lets it go on as a resize.
  virtual CMouseEventResult onDividerDoubleClick(int32_t /*column*/) { return kMouseEventNotHandled; }
  // 1: consumed.
  virtual int32_t onKeyDown(const VstKeyCode& /*keyCode*/, VelmorDataBrowser*) { return -1; }
  virtual void selectionChanged(VelmorDataBrowser*) {}
  virtual void cellTextChanged(int32_t /*row*/, int32_t /*column*/, const char* /*text*/, VelmorDataBrowser*) {}
  virtual void setupCellTextEdit(int32_t /*row*/, int32_t /*column*/, CTextEdit* /*textEdit*/,
                                 VelmorDataBrowser*) {}
  // The browser reorders nothing itself.
  virtual void columnMoved(int32_t /*from*/, int32_t /*to*/, VelmorDataBrowser*) {}
};

class IColumnBrowser {
 public:

  virtual ~IColumnBrowser() = default;
  virtual int32_t getNumRows(int32_t column, ColumnBrowser* browser) = 0;
  virtual int32_t getNumColumns(ColumnBrowser* browser) = 0;
  virtual bool getColumnDescription(int32_t /*column*/, int32_t& /*minWidth*/, int32_t& /*maxWidth*/, ColumnBrowser*) {
    return false;
  }
  virtual int32_t getColumnWidth(int32_t column, ColumnBrowser* browser) = 0;
  virtual void setColumnWidth(int32_t /*column*/, int32_t& /*width*/, ColumnBrowser*) {}
  virtual void columnResizeEnded(int32_t /*column*/, ColumnBrowser*) {}
  virtual int32_t getHeaderHeight(ColumnBrowser* browser) { return getRowHeight(browser); }
  virtual int32_t getRowHeight(ColumnBrowser* browser) = 0;
  virtual bool getLineWidthAndColor(int32_t& /*width*/, CColor& /*color*/, ColumnBrowser*) { return false; }
  virtual void drawHeader(CDrawContext* context, const CRect& rect, int32_t column, ColumnBrowser* browser) = 0;
  virtual void drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column,
                        ColumnBrowser* browser) = 0;
  virtual CMouseEventResult onCellMouseDown(const CPoint&, const CButtonState&, int32_t /*row*/, int32_t /*column*/,
                                            ColumnBrowser*) {
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  virtual CMouseEventResult onCellMouseMoved(const CPoint&, const CButtonState&, int32_t /*row*/, int32_t /*column*/,
                                             ColumnBrowser*) {
    return kMouseEventNotHandled;
  }
  virtual CMouseEventResult onCellMouseUp(const CPoint&, const CButtonState&, int32_t /*row*/, int32_t /*column*/,
                                          ColumnBrowser*) {
    return kMouseEventNotHandled;
  }
  // "Not handled" lets a plain left press become a header click or a column drag.
  virtual CMouseEventResult onHeaderMouseDown(const CPoint&, const CButtonState&, int32_t /*column*/, ColumnBrowser*) {
    return kMouseEventNotHandled;
  }
  virtual CMouseEventResult onHeaderMouseMoved(const CPoint&, const CButtonState&, int32_t /*column*/, ColumnBrowser*) {
    return kMouseEventNotHandled;
  }
  virtual CMouseEventResult onHeaderMouseUp(const CPoint&, const CButtonState&, int32_t /*column*/, ColumnBrowser*) {
    return kMouseEventHandled;
  }
  // On true the browser moves its column view.
  virtual bool moveColumn(int32_t /*from*/, int32_t /*to*/, ColumnBrowser*) { return false; }
};

}  // namespace VSTGUI
