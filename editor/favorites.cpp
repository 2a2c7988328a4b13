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
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <sstream>

#include "editor/browser_model.h"
#include "platform/os/posix_file.h"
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
  // The entries do not change after discovery: an index by pack and path, made at the
  // first look-up, keeps loading many favourites from being quadratic. Its first entry
  // of each path is the one the library's own look-up finds; old paths of first-generation
  // factory content still go through it.
  using Index = std::map<std::pair<const PresetPack*, std::string>, PresetEntry*>;
  auto index = std::make_shared<Index>();
  return [index](const std::string& packId, const std::string& path) -> PresetEntry* {
    PresetLibrary& library = presetLibrary();
    PresetPack* pack = library.findPackByName(packId, false);
    if (!pack) return nullptr;
    if (index->empty())
      for (const auto& e : library.packData.presetEntries) index->emplace(std::make_pair(e->pack, e->path), e.get());
    const auto found = index->find({pack, path});
    return found != index->end() ? found->second : findPresetByName(library.packData, pack, path, false).entry;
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

float unitValue(const std::string& text) { return static_cast<float>(std::clamp(parseDouble(text.c_str()), 0.0, 1.0)); }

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

namespace {

// "favorites.xml" as read for the list and for a rewrite: the text before the root's
// children (up to the end of its start tag), the text from its end tag on, and the
// children in file order. A favourite of an installed preset carries its favourite and
// line; every other child (elements this reader skips or does not know, favourites of
// packs not installed, comments, text) is kept as the file wrote it.
struct FavoritesDocument {
  struct Piece {
    std::string text;
    std::string line;  // empty: kept as written
    std::unique_ptr<Favorite> favorite;
    std::string unknownAttributes;  // of a favourite's element, as " name=\"value\"" each
  };
  std::string head;
  std::string tail;
  std::vector<Piece> pieces;
};

bool isFavoriteAttribute(const char* name) {
  for (const char* known : {"qpk", "path", "shape", "blend", "level", "input", "name"})
    if (std::strcmp(name, known) == 0) return true;
  return false;
}

// The pack id and preset path at the start of a favourite's line.
std::string presetOfLine(const std::string& line) {
  const size_t values = line.find(" shape=\"");
  return values == std::string::npos ? line : line.substr(0, values);
}

class FavoritesScan : public XML::IHandler {
 public:
  FavoritesScan(const std::string& text, const FavoritePresetLookup& lookup, XML::Parser& parser,
                FavoritesDocument& document)
      : text_(text), lookup_(lookup), parser_(parser), document_(document) {}

  void startElement(const char* name, const char** attributes) override {
    const size_t at = static_cast<size_t>(parser_.eventOffset());
    const size_t length = static_cast<size_t>(parser_.eventLength());
    if (++depth_ == 1) {
      rootName_ = name;
      rootStart_ = at;
      headEnd_ = childrenFrom_ = at + length;
    } else if (depth_ == 2) {
      keepGap(at);
      childStart_ = at;
      if (std::strcmp(name, "favorite") == 0) {
        favorite_ = readFavorite(attributes);
        unknown_.clear();
        for (const char** a = attributes; favorite_ && a && a[0]; a += 2)
          if (!isFavoriteAttribute(a[0])) appendAttribute(unknown_, a[0], a[1]);
      }
    }
  }

  void endElement(const char*) override {
    const size_t at = static_cast<size_t>(parser_.eventOffset());
    const size_t length = static_cast<size_t>(parser_.eventLength());
    if (depth_ == 2) {
      FavoritesDocument::Piece piece;
      piece.text = text_.substr(childStart_, at + length - childStart_);
      if (favorite_) {
        piece.line = favoriteLine(*favorite_);
        piece.favorite = std::move(favorite_);
        piece.unknownAttributes = std::move(unknown_);
      }
      document_.pieces.push_back(std::move(piece));
      childrenFrom_ = at + length;
    } else if (depth_ == 1) {
      if (at == rootStart_) {
        // An empty root, "<VelmorFavorites/>": opened and closed for the rewrite.
        std::string head = text_.substr(0, at + length);
        const size_t slash = head.rfind('/');
        document_.head = head.substr(0, slash) + ">";
        document_.tail = "</" + rootName_ + ">" + text_.substr(at + length);
      } else {
        keepGap(at);
        document_.head = text_.substr(0, headEnd_);
        document_.tail = text_.substr(at);
      }
    }
    --depth_;
  }

  void characterData(const char*, int) override {}

 private:
  // Comments, processing instructions and text between two children stay too.
  void keepGap(size_t until) {
    size_t from = childrenFrom_;
    size_t to = until;
    while (from < to && std::isspace(static_cast<unsigned char>(text_[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text_[to - 1]))) --to;
    if (from < to) document_.pieces.push_back({text_.substr(from, to - from), std::string(), nullptr});
  }

  std::unique_ptr<Favorite> readFavorite(const char** attributes) const {
    auto find = [attributes](const char* name) -> const char* {
      for (const char** a = attributes; a && a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
      return nullptr;
    };
    const char* packId = find("qpk");
    const char* presetPath = find("path");
    if (!packId || !presetPath) return nullptr;
    PresetEntry* preset = lookup_ ? lookup_(packId, presetPath) : nullptr;
    if (!preset) return nullptr;
    auto value = [&find](const char* name, float fallback) {
      const char* text = find(name);
      return text ? unitValue(text) : fallback;
    };
    const char* name = find("name");
    return std::make_unique<Favorite>(preset, value("level", 0.0f), value("blend", 0.0f), value("shape", 0.0f),
                                      value("input", FavoritesFile::kDefaultInput), name ? name : "");
  }

  const std::string& text_;
  const FavoritePresetLookup& lookup_;
  XML::Parser& parser_;
  FavoritesDocument& document_;
  int depth_ = 0;
  std::string rootName_;
  size_t rootStart_ = 0;
  size_t headEnd_ = 0;
  size_t childrenFrom_ = 0;
  size_t childStart_ = 0;
  std::unique_ptr<Favorite> favorite_;
  std::string unknown_;
};

bool scanFavorites(const std::string& text, const FavoritePresetLookup& lookup, FavoritesDocument& document) {
  XML::Parser parser;
  FavoritesScan scan(text, lookup, parser, document);
  return parser.parse(text.data(), text.size(), &scan) && !document.head.empty();
}

// The rewrite of a file another editor may have changed since this one read it: the
// favourites this editor removed since then go, those it added come in, and everything
// else stays as the file has it. Favourites in the list's order first (as the file has
// them when it has them), then those only the file has, then what is kept as written.
std::string mergedFavorites(const FavoritesDocument& document, const std::vector<std::string>& base,
                            const std::vector<std::string>& mine, std::vector<std::string>& result) {
  std::vector<std::string> sortedMine = mine;
  std::sort(sortedMine.begin(), sortedMine.end());
  std::map<std::string, int> removed, added;
  {
    std::vector<std::string> gone, come;
    std::set_difference(base.begin(), base.end(), sortedMine.begin(), sortedMine.end(), std::back_inserter(gone));
    std::set_difference(sortedMine.begin(), sortedMine.end(), base.begin(), base.end(), std::back_inserter(come));
    for (const std::string& line : gone) ++removed[line];
    for (const std::string& line : come) ++added[line];
  }
  // The file's favourites that stay, by line, in file order.
  std::map<std::string, std::deque<size_t>> staying;
  // A favourite this editor changed (renamed, new values) keeps the attributes this
  // reader does not know: they go from its old element to the new one of the same preset.
  std::map<std::string, std::deque<std::string>> carried;
  std::vector<bool> written(document.pieces.size(), false);
  for (size_t i = 0; i < document.pieces.size(); ++i) {
    const std::string& line = document.pieces[i].line;
    if (line.empty()) continue;
    auto gone = removed.find(line);
    if (gone != removed.end() && gone->second > 0) {
      --gone->second;
      written[i] = true;
      if (!document.pieces[i].unknownAttributes.empty())
        carried[presetOfLine(line)].push_back(document.pieces[i].unknownAttributes);
      continue;
    }
    staying[line].push_back(i);
  }
  std::string text = document.head + "\r\n";
  auto emit = [&](const std::string& piece) {
    text += piece;
    text += "\r\n";
  };
  for (const std::string& line : mine) {
    auto stays = staying.find(line);
    if (stays != staying.end() && !stays->second.empty()) {
      const size_t i = stays->second.front();
      stays->second.pop_front();
      written[i] = true;
      emit(document.pieces[i].text);
      result.push_back(line);
    } else if (auto come = added.find(line); come != added.end() && come->second > 0) {
      --come->second;
      auto extra = carried.find(presetOfLine(line));
      if (extra != carried.end() && !extra->second.empty() && line.size() > 3) {
        emit(line.substr(0, line.size() - 3) + extra->second.front() + " />");
        extra->second.pop_front();
      } else {
        emit(line);
      }
      result.push_back(line);
    }
    // Otherwise another editor removed it meanwhile.
  }
  for (size_t i = 0; i < document.pieces.size(); ++i) {
    if (written[i] || document.pieces[i].line.empty()) continue;
    emit(document.pieces[i].text);
    result.push_back(document.pieces[i].line);
  }
  for (const auto& piece : document.pieces)
    if (piece.line.empty()) emit(piece.text);
  text += document.tail;
  return text;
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

void appendFavoritesSorted(FavoriteList& list, FavoriteList added, const FavoriteSortKey& key) {
  const auto before = [&](const std::unique_ptr<Favorite>& a, const std::unique_ptr<Favorite>& b) {
    return favoriteSortsBefore(*a, *b, key);
  };
  std::stable_sort(added.begin(), added.end(), before);
  const size_t had = list.size();
  list.reserve(had + added.size());
  std::move(added.begin(), added.end(), std::back_inserter(list));
  std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(had), list.end(), before);
}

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
  base_.clear();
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
  if (!os::readWholeFile(path, text, kMaxFileBytes)) return false;
  if (text.empty()) return true;
  FavoritesDocument document;
  if (!scanFavorites(text, lookup_, document)) return false;
  FavoriteList read;
  read.reserve(document.pieces.size());
  const bool shared = path == filePath();
  for (auto& piece : document.pieces) {
    if (!piece.favorite) {
      keepLine(std::move(piece.text));
      continue;
    }
    if (shared) base_.push_back(piece.line);
    read.push_back(std::move(piece.favorite));
  }
  std::sort(base_.begin(), base_.end());
  appendFavoritesSorted(list, std::move(read), key);
  return true;
}

bool FavoritesFile::readLegacy(FavoriteList& list, const std::string& path, const FavoriteSortKey& key) {
  std::string text;
  if (!os::readWholeFile(path, text, kMaxFileBytes)) return false;
  std::istringstream in(text);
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

bool FavoritesFile::write(const FavoriteList& list) {
  changedElsewhere_ = false;
  if (writeBlocked_ || folder_.empty()) return false;
  // Every editor of every process re-reads and writes under this lock, so none writes
  // over a change it has not seen.
  const os::FileLock lock(folder_, os::FileLock::kFolder);
  if (!lock.locked()) return false;
  std::vector<std::string> mine;
  mine.reserve(list.size());
  for (const auto& f : list) mine.push_back(favoriteLine(*f));
  const std::string path = filePath();
  std::string onDisk;
  FavoritesDocument document;
  bool merge = false;
  if (FileAttributes(path).valid) {
    if (os::readWholeFile(path, onDisk, kMaxFileBytes) && (onDisk.empty() || scanFavorites(onDisk, lookup_, document))) {
      merge = !onDisk.empty();
    } else {
      keepAside(path);
      if (writeBlocked_) return false;
    }
  }
  std::vector<std::string> result;
  std::string text;
  if (merge) {
    text = mergedFavorites(document, base_, mine, result);
  } else {
    text = format(list);
    result = mine;
  }
  if (!os::writeFileAtomically(path, text, 0644)) return false;
  // From now on the list's changes count against the list as it is: what others added
  // that it does not show yet is theirs, not removed by this editor.
  std::sort(result.begin(), result.end());
  std::sort(mine.begin(), mine.end());
  changedElsewhere_ = result != mine;
  base_ = std::move(mine);
  return true;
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
