// The editor's answers to the preset lists and the filter columns: counts, widths,
// drawing, clicks, context menus, sorting, in-place rename and column moves.
#include <algorithm>
#include <string>

#include "editor/browser_drawing.h"
#include "editor/controls/filter_column_browser.h"
#include "editor/controls/id_menu.h"
#include "editor/controls/preset_list_browser.h"
#include "editor/editor_settings.h"
#include "editor/favorites.h"
#include "editor/velmor_editor.h"
#include "shell/preset_entry.h"
#include "shell/preset_library.h"
#include "shell/preset_pack.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

namespace {

// Context-menu ids of the two browsers.
namespace menuid {
// Zero is a real id in this set, so a test for a made choice has to be id >= 0, as the filter cell
// click does, and not a plain truth test.
constexpr int32_t kAddToFavorites = 0;
constexpr int32_t kAddAsNew = 1;
constexpr int32_t kDelete = 2;
constexpr int32_t kSaveChanges = 3;
constexpr int32_t kRename = 4;
// The three filter ids have to stay adjacent: filterMenuChosen accepts an id by the range from
// kSelectAll to kSelectOnly, so another id put between them would pass as a filter choice.
constexpr int32_t kSelectAll = 5;
constexpr int32_t kSelectNone = 6;
constexpr int32_t kSelectOnly = 7;
}  // namespace menuid

constexpr int32_t kVirtualKeyUp = 12;
constexpr int32_t kVirtualKeyDown = 14;

constexpr CColor kSelectedFill = MakeCColor(191, 185, 169);
constexpr CColor kOddFill = MakeCColor(69, 69, 69);
constexpr CColor kEvenFill = MakeCColor(57, 57, 57);
constexpr CColor kRenameFill = MakeCColor(255, 255, 255);
constexpr CColor kSelectedText = MakeCColor(47, 28, 47);
constexpr CColor kCellText = MakeCColor(220, 204, 224);
constexpr CColor kHeaderText = MakeCColor(226, 223, 226);
constexpr CColor kColumnLine = MakeCColor(12, 12, 12);
constexpr CColor kBadgeText = MakeCColor(64, 45, 9);

// The press that opens a context menu: right, or left with command; a double click too.
bool isContextClick(CButtonState buttons) {
  // The double-click flag is masked out first, so the second press of a fast pair still compares
  // equal. What is left must match exactly: a right press with shift held is no context click.
  const CButtonState b = buttons & ~kDoubleClick;
  return b == kRButton || b == (kLButton | kApple);
}

// The fonts of the lists, shared with the rest of the editor.
CFontDesc* cellFont() {
  return sharedFont("Capacity Tight", 12);
}
CFontDesc* headerFont() {
  return sharedFont("Arial", 9, kBoldFace);
}
CFontDesc* badgeFont() {
  return sharedFont("Capacity Narrow", 12);
}

void fill(CDrawContext* context, const CRect& rect, const CColor& color) {
  context->setFillColor(color);
  context->fillRect(rect);
}

// `right` is an absolute coordinate, not a margin, so that a header can end its text before an
// arrow or a badge. A cell from 100 to 200 called with right = 198 gives text from 103 to 198.
CRect textBox(const CRect& rect, CCoord right) { return CRect(rect.left + 3, rect.top, right, rect.bottom - 1); }

template <typename Vector>
bool validIndex(int32_t index, const Vector& v) {
  // The size is cast to signed before the comparison, and negative indexes fail first. The value
  // -1, used here for "no column" or "no row", can therefore be passed in without a test of its
  // own.
  return index >= 0 && index < static_cast<int32_t>(v.size());
}

}  // namespace

// ---------------------------------------------------------------------------- the lists: sizes

int32_t VelmorEditor::getNumRows(VelmorDataBrowser* browser) {
  // The browser pointer picks the list: favoritesList_ is counted from the shown favourites, any
  // other pointer from the shown presets. onCellMouseDown makes the same choice, so a row checked
  // against this count is a valid index there.
  return static_cast<int32_t>(browser == favoritesList_ ? model().shownFavorites().size() : model().shownPresets().size());
}

// Both lists share the one set of columns in the model, which is why the browser argument plays no
// part in the column answers below.
int32_t VelmorEditor::getNumColumns(VelmorDataBrowser*) { return static_cast<int32_t>(model().browserColumns.size()); }

bool VelmorEditor::getColumnDescription(int32_t column, int32_t& minWidth, int32_t& maxWidth, VelmorDataBrowser*) {
  if (!validIndex(column, model().browserColumns)) return false;
  minWidth = kMinBrowserColumnWidth;
  maxWidth = kMaxBrowserColumnWidth;
  return true;
}

int32_t VelmorEditor::getColumnWidth(int32_t column, VelmorDataBrowser*) {
  return validIndex(column, model().browserColumns) ? model().browserColumns[static_cast<size_t>(column)].width : 0;
}

