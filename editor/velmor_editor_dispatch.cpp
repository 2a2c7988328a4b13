// What the editor does when the user works with it: the reactions to every control,
// the tabs, the filter area and its divider, preset and favourite switching with the
// fade hand-shake, and the per-idle update.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/controls/filter_column_browser.h"
#include "editor/controls/id_menu.h"
#include "editor/controls/preset_list_browser.h"
#include "editor/dialog_pages.h"
#include "editor/editor_settings.h"
#include "editor/tuner_page.h"
#include "editor/update_check.h"
#include "editor/velmor_editor.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/knobs.h"
#include "platform/vstgui/option_menu.h"
#include "shell/preset_entry.h"
#include "shell/preset_library.h"
#include "shell/support/registry.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

namespace {

// Half the height that onKnob allows for the value floater. The y it works out is the floater's
// middle, so this much is added on both sides when it tests whether the floater fits.
constexpr float kFloaterHalfHeight = 8;

// Null views and views already in the wanted state are skipped, so callers can pass optional
// controls and repeat a call without causing a redraw.
void setShown(CView* view, bool shown) {
  if (!view || view->isVisible() == shown) return;
  view->setVisible(shown);
  view->invalid();
}

}  // namespace

// ---------------------------------------------------------------------------- small parts

std::string VelmorEditor::knobValueText(int32_t tag, float value) {
  char text[32];
  // Shape and Blend run from 0 to 1 and show as whole percent: 0.5 gives "50%".
  if (tag == editortag::kShapeKnob || tag == editortag::kBlendKnob) {
    std::snprintf(text, sizeof(text), "%.0f%%", value * 100.0f);
  } else if (tag == editortag::kLevelKnob && value == 0.0f) {
    // Only Level treats zero as silence. Input at 0 falls through to the formula below and reads
    // "-36.0 dB".
    return "-INF dB";
  } else {
    // The range is linear in decibels: 0 gives -36.0, 0.5 gives -12.0, 0.75 gives 0.0 and 1 gives
    // 12.0.
    std::snprintf(text, sizeof(text), "%.1f dB", 48.0f * value - 36.0f);
  }
  return text;
}

// The name is the same string that favourites sort by. periodicUpdate keeps a copy of it to find
// the current favourite again after a reload.
const std::string& VelmorEditor::favoriteName(const Favorite& favorite) { return favorite.sortName(); }

// Can return null, both for a tag that has no case here and for a control that has not been
// created, so callers must check the result.
CControl* VelmorEditor::controlForTag(int32_t tag) const {
  switch (tag) {
    case editortag::kShapeKnob: return shapeKnob_;
    case editortag::kBlendKnob: return blendKnob_;
    case editortag::kLevelKnob: return levelKnob_;
    case editortag::kInputKnob: return inputKnob_;
    case editortag::kSearchField: return searchField_;
    case editortag::kClearSearch: return clearSearchButton_;
    case editortag::kPresetsTab: return presetsTab_;
    case editortag::kFavoritesTab: return favoritesTab_;
    case editortag::kShowFilters: return showFiltersButton_;
    case editortag::kHideFilters: return hideFiltersButton_;
    case editortag::kFilterCount: return filterCountButton_;
    case editortag::kPreviousPreset: return previousButton_;
    case editortag::kNextPreset: return nextButton_;
    case editortag::kAddFavorite: return addFavoriteButton_;
    case editortag::kEditFavorite: return editFavoriteButton_;
    case editortag::kFavoritesPopup: return favoritesPopup_;
    case editortag::kFilterColumnsMenu: return filterColumnsMenu_;
    case editortag::kBrowserColumnsMenu: return browserColumnsMenu_;
    case editortag::kMainMenu: return mainMenu_;
    case editortag::kKnobModeMenu: return knobModeMenu_;
    case editortag::kInputLock: return inputLockButton_;
    case editortag::kDivider: return divider_;
    case editortag::kTuner: return tunerButton_;
    default: break;
  }
  // The stereo lamps have no members of their own. Their slot is found by distance from the first
  // lamp, so the tags and the editorview indices must stay in the same order without gaps. An
  // empty slot gives null through the cast.
  if (tag >= editortag::kInputClipLeft && tag <= editortag::kOutputClipRight)
    return dynamic_cast<CControl*>(controlViews_[editorview::kInputClipLeft + tag - editortag::kInputClipLeft]);
  // The same arithmetic for the mono lamps: the two tags must lie as far apart as their two slots
  // in controlViews_.
  if (tag == editortag::kInputClipMono || tag == editortag::kOutputClipMono)
    return dynamic_cast<CControl*>(controlViews_[editorview::kInputClipMono + tag - editortag::kInputClipMono]);
  return nullptr;
}

// Redraws one row instead of the list, which suits the steady calls made while a knob is turned. A
// negative row means that nothing is selected.
void VelmorEditor::refreshSelectedRow() {
  if (activeList_ && activeList_->getSelectedRow() >= 0) activeList_->invalidateRow(activeList_->getSelectedRow());
}

