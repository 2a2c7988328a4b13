// Bank and preset XML documents of the database, and the factory-bank merge.

#include <sqlite3.h>

#include <set>

#include "framework/plugin/presets/preset_manager.h"
#include "text/base64.h"

namespace rk {

namespace {

// Written into new documents, and the highest version that upgradeDocument() accepts.
constexpr int kFormatVersion = 1;

}  // namespace

std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml(int bank, int slot) const {
  // The preset pointer refers to the manager's own data, so the lock is held until its last field
  // has been copied. A slot whose content cannot be read gives no document at all.
  const juce::ScopedReadLock guard(lock_);
  const Preset* p = presetAt(bank, slot);
  juce::MemoryBlock content;
  if (p == nullptr || !getPresetContent(bank, slot, content)) return nullptr;
  auto element = std::make_unique<juce::XmlElement>("preset");
  element->setAttribute("manager_format_version", kFormatVersion);
  element->setAttribute("name", p->name);
  element->setAttribute("flag", p->flag);
  element->setAttribute("product_name", productName_);
  element->setAttribute("content", Base64::encode(content));
  return element;
}

std::unique_ptr<juce::XmlElement> PresetManager::createBankXml(int bank) const {
  const juce::ScopedReadLock guard(lock_);
  const Bank* b = bankAt(bank);
  if (b == nullptr) return nullptr;
  auto element = std::make_unique<juce::XmlElement>("bank");
  element->setAttribute("manager_format_version", kFormatVersion);
  element->setAttribute("name", b->name);
  element->setAttribute("product_name", productName_);
  element->setAttribute("created_with", b->versionCode);
  element->setAttribute("allow_condition", b->allowCondition);
  for (int slot = 0; slot < (int)b->presetIds.size(); ++slot)
    if (auto preset = createPresetXml(bank, slot)) {
      // A slot without a document is left out, and the index keeps the positions of the others: if
      // slot 1 of three fails, the bank holds the indices 0 and 2.
      preset->setAttribute("index", slot);
      // The parent element takes ownership of the child.
      element->addChildElement(preset.release());
    }
  return element;
}

// Brings a document into this product's current form: legacy documents through the
// converter, foreign products' content through their translator.
bool PresetManager::upgradeDocument(juce::XmlElement& element, const juce::String& sourceName,
                                    bool bank) {
  // The missing format version marks a legacy document. If no converter can take it, it goes on
  // with version 0 and stands or falls by its product name.
  if (converter_ != nullptr && !element.hasAttribute("manager_format_version") &&
      (bank ? converter_->canConvertBanks() : converter_->canConvertPresets())) {
    auto converted = bank ? converter_->convertBank(element, sourceName)
                          : converter_->convertPreset(element, sourceName, false);
    if (converted == nullptr) return false;
    // Replaced in place, so the caller goes on with the converted document.
    element = *converted;
  }
  // Documents from a newer format are refused.
  if (element.getIntAttribute("manager_format_version", 0) > kFormatVersion) return false;
  const juce::String product = element.getStringAttribute("product_name");
  if (product == productName_) return true;
  const auto translator = translators_.find(product);
  if (translator == translators_.end()) return false;
  // Besides the content, this renames the preset's product. When a bank's children are parsed
  // later they therefore count as this product's own and are not translated a second time.
  const auto translate = [&](juce::XmlElement& preset) {
    const auto translated =
        translator->second->translate(Base64::decodeToBlock(preset.getStringAttribute("content")));
    if (translated == nullptr) return false;
    preset.setAttribute("product_name", productName_);
    preset.setAttribute("content", Base64::encode(*translated));
    return true;
  };
  // The bank's product name decides for its children. A single child that cannot be translated
  // refuses the whole bank, whose own name is changed last.
  if (!bank) return translate(element);
  for (auto* child : element.getChildWithTagNameIterator("preset"))
    if (!translate(*child)) return false;
  element.setAttribute("product_name", productName_);
  return true;
}

bool PresetManager::parsePresetXml(juce::XmlElement& element, const juce::String& sourceName,
                                   juce::String& name, int& flag, juce::MemoryBlock& content) {
  // Guards the converter and the translators, which are replaced under the write lock. The
  // inserting methods already hold that write lock, and JUCE lets the same thread take the read
  // lock as well.
  const juce::ScopedReadLock guard(lock_);
  if (!upgradeDocument(element, sourceName, false) || !element.hasTagName("preset")) return false;
  // An empty content passes, a missing one does not. The outputs are written after the last check,
  // so a refused document leaves them untouched.
  for (const char* attribute : {"name", "flag", "product_name", "content"})
    if (!element.hasAttribute(attribute)) return false;
  if (element.getStringAttribute("product_name") != productName_) return false;
  name = element.getStringAttribute("name");
  flag = element.getStringAttribute("flag").getIntValue();
  Base64::decode(content, element.getStringAttribute("content"));
  return true;
}

bool PresetManager::parseBankXml(juce::XmlElement& element, const juce::String& sourceName,
                                 juce::String& name, int& versionCode,
                                 juce::String& allowCondition) {
  const juce::ScopedReadLock guard(lock_);
  if (!upgradeDocument(element, sourceName, true) || !element.hasTagName("bank") ||
      !element.hasAttribute("name") || !element.hasAttribute("product_name") ||
      element.getStringAttribute("product_name") != productName_)
    return false;
  name = element.getStringAttribute("name");
  // A bank that does not say what created it counts as made with the current framework version.
  versionCode = element.getIntAttribute("created_with", kFrameworkVersionCode);
  allowCondition = element.getStringAttribute("allow_condition");
  return true;
}

bool PresetManager::insertBank(int index, juce::XmlElement& bank, const juce::String& sourceName,
                               bool notify) {
  bool inserted = false;
  return insertBankFromXml(index, bank, sourceName, notify, inserted);
}

// False can mean that nothing was inserted or that the bank went in without some of its presets;
// inserted tells which.
bool PresetManager::insertBankFromXml(int index, juce::XmlElement& element,
                                      const juce::String& sourceName, bool notify,
                                      bool& inserted) {
  const juce::ScopedWriteLock guard(lock_);
  inserted = false;
  if (!canEdit()) return false;
  const int count = (int)bankOrder_.size();
  // An index out of range, such as the -1 of addNewFactoryBanks(), appends the bank.
  if (index < 0 || index > count) index = count;
  juce::String name, allowCondition;
  int versionCode = 0;
  // Parsed before the edit starts, so an unusable bank never touches the database.
  if (!parseBankXml(element, sourceName, name, versionCode, allowCondition)) return false;

  bool childRefused = false;
  if (!runEdit([&] {
        // Reset inside the body, so that running it again would not carry over an earlier result.
        childRefused = false;
        juce::int64 bankId = 0;
        // The banks from index on are moved first, so that the new row finds its index free.
        if (!shiftBanks(+1, index, true, -1, false) ||
            !insertBankRow(index, name, versionCode, allowCondition, bankId))
          return false;
        // Negative indices, and in free mode very large ones, are refused like repeats.
        const int limit = numFixedSlots_ > 0 ? numFixedSlots_ : kMaxFreeSlotIndex + 1;
        // Holds the indices stored so far. With 128 fixed slots, 0 to 127 are accepted; in free
        // mode kMaxFreeSlotIndex itself is still allowed.
        std::set<int> used;
        for (auto* child : element.getChildWithTagNameIterator("preset")) {
          const int slot = child->getIntAttribute("index", -1);
          SlotData data;
          juce::MemoryBlock content;
          if (!child->hasAttribute("index") || slot < 0 || slot >= limit || used.count(slot) != 0 ||
              !parsePresetXml(*child, {}, data.name, data.flag, content)) {
            // A bad preset is skipped and costs the method its true result, but not the bank. A
            // failed row insert below ends the whole edit instead.
            childRefused = true;
            continue;
          }
          // Points at this iteration's buffer, so the row must be inserted before the iteration
          // ends.
          data.content = &content;
          if (!insertSlotRow(bankId, slot, data)) return false;
          used.insert(slot);
        }
        // Fills the holes with empty slots. Fixed mode fills up to the slot count; free mode fills
        // just the gaps below the highest index, so presets at 0 and 3 bring empty slots 1 and 2,
        // and a bank without presets gets none.
        const int target = numFixedSlots_ > 0 ? numFixedSlots_ : (used.empty() ? 0 : *used.rbegin());
        for (int slot = 0; slot < target; ++slot)
          if (used.count(slot) == 0 && !insertSlotRow(bankId, slot, {})) return false;
        return true;
      }))
    return false;
  inserted = true;
  if (notify) {
    // The bank is announced after the edit has succeeded, with the write lock still held and index
    // already adjusted to its real place.
    post({index}, "pm_bi");
    callListeners([&](Listener* l) { l->bankInserted(this, index); });
  }
  return !childRefused;
}

bool PresetManager::putPreset(bool insert, int bank, int slot, juce::XmlElement& preset,
                              const juce::String& sourceName, bool notify) {
  const juce::ScopedWriteLock guard(lock_);
  const Bank* b = bankAt(bank);
  // Inserting needs free mode, since fixed banks keep their slot count. A bad slot then means the
  // end, whereas replacing refuses it: with 10 presets, inserting at 25 lands at 10, but replacing
  // at 10 gives false.
  if (!canEdit() || b == nullptr || (insert && numFixedSlots_ > 0)) return false;
  if (insert)
    slot = slot < 0 || slot > (int)b->presetIds.size() ? (int)b->presetIds.size() : slot;
  else if (slot < 0 || slot >= (int)b->presetIds.size())
    return false;
  SlotData data;
  juce::MemoryBlock content;
  if (!parsePresetXml(preset, sourceName, data.name, data.flag, content)) return false;
  // The slot data borrows the local buffer, which lives until the edit is done.
  data.content = &content;
  if (!runEdit([&] { return insert ? insertSlot(bank, slot, data) : replaceSlot(bank, slot, data); }))
    return false;
  if (notify) {
    post({bank, slot}, insert ? "pm_pi" : "pm_ph");
    callListeners([&](Listener* l) {
      if (insert)
        l->presetInserted(this, bank, slot);
      else
        l->presetChanged(this, bank, slot);
    });
  }
  return true;
}

void PresetManager::setDocumentConverter(std::unique_ptr<DocumentConverter> converter) {
  const juce::ScopedWriteLock guard(lock_);
  // Takes ownership and destroys the converter set before; a null pointer turns conversion off.
  converter_ = std::move(converter);
}

void PresetManager::addContentTranslator(const juce::String& productName,
                                         std::unique_ptr<ContentTranslator> translator) {
  const juce::ScopedWriteLock guard(lock_);
  // A second translator for the same product replaces the first.
  translators_[productName] = std::move(translator);
}

// Copies the factory banks that are newer than the user database's stored version. With version 5
// stored and code 7 given, banks of versions 6 and 7 are appended and those up to 5 skipped.
// Returns the number of banks added, 0 when the code was merged before, or -1 when the merge
// cannot be done.
int PresetManager::addNewFactoryBanks(PresetManager& factory, int versionCode, bool notify) {
  if (!isWritable() || !factory.isOpen() || versionCode <= 0) return -1;
  const int userVersion = getUserVersion();
  if (userVersion < 0) return -1;
  if (userVersion >= versionCode) return 0;
  int inserted = 0;
  for (int bank = 0; bank < factory.getNumBanks(); ++bank) {
    if (factory.getBankVersionCode(bank) <= userVersion) continue;
    const auto element = factory.createBankXml(bank);
    if (element == nullptr) continue;
    bool bankInserted = false;
    // The flag is counted rather than the return value, because a bank that lost some presets has
    // still been added.
    insertBankFromXml(-1, *element, factory.getBankName(bank), notify, bankInserted);
    if (bankInserted) ++inserted;
  }
  // The code is our own integer (a pragma takes no bound values). Once written, the
  // merge is never repeated for this code, even when some banks were refused.
  const juce::ScopedWriteLock guard(lock_);
  // The lock was not held across the loop, so the database may have been closed meanwhile.
  if (db_ == nullptr) return -1;
  const juce::String pragma = "PRAGMA user_version = " + juce::String(versionCode);
  if (sqlite3_exec(db_, pragma.toRawUTF8(), nullptr, nullptr, nullptr) == SQLITE_OK)
    userVersion_ = versionCode;
  else
    userVersion_ = -1;
  return inserted;
}

}  // namespace rk