// Runs during a resize and changes just the model. Saving waits for columnResizeEnded, which
// recognises the column by resizingColumn_, so the settings are not written at each step of the
// drag.
void VelmorEditor::setColumnWidth(int32_t column, int32_t& width, VelmorDataBrowser*) {
  if (!validIndex(column, model().browserColumns)) return;
  model().browserColumns[static_cast<size_t>(column)].width = width;
  resizingColumn_ = column;
}

void VelmorEditor::columnResizeEnded(int32_t column, VelmorDataBrowser*) {
  // A press that never changed a width leaves resizingColumn_ at -1, so nothing is written or
  // passed on to the other editors. If `column` is -1 as well the two compare equal, and
  // validIndex stops it.
  if (column == resizingColumn_ && validIndex(column, model().browserColumns)) {
    writeBrowserColumns(model());
    presetLibrary().refreshOtherEditorsPresetList(velmorPlug());
  }
  resizingColumn_ = -1;
}

int32_t VelmorEditor::getHeaderHeight(VelmorDataBrowser*) { return 17; }
int32_t VelmorEditor::getRowHeight(VelmorDataBrowser*) { return 16; }

bool VelmorEditor::getLineWidthAndColor(int32_t& width, CColor& color, VelmorDataBrowser*) {
  width = 1;
  color = MakeCColor(28, 28, 28);
  return true;
}

// ---------------------------------------------------------------------------- the lists: drawing

void VelmorEditor::drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column,
                            VelmorDataBrowser* browser) {
  drawListCell(context, rect, row, column, browser);
}

void VelmorEditor::drawHeader(CDrawContext* context, const CRect& rect, int32_t column, VelmorDataBrowser* browser) {
  drawListHeader(context, rect, column, browser);
}

// Paints the background first and checks the row and column against the model afterwards, so a
// cell past the last row still gets its stripe but no text. A favourite has its own name; its
// pack, attribute and effect columns are read from the preset it points to.
void VelmorEditor::drawListCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column,
                                VelmorDataBrowser* browser) {
  if (row < 0 || column < 0) return;
  const bool selected = browser && row == browser->getSelectedRow();
  fill(context, rect, selected ? kSelectedFill : (row & 1) ? kOddFill : kEvenFill);
  const bool favorites = browser == favoritesList_;
  const size_t rows = favorites ? model().shownFavorites().size() : model().shownPresets().size();
  if (row >= static_cast<int32_t>(rows) || !validIndex(column, model().browserColumns)) return;
  const Favorite* favorite = favorites ? model().shownFavorites()[static_cast<size_t>(row)] : nullptr;
  const PresetEntry* entry = favorite ? favorite->preset : model().shownPresets()[static_cast<size_t>(row)];
  const BrowserColumnItem& item = *model().browserColumns[static_cast<size_t>(column)].item;
  std::string text;
  switch (item.kind) {
    case browserkind::kName:
      // renamingRow_ is set by setupCellTextEdit and goes back to -1 in cellTextChanged. Presets
      // with the same row number are not affected, because the test also asks for the favourites
      // list.
      if (favorites && row == renamingRow_) {
        fill(context, rect, kRenameFill);  // the rename edit lies on it
        return;
      }
      // The selected row shows whether the knobs moved away from what was loaded.
      if (favorite) {
        text = favoriteName(*favorite);
        if (selected && velmorPlug()->levelDiffersFrom(*favorite)) text = "* " + text;
      } else {
        text = entry->displayName;
        if (selected && velmorPlug()->isModified()) text = "* " + text;
      }
      break;
    case browserkind::kPack:
      text = entry->pack ? entry->pack->displayName : std::string();
      break;
    case browserkind::kAttribute:
      text = entry->getAttribute(item.key);
      break;
    case browserkind::kEffects:
      text = std::to_string(entry->categoryGroupCount);
      break;
    default:
      return;
  }
  drawTextFitted(context, text.c_str(), textBox(rect, rect.right - 2), 0, cellFont(), cellFont(),
                 selected ? kSelectedText : kCellText);
}

// Fills the body down to three pixels above the bottom, then draws a dark, a light and a dark line
// below it. With top 0 and bottom 17 the body covers 0 to 14 and the lines start at 14, 15 and 16.
// They run one pixel past the right edge, so they also cross the separator between columns.
void VelmorEditor::drawHeaderFrame(CDrawContext* context, const CRect& rect, const CColor& color, bool filler) {
  fill(context, CRect(rect.left, rect.top, rect.right, rect.bottom - 3), color);
  const CColor lines[] = {MakeCColor(6, 6, 6), MakeCColor(85, 85, 85), MakeCColor(6, 6, 6)};
  for (int i = 0; i < 3; ++i) fill(context, CRect(rect.left, rect.bottom - 3 + i, rect.right + 1, rect.bottom - 2 + i), lines[i]);
  if (!filler) fill(context, CRect(rect.right, rect.top, rect.right + 1, rect.bottom - 3), kColumnLine);
}