// Returns false and leaves the focus alone when there is no frame or no active list, or when a
// modal view is open, which must keep the keyboard.
bool VelmorEditor::focusActiveBrowser() {
  CFrame* frame = getFrame();
  if (!frame || frame->getModalView() || !activeList_) return false;
  frame->setFocusView(activeList_->getDataView());
  return true;
}

void VelmorEditor::hideSearchPlaceholder() {
  if (!searchPlaceholder_) return;
  // The redraw is requested while the label is still visible, so that its area is cleared when it
  // hides.
  searchPlaceholder_->invalid();
  searchPlaceholder_->setVisible(false);
}

// The placeholder follows the field's text: visible while the field is empty, hidden as soon as it
// holds a character.
void VelmorEditor::updateSearchPlaceholder() {
  if (!searchPlaceholder_ || !searchField_) return;
  searchPlaceholder_->invalid();
  searchPlaceholder_->setVisible(std::string(searchField_->getText()).empty());
}

// ---------------------------------------------------------------------------- dispatch

void VelmorEditor::valueChanged(CControl* control, int32_t id, int32_t, int32_t, int32_t) {
  if (!control) return;
  const float value = control->getValue();
  const bool released = value == 0.0f;  // a kick control's release over it
  // The value was read before the switch, so a case that sets the control's value does not change
  // what it is deciding on. Several cases cast the control without a check, which relies on each
  // tag belonging to one kind of control.
  switch (id) {
    case editortag::kShapeKnob:
    case editortag::kBlendKnob:
    case editortag::kLevelKnob:
    case editortag::kInputKnob:
      onKnob(control, id);
      break;
    case editortag::kSearchField:
      searchTextChanged(static_cast<CTextEdit*>(control)->getText());
      break;
    case editortag::kClearSearch:
      // Kick buttons act when they report zero, at the release. The report of the press carries
      // another value and is ignored, so one click gives one action.
      if (released) clearSearch();
      break;
    case editortag::kPresetsTab:
      if (value != 0.0f) {
        showPresetsTab();
      } else {
        // A zero here means that the lit tab was clicked off. It is lit again, since one tab has
        // to stay on.
        control->setValue(1.0f);
      }
      break;
    case editortag::kFavoritesTab:
      if (value != 0.0f) {
        showFavoritesTab();
      } else {
        control->setValue(1.0f);
      }
      break;
    case editortag::kShowFilters:
    case editortag::kHideFilters:
      if (released) toggleFiltersShown();
      break;
    case editortag::kFilterCount:
      if (released) clearFilterSelections();
      break;
    case editortag::kPreviousPreset:
    case editortag::kNextPreset:
      if (released && activeList_) {
        const int32_t row = id == editortag::kNextPreset ? nextSelectableRow() : previousSelectableRow();
        // With no neighbour in that direction the selection and the loaded sound both stay as they
        // are.
        if (row == -1) break;
        activeList_->setSelectedRow(row, true);
        if (activeBrowser_) {
          // The row number indexes the model's shown list directly, so the list view and the model
          // must hold the same rows in the same order. The row is in range because the search for
          // it was bounded by the size of this same list.
          switchToFavorite(const_cast<Favorite*>(model().shownFavorites()[static_cast<size_t>(row)]));
        } else {
          switchToPreset(const_cast<PresetEntry*>(model().shownPresets()[static_cast<size_t>(row)]));
        }
      }
      break;
    case editortag::kAddFavorite:
      if (released) addCurrentToFavorites();
      break;
    case editortag::kEditFavorite:
      // Unlike the kick buttons, this one acts on the press and is then put back to zero by code,
      // even when there is no current favourite.
      if (value == 0.0f) break;
      if (currentFavorite_) {
        popUpFavoritesMenu();
        // Choosing Rename in the menu only sets renamePending_. If it is set by the time the menu
        // call returns, the rename starts here; if the choice arrives later, periodicUpdate starts
        // it.
        if (renamePending_) {
          renamePending_ = false;
          beginFavoriteRename();
        }
      }
      control->setValue(0.0f);
      control->invalid();
      break;
    case editortag::kFavoritesPopup:
      // These are the ids given in popUpFavoritesMenu, not positions: entries left out of the menu
      // would shift positions, but ids stay the same. A missing menu gives -1, which does nothing.
      switch (favoritesPopup_ ? favoritesPopup_->getLastId() : -1) {
        case 0: addCurrentToFavorites(); break;
        case 1: addFavoriteAsNew(); break;
        case 2:
          if (currentFavorite_) deleteFavorite(currentFavorite_);
          break;
        case 3: saveChangesToFavorite(); break;
        case 4: renamePending_ = true; break;
        case 5:
        case 6:
        case 7: filterMenuChosen(favoritesPopup_->getLastId()); break;  // a filter value menu's choice
        default: break;
      }
      break;
    case editortag::kFilterColumnsMenu: {
      auto* menu = static_cast<COptionMenu*>(control);
      const CMenuItem* item = menu->getEntry(menu->getCurrentIndex());
      if (!item) break;
      const BrowserColumnItem* column = model().findFilterColumnItemByName(item->title);
      // An index below zero means that the column is not shown yet, so the same menu entry adds a
      // missing column and removes a present one.
      model().toggleFilterColumn(item->title, model().indexOfPresetFilterColumn(column) < 0);
      handoffPublish();
      break;
    }
    case editortag::kBrowserColumnsMenu: {
      auto* menu = static_cast<COptionMenu*>(control);
      const CMenuItem* item = menu->getEntry(menu->getCurrentIndex());
      if (!item) break;
      const BrowserColumnItem* column = model().findBrowserColumnItemByName(item->title);
      // Taken before the toggle, because the toggle changes the answer. It is needed again below
      // to decide whether to scroll.
      const bool adding = model().indexOfBrowserColumn(column) < 0;
      if (!model().toggleBrowserColumn(item->title, adding)) break;
      // Both tabs' lists take the new columns; an added one is scrolled into view.
      for (VelmorDataBrowser* list : {presetsList_, favoritesList_})
        if (list) list->recalculateLayout(true);
      // Relies on a new column being appended: with five columns after the change, the new one has
      // index 4.
      if (adding && activeList_) activeList_->makeColumnVisible(static_cast<int32_t>(model().browserColumns.size()) - 1);
      break;
    }
    case editortag::kMainMenu:
      onMainMenu(static_cast<COptionMenu*>(control)->getCurrentIndex());
      break;
    case editortag::kKnobModeMenu:
      onKnobMode(static_cast<COptionMenu*>(control)->getCurrentIndex());
      break;
    case editortag::kInputClipLeft:
    case editortag::kInputClipRight:
    case editortag::kOutputClipLeft:
    case editortag::kOutputClipRight:
    case editortag::kInputClipMono:
    case editortag::kOutputClipMono:
      onClipLamp(id);
      break;
    case editortag::kInputLock:
      onInputLock(value != 0.0f);
      break;
    case editortag::kDivider:
      dragDivider();
      break;
    case editortag::kTuner:
      // The tuner gets a function rather than a value, so it reads the fade state at the time it
      // asks. The function holds a pointer to this editor, so the editor must outlive the dialog.
      if (released) showModalPage(new VelmorTunerDialog(makePlugTunerHost(velmorPlug(), [this] { return isFadeOnSwitch(); })));
      break;
    default:
      break;
  }
}

