/*
 * Shows the user database as two lists, banks above and the presets of the selected bank below,
 * and turns clicks, keys, menus and buttons into edits of that database. Selecting a bank row
 * leads to selectedRowsChanged, which stores the shown bank in the preset model and refreshes the
 * preset list. Changes in the database come back through its listener methods, which bring the
 * lists up to date. visibleBanks_ maps rows to bank indices, and rememberedSlots_ holds the
 * highlighted slot by bank index, so it has to be shifted along with the banks.
 */
#include "framework/plugin/browser/plugin_preset_manager_component.h"

#include <cmath>

#include "framework/plugin/core/plugin_core.h"
#include "framework/plugin/presets/plugin_resources.h"

namespace rk {

namespace {

// Keys in the core's property set, shared by saveSelections and restoreSelections; values stored
// under another name would not be found again.
const juce::Identifier kLastSelectedBank("lastSelectedBank");
const juce::Identifier kPresetsSelectedInBanks("presetsSelectedInBanks");

// The flag chooses a drawable button, which gets no images here; text is used only for the plain
// text button.
juce::Button* makeButton(int styleFlags, int flag, const juce::String& name, const juce::String& text) {
  if ((styleFlags & flag) != 0) return new juce::DrawableButton(name, juce::DrawableButton::ImageOnButtonBackground);
  auto* button = new juce::TextButton(name);
  button->setButtonText(text);
  return button;
}

// The colours are set on the manager, not on the lists, so the lookup has to climb to the parent
// (the true argument).
void drawRowBackground(juce::Graphics& g, juce::Component& list, bool selected) {
  g.fillAll(list.findColour(selected ? PluginPresetManagerComponent::kSelectedRowBackgroundColourId
                                     : PluginPresetManagerComponent::kRowBackgroundColourId,
                            true));
}

// The number is shown counting from 1 and right-aligned in the first 30 pixels: index 0 reads
// "1.". The name starts at 35, so callers take 35 off the row width for nameWidth. alpha replaces
// the colours' own alpha.
void drawRowTexts(juce::Graphics& g, juce::Component& list, bool selected, int number, const juce::String& name,
                  int nameWidth, int height, float alpha) {
  using C = PluginPresetManagerComponent;
  g.setColour(list.findColour(selected ? C::kSelectedRowNumberColourId : C::kRowNumberColourId, true).withAlpha(alpha));
  g.drawText(juce::String(number + 1) + ".", 0, 0, 30, height, juce::Justification::centredRight, false);
  g.setColour(list.findColour(selected ? C::kSelectedRowNameColourId : C::kRowNameColourId, true).withAlpha(alpha));
  g.drawText(name, 35, 0, nameWidth, height, juce::Justification::centredLeft, false);
}

}  // namespace

PluginPresetManagerComponent::PluginPresetManagerComponent(const juce::String& componentName, PluginCore* core,
                                                           int styleFlags)
    : ComponentContainer(componentName, true, true), core_(core) {
  // userDatabase_ may be null; numBanks then reports no banks and isSlotFull reports empty slots,
  // so the lists stay empty.
  if (auto* resources = PluginResources::getInstance()) {
    userDatabase_ = resources->getUserPresetManager();
    factoryDatabase_ = resources->getFactoryPresetManager();
  }

  setColour(kRowBackgroundColourId, juce::Colours::transparentBlack);
  setColour(kSelectedRowBackgroundColourId, juce::Colour(0xff0000ff));
  setColour(kRowNumberColourId, juce::Colours::black);
  setColour(kSelectedRowNumberColourId, juce::Colours::white);
  setColour(kRowNameColourId, juce::Colours::black);
  setColour(kSelectedRowNameColourId, juce::Colours::white);
  setColour(kFlagOffColourId, juce::Colour(0xff808080).withAlpha(0.4f));
  setColour(kFlagOnColourId, juce::Colour(0xffffa500));
  setColour(kPresetDropIndicatorColourId, juce::Colour(0xffffff00));
  setColour(kPresetDirtyDotColourId, juce::Colours::black);

  bankModel_ = std::make_unique<ListBoxModelProxy>();
  bankModel_->setDelegate(this);
  presetModel_ = std::make_unique<PresetListBoxModel>();
  presetModel_->setDelegate(this);

  loadedPresetLabel_ = new juce::Label("loadedPresetLabel", "Last Loaded Preset");
  loadedPresetLabel_->setTooltip("This is the name of the latest loaded preset");
  loadedPresetLabel_->setJustificationType(juce::Justification::centred);
  loadedPresetLabel_->setInterceptsMouseClicks(true, false);
  addComponent(loadedPresetLabel_, true);

  dirtyIndicator_ = new PresetDirtyIndicator();
  dirtyIndicator_->setName("presetDirtyIndicator");
  dirtyIndicator_->setTooltip("Indicates whether the current preset has been changed since its latest save");
  dirtyIndicator_->setInterceptsMouseClicks(true, false);
  addComponent(dirtyIndicator_, core_ != nullptr && core_->isStateDirty());

  bankList_ = new BankListBox("bankListBox", this);
  bankList_->setModel(bankModel_.get());
  addComponent(bankList_, true);

  bankAddButton_ = makeButton(styleFlags, kDrawableBankAddButton, "bankAddButton", "+");
  bankAddButton_->setTooltip("Create a new empty bank");
  addComponent(bankAddButton_, true);
  bankRemoveButton_ = makeButton(styleFlags, kDrawableBankRemoveButton, "bankRemoveButton", "-");
  bankRemoveButton_->setTooltip("Delete the highlighted bank");
  addComponent(bankRemoveButton_, true);

  presetList_ = new PresetListBox("presetListBox", this);
  presetList_->setModel(presetModel_.get());
  addComponent(presetList_, true);

  loadButton_ = new juce::TextButton("presetLoadButton", "Load the highlighted preset");
  loadButton_->setButtonText("LOAD");
  addComponent(loadButton_, true);
  saveButton_ = new juce::TextButton("presetSaveButton", "Save the current state in the highlighted slot");
  saveButton_->setButtonText("SAVE");
  addComponent(saveButton_, true);
  clearButton_ = makeButton(styleFlags, kDrawableClearButton, "presetClearButton", "X");
  clearButton_->setTooltip("Clear the content of the highlighted preset");
  addComponent(clearButton_, true);

  for (auto* b : {bankAddButton_, bankRemoveButton_, loadButton_, saveButton_, clearButton_}) b->addListener(this);

  if (userDatabase_ != nullptr) userDatabase_->addListener(this);
  // The models go live only now that the widgets used by their callbacks exist. It has to happen
  // before the two calls below, because the shown bank is set from the selection callback, which
  // an inactive model does not forward.
  bankModel_->setActive(true);
  presetModel_->setActive(true);
  refreshBankList();
  restoreSelections();
}

PluginPresetManagerComponent::~PluginPresetManagerComponent() {
  // Saved first, while the bank list still has its selection and the models are active. Switching
  // the models off next keeps later list callbacks from changing the stored values.
  saveSelections();
  bankModel_->setActive(false);
  presetModel_->setActive(false);
  if (userDatabase_ != nullptr) userDatabase_->removeListener(this);
  // The container deletes the lists after the models are gone.
  bankList_->setModel(nullptr);
  presetList_->setModel(nullptr);
}

int PluginPresetManagerComponent::numBanks() const {
  return userDatabase_ != nullptr ? userDatabase_->getNumBanks() : 0;
}

// Without a database every slot counts as empty, so callers need no null check before using a full
// slot.
bool PluginPresetManagerComponent::isSlotFull(int bank, int slot) const {
  return userDatabase_ != nullptr && !userDatabase_->isPresetEmpty(bank, slot);
}

void PluginPresetManagerComponent::resized() {
  if (getWidth() > 0 && getHeight() > 0) layoutContent();
}

// The bank half and the preset half share the height. At 200 by 400, m is 200: the bank list
// covers y 20 to 180, its buttons 180 to 200, the preset list 203 to 380 and the lower buttons 380
// to 400. b is 90, so load and save take 90 pixels each and leave 20 for clear.
void PluginPresetManagerComponent::layoutContent() {
  const int w = getWidth(), h = getHeight();
  loadedPresetLabel_->setBounds(0, 0, w - 10, 20);
  dirtyIndicator_->setBounds(w - 10, 5, 10, 10);
  const int m = h / 2;
  bankList_->setBounds(0, 20, w, m - 40);
  bankAddButton_->setBounds(0, m - 20, w / 2, 20);
  bankRemoveButton_->setBounds(w / 2, m - 20, w / 2, 20);
  presetList_->setBounds(0, m + 3, w, h - m - 23);
  const int b = (w - 20) / 2;
  loadButton_->setBounds(0, h - 20, b, 20);
  saveButton_->setBounds(b, h - 20, b, 20);
  clearButton_->setBounds(w - 20, h - 20, 20, 20);
}

// The database is used without a null check because a bank row exists only if numBanks counted it
// there.
void PluginPresetManagerComponent::paintBankRow(juce::Graphics& g, int bank, int width, int height, bool selected,
                                                bool, int) {
  drawRowBackground(g, *bankList_, selected);
  drawRowTexts(g, *bankList_, selected, bank, userDatabase_->getBankName(bank), width - 35, height, 1.0f);
}

void PluginPresetManagerComponent::paintPresetRow(juce::Graphics& g, int bank, int slot, int width, int height,
                                                  bool selected, bool) {
  const bool full = isSlotFull(bank, slot);
  const juce::String text = full ? userDatabase_->getPresetName(bank, slot) : juce::String("<empty>");
  const float alpha = full ? 1.0f : 0.5f;
  drawRowBackground(g, *presetList_, selected);
  // The star needs 20 pixels on the right: in a row 200 wide the name gets 200 - 20 - 35 = 145
  // pixels and ends at x = 180.
  const int margin = showPresetFlags_ ? 20 : 0;
  drawRowTexts(g, *presetList_, selected, slot, text, width - margin - 35, height, alpha);
  if (showPresetFlags_ && full) {
    // The flag's lowest bit is added to the "off" id, so kFlagOnColourId must directly follow
    // kFlagOffColourId.
    g.setColour(findColour(kFlagOffColourId + (userDatabase_->getPresetFlag(bank, slot) & 1), false));
    juce::Path star;
    star.addStar({static_cast<float>(width - 10), static_cast<float>(height / 2)}, 5, 3.0f, 6.0f, 0.0f);
    g.fillPath(star);
  }
}

// Uses the same centre as the star in paintPresetRow, so the two must be changed together. The
// distance is cut to a whole number, so anything under 8 pixels hits, a little more than the
// star's outer radius of 6. In a 200 by 20 row the centre is (190, 10): a click at (195, 15) is
// 7.07 away and hits, one at (196, 16) is 8.49 away and misses.
bool PluginPresetManagerComponent::isOverPresetFlag(juce::Point<int> p, int rowWidth, int rowHeight) {
  const double dx = p.x - (rowWidth - 10), dy = p.y - rowHeight / 2;
  return static_cast<int>(std::hypot(dx, dy)) < 8;
}

void PluginPresetManagerComponent::setLoadedPresetText(const juce::String& text) {
  loadedPresetLabel_->setText(text, juce::dontSendNotification);
}

// The reference is a preset id written as a decimal number. An empty or unknown one, or a preset
// in a hidden bank, leaves the selection unchanged.
void PluginPresetManagerComponent::selectPreset(const juce::String& presetReference) {
  if (presetReference.isEmpty() || userDatabase_ == nullptr) return;
  int bank = -1, slot = -1;
  if (!userDatabase_->findPreset(presetReference.getLargeIntValue(), bank, slot)) return;
  const int row = rowForBank(bank);
  if (row < 0) return;
  // The bank goes first: its selection callback fills the preset list with that bank, and only
  // then does the slot number refer to the right preset.
  bankList_->selectRow(row);
  presetList_->selectRow(slot);
}

void PluginPresetManagerComponent::setShowPresetFlags(bool show) {
  showPresetFlags_ = show;
  // This reaches the presets too, since reselecting the shown bank runs refreshPresetList, which
  // repaints the rows.
  refreshBankList();
}

void PluginPresetManagerComponent::setEmptySlotsLoadable(bool loadable) {
  emptySlotsLoadable_ = loadable;
  refreshBankList();
}

// Rows and bank indices differ as soon as a bank is hidden. With banks 0, 2 and 5 visible, row 1
// gives 2, row 3 gives valueIfPastEnd and row -1 gives valueIfNegative.
int PluginPresetManagerComponent::bankIndexForRow(int row, int valueIfNegative, int valueIfPastEnd) const {
  if (row < 0) return valueIfNegative;
  return row < visibleBanks_.size() ? visibleBanks_[row] : valueIfPastEnd;
}

// Takes a bank index, not a row. A bank without a row clears the selection, which also empties the
// preset list through the callback.
void PluginPresetManagerComponent::selectBankRow(int bank, bool scroll) {
  const int row = rowForBank(bank);
  if (row >= 0)
    bankList_->selectRow(row, !scroll, true);
  else
    bankList_->deselectAllRows();
}

// Rebuilds the row mapping and puts the selection back on the same bank, even if its row has
// changed. If that bank is no longer visible, nothing stays selected.
void PluginPresetManagerComponent::refreshBankList() {
  // Read before anything else, because deselecting the rows below sets the shown bank to -1
  // through selectedRowsChanged.
  const int shown = getShownBank();
  visibleBanks_.clearQuick();
  for (int b = 0, n = numBanks(); b < n; ++b)
    if (isBankVisible(b)) visibleBanks_.add(b);
  // The list reports a selection only when it changes. Without this step, a bank that keeps its
  // row number would cause no callback, and the preset list would not be refreshed.
  bankList_->deselectAllRows();
  bankList_->updateContent();
  presetList_->updateContent();
  selectBankRow(shown);
}

void PluginPresetManagerComponent::refreshPresetList() {
  presetList_->updateContent();
  const int shown = getShownBank();
  const int slot = shown >= 0 ? rememberedSlots_[shown] : -1;  // -1 past the array's end
  if (slot >= 0) {
    presetList_->selectRow(slot);
  } else {
    // No slot is remembered for this bank, so the list starts without a highlight and at its top.
    presetList_->deselectAllRows();
    if (presetList_->getHeight() > 0) presetList_->scrollToEnsureRowIsOnscreen(0);
  }
  presetList_->repaint();
}

// With two entries and bank 4, the loop adds -1 for banks 2 and 3, and set then appends the slot
// at index 4. Setting it without the padding would append it at index 2, as the slot of another
// bank.
void PluginPresetManagerComponent::setRememberedSlot(int bank, int slot) {
  if (bank < 0) return;
  // Pad with "none" so that the slot stays with its own bank.
  while (rememberedSlots_.size() < bank) rememberedSlots_.add(-1);
  rememberedSlots_.set(bank, slot);
}

// Stores the highlighted slots as preset ids and not as positions, so that they can be found again
// after banks or presets have moved. Banks without a remembered slot add nothing to the list.
void PluginPresetManagerComponent::saveSelections() {
  if (core_ == nullptr) return;
  juce::Array<juce::var> ids;
  if (userDatabase_ != nullptr)
    for (int b = rememberedSlots_.size(); --b >= 0;)
      if (rememberedSlots_[b] >= 0) ids.add(juce::var(userDatabase_->getPresetId(b, rememberedSlots_[b])));
  auto& properties = core_->getProperties();
  properties.set(kPresetsSelectedInBanks, juce::var(ids));
  // A bank index, as a selection change writes it, so hidden banks cannot shift it.
  const int bank = bankIndexForRow(bankList_->getSelectedRow(), -1, -1);
  if (bank >= 0)
    properties.set(kLastSelectedBank, bank);
  else
    properties.remove(kLastSelectedBank);
}

// Starts with one "none" entry for each bank and fills in the slots whose ids the database still
// knows; ids of deleted presets are dropped. This has to come before a bank is selected, because
// the selection callback reads rememberedSlots_ to highlight the preset.
void PluginPresetManagerComponent::restoreSelections() {
  const int n = numBanks();
  rememberedSlots_.clearQuick();
  rememberedSlots_.insertMultiple(0, -1, n);
  if (core_ == nullptr) return;
  auto& properties = core_->getProperties();
  if (const auto* ids = properties.getVarPointer(kPresetsSelectedInBanks); ids != nullptr && ids->isArray()) {
    for (int i = ids->size(); --i >= 0;) {
      int bank = -1, slot = -1;
      if (userDatabase_ != nullptr && userDatabase_->findPreset(static_cast<juce::int64>((*ids)[i]), bank, slot))
        setRememberedSlot(bank, slot);
    }
  }
  auto* setup = core_->getSetup();
  // The stored bank is preferred if its index is below the current bank count, then the preset the
  // current state came from, then the first row. With 10 banks, a stored 12 is passed over.
  if (const auto* last = properties.getVarPointer(kLastSelectedBank); last != nullptr && (int)*last < n) {
    selectBankRow((int)*last);
  } else if (setup != nullptr && setup->getSourcePresetId().isNotEmpty()) {
    selectPreset(setup->getSourcePresetId());
  } else {
    bankList_->selectRow(0);
  }
  if (setup != nullptr) setLoadedPresetText(setup->getSourcePresetName());
}

// ---- list delegate

int PluginPresetManagerComponent::getNumRows(ListBoxModelProxy* proxy) {
  // Bank rows count only the visible banks; any other proxy is taken as the preset list, whose
  // rows are the slots of the shown bank.
  if (proxy == bankModel_.get()) return visibleBanks_.size();
  const int shown = getShownBank();
  return shown >= 0 && userDatabase_ != nullptr ? userDatabase_->getNumPresets(shown) : 0;
}

void PluginPresetManagerComponent::paintListBoxItem(ListBoxModelProxy* proxy, int row, juce::Graphics& g, int width,
                                                    int height, bool selected) {
  if (proxy == bankModel_.get()) {
    // The proxy has already checked row against getNumRows, so it is a valid index here.
    const int bank = visibleBanks_[row];
    paintBankRow(g, bank, width, height, selected, isBankEditable(bank), row);
  } else {
    const int bank = getShownBank();
    paintPresetRow(g, bank, row, width, height, selected, isPresetEditable(bank, row));
  }
}

// Both lists report here. A bank change sets the preset model's shown bank before refreshing,
// since the preset list takes its row count and contents from it; without a selection the bank is
// -1 and the list is empty.
void PluginPresetManagerComponent::selectedRowsChanged(ListBoxModelProxy* proxy, int lastRowSelected) {
  if (proxy == bankModel_.get()) {
    const int bank = bankIndexForRow(lastRowSelected, -1, -1);
    if (core_ != nullptr) core_->getProperties().set(kLastSelectedBank, bank);
    presetModel_->shownBank = bank;
    // Deselecting a preset is not recorded. refreshBankList empties the preset list for a moment,
    // and recording that would lose the slot to be highlighted again afterwards.
    refreshPresetList();
  } else if (lastRowSelected >= 0) {
    setRememberedSlot(getShownBank(), lastRowSelected);
  }
}

// Blocks until the menu closes and runs perform before returning; an id of 0 means that nothing
// was chosen, so no menu item may use it. The menu is copied so that this component's
// look-and-feel can be set on it.
void PluginPresetManagerComponent::showMenu(const juce::PopupMenu& menu, const std::function<void(int)>& perform) {
  juce::PopupMenu shown(menu);
  shown.setLookAndFeel(&getLookAndFeel());
  const int id = dialogs_->showMenu(shown, juce::PopupMenu::Options().withStandardItemHeight(menuItemHeight_));
  if (id != 0) perform(id);
}

void PluginPresetManagerComponent::backgroundClicked(ListBoxModelProxy* proxy, const juce::MouseEvent&) {
  // The space below the presets has no menu.
  if (proxy != bankModel_.get()) return;
  showMenu(createBackgroundMenu(), [this](int id) { performBackgroundMenuItem(id); });
}

// In the bank list only a right click acts here. In the preset list a left click can toggle the
// star, and a right click opens the menu. Banks and presets that are not editable go to
// bankNotEditable or presetNotEditable instead of a menu.
void PluginPresetManagerComponent::listBoxItemClicked(ListBoxModelProxy* proxy, int row, const juce::MouseEvent& e) {
  if (proxy == bankModel_.get()) {
    if (!e.mods.isRightButtonDown()) return;
    const int bank = bankIndexForRow(row, -1, -1);
    if (bank < 0) return;
    if (!isBankEditable(bank)) {
      bankNotEditable(bank);
      return;
    }
    showMenu(createBankMenu(bank), [this, bank](int id) { performBankMenuItem(bank, id); });
    return;
  }
  const int bank = getShownBank();
  // Only full slots show a star, so only they react to a click on its place. The ^ 1 flips the
  // lowest bit and keeps the others: 0 becomes 1, and 3 becomes 2.
  if (showPresetFlags_ && isSlotFull(bank, row) && e.mods.isLeftButtonDown() &&
      isOverPresetFlag(e.getPosition(), presetList_->getVisibleRowWidth(), presetList_->getRowHeight())) {
    if (isPresetEditable(bank, row))
      userDatabase_->setPresetFlag(bank, row, userDatabase_->getPresetFlag(bank, row) ^ 1, true);
    else
      presetNotEditable(bank, row);
    return;
  }
  if (!e.mods.isRightButtonDown()) return;
  if (!isPresetEditable(bank, row)) {
    presetNotEditable(bank, row);
    return;
  }
  showMenu(createPresetMenu(bank, row), [this, bank, row](int id) { performPresetMenuItem(bank, row, id); });
}

// Reached from the proxy's timer, once no double-click has followed, and starts renaming. Items
// that are not editable and empty slots are passed over without a message.
void PluginPresetManagerComponent::listBoxItemClickedAgain(ListBoxModelProxy* proxy, int row) {
  if (proxy == bankModel_.get()) {
    const int bank = bankIndexForRow(row, -1, -1);
    if (bank >= 0 && isBankEditable(bank)) editBankName(bank);
  } else {
    const int bank = getShownBank();
    if (isPresetEditable(bank, row) && isSlotFull(bank, row)) editPresetName(bank, row);
  }
}

// Loads a preset. In the bank list a double-click does no more than report a bank that is not
// editable.
void PluginPresetManagerComponent::listBoxItemDoubleClicked(ListBoxModelProxy* proxy, int row,
                                                            const juce::MouseEvent& e) {
  if (proxy == bankModel_.get()) {
    const int bank = bankIndexForRow(row, -1, -1);
    if (bank >= 0 && !isBankEditable(bank)) bankNotEditable(bank);
    return;
  }
  const int bank = getShownBank();
  if (!isPresetEditable(bank, row)) {
    presetNotEditable(bank, row);
    return;
  }
  if (!e.mods.isLeftButtonDown()) return;
  // The first click of the pair toggled the star already.
  if (showPresetFlags_ &&
      isOverPresetFlag(e.getPosition(), presetList_->getVisibleRowWidth(), presetList_->getRowHeight()))
    return;
  // Empty slots are passed on as well, unlike with the return key, which loads only full ones.
  loadSlot(bank, row);
}

void PluginPresetManagerComponent::deleteKeyPressed(ListBoxModelProxy* proxy, int lastRowSelected) {
  if (lastRowSelected < 0) return;
  if (proxy == bankModel_.get()) {
    const int bank = bankIndexForRow(lastRowSelected, -1, -1);
    if (bank < 0) return;
    if (isBankEditable(bank))
      removeBank(bank, true);
    else
      bankNotEditable(bank);
    return;
  }
  const int bank = getShownBank();
  if (!isPresetEditable(bank, lastRowSelected))
    presetNotEditable(bank, lastRowSelected);
  else
    eraseSlot(bank, lastRowSelected, true);
}

// Loads the highlighted preset if its slot is full; for a bank it only reports that the bank is
// not editable.
void PluginPresetManagerComponent::returnKeyPressed(ListBoxModelProxy* proxy, int lastRowSelected) {
  if (lastRowSelected < 0) return;
  if (proxy == bankModel_.get()) {
    const int bank = bankIndexForRow(lastRowSelected, -1, -1);
    if (bank >= 0 && !isBankEditable(bank)) bankNotEditable(bank);
    return;
  }
  const int bank = getShownBank();
  if (!isPresetEditable(bank, lastRowSelected))
    presetNotEditable(bank, lastRowSelected);
  else if (isSlotFull(bank, lastRowSelected))
    loadSlot(bank, lastRowSelected);
}

// Describes a drag by its row number. For banks that is the visible row, not the bank index, so
// whoever takes the drop has to convert it; for presets, row and slot are the same. JUCE starts no
// drag for a void value, which is how items that are not editable stay in place.
juce::var PluginPresetManagerComponent::getDragSourceDescription(ListBoxModelProxy* proxy,
                                                                 const juce::SparseSet<int>& rows) {
  if (rows.isEmpty()) return {};
  const int row = rows[0];
  if (proxy == bankModel_.get()) {
    const int bank = bankIndexForRow(row, -1, -1);
    return bank >= 0 && isBankEditable(bank) ? juce::var(row) : juce::var();
  }
  return isPresetEditable(getShownBank(), row) ? juce::var(row) : juce::var();
}

// ---- menus

juce::PopupMenu PluginPresetManagerComponent::createBackgroundMenu() {
  juce::PopupMenu menu;
  // Enabled by any clipboard text; whether it holds a bank is not examined at this point.
  menu.addItem(kBackgroundPaste, "Paste", clipboardText().isNotEmpty());
  menu.addItem(kBackgroundCreate, "Create new");
  menu.addItem(kBackgroundImport, "Import from file");
  return menu;
}

void PluginPresetManagerComponent::performBackgroundMenuItem(int id) {
  switch (id) {
    // No bank was clicked, so -1 is passed in place of an index, as the add button does.
    case kBackgroundPaste: pasteBank(-1); break;
    case kBackgroundCreate: createBank(-1); break;
    case kBackgroundImport: importBank(-1); break;
    default: break;
  }
}

juce::PopupMenu PluginPresetManagerComponent::createBankMenu(int) {
  const bool clipboard = clipboardText().isNotEmpty();
  juce::PopupMenu menu;
  menu.addItem(kBankRename, "Rename");
  menu.addSeparator();
  juce::PopupMenu create;
  create.addItem(kBankCreateBefore, "before this");
  create.addItem(kBankCreateAfter, "after this");
  menu.addSubMenu("Create new...", create);
  menu.addItem(kBankDelete, "Delete");
  if (factoryDatabase_ != nullptr) {
    juce::PopupMenu restore;
    // The factory bank's index is carried in the item id, and banks that are not allowed are
    // listed but disabled.
    for (int f = 0; f < factoryDatabase_->getNumBanks(); ++f)
      restore.addItem(kBankRestoreFirst + f, factoryDatabase_->getBankName(f), factoryDatabase_->isBankAllowed(f));
    menu.addSubMenu("Restore from factory bank...", restore);
  }
  menu.addSeparator();
  menu.addItem(kBankCopy, "Copy");
  menu.addItem(kBankCut, "Cut");
  juce::PopupMenu paste;
  paste.addItem(kBankPasteBefore, "before this", clipboard);
  paste.addItem(kBankPasteAfter, "after this", clipboard);
  menu.addSubMenu("Paste...", paste, clipboard);
  menu.addSeparator();
  juce::PopupMenu import;
  import.addItem(kBankImportBefore, "before this");
  import.addItem(kBankImportAfter, "after this");
  menu.addSubMenu("Import from file...", import);
  menu.addItem(kBankExport, "Export to file");
  return menu;
}

// "Before" passes the clicked bank's index and "after" the next one: for bank 4, creating before
// it passes 4 and after it 5.
void PluginPresetManagerComponent::performBankMenuItem(int bank, int id) {
  switch (id) {
    case kBankRename: editBankName(bank); break;
    case kBankCopy: copyBank(bank, false); break;
    case kBankCut: copyBank(bank, true); break;
    case kBankPasteBefore: pasteBank(bank); break;
    case kBankPasteAfter: pasteBank(bank + 1); break;
    case kBankCreateBefore: createBank(bank); break;
    case kBankCreateAfter: createBank(bank + 1); break;
    case kBankDelete: removeBank(bank, true); break;
    case kBankImportBefore: importBank(bank); break;
    case kBankImportAfter: importBank(bank + 1); break;
    case kBankExport: exportBank(bank); break;
    default:
      // Takes every id from kBankRestoreFirst up as a factory bank, so that constant must stay
      // above the other bank menu ids. An id of kBankRestoreFirst + 3 restores factory bank 3.
      if (id >= kBankRestoreFirst) restoreFactoryBank(bank, id - kBankRestoreFirst);
      break;
  }
}

// Items that need a preset to work on are disabled for an empty slot; saving, pasting and
// importing can fill one and do not depend on it.
juce::PopupMenu PluginPresetManagerComponent::createPresetMenu(int bank, int slot) {
  const bool full = isSlotFull(bank, slot);
  juce::PopupMenu menu;
  menu.addItem(kPresetRename, "Rename", full);
  menu.addSeparator();
  menu.addItem(kPresetLoad, "Load", full);
  menu.addItem(kPresetSave, "Save");
  menu.addItem(kPresetClear, "Clear", full);
  menu.addSeparator();
  menu.addItem(kPresetCopy, "Copy", full);
  menu.addItem(kPresetCut, "Cut", full);
  menu.addItem(kPresetPaste, "Paste", clipboardText().isNotEmpty());
  menu.addSeparator();
  menu.addItem(kPresetImport, "Import from file");
  menu.addItem(kPresetExport, "Export to file", full);
  return menu;
}

void PluginPresetManagerComponent::performPresetMenuItem(int bank, int slot, int id) {
  switch (id) {
    case kPresetRename: editPresetName(bank, slot); break;
    case kPresetCopy: copyPreset(bank, slot, false); break;
    case kPresetCut: copyPreset(bank, slot, true); break;
    case kPresetPaste: pastePreset(bank, slot); break;
    case kPresetLoad: loadSlot(bank, slot); break;
    case kPresetSave: saveSlot(bank, slot); break;
    case kPresetClear: eraseSlot(bank, slot, true); break;
    case kPresetImport: importPreset(bank, slot); break;
    case kPresetExport: exportPreset(bank, slot); break;
    default: break;
  }
}

// ---- buttons

void PluginPresetManagerComponent::buttonClicked(juce::Button* button) {
  if (button == bankAddButton_) {
    createBank(-1);
    return;
  }
  if (button == bankRemoveButton_) {
    // The selected row is turned into a bank index first, since hidden banks make the two differ.
    const int bank = bankIndexForRow(bankList_->getSelectedRow(), -1, -1);
    if (bank >= 0 && isBankEditable(bank)) removeBank(bank, true);
    return;
  }
  // The remaining buttons act on the highlighted preset and do nothing without a shown bank and a
  // selected slot, or if the preset is not editable.
  const int bank = getShownBank(), slot = presetList_->getSelectedRow();
  if (bank < 0 || slot < 0 || !isPresetEditable(bank, slot)) return;
  if (button == loadButton_)
    loadSlot(bank, slot);
  else if (button == saveButton_)
    saveSlot(bank, slot);
  else if (button == clearButton_)
    eraseSlot(bank, slot, true);
}

// ---- database notifications

void PluginPresetManagerComponent::databaseOpened(PresetManager*) {
  // The rows must exist before restoreSelections can select one of them.
  refreshBankList();
  restoreSelections();
  bankList_->repaint();
  presetList_->repaint();
}

void PluginPresetManagerComponent::databaseClosed(PresetManager*) {
  // Must come before the clear, because the stored ids are looked up from rememberedSlots_.
  saveSelections();
  rememberedSlots_.clear();
  refreshBankList();
  bankList_->repaint();
  presetList_->repaint();
}

// A new entry of -1 goes in at the bank's index before the refresh, so that the slots of the banks
// behind it move up with them.
void PluginPresetManagerComponent::bankInserted(PresetManager*, int bank) {
  const int shown = getShownBank();
  rememberedSlots_.insert(bank, -1);
  refreshBankList();
  bankList_->repaint();
  if (const int row = rowForBank(bank); row >= 0) bankList_->scrollToEnsureRowIsOnscreen(row);
  // The refresh selected the old index again, but a bank inserted at or before it has pushed the
  // shown bank up by one. With bank 3 shown and an insertion at 1, the selection moves to 4; an
  // insertion at 5 leaves it at 3.
  if (shown >= 0 && shown >= bank) selectBankRow(shown + 1);
  if (bank == shown) refreshPresetList();
}

void PluginPresetManagerComponent::bankDeleted(PresetManager*, int bank) {
  const int shown = getShownBank();
  // Done before the refresh, which reads the remembered slots by the new bank indices.
  rememberedSlots_.remove(bank);
  refreshBankList();
  bankList_->repaint();
  if (bank == shown) refreshPresetList();
}

void PluginPresetManagerComponent::bankChanged(PresetManager*, int bank) {
  if (const int row = rowForBank(bank); row >= 0) bankList_->repaintRow(row);
  if (bank == getShownBank()) {
    // Visibility is worked out again here, so if the shown bank has become hidden it is
    // deselected.
    refreshBankList();
    presetList_->repaint();
  }
}

void PluginPresetManagerComponent::bankMoved(PresetManager*, int from, int to) {
  // Both indices are read before the refresh, which clears the selection and makes it again.
  const int shown = getShownBank();
  const int selected = bankIndexForRow(bankList_->getSelectedRow(), -1, -1);
  rememberedSlots_.move(from, to);
  refreshBankList();
  bankList_->repaint();
  if (from == shown) {
    presetModel_->shownBank = to;
    refreshPresetList();
  }
  // The highlight goes with the moved bank, without scrolling the list to it.
  if (from == selected) selectBankRow(to, false);
}

void PluginPresetManagerComponent::presetChanged(PresetManager*, int bank, int slot) {
  if (bank == getShownBank()) presetList_->repaintRow(slot);
}

void PluginPresetManagerComponent::presetMoved(PresetManager*, int bank, int from, int to) {
  // Only a move of the highlighted preset itself takes the highlight along: with slot 2
  // remembered, a move from 2 to 5 selects slot 5.
  if (bank == getShownBank() && rememberedSlots_[bank] == from) {
    setRememberedSlot(bank, to);
    refreshPresetList();
  }
}

}  // namespace rk
