#pragma once
// The browser's two lists: banks of the user database and the slots of the shown bank.
// Both take bank (.cxb) and preset (.cxp) files from the desktop and rows dragged within
// themselves, and draw where a drag would land. Also the preset list's model and the dot
// that tells about unsaved changes.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/plugin/browser/list_box_model_proxy.h"

namespace rk {

class PluginPresetManagerComponent;
class PresetManager;

// Colour ids the lists read (with inheritance; the browser sets the defaults).
enum PresetListColourIds {
  kPresetDropIndicatorColourId = 0x20002400,
  kPresetDirtyDotColourId = 0x20002390,
};

// The gap a drag at y would insert at: 0 above the rows or with none, n below the last
// row, else the row under y, one further when y is below the row's middle.
int dropGapForPosition(juce::ListBox& list, int y);

class BankListBox : public juce::ListBox, public juce::FileDragAndDropTarget, public juce::DragAndDropTarget {
 public:
  BankListBox(const juce::String& componentName, PluginPresetManagerComponent* owner);

  int getDropRow() const { return dropRow_; }

  void paintOverChildren(juce::Graphics& g) override;
  bool isInterestedInFileDrag(const juce::StringArray& files) override;
  void fileDragMove(const juce::StringArray& files, int x, int y) override;
  void fileDragExit(const juce::StringArray& files) override;
  void filesDropped(const juce::StringArray& files, int x, int y) override;
  bool isInterestedInDragSource(const SourceDetails& details) override;
  void itemDragMove(const SourceDetails& details) override;
  void itemDragExit(const SourceDetails& details) override;
  void itemDropped(const SourceDetails& details) override;

 private:
  void updateDropRow(int x, int y);
  void clearDropRow();
  void dropBankFiles(const juce::StringArray& files, int index);
  void dropPresetFiles(const juce::StringArray& files, int index);

  PluginPresetManagerComponent* owner_;
  PresetManager* database_;
  int dropRow_ = -1;
};

class PresetListBox : public juce::ListBox, public juce::FileDragAndDropTarget, public juce::DragAndDropTarget {
 public:
  PresetListBox(const juce::String& componentName, PluginPresetManagerComponent* owner);

  int getDropRow() const { return dropRow_; }

  void paintOverChildren(juce::Graphics& g) override;
  bool isInterestedInFileDrag(const juce::StringArray& files) override;
  void fileDragMove(const juce::StringArray& files, int x, int y) override;
  void fileDragExit(const juce::StringArray& files) override;
  void filesDropped(const juce::StringArray& files, int x, int y) override;
  bool isInterestedInDragSource(const SourceDetails& details) override;
  void itemDragMove(const SourceDetails& details) override;
  void itemDragExit(const SourceDetails& details) override;
  void itemDropped(const SourceDetails& details) override;

 private:
  // In fixed-slot mode a file drag targets a slot, unless rows are being dragged.
  bool targetsSlot() const;
  void updateDropRow(int x, int y);
  void clearDropRow();
  void reportInvalidPreset(const juce::File& file);

  PluginPresetManagerComponent* owner_;
  PresetManager* database_;
  bool fixedSlots_;
  int dropRow_ = -1;
};

class PresetListBoxModel : public ListBoxModelProxy {
 public:
  PresetListBoxModel() = default;
  // The bank whose slots the list shows, -1 for none; written by the browser only.
  int shownBank = -1;
};

class PresetDirtyIndicator : public juce::Component, public juce::SettableTooltipClient {
 public:
  PresetDirtyIndicator() = default;
  void setPlacement(juce::RectanglePlacement placement);
  juce::RectanglePlacement getPlacement() const { return placement_; }
  void paint(juce::Graphics& g) override;

 private:
  juce::RectanglePlacement placement_{juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop};
};

}  // namespace rk