void VelmorEditor::controlEditGesture(bool begin, CControl* control, int32_t id, int32_t a, int32_t b, int32_t c) {
  // The end of a gesture and controls without a tag need no reaction here.
  if (!begin || !control || id < 0) return;
  // Relies on the knob tags running from 0 up to kInputKnob. Sending the value at the start of the
  // gesture shows the floater as soon as a knob is grabbed, before it has moved.
  if (id <= editortag::kInputKnob) {
    valueChanged(control, id, a, b, c);
  } else if (id == editortag::kMainMenu) {
    // The titles and ticks are brought up to date at the start of the gesture, since the host or
    // another part of the editor may have changed them since the last time.
    prepareSettingsMenu();
  }
}

void VelmorEditor::onKnob(CControl* control, int32_t tag) {
  const float value = control->getValue();
  const CRect r = control->getViewSize();
  const CCoord centre = (r.left + r.right) / 2;
  const std::string text = knobValueText(tag, value);
  // Shape and Blend prefer their value below the knob, the others above; a side the
  // window has no room for gives way to the other, so the value always shows.
  const CCoord windowBottom = getFrame() ? getFrame()->getViewSize().bottom : r.bottom;
  // For a knob from y 100 to 150 the middle is at 168 below or 80 above. The floater then covers
  // 160 to 176 or 72 to 88, a gap of 10 below the knob and 12 above it.
  const CCoord belowY = r.bottom + 10 + kFloaterHalfHeight, aboveY = r.top - 12 - kFloaterHalfHeight;
  const bool belowFits = belowY + kFloaterHalfHeight <= windowBottom, aboveFits = aboveY - kFloaterHalfHeight >= 0;
  const bool preferBelow = tag == editortag::kShapeKnob || tag == editortag::kBlendKnob;
  // When neither side has room, each knob falls back to its preferred side: below for Shape and
  // Blend, above for Level and Input.
  const bool below = preferBelow ? belowFits || !aboveFits : !aboveFits && belowFits;
  showFloater(CPoint(centre, below ? belowY : aboveY), text.c_str(), nullptr);
  VelmorPlug* p = velmorPlug();
  switch (tag) {
    case editortag::kShapeKnob: p->setShape(value); break;
    case editortag::kBlendKnob: p->setBlend(value); break;
    case editortag::kLevelKnob: p->setLevel(value); break;
    // Input needs no case of its own, since valueChanged calls this with the four knob tags only.
    default: p->setInput(value); break;
  }
  // Comes after the parameter is set, so that the row is redrawn from the new value.
  refreshSelectedRow();
}

