#include "platform/os/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/os/known_folders.h"
#include "platform/os/posix_file.h"

namespace os {
namespace {

constexpr const char* kHeader = "VelmorRegistry 1";
constexpr const char* kStoreFolder = "/Harbeck";
constexpr const char* kStoreFile = "/registry.conf";

bool needsEscape(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%' || c == '/'; }

// Bytes that would break the line format become %XX; the empty text is a lone "%".
std::string escape(const std::string& s) {
  if (s.empty()) return "%";
  std::string out;
  for (unsigned char c : s) {
    if (needsEscape(c)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(std::string_view s, std::string& out) {
  out.clear();
  if (s == "%") return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// The words of a line, split at single spaces (runs of spaces count as one).
size_t splitWords(std::string_view line, std::string_view* words, size_t room) {
  size_t n = 0, i = 0;
  while (i < line.size()) {
    size_t j = line.find(' ', i);
    if (j == std::string_view::npos) j = line.size();
    if (j > i) {
      if (n == room) return room + 1;  // more words than any line of ours has
      words[n++] = line.substr(i, j - i);
    }
    i = j + 1;
  }
  return n;
}

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "%" : out;
}

bool bytesOfHex(std::string_view hex, std::string& out) {
  out.clear();
  if (hex == "%") return true;
  if (hex.size() % 2) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

void serializeValues(const RegKey& key, std::string& out) {
  for (const RegValue& v : key.values) {
    switch (v.type) {
      case RegValueType::String: out += "sz " + escape(v.name) + " " + escape(v.data) + "\n"; break;
      case RegValueType::Binary: out += "bin " + escape(v.name) + " " + hexOf(v.data) + "\n"; break;
      case RegValueType::MultiString:
        out += "multi " + escape(v.name);
        for (const std::string& s : v.multi) out += " " + escape(s);
        out += "\n";
        break;
    }
  }
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

size_t hashIgnoringAsciiCase(std::string_view s, const void* owner) {
  size_t h = std::hash<const void*>()(owner) ^ 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    if (c >= 'A' && c <= 'Z') c += 32;
    h = (h ^ c) * 0x100000001b3ull;
  }
  return h;
}

// Lookups the parser makes once per line: a key's subkey by exact name, a key's value
// by name in any ASCII case. Both by hash, so a store of many keys reads in linear time.
// The sets hold the entries themselves; a lookup probes with the owner and a name.
struct Probe {
  const RegKey* owner;
  std::string_view name;
};
struct SubkeyEntry {
  const RegKey* parent;
  RegKey* key;
};
struct ValueEntry {
  RegKey* key;
  size_t index;
  std::string_view name() const { return key->values[index].name; }
};
struct EntryHash {
  using is_transparent = void;
  size_t operator()(const Probe& p) const { return hashIgnoringAsciiCase(p.name, p.owner); }
  size_t operator()(const SubkeyEntry& e) const { return hashIgnoringAsciiCase(e.key->name, e.parent); }
  size_t operator()(const ValueEntry& e) const { return hashIgnoringAsciiCase(e.name(), e.key); }
};
struct SubkeyEqual {
  using is_transparent = void;
  bool operator()(const SubkeyEntry& a, const SubkeyEntry& b) const { return a.key == b.key; }
  bool operator()(const Probe& p, const SubkeyEntry& e) const { return p.owner == e.parent && p.name == e.key->name; }
  bool operator()(const SubkeyEntry& e, const Probe& p) const { return (*this)(p, e); }
};
struct ValueEqual {
  using is_transparent = void;
  bool operator()(const ValueEntry& a, const ValueEntry& b) const { return a.key == b.key && a.index == b.index; }
  bool operator()(const Probe& p, const ValueEntry& e) const {
    return p.owner == e.key && equalIgnoringAsciiCase(p.name, e.name());
  }
  bool operator()(const ValueEntry& e, const Probe& p) const { return (*this)(p, e); }
};

class TreeIndex {
 public:
  RegKey& subkey(RegKey& parent, std::string_view name) {
    auto it = keys_.find(Probe{&parent, name});
    if (it != keys_.end()) return *it->key;
    RegKey& created = parent.addSubkey(std::string(name));
    keys_.insert(SubkeyEntry{&parent, &created});
    return created;
  }
  RegValue& value(RegKey& key, std::string name, RegValueType type) {
    auto it = values_.find(Probe{&key, name});
    if (it == values_.end()) {
      key.values.push_back(RegValue{std::move(name), type, {}, {}});
      values_.insert(ValueEntry{&key, key.values.size() - 1});
      return key.values.back();
    }
    RegValue& v = key.values[it->index];
    v.type = type;
    v.data.clear();
    v.multi.clear();
    return v;
  }

 private:
  std::unordered_set<SubkeyEntry, EntryHash, SubkeyEqual> keys_;
  std::unordered_set<ValueEntry, EntryHash, ValueEqual> values_;
};

// One line of a store into the tree; false when the line is malformed (the tree is
// then as before, except for keys a key line made on its way to a bad part).
bool parseLine(std::string_view line, RegKey& root, RegKey*& current, TreeIndex& index) {
  constexpr size_t kMostWords = 3;
  std::string_view w[kMostWords];
  // A multi-string line may have any number of words; only its head is split here.
  if (line.compare(0, 6, "multi ") == 0) {
    std::string_view rest = line.substr(6);
    const size_t lead = rest.find_first_not_of(' ');
    if (lead == std::string_view::npos || !current) return false;
    rest = rest.substr(lead);
    const size_t nameEnd = std::min(rest.find(' '), rest.size());
    std::string name;
    if (!unescape(rest.substr(0, nameEnd), name)) return false;
    std::vector<std::string> texts;
    std::string_view tail = rest.substr(nameEnd);
    size_t i = 0;
    while (i < tail.size()) {
      size_t j = tail.find(' ', i);
      if (j == std::string_view::npos) j = tail.size();
      if (j > i) {
        std::string text;
        if (!unescape(tail.substr(i, j - i), text)) return false;
        texts.push_back(std::move(text));
      }
      i = j + 1;
    }
    index.value(*current, std::move(name), RegValueType::MultiString).multi = std::move(texts);
    return true;
  }
  const size_t n = splitWords(line, w, kMostWords);
  if (n > 0 && w[0] == "key") {
    // The values after a key line that cannot be read belong to no key we know.
    current = nullptr;
    if (n != 2) return false;
    const std::string_view path = w[1];
    if (path == "/") {
      current = &root;
      return true;
    }
    if (path[0] != '/') return false;
    // The whole path is checked before any key of it is made.
    std::string part;
    size_t parts = 0;
    for (size_t i = 1; i <= path.size(); ++parts) {
      size_t j = std::min(path.find('/', i), path.size());
      if (parts == kMaxRegistryKeyDepth || !unescape(path.substr(i, j - i), part)) return false;
      i = j + 1;
    }
    RegKey* k = &root;
    for (size_t i = 1; i <= path.size();) {
      size_t j = std::min(path.find('/', i), path.size());
      unescape(path.substr(i, j - i), part);
      k = &index.subkey(*k, part);
      i = j + 1;
    }
    current = k;
    return true;
  }
  if (n != 3 || !current) return false;
  std::string name, data;
  if (w[0] == "sz") {
    if (!unescape(w[1], name) || !unescape(w[2], data)) return false;
    index.value(*current, std::move(name), RegValueType::String).data = std::move(data);
    return true;
  }
  if (w[0] == "bin") {
    if (!unescape(w[1], name) || !bytesOfHex(w[2], data)) return false;
    index.value(*current, std::move(name), RegValueType::Binary).data = std::move(data);
    return true;
  }
  return false;
}

}  // namespace

RegKey::~RegKey() {
  // Children are taken over before their parent goes, so no destructor nests.
  std::vector<std::unique_ptr<RegKey>> pending = std::move(subkeys);
  while (!pending.empty()) {
    std::unique_ptr<RegKey> k = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : k->subkeys) pending.push_back(std::move(sub));
    k->subkeys.clear();
  }
}

RegValue* RegKey::findValue(const std::string& valueName) {
  for (RegValue& v : values)
    if (equalIgnoringAsciiCase(v.name, valueName)) return &v;
  return nullptr;
}

bool RegKey::removeValue(const std::string& valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (equalIgnoringAsciiCase(it->name, valueName)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

RegValue& RegKey::setValue(const std::string& valueName, RegValueType type) {
  RegValue* v = findValue(valueName);
  if (!v) {
    values.push_back(RegValue{valueName, type, {}, {}});
    v = &values.back();
  }
  v->type = type;
  v->data.clear();
  v->multi.clear();
  return *v;
}

RegKey& RegKey::addSubkey(const std::string& keyName) {
  subkeys.push_back(std::make_unique<RegKey>());
  subkeys.back()->name = keyName;
  return *subkeys.back();
}

std::string registryStorePath(RegistryRoot root) {
  std::string base = knownFolderPath(root == RegistryRoot::CurrentUser ? KnownFolder::RoamingAppData
                                                                       : KnownFolder::MachineConfig);
  if (base.empty()) return {};
  return base + kStoreFolder + kStoreFile;
}

std::string serializeRegistry(const RegKey& root) {
  std::string out = std::string(kHeader) + "\n";
  // Depth first in stored order, with a stack of its own: a tree of any depth writes.
  struct Step {
    const RegKey* key;
    size_t pathLength;  // of `path` up to and including this key
    size_t next = 0;    // the next subkey to write
  };
  std::string path;
  std::vector<Step> stack{{&root, 0}};
  out += "key /\n";
  serializeValues(root, out);
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next == top.key->subkeys.size()) {
      stack.pop_back();
      continue;
    }
    const RegKey& sub = *top.key->subkeys[top.next++];
    path.resize(top.pathLength);
    path += '/';
    path += escape(sub.name);
    out += "key " + path + "\n";
    serializeValues(sub, out);
    stack.push_back({&sub, path.size()});
  }
  return out;
}

bool parseRegistry(std::string_view text, RegKey& root, size_t* skippedLines, size_t* firstSkippedLine) {
  root = RegKey{};
  size_t skipped = 0, first = 0, number = 0;
  TreeIndex index;
  RegKey* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    bool good;
    if (number == 1) good = line == kHeader;
    else good = line.empty() || parseLine(line, root, current, index);
    if (!good && skipped++ == 0) first = number;
  }
  if (skippedLines) *skippedLines = skipped;
  if (firstSkippedLine) *firstSkippedLine = first;
  return skipped == 0;
}

namespace {

// What tells one content of a store file from another without reading it.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec modified {};
  bool operator==(const Stamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

Stamp stampOf(const struct stat& st) { return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// A store's settings are a few kilobytes; a file past this is not one.
constexpr size_t kMaxStoreBytes = 64u << 20;

// The last tree read or written of each store file, with the stamp of that content.
struct CachedStore {
  Stamp stamp;
  std::shared_ptr<RegKey> tree;
  bool corrupt = false;
  Stamp reported;  // the content whose skipped lines were last reported
};

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, CachedStore>& cache() {
  static std::map<std::string, CachedStore> c;
  return c;
}

enum class Read { Missing, Read, Unreadable };

// Reads and parses a store file; `stamp` is that of the content read.
Read readStore(const std::string& path, RegKey& tree, Stamp& stamp, size_t& skipped, size_t& firstSkipped) {
  skipped = firstSkipped = 0;
  tree = RegKey{};
  const int fd = openRegularFile(path, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return Read::Missing;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) stamp = stampOf(st);
    return Read::Unreadable;
  }
  struct stat st;
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) <= kMaxStoreBytes;
  if (ok) {
    stamp = stampOf(st);
    text.resize(static_cast<size_t>(st.st_size));
    const long long got = text.empty() ? 0 : readFull(fd, text.data(), text.size());
    ok = got == static_cast<long long>(text.size());
  }
  closeFd(fd);
  if (!ok) return Read::Unreadable;
  parseRegistry(text, tree, &skipped, &firstSkipped);
  return Read::Read;
}

// One line on the error stream per content of the file, however often it is read.
void reportOnce(CachedStore& entry, const std::string& path, const Stamp& stamp, Read outcome, size_t skipped,
                size_t firstSkipped) {
  if (outcome == Read::Missing || (outcome == Read::Read && skipped == 0) || entry.reported == stamp) return;
  entry.reported = stamp;
  if (outcome == Read::Unreadable)
    std::fprintf(stderr, "Velmor: the settings store %s cannot be read; it is kept as %s.bad at the next write\n",
                 path.c_str(), path.c_str());
  else
    std::fprintf(stderr,
                 "Velmor: the settings store %s has %zu malformed line%s (the first is line %zu), skipped; the file is "
                 "kept as %s.bad at the next write\n",
                 path.c_str(), skipped, skipped == 1 ? "" : "s", firstSkipped, path.c_str());
}

}  // namespace

RegistryTransaction::~RegistryTransaction() = default;

std::unique_ptr<RegistryTransaction> RegistryTransaction::open(RegistryRoot root, bool forWrite) {
  std::unique_ptr<RegistryTransaction> t(new RegistryTransaction());
  t->path_ = registryStorePath(root);
  t->machine_ = root == RegistryRoot::LocalMachine;
  if (t->path_.empty()) {
    if (forWrite) return nullptr;
    t->root_ = std::make_shared<RegKey>();
    return t;
  }
  if (forWrite) {
    std::string folder = t->path_.substr(0, t->path_.rfind('/'));
    // The user's store is private; the machine store is readable by everyone, writable
    // only by its owner.
    if (!makeFolders(folder, t->machine_ ? 0755 : 0700)) return nullptr;
    t->lock_ = std::make_unique<FileLock>(folder + "/registry.lock");
    if (!t->lock_->locked()) return nullptr;
  }
  const std::lock_guard<std::mutex> guard(cacheMutex());
  CachedStore& entry = cache()[t->path_];
  if (!forWrite) {
    // A content read before is shared, not read again.
    struct stat st;
    if (::stat(t->path_.c_str(), &st) != 0) {
      entry.tree.reset();
      t->root_ = std::make_shared<RegKey>();
      return t;
    }
    if (entry.tree && entry.stamp == stampOf(st)) {
      t->root_ = entry.tree;
      return t;
    }
  }
  // A write reads the file afresh under the lock: it is the content it replaces.
  auto tree = std::make_shared<RegKey>();
  Stamp stamp;
  size_t skipped = 0, firstSkipped = 0;
  const Read outcome = readStore(t->path_, *tree, stamp, skipped, firstSkipped);
  reportOnce(entry, t->path_, stamp, outcome, skipped, firstSkipped);
  t->corrupt_ = outcome == Read::Unreadable || skipped > 0;
  if (!forWrite && outcome != Read::Missing) {
    entry.stamp = stamp;
    entry.tree = tree;
    entry.corrupt = t->corrupt_;
  }
  t->root_ = std::move(tree);
  return t;
}

bool RegistryTransaction::commit() {
  if (!lock_) return false;
  if (corrupt_) {
    if (std::rename(path_.c_str(), (path_ + ".bad").c_str()) != 0 && errno != ENOENT) return false;
    corrupt_ = false;
  }
  if (!writeFileAtomically(path_, serializeRegistry(*root_), machine_ ? 0644 : 0600)) return false;
  // Still under the lock, so the file is the one just written: later reads share the tree.
  struct stat st;
  const std::lock_guard<std::mutex> guard(cacheMutex());
  CachedStore& entry = cache()[path_];
  if (::stat(path_.c_str(), &st) == 0) {
    entry.stamp = stampOf(st);
    entry.tree = root_;
    entry.corrupt = false;
  } else {
    entry.tree.reset();
  }
  return true;
}

}  // namespace os
