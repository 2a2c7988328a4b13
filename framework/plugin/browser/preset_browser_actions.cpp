// The browser's edits: each asks the user what it must, then edits the user database or
// the core with notification; the browser updates itself through its database listener.

#include "framework/plugin/browser/plugin_preset_manager_component.h"
#include "framework/plugin/core/plugin_core.h"
#include "framework/plugin/presets/plugin_resources.h"
#include "text/document_text.h"

namespace rk {

namespace {

// Null when there is no PluginResources instance or it has no preferences. Callers bring their own
// fallback: the desktop folder, a skipped write, or asking before an overwrite.
PreferencesSet* preferences() {
  auto* resources = PluginResources::getInstance();
  return resources != nullptr ? resources->getPreferences() : nullptr;
}

}  // namespace

void PluginPresetManagerComponent::showMessage(const juce::String& title, const juce::String& text) {
  dialogs_->showMessageBox(dialogParent_, title, text, "OK");
}

bool PluginPresetManagerComponent::confirm(const juce::String& title, const juce::String& text) {
  return dialogs_->showOkCancelBox(dialogParent_, title, text, "Yes", "No");
}

// name carries the proposal in and the answer out. It is written only after the dialog is
// accepted, so cancelling leaves the caller's text as it was. Blanks alone are trimmed to an empty
// name and still count as accepted.
bool PluginPresetManagerComponent::askForName(juce::String& name, bool forPreset) {
  juce::String text = name;
  if (!dialogs_->askForName(dialogParent_, forPreset ? "Rename preset" : "Rename bank",
                            forPreset ? "Enter a new name for the preset" : "Enter a new name for the bank", text))
    return false;
  name = text.trim();
  return true;
}

juce::File PluginPresetManagerComponent::getLastDialogDirectory() const {
  auto* prefs = preferences();
  if (prefs == nullptr) return juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
  const juce::String path = prefs->getValue(PluginResources::kLastDialogDirectory).toString();
  // juce::File expects an absolute path, so a stored value that is not one leads to the desktop
  // folder.
  return juce::File::isAbsolutePath(path) ? juce::File(path)
                                          : juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
}

void PluginPresetManagerComponent::setLastDialogDirectory(const juce::File& folder) {
  if (auto* prefs = preferences())
    prefs->setValue(PluginResources::kLastDialogDirectory, folder.getFullPathName(), true, false);
}

bool PluginPresetManagerComponent::putOnClipboard(const juce::XmlElement* element) {
  if (element == nullptr) return false;
  const juce::String text = element->toString();
  dialogs_->copyTextToClipboard(text);
  // Reading the text back is how a failed copy is noticed. Any difference counts as failure, even
  // in line endings, and a cut then leaves its source in place.
  return dialogs_->getClipboardText() == text;
}

// JUCE separates wildcards with semicolons, so a converter's pattern is appended to "*.cxb" or
// "*.cxp" after one. Without a database, a converter or the matching ability, the result is just
// own.
juce::String PluginPresetManagerComponent::filePatterns(const juce::String& own, bool banks) const {
  juce::String patterns = own;
  if (auto* converter = userDatabase_ != nullptr ? userDatabase_->getDocumentConverter() : nullptr) {
    if (banks && converter->canConvertBanks()) patterns << ";" << converter->getBankFileWildcard();
    if (!banks && converter->canConvertPresets()) patterns << ";" << converter->getPresetFileWildcard();
  }
  return patterns;
}

juce::File PluginPresetManagerComponent::chooseOpenFile(const juce::String& patterns) {
  const juce::File file = dialogs_->chooseFileToOpen("Choose file", getLastDialogDirectory(), patterns);
  // A cancelled chooser gives a default File, and the remembered folder then stays as it is.
  if (file != juce::File()) setLastDialogDirectory(file.getParentDirectory());
  return file;
}

std::unique_ptr<juce::XmlElement> PluginPresetManagerComponent::readDocument(juce::File& file,
                                                                             const juce::String& extension) {
  // file is a reference, so the caller sees the completed name too, for example in an error
  // message. A name without an extension, such as "lead", becomes "lead.cxb" for a bank; an
  // existing extension is kept.
  if (file.getFileExtension().isEmpty()) file = file.withFileExtension(extension);
  return velmor::parseCheckedXml(file, velmor::kMaxOutsideXmlDepth, nullptr);
}

void PluginPresetManagerComponent::exportDocument(const juce::XmlElement* element, juce::String name,
                                                  const juce::String& extension) {
  if (name.isEmpty()) name = "Untitled";
  // The name may come from an imported document: only a legal file name is proposed.
  const juce::File initial =
      getLastDialogDirectory().getChildFile(juce::File::createLegalFileName(name) + "." + extension);
  juce::File file = dialogs_->chooseFileToSave("Choose destination file", initial, "*." + extension);
  if (file == juce::File()) return;
  setLastDialogDirectory(file.getParentDirectory());
  // The extension must be added before the existence check. If the user typed "lead", the file
  // written is "lead.cxp", and the overwrite question has to be about that one.
  if (file.getFileExtension().isEmpty()) file = file.withFileExtension(extension);
  if (file.exists() &&
      !confirm("Overwrite file", "\"" + file.getFullPathName() + "\" already exists. Do you want to replace it?"))
    return;
  // A null element is reported in the same way as a failed write, and the target is then not
  // touched.
  if (element == nullptr || !element->writeTo(file))
    showMessage("Export failed", "The file \"" + file.getFullPathName() + "\" could not be written");
}

// ---- banks

void PluginPresetManagerComponent::createBank(int index) {
  juce::String name = "New bank";
  if (userDatabase_ != nullptr && askForName(name, false)) userDatabase_->insertNewBank(index, name, {}, true);
}

void PluginPresetManagerComponent::copyBank(int bank, bool cut) {
  if (userDatabase_ == nullptr) return;
  const auto element = userDatabase_->createBankXml(bank);
  // Cut deletes only what the clipboard really holds.
  if (putOnClipboard(element.get()) && cut) userDatabase_->deleteBank(bank, true);
}

// The clipboard may hold any text, so parsing comes first, and a null result stops the chain
// before insertBank dereferences it. The failures share one message.
void PluginPresetManagerComponent::pasteBank(int index) {
  auto element = velmor::parseCheckedXml(clipboardText(), velmor::kMaxOutsideXmlDepth, nullptr);
  if (element == nullptr || userDatabase_ == nullptr || !userDatabase_->insertBank(index, *element, {}, true))
    showMessage("Invalid bank", "The clipboard content is not a valid bank for this product");
}

// The flag is called confirmFirst here because a parameter named confirm would hide the member
// function called below.
void PluginPresetManagerComponent::removeBank(int bank, bool confirmFirst) {
  if (confirmFirst &&
      !confirm("Delete bank", "Do you really want to delete this bank? This operation cannot be undone"))
    return;
  if (userDatabase_ != nullptr) userDatabase_->deleteBank(bank, true);
}

void PluginPresetManagerComponent::editBankName(int bank) {
  if (userDatabase_ == nullptr) return;
  juce::String name = userDatabase_->getBankName(bank);
  if (askForName(name, false)) userDatabase_->renameBank(bank, name, true);
}

void PluginPresetManagerComponent::exportBank(int bank) {
  if (userDatabase_ == nullptr) return;
  // The temporary document lives until the end of this full statement, so the raw pointer stays
  // valid while exportDocument waits for its dialogs.
  exportDocument(userDatabase_->createBankXml(bank).get(), userDatabase_->getBankName(bank), "cxb");
}

void PluginPresetManagerComponent::importBank(int index) {
  juce::File file = chooseOpenFile(filePatterns("*.cxb", true));
  if (file == juce::File()) return;
  auto element = readDocument(file, "cxb");
  if (element == nullptr || userDatabase_ == nullptr || !userDatabase_->insertBank(index, *element, {}, true))
    showMessage("Invalid bank", "The file does not contain a valid bank for this product");
  // An appended bank is the last one: if there were three banks before, numBanks() is now 4 and
  // the index becomes 3.
  if (index < 0) index = numBanks() - 1;
  selectBankRow(index);
}

void PluginPresetManagerComponent::restoreFactoryBank(int bank, int factoryBank) {
  if (userDatabase_ == nullptr) return;
  // An empty bank has nothing to lose and is replaced without asking.
  if (!userDatabase_->isBankEmpty(bank, false) &&
      !confirm("Restore bank",
               "The current content of this bank will be entirely replaced with factory presets. Continue?"))
    return;
  // The factory bank goes in first; the user's bank goes only once it is there whole.
  auto element = factoryDatabase_ != nullptr ? factoryDatabase_->createBankXml(factoryBank) : nullptr;
  const int before = numBanks();
  // Both values must be read before the edits, since insertion changes the count and its
  // notifications may change the shown bank.
  const int shown = getShownBank();
  if (element != nullptr && userDatabase_->insertBank(bank, *element, {}, true)) {
    // Inserting at bank pushed the user's bank one place down. Restoring bank 2 puts the factory
    // bank at 2 and the old one at 3, so 3 is deleted.
    userDatabase_->deleteBank(bank + 1, true);
    // The two steps leave every index as it was: the same bank stays shown.
    if (shown >= 0) selectBankRow(shown);
    return;
  }
  // insertBank can report failure with a bank already added. A count grown from 5 to 6 shows that,
  // and the bank at the insertion index is removed; with an unchanged count, deleting would hit
  // the user's own bank.
  if (numBanks() > before) userDatabase_->deleteBank(bank, true);  // a bank inserted in part
  showMessage("Restore bank", "The factory bank could not be restored; the bank was left unchanged");
}

void PluginPresetManagerComponent::importPresetsAsNewBank(int index) {
  if (userDatabase_ == nullptr) return;
  const auto files = dialogs_->chooseFilesToOpen("Choose files", getLastDialogDirectory(),
                                                 filePatterns("*.cxp", false));
  int count = files.size();
  // With fixed slots a bank cannot take more files than it has slots: of 20 files chosen for 16
  // slots, only the first 16 are read.
  if (userDatabase_->hasFixedSlots()) count = juce::jmin(count, userDatabase_->getNumFixedSlots());
  // Cancelling the chooser ends here too, before a name is asked for or a bank created.
  if (count <= 0) return;
  juce::String name = "New bank";
  // Without a new bank the files would land in an existing one.
  if (!askForName(name, false) || !userDatabase_->insertNewBank(index, name, {}, true)) return;
  if (index < 0) index = numBanks() - 1;
  int slot = 0;
  for (int i = 0; i < count; ++i) {
    juce::File file = files[i];
    setLastDialogDirectory(file.getParentDirectory());
    auto element = readDocument(file, "cxp");
    // The first argument depends on the database: false with fixed slots, as when pasting into a
    // slot, and true without them. The file name is passed along as the preset's name.
    if (element != nullptr && userDatabase_->putPreset(!userDatabase_->hasFixedSlots(), index, slot, *element,
                                                       file.getFileNameWithoutExtension(), true)) {
      // slot counts stored presets, not files, so a skipped file leaves no gap. If the second of
      // three files is invalid, the others go to slots 0 and 1.
      ++slot;
      continue;
    }
    // Abort only ends the loop: the new bank and the presets stored so far remain, and the bank is
    // still selected.
    if (!dialogs_->showOkCancelBox(
            dialogParent_, "Invalid preset",
            "\"" + file.getFullPathName() + "\"\ndoes not contain a valid preset for this product and will be skipped",
            "Continue with next file", "Abort"))
      break;
  }
  selectBankRow(index);
}

// ---- preset slots

void PluginPresetManagerComponent::copyPreset(int bank, int slot, bool cut) {
  if (userDatabase_ == nullptr) return;
  if (!isSlotFull(bank, slot)) {
    // Copying an empty slot clears the clipboard, so a later paste cannot bring in an older
    // document by mistake. A cut of an empty slot leaves the database alone.
    dialogs_->copyTextToClipboard({});
    return;
  }
  const auto element = userDatabase_->createPresetXml(bank, slot);
  // Cut empties the slot only when the clipboard holds its document.
  if (putOnClipboard(element.get()) && cut) userDatabase_->clearPreset(bank, slot, true);
}

void PluginPresetManagerComponent::pastePreset(int bank, int slot) {
  auto element = velmor::parseCheckedXml(clipboardText(), velmor::kMaxOutsideXmlDepth, nullptr);
  if (element == nullptr || userDatabase_ == nullptr ||
      !userDatabase_->putPreset(false, bank, slot, *element, {}, true))
    showMessage("Invalid preset", "The clipboard content is not a valid preset for this product");
}

void PluginPresetManagerComponent::loadSlot(int bank, int slot) {
  if (userDatabase_ == nullptr || core_ == nullptr) return;
  // Tested before the question about unsaved changes, so the user is not asked about a load that
  // will not happen.
  if (!isSlotFull(bank, slot) && !emptySlotsLoadable_) return;
  // The question appears only if there are unsaved changes and the core also wants them confirmed.
  if (core_->isStateDirty() && core_->shouldConfirmLosingChanges() &&
      !confirm("Unsaved changes", "Loading a new preset will discard unsaved changes. Continue?"))
    return;
  core_->loadPresetFromManager(*userDatabase_, bank, slot);
}

void PluginPresetManagerComponent::saveSlot(int bank, int slot) {
  if (userDatabase_ == nullptr || core_ == nullptr || core_->getSetup() == nullptr) return;
  const auto* setup = core_->getSetup();
  juce::String name = setup->getSourcePresetName();
  // Slots count from 0 but are named from 1, so slot 0 proposes "New preset 1".
  if (name.isEmpty()) name = "New preset " + juce::String(slot + 1);
  if (isSlotFull(bank, slot)) {
    auto* prefs = preferences();
    // Without preferences the answer is to ask, the choice that cannot lose a preset silently.
    const bool ask = prefs == nullptr || static_cast<bool>(prefs->getValue(PluginResources::kConfirmOverwritingPreset));
    // Equal ids mean the slot holds the preset the current state came from; saving back to it
    // needs no question. The name prepared above is not used on this path.
    if (ask && juce::String(userDatabase_->getPresetId(bank, slot)) != setup->getSourcePresetId() &&
        !confirm("Overwriting preset", "You are overwriting this preset, its previous content will be lost. Continue?"))
      return;
    core_->overwritePreset(*userDatabase_, bank, slot);
    return;
  }
  // Only an empty slot asks for a name, and cancelling that dialog cancels the save.
  if (askForName(name, true)) core_->savePresetToManager(*userDatabase_, bank, slot, name);
}

void PluginPresetManagerComponent::eraseSlot(int bank, int slot, bool confirmFirst) {
  if (confirmFirst &&
      !confirm("Clear preset", "Do you really want to clear this preset? This operation cannot be undone"))
    return;
  if (userDatabase_ != nullptr) userDatabase_->clearPreset(bank, slot, true);
}

void PluginPresetManagerComponent::editPresetName(int bank, int slot) {
  if (userDatabase_ == nullptr) return;
  juce::String name = userDatabase_->getPresetName(bank, slot);
  if (askForName(name, true)) userDatabase_->renamePreset(bank, slot, name, true);
}

void PluginPresetManagerComponent::exportPreset(int bank, int slot) {
  if (userDatabase_ == nullptr) return;
  exportDocument(userDatabase_->createPresetXml(bank, slot).get(), userDatabase_->getPresetName(bank, slot), "cxp");
}

void PluginPresetManagerComponent::importPreset(int bank, int slot) {
  juce::File file = chooseOpenFile(filePatterns("*.cxp", false));
  if (file == juce::File()) return;
  auto element = readDocument(file, "cxp");
  if (element == nullptr || userDatabase_ == nullptr ||
      !userDatabase_->putPreset(false, bank, slot, *element, file.getFileNameWithoutExtension(), true))
    showMessage("Invalid preset", "The file does not contain a valid preset for this product");
  // The bank must be settled before the slot, whose count depends on it. For -1 and -1 with four
  // banks, the last holding ten presets, this gives bank 3 and slot 9.
  if (bank < 0) bank = numBanks() - 1;
  if (slot < 0) slot = userDatabase_ != nullptr ? userDatabase_->getNumPresets(bank) - 1 : -1;
  // The bank goes first because the preset list shows the slots of the selected bank; a row chosen
  // earlier would refer to the bank shown before.
  selectBankRow(bank);
  presetList_->selectRow(slot);
}

}  // namespace rk
