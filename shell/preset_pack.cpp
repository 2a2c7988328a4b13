/*
 * Finds preset archives in the pack folder, turns them into pack records and reads their preset
 * documents into the library's entries. Discovery probes a file's header, opens the pack, sorts
 * out those that are too new or already known, and then scans the remaining packs in the order
 * begin, next until false, end. Entries and the browsable list hold plain pointers into the packs
 * that `packFiles` owns, so those packs must outlive both. Loading a preset later opens the
 * archive again and finds the document by its path below "Presets".
 */
#include "shell/preset_pack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shell/support/buffered_file.h"
#include "shell/support/directory_enum.h"
#include "shell/support/dlx_file_system.h"
#include "shell/support/file_helpers.h"
#include "shell/support/locks.h"
#include "shell/support/registry.h"
#include "shell/support/trace_log.h"
#include "shell/support/version.h"

namespace {

constexpr size_t kMaxTextEntry = 99;
constexpr const char* kIncompatiblePacksValue = "IncompatiblePacks";

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, so a text entry
// may end in a line break.
bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

void cutTrailingBlanks(std::string& s) {
  while (!s.empty() && isBlank(s.back())) s.pop_back();
}

// A text entry of the current directory: 0, or 1 (missing), 2 (size outside 1..99), 3
// (short read); callers add their own base code.
int readTextEntry(GFileSystem& fs, const char* name, std::string& out) {
  GFSNodeRef node = fs.find(name);
  if (!node) return 1;
  const uint32_t size = fs.getSize(node);
  if (size < 1 || size > kMaxTextEntry) return 2;
  uint32_t got = 0;
  GFSBuffer data = fs.readAll(node, &got);
  // A short read counts as a failure, so a cut-off name or id never reaches a pack.
  if (!data || got != size) return 3;
  out.assign(data.get(), got);
  return 0;
}

bool hasFactoryMarker(GFileSystem& fs) { return static_cast<bool>(fs.find(kFactoryPackMarker)); }

// The images of first-generation packs that shipped without one, by pack id. Our
// plug-in carries none: every pack of ours has its image inside.
struct PackImageResource {
  const char* name;
  const unsigned char* data;
  size_t size;
};
constexpr PackImageResource* kPackImageResources = nullptr;
// With a count of zero the lookup loop never runs and the null table is never touched.
constexpr size_t kPackImageResourceCount = 0;

std::shared_ptr<const std::string> packImageResource(const std::string& name) {
  for (size_t i = 0; i < kPackImageResourceCount; ++i)
    if (strcasecmp(kPackImageResources[i].name, name.c_str()) == 0)
      return std::make_shared<const std::string>(reinterpret_cast<const char*>(kPackImageResources[i].data),
                                                  kPackImageResources[i].size);
  return nullptr;
}

// The bytes of a picture node; none when it cannot be read or is too large to be one.
std::shared_ptr<const std::string> readImageBytes(GFileSystem& fs, const GFSNodeRef& node) {
  const size_t size = fs.getSize(node);
  if (size == 0 || size > PresetPack::kMaxImageBytes) return nullptr;
  BufferedFile* file = fs.openFile(node);
  if (!file) return nullptr;
  auto bytes = std::make_shared<std::string>(size, '\0');
  const size_t got = file->read(bytes->data(), 1, size);
  // Closed before the length is compared, so that a short read does not leave the file open.
  fs.closeFile(file);
  if (got != size) return nullptr;
  return bytes;
}

std::string g_presetPackFolder;

}  // namespace

// ---------------------------------------------------------------------------- the pack record

PresetPack::PresetPack(std::string p, std::string i) : id(std::move(i)), path(std::move(p)) {}

PresetPack::~PresetPack() { endPresetScan(); }

// Keeps a copy, so the caller's bytes may go away afterwards. Null or a length of zero or less
// clears the header.
void PresetPack::setUserHeader(const void* bytes, int length) {
  if (!bytes || length <= 0) {
    userHeader.clear();
    userHeaderLength = 0;
    return;
  }
  const auto* b = static_cast<const uint8_t*>(bytes);
  userHeader.assign(b, b + length);
  userHeaderLength = length;
}

