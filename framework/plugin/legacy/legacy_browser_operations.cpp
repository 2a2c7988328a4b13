// The browser's bank and preset operations. A failed or cancelled operation changes no
// bank: a cut deletes only once the clipboard holds the copy, and a factory bank is put
// in place before the user's bank it replaces is deleted.
#include "framework/plugin/legacy/legacy_preset_browser.h"
#include "text/document_text.h"

namespace rk::legacy {
namespace {

// Both extensions are kept without the dot: the choosers build patterns such as "*.cxb" from them,
// and withExtension turns a bare "Pad" into "Pad.cxp".
const char* const kBankExtension = "cxb";
const char* const kPresetExtension = "cxp";

// A chosen name with any extension is kept as it is.
juce::File withExtension(const juce::File& file, const char* extension) {
  return file.getFileExtension().isEmpty() ? file.withFileExtension(extension) : file;
}

// The clipboard text and the exported files share this one format, so a copied bank and an
// exported one are laid out alike.
juce::XmlElement::TextFormat documentFormat() {
  juce::XmlElement::TextFormat format;
  format.customEncoding = "UTF-8";
  format.lineWrapLength = 60;
  return format;
}

}  // namespace

// True means the user chose "Yes". Callers return at once on false, before they touch a bank or a
// preset.
bool PresetManagerComponentBase::ask(const juce::String& title, const juce::String& text) {
  return dialogs_->showOkCancelBox(dialogParent(), title, text, "Yes", "No");
}

void PresetManagerComponentBase::warn(const juce::String& title, const juce::String& text) {
  dialogs_->showMessageBox(dialogParent(), title, text, "OK");
}

// copyBank and copyPreset keep this string and compare it with what the clipboard gives back, so
// the text is made once per copy and reused.
juce::String PresetManagerComponentBase::documentText(const juce::XmlElement& xml) const {
  return xml.toString(documentFormat());
}

// A cancelled choice gives a null File, which the export methods test before writing. The folder
// is stored only after a real choice, so the next chooser starts where this one ended.
juce::File PresetManagerComponentBase::chooseFileToSave(const juce::String& extension) {
  const juce::File file =
      dialogs_->chooseFileToSave("Choose destination file", getDefaultFileLocation(), "*." + extension);
  if (file == juce::File()) return {};
  setDefaultFileLocation(file.getParentDirectory());
  return withExtension(file, extension.toRawUTF8());
}

// Offers the product's own extension and, when a converter is present and can handle this kind of
// document, the converter's wildcard after a semicolon. forBank decides which of the two wildcards
// is asked for. A cancelled choice gives a null File and leaves the default folder alone.
juce::File PresetManagerComponentBase::chooseFileToOpen(const juce::String& extension, bool forBank) {
  juce::String patterns = "*." + extension;
  if (auto* parser = presetManager_.getDocumentConverter()) {
    if (forBank && parser->canConvertBanks()) patterns << ";" << parser->getBankFileWildcard();
    if (!forBank && parser->canConvertPresets()) patterns << ";" << parser->getPresetFileWildcard();
  }
  const juce::File file = dialogs_->chooseFileToOpen("Choose file", getDefaultFileLocation(), patterns);
  if (file == juce::File()) return {};
  setDefaultFileLocation(file.getParentDirectory());
  return withExtension(file, extension.toRawUTF8());
}

// The name goes in as the suggested text and comes back trimmed once the user accepts. On false
// the callers drop the name, so nothing is created, renamed or saved.
bool PresetManagerComponentBase::askForName(juce::String& name, bool forPreset, bool) {
  // Every caller offers "Cancel"; the shared name dialog always does.
  if (!dialogs_->askForName(dialogParent(), forPreset ? "Enter preset name" : "Enter bank name", {}, name))
    return false;
  name = name.trim();
  return true;
}

// ---- banks

void PresetManagerComponentBase::createBank(int index) {
  if (!canModifyPresets()) return;
  juce::String name = "New bank";
  if (!askForName(name, false, true)) return;
  // rememberedPresets_ is indexed by bank number, so it gains an entry here only when the manager
  // has accepted the new bank.
  if (presetManager_.insertNewBank(index, name, {}, true)) insertRemembered(index);
}

void PresetManagerComponentBase::renameBank(int bank) {
  if (!canModifyPresets()) return;
  juce::String name = presetManager_.getBankName(bank);
  if (askForName(name, false, true)) presetManager_.renameBank(bank, name, true);
}

void PresetManagerComponentBase::copyBank(bool cut, int bank) {
  if (!canModifyPresets()) return;
  const std::unique_ptr<juce::XmlElement> xml = presetManager_.createBankXml(bank);
  // A bank that yields no XML stops here, before the clipboard is overwritten.
  if (!xml) return;
  const juce::String text = documentText(*xml);
  dialogs_->copyTextToClipboard(text);
  // The tests run left to right: a plain copy ends at the first, then the clipboard must give back
  // the same text, and only a successful deletion drops the remembered preset.
  if (cut && dialogs_->getClipboardText() == text && presetManager_.deleteBank(bank, true)) removeRemembered(bank);
}

void PresetManagerComponentBase::pasteBank(int index) {
  if (!canModifyPresets()) return;
  // The clipboard can hold any text, so it is parsed with a depth limit, and a null root is tested
  // before *root is handed to the manager.
  auto root = velmor::parseCheckedXml(dialogs_->getClipboardText(), velmor::kMaxOutsideXmlDepth, nullptr);
  if (!root || !presetManager_.insertBank(index, *root, {}, true))
    warn("Invalid bank", "The clipboard content is not a valid bank for this product");
  insertRemembered(index);
}

void PresetManagerComponentBase::deleteBank(int bank, bool askFirst) {
  if (!canModifyPresets()) return;
  if (askFirst && !ask("Delete bank", "Do you really want to delete this bank? This operation cannot be undone"))
    return;
  // When the manager refuses the deletion, the remembered presets and the selection stay as they
  // are.
  if (!presetManager_.deleteBank(bank, true)) return;
  removeRemembered(bank);
  // The list learns of the deletion only from the broadcast: count the rows now.
  refreshBankList();
  // The same row number now stands for the bank that moved up. Deleting row 3 of four banks leaves
  // three, so the limit turns 3 into 2; with no banks left the inner maximum keeps the upper limit
  // at 0 instead of -1.
  bankListBox_->selectRow(juce::jlimit(0, juce::jmax(0, presetManager_.getNumBanks() - 1), bank));
}

// Exporting only reads the bank, so it works without canModifyPresets. The XML is built before the
// chooser opens, so a bank that yields none asks the user for nothing.
void PresetManagerComponentBase::exportBank(int bank) {
  const std::unique_ptr<juce::XmlElement> xml = presetManager_.createBankXml(bank);
  if (!xml) return;
  const juce::File file = chooseFileToSave(kBankExtension);
  if (file != juce::File() && !xml->writeTo(file, documentFormat()))
    warn("Export failed", "The file could not be written: " + file.getFullPathName());
}

void PresetManagerComponentBase::importBank(int index) {
  if (!canModifyPresets()) return;
  const juce::File file = chooseFileToOpen(kBankExtension, true);
  if (file == juce::File()) return;
  auto root = velmor::parseCheckedXml(file, velmor::kMaxOutsideXmlDepth, nullptr);
  if (!root || !presetManager_.insertBank(index, *root, file.getFileNameWithoutExtension(), true))
    warn("Invalid bank", "The file does not contain a valid bank for this product");
  insertRemembered(index);
  refreshBankList();
  // A negative index appends, so the new bank is the last one. The list must be refreshed first,
  // because a ListBox checks the row against its own stored row count.
  bankListBox_->selectRow(index < 0 ? presetManager_.getNumBanks() - 1 : index);
}

void PresetManagerComponentBase::restoreFactoryBank(int bank, int factoryBank) {
  if (!canModifyPresets() || !factoryPresetManager_) return;
  // An empty bank has nothing to lose and is replaced without a question.
  if (!presetManager_.isBankEmpty(bank, false) &&
      !ask("Restore bank",
           "The current content of this bank will be entirely replaced with factory presets. Continue?"))
    return;
  const std::unique_ptr<juce::XmlElement> xml = factoryPresetManager_->createBankXml(factoryBank);
  // In place first, so a refused bank leaves the user's bank where it was.
  if (!xml || !presetManager_.insertBank(bank, *xml, {}, true)) return;
  // The insertion pushed the user's bank down by one. For bank 2 the factory bank now sits at 2
  // and the old bank at 3, which is the one deleted.
  presetManager_.deleteBank(bank + 1, true);
  while (rememberedPresets_.size() <= bank) rememberedPresets_.add(-1);
  // One bank came and one went, so the entries of the other banks keep their places; only this one
  // is reset, because its remembered preset belonged to the replaced content.
  rememberedPresets_.set(bank, -1);
}

void PresetManagerComponentBase::importPresetFilesAsBank(int index) {
  if (!canModifyPresets()) return;
  juce::String patterns = juce::String("*.") + kPresetExtension;
  if (auto* parser = presetManager_.getDocumentConverter(); parser && parser->canConvertPresets())
    patterns << ";" << parser->getPresetFileWildcard();
  const juce::Array<juce::File> files = dialogs_->chooseFilesToOpen("Choose files", getDefaultFileLocation(), patterns);
  int n = files.size();
  // A bank with fixed slots takes no more files than it has slots: with 128 slots, 200 chosen
  // files are cut to the first 128.
  if (presetManager_.hasFixedSlots()) n = juce::jmin(n, presetManager_.getNumFixedSlots());
  // A cancelled chooser also gives an empty array and ends here, before the name is asked for.
  if (n <= 0) return;
  juce::String name = "New bank";
  if (!askForName(name, false, true)) return;
  if (!presetManager_.insertNewBank(index, name, {}, true)) return;
  // The count already includes the new bank. With four banks before, index -1 gives 5 - 1 = 4,
  // while index 2 stays 2.
  const int bank = index < 0 || index >= presetManager_.getNumBanks() ? presetManager_.getNumBanks() - 1 : index;
  insertRemembered(index);
  // The slot advances only after a successful import, so a rejected file leaves no gap: with a
  // good, a bad and a good file, the good ones land in slots 0 and 1.
  int slot = 0;
  for (int i = 0; i < n; ++i) {
    setDefaultFileLocation(files[i].getParentDirectory());
    const juce::File file = withExtension(files[i], kPresetExtension);
    // A bank without fixed slots grows by one slot per file.
    if (!presetManager_.hasFixedSlots() && slot >= presetManager_.getNumPresets(bank))
      presetManager_.insertEmptyPreset(bank, slot, true);
    auto root = velmor::parseCheckedXml(file, velmor::kMaxOutsideXmlDepth, nullptr);
    if (root && presetManager_.putPreset(false, bank, slot, *root, file.getFileNameWithoutExtension(), true)) {
      presetManager_.renamePreset(bank, slot, file.getFileNameWithoutExtension(), true);
      ++slot;
      continue;
    }
    // "Abort" ends only the loop. The new bank and the presets already placed in it stay.
    if (!dialogs_->showOkCancelBox(dialogParent(), "Invalid preset",
                                   "\"" + file.getFullPathName() +
                                       "\"\ndoes not contain a valid preset for this product and will be skipped",
                                   "Continue with next file", "Abort"))
      break;
  }
  // An unused grown slot goes again.
  if (!presetManager_.hasFixedSlots() && slot < presetManager_.getNumPresets(bank))
    presetManager_.deletePreset(bank, slot, true);
  refreshBankList();
  bankListBox_->selectRow(bank);
}

// ---- presets

void PresetManagerComponentBase::renamePreset(int bank, int preset) {
  if (!canModifyPresets()) return;
  juce::String name = presetManager_.getPresetName(bank, preset);
  if (askForName(name, true, true)) presetManager_.renamePreset(bank, preset, name, true);
}

void PresetManagerComponentBase::copyPreset(bool cut, int bank, int preset) {
  if (!canModifyPresets()) return;
  if (presetManager_.isPresetEmpty(bank, preset)) {
    // Copying an empty preset empties the clipboard too, which disables the Paste entries, since
    // the menus test the clipboard for text.
    dialogs_->copyTextToClipboard({});
    return;
  }
  const std::unique_ptr<juce::XmlElement> xml = presetManager_.createPresetXml(bank, preset);
  if (!xml) return;
  const juce::String text = documentText(*xml);
  dialogs_->copyTextToClipboard(text);
  if (cut && dialogs_->getClipboardText() == text) presetManager_.clearPreset(bank, preset, true);
}

void PresetManagerComponentBase::pastePreset(int bank, int preset) {
  if (!canModifyPresets()) return;
  auto root = velmor::parseCheckedXml(dialogs_->getClipboardText(), velmor::kMaxOutsideXmlDepth, nullptr);
  if (!root || !presetManager_.putPreset(false, bank, preset, *root, {}, true))
    warn("Invalid preset", "The clipboard content is not a valid preset for this product");
}

void PresetManagerComponentBase::loadPreset(int bank, int preset) {
  if (presetManager_.isPresetEmpty(bank, preset)) return;
  // The question comes only when the state has unsaved changes and the confirmation is wanted;
  // otherwise loading goes straight on.
  if (processor_.isStateDirty() && shouldConfirmDiscard() &&
      !ask("Unsaved changes", "Loading a new preset will discard unsaved changes. Continue?"))
    return;
  juce::MemoryBlock content;
  presetManager_.getPresetContent(bank, preset, content);
  processor_.setStateDeferred(content.getData(), static_cast<int>(content.getSize()), 1);
  processor_.setStateDirty(false);
  processor_.setStateName(presetManager_.getPresetName(bank, preset));
  // The id records which preset the state came from, so that savePreset can write back to the same
  // preset without the overwrite question.
  processor_.setSourcePresetId(juce::String(presetManager_.getPresetId(bank, preset)));
}

void PresetManagerComponentBase::savePreset(int bank, int preset) {
  if (!canModifyPresets()) return;
  juce::String name = processor_.getStateName();
  // Preset numbers are shown from 1, so an unnamed state saved to slot 4 is offered as "New preset
  // 5".
  if (name.isEmpty()) name = "New preset " + juce::String(preset + 1);
  const bool empty = presetManager_.isPresetEmpty(bank, preset);
  const juce::String id(presetManager_.getPresetId(bank, preset));
  // An empty slot asks for a name. A filled one keeps its own name and asks for consent only if it
  // is not the preset the state was loaded from or last saved to.
  if (empty) {
    if (!askForName(name, true, true)) return;
  } else if (shouldConfirmOverwrite() && id != processor_.getSourcePresetId() &&
             !ask("Overwriting preset", "You are overwriting this preset, its previous content will be lost. Continue?")) {
    return;
  }
  juce::MemoryBlock state;
  processor_.getState(state, true);
  if (!presetManager_.setPresetContent(bank, preset, state, true)) return;
  // This must precede the reading of the name below, or the processor would take the slot's name
  // from before the save.
  if (empty) presetManager_.renamePreset(bank, preset, name, true);
  processor_.setStateDirty(false);
  processor_.setStateName(presetManager_.getPresetName(bank, preset));
  processor_.setSourcePresetId(juce::String(presetManager_.getPresetId(bank, preset)));
}

void PresetManagerComponentBase::clearPreset(int bank, int preset, bool askFirst) {
  if (!canModifyPresets()) return;
  if (askFirst && !ask("Clear preset", "Do you really want to clear this preset? This operation cannot be undone"))
    return;
  presetManager_.clearPreset(bank, preset, true);
}

void PresetManagerComponentBase::exportPreset(int bank, int preset) {
  const std::unique_ptr<juce::XmlElement> xml = presetManager_.createPresetXml(bank, preset);
  if (!xml) return;
  const juce::File file = chooseFileToSave(kPresetExtension);
  if (file != juce::File() && !xml->writeTo(file, documentFormat()))
    warn("Export failed", "The file could not be written: " + file.getFullPathName());
}

void PresetManagerComponentBase::importPreset(int bank, int preset) {
  if (!canModifyPresets()) return;
  const juce::File file = chooseFileToOpen(kPresetExtension, false);
  if (file == juce::File()) return;
  auto root = velmor::parseCheckedXml(file, velmor::kMaxOutsideXmlDepth, nullptr);
  if (root && presetManager_.putPreset(false, bank, preset, *root, file.getFileNameWithoutExtension(), true))
    presetManager_.renamePreset(bank, preset, file.getFileNameWithoutExtension(), true);
  else
    warn("Invalid preset", "The file does not contain a valid preset for this product");
  // Negative numbers stand for the last bank and the last preset.
  const int b = bank < 0 ? presetManager_.getNumBanks() - 1 : bank;
  bankListBox_->selectRow(b);
  const int p = preset < 0 ? presetManager_.getNumPresets(b) - 1 : preset;
  // Selecting the bank rebuilds visiblePresets_, so the row is looked up only now. A preset that
  // the list filters out has no row and is not selected.
  const int row = visiblePresets_.indexOf(p);
  if (row >= 0) presetListBox_->selectRow(row);
}

}  // namespace rk::legacy
