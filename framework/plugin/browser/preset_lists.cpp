/*
 * Turns drags over the two lists into edits of the user preset database. While a drag moves,
 * updateDropRow() keeps the target in dropRow_ and paintOverChildren() draws it. A drop works the
 * target out again from its own position, makes the edit and resets dropRow_ to -1. Dropped files
 * are parsed to XML and stored, with failures told through the owner's dialogs; a dragged row is
 * moved within its own list. The database pointer is taken from the owner once, at construction,
 * and may be null, so it is checked before use.
 */
#include "framework/plugin/browser/preset_lists.h"

#include "framework/plugin/browser/plugin_preset_manager_component.h"
#include "framework/plugin/presets/preset_manager.h"
#include "text/document_text.h"

namespace rk {

namespace {

const juce::String kBankExtension = ".cxb";
const juce::String kPresetExtension = ".cxp";

// True for an empty array too, so callers rule that out first.
bool allEndWith(const juce::StringArray& files, const juce::String& ending) {
  for (const auto& f : files)
    if (!f.endsWithIgnoreCase(ending)) return false;
  return true;
}

// "Lead.v2.cxp" gives ".cxp" with the dot and "cxp" without. A name with no dot comes back whole,
// so with withDot set it can't equal one of the dotted extensions.
juce::String firstExtension(const juce::StringArray& files, bool withDot) {
  const juce::String name = juce::File(files[0]).getFileName();
  return name.contains(".") ? name.fromLastOccurrenceOf(".", withDot, false) : name;
}

std::unique_ptr<juce::XmlElement> readXml(const juce::File& file) {
  return velmor::parseCheckedXml(file, velmor::kMaxOutsideXmlDepth, nullptr);
}

// The bar across the list at the gap a drop would insert at.
void paintGapBar(juce::ListBox& list, juce::Graphics& g, int dropRow) {
  const int n = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
  // Gaps 0 to n - 1 lie on the top edge of the row they precede. Gap n has no row below it, so it
  // takes the bottom edge of the last row.
  const int y = dropRow < n ? list.getRowPosition(dropRow, true).getY() : list.getRowPosition(n - 1, true).getBottom();
  g.setColour(list.findColour(kPresetDropIndicatorColourId, true));
  // The bar is centred on the row edge: for an edge at 40 it covers pixel rows 39 to 41.
  g.fillRect(0, y - 1, list.getWidth(), 3);
}

// Stores a new drop row and repaints the list only when it changed.
void storeDropRow(int& field, int row, juce::Component& list) {
  if (row == field) return;
  field = row;
  list.repaint();
}

}  // namespace

int dropGapForPosition(juce::ListBox& list, int y) {
  const int n = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
  // An empty list has to leave here, since the next line asks for row n - 1.
  if (y < 0 || n <= 0) return 0;
  if (y >= list.getRowPosition(n - 1, true).getBottom()) return n;
  const int r = list.getRowContainingPosition(0, y);
  // A negative row is passed on as it is; the drop handlers and painters take it as no target.
  if (r < 0) return r;
  const auto box = list.getRowPosition(r, true);
  // For row 2 with its top at 40 and a height of 20, y = 50 gives gap 2 and y = 51 gives gap 3.
  return y > box.getY() + box.getHeight() / 2 ? r + 1 : r;
}

// ---- bank list

BankListBox::BankListBox(const juce::String& componentName, PluginPresetManagerComponent* owner)
    : juce::ListBox(componentName, nullptr), owner_(owner), database_(owner->getUserDatabase()) {}

void BankListBox::updateDropRow(int, int y) { storeDropRow(dropRow_, dropGapForPosition(*this, y), *this); }

void BankListBox::clearDropRow() { storeDropRow(dropRow_, -1, *this); }

// Rows are child components, so the bar has to be drawn after them or they would cover it.
void BankListBox::paintOverChildren(juce::Graphics& g) {
  if (dropRow_ >= 0) paintGapBar(*this, g, dropRow_);
}

// The first file sets the extension and the rest must share it, because filesDropped() sends the
// whole drop down one path, banks or presets. A mixed selection is refused.
bool BankListBox::isInterestedInFileDrag(const juce::StringArray& files) {
  if (files.isEmpty()) return false;
  const juce::String ext = firstExtension(files, true);
  if (ext != kBankExtension && ext != kPresetExtension) return false;
  return allEndWith(files, ext);
}

void BankListBox::fileDragMove(const juce::StringArray&, int x, int y) { updateDropRow(x, y); }
void BankListBox::fileDragExit(const juce::StringArray&) { clearDropRow(); }

void BankListBox::filesDropped(const juce::StringArray& files, int x, int y) {
  updateDropRow(x, y);
  const int numBanks = database_ != nullptr ? database_->getNumBanks() : 0;
  // The owner maps the list gap to a bank index; with a negative result nothing is inserted.
  const int index = owner_->bankIndexForRow(dropRow_, -1, numBanks);
  if (index >= 0 && !files.isEmpty()) {
    const juce::String ext = firstExtension(files, false);
    if (ext == "cxb")
      dropBankFiles(files, index);
    else if (ext == "cxp")
      dropPresetFiles(files, index);
  }
  // Reset directly instead of through clearDropRow(), which would skip the repaint if the row was
  // already -1, although the banks may have changed.
  dropRow_ = -1;
  repaint();
}

// Files keep their order because index moves on after each bank that took a row. With index 2 and
// three files of which the second adds nothing, the first goes to 2 and the third to 3. A failure
// is reported and the loop goes on.
void BankListBox::dropBankFiles(const juce::StringArray& files, int index) {
  for (const auto& path : files) {
    const juce::File file(path);
    const int before = database_ != nullptr ? database_->getNumBanks() : 0;
    auto element = readXml(file);
    const bool ok = element != nullptr && database_ != nullptr && database_->insertBank(index, *element, {}, true);
    // A bank inserted in part still takes its row: the next file goes below it.
    if (ok || (database_ != nullptr && database_->getNumBanks() > before)) ++index;
    if (!ok)
      owner_->getDialogs().showMessageBox(owner_->getDialogParent(), "Invalid bank",
                                          file.getFileName() + " does not contain a valid bank for this product",
                                          "OK");
  }
}

// Puts all the files into one new bank, created at index before the first file is read.
void BankListBox::dropPresetFiles(const juce::StringArray& files, int index) {
  if (database_ == nullptr) return;
  int count = files.size();
  // The cap counts files, not successes: with 4 fixed slots and 6 files only the first 4 are
  // tried, even if one of them is invalid.
  if (database_->hasFixedSlots()) count = juce::jmin(count, database_->getNumFixedSlots());
  if (count < 1) return;
  // Without the new bank the presets would land in an existing one.
  if (!database_->insertNewBank(index, "New bank", {}, true)) return;
  // Counted apart from i so that a skipped file leaves no hole: if the second of three files
  // fails, the first and third fill slots 0 and 1.
  int slot = 0;
  for (int i = 0; i < count; ++i) {
    const juce::File file(files[i]);
    auto element = readXml(file);
    if (element != nullptr &&
        database_->putPreset(!database_->hasFixedSlots(), index, slot, *element,
                             file.getFileNameWithoutExtension(), true)) {
      ++slot;
      continue;
    }
    // Abort only ends the loop; the new bank and the presets stored so far stay.
    if (!owner_->getDialogs().showOkCancelBox(
            owner_->getDialogParent(), "Invalid preset",
            "\"" + file.getFullPathName() + "\"\ndoes not contain a valid preset for this product and will be skipped",
            "Continue with next file", "Abort"))
      break;
  }
}

// The drag description is read as a row number of this list, so rows from elsewhere are refused.
bool BankListBox::isInterestedInDragSource(const SourceDetails& details) {
  return details.sourceComponent.get() == this;
}

void BankListBox::itemDragMove(const SourceDetails& details) {
  updateDropRow(details.localPosition.x, details.localPosition.y);
}

void BankListBox::itemDragExit(const SourceDetails&) { clearDropRow(); }

void BankListBox::itemDropped(const SourceDetails& details) {
  updateDropRow(details.localPosition.x, details.localPosition.y);
  const int numBanks = database_ != nullptr ? database_->getNumBanks() : 0;
  const int from = owner_->bankIndexForRow(details.description.isInt() ? (int)details.description : -1, -1, -1);
  int to = owner_->bankIndexForRow(dropRow_, -1, numBanks);
  // The gap was counted with the dragged bank still in place, and taking it out moves the banks
  // below up by one. Bank 1 dropped at gap 3 is therefore moved to 2, while bank 3 dropped at gap
  // 1 needs no correction.
  if (from >= 0 && database_ != nullptr) {
    // The gap just below the dragged bank is its own place.
    if (from < to) --to;
    if (to >= 0) database_->moveBank(from, to, true);
  }
  dropRow_ = -1;
  repaint();
}

// ---- preset list

PresetListBox::PresetListBox(const juce::String& componentName, PluginPresetManagerComponent* owner)
    : juce::ListBox(componentName, nullptr),
      owner_(owner),
      database_(owner->getUserDatabase()),
      fixedSlots_(database_ != nullptr && database_->hasFixedSlots()) {}

// No drag container counts as no row drag. The answer can change between drags, so it is asked
// again on each update and paint.
bool PresetListBox::targetsSlot() const {
  if (!fixedSlots_) return false;
  auto* container = juce::DragAndDropContainer::findParentDragContainerFor(owner_);
  return container == nullptr || !container->isDragAndDropActive();
}

void PresetListBox::updateDropRow(int x, int y) {
  // dropRow_ holds a row when a slot is targeted and a gap otherwise. Only a gap can equal the
  // number of rows.
  storeDropRow(dropRow_, targetsSlot() ? getRowContainingPosition(x, y) : dropGapForPosition(*this, y), *this);
}

void PresetListBox::clearDropRow() { storeDropRow(dropRow_, -1, *this); }

void PresetListBox::paintOverChildren(juce::Graphics& g) {
  if (dropRow_ < 0) return;
  if (!targetsSlot()) {
    paintGapBar(*this, g, dropRow_);
    return;
  }
  g.setColour(findColour(kPresetDropIndicatorColourId, true));
  g.drawRect(getRowPosition(dropRow_, true), 1);
}

bool PresetListBox::isInterestedInFileDrag(const juce::StringArray& files) {
  if (files.isEmpty()) return false;
  // A fixed-slot drop replaces the content of one slot, so there is room for one file only.
  if (fixedSlots_ && files.size() != 1) return false;
  return allEndWith(files, kPresetExtension);
}

void PresetListBox::fileDragMove(const juce::StringArray&, int x, int y) {
  updateDropRow(x, y);
  // Checked after the update because it needs the new row. Where the owner forbids editing, no
  // marker is shown.
  if (dropRow_ != -1 && !owner_->isPresetEditable(owner_->getShownBank(), dropRow_)) clearDropRow();
}

void PresetListBox::fileDragExit(const juce::StringArray&) { clearDropRow(); }

void PresetListBox::reportInvalidPreset(const juce::File& file) {
  owner_->getDialogs().showMessageBox(owner_->getDialogParent(), "Invalid preset",
                                      file.getFileName() + " does not contain a valid preset for this product", "OK");
}

void PresetListBox::filesDropped(const juce::StringArray& files, int x, int y) {
  updateDropRow(x, y);
  const int bank = owner_->getShownBank();
  if (database_ != nullptr && owner_->isPresetEditable(bank, dropRow_)) {
    if (fixedSlots_) {
      if (dropRow_ >= 0 && files.size() == 1) {
        const juce::File file(files[0]);
        // An empty slot is filled without asking; the file is read only once the overwrite is
        // settled.
        const bool go = database_->isPresetEmpty(bank, dropRow_) ||
                        owner_->getDialogs().showOkCancelBox(owner_, "Overwrite preset",
                                                             "The preset will be overwritten. Continue?", "Yes", "No");
        if (go) {
          auto element = readXml(file);
          if (element == nullptr ||
              !database_->putPreset(false, bank, dropRow_, *element, file.getFileNameWithoutExtension(), true))
            reportInvalidPreset(file);
        }
      }
    } else if (dropRow_ >= 0) {
      // Moves on only after a stored preset: three files dropped at gap 2 with the middle one
      // invalid end up at 2 and 3.
      int index = dropRow_;
      for (const auto& path : files) {
        const juce::File file(path);
        auto element = readXml(file);
        if (element != nullptr &&
            database_->putPreset(true, bank, index, *element, file.getFileNameWithoutExtension(), true))
          ++index;
        else
          reportInvalidPreset(file);
      }
    }
  }
  dropRow_ = -1;
  repaint();
}

bool PresetListBox::isInterestedInDragSource(const SourceDetails& details) {
  return details.sourceComponent.get() == this;
}

void PresetListBox::itemDragMove(const SourceDetails& details) {
  updateDropRow(details.localPosition.x, details.localPosition.y);
}

void PresetListBox::itemDragExit(const SourceDetails&) { clearDropRow(); }

void PresetListBox::itemDropped(const SourceDetails& details) {
  updateDropRow(details.localPosition.x, details.localPosition.y);
  const int from = details.description.isInt() ? (int)details.description : -1;
  if (from >= 0 && database_ != nullptr) {
    int to = dropRow_;
    // Same correction as for banks: preset 1 dropped at gap 4 goes to 3.
    if (from < to) --to;
    if (to >= 0) database_->movePreset(owner_->getShownBank(), from, to, true);
  }
  dropRow_ = -1;
  repaint();
}

// ---- dirty indicator

void PresetDirtyIndicator::setPlacement(juce::RectanglePlacement placement) {
  placement_ = placement;
  repaint();
}

void PresetDirtyIndicator::paint(juce::Graphics& g) {
  const float side = static_cast<float>(juce::jmin(getWidth(), getHeight()));
  // The circle is as wide as the shorter side, and the placement decides where it sits along the
  // longer one. With the default placement, a 30 by 10 component gets a circle of 10 at its left
  // edge.
  const auto circle = placement_.appliedTo(juce::Rectangle<float>(side, side), getLocalBounds().toFloat());
  g.setColour(findColour(kPresetDirtyDotColourId, true));
  g.fillEllipse(circle);
}

}  // namespace rk