std::string PresetPack::getIdString() const {
  if (isTestPack) return "QPK-Test";
  return (isMultiPack() ? "MQPK-" : "QPK-") + id;
}

int PresetPack::readName(GFileSystem& fs) {
  std::string text;
  const int r = readTextEntry(fs, "name", text);
  // Maps results 1, 2 and 3 to three successive codes starting at `kNameMissing`, which therefore
  // have to stay next to each other in this order. The id and "req" entries use the same scheme.
  if (r != 0) return kNameMissing + r - 1;
  cutTrailingBlanks(text);
  displayName = text;
  return kOk;
}

int PresetPack::readId(GFileSystem& fs) {
  std::string text;
  const int r = readTextEntry(fs, "i", text);
  if (r != 0) return kIdMissing + r - 1;
  cutTrailingBlanks(text);
  // An entry of blanks alone passes the size check but leaves nothing after trimming. A name may
  // end up empty that way, an id may not, since packs are told apart by it.
  if (text.empty()) return kIdEmpty;
  id = text;
  return kOk;
}

void PresetPack::loadImage(GFileSystem& fs) {
  // Dropped first, so a pack without a usable picture ends with none rather than an earlier one.
  imageBytes.reset();
  if (GFSNodeRef node = fs.find("image2.png")) {
    imageBytes = readImageBytes(fs, node);
  } else if (isFirstGeneration() && !isFactoryPack && !isTestPack) {
    imageBytes = packImageResource("QPK_" + id + ".png");
  }
}

// Reads the pack's records from its archive and stops at the first error, which is reported with
// its code. On failure the fields read so far stay filled in, so the caller has to drop the pack.
// The user header must be set before, as it decides between a single and a multi pack.
bool PresetPack::open() {
  if (path.empty()) return false;
  const bool multi = userHeaderLength >= 1 && userHeader[0] == 'M';
  if (multi) {
    subPacks.emplace();
  }
  int code = kOk;
  GFileSystemPtr fs = openFileSystem(path);
  if (!fs || !fs->isValid()) {
    code = kNoArchive;
  } else {
    code = readName(*fs);
    std::string text;
    // A missing or unreadable "v" entry is no error; `version` then keeps its earlier value.
    if (code == kOk && readTextEntry(*fs, "v", text) == 0) {
      version = parseVersionString(text.c_str());
      isTestPack = std::count(text.begin(), text.end(), '.') >= 3;
    }
    // Only packs after the first generation must carry "req"; without a readable one they fail to
    // open.
    if (code == kOk && !isFirstGeneration()) {
      const int r = readTextEntry(*fs, "req", text);
      if (r != 0) code = kRequiredMissing + r - 1;
      else requiredVersion = parseVersionString(text.c_str());
    }
    // A multi pack has no id or image of its own at the root; `readSubPacks` reads those from the
    // folders and builds the joint id.
    if (code == kOk && !multi) {
      isFactoryPack = hasFactoryMarker(*fs);
      code = readId(*fs);
      if (code == kOk) loadImage(*fs);
    }
    if (code == kOk && multi) code = readSubPacks(*fs);
  }
  fs.reset();
  if (code != kOk) {
    reportError("Preset pack error %d: %s\n", code, path.c_str());
    return false;
  }
  return true;
}

