#pragma once
// The older bank and preset browser over the bank/preset database: a bank list, the
// presets of the selected bank, buttons for the common actions, right-click menus for
// the rest, the clipboard, bank (".cxb") and preset (".cxp") files, and a "loaded preset"
// label with a dirty indicator. A product derives from it, answers the hooks and places
// and skins the children. The lists follow the database's broadcasts; the selection is
// kept in the processor's property set ("lsB", "lsP;<bank>").
//
// Every question, message, chooser, menu and the clipboard go through BrowserDialogs, so
// scripted answers can stand in for the user; files and clipboard text are outside input
// and are read with the checked XML reader.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/editor/component_container.h"
#include "framework/plugin/browser/browser_dialogs.h"
#include "framework/plugin/browser/list_box_model_proxy.h"
#include "framework/plugin/core/pro_audio_processor.h"
#include "framework/plugin/presets/preset_manager.h"

namespace rk::legacy {

// The processor's state as the browser loads it from and saves it into presets.
class PresetStateProcessor : public ProAudioProcessor {
 public:
  using ProAudioProcessor::ProAudioProcessor;
  virtual void getState(juce::MemoryBlock& out, bool forPreset) = 0;
  virtual void setStateDirty(bool) {}
  virtual bool isStateDirty() { return false; }
  virtual void setStateName(const juce::String&) {}
  virtual juce::String getStateName() { return {}; }
  virtual void setSourcePresetId(const juce::String&) {}
  virtual juce::String getSourcePresetId() { return {}; }
  // Queues the block as the new state; applied on the message thread after the call.
  void setStateDeferred(const void* data, int size, int value) { postSetState(data, size, value); }
};

class BankListBoxModel : public ListBoxModelProxy {};
class PresetListBoxModel : public ListBoxModelProxy {
 public:
  int bank = -1;
};

class PresetManagerComponentBase : public ComponentContainer,
                                   public juce::ActionListener,
                                   public juce::Button::Listener,
                                   public ListBoxModelProxy::Delegate {
 public:
  static constexpr int kFlagMode = 1;
  // buttonStyles bits: an image button instead of a text button.
  static constexpr int kImageClearButton = 1, kImageAddBankButton = 2, kImageRemoveBankButton = 4;

  enum ColourIds : int {
    bankRowBackgroundColourId = 0x20002210,
    bankNameColourId = 0x20002220,
    bankNumberColourId = 0x20002228,
    bankRowSelectedBackgroundColourId = 0x20002230,
    bankNameSelectedColourId = 0x20002240,
    bankNumberSelectedColourId = 0x20002248,
    presetRowBackgroundColourId = 0x20002250,
    presetNameColourId = 0x20002260,
    presetNumberColourId = 0x20002268,
    starColourId = 0x20002269,
    flaggedStarColourId = 0x2000226A,
    presetRowSelectedBackgroundColourId = 0x20002270,
    presetNameSelectedColourId = 0x20002280,
    presetNumberSelectedColourId = 0x20002288,
    starSelectedColourId = 0x20002289,
    flaggedStarSelectedColourId = 0x2000228A,
  };

  PresetManagerComponentBase(const juce::String& name, PresetManager& presetManager,
                             PresetManager* factoryPresetManager, PresetStateProcessor& processor, int mode,
                             int buttonStyles);
  ~PresetManagerComponentBase() override;

  // ---- hooks of the product
  virtual bool canModifyPresets() = 0;
  virtual bool shouldConfirmDiscard() = 0;
  virtual bool shouldConfirmOverwrite() = 0;
  virtual juce::File getDefaultFileLocation() = 0;
  virtual void setDefaultFileLocation(const juce::File& folder) = 0;
  virtual void paintBankRow(juce::Graphics& g, int bank, int width, int height, bool selected);
  virtual void paintPresetRow(juce::Graphics& g, int bank, int preset, int width, int height, bool selected);
  virtual juce::Path createFlagShape();
  virtual juce::Point<float> getFlagPosition();
  virtual bool isPresetVisible(int bank, int preset);

  void setListOutlineThickness(int thickness);
  void setRowFont(const juce::Font* font);
  void setIndexColumnWidth(int width);
  int getIndexColumnWidth() const { return indexColumnWidth_; }
  void setFlagColumnWidth(int width);
  int getFlagColumnWidth() const { return flagColumnWidth_; }
  void setLoadedPresetName(const juce::String& name);
  void setDirtyIndicatorVisible(bool visible);
  void selectPresetById(const juce::String& idText);
  void restoreBankSelection();
  void refreshPresetList();
  PresetManager& getPresetManager() { return presetManager_; }
  bool isFlagMode() const { return mode_ == kFlagMode; }
  int getShownBank() const { return presetModel_.bank; }
  juce::ListBox& getBankListBox() { return *bankListBox_; }
  juce::ListBox& getPresetListBox() { return *presetListBox_; }
  const juce::Array<int>& getVisiblePresets() const { return visiblePresets_; }
  const juce::Array<int>& getRememberedPresets() const { return rememberedPresets_; }

  // ---- operations
  void createBank(int index);
  void renameBank(int bank);
  void copyBank(bool cut, int bank);
  void pasteBank(int index);
  void deleteBank(int bank, bool ask);
  void exportBank(int bank);
  void importBank(int index);
  void restoreFactoryBank(int bank, int factoryBank);
  void importPresetFilesAsBank(int index);
  void renamePreset(int bank, int preset);
  void copyPreset(bool cut, int bank, int preset);
  void pastePreset(int bank, int preset);
  void loadPreset(int bank, int preset);
  void savePreset(int bank, int preset);
  void clearPreset(int bank, int preset, bool ask);
  void exportPreset(int bank, int preset);
  void importPreset(int bank, int preset);
  bool askForName(juce::String& name, bool forPreset, bool withCancel);

  void saveSelectionState();
  void loadSelectionState();

  // The menus as offered (the bank menu for row bank); their item ids are the actions.
  juce::PopupMenu createBackgroundMenu();
  juce::PopupMenu createBankMenu(int bank);
  juce::PopupMenu createPresetMenu(int bank, int preset);

  // Where questions, choosers, menus and the clipboard go; null restores the default.
  void setDialogs(BrowserDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &BrowserDialogs::getDefault(); }

  // juce::Component
  void colourChanged() override;
  // juce::ActionListener
  void actionListenerCallback(const juce::String& message) override;
  // juce::Button::Listener
  void buttonClicked(juce::Button* button) override;
  // ListBoxModelProxy::Delegate
  int getNumRows(ListBoxModelProxy* proxy) override;
  void paintListBoxItem(ListBoxModelProxy* proxy, int row, juce::Graphics& g, int width, int height,
                        bool selected) override;
  void selectedRowsChanged(ListBoxModelProxy* proxy, int lastRow) override;
  void backgroundClicked(ListBoxModelProxy* proxy, const juce::MouseEvent& e) override;
  void listBoxItemClicked(ListBoxModelProxy* proxy, int row, const juce::MouseEvent& e) override;
  void listBoxItemDoubleClicked(ListBoxModelProxy* proxy, int row, const juce::MouseEvent& e) override;
  void deleteKeyPressed(ListBoxModelProxy* proxy, int row) override;
  void returnKeyPressed(ListBoxModelProxy* proxy, int row) override;

 private:
  juce::Component* dialogParent();
  void runBankMenu(int bank);
  void runPresetMenu(int bank, int preset);
  bool isInsideStar(const juce::MouseEvent& e, int row);
  void insertRemembered(int index);
  void removeRemembered(int index);
  void refreshBankList();
  bool ask(const juce::String& title, const juce::String& text);
  void warn(const juce::String& title, const juce::String& text);
  juce::File chooseFileToSave(const juce::String& extension);
  juce::File chooseFileToOpen(const juce::String& extension, bool forBank);
  juce::String documentText(const juce::XmlElement& xml) const;

  juce::ListBox* bankListBox_ = nullptr;
  juce::ListBox* presetListBox_ = nullptr;
  PresetManager& presetManager_;
  PresetManager* factoryPresetManager_;
  PresetStateProcessor& processor_;
  int mode_;
  juce::Path flagShape_;
  BankListBoxModel bankModel_;
  PresetListBoxModel presetModel_;
  juce::Font rowFont_;
  bool hasRowFont_ = false;
  int indexColumnWidth_ = 0;
  int flagColumnWidth_ = 0;
  juce::Array<int> rememberedPresets_;
  juce::Array<int> visiblePresets_;
  BrowserDialogs* dialogs_ = &BrowserDialogs::getDefault();
};

}  // namespace rk::legacy
