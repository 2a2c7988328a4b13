#pragma once
// One bank-and-preset database in one SQLite file. The bank and slot tables live in
// memory and are rebuilt from the file after every edit; content blobs stay in the file
// and are read on demand. Every edit is one transaction: it either happens whole, then
// reloads and notifies, or it is rolled back and reports false without notifying.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "framework/plugin/presets/sqlite_statement.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;

namespace rk {

class PresetManager : public juce::ActionBroadcaster {
 public:
  // Version code of this framework (0.20.2 packed as a*65536 + b*256 + c): written for
  // every bank the user creates and taken for documents that carry no code.
  static constexpr int kFrameworkVersionCode = 5122;
  // Highest slot index a free-mode bank document may use; beyond it gap filling would
  // write an unbounded number of rows.
  static constexpr int kMaxFreeSlotIndex = 16383;

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void databaseOpened(PresetManager*) {}
    virtual void databaseClosed(PresetManager*) {}
    virtual void bankInserted(PresetManager*, int /*bank*/) {}
    virtual void bankDeleted(PresetManager*, int /*bank*/) {}
    virtual void bankCleared(PresetManager*, int /*bank*/) {}
    virtual void bankChanged(PresetManager*, int /*bank*/) {}
    virtual void bankMoved(PresetManager*, int /*oldIndex*/, int /*newIndex*/) {}
    virtual void presetInserted(PresetManager*, int /*bank*/, int /*slot*/) {}
    virtual void presetDeleted(PresetManager*, int /*bank*/, int /*slot*/) {}
    virtual void presetChanged(PresetManager*, int /*bank*/, int /*slot*/) {}
    virtual void presetMoved(PresetManager*, int /*bank*/, int /*oldIndex*/, int /*newIndex*/) {}
    virtual void allowedBanksChanged(PresetManager*) {}
  };

  class AllowConditionEvaluator {
   public:
    virtual ~AllowConditionEvaluator() = default;
    virtual bool isAllowed(const juce::String& condition) = 0;
  };

  // Turns legacy documents (without a format version) into the current form.
  class DocumentConverter {
   public:
    virtual ~DocumentConverter() = default;
    virtual std::unique_ptr<juce::XmlElement> convertPreset(const juce::XmlElement& legacy,
                                                            const juce::String& sourceName,
                                                            bool flag) = 0;
    virtual juce::String getPresetFileWildcard() = 0;
    virtual std::unique_ptr<juce::XmlElement> convertBank(const juce::XmlElement& legacy,
                                                          const juce::String& sourceName) = 0;
    virtual juce::String getBankFileWildcard() = 0;
    virtual bool canConvertPresets() = 0;
    virtual bool canConvertBanks() = 0;
  };

  // Rewrites the content blob of another product into this product's format.
  class ContentTranslator {
   public:
    virtual ~ContentTranslator() = default;
    virtual std::unique_ptr<juce::MemoryBlock> translate(const juce::MemoryBlock& content) = 0;
  };

  PresetManager(const juce::String& productName, int numFixedSlots, const juce::File& file);
  ~PresetManager() override;
  PresetManager(const PresetManager&) = delete;
  PresetManager& operator=(const PresetManager&) = delete;

  // ---- lifecycle and file
  static bool createDatabase(const juce::File& file);
  bool open(bool writable, bool notify);
  void close(bool notify);
  bool isOpen() const;
  bool isWritable() const;
  bool saveCopyTo(const juce::File& destination);
  int getUserVersion();
  const juce::File& getFile() const { return file_; }
  const juce::String& getProductName() const { return productName_; }

  // ---- queries (invalid indices answer the closed-manager values)
  int getNumBanks() const;
  const juce::String& getBankNameRef(int bank) const;
  juce::String getBankName(int bank) const;
  int getBankVersionCode(int bank) const;
  const juce::String& getBankAllowConditionRef(int bank) const;
  juce::String getBankAllowCondition(int bank) const;
  bool isBankAllowed(int bank) const;
  bool isBankEmpty(int bank, bool considerName) const;
  bool hasFixedSlots() const { return numFixedSlots_ > 0; }
  int getNumFixedSlots() const { return numFixedSlots_; }
  int getNumPresets(int bank) const;
  bool isPresetEmpty(int bank, int slot) const;
  const juce::String& getPresetNameRef(int bank, int slot) const;
  juce::String getPresetName(int bank, int slot) const;
  int getPresetFlag(int bank, int slot) const;
  juce::int64 getPresetId(int bank, int slot) const;
  bool getPresetContent(int bank, int slot, juce::MemoryBlock& content) const;
  bool findPreset(juce::int64 presetId, int& bank, int& slot) const;

  // ---- bank edits
  bool insertNewBank(int index, const juce::String& name, const juce::String& allowCondition,
                     bool notify);
  bool deleteBank(int bank, bool notify);
  bool moveBank(int oldIndex, int newIndex, bool notify);
  bool clearBank(int bank, bool notify);
  bool renameBank(int bank, const juce::String& name, bool notify);
  bool setBankAllowCondition(int bank, const juce::String& condition, bool notify);

