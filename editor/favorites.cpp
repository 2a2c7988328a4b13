#include "editor/favorites.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "editor/browser_model.h"
#include "shell/preset_library.h"
#include "shell/preset_pack.h"
#include "shell/support/config_file.h"
#include "shell/support/file_helpers.h"
#include "shell/support/xml_document.h"

// ---------------------------------------------------------------------------- order

FavoriteSortKey favoriteSortKeyOf(const BrowserModel& model) {
  FavoriteSortKey key;
  model.sortKey(key.type, key.key, key.descending);
  return key;
}

bool favoriteSortsBefore(const Favorite& a, const Favorite& b, const FavoriteSortKey& key) {
  return a.lessThan(b, key.type, key.key, key.descending);
}

FavoritePresetLookup installedPresetLookup() {
  return [](const std::string& packId, const std::string& path) -> PresetEntry* {
    PresetLibrary& library = presetLibrary();
    PresetPack* pack = library.findPackByName(packId, false);
    return pack ? findPresetByName(library.packData, pack, path, false).entry : nullptr;
  };
}

// ---------------------------------------------------------------------------- texts

std::string formatFavoriteValue(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

bool legacyNameToUtf8(const std::string& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buffer[FavoritesFile::kLegacyLineBytes];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* to = buffer;
  size_t outLeft = sizeof buffer - 1;  // room for the terminator the buffer had
  const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1) || inLeft != 0) return false;
  out.assign(buffer, to);
  return true;
}

namespace {

void appendAttribute(std::string& line, const char* name, const std::string& value) {
  line += ' ';
  line += name;
  line += "=\"";
  line += XML::escapeText(value, false);
  line += '"';
}

// A favourite that is not installed, as its element said it (attribute order and texts).
std::string keptElementLine(const XML::Node& node) {
  std::string line = "<favorite";
  for (const auto& [name, value] : node.attributes()) appendAttribute(line, name.c_str(), value);
  line += " />";
  return line;
}

float unitValue(const std::string& text) { return static_cast<float>(std::clamp(parseDouble(text.c_str()), 0.0, 1.0)); }

bool readWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) return false;
  in.seekg(0, std::ios::beg);
  text.resize(static_cast<size_t>(length));
  if (length > 0 && !in.read(text.data(), length)) return false;
  return true;
}

// Writes the text beside `path`, flushes it to the disk and renames it over `path`.
bool replaceFileContents(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace

namespace {

// One favourite's element: its pack id, its preset path, the four values and a name.
std::string elementLine(const std::string& packId, const std::string& path, const Favorite& values,
                        const std::string* name) {
  std::string line = "<favorite";
  appendAttribute(line, "qpk", packId);
  appendAttribute(line, "path", path);
  appendAttribute(line, "shape", formatFavoriteValue(values.shape));
  appendAttribute(line, "blend", formatFavoriteValue(values.blend));
  appendAttribute(line, "level", formatFavoriteValue(values.level));
  appendAttribute(line, "input", formatFavoriteValue(values.input));
  if (name) appendAttribute(line, "name", *name);
  line += " />";
  return line;
}

}  // namespace

std::string favoriteLine(const Favorite& favorite) {
  const PresetEntry& preset = *favorite.preset;
  // A name the preset already has is not repeated.
  const bool ownName = favorite.name && *favorite.name != preset.displayName;
  return elementLine(preset.pack ? preset.pack->id : std::string(), preset.path, favorite,
                     ownName ? &*favorite.name : nullptr);
}

// ---------------------------------------------------------------------------- the list

Favorite* insertFavoriteSorted(FavoriteList& list, std::unique_ptr<Favorite> favorite, const FavoriteSortKey& key) {
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const std::unique_ptr<Favorite>& f) { return favoriteSortsBefore(*favorite, *f, key); });
  return list.insert(at, std::move(favorite))->get();
}

std::unique_ptr<Favorite> takeFavorite(FavoriteList& list, const Favorite* favorite) {
  auto at = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<Favorite>& f) { return f.get() == favorite; });
  if (at == list.end()) return nullptr;
  std::unique_ptr<Favorite> taken = std::move(*at);
  list.erase(at);
  return taken;
}

void sortFavoriteList(FavoriteList& list, const FavoriteSortKey& key) {
  std::stable_sort(list.begin(), list.end(), [&](const std::unique_ptr<Favorite>& a, const std::unique_ptr<Favorite>& b) {
    return favoriteSortsBefore(*a, *b, key);
  });
}

bool hasFavoriteNamed(const FavoriteList& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::unique_ptr<Favorite>& f) { return favoriteDisplayName(*f) == name; });
}

namespace {

// Digits (maybe none) at the end of the text after a blank that is not its first byte:
// the position after the blank and the digits' value.
bool findTrailingNumber(const std::string& text, size_t& cut, uint64_t& value) {
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  if (start < 2 || text[start - 1] != ' ') return false;
  cut = start;
  value = 0;
  for (size_t i = start; i < text.size(); ++i) value = std::min<uint64_t>(value * 10 + (text[i] - '0'), UINT64_MAX / 20);
  return true;
}

}  // namespace