// Passes the model's present state on to browserState_. Search, filter and tab changes call it
// last, after the model has been refreshed, so that what is published matches the new lists.
void VelmorEditor::handoffPublish() { browserState_.handoff().publish(model()); }

void VelmorEditor::searchTextChanged(const std::string& text) {
  // The two sides are equal exactly when the button is in the wrong state: visible with no text,
  // or hidden with some. The button is therefore redrawn only when the text becomes empty or stops
  // being empty, not at each key.
  if (clearSearchButton_ && text.empty() == clearSearchButton_->isVisible()) {
    clearSearchButton_->setVisible(!text.empty());
    clearSearchButton_->invalid();
  }
  model().setSearchText(text);
  model().refreshActiveList(true);
  handoffPublish();
}

void VelmorEditor::clearSearch() {
  setShown(clearSearchButton_, false);
  if (searchPlaceholder_) {
    searchPlaceholder_->setVisible(true);
    searchPlaceholder_->invalid();
  }
  if (searchField_) {
    searchField_->setText("");
    searchField_->invalid();
  }
  // The model is cleared directly, so the result does not depend on the field reporting its own
  // change.
  model().setSearchText("");
  model().refreshActiveList(true);
  handoffPublish();
}

void VelmorEditor::clearFilterSelections() {
  model().clearFilterSelections();
  handoffPublish();
}

void VelmorEditor::refreshActiveList(bool full) {
  model().refreshActiveList(full);
  handoffPublish();
}

void VelmorEditor::popUpFavoritesMenu() {
  if (!favoritesPopup_ || !editFavoriteButton_) return;
  // The menu is built anew each time, because its entries depend on the tab and on whether a
  // favourite row is selected.
  favoritesPopup_->removeAllEntry();
  const bool onFavoriteRow = activeBrowser_ != 0 && favoritesList_ && favoritesList_->getSelectedRow() >= 0;
  if (onFavoriteRow) {
    CMenuItem* save = favoritesPopup_->addEntryWithId(3, "Save Changes to Favorite");
    // Saving is offered only when there is a current favourite and the plug-in's level differs
    // from the one it holds.
    if (save) save->enabled = currentFavorite_ && velmorPlug()->levelDiffersFrom(*currentFavorite_);
  }
  favoritesPopup_->addEntryWithId(1, "Add as New Favorite");
  if (onFavoriteRow) {
    favoritesPopup_->addEntryWithId(4, "Rename Favorite");
    favoritesPopup_->addSeparator();
    favoritesPopup_->addEntryWithId(2, "Delete Favorite");
  }
  const CRect r = editFavoriteButton_->getViewSize();
  // The menu opens at the button's lower left corner.
  popUpContextMenu(favoritesPopup_, CPoint(r.left, r.bottom));
}

void VelmorEditor::onMainMenu(int32_t index) {
  VelmorPlug* p = velmorPlug();
  // The index is a position in the menu, so moving or inserting an entry means changing these
  // cases and the entry numbers used in prepareSettingsMenu.
  switch (index) {
    case 0:
      showModalPage(new AboutDialog(this, aboutInfoFor(p)));
      break;
    case 2: {
      // The manual next to the maker's host, only an existing PDF file (shellOpen checks).
      // A choice that shows nothing says so.
      const std::optional<std::string> folder = readRegistryString(1, "HostPath64");
      if (!folder || folder->empty() || !shellOpen((*folder + "/Velmor Operation Manual.pdf").c_str(), nullptr))
        showAlertText("The Operation Manual could not be opened: it was not found beside the Velmor host "
                      "program, or no program to show PDF files is installed.");
      break;
    }
    case 3:
      if (!shellOpen(kSupportPage, nullptr))
        showAlertText((std::string("No web browser could be opened. Online support: ") + kSupportPage).c_str());
      break;
    case 4:
      // The check itself runs at the next idle, so the waiting page is seen first.
      showModalPage(new CheckForUpdatesDialog(this, p, VelmorPlug::kVersionText));
      updateCheckPending_ = true;
      break;
    case 6:
      toggleFiltersShown();
      break;
    case 11:
      setReportLatency(!p->getReportLatency());
      break;
    default:
      break;
  }
  // Removes any tick on the chosen entry first. prepareSettingsMenu then sets the real ones; in
  // the other order, choosing entry 11 would lose the tick for latency reporting.
  if (mainMenu_) mainMenu_->checkEntry(index, false);
  prepareSettingsMenu();
}

