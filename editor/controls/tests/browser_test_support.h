/*
 * Answers the browser's layout questions from plain public fields, which a test may change between
 * calls, and appends the user-driven callbacks to one list in the order they arrive; count() and
 * last() search that list by callback name. Headers and cells are painted as flat colours, so a
 * test can read a point back with pixel() and tell columns, the selected row and filler apart.
 * Column widths are live state: a width the view sets is the width it reads next.
 */
#pragma once
// A scripted listener for the browser views: fixed rows and column widths, cells and
// headers filled with one colour per column, and a record of what the views asked.
#include <string>
#include <vector>

#include "editor/controls/preset_list_browser.h"

namespace browser_test {

using namespace VSTGUI;

inline CColor columnColor(int32_t column) {
  static const CColor colours[] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {200, 200, 40, 255}};
  // The drawing code passes -1 on purpose to get the dark grey for filler. A fifth real column
  // would get the same grey, so colour checks work for columns 0 to 3.
  return column >= 0 && column < 4 ? colours[column] : CColor{30, 30, 30, 255};
}
inline const CColor kSelectedColour{250, 250, 250, 255};
inline const CColor kHeaderColour{120, 0, 120, 255};
inline const CColor kLineColour{0, 0, 0, 255};

// The meaning of a and b depends on the callback: from and to for columnMoved, row and column for
// cellTextChanged. A number that is not given stays 0.
struct Call {
  std::string what;
  int32_t a = 0, b = 0;
};

struct ScriptedListener : IVelmorDataBrowser {
  int32_t rows = 30;
  std::vector<int32_t> widths{60, 60, 60};
  int32_t rowHeight = 16;
  int32_t headerHeight = 20;
  int32_t lineWidth = 1;
  int32_t minDrop = 0;
  int32_t minWidth = 30, maxWidth = 120;
  bool describe = true;
  std::vector<Call> calls;
  // A filler is a draw call for the column one past the last. The counts add up over the
  // listener's life, since nothing here resets them.
  int32_t fillerCells = 0, fillerHeaders = 0, badColumn = 0;

  int count(const std::string& what) const {
    int n = 0;
    for (const Call& c : calls) n += c.what == what;
    return n;
  }
  // Searches from the newest call and gives null when there is none. The pointer goes into the
  // vector, so a later recorded call can invalidate it.
  const Call* last(const std::string& what) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->what == what) return &*it;
    return nullptr;
  }

  int32_t getNumRows(VelmorDataBrowser*) override { return rows; }
  int32_t getNumColumns(VelmorDataBrowser*) override { return static_cast<int32_t>(widths.size()); }
  int32_t getMinDropIndex(VelmorDataBrowser*) override { return minDrop; }
  bool getColumnDescription(int32_t column, int32_t& lo, int32_t& hi, VelmorDataBrowser*) override {
    // The limits are written even when the answer is false.
    lo = minWidth;
    hi = maxWidth;
    return describe && column >= 0;
  }
  int32_t getColumnWidth(int32_t column, VelmorDataBrowser*) override {
    if (column < 0 || column >= static_cast<int32_t>(widths.size())) {
      // A bad index is counted and answered with 0 instead of being read, so a test can check
      // afterwards that none was asked for.
      ++badColumn;
      return 0;
    }
    return widths[column];
  }
  void setColumnWidth(int32_t column, int32_t& width, VelmorDataBrowser*) override {
    // The width is stored as given, without clamping to minWidth and maxWidth, so the record shows
    // what the view itself worked out. The column must be a valid index.
    widths[column] = width;
    calls.push_back({"setColumnWidth", column, width});
  }
  void columnResizeEnded(int32_t column, VelmorDataBrowser*) override { calls.push_back({"columnResizeEnded", column}); }
  int32_t getHeaderHeight(VelmorDataBrowser*) override { return headerHeight; }
  int32_t getRowHeight(VelmorDataBrowser*) override { return rowHeight; }
  bool getLineWidthAndColor(int32_t& width, CColor& color, VelmorDataBrowser*) override {
    width = lineWidth;
    color = kLineColour;
    return true;
  }
  void drawHeader(CDrawContext* context, const CRect& rect, int32_t column, VelmorDataBrowser*) override {
    if (column == static_cast<int32_t>(widths.size())) ++fillerHeaders;
    context->setFillColor(column < static_cast<int32_t>(widths.size()) ? kHeaderColour : columnColor(-1));
    context->fillRect(rect);
  }
  void drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column,
                VelmorDataBrowser* browser) override {
    if (column == static_cast<int32_t>(widths.size())) ++fillerCells;
    // The column check keeps the filler to the right of a selected row grey.
    const bool selected = row == browser->getSelectedRow() && column < static_cast<int32_t>(widths.size());
    const bool real = row < rows && column < static_cast<int32_t>(widths.size());
    context->setFillColor(selected ? kSelectedColour : columnColor(real ? column : -1));
    context->fillRect(rect);
  }
  CMouseEventResult onHeaderMouseUp(const CPoint& where, const CButtonState& buttons, int32_t column,
                                    VelmorDataBrowser* browser) override {
    calls.push_back({"onHeaderMouseUp", column});
    // Recording comes first, then the interface's default handling still decides the result.
    return IVelmorDataBrowser::onHeaderMouseUp(where, buttons, column, browser);
  }
  CMouseEventResult onDividerDoubleClick(int32_t column) override {
    calls.push_back({"onDividerDoubleClick", column});
    return dividerAnswer;
  }
  CMouseEventResult dividerAnswer = kMouseEventNotHandled;
  void selectionChanged(VelmorDataBrowser* browser) override {
    calls.push_back({"selectionChanged", browser->getSelectedRow()});
  }
  void columnMoved(int32_t from, int32_t to, VelmorDataBrowser*) override { calls.push_back({"columnMoved", from, to}); }
  void cellTextChanged(int32_t row, int32_t column, const char* text, VelmorDataBrowser*) override {
    calls.push_back({"cellTextChanged", row, column});
    editedText = text;
  }
  std::string editedText;
};

inline void pixel(COffscreenContext& c, CCoord x, CCoord y, CColor& out) {
  // The stored bytes come in the order blue, green, red, alpha, so the first and third are swapped
  // for CColor.
  uint8_t p[4];
  c.getStoredPixel(x, y, p);
  out = CColor{p[2], p[1], p[0], p[3]};
}

}  // namespace browser_test