void VelmorEditor::drawListHeader(CDrawContext* context, const CRect& rect, int32_t column, VelmorDataBrowser* browser) {
  const int32_t count = static_cast<int32_t>(model().browserColumns.size());
  // `column` may equal the count: that is the filler to the right of the last column. It gets the
  // frame without a separator and returns before the model is indexed, so this test must stay `>`
  // and not become `>=`.
  if (column > count || column < 0) return;
  const bool sorted = column == model().sortColumn;
  const bool pressed = browser && column == browser->getHighlightedColumn();
  const CColor color = sorted && pressed ? MakeCColor(53, 53, 53)
                       : sorted          ? MakeCColor(46, 46, 46)
                       : pressed         ? MakeCColor(38, 38, 38)
                                         : MakeCColor(31, 31, 31);
  drawHeaderFrame(context, rect, color, column == count);
  if (column == count) return;
  const BrowserColumn& c = model().browserColumns[static_cast<size_t>(column)];
  CCoord textRight = rect.right - 2;
  if (sorted) {
    // Without an arrow bitmap the text keeps the full width. With one 7 wide and rect.right at
    // 100, the arrow covers 90 to 97 and the text ends at 88, two pixels before it.
    if (CBitmap* arrow = c.descending ? sortArrowDown_ : sortArrowUp_) {
      const CCoord w = arrow->getWidth();
      const CCoord left = rect.right - w - 3;
      arrow->drawTransparent(context, CRect(left, rect.top + 5, left + w, rect.top + 5 + arrow->getHeight()));
      textRight = rect.right - w - 5;
    }
  }
  drawTextFitted(context, c.item->text.c_str(), textBox(rect, textRight), 0, headerFont(), headerFont(), kHeaderText);
}

// ---------------------------------------------------------------------------- the lists: clicks

void VelmorEditor::popUpContextMenu(COptionMenu* menu, const CPoint& where) {
  if (!menu) return;
  // Clears the current entry, so that a choice from an earlier opening does not count as the
  // current one when the menu opens again.
  menu->setCurrentIndexSilently(-1);
  // `where` is in frame coordinates. An id menu takes that point directly, while a plain option
  // menu needs the steps below.
  if (auto* idMenu = dynamic_cast<CIdMenu*>(menu)) {
    idMenu->popupAt(where);
    return;
  }
  // A plain option menu opens where its view lies, so it is shrunk to an empty rectangle at the
  // point and then handed a left press, as if the user had clicked it there.
  CPoint local = where;
  menu->frameToLocal(local);
  menu->setViewSize(CRect(local.x, local.y, local.x, local.y), false);
  menu->setMouseableArea(menu->getViewSize());
  menu->onMouseDown(local, kLButton);
}