void makeFavoriteNameUnique(const FavoriteList& list, Favorite& favorite) {
  const std::string original = favoriteDisplayName(favorite);
  std::string candidate = original;
  std::string base;
  uint64_t n = 1;
  bool first = true;
  while (hasFavoriteNamed(list, candidate)) {
    if (first) {
      first = false;
      size_t cut = 0;
      uint64_t value = 0;
      if (candidate != favorite.preset->displayName && findTrailingNumber(candidate, cut, value)) {
        base = candidate.substr(0, cut);
        n = value;
      } else {
        base = candidate + " ";
      }
    }
    ++n;
    candidate = base + std::to_string(n);
  }
  if (candidate != original) favorite.setName(candidate.c_str());
}

// ---------------------------------------------------------------------------- the files

FavoritesFile::FavoritesFile(std::string folder, FavoritePresetLookup lookup)
    : folder_(std::move(folder)), lookup_(std::move(lookup)) {}

FavoritesFile::Source FavoritesFile::load(FavoriteList& list, const FavoriteSortKey& key) {
  kept_.clear();
  if (folder_.empty()) return Source::kFile;  // no writable folder: no favourites
  const std::string path = filePath();
  if (FileAttributes(path).valid) {
    if (!readXml(list, path, key)) keepAside(path);
    return Source::kFile;
  }
  const std::string legacy = legacyFilePath();
  if (FileAttributes(legacy).valid) {
    readLegacy(list, legacy, key);
    return Source::kLegacy;
  }
  readXml(list, demoFilePath(), key);
  return Source::kDemo;
}

bool FavoritesFile::readXml(FavoriteList& list, const std::string& path, const FavoriteSortKey& key) {
  if (!FileAttributes(path).valid) return true;
  std::string text;
  if (!readWholeFile(path, text)) return false;
  if (text.empty()) return true;
  XML::Document document(text);
  if (!document.isValid()) return false;
  for (const auto& child : document.root()->children()) {
    const XML::Node& node = *child;
    if (node.name() != "favorite") continue;
    std::string packId, presetPath;
    if (!node.getAttribute("qpk", &packId) || !node.getAttribute("path", &presetPath)) continue;
    PresetEntry* preset = lookup_ ? lookup_(packId, presetPath) : nullptr;
    if (!preset) {
      keepLine(keptElementLine(node));
      continue;
    }
    std::string value;
    const float shape = node.getAttribute("shape", &value) ? unitValue(value) : 0.0f;
    const float blend = node.getAttribute("blend", &value) ? unitValue(value) : 0.0f;
    const float level = node.getAttribute("level", &value) ? unitValue(value) : 0.0f;
    const float input = node.getAttribute("input", &value) ? unitValue(value) : kDefaultInput;
    const std::string name = node.getAttributeString("name");
    insertFavoriteSorted(list, std::make_unique<Favorite>(preset, level, blend, shape, input, name.c_str()), key);
  }
  return true;
}

bool FavoritesFile::readLegacy(FavoriteList& list, const std::string& path, const FavoriteSortKey& key) {
  std::ifstream in(path);
  if (!in) return false;
  char line[kLegacyLineBytes];
  // A line of 500 bytes or more cannot be read and ends the file, as do its end and a
  // read error. The file came from Windows: its lines may end in CR LF.
  auto next = [&](std::string& out) {
    out.clear();
    if (!in.getline(line, sizeof line)) return false;
    out = line;
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
  };
  std::string ignored, pack, presetPath, shape, blend, level, name;
  if (!next(ignored)) return true;
  while (in.good()) {
    if (!next(pack) || !next(presetPath)) break;
    // Value and name lines missing at the end of the file read as empty.
    next(shape);
    next(blend);
    next(level);
    next(name);
    std::string utf8Name;
    if (!legacyNameToUtf8(name, utf8Name)) utf8Name.clear();
    PresetEntry* preset = lookup_ ? lookup_(pack, presetPath) : nullptr;
    Favorite favorite(preset, unitValue(level), unitValue(blend), unitValue(shape), kDefaultInput, utf8Name.c_str());
    if (preset) {
      insertFavoriteSorted(list, std::make_unique<Favorite>(favorite), key);
    } else {
      // Not installed now: kept in the new file's form, so that the first write keeps it.
      keepLine(elementLine(pack, presetPath, favorite, favorite.name ? &*favorite.name : nullptr));
    }
  }
  return true;
}

std::string FavoritesFile::format(const FavoriteList& list) const {
  std::string text;
  text.reserve(64 + (list.size() + kept_.size()) * 128);
  text += "<VelmorFavorites format=\"2\">\r\n";
  for (const auto& f : list) {
    text += favoriteLine(*f);
    text += "\r\n";
  }
  for (const std::string& line : kept_) {
    text += line;
    text += "\r\n";
  }
  text += "</VelmorFavorites>\r\n";
  return text;
}

bool FavoritesFile::write(const FavoriteList& list) const {
  if (writeBlocked_ || folder_.empty()) return false;
  return replaceFileContents(filePath(), format(list));
}

void FavoritesFile::keepAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    const std::string target = path + (n == 1 ? ".unreadable" : ".unreadable" + std::to_string(n));
    if (FileAttributes(target).valid) continue;
    if (std::rename(path.c_str(), target.c_str()) == 0) {
      keptAside_ = target;
      writeBlocked_ = false;
      return;
    }
    break;
  }
  // Neither readable nor movable: writing would destroy what may still be there.
  writeBlocked_ = true;
}
