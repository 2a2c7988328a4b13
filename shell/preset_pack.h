#pragma once
// Preset packs: packed archives in the pack folder that hold mix presets. Once per
// process the shell lists the folder, opens every pack archive, keeps the usable packs
// and reads every preset document of each once into a `PresetEntry` for the browser.
// A preset is loaded later by reading its text from its pack again.
//
// What an archive holds: the pack kind in its user header ("QPK" and a 0 byte: first
// generation; "QPK2": second generation; "MQPK": a multi pack), text entries "name",
// "v" (version, "2.1.4"; four parts mark a test pack), "req" (lowest plug-in version)
// and "i" (the id), the image "image2.png" and the folder "Presets" with the preset
// documents in folders of any depth. A multi pack holds sub-packs in folders "1", "2",
// ..., each with its own "name", "i", "image2.png" and "Presets".
//
// The factory pack: a pack (or a sub-pack's folder) that holds an entry named
// "factory" is the factory content that comes with the plug-in. Ours has the id "Core"
// and the default preset "-None".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/preset_entry.h"
#include "shell/support/gfile_system.h"

class BufferedFile;

constexpr const char* kFactoryPackMarker = "factory";
constexpr const char* kFactoryPackId = "Core";
constexpr const char* kDefaultPresetPath = "-None";

// Hands a preset text to the engine and answers the engine's reply (command 13: more
// than 0.5 when the preset is installed).
using PresetTextLoader = std::function<float(const char* text)>;

class PresetPack {
 public:
  // Codes of `open`.
  enum Error : int {
    kOk = 0,
    kNoArchive = 1,
    kNameMissing = 2,
    kNameSize = 3,
    kNameShort = 4,
    kIdMissing = 7,
    kIdSize = 8,
    kIdShort = 9,
    kIdEmpty = 10,
    kRequiredMissing = 11,
    kRequiredSize = 12,
    kRequiredShort = 13,
    kNoSubPacks = 14,
    kFactoryRules = 15,
  };
  static constexpr size_t kScanBufferSize = 20480;
  static constexpr size_t kScanBufferSlack = 1000;
  static constexpr int kMaxFolderDepth = 32;
  // A picture file larger than this is no pack picture (the window shows 78 x 71 pixels;
  // a PNG of a few times that is far smaller).
  static constexpr size_t kMaxImageBytes = 1u << 20;

  explicit PresetPack(std::string path = {}, std::string id = {});
  ~PresetPack();
  PresetPack(const PresetPack&) = delete;
  PresetPack& operator=(const PresetPack&) = delete;

  void setUserHeader(const void* bytes, int length);
  bool open();
  int readName(GFileSystem& fs);
  void loadImage(GFileSystem& fs);
  bool isFirstGeneration() const { return userHeaderLength >= 4 && userHeader[3] == 0; }
  bool isMultiPack() const { return subPacks.has_value(); }
  std::string getIdString() const;

  void beginPresetScan();
  // The next preset document: its path below "Presets/", its file name and its text
  // (0-terminated, valid until the next call).
  bool nextPreset(std::string& path, std::string& fileName, const char*& text, size_t& size);
  void endPresetScan();

  bool loadPreset(const PresetTextLoader& load, const std::string& presetPath);

  std::string id;
  std::string displayName;
  std::string path;
  uint32_t version = 0x10000;
  uint32_t requiredVersion = 0;
  bool isFactoryPack = false;
  bool isTestPack = false;
  std::vector<uint8_t> userHeader;
  int32_t userHeaderLength = 0;
  // The pack picture as the pack holds it (PNG bytes), none without one. Discovery only
  // reads it; the window decodes it when it shows it.
  std::shared_ptr<const std::string> imageBytes;
  bool presetsScanned = false;
  std::optional<std::vector<std::unique_ptr<PresetPack>>> subPacks;
  PresetPack* parentPack = nullptr;

  // Buffer capacity of the running scan (0 when none runs).
  size_t scanBufferCapacity() const { return scanBuffer_.size(); }

 private:
  struct ScanRecord {
    GFSNodeRef node;
    std::string relativePath;
    int depth = 0;
  };
  int readId(GFileSystem& fs);
  int readSubPacks(GFileSystem& fs);
  const std::string& archivePath() const { return parentPack ? parentPack->path : path; }

  GFileSystemPtr scanFs_;
  std::vector<char> scanBuffer_;
  std::vector<ScanRecord> folderStack_;
  std::vector<ScanRecord> fileStack_;
  std::vector<int64_t> visitedFolders_;
  ScanRecord current_;
};

// A pack that needs a newer plug-in.
struct IncompatiblePackNotice {
  std::string id;
  std::string displayName;
  std::string requiredVersion;  // "2.1.5"
};

// The library's pack data, read and written under the shared plug-in lock.
struct PresetPackLibrary {
  PresetPackLibrary() = default;
  ~PresetPackLibrary();  // the entries first, then the packs they point at
  PresetPackLibrary(const PresetPackLibrary&) = delete;
  PresetPackLibrary& operator=(const PresetPackLibrary&) = delete;

  AttributeTable attributeTable;
  std::vector<PresetPack*> packs;                       // browsable: single packs and accepted sub-packs
  std::vector<std::unique_ptr<PresetPack>> packFiles;   // owning: single and multi packs
  std::vector<std::unique_ptr<PresetEntry>> presetEntries;
  std::vector<std::string> incompatiblePackIds;
  std::vector<IncompatiblePackNotice> incompatiblePackNotices;
  bool hasNewIncompatiblePacks = false;
  bool packsDiscovered = false;
  bool noPackOpened = false;
  TypeRuleExceptions typeExceptions;
  // Old preset paths of first-generation factory content that later content writes
  // differently: {old path, new path}. Our factory content has none.
  std::vector<std::pair<std::string, std::string>> factoryPathRenames;
  // Preset documents read by discovery, for the once-only check.
  int64_t documentsRead = 0;
};

// The pack folder, ending with '/': set once by the first plug-in object, else the
// writable common folder + "/Presets/". $VELMOR_PACK_FOLDER points it elsewhere.
std::string presetPackFolder();
void setPresetPackFolder(const std::string& folder);  // only while still unset

void readIncompatiblePacks(PresetPackLibrary& library);
void saveIncompatiblePacks(const PresetPackLibrary& library);
// Discovery: runs once per library; the caller holds the shared plug-in lock.
void loadPresetPacks(PresetPackLibrary& library, uint32_t pluginVersion);
void loadPresetPacks(PresetPackLibrary& library);
// The same with the shared plug-in lock taken here (it is re-entrant).
class LockObject;
void loadPresetPacks(PresetPackLibrary& library, LockObject& lock);

// Lookups over the lists.
PresetPack* findPack(const PresetPackLibrary& library, const std::string& id);
PresetEntry* findPresetEntry(const PresetPackLibrary& library, const std::string& packId, const std::string& path);

// The entry of a preset named by its pack and path (a saved state or a favourite): the
// first entry of that pack with exactly that path; for first-generation factory content
// an old path is looked up by its new form. When none matches and `create` is set, a
// placeholder entry that is in no list, owned by the caller.
struct PresetLookup {
  PresetEntry* entry = nullptr;
  std::unique_ptr<PresetEntry> placeholder;  // set when `entry` is a placeholder
};
PresetLookup findPresetByName(const PresetPackLibrary& library, PresetPack* pack, const std::string& path,
                              bool create);

// Reads an entry's preset from its pack and hands it to the engine.
bool loadPresetIntoEngine(const PresetTextLoader& load, const PresetEntry& entry);