void VelmorEditor::onKnobMode(int32_t index) {
  // Menu positions and mode numbers differ: entry 0 stores -1, which leaves the choice to the
  // host, and entries 2, 3 and 4 store 2, 0 and 1. Any other index keeps the present mode, which
  // is still saved and sent.
  switch (index) {
    case 0: setUserKnobMode(-1); break;
    case 2: setUserKnobMode(2); break;
    case 3: setUserKnobMode(0); break;
    case 4: setUserKnobMode(1); break;
    default: break;
  }
  saveKnobModeSetting();
  velmorPlug()->sendKnobModeToHost();
}

void VelmorEditor::onClipLamp(int32_t tag) {
  // Turns one lamp off. With disable set, the lamp also stops taking clicks until updateMeter sees
  // the next clip and enables it again.
  auto lamp = [&](int index, bool disable) {
    auto* control = dynamic_cast<CControl*>(controlViews_[index]);
    if (!control) return;
    control->setValue(0.0f);
    control->invalid();
    if (disable) control->setMouseEnabled(false);
  };
  // A click on either side clears both lamps of the pair. Only the left one is disabled, as it is
  // the lamp that updateMeterPair names for the reset click.
  if (tag == editortag::kInputClipLeft || tag == editortag::kInputClipRight) {
    lamp(editorview::kInputClipLeft, true);
    lamp(editorview::kInputClipRight, false);
  } else if (tag == editortag::kOutputClipLeft || tag == editortag::kOutputClipRight) {
    lamp(editorview::kOutputClipLeft, true);
    lamp(editorview::kOutputClipRight, false);
  } else if (tag == editortag::kInputClipMono) {
    lamp(editorview::kInputClipMono, true);
  } else {
    lamp(editorview::kOutputClipMono, true);
  }
}

void VelmorEditor::onInputLock(bool on) {
  VelmorPlug* p = velmorPlug();
  // The plug-in learns of the lock even when the knob does not exist, so that a later
  // updateKnobStates reads the right state.
  p->setInputLock(on);
  if (!inputKnob_) return;
  const bool enabled = p->getEngineHasPreset() && !on;
  inputKnob_->setMouseEnabled(enabled);
  inputKnob_->setBackground(enabled ? levelKnobBitmap_ : levelKnobDisabledBitmap_);
  inputKnob_->invalid();
}

// ---------------------------------------------------------------------------- settings menu

void VelmorEditor::prepareSettingsMenu() {
  if (!mainMenu_) return;
  const int32_t chosen = userKnobMode();
  // getKnobMode would answer with the user's own choice. Setting that to -1 for a moment makes it
  // give the host's mode, which the default entry's text needs. The choice must be put back before
  // anything else reads it.
  setUserKnobMode(-1);
  const int32_t hostMode = getKnobMode();
  setUserKnobMode(chosen);
  const SettingsMenuState state =
      ::prepareSettingsMenu(model(), filtersShown_, chosen, hostMode, velmorPlug()->getReportLatency());
  if (CMenuItem* entry = mainMenu_->getEntry(6)) entry->title = state.filtersEntryText;
  for (size_t i = 0; i < state.filterColumnChecks.size() && filterColumnsMenu_; ++i)
    filterColumnsMenu_->checkEntry(static_cast<int32_t>(i), state.filterColumnChecks[i]);
  checkBrowserColumnsMenu(state.browserColumnChecks);
  updateKnobModeMenu();
  // Set after the tick was cleared in onMainMenu, so the entry shows what the plug-in really
  // reports rather than what was clicked.
  mainMenu_->checkEntry(11, state.reportLatencyChecked);
}

void VelmorEditor::checkBrowserColumnsMenu(const std::vector<bool>& columnShown) {
  if (!browserColumnsMenu_) return;
  int32_t entry = 0;
  const auto& items = model().browserColumnItems();
  // The name column has no menu entry, so entries are counted apart from items. For the items
  // name, A and B with the flags true, true and false, entry 0 gets true for A and entry 1 gets
  // false for B.
  for (size_t i = 0; i < items.size() && i < columnShown.size(); ++i)
    if (items[i].kind != browserkind::kName) browserColumnsMenu_->checkEntry(entry++, columnShown[i]);
}

void VelmorEditor::updateKnobModeMenu() {
  if (!knobModeMenu_) return;
  const int32_t chosen = userKnobMode();
  setUserKnobMode(-1);
  const int32_t hostMode = getKnobMode();
  setUserKnobMode(chosen);
  const SettingsMenuState state = ::prepareSettingsMenu(model(), filtersShown_, chosen, hostMode, false);
  if (CMenuItem* entry = knobModeMenu_->getEntry(0)) entry->title = state.knobDefaultText;
  // Each entry is set, not just the chosen one, so the old tick disappears and at most one
  // remains.
  for (int32_t i = 0; i < knobModeMenu_->getNbEntries(); ++i) knobModeMenu_->checkEntry(i, i == state.knobModeEntry);
}

