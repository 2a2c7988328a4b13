/*
 * Clicks, keys and buttons arrive through the list delegate and button callbacks, the edit methods
 * turn them into calls on the user database or the core, and the PresetManager::Listener callbacks
 * report the resulting changes back to the component. Edit methods take bank and slot indices
 * while the bank list works in rows, and visibleBanks_ translates between the two. Questions, file
 * choosers and the clipboard all go through one exchangeable BrowserDialogs object. Menus are
 * split into building and performing, so an item's action can also be run without showing its
 * menu.
 */
#pragma once
// The framework's bank and preset browser: the banks of the user database in one list,
// the slots of the selected bank in another, buttons and context menus for every edit,
// the name of the preset loaded last and a dot for unsaved changes. The edits themselves
// (names, files, clipboard, loading and saving through the core) are members too, in
// preset_browser_actions.cpp.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "framework/gui/editor/component_container.h"
#include "framework/plugin/browser/browser_dialogs.h"
#include "framework/plugin/browser/list_box_model_proxy.h"
#include "framework/plugin/browser/preset_lists.h"
#include "framework/plugin/presets/preset_manager.h"

namespace rk {

class PluginCore;

class PluginPresetManagerComponent : public ComponentContainer,
                                     public PresetManager::Listener,
                                     public juce::Button::Listener,
                                     public ListBoxModelProxy::Delegate {
 public:
  // Style flags: drawable buttons (image on button background) instead of text buttons.
  enum StyleFlags { kDrawableClearButton = 1, kDrawableBankAddButton = 2, kDrawableBankRemoveButton = 4 };
  // A selected row's id is the plain id plus 0x20, as in 0x20002310 and 0x20002330. The two flag
  // ids have no selected form.
  enum ColourIds {
    kRowBackgroundColourId = 0x20002310,
    kSelectedRowBackgroundColourId = 0x20002330,
    kRowNumberColourId = 0x20002328,
    kSelectedRowNumberColourId = 0x20002348,
    kRowNameColourId = 0x20002320,
    kSelectedRowNameColourId = 0x20002340,
    kFlagOffColourId = 0x20002389,
    kFlagOnColourId = 0x2000238a,
  };
  // Menu result ids.
  enum BankMenuIds {
    // Ids start at 1 because a JUCE popup menu returns 0 when it is dismissed without a choice.
    kBankRename = 1, kBankCopy = 2, kBankCut = 3, kBankPasteBefore = 4, kBankPasteAfter = 5,
    kBankCreateBefore = 6, kBankCreateAfter = 7, kBankDelete = 8, kBankImportBefore = 9, kBankImportAfter = 10,
    // No fixed item is numbered above kBankRestoreFirst, so a run of ids counted up from 14 meets
    // no other item.
    kBankExport = 13, kBankRestoreFirst = 14
  };
  // Each menu numbers its items on its own: 1 renames in the bank and preset menus but pastes in
  // the background menu. A result id must therefore go to the perform method of the menu it came
  // from.
  enum PresetMenuIds {
    kPresetRename = 1, kPresetCopy = 2, kPresetCut = 3, kPresetPaste = 4, kPresetLoad = 5, kPresetSave = 6,
    kPresetClear = 7, kPresetImport = 8, kPresetExport = 9
  };
  enum BackgroundMenuIds { kBackgroundPaste = 1, kBackgroundCreate = 2, kBackgroundImport = 3 };

  // The core is held as a plain pointer and must outlive its use here. With a null core, loadSlot
  // and saveSlot return without doing anything.
  PluginPresetManagerComponent(const juce::String& componentName, PluginCore* core, int styleFlags);
  ~PluginPresetManagerComponent() override;

  void resized() override;

  // Products override these.
  virtual bool isBankVisible(int /*bank*/) { return true; }
  // The edit methods do not ask this hook or isPresetEditable themselves, so code that starts an
  // edit has to check first.
  virtual bool isBankEditable(int /*bank*/) { return true; }
  virtual bool isPresetEditable(int /*bank*/, int /*slot*/) { return true; }
  virtual void layoutContent();
  virtual void paintBankRow(juce::Graphics& g, int bank, int width, int height, bool selected, bool editable,
                            int row);
  virtual void paintPresetRow(juce::Graphics& g, int bank, int slot, int width, int height, bool selected,
                              bool editable);
  virtual bool isOverPresetFlag(juce::Point<int> pointInRow, int rowWidth, int rowHeight);
  virtual void bankNotEditable(int /*bank*/) {}
  virtual void presetNotEditable(int /*bank*/, int /*slot*/) {}

  void setLoadedPresetText(const juce::String& text);
  // The indicator shown while the core's state differs from its loaded preset.
  PresetDirtyIndicator* getDirtyIndicator() const { return dirtyIndicator_; }
  void selectPreset(const juce::String& presetReference);
  void setShowPresetFlags(bool show);
  // Decides whether loadSlot hands an empty slot to the core or returns early.
  void setEmptySlotsLoadable(bool loadable);
  bool areEmptySlotsLoadable() const { return emptySlotsLoadable_; }
  void setMenuItemHeight(int height) { menuItemHeight_ = height; }
  // The shown bank is stored in the preset model alone, so there is no second copy to keep in
  // step. A negative value means that no bank is shown.
  int getShownBank() const { return presetModel_->shownBank; }
  // juce::Array yields 0 for an index out of range, which is also the index of the first bank.
  // Check the row against getNumVisibleBanks() first.
  int getVisibleBank(int row) const { return visibleBanks_[row]; }
  int getNumVisibleBanks() const { return visibleBanks_.size(); }
  // The row showing bank, -1 when it has none.
  int rowForBank(int bank) const { return visibleBanks_.indexOf(bank); }
  int bankIndexForRow(int row, int valueIfNegative, int valueIfPastEnd) const;
  void refreshBankList();
  void refreshPresetList();
  void saveSelections();
  void restoreSelections();
  // A bank beyond the end of the array reads as slot 0, just like a bank whose first slot was
  // remembered.
  int getRememberedSlot(int bank) const { return rememberedSlots_[bank]; }

  // The component message boxes are attached to (null: centred on the screen).
  void setDialogParent(juce::Component* parent) { dialogParent_ = parent; }
  juce::Component* getDialogParent() const { return dialogParent_; }
  // Not owned; null restores JUCE's modal boxes.
  void setDialogs(BrowserDialogs* dialogs) { dialogs_ = dialogs != nullptr ? dialogs : &BrowserDialogs::getDefault(); }
  // The pointer behind this reference cannot be null: it starts at the default object, and
  // setDialogs turns null into that default.
  BrowserDialogs& getDialogs() const { return *dialogs_; }
  // May be null, so check before use; the edit methods do the same.
  PresetManager* getUserDatabase() const { return userDatabase_; }
  PresetManager* getFactoryDatabase() const { return factoryDatabase_; }
  BankListBox& getBankList() const { return *bankList_; }
  PresetListBox& getPresetList() const { return *presetList_; }
  ListBoxModelProxy& getBankModel() const { return *bankModel_; }
  PresetListBoxModel& getPresetModel() const { return *presetModel_; }

  // The menus, built as shown, and what their results do.
  juce::PopupMenu createBankMenu(int bank);
  juce::PopupMenu createPresetMenu(int bank, int slot);
  juce::PopupMenu createBackgroundMenu();
  void performBankMenuItem(int bank, int id);
  void performPresetMenuItem(int bank, int slot, int id);
  void performBackgroundMenuItem(int id);

  // ---- actions (preset_browser_actions.cpp); an index of -1 appends
  bool askForName(juce::String& name, bool forPreset);
  void createBank(int index);
  void copyBank(int bank, bool cut);
  void pasteBank(int index);
  void removeBank(int bank, bool confirm);
  void editBankName(int bank);
  void exportBank(int bank);
  void importBank(int index);
  // The two indices belong to different databases: bank counts in the user database, factoryBank
  // in the factory one.
  void restoreFactoryBank(int bank, int factoryBank);
  void importPresetsAsNewBank(int index);
  void copyPreset(int bank, int slot, bool cut);
  void pastePreset(int bank, int slot);
  void loadSlot(int bank, int slot);
  void saveSlot(int bank, int slot);
  void eraseSlot(int bank, int slot, bool confirm);
  void editPresetName(int bank, int slot);
  void exportPreset(int bank, int slot);
  void importPreset(int bank, int slot);
  juce::File getLastDialogDirectory() const;
  void setLastDialogDirectory(const juce::File& folder);

  // ---- ListBoxModelProxy::Delegate
  int getNumRows(ListBoxModelProxy* proxy) override;
  void paintListBoxItem(ListBoxModelProxy* proxy, int row, juce::Graphics& g, int width, int height,
                        bool selected) override;
  void selectedRowsChanged(ListBoxModelProxy* proxy, int lastRowSelected) override;
  void backgroundClicked(ListBoxModelProxy* proxy, const juce::MouseEvent& e) override;
  void listBoxItemClicked(ListBoxModelProxy* proxy, int row, const juce::MouseEvent& e) override;
  void listBoxItemClickedAgain(ListBoxModelProxy* proxy, int row) override;
  void listBoxItemDoubleClicked(ListBoxModelProxy* proxy, int row, const juce::MouseEvent& e) override;
  void deleteKeyPressed(ListBoxModelProxy* proxy, int lastRowSelected) override;
  void returnKeyPressed(ListBoxModelProxy* proxy, int lastRowSelected) override;
  juce::var getDragSourceDescription(ListBoxModelProxy* proxy, const juce::SparseSet<int>& rows) override;

  // ---- juce::Button::Listener
  void buttonClicked(juce::Button* button) override;

  // ---- PresetManager::Listener
  void databaseOpened(PresetManager*) override;
  void databaseClosed(PresetManager*) override;
  void bankInserted(PresetManager*, int bank) override;
  void bankDeleted(PresetManager*, int bank) override;
  void bankChanged(PresetManager*, int bank) override;
  void bankMoved(PresetManager*, int from, int to) override;
  void presetChanged(PresetManager*, int bank, int slot) override;
  void presetMoved(PresetManager*, int bank, int from, int to) override;

 private:
  int numBanks() const;
  bool isSlotFull(int bank, int slot) const;
  void setRememberedSlot(int bank, int slot);
  // Takes a bank index, not a row, in spite of the name; callers need no translation through
  // rowForBank.
  void selectBankRow(int bank, bool scroll = true);
  void showMenu(const juce::PopupMenu& menu, const std::function<void(int)>& perform);
  // Reads through dialogs_ and not the system clipboard directly, so a replaced BrowserDialogs
  // supplies the clipboard for copy and paste alike.
  juce::String clipboardText() const { return dialogs_->getClipboardText(); }
  // Puts the document on the clipboard; true only when the clipboard then holds it.
  bool putOnClipboard(const juce::XmlElement* element);
  void showMessage(const juce::String& title, const juce::String& text);
  bool confirm(const juce::String& title, const juce::String& text);
  juce::String filePatterns(const juce::String& own, bool banks) const;
  juce::File chooseOpenFile(const juce::String& patterns);
  // Export: the chooser, the extension, the overwrite question and the write.
  void exportDocument(const juce::XmlElement* element, juce::String name, const juce::String& extension);
  std::unique_ptr<juce::XmlElement> readDocument(juce::File& file, const juce::String& extension);

  PresetManager* userDatabase_ = nullptr;
  PresetManager* factoryDatabase_ = nullptr;
  PluginCore* core_;
  juce::Component* dialogParent_ = nullptr;
  BrowserDialogs* dialogs_ = &BrowserDialogs::getDefault();
  juce::Label* loadedPresetLabel_ = nullptr;
  PresetDirtyIndicator* dirtyIndicator_ = nullptr;
  BankListBox* bankList_ = nullptr;
  // A juce::ListBox keeps only a plain pointer to its model, so a list must be detached or gone
  // before its model is destroyed.
  std::unique_ptr<ListBoxModelProxy> bankModel_;
  juce::Button* bankAddButton_ = nullptr;
  juce::Button* bankRemoveButton_ = nullptr;
  PresetListBox* presetList_ = nullptr;
  std::unique_ptr<PresetListBoxModel> presetModel_;
  juce::Button* loadButton_ = nullptr;
  juce::Button* saveButton_ = nullptr;
  juce::Button* clearButton_ = nullptr;
  bool showPresetFlags_ = true;
  bool emptySlotsLoadable_ = false;
  int menuItemHeight_ = -1;
  // Indexed by bank, not by row. Inserting, deleting or moving a bank changes which bank an entry
  // belongs to, so the entries have to move along with the banks.
  juce::Array<int> rememberedSlots_;
  // The position is the row and the value is the bank index. With the middle one of three banks
  // hidden it holds 0 and 2: row 1 is bank 2, rowForBank(2) gives 1 and rowForBank(1) gives -1.
  juce::Array<int> visibleBanks_;
};

}  // namespace rk