// Sub-packs live in folders "1", "2", ... up to the last printable character; the
// walk stops at the first name that is missing or no folder.
int PresetPack::readSubPacks(GFileSystem& fs) {
  int code = kOk;
  int position = 0;
  // Names are single characters, so "9" is followed by ":" and not by "10". The end at '~' (126)
  // also keeps the counter within a signed char.
  for (char c = '1'; c <= '~' && code == kOk; ++c) {
    const char name[2] = {c, 0};
    // The previous round entered its sub-pack's folder, so the search has to return to the root
    // first.
    fs.setDirectory("");
    GFSNodeRef node = fs.find(name);
    if (!node || !fs.isDirectory()) break;
    fs.changeDirectory(node);
    auto sub = std::make_unique<PresetPack>(name);
    PresetPack* s = sub.get();
    subPacks->push_back(std::move(sub));
    ++position;
    // The plain pointer back stays valid because packs are held by unique pointer: moving the
    // owner does not move the pack.
    s->parentPack = this;
    s->version = version;
    s->requiredVersion = requiredVersion;
    code = s->readName(fs);
    if (code == kOk) code = s->readId(fs);
    if (code == kOk) {
      s->isFactoryPack = hasFactoryMarker(fs);
      // The factory rules allow just one layout: a marked first sub-pack with a four-character id,
      // then a marked second one with a five-character id. A marker elsewhere, an unmarked
      // sub-pack in a factory pack or a third sub-pack gives `kFactoryRules`, and the check after
      // the loop refuses a first one that stands alone.
      if (s->isFactoryPack && position == 1 && s->id.size() == 4) {
        isFactoryPack = true;
        static constexpr uint8_t kFirstGeneration[4] = {'Q', 'P', 'K', 0};
        s->setUserHeader(kFirstGeneration, 4);
      } else if (s->isFactoryPack ? !(position == 2 && s->id.size() == 5 && isFactoryPack) : isFactoryPack) {
        code = kFactoryRules;
      }
    }
    // Comes after the marker and header are settled, because the choice of a fallback picture
    // depends on both.
    if (code == kOk) s->loadImage(fs);
  }
  fs.setDirectory("");
  if (code != kOk) return code;
  if (subPacks->empty()) return kNoSubPacks;
  if (isFactoryPack && subPacks->size() == 1) return kFactoryRules;
  // The joint id lists the sub-pack ids in folder order: "AB" and "CD" give "AB-CD".
  id.clear();
  for (size_t i = 0; i < subPacks->size(); ++i) {
    if (i) id += '-';
    id += (*subPacks)[i]->id;
  }
  return kOk;
}

// ---------------------------------------------------------------------------- preset scan

void PresetPack::beginPresetScan() {
  endPresetScan();
  // Set even when the archive fails to open, so that discovery does not try the pack a second
  // time.
  presetsScanned = true;
  scanFs_ = openFileSystem(archivePath());
  if (scanFs_ && scanFs_->isValid()) {
    // The `path` of a sub-pack is its folder inside the parent's archive, so "Presets" is looked
    // up there.
    if (parentPack) scanFs_->setDirectory(path.c_str());
    if (GFSNodeRef presets = scanFs_->find("Presets")) {
      folderStack_.push_back({presets, std::string(), 0});
      scanBuffer_.assign(kScanBufferSize, 0);
      return;
    }
  }
  // Without a file system `nextPreset` returns false at once, so a pack with no "Presets" folder
  // simply yields nothing.
  scanFs_.reset();
}