void VelmorEditor::setReportLatency(bool on) {
  // The latency changes between the fade-out and the fade-in when audio is running.
  withSwitchFade([&] { velmorPlug()->setReportLatency(on); });
}

// ---------------------------------------------------------------------------- filter area

void VelmorEditor::layoutFilterArea(CCoord dividerTop, bool shown) {
  // This one check stands for the whole group: the other holders and the divider are used below
  // without a test, so they must be created together.
  if (!presetFilterHolder_) return;
  // Both tabs' filter holders get the new height, not just the visible one, so they still agree
  // when the tab changes.
  for (BrowserHolder* holder : {presetFilterHolder_, favoriteFilterHolder_}) {
    CRect r = holder->getViewSize();
    r.bottom = dividerTop;
    holder->setHolderSize(r);
  }
  if (activeFilterBrowser_) activeFilterBrowser_->recalculateLayout();
  const CRect d(kAreaLeft, dividerTop, kAreaRight, dividerTop + kDividerHeight);
  divider_->setViewSize(d);
  // The area that takes the mouse is separate from the view's size. Without this the divider would
  // be drawn in one place and grabbed in another.
  divider_->setMouseableArea(d);
  divider_->invalid();
  for (BrowserHolder* holder : {presetsHolder_, favoritesHolder_}) {
    // The lists end at a fixed bottom edge. Their top is just under the divider, or at the top of
    // the whole area when the filters are hidden.
    holder->setHolderSize(CRect(kAreaLeft, shown ? dividerTop + kDividerHeight : kAreaTop, kAreaRight, kListBottom));
  }
  if (activeList_) activeList_->recalculateLayout(true);
  if (CFrame* frame = getFrame()) frame->invalid();
}

void VelmorEditor::showFilterViews() {
  setShown(showFiltersButton_, !filtersShown_);
  setShown(hideFiltersButton_, filtersShown_);
  // Only the active tab's holder changes here. The other stays hidden, and switchTab shows it by
  // the same flag.
  setShown(activeBrowser_ ? favoriteFilterHolder_ : presetFilterHolder_, filtersShown_);
  setShown(divider_, filtersShown_);
}

void VelmorEditor::toggleFiltersShown() {
  ::toggleFiltersShown(filtersShown_);
  // The flag has to change before this point, because both the views and the layout read it.
  showFilterViews();
  layoutFilterArea(kAreaTop + filterAreaHeight(), filtersShown_);
}

void VelmorEditor::dragDivider() {
  if (!divider_) return;
  CCoord y = divider_->getPosition();
  // Dragging above y 37 closes the filter area, and coming back to 37 or lower on the screen opens
  // it again within the same drag.
  const bool shown = y >= 37;
  if (shown != filtersShown_) {
    filtersShown_ = shown;
    showFilterViews();
    // The closed layout is made once, at the moment of closing. Further movement above the limit
    // changes nothing.
    if (!shown) layoutFilterArea(kAreaTop + filterAreaHeight(), false);
  }
  if (filtersShown_) {
    // The divider's raw position can lie outside the allowed range. It is limited before the
    // layout, so the height stored below is within the range too.
    y = std::clamp<CCoord>(y, kDividerMin, kDividerMax);
    layoutFilterArea(y, true);
  }
  // A value of zero marks the end of the drag, so the settings are written once and not at each
  // mouse move.
  if (divider_->getValue() == 0.0f) {
    if (filtersShown_) {
      // The height is stored relative to kAreaTop. Other callers add kAreaTop again to get the
      // divider's y.
      setFilterAreaHeight(static_cast<int>(y) - kAreaTop);
      writeFiltersHeight(filterAreaHeight());
    } else {
      writeFiltersShown(false);
    }
  }
}

// ---------------------------------------------------------------------------- tabs

void VelmorEditor::showPresetsTab() { switchTab(0); }
void VelmorEditor::showFavoritesTab() { switchTab(1); }