CMouseEventResult VelmorEditor::onCellMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row,
                                                int32_t /*column*/, VelmorDataBrowser* browser) {
  // getNumRows looks at the same list that is indexed below, so this one test covers both
  // branches.
  if (row < 0 || row >= getNumRows(browser)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  if (!browser) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  const bool context = isContextClick(buttons);
  CIdMenu* menu = contextMenu();
  CPoint at = where;
  browser->localToFrame(at);
  browser->setSelectedRow(row, true);
  if (browser != favoritesList_) {
    PresetEntry* entry = const_cast<PresetEntry*>(model().shownPresets()[static_cast<size_t>(row)]);
    // A context click on the preset that is already current skips the switch, so the menu opens on
    // the current state as it stands. Every other click on a valid row switches first.
    if (!(context && entry == velmorPlug()->getCurrentPreset())) switchToPreset(entry);
    if (context && menu) {
      menu->removeAllEntry();
      // Both labels carry the same id; just the wording depends on whether a favourite is current.
      // It is read after the switch above, which may have changed currentFavorite_.
      menu->addEntryWithId(menuid::kAddToFavorites, currentFavorite_ ? "Add as New Favorite" : "Add to Favorites");
      popUpContextMenu(menu, at);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  Favorite* favorite = const_cast<Favorite*>(model().shownFavorites()[static_cast<size_t>(row)]);
  // As with the presets, a context click on the current favourite does not switch to it again.
  // Otherwise the comparison that enables "Save Changes" below would be made after a fresh switch.
  if (!(context && favorite == currentFavorite_)) switchToFavorite(favorite);
  if (context && menu) {
    menu->removeAllEntry();
    CMenuItem* save = menu->addEntryWithId(menuid::kSaveChanges, "Save Changes to Favorite");
    if (save) save->enabled = currentFavorite_ && velmorPlug()->levelDiffersFrom(*currentFavorite_);
    menu->addEntryWithId(menuid::kAddAsNew, "Add as New Favorite");
    menu->addEntryWithId(menuid::kRename, "Rename Favorite");
    menu->addSeparator();
    menu->addEntryWithId(menuid::kDelete, "Delete Favorite");
    popUpContextMenu(menu, at);
    // The rename starts after popUpContextMenu has returned, not from within the menu. The flag is
    // cleared before the edit opens, so one request starts one rename.
    if (renamePending_) {
      renamePending_ = false;
      beginFavoriteRename();
    }
  }
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult VelmorEditor::onCellMouseMoved(const CPoint&, const CButtonState&, int32_t, int32_t,
                                                 VelmorDataBrowser*) {
  return kMouseEventHandled;
}

CMouseEventResult VelmorEditor::onCellMouseUp(const CPoint&, const CButtonState&, int32_t, int32_t, VelmorDataBrowser*) {
  return kMouseEventNotHandled;
}

CMouseEventResult VelmorEditor::onHeaderMouseDown(const CPoint& where, const CButtonState& buttons, int32_t column,
                                                  VelmorDataBrowser* browser) {
  if (isContextClick(buttons)) {
    if (column >= 0 && browserColumnsMenu_) {
      // The check marks are worked out anew at each opening, because the set of shown columns can
      // have changed since the menu was last used.
      checkBrowserColumnsMenu(::prepareSettingsMenu(model(), filtersShown_, 0, 0, false).browserColumnChecks);
      CPoint at = where;
      if (browser) browser->localToFrame(at);
      popUpContextMenu(browserColumnsMenu_, at);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // A left press is reported as not handled, which leaves it to the caller; the sorting itself
  // happens on release, in onHeaderMouseUp.
  return (buttons & kLButton) ? kMouseEventNotHandled : kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult VelmorEditor::onHeaderMouseUp(const CPoint&, const CButtonState& buttons, int32_t column,
                                                VelmorDataBrowser*) {
  if (!(buttons & kLButton) || !validIndex(column, model().browserColumns)) return kMouseEventHandled;
  // A click on the sort column flips its direction, while a click on another column just makes
  // that one the sort column. The direction is stored per column: if column 2 was descending,
  // going to column 0 and back to 2 gives descending again.
  if (column == model().sortColumn)
    model().browserColumns[static_cast<size_t>(column)].descending ^= true;
  else
    model().sortColumn = column;
  writeBrowserColumns(model());
  // The list in front is the one sorted here, and activeBrowser_ == 1 means the favourites. For
  // them the order of steps matters: favorites_ is sorted first, then the model is brought in line
  // with it, and then the shown rows are sorted.
  if (activeBrowser_ == 1) {
    // The favourites keep the order of the sort column, as the file does.
    sortFavoriteList(favorites_, favoriteSortKeyOf(model()));
    syncModelFavorites();
    model().sortFavorites(false);
  } else {
    model().sortPresets(false);
  }
  presetLibrary().refreshOtherEditorsPresetList(velmorPlug());
  return kMouseEventHandled;
}

// Returns -1 for keys it does not use and 1 for the up and down keys, even when there is no row to
// go to, so the arrows are not passed on as unhandled at the end of a list.
int32_t VelmorEditor::onKeyDown(const VstKeyCode& keyCode, VelmorDataBrowser* browser) {
  if (keyCode.virt != kVirtualKeyUp && keyCode.virt != kVirtualKeyDown) return -1;
  if (!browser || browser != activeList_) return 1;
  const int32_t row = keyCode.virt == kVirtualKeyDown ? nextSelectableRow() : previousSelectableRow();
  if (row < 0) return 1;
  // `browser` is not null and equals activeList_ at this point, so activeList_ needs no test. The
  // row is selected first and its preset or favourite is loaded afterwards, the same order as for
  // a mouse click.
  activeList_->setSelectedRow(row, true);
  if (activeBrowser_ == 1) {
    if (validIndex(row, model().shownFavorites()))
      switchToFavorite(const_cast<Favorite*>(model().shownFavorites()[static_cast<size_t>(row)]));
  } else if (validIndex(row, model().shownPresets())) {
    switchToPreset(const_cast<PresetEntry*>(model().shownPresets()[static_cast<size_t>(row)]));
  }
  return 1;
}

void VelmorEditor::selectionChanged(VelmorDataBrowser* browser) {
  // The previous and next buttons follow the list on screen, so a selection change in a hidden
  // list leaves them alone.
  if (browser && browser->isVisible()) updatePrevNextButtons();
}

void VelmorEditor::setupCellTextEdit(int32_t row, int32_t /*column*/, CTextEdit* textEdit, VelmorDataBrowser* browser) {
  if (!textEdit) return;
  textEdit->setFont(cellFont());
  textEdit->setHoriAlign(kLeftText);
  CRect r = textEdit->getViewSize();
  // The side insets, 3 on the left and 2 on the right, match those of the cell text, so the name
  // does not jump sideways when the edit opens. The mouseable area is set to the same rectangle to
  // keep clicks in step with what is seen.
  r = CRect(r.left + 3, r.top + 2, r.right - 2, r.bottom - 1);
  textEdit->setViewSize(r, false);
  textEdit->setMouseableArea(r);
  textEdit->setFontColor(MakeCColor(0, 0, 0));
  textEdit->setBackColor(MakeCColor(255, 255, 255));
  // Tells drawListCell to leave this name cell blank. The row has to be redrawn now, or the old
  // text would stay visible around the edit.
  renamingRow_ = row;
  if (browser) browser->invalidateRow(row);
}

void VelmorEditor::cellTextChanged(int32_t row, int32_t column, const char* text, VelmorDataBrowser* browser) {
  if (browser != favoritesList_) return;
  // The name column is looked up by kind because the user can move columns; its index is not
  // fixed.
  const int32_t name = model().indexOfBrowserColumn(model().findBrowserColumnItem(browserkind::kName, nullptr));
  if (column == name && validIndex(row, model().shownFavorites()))
    renameFavorite(const_cast<Favorite*>(model().shownFavorites()[static_cast<size_t>(row)]), text ? text : "");
  // The row number is needed for the redraw, so it is reset afterwards. With -1 in place the next
  // paint draws the name again.
  if (browser && renamingRow_ >= 0) browser->invalidateRow(renamingRow_);
  renamingRow_ = -1;
}

// `to` is the index the column has after the move, because the insert comes after the erase.
// Moving 0 to 2 in A B C D leaves B C D, then gives B C A D.
void VelmorEditor::columnMoved(int32_t from, int32_t to, VelmorDataBrowser*) {
  auto& columns = model().browserColumns;
  const int32_t count = static_cast<int32_t>(columns.size());
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  const BrowserColumn moved = columns[static_cast<size_t>(from)];
  columns.erase(columns.begin() + from);
  columns.insert(columns.begin() + to, moved);
  int32_t& sort = model().sortColumn;
  if (sort == from) {
    sort = to;
  } else {
    // Keeps sortColumn on the same column in two steps: the erase pulls later columns down, the
    // insert pushes those from `to` on up. Moving 3 to 1 with sort 1 gives 2; moving 0 to 2 with
    // sort 1 gives 0. The order of the two tests matters, since the second works on the index as
    // it is after the erase.
    if (from < sort) --sort;
    if (sort >= to) ++sort;
  }
  writeBrowserColumns(model());
  presetLibrary().refreshOtherEditorsPresetList(velmorPlug());
}

// ---------------------------------------------------------------------------- filter columns

int32_t VelmorEditor::getNumRows(int32_t column, ColumnBrowser*) {
  const auto& columns = model().activeFilters().columns;
  return validIndex(column, columns) ? static_cast<int32_t>(columns[static_cast<size_t>(column)].values.size()) : 0;
}

int32_t VelmorEditor::getNumColumns(ColumnBrowser*) { return static_cast<int32_t>(model().activeFilters().columns.size()); }

bool VelmorEditor::getColumnDescription(int32_t column, int32_t& minWidth, int32_t& maxWidth, ColumnBrowser* browser) {
  if (!validIndex(column, model().activeFilters().columns)) return false;
  // Equal limits pin the column to its width, so the filter columns cannot be resized as the list
  // columns can.
  minWidth = maxWidth = getColumnWidth(column, browser);
  return true;
}

int32_t VelmorEditor::getColumnWidth(int32_t column, ColumnBrowser*) {
  const auto& columns = model().activeFilters().columns;
  return validIndex(column, columns) ? columns[static_cast<size_t>(column)].width : 0;
}

int32_t VelmorEditor::getHeaderHeight(ColumnBrowser*) { return 17; }
int32_t VelmorEditor::getRowHeight(ColumnBrowser*) { return 16; }

bool VelmorEditor::getLineWidthAndColor(int32_t& width, CColor& color, ColumnBrowser*) {
  width = 1;
  color = kColumnLine;
  return true;
}

void VelmorEditor::drawCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column, ColumnBrowser*) {
  drawFilterCell(context, rect, row, column);
}

void VelmorEditor::drawHeader(CDrawContext* context, const CRect& rect, int32_t column, ColumnBrowser* browser) {
  drawFilterHeader(context, rect, column, browser);
}

void VelmorEditor::drawFilterCell(CDrawContext* context, const CRect& rect, int32_t row, int32_t column) {
  if (row < 0 || column < 0) return;
  const auto& columns = model().activeFilters().columns;
  // Columns hold different numbers of values. A cell below the last value of its column ends with
  // value null and is painted as plain background, and a column out of range is treated the same
  // way.
  const FilterColumn* c = validIndex(column, columns) ? &columns[static_cast<size_t>(column)] : nullptr;
  const FilterValue* value = c && validIndex(row, c->values) ? &c->values[static_cast<size_t>(row)] : nullptr;
  const bool selected = value && value->selected;
  fill(context, rect, selected ? kSelectedFill : kEvenFill);
  if (!value) return;
  drawTextFitted(context, c->valueText(*value).c_str(), textBox(rect, rect.right - 2), 0, cellFont(), nullptr,
                 selected ? kSelectedText : kCellText);
}

void VelmorEditor::drawFilterHeader(CDrawContext* context, const CRect& rect, int32_t column, ColumnBrowser* browser) {
  const auto& columns = model().activeFilters().columns;
  const int32_t count = static_cast<int32_t>(columns.size());
  if (column > count || column < 0) return;
  const bool pressed = browser && column == browser->getHighlightedHeaderColumn();
  drawHeaderFrame(context, rect, pressed ? MakeCColor(38, 38, 38) : MakeCColor(31, 31, 31), column == count);
  if (column == count) return;
  const FilterColumn& c = columns[static_cast<size_t>(column)];
  CCoord textRight = rect.right - 2;
  // The badge appears when the column has a selection and its bitmap is loaded; otherwise the
  // title gets the full width.
  if (c.selectedCount > 0 && filterCountBg_) {
    const bool hover = filterBadgeHoverColumn_ == column;
    const bool down = filterBadgePressedColumn_ == column;
    // Three states: pressed while the mouse is on the pressed badge, hover when just one of the
    // two flags is set, plain otherwise. A press dragged off the badge therefore falls back to the
    // hover picture until the release.
    CBitmap* badge = hover && down ? filterCountPressed_ : (hover || down) ? filterCountHover_ : filterCountBg_;
    if (!badge) badge = filterCountBg_;
    // The box is measured from the plain bitmap whichever picture is drawn, because hitBadge uses
    // the same size. With w = 16 and rect.right = 120 the badge covers 103 to 119 and the title
    // ends at 102.
    const CCoord w = filterCountBg_->getWidth();
    const CCoord h = filterCountBg_->getHeight();
    const CRect box(rect.right - w - 1, rect.top + 1, rect.right - 1, rect.top + 1 + h);
    badge->drawTransparent(context, box);
    // The count is drawn on the plain picture alone; the hover and pressed pictures are shown
    // without a number.
    if (!hover && !down) {
      const std::string number = std::to_string(c.selectedCount);
      drawTextFitted(context, number.c_str(), CRect(box.left + 1, box.top - 2, box.right, box.bottom), 1, badgeFont(),
                     nullptr, kBadgeText);
    }
    textRight = rect.right - w - 2;
  }
  drawTextFitted(context, c.item->text.c_str(), textBox(rect, textRight), 0, headerFont(), headerFont(), kHeaderText);
}

bool VelmorEditor::hitBadge(const CPoint& where, int32_t column) {
  if (!filterCountBg_ || !activeFilterBrowser_ || !validIndex(column, model().activeFilters().columns)) return false;
  CCoord right = 0;
  const CCoord lw = activeFilterBrowser_->lineWidth();
  // Finds the right edge of the column by adding the widths up to and including it and the lines
  // between them. Widths 100, 80 and 90 with a line of 1 put the edge of column 2 at 272.
  for (int32_t i = 0; i <= column; ++i) right += getColumnWidth(i, activeFilterBrowser_) + (i < column ? lw : 0);
  // The header's points are in its container's coordinates; the badge is placed in the
  // header's own.
  const CRect& header = activeFilterBrowser_->getHeader()->getViewSize();
  const CPoint local(where.x - header.left, where.y - header.top);
  return hitFilterCountBadge(local, right, filterCountBg_->getWidth(), filterCountBg_->getHeight());
}

// The common last step after a cell click, a menu choice or a badge click. The caller must already
// have updated the selected flags, the column's selectedCount and set.selections; this filters the
// list in front, rebuilds the filter values, lays out the columns and updates the count button.
// showValue is an effectGroup, or -1 when no row is to be shown.
void VelmorEditor::filtersChangedAfterClick(int32_t column, bool rebuildAll, int32_t showValue) {
  FilterSet& set = model().activeFilters();
  activeBrowser_ == 1 ? model().applyFavoriteFilters() : model().applyPresetFilters();
  const bool effects = validIndex(column, set.columns) && set.columns[static_cast<size_t>(column)].item->kind == filterkind::kEffect;
  // Normally the clicked column is passed on, so that its own values stay as they are. An effect
  // column, or rebuildAll, passes -1 so that no column is left out. `||` binds tighter than `?:`,
  // so either condition is enough.
  model().rebuildOtherFilterValues(effects || rebuildAll ? -1 : column);
  // The rebuild can change the number of rows, so the layout has to be redone before a row is
  // scrolled into view.
  if (activeFilterBrowser_) activeFilterBrowser_->recalculateLayout();
  if (effects && showValue >= 0 && activeFilterBrowser_) {
    // The values were rebuilt: bring the row that now holds the value into view.
    const FilterColumn& c = set.columns[static_cast<size_t>(column)];
    for (size_t i = 0; i < c.values.size(); ++i)
      if (c.values[i].effectGroup == showValue) activeFilterBrowser_->makeRowVisible(static_cast<int32_t>(i), column);
  }
  // The count is cast to unsigned, where a negative total would turn into a huge number; hence the
  // lower bound of 0.
  if (filterCountButton_) filterCountButton_->setCount(static_cast<uint64_t>(std::max(0, set.selections)));
}

// Takes the column's share out of the set's total, clears the column, applies the choice and adds
// the new share back, so set.selections stays the sum over the columns. With 5 selected in all and
// 2 of them here, "Select Only" gives 5 - 2 + 1 = 4.
void VelmorEditor::applyFilterMenuChoice(int32_t column, int32_t row, int32_t id) {
  FilterSet& set = model().activeFilters();
  if (!validIndex(column, set.columns)) return;
  FilterColumn& c = set.columns[static_cast<size_t>(column)];
  // Has to be read before the column is cleared, since the decision on rebuildAll below still
  // needs to know it.
  const bool hadSelection = c.selectedCount > 0;
  set.selections -= c.selectedCount;
  for (FilterValue& v : c.values) v.selected = false;
  c.selectedCount = 0;
  int32_t shown = -1;
  if (id == menuid::kSelectAll) {
    for (FilterValue& v : c.values) v.selected = true;
    c.selectedCount = static_cast<int>(c.values.size());
  } else if (id == menuid::kSelectOnly && validIndex(row, c.values)) {
    c.values[static_cast<size_t>(row)].selected = true;
    c.selectedCount = 1;
    shown = c.values[static_cast<size_t>(row)].effectGroup;
  }
  set.selections += c.selectedCount;
  // "Select None" rebuilds every column, and so does "Select Only" when it replaces an earlier
  // selection. "Select All", and "Select Only" on a column that had none, leave the clicked
  // column's values alone unless it is an effect column.
  const bool rebuildAll = id == menuid::kSelectNone || (id == menuid::kSelectOnly && hadSelection) ||
                          (id != menuid::kSelectAll && id != menuid::kSelectOnly);
  filtersChangedAfterClick(column, rebuildAll, shown);
}

void VelmorEditor::filterMenuChosen(int32_t id) {
  // The lists use the same context menu, so ids outside the filter range are ignored, as is any
  // choice while no filter menu is waiting.
  if (filterMenuColumn_ < 0 || id < menuid::kSelectAll || id > menuid::kSelectOnly) return;
  const int32_t column = filterMenuColumn_;
  // Cleared before the choice is applied, so one opening is answered once. If the choice has
  // already come in while the menu was open, the second call from onCellMouseDown finds -1 and
  // does nothing.
  filterMenuColumn_ = -1;
  applyFilterMenuChoice(column, filterMenuRow_, id);
}

CMouseEventResult VelmorEditor::onCellMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row,
                                                int32_t column, ColumnBrowser* browser) {
  FilterSet& set = model().activeFilters();
  if (!validIndex(column, set.columns)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  FilterColumn& c = set.columns[static_cast<size_t>(column)];
  const bool effects = c.item->kind == filterkind::kEffect;
  if (isContextClick(buttons)) {
    CIdMenu* menu = contextMenu();
    if (c.values.empty() || !menu) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    menu->removeAllEntry();
    if (CMenuItem* none = menu->addEntryWithId(menuid::kSelectNone, "Select None")) none->enabled = c.selectedCount > 0;
    if (!effects) menu->addEntryWithId(menuid::kSelectAll, "Select All");
    // A context click below the last value still opens the menu, but without "Select Only", as
    // there is no value to name.
    if (validIndex(row, c.values)) {
      const std::string only = "Select Only \"" + c.valueText(c.values[static_cast<size_t>(row)]) + "\"";
      menu->addEntryWithId(menuid::kSelectOnly, only.c_str());
      if (browser) browser->makeRowVisible(row, column);
    }
    CPoint at = where;
    if (browser) browser->localToFrame(at);
    // Column and row are stored before the menu opens, because the choice can arrive while
    // popUpContextMenu is still running.
    filterMenuColumn_ = column;
    filterMenuRow_ = row;
    popUpContextMenu(menu, at);
    // A pop-up that returned with its choice; one still open chooses through
    // `filterMenuChosen` later.
    const int32_t id = menu->getLastId();
    if (id >= 0) filterMenuChosen(id);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  if (!validIndex(row, c.values)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  FilterValue& value = c.values[static_cast<size_t>(row)];
  value.selected = !value.selected;
  // The column's count and the set's total move by the same step, which keeps the total equal to
  // the sum of the columns.
  const int step = value.selected ? 1 : -1;
  c.selectedCount += step;
  set.selections += step;
  // An effect column is skipped here: its rows may move in the rebuild, so
  // filtersChangedAfterClick finds the value again by its effectGroup and scrolls to it then.
  if (!effects && browser) browser->makeRowVisible(row, column);
  // Switching a value off rebuilds all columns, switching one on spares this one. Both arguments
  // are passed by value, and `value` must not be used after the call, since the rebuild can
  // replace the vector it refers to.
  filtersChangedAfterClick(column, !value.selected, value.effectGroup);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult VelmorEditor::onHeaderMouseDown(const CPoint& where, const CButtonState& buttons, int32_t column,
                                                  ColumnBrowser* browser) {
  if (isContextClick(buttons)) {
    // A context click during a badge press cancels the press, so the later release does not clear
    // the column.
    if (filterBadgePressedColumn_ >= 0) {
      filterBadgePressedColumn_ = -1;
      if (browser) browser->getHeader()->invalid();
    }
    if (column < 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (filterColumnsMenu_) {
      const std::vector<bool> checks = ::prepareSettingsMenu(model(), filtersShown_, 0, 0, false).filterColumnChecks;
      for (size_t i = 0; i < checks.size() && static_cast<int32_t>(i) < filterColumnsMenu_->getNbEntries(); ++i)
        filterColumnsMenu_->checkEntry(static_cast<int32_t>(i), checks[i]);
      CPoint at = where;
      if (browser) browser->getHeader()->localToFrame(at);
      popUpContextMenu(filterColumnsMenu_, at);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  if (buttons & kLButton) {
    if (!hitBadge(where, column)) return kMouseEventNotHandled;
    // Both flags are set because the pressed picture needs both. Nothing is cleared yet; that
    // waits for the release in onHeaderMouseUp.
    filterBadgePressedColumn_ = filterBadgeHoverColumn_ = column;
    if (browser) browser->getHeader()->invalid();
    return kMouseEventHandled;
  }
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult VelmorEditor::onHeaderMouseMoved(const CPoint& where, const CButtonState&, int32_t column,
                                                   ColumnBrowser* browser) {
  const auto& columns = model().activeFilters().columns;
  const bool onBadge =
      validIndex(column, columns) && columns[static_cast<size_t>(column)].selectedCount > 0 && hitBadge(where, column);
  if (onBadge) {
    // While a badge is held down no other badge may light up. The test for a changed column also
    // keeps mouse moves within one badge from redrawing the header each time.
    if (column != filterBadgeHoverColumn_ && (filterBadgePressedColumn_ < 0 || filterBadgePressedColumn_ == column)) {
      filterBadgeHoverColumn_ = column;
      if (browser) browser->getHeader()->invalid();
    }
  } else if (filterBadgeHoverColumn_ >= 0) {
    filterBadgeHoverColumn_ = -1;
    if (browser) browser->getHeader()->invalid();
  }
  // The move counts as handled as long as a badge is pressed or hovered; otherwise it is left to
  // the caller.
  return filterBadgePressedColumn_ < 0 && filterBadgeHoverColumn_ < 0 ? kMouseEventNotHandled : kMouseEventHandled;
}

CMouseEventResult VelmorEditor::onHeaderMouseUp(const CPoint& where, const CButtonState&, int32_t, ColumnBrowser* browser) {
  const int32_t pressed = filterBadgePressedColumn_;
  if (pressed < 0) return kMouseEventHandled;
  // The column is cleared if the release still lies on the badge that was pressed; a release
  // elsewhere just cancels the press. hitBadge also checks the index, so the access to set.columns
  // below is in range.
  if (hitBadge(where, pressed)) {
    FilterSet& set = model().activeFilters();
    FilterColumn& c = set.columns[static_cast<size_t>(pressed)];
    set.selections -= c.selectedCount;
    c.selectedCount = 0;
    for (FilterValue& v : c.values) v.selected = false;
    filtersChangedAfterClick(pressed, true, -1);
  }
  filterBadgePressedColumn_ = -1;
  if (browser) browser->getHeader()->invalid();
  return kMouseEventHandled;
}

bool VelmorEditor::moveColumn(int32_t from, int32_t to, ColumnBrowser*) {
  const int32_t count = static_cast<int32_t>(model().presetFilters.columns.size());
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return false;
  // The move is made in both filter sets, so presets and favourites show their columns in the same
  // order. The limits above come from the preset set, so each set is checked again and left as it
  // is if it is too short.
  for (FilterSet* set : {&model().presetFilters, &model().favoriteFilters}) {
    if (from >= static_cast<int32_t>(set->columns.size()) || to >= static_cast<int32_t>(set->columns.size())) continue;
    // The column is moved rather than copied, as it carries its whole list of values. As in
    // columnMoved, `to` is the position after the move.
    FilterColumn moved = std::move(set->columns[static_cast<size_t>(from)]);
    set->columns.erase(set->columns.begin() + from);
    set->columns.insert(set->columns.begin() + to, std::move(moved));
  }
  // The widths are laid out for the new order before the columns are saved and the other editors
  // are told to refresh.
  model().layoutFilterColumnWidths();
  writeFilterColumns(model());
  presetLibrary().refreshOtherEditorsFilters(velmorPlug());
  return true;
}