// Walks the tree with two stacks instead of recursion, so it can hand out one document per call.
// Files of the folder listed last go out before another folder is opened, and both stacks work
// from the end: files a, b and folders c, d give b, a, then all of d, then c. `text` points into
// the scan buffer and holds only until the next call or the end of the scan.
bool PresetPack::nextPreset(std::string& outPath, std::string& fileName, const char*& text, size_t& size) {
  if (!scanFs_) return false;
  GFileSystem& fs = *scanFs_;
  for (;;) {
    if (!fileStack_.empty()) {
      current_ = std::move(fileStack_.back());
      fileStack_.pop_back();
      // The size comes from the archive: checked against the archive and the read
      // limit before the buffer grows for it.
      const uint64_t length = fs.getSize(current_.node);
      BufferedFile* file = length > 0 && length <= GFileSystem::kMaxReadAllSize ? fs.openFile(current_.node) : nullptr;
      bool whole = false;
      if (file) {
        // The extra byte is for the closing zero written below. The buffer only grows, and later
        // documents reuse it.
        if (length + 1 > scanBuffer_.size()) scanBuffer_.assign(static_cast<size_t>(length) + kScanBufferSlack, 0);
        whole = file->read(scanBuffer_.data(), 1, static_cast<size_t>(length)) == length;
        fs.closeFile(file);
      }
      if (!whole) {
        reportError("Couldn't read preset \"%s\" from preset pack \"%s\".\n", current_.relativePath.c_str(),
                    displayName.c_str());
        // An empty, oversized or unreadable document is reported and skipped; the scan goes on
        // with the next one.
        continue;
      }
      scanBuffer_[static_cast<size_t>(length)] = 0;
      outPath = current_.relativePath;
      const size_t slash = outPath.rfind('/');
      fileName = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
      text = scanBuffer_.data();
      size = static_cast<size_t>(length);
      return true;
    }
    if (folderStack_.empty()) return false;
    ScanRecord folder = std::move(folderStack_.back());
    folderStack_.pop_back();
    // Folder entries may point anywhere in the archive, also back up the tree: each
    // folder is listed once, and no deeper than any pack nests.
    if (folder.depth > kMaxFolderDepth) continue;
    if (DFSNodeBox* d = folder.node.as<DFSNodeBox>()) {
      // The offset in the archive identifies a folder, so one reached by two paths is listed only
      // under the first.
      if (std::find(visitedFolders_.begin(), visitedFolders_.end(), d->offset) != visitedFolders_.end()) continue;
      visitedFolders_.push_back(d->offset);
    }
    fs.beginListingIn(folder.node, "*", 0);
    while (GFSNodeRef n = fs.nextEntry()) {
      // Asked before the next entry is fetched, as the answer belongs to the entry just returned.
      const bool directory = fs.isDirectory() != 0;
      std::string name = fs.getNodeName(n);
      if (name.empty() || name[0] == '.') continue;
      // Paths are relative to "Presets" and use '/': the file "Deep" in the folder "Bass" becomes
      // "Bass/Deep".
      if (directory) folderStack_.push_back({n, folder.relativePath + name + "/", folder.depth + 1});
      else fileStack_.push_back({n, folder.relativePath + name, folder.depth});
    }
  }
}

// May be called at any time, also twice or in the middle of a scan; the destructor relies on that.
// `presetsScanned` stays set.
void PresetPack::endPresetScan() {
  current_ = ScanRecord{};
  // Swapping with an empty vector gives the memory back, which `clear` would keep.
  std::vector<char>().swap(scanBuffer_);
  folderStack_.clear();
  fileStack_.clear();
  visitedFolders_.clear();
  // Comes last, so the node references above are dropped while their file system still exists.
  scanFs_.reset();
}

// Opens the archive anew for each load and so does not depend on a running scan. The text lives
// only until this returns, so the loader must not keep the pointer. Its result is a number used as
// yes or no: above 0.5 means loaded.
bool PresetPack::loadPreset(const PresetTextLoader& load, const std::string& presetPath) {
  const std::string& archive = archivePath();
  if (archive.empty() || !load) return false;
  GFileSystemPtr fs = openFileSystem(archive);
  if (!fs || !fs->isValid()) return false;
  if (parentPack) fs->setDirectory(path.c_str());
  GFSNodeRef node = fs->find(("Presets/" + presetPath).c_str());
  GFSBuffer text = node ? fs->readAll(node) : GFSBuffer();
  return text && load(text.get()) > 0.5f;
}

// ---------------------------------------------------------------------------- the library

PresetPackLibrary::~PresetPackLibrary() {
  // Users go before what they point to: entries refer to packs, and `packs` refers to objects
  // owned by `packFiles`.
  presetEntries.clear();
  packs.clear();
  packFiles.clear();
}

// A folder set by call comes before the environment variable, and that before the default. The
// result ends in '/', because file names are appended to it directly.
std::string presetPackFolder() {
  if (!g_presetPackFolder.empty()) return g_presetPackFolder;
  if (const char* env = std::getenv("VELMOR_PACK_FOLDER"); env && *env) {
    std::string f = env;
    if (f.back() != '/') f += '/';
    return f;
  }
  return writeableComFolder() + "/Presets/";
}