void VelmorEditor::switchTab(int tab) {
  // Before the controls exist only the tab number is kept.
  if (!presetsTab_) {
    activeBrowser_ = tab;
    return;
  }
  presetsTab_->setValue(tab == 0 ? 1.0f : 0.0f);
  // The lit tab takes no clicks, so the mouse cannot switch it off.
  presetsTab_->setMouseEnabled(tab != 0);
  favoritesTab_->setValue(tab != 0 ? 1.0f : 0.0f);
  favoritesTab_->setMouseEnabled(tab == 0);
  presetsTab_->invalid();
  favoritesTab_->invalid();
  presetsHolder_->setVisible(tab == 0);
  favoritesHolder_->setVisible(tab != 0);
  VelmorDataBrowser* list = tab ? favoritesList_ : presetsList_;
  VelmorDataBrowser* other = tab ? presetsList_ : favoritesList_;
  // The sorting and publishing are done only for a real change, or when the model is still on the
  // other tab.
  if (activeBrowser_ != tab || model().activeBrowser() != tab) {
    presetFilterHolder_->setVisible(tab == 0 && filtersShown_);
    favoriteFilterHolder_->setVisible(tab != 0 && filtersShown_);
    activeFilterBrowser_ = tab ? favoriteFilterBrowser_ : presetFilterBrowser_;
    // The editor's own fields are set before the model is touched, because listChanged reads them
    // when the model reports new rows.
    activeList_ = list;
    activeBrowser_ = tab;
    model().setActiveBrowser(tab);
    tab ? model().sortFavorites(true) : model().sortPresets(true);
    handoffPublish();
  }
  // Also needed when the tab did not change, since the block above is then skipped and the active
  // list may not have been set yet.
  activeList_ = list;
  // Only the shown list may take the keyboard, so the hidden one gives up its claim before the
  // focus moves.
  other->getDataView()->setWantsFocus(false);
  list->getDataView()->setWantsFocus(true);
  if (CFrame* frame = getFrame()) frame->setFocusView(list->getDataView());
  list->recalculateLayout(true);
  list->invalid();
  // A list that still has a selected row keeps it. Only one without a selection is moved to what
  // is loaded.
  if (list->getSelectedRow() < 0) tab ? selectCurrentFavoriteRow(true) : selectCurrentPresetRow(true);
  if (tab == 0 && getFrame() && !getFrame()->getFocusView()) focusActiveBrowser();
  // A negative count becomes 0 before the cast; -1 would otherwise turn into a huge unsigned
  // number.
  if (filterCountButton_) filterCountButton_->setCount(static_cast<uint64_t>(std::max(0, model().activeFilters().selections)));
  updatePrevNextButtons();
}

void VelmorEditor::selectCurrentPresetRow(bool makeVisible) {
  if (!presetsList_) return;
  // The model must know the current preset before it is asked for that preset's row.
  model().setCurrentPreset(velmorPlug()->getCurrentPreset());
  presetsList_->setSelectedRow(model().currentPresetRow(), makeVisible);
}

void VelmorEditor::selectCurrentFavoriteRow(bool makeVisible) {
  if (!favoritesList_) return;
  model().setCurrentFavorite(currentFavorite_);
  favoritesList_->setSelectedRow(model().currentFavoriteRow(), makeVisible);
}

// ---------------------------------------------------------------------------- model listener

void VelmorEditor::listChanged(bool) {
  if (!activeList_) return;
  activeList_->recalculateLayout(true);
  // A search, a filter or a sort moves the rows: the highlight follows what is loaded
  // (none when it is not listed), not the row number it had.
  activeBrowser_ == 1 ? selectCurrentFavoriteRow(true) : selectCurrentPresetRow(true);
  activeList_->invalid();
  // Comes after the new selection, since the buttons depend on which row is selected.
  updatePrevNextButtons();
}

void VelmorEditor::filterBrowserChanged() {
  if (!activeFilterBrowser_) return;
  activeFilterBrowser_->recalculateLayout();
  activeFilterBrowser_->invalid();
}

void VelmorEditor::filterCountChanged(int count) {
  if (filterCountButton_) filterCountButton_->setCount(static_cast<uint64_t>(std::max(0, count)));
}

void VelmorEditor::filterColumnsChanged() {
  writeFilterColumns(model());
  presetLibrary().refreshOtherEditorsFilters(velmorPlug());
}

void VelmorEditor::browserColumnsChanged() {
  writeBrowserColumns(model());
  presetLibrary().refreshOtherEditorsPresetList(velmorPlug());
}

// ---------------------------------------------------------------------------- switching

void VelmorEditor::withSwitchFade(const std::function<void()>& change) {
  VelmorPlug* p = velmorPlug();
  // The change runs exactly once on either path. When no fade can be started it is simply made
  // without one, and a fade-in follows only a fade-out that began.
  if (fadeOnSwitch_ && p->startFadeOut()) {
    change();
    p->startFadeIn();
  } else {
    change();
  }
}

// A preset or favourite switch: faded while audio runs. The host hears the controls'
// new values once each, without a gesture (a gesture would be recorded by a host in
// touch or write mode), and is asked to read the plug-in's state again so it marks the
// project changed.
void VelmorEditor::switchWithoutGesture(const std::function<void()>& load) {
  VelmorPlug* p = velmorPlug();
  if (fadeOnSwitch_)
    p->switchPreset(load);
  else
    load();
  p->updateDisplay();
}

void VelmorEditor::switchToPreset(PresetEntry* entry) {
  if (!entry) return;
  VelmorPlug* p = velmorPlug();
  // The function refers to local variables, so it has to be run before switchWithoutGesture
  // returns and must not be kept for later.
  switchWithoutGesture([&] { p->loadPreset(entry, true); });
}

