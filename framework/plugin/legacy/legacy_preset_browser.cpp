/*
 * Shows a bank list beside the preset list of the selected bank and turns clicks, keys, buttons
 * and menus into bank and preset operations. Selecting a bank sets presetModel_.bank and rebuilds
 * visiblePresets_, which maps list rows to preset numbers; row-based actions on presets go through
 * that map. rememberedPresets_ holds the last selected preset for each bank and must be kept in
 * step when banks come and go. Changes in the preset manager arrive as text messages that refresh
 * the lists. The selection is kept in the processor's properties, written on destruction and when
 * the database closes, and read back on construction and reopening.
 */
#include "framework/plugin/legacy/legacy_preset_browser.h"

#include "framework/gui/widgets/mouse_events.h"
#include "framework/plugin/browser/preset_lists.h"
#include "text/separated_values.h"

namespace rk::legacy {
namespace {

// The first key holds the selected bank row. The second is a prefix completed with a bank number,
// so bank 2 uses "lsP;2", and saveSelectionState finds old entries by it.
const char* const kBankKey = "lsB";
const char* const kPresetKeyPrefix = "lsP;";

// The name matters beyond display, because buttonClicked tells the buttons apart by it.
juce::Button* makeButton(const juce::String& name, bool image) {
  if (image) return new juce::ImageButton(name);
  return new juce::TextButton(name);
}

juce::String presetKey(int bank) { return kPresetKeyPrefix + juce::String(bank); }

}  // namespace

PresetManagerComponentBase::PresetManagerComponentBase(const juce::String& name, PresetManager& presetManager,
                                                       PresetManager* factoryPresetManager,
                                                       PresetStateProcessor& processor, int mode, int buttonStyles)
    : ComponentContainer(name, true, true),
      presetManager_(presetManager),
      factoryPresetManager_(factoryPresetManager),
      processor_(processor),
      mode_(mode) {
  // Still under construction: this class's own star.
  if (isFlagMode()) flagShape_ = PresetManagerComponentBase::createFlagShape();
  // The list boxes below get pointers to these models, so the delegates are in place before a box
  // can ask for rows.
  bankModel_.setDelegate(this);
  presetModel_.setDelegate(this);

  // The component ID is what colourChanged looks children up by, while findComponent uses the
  // name. Buttons also get this class as their listener here.
  auto add = [this](juce::Component* c, const char* id) {
    c->setComponentID(id);
    addComponent(c, true);
    if (auto* b = dynamic_cast<juce::Button*>(c)) b->addListener(this);
    return c;
  };
  add(new juce::Label("loadedPresetLabel", "Last Loaded Preset"), "loaded");
  auto* dirty = new PresetDirtyIndicator();
  dirty->setName("presetDirtyIndicator");  // the container registers a child by its name
  add(dirty, "dirty");
  bankListBox_ = static_cast<juce::ListBox*>(add(new juce::ListBox("bankListBox", &bankModel_), "banklist"));
  // The styles are bit flags: a set bit gives an image button, a clear one a text button.
  add(makeButton("addBankButton", (buttonStyles & kImageAddBankButton) != 0), "addbank");
  add(makeButton("removeBankButton", (buttonStyles & kImageRemoveBankButton) != 0), "removebank");
  presetListBox_ = static_cast<juce::ListBox*>(add(new juce::ListBox("presetListBox", &presetModel_), "presetlist"));
  add(new juce::TextButton("loadPresetButton"), "loadpreset");
  add(new juce::TextButton("savePresetButton"), "savepreset");
  add(makeButton("clearPresetButton", (buttonStyles & kImageClearButton) != 0), "clearpreset");

  presetManager_.addActionListener(this);
  bankModel_.setActive(true);
  presetModel_.setActive(true);
  // The remembered presets must be loaded before a bank is selected, because the selection
  // refreshes the preset list, which looks up the preset to select.
  loadSelectionState();
  bankListBox_->updateContent();
  presetListBox_->updateContent();
  // Without a stored value the first bank is selected. The boxes have updated their row counts
  // above, since selectRow checks against them.
  bankListBox_->selectRow(processor_.getProperties().getIntValue(kBankKey, 0));
}

PresetManagerComponentBase::~PresetManagerComponentBase() {
  // Comes first, while the bank list still exists to tell its selected row.
  saveSelectionState();
  bankModel_.setActive(false);
  presetModel_.setActive(false);
  presetManager_.removeActionListener(this);
  // The children go before the models they point at.
  releaseComponents(true);
}

// Null when the browser is not inside an editor.
juce::Component* PresetManagerComponentBase::dialogParent() {
  return findParentComponentOfClass<juce::AudioProcessorEditor>();
}

// ---- appearance

void PresetManagerComponentBase::setListOutlineThickness(int thickness) {
  bankListBox_->setOutlineThickness(thickness);
  presetListBox_->setOutlineThickness(thickness);
}

// Null goes back to the font the graphics context already has; the stored font is then left
// unused.
void PresetManagerComponentBase::setRowFont(const juce::Font* font) {
  hasRowFont_ = font != nullptr;
  if (font) rowFont_ = *font;
}

void PresetManagerComponentBase::setIndexColumnWidth(int width) {
  indexColumnWidth_ = width;
  bankListBox_->repaint();
  presetListBox_->repaint();
}

void PresetManagerComponentBase::setFlagColumnWidth(int width) {
  flagColumnWidth_ = width;
  bankListBox_->repaint();
  presetListBox_->repaint();
}

void PresetManagerComponentBase::setLoadedPresetName(const juce::String& name) {
  if (auto* label = findComponent<juce::Label>("loadedPresetLabel")) label->setText(name, juce::dontSendNotification);
}

void PresetManagerComponentBase::setDirtyIndicatorVisible(bool visible) {
  if (auto* dirty = findComponent<juce::Component>("presetDirtyIndicator")) dirty->setVisible(visible);
}

// Passes the colours set on this component on to the buttons and lists, so they can be styled in
// one place. IDs without a child are skipped.
void PresetManagerComponentBase::colourChanged() {
  for (const char* id : {"addbank", "removebank", "loadpreset", "savepreset", "clearpreset", "banklist", "presetlist"}) {
    auto* child = findChildWithID(id);
    if (!child) continue;
    for (int i = 0; i < getProperties().size(); ++i) {
      const juce::Identifier key = getProperties().getName(i);
      // JUCE keeps an explicitly set colour as the property "jcclr_<id in hex>".
      if (key.toString().startsWith("jcclr_"))
        child->setColour(key.toString().substring(6).getHexValue32(),
                         juce::Colour(static_cast<juce::uint32>(static_cast<juce::int64>(getProperties()[key]))));
    }
  }
}

// The number is shown from 1 and right-aligned in the index column. The name starts 5 pixels after
// it: with a column of 30 in a row of 200, it gets 165 pixels from x 35.
void PresetManagerComponentBase::paintBankRow(juce::Graphics& g, int bank, int width, int height, bool selected) {
  g.fillAll(findColour(selected ? bankRowSelectedBackgroundColourId : bankRowBackgroundColourId));
  if (hasRowFont_) g.setFont(rowFont_);
  g.setColour(findColour(selected ? bankNumberSelectedColourId : bankNumberColourId));
  g.drawText(juce::String(bank + 1) + ".", 0, 0, indexColumnWidth_, height, juce::Justification::centredRight, false);
  g.setColour(findColour(selected ? bankNameSelectedColourId : bankNameColourId));
  g.drawText(presetManager_.getBankName(bank), indexColumnWidth_ + 5, 0, width - indexColumnWidth_ - 5, height,
             juce::Justification::centredLeft, true);
}

void PresetManagerComponentBase::paintPresetRow(juce::Graphics& g, int bank, int preset, int width, int height,
                                                bool selected) {
  const bool empty = presetManager_.isPresetEmpty(bank, preset);
  // Empty presets show their number and the placeholder at half opacity, also when selected.
  const float alpha = empty ? 0.5f : 1.0f;
  g.fillAll(findColour(selected ? presetRowSelectedBackgroundColourId : presetRowBackgroundColourId));
  if (hasRowFont_) g.setFont(rowFont_);
  g.setColour(findColour(selected ? presetNumberSelectedColourId : presetNumberColourId).withMultipliedAlpha(alpha));
  g.drawText(juce::String(preset + 1) + ".", 0, 0, indexColumnWidth_, height, juce::Justification::centredRight,
             false);
  // The flag column is taken off the name's width. In a row of 200 with an index column of 30 and
  // a flag column of 20, the name gets 145 pixels from x 35 and ends at 180, where the flag column
  // starts.
  const int star = isFlagMode() ? flagColumnWidth_ : 0;
  g.setColour(findColour(selected ? presetNameSelectedColourId : presetNameColourId).withMultipliedAlpha(alpha));
  g.drawText(empty ? juce::String("<empty>") : presetManager_.getPresetName(bank, preset), indexColumnWidth_ + 5, 0,
             width - indexColumnWidth_ - star - 5, height, juce::Justification::centredLeft, true);
  if (isFlagMode()) {
    const bool flagged = presetManager_.getPresetFlag(bank, preset) != 0;
    const int id = flagged ? (selected ? flaggedStarSelectedColourId : flaggedStarColourId)
                           : (selected ? starSelectedColourId : starColourId);
    g.setColour(findColour(id));
    const auto at = getFlagPosition();
    g.fillPath(flagShape_, juce::AffineTransform::translation(at.x, at.y));
  }
}

// The star is centred on the origin, so getFlagPosition has to give its centre, not its corner.
juce::Path PresetManagerComponentBase::createFlagShape() {
  juce::Path star;
  star.addStar({0.0f, 0.0f}, 5, 3.0f, 6.0f, 0.0f);
  return star;
}

// Painting and hit testing both use this point, so the star and its clickable area move together.
// Adding half the star's width to the column start puts its left edge on that start; vertically it
// sits in the middle of the row.
juce::Point<float> PresetManagerComponentBase::getFlagPosition() {
  return {static_cast<float>(presetListBox_->getWidth() - flagColumnWidth_) + flagShape_.getBounds().getWidth() / 2,
          static_cast<float>(presetListBox_->getRowHeight()) / 2};
}

// Every preset passes here, so rows and preset numbers are the same. Code must still translate
// through visiblePresets_, which holds only what this test lets in.
bool PresetManagerComponentBase::isPresetVisible(int, int) { return true; }

// ---- lists and selection

void PresetManagerComponentBase::refreshBankList() {
  bankListBox_->updateContent();
  bankListBox_->repaint();
}

// The map is rebuilt before updateContent, because the box asks getNumRows, which counts it. With
// presets 0, 2 and 5 visible and 5 remembered, row 2 is selected.
void PresetManagerComponentBase::refreshPresetList() {
  visiblePresets_.clearQuick();
  const int b = presetModel_.bank;
  if (b >= 0) {
    for (int i = 0; i < presetManager_.getNumPresets(b); ++i)
      if (isPresetVisible(b, i)) visiblePresets_.add(i);
  }
  presetListBox_->updateContent();
  const int remembered = b >= 0 && b < rememberedPresets_.size() ? rememberedPresets_[b] : -1;
  const int row = visiblePresets_.indexOf(remembered);
  if (remembered >= 0 && row >= 0) {
    presetListBox_->selectRow(row);
  } else {
    // Deselecting does not erase the remembered preset, since selectedRowsChanged ignores row -1
    // for the preset list. A preset that is filtered out can be selected again once it is visible.
    presetListBox_->deselectAllRows();
    if (presetListBox_->getHeight() > 0) presetListBox_->scrollToEnsureRowIsOnscreen(0);
  }
  presetListBox_->repaint();
}

void PresetManagerComponentBase::selectPresetById(const juce::String& idText) {
  if (idText.isEmpty()) return;
  int bank = -1, preset = -1;
  if (!presetManager_.findPreset(idText.getLargeIntValue(), bank, preset)) return;
  // The bank goes first: its selection rebuilds visiblePresets_, in which the preset's row is then
  // looked up.
  bankListBox_->selectRow(bank);
  const int row = visiblePresets_.indexOf(preset);
  if (row >= 0) presetListBox_->selectRow(row);
}

void PresetManagerComponentBase::restoreBankSelection() {
  auto& properties = processor_.getProperties();
  // A stored row that no longer exists is left alone: with three banks, a stored 3 fails the test
  // and the current selection stays.
  if (properties.containsKey(kBankKey) && properties.getIntValue(kBankKey) < presetManager_.getNumBanks())
    bankListBox_->selectRow(properties.getIntValue(kBankKey));
}

void PresetManagerComponentBase::saveSelectionState() {
  auto& properties = processor_.getProperties();
  // The loop works on a copy, because it removes entries from the properties as it goes. Old keys
  // are cleared first so that banks which are gone leave nothing behind.
  const juce::StringPairArray all = properties.getAllProperties();
  for (const auto& key : all.getAllKeys())
    if (key.startsWith(kPresetKeyPrefix)) properties.removeValue(key);
  // Banks without a remembered preset get no key. The entries 4, -1 and 0 are stored for banks 0
  // and 2 only, and loading fills in -1 for bank 1.
  for (int j = rememberedPresets_.size(); --j >= 0;)
    if (rememberedPresets_[j] >= 0) properties.setValue(presetKey(j), rememberedPresets_[j]);
  const int selected = bankListBox_->getSelectedRow();
  if (selected >= 0) properties.setValue(kBankKey, selected);
  else properties.removeValue(kBankKey);
}

void PresetManagerComponentBase::loadSelectionState() {
  rememberedPresets_.clearQuick();
  for (int i = 0; i < presetManager_.getNumBanks(); ++i)
    rememberedPresets_.add(processor_.getProperties().getIntValue(presetKey(i), -1));
}

// Shifts the later entries just as the manager shifts its banks: inserting at 1 turns 4, 7 into 4,
// -1, 7. A negative index appends.
void PresetManagerComponentBase::insertRemembered(int index) {
  rememberedPresets_.insert(index < 0 ? rememberedPresets_.size() : index, -1);
}

void PresetManagerComponentBase::removeRemembered(int index) {
  if (index >= 0 && index < rememberedPresets_.size()) rememberedPresets_.remove(index);
}

// ---- events

void PresetManagerComponentBase::actionListenerCallback(const juce::String& message) {
  // The first field is the kind of change, the second a bank and the third a preset: "pm_ph;2;5"
  // repaints preset 5 if bank 2 is shown.
  const SeparatedValues fields(message, ';');
  const juce::String type = fields[0];
  const int a = fields[1].getIntValue();
  const int b = fields[2].getIntValue();
  const int shown = presetModel_.bank;
  if (type == "pm_bi" || type == "pm_bd") {
    refreshBankList();
    // When a bank is inserted or deleted at the shown number, that number stands for another bank
    // although the selected row may not change, so the presets are read again here.
    if (a == shown) refreshPresetList();
  } else if (type == "pm_bh") {
    bankListBox_->repaintRow(a);
    if (a == shown) {
      presetListBox_->updateContent();
      presetListBox_->repaint();
    }
  } else if (type == "pm_ph") {
    if (a == shown) presetListBox_->repaintRow(visiblePresets_.indexOf(b));
  } else if (type == "pm_dc") {
    // Saved before the lists are emptied, since the remembered presets are cleared on the next
    // line and the bank list may lose its selection.
    saveSelectionState();
    rememberedPresets_.clearQuick();
    refreshBankList();
    refreshPresetList();
  } else if (type == "pm_do") {
    // The entries are read again before the lists, so that the refreshed preset list finds what to
    // select; the bank selection needs the refreshed row count and follows.
    loadSelectionState();
    refreshBankList();
    refreshPresetList();
    restoreBankSelection();
    bankListBox_->repaint();
    presetListBox_->repaint();
  }
}

void PresetManagerComponentBase::buttonClicked(juce::Button* button) {
  const juce::String name = button->getName();
  const int shown = presetModel_.bank;
  const int row = presetListBox_->getSelectedRow();
  // Turns the selected row into a preset number, or -1 when nothing is selected, which keeps load,
  // save and clear from running.
  const int preset = row >= 0 && row < visiblePresets_.size() ? visiblePresets_[row] : -1;
  if (name == "addBankButton") {
    createBank(-1);
    // The manager's message may arrive later, so the row count is refreshed now for the scroll to
    // reach the new last bank.
    refreshBankList();
    bankListBox_->scrollToEnsureRowIsOnscreen(presetManager_.getNumBanks() - 1);
  } else if (name == "removeBankButton") {
    if (bankListBox_->getSelectedRow() >= 0) deleteBank(bankListBox_->getSelectedRow(), true);
  } else if (shown >= 0 && preset >= 0) {
    if (name == "loadPresetButton") loadPreset(shown, preset);
    else if (name == "savePresetButton") savePreset(shown, preset);
    else if (name == "clearPresetButton") clearPreset(shown, preset, true);
  }
}

// Without a selected bank the preset list reports no rows, whatever visiblePresets_ still holds.
int PresetManagerComponentBase::getNumRows(ListBoxModelProxy* proxy) {
  if (proxy == &bankModel_) return presetManager_.getNumBanks();
  return presetModel_.bank >= 0 ? visiblePresets_.size() : 0;
}

void PresetManagerComponentBase::paintListBoxItem(ListBoxModelProxy* proxy, int row, juce::Graphics& g, int width,
                                                  int height, bool selected) {
  if (proxy == &bankModel_) paintBankRow(g, row, width, height, selected);
  else if (presetModel_.bank >= 0 && row < visiblePresets_.size())
    paintPresetRow(g, presetModel_.bank, visiblePresets_[row], width, height, selected);
}

void PresetManagerComponentBase::selectedRowsChanged(ListBoxModelProxy* proxy, int lastRow) {
  if (proxy == &bankModel_) {
    // A closed database empties the list; the stored selection waits for it to reopen.
    if (presetManager_.isOpen()) {
      if (lastRow >= 0) processor_.getProperties().setValue(kBankKey, lastRow);
      else processor_.getProperties().removeValue(kBankKey);
    }
    // Set before the refresh, which reads the bank from here. Row -1 also comes this way and
    // empties the preset list.
    presetModel_.bank = lastRow;
    refreshPresetList();
  } else if (lastRow >= 0 && lastRow < visiblePresets_.size() && presetModel_.bank >= 0) {
    const int b = presetModel_.bank;
    while (rememberedPresets_.size() <= b) rememberedPresets_.add(-1);
    // The preset number is stored, not the row, so the entry stays right when the filter changes
    // the rows.
    rememberedPresets_.set(b, visiblePresets_[lastRow]);
  }
}

void PresetManagerComponentBase::backgroundClicked(ListBoxModelProxy* proxy, const juce::MouseEvent&) {
  if (proxy != &bankModel_) return;
  // The numbers match createBackgroundMenu. Index -1 means the new bank goes to the end; a
  // dismissed menu does nothing.
  switch (dialogs_->showMenu(createBackgroundMenu(), juce::PopupMenu::Options())) {
    case 1: pasteBank(-1); break;
    case 2: createBank(-1); break;
    case 3: importBank(-1); break;
    default: break;
  }
}

bool PresetManagerComponentBase::isInsideStar(const juce::MouseEvent& e, int row) {
  const auto at = getFlagPosition();
  // The box is widened by 3 pixels on each side, because the star itself is only about 11 pixels
  // wide.
  const auto box = flagShape_.getBounds().translated(at.x, at.y).toNearestInt().expanded(3);
  // The event is relative to the row's component; the box is in row coordinates.
  const auto inList = e.getEventRelativeTo(presetListBox_).getPosition();
  const auto rowBounds = presetListBox_->getRowPosition(row, true);
  // A click at y 75 in the list, in a row whose top is at 66, lies at y 9 in the row, whatever the
  // scroll position. A right click on the star fails the test and so still opens the menu.
  return rk::isLeftButtonEvent(e) && box.contains(inList - rowBounds.getPosition());
}

void PresetManagerComponentBase::listBoxItemClicked(ListBoxModelProxy* proxy, int row, const juce::MouseEvent& e) {
  if (proxy == &bankModel_) {
    if (rk::isRightButtonEvent(e)) runBankMenu(row);
    return;
  }
  const int b = presetModel_.bank;
  if (b < 0 || row < 0 || row >= visiblePresets_.size()) return;
  const int p = visiblePresets_[row];
  // The star is tested before the menu, and a hit ends the handling here. Empty presets show a
  // star too, but clicking it changes no flag.
  if (isFlagMode() && !presetManager_.isPresetEmpty(b, p) && isInsideStar(e, row)) {
    presetManager_.setPresetFlag(b, p, presetManager_.getPresetFlag(b, p) == 0 ? 1 : 0, true);
    return;
  }
  if (rk::isRightButtonEvent(e)) runPresetMenu(b, p);
}

void PresetManagerComponentBase::listBoxItemDoubleClicked(ListBoxModelProxy* proxy, int row,
                                                          const juce::MouseEvent& e) {
  const int b = presetModel_.bank;
  if (proxy != &presetModel_ || b < 0 || row < 0 || row >= visiblePresets_.size()) return;
  const int p = visiblePresets_[row];
  if (!rk::isLeftButtonEvent(e) || presetManager_.isPresetEmpty(b, p)) return;
  // Clicks on the star belong to the flag, so a fast double click there must not load the preset.
  if (isFlagMode() && isInsideStar(e, row)) return;
  loadPreset(b, p);
}

// Both deletions ask first, as a key is easily pressed by mistake.
void PresetManagerComponentBase::deleteKeyPressed(ListBoxModelProxy* proxy, int row) {
  if (proxy == &bankModel_) {
    if (row >= 0) deleteBank(row, true);
  } else if (presetModel_.bank >= 0 && row >= 0 && row < visiblePresets_.size()) {
    clearPreset(presetModel_.bank, visiblePresets_[row], true);
  }
}

void PresetManagerComponentBase::returnKeyPressed(ListBoxModelProxy* proxy, int row) {
  const int b = presetModel_.bank;
  if (proxy != &presetModel_ || b < 0 || row < 0 || row >= visiblePresets_.size()) return;
  if (!presetManager_.isPresetEmpty(b, visiblePresets_[row])) loadPreset(b, visiblePresets_[row]);
}

// ---- menus

juce::PopupMenu PresetManagerComponentBase::createBackgroundMenu() {
  juce::PopupMenu menu;
  // Paste is offered for any text; whether it is a bank is found out only when pasteBank parses
  // it.
  menu.addItem(1, "Paste", dialogs_->getClipboardText().isNotEmpty());
  menu.addItem(2, "Create new");
  menu.addItem(3, "Import from file");
  return menu;
}

// The item numbers are matched in runBankMenu and are not in menu order, so a change here must be
// made there too.
juce::PopupMenu PresetManagerComponentBase::createBankMenu(int) {
  const bool canPaste = dialogs_->getClipboardText().isNotEmpty();
  juce::PopupMenu menu, create, paste, import;
  menu.addItem(1, "Rename");
  menu.addSeparator();
  create.addItem(6, "before this");
  create.addItem(7, "after this");
  menu.addSubMenu("Create new...", create);
  menu.addItem(8, "Delete");
  menu.addSeparator();
  menu.addItem(2, "Copy");
  menu.addItem(3, "Cut");
  paste.addItem(4, "before this", canPaste);
  paste.addItem(5, "after this", canPaste);
  menu.addSubMenu("Paste...", paste, canPaste);
  menu.addSeparator();
  import.addItem(9, "before this");
  import.addItem(10, "after this");
  menu.addSubMenu("Import from file...", import);
  menu.addItem(13, "Export to file");
  if (factoryPresetManager_) {
    menu.addSeparator();
    juce::PopupMenu factory;
    // Factory banks are numbered from 14 up, so the third one gets 16 and runBankMenu turns that
    // back into 2. Fixed items must therefore stay below 14.
    for (int i = 0; i < factoryPresetManager_->getNumBanks(); ++i)
      factory.addItem(14 + i, factoryPresetManager_->getBankName(i));
    menu.addSubMenu("Restore from factory bank...", factory);
  }
  return menu;
}

// Items that need content are disabled for an empty preset, while Save, Paste and Import can still
// fill it.
juce::PopupMenu PresetManagerComponentBase::createPresetMenu(int bank, int preset) {
  const bool filled = !presetManager_.isPresetEmpty(bank, preset);
  juce::PopupMenu menu;
  menu.addItem(1, "Rename", filled);
  menu.addSeparator();
  menu.addItem(5, "Load", filled);
  menu.addItem(6, "Save");
  menu.addItem(7, "Clear", filled);
  menu.addSeparator();
  menu.addItem(2, "Copy", filled);
  menu.addItem(3, "Cut", filled);
  menu.addItem(4, "Paste", dialogs_->getClipboardText().isNotEmpty());
  menu.addSeparator();
  menu.addItem(8, "Import from file");
  menu.addItem(9, "Export to file", filled);
  return menu;
}

// "Before" passes the clicked row and "after" the next one: for row 2, a bank inserted before
// takes 2 and pushes the clicked bank to 3, and one inserted after takes 3.
void PresetManagerComponentBase::runBankMenu(int r) {
  const int result = dialogs_->showMenu(createBankMenu(r), juce::PopupMenu::Options());
  switch (result) {
    case 1: renameBank(r); break;
    case 2: copyBank(false, r); break;
    case 3: copyBank(true, r); break;
    case 4: pasteBank(r); break;
    case 5: pasteBank(r + 1); break;
    case 6: createBank(r); break;
    case 7: createBank(r + 1); break;
    case 8: deleteBank(r, true); break;
    case 9: importBank(r); break;
    case 10: importBank(r + 1); break;
    case 13: exportBank(r); break;
    default:
      if (result >= 14) restoreFactoryBank(r, result - 14);
      break;
  }
}

// Takes a preset number, not a row: listBoxItemClicked has already gone through visiblePresets_.
// The cases match the numbers in createPresetMenu.
void PresetManagerComponentBase::runPresetMenu(int b, int p) {
  switch (dialogs_->showMenu(createPresetMenu(b, p), juce::PopupMenu::Options())) {
    case 1: renamePreset(b, p); break;
    case 2: copyPreset(false, b, p); break;
    case 3: copyPreset(true, b, p); break;
    case 4: pastePreset(b, p); break;
    case 5: loadPreset(b, p); break;
    case 6: savePreset(b, p); break;
    case 7: clearPreset(b, p, true); break;
    case 8: importPreset(b, p); break;
    case 9: exportPreset(b, p); break;
    default: break;
  }
}

}  // namespace rk::legacy
