// The editor's answers to the preset lists and the filter columns: counts, widths,
// drawing and clicks.
#include "editor/controls/filter_column_browser.h"
#include "editor/controls/preset_list_browser.h"
#include "editor/browser_drawing.h"
#include "editor/velmor_editor.h"
#include "shell/preset_entry.h"

using namespace VSTGUI;

int32_t VelmorEditor::getNumRows(VelmorDataBrowser* browser) {
  return static_cast<int32_t>(browser == favoritesList_ ? model().shownFavorites().size() : model().shownPresets().size());
}
int32_t VelmorEditor::getNumColumns(VelmorDataBrowser*) { return static_cast<int32_t>(model().browserColumns.size()); }
int32_t VelmorEditor::getColumnWidth(int32_t column, VelmorDataBrowser*) {
  return column >= 0 && column < static_cast<int32_t>(model().browserColumns.size()) ? model().browserColumns[column].width : 0;
}
int32_t VelmorEditor::getRowHeight(VelmorDataBrowser*) { return 16; }
void VelmorEditor::drawHeader(CDrawContext*, const CRect&, int32_t, VelmorDataBrowser*) {}
void VelmorEditor::drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column,
                            VelmorDataBrowser* browser) {
  if (column != 0 || row < 0 || row >= getNumRows(browser)) return;
  const std::string& name = browser == favoritesList_ ? favoriteName(*model().shownFavorites()[row])
                                                      : model().shownPresets()[row]->displayName;
  if (row == browser->getSelectedRow()) {
    context->setFillColor(MakeCColor(253, 191, 62));
    context->fillRect(rect);
  }
  drawTextFitted(context, name.c_str(), rect, 0, editorFont(11), nullptr, MakeCColor(233, 233, 233));
}
CMouseEventResult VelmorEditor::onCellMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row,
                                                int32_t column, VelmorDataBrowser* browser) {
  const CMouseEventResult result = IVelmorDataBrowser::onCellMouseDown(where, buttons, row, column, browser);
  if ((buttons & kLButton) && row >= 0 && row < getNumRows(browser)) {
    if (browser == favoritesList_) {
      switchToFavorite(const_cast<Favorite*>(model().shownFavorites()[row]));
    } else {
      switchToPreset(const_cast<PresetEntry*>(model().shownPresets()[row]));
    }
  }
  return result;
}

int32_t VelmorEditor::getNumRows(int32_t column, ColumnBrowser*) {
  const auto& columns = model().activeFilters().columns;
  return column >= 0 && column < static_cast<int32_t>(columns.size()) ? static_cast<int32_t>(columns[column].values.size()) : 0;
}
int32_t VelmorEditor::getNumColumns(ColumnBrowser*) { return static_cast<int32_t>(model().activeFilters().columns.size()); }
int32_t VelmorEditor::getColumnWidth(int32_t column, ColumnBrowser*) {
  const auto& columns = model().activeFilters().columns;
  return column >= 0 && column < static_cast<int32_t>(columns.size()) ? columns[column].width : 0;
}
int32_t VelmorEditor::getRowHeight(ColumnBrowser*) { return 16; }
void VelmorEditor::drawHeader(CDrawContext*, const CRect&, int32_t, ColumnBrowser*) {}
void VelmorEditor::drawCell(CDrawContext*, const CRect&, int32_t, int32_t, ColumnBrowser*) {}
CMouseEventResult VelmorEditor::onCellMouseDown(const CPoint&, const CButtonState&, int32_t, int32_t, ColumnBrowser*) {
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
void VelmorEditor::popUpContextMenu(COptionMenu*, const CPoint&) {}