void VelmorEditor::switchToFavorite(Favorite* favorite) {
  if (!favorite) return;
  // Set before the load, so that syncSelectionToCurrentPreset finds a favourite that matches the
  // loaded preset and keeps it. Otherwise, with several favourites for one preset, another could
  // be picked.
  currentFavorite_ = favorite;
  model().setCurrentFavorite(favorite);
  VelmorPlug* p = velmorPlug();
  switchWithoutGesture([&] { p->loadFavorite(*favorite); });
}

int32_t VelmorEditor::nextSelectableRow() {
  const int32_t n = static_cast<int32_t>(activeBrowser_ ? model().shownFavorites().size() : model().shownPresets().size());
  int32_t s = activeList_ ? activeList_->getSelectedRow() : -1;
  // A missing or outdated selection counts as just before the first row. With 3 rows, no selection
  // gives 0, row 1 gives 2 and row 2 gives -1; an empty list gives -1.
  if (s < 0 || s >= n) s = -1;
  return s + 1 < n ? s + 1 : -1;
}

int32_t VelmorEditor::previousSelectableRow() {
  const int32_t n = static_cast<int32_t>(activeBrowser_ ? model().shownFavorites().size() : model().shownPresets().size());
  int32_t s = activeList_ ? activeList_->getSelectedRow() : -1;
  // Here a missing selection counts as just past the end. With 3 rows it gives row 2, while row 0
  // gives -1.
  if (s < 0 || s >= n) s = n;
  return s - 1 >= 0 ? s - 1 : -1;
}

bool VelmorEditor::hasUsableCurrentPreset() const {
  VelmorPlug* p = velmorPlug();
  // A placeholder stands for a preset that was not found, so it does not count as usable and
  // updateFavoriteButtons offers no add button for it.
  return p->getCurrentPreset() && !p->isSelectedPresetPlaceholder();
}

// ---------------------------------------------------------------------------- periodic update

void VelmorEditor::trackAudioActivity() {
  const int32_t count = velmorPlug()->getProcessCalls();
  const uint32_t now = getIdleTicks();
  // A process counter that has not moved since the last run means that no audio came through. The
  // fade is given up only after more than kAudioActiveMs of this, so a short pause does not end
  // it. The unsigned difference stays right when the tick count wraps around.
  if (count == lastProcessCount_) {
    if (now - lastProcessTime_ > kAudioActiveMs) fadeOnSwitch_ = false;
  } else {
    lastProcessTime_ = now;
    lastProcessCount_ = count;
    fadeOnSwitch_ = true;
  }
}

void VelmorEditor::periodicUpdate() {
  // Changes from the host come first, so that the steps after it work on the present state.
  applyPendingFromHost();
  trackAudioActivity();
  stepFavoriteAnimation();
  updateMeters();
  // Reads and clears the flag in one step, so a request made at the same time is either handled
  // now or kept for the next run. The reload also drops a waiting rename.
  if (favoritesDirty_.exchange(false)) {
    renamePending_ = false;
    // The name is copied before clearFavorites, because the pointer cannot be relied on once the
    // list has been emptied.
    currentFavoriteName_ = currentFavorite_ ? favoriteName(*currentFavorite_) : std::string();
    clearFavorites();
    loadFavorites();  // finds the current favourite again by its name
  } else if (renamePending_) {
    renamePending_ = false;
    beginFavoriteRename();
  }
  // Another editor of the process moved the shared divider.
  if (divider_ && divider_->getValue() == 0.0f && presetFilterHolder_ &&
      presetFilterHolder_->getViewSize().bottom != kAreaTop + filterAreaHeight()) {
    layoutFilterArea(kAreaTop + filterAreaHeight(), filtersShown_);
  }
  // The check's exchange runs on its own thread; the page shows the outcome when it came.
  if (auto* page = dynamic_cast<CheckForUpdatesDialog*>(currentPage())) {
    if (updateCheckPending_) page->startUpdateCheck();
    page->pollUpdateCheck();
  }
  // Cleared even when the page is no longer open, so that a check whose page was closed early does
  // not start on a later page.
  updateCheckPending_ = false;
  if (currentPage()) return;

  // One notice per run: each opens a page, and the next waits until it is closed.
  VelmorPlug* p = velmorPlug();
  // The flag is used up even if another preset has been selected meanwhile. In that case no notice
  // is needed and the next one gets its turn.
  if (presetNotFoundPending_.exchange(false) && p->isSelectedPresetPlaceholder()) {
    showNotice("The preset \"%s\" was not found. Settings will be preserved until a different preset is selected.",
               p->getSelectedPresetName().c_str());
    return;
  }
  std::string packName, version;
  // Takes one entry per run, so several packs are reported one after the other.
  if (presetLibrary().popPendingGlobalEntry(packName, version)) {
    showNotice("The preset pack \"%s\" requires Velmor %s or higher.", packName.c_str(), version.c_str());
    return;
  }
  if (noPresetsPending_) {
    noPresetsPending_ = false;
    showNotice("No presets could be loaded. You may need to reinstall Velmor.");
  }
}