  // ---- slot edits
  bool insertEmptyPreset(int bank, int index, bool notify);
  bool deletePreset(int bank, int slot, bool notify);
  bool clearPreset(int bank, int slot, bool notify);
  bool movePreset(int bank, int oldIndex, int newIndex, bool notify);
  bool renamePreset(int bank, int slot, const juce::String& name, bool notify);
  bool setPresetFlag(int bank, int slot, int flag, bool notify);
  bool setPresetContent(int bank, int slot, const juce::MemoryBlock& content, bool notify);

  // ---- extension points
  void setAllowConditionEvaluator(std::unique_ptr<AllowConditionEvaluator> evaluator);
  bool updateAllowedFlags(bool notify);
  void addListener(Listener* listener);
  void removeListener(Listener* listener);

  // ---- documents (bank and preset XML) and the factory merge
  std::unique_ptr<juce::XmlElement> createBankXml(int bank) const;
  std::unique_ptr<juce::XmlElement> createPresetXml(int bank, int slot) const;
  bool parseBankXml(juce::XmlElement& element, const juce::String& sourceName, juce::String& name,
                    int& versionCode, juce::String& allowCondition);
  bool parsePresetXml(juce::XmlElement& element, const juce::String& sourceName,
                      juce::String& name, int& flag, juce::MemoryBlock& content);
  // True only when the bank and every child were accepted; a bank with refused children
  // is inserted without them.
  bool insertBank(int index, juce::XmlElement& bank, const juce::String& sourceName, bool notify);
  bool putPreset(bool insert, int bank, int slot, juce::XmlElement& preset,
                 const juce::String& sourceName, bool notify);
  void setDocumentConverter(std::unique_ptr<DocumentConverter> converter);
  DocumentConverter* getDocumentConverter() const { return converter_.get(); }
  void addContentTranslator(const juce::String& productName,
                            std::unique_ptr<ContentTranslator> translator);
  // Copies the factory banks newer than this database's user version; the number of
  // banks inserted, 0 when up to date, -1 when not possible.
  int addNewFactoryBanks(PresetManager& factory, int versionCode, bool notify);

 private:
  struct Bank {
    juce::String name;
    int versionCode = 0;
    juce::String allowCondition;
    bool allowed = true;
    std::vector<juce::int64> presetIds;
  };
  struct Preset {
    juce::String name;
    juce::int64 contentId = 0;
    int flag = 0;
  };
  struct SlotData {
    juce::String name;
    int flag = 0;
    const juce::MemoryBlock* content = nullptr;
  };

  bool canEdit() const;
  bool reload();
  const Bank* bankAt(int bank) const;
  const Preset* presetAt(int bank, int slot) const;
  juce::int64 bankIdAt(int bank) const { return bankOrder_[(size_t)bank]; }
  // Runs the body in one transaction, then reloads; false (rolled back) on any failure.
  bool runEdit(const std::function<bool()>& body);
  void post(std::initializer_list<int> args, const char* code);
  void callListeners(const std::function<void(Listener*)>& call);

  // Row steps inside an open transaction; each returns false on the first failure.
  bool shiftBanks(int delta, int lower, bool lowerInclusive, int upper, bool upperInclusive);
  bool shiftSlots(juce::int64 bankId, int delta, int lower, bool lowerInclusive, int upper,
                  bool upperInclusive);
  bool insertBlob(const juce::MemoryBlock& content, juce::int64& contentId);
  bool deleteBlob(juce::int64 contentId);
  bool insertBankRow(int index, const juce::String& name, int versionCode,
                     const juce::String& allowCondition, juce::int64& bankId);
  bool insertSlotRow(juce::int64 bankId, int index, const SlotData& data);
  bool insertSlot(int bank, int index, const SlotData& data);
  bool replaceSlot(int bank, int slot, const SlotData& data);
  bool deleteSlot(int bank, int slot);
  bool insertBankFromXml(int index, juce::XmlElement& element, const juce::String& sourceName,
                         bool notify, bool& inserted);
  bool upgradeDocument(juce::XmlElement& element, const juce::String& sourceName, bool bank);

  juce::String productName_;
  int numFixedSlots_;
  juce::File file_;
  sqlite3* db_ = nullptr;
  sql::StatementBound statementBound_;
  bool writable_ = false;
  int userVersion_ = -1;
  std::map<juce::int64, Bank> banks_;
  std::map<juce::int64, Preset> presets_;
  std::vector<juce::int64> bankOrder_;
  juce::ReadWriteLock lock_;
  juce::Array<Listener*> listeners_;
  std::unique_ptr<DocumentConverter> converter_;
  std::map<juce::String, std::unique_ptr<ContentTranslator>> translators_;
  std::unique_ptr<AllowConditionEvaluator> evaluator_;
};

}  // namespace rk