void setPresetPackFolder(const std::string& folder) {
  // The first folder that is not empty stays for the rest of the process; later calls change
  // nothing.
  if (!g_presetPackFolder.empty() || folder.empty()) return;
  g_presetPackFolder = folder.back() == '/' ? folder : folder + "/";
}

void readIncompatiblePacks(PresetPackLibrary& library) {
  std::optional<std::string> text = readRegistryString(2, kIncompatiblePacksValue);
  if (!text) return;
  size_t start = 0;
  while (start <= text->size()) {
    size_t end = text->find(';', start);
    if (end == std::string::npos) end = text->size();
    // Empty pieces are skipped: "a;;b" gives "a" and "b". The ids are added to those already in
    // the list.
    if (end > start) library.incompatiblePackIds.push_back(text->substr(start, end - start));
    start = end + 1;
  }
}

void saveIncompatiblePacks(const PresetPackLibrary& library) {
  std::string joined;
  for (size_t i = 0; i < library.incompatiblePackIds.size(); ++i) {
    if (i) joined += ';';
    joined += library.incompatiblePackIds[i];
  }
  writeRegistryString(4, kIncompatiblePacksValue, joined.c_str());
}

namespace {

bool holdsId(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Serves both the owning list and the list of plain pointers.
template <class List>
bool holdsPackId(const List& packs, const std::string& id) {
  for (const auto& p : packs)
    if (p->id == id) return true;
  return false;
}

// The pack archive of a file in the pack folder, with its header, or none: a file
// that is no archive, or whose header is too short to name a pack kind.
std::unique_ptr<PresetPack> probePack(const std::string& file) {
  DLXFileSystem archive(file);
  // The four bytes compared below must exist before they are read.
  if (!archive.isValid() || archive.userHeaderLength < 4 || !archive.userHeader) return nullptr;
  const unsigned char* h = archive.userHeader.get();
  const bool single = h[0] == 'Q' && h[1] == 'P' && h[2] == 'K' && (h[3] == 0 || h[3] == '2');
  const bool multi = h[0] == 'M' && h[1] == 'Q' && h[2] == 'P' && h[3] == 'K';
  if (!single && !multi) return nullptr;
  auto pack = std::make_unique<PresetPack>("&" + file);
  // The header is copied into the pack, since the archive object ends with this function.
  pack->setUserHeader(h, archive.userHeaderLength);
  return pack;
}

}  // namespace

void loadPresetPacks(PresetPackLibrary& library) { loadPresetPacks(library, parseVersionString("2.1.4")); }

void loadPresetPacks(PresetPackLibrary& library, uint32_t pluginVersion) {
  if (library.packsDiscovered) return;
  // Must come before the folder is searched, as the version check asks whether a pack's id is
  // already in this list.
  readIncompatiblePacks(library);
  library.noPackOpened = true;
  bool listChanged = false;
  const std::string folder = presetPackFolder();

  DirectorySearch search(folder, "*", 1);
  std::string name;
  while (search.next(&name)) {
    if (name.empty() || name[0] == '.') continue;
    const FileAttributes* attributes = search.current();
    if (attributes && (attributes->attributes & kFileAttributeDirectory)) continue;
    std::unique_ptr<PresetPack> pack = probePack(folder + name);
    if (!pack || !pack->open()) continue;
    // Cleared before the version check, so a pack that opens but needs a newer plug-in also counts
    // as opened.
    library.noPackOpened = false;

    if (pack->requiredVersion > pluginVersion) {
      // A pack whose id is already listed is passed over silently; a factory pack gets a notice at
      // every discovery.
      if (pack->isFactoryPack || !holdsId(library.incompatiblePackIds, pack->id)) {
        library.incompatiblePackNotices.push_back({pack->id, pack->displayName, formatVersion(pack->requiredVersion)});
        library.hasNewIncompatiblePacks = true;
      }
      continue;
    }
    // Of two files with the same id, the one the search returns first is kept.
    if (holdsPackId(library.packFiles, pack->id)) continue;
    if (pack->isMultiPack()) {
      bool any = false;
      for (const auto& sub : *pack->subPacks) {
        // A sub-pack already browsable from another file is left out, while its siblings are still
        // added. When none is left, the whole file is dropped, and no pointer to it has been
        // stored by then.
        if (holdsPackId(library.packs, sub->id)) continue;
        library.packs.push_back(sub.get());
        any = true;
      }
      if (!any) continue;
    } else {
      if (holdsPackId(library.packs, pack->id)) continue;
      library.packs.push_back(pack.get());
    }
    // A pack that loads now leaves the list, so that it is announced again should it later require
    // a newer plug-in.
    auto known = std::find(library.incompatiblePackIds.begin(), library.incompatiblePackIds.end(), pack->id);
    if (known != library.incompatiblePackIds.end()) {
      library.incompatiblePackIds.erase(known);
      listChanged = true;
    }
    // The pointers stored in `packs` above stay good, since only the ownership moves.
    library.packFiles.push_back(std::move(pack));
  }
  if (listChanged) saveIncompatiblePacks(library);
  if (library.packs.empty()) reportError("No preset packs loaded from %s!\n", folder.c_str());

  std::string path;
  std::string fileName;
  const char* text = nullptr;
  size_t size = 0;
  for (PresetPack* pack : library.packs) {
    if (pack->presetsScanned) continue;
    pack->beginPresetScan();
    while (pack->nextPreset(path, fileName, text, size)) {
      // Counts documents read, including those that give no entry because they are no valid
      // preset.
      ++library.documentsRead;
      if (auto entry = readPresetEntry(library.attributeTable, pack, path, fileName, text, size, library.typeExceptions))
        library.presetEntries.push_back(std::move(entry));
    }
    pack->endPresetScan();
  }
  library.packsDiscovered = true;
}

PresetPack* findPack(const PresetPackLibrary& library, const std::string& id) {
  for (PresetPack* p : library.packs)
    if (p->id == id) return p;
  return nullptr;
}

PresetEntry* findPresetEntry(const PresetPackLibrary& library, const std::string& packId, const std::string& path) {
  for (const auto& e : library.presetEntries)
    if (e->pack && e->pack->id == packId && e->path == path) return e.get();
  return nullptr;
}

// Holds the lock through the whole discovery. A second caller waits, then finds `packsDiscovered`
// set and returns at once.
void loadPresetPacks(PresetPackLibrary& library, LockObject& lock) {
  ScopedLock hold(lock);
  loadPresetPacks(library);
}

PresetLookup findPresetByName(const PresetPackLibrary& library, PresetPack* pack, const std::string& path,
                              bool create) {
  PresetLookup found;
  if (!pack) return found;
  auto search = [&](const std::string& p) -> PresetEntry* {
    // Compares the pack by address, not by id, so entries of another pack object do not match.
    for (const auto& e : library.presetEntries)
      if (e->pack == pack && e->path == p) return e.get();
    return nullptr;
  };
  found.entry = search(path);
  // Only first-generation factory packs have renamed paths. The exact path is tried first, and the
  // new name must itself be among the entries to be found.
  if (!found.entry && pack->isFactoryPack && pack->isFirstGeneration()) {
    for (const auto& [oldPath, newPath] : library.factoryPathRenames)
      if (path == oldPath) {
        found.entry = search(newPath);
        break;
      }
  }
  if (!found.entry && create) {
    const size_t slash = path.rfind('/');
    // The placeholder is owned by the result, and `entry` points to it, so the caller has to keep
    // `placeholder` as long as it uses the entry.
    found.placeholder =
        std::make_unique<PresetEntry>(pack, path, slash == std::string::npos ? path : path.substr(slash + 1), true);
    found.entry = found.placeholder.get();
  }
  return found;
}

// False for an entry without a pack, and also when its document cannot be found in the archive.
bool loadPresetIntoEngine(const PresetTextLoader& load, const PresetEntry& entry) {
  return entry.pack && entry.pack->loadPreset(load, entry.path);
}
