#include "platform/os/registry_store.h"

#include <strings.h>
#include <cstdio>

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

bool unescape(const std::string& s, std::string& out) {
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

std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> t;
  size_t i = 0;
  while (i < line.size()) {
    size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    if (j > i) t.push_back(line.substr(i, j - i));
    i = j + 1;
  }
  return t;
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

bool bytesOfHex(const std::string& hex, std::string& out) {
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

void serializeKey(const RegKey& key, const std::string& path, std::string& out) {
  out += "key " + (path.empty() ? std::string("/") : path) + "\n";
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
  for (const auto& sub : key.subkeys)
    serializeKey(*sub, path + "/" + escape(sub->name), out);
}

}  // namespace

RegValue* RegKey::findValue(const std::string& valueName) {
  for (RegValue& v : values)
    if (strcasecmp(v.name.c_str(), valueName.c_str()) == 0 && v.name.size() == valueName.size()) return &v;
  return nullptr;
}

bool RegKey::removeValue(const std::string& valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (it->name.size() == valueName.size() && strcasecmp(it->name.c_str(), valueName.c_str()) == 0) {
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
  serializeKey(root, "", out);
  return out;
}

bool parseRegistry(const std::string& text, RegKey& root) {
  root = RegKey{};
  size_t pos = 0;
  bool first = true;
  RegKey* current = nullptr;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string> t = tokens(line);
    if (t[0] == "key" && t.size() == 2) {
      current = &root;
      const std::string& path = t[1];
      if (path != "/") {
        if (path[0] != '/') return false;
        size_t i = 1;
        while (i <= path.size()) {
          size_t j = path.find('/', i);
          if (j == std::string::npos) j = path.size();
          std::string part;
          if (!unescape(path.substr(i, j - i), part)) return false;
          RegKey* next = nullptr;
          for (auto& sub : current->subkeys)
            if (sub->name == part) next = sub.get();
          current = next ? next : &current->addSubkey(part);
          i = j + 1;
        }
      }
      continue;
    }
    if (!current || t.size() < 2) return false;
    std::string name;
    if (!unescape(t[1], name)) return false;
    if (t[0] == "sz" && t.size() == 3) {
      RegValue& v = current->setValue(name, RegValueType::String);
      if (!unescape(t[2], v.data)) return false;
    } else if (t[0] == "bin" && t.size() == 3) {
      RegValue& v = current->setValue(name, RegValueType::Binary);
      if (!bytesOfHex(t[2], v.data)) return false;
    } else if (t[0] == "multi") {
      RegValue& v = current->setValue(name, RegValueType::MultiString);
      for (size_t k = 2; k < t.size(); ++k) {
        std::string s;
        if (!unescape(t[k], s)) return false;
        v.multi.push_back(s);
      }
    } else {
      return false;
    }
  }
  return !first || text.empty();
}

RegistryTransaction::~RegistryTransaction() = default;

std::unique_ptr<RegistryTransaction> RegistryTransaction::open(RegistryRoot root, bool forWrite) {
  std::unique_ptr<RegistryTransaction> t(new RegistryTransaction());
  t->path_ = registryStorePath(root);
  t->machine_ = root == RegistryRoot::LocalMachine;
  if (t->path_.empty()) return forWrite ? nullptr : std::move(t);
  if (forWrite) {
    std::string folder = t->path_.substr(0, t->path_.rfind('/'));
    // The user's store is private; the machine store is readable by everyone, writable
    // only by its owner.
    if (!makeFolders(folder, t->machine_ ? 0755 : 0700)) return nullptr;
    t->lock_ = std::make_unique<FileLock>(folder + "/registry.lock");
    if (!t->lock_->locked()) return nullptr;
  }
  std::string text;
  if (readWholeFile(t->path_, text) && !parseRegistry(text, t->root_)) {
    t->root_ = RegKey{};
    t->corrupt_ = true;
  }
  return t;
}

bool RegistryTransaction::commit() {
  if (!lock_) return false;
  if (corrupt_) {
    if (std::rename(path_.c_str(), (path_ + ".bad").c_str()) != 0) return false;
    corrupt_ = false;
  }
  return writeFileAtomically(path_, serializeRegistry(root_), machine_ ? 0644 : 0600);
}

}  // namespace os
