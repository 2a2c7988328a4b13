#pragma once
// A file-backed key/value store in place of the Windows registry: one store per
// root (the per-user store under $XDG_CONFIG_HOME, the machine store under the first
// $XDG_CONFIG_DIRS entry). Keys form a tree; each key holds typed values. The file is
// rewritten atomically (temporary file and rename) under a lock file, so a crash never
// loses the store and two processes never lose each other's writes. A read parses the
// file only when it changed since the last read (its stamp: device, inode, size and
// modification time to the nanosecond); otherwise it shares the tree read before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegValueType : uint32_t { String = 1, Binary = 3, MultiString = 7 };

struct RegValue {
  std::string name;
  RegValueType type = RegValueType::String;
  std::string data;                // String: UTF-8 text; Binary: the bytes
  std::vector<std::string> multi;  // MultiString: the texts in stored order
};

// Keys nest at most this deep below a root (as on Windows). A deeper key in a store file
// is a malformed line; the registry walker refuses deeper paths.
constexpr size_t kMaxRegistryKeyDepth = 512;

struct RegKey {
  RegKey() = default;
  RegKey(RegKey&&) = default;
  RegKey& operator=(RegKey&&) = default;
  // Frees the subtree without recursing, however deep it is.
  ~RegKey();

  std::string name;
  std::vector<RegValue> values;
  std::vector<std::unique_ptr<RegKey>> subkeys;

  // Value names match without regard to ASCII letter case, as on Windows.
  RegValue* findValue(const std::string& valueName);
  bool removeValue(const std::string& valueName);  // true when one was removed
  RegValue& setValue(const std::string& valueName, RegValueType type);
  RegKey& addSubkey(const std::string& keyName);
};

// The store file of a root; empty when its folder cannot be named.
std::string registryStorePath(RegistryRoot root);

// Text form of a store (one line per key and per value, bytes escaped) and back.
std::string serializeRegistry(const RegKey& root);
// Reads every well-formed line into the tree (in time linear in the text) and skips the
// others: a missing header, an unknown or cut line, a bad escape, a key deeper than
// kMaxRegistryKeyDepth, a value before any key. True when no line was skipped; the count
// of skipped lines and the number of the first one (from 1) go to the optional outputs.
bool parseRegistry(std::string_view text, RegKey& root, size_t* skippedLines = nullptr,
                   size_t* firstSkippedLine = nullptr);

// One read or read-modify-write of a root's store. Opening for writing takes the
// store's lock until the transaction ends.
class RegistryTransaction {
 public:
  // Reading: a missing store is an empty tree. Writing: none when the lock cannot be
  // taken (for example no rights to the machine store's folder).
  static std::unique_ptr<RegistryTransaction> open(RegistryRoot root, bool forWrite);
  ~RegistryTransaction();

  // A read transaction's tree is shared with every other reader of the same file
  // content: it must not be changed. A write transaction's tree is its own until commit.
  RegKey& root() { return *root_; }
  // Writes the tree back atomically; false when the store cannot be written. A store
  // file with skipped lines is first kept aside as "<store>.bad", so the lines the tree
  // could not hold are never lost. The tree must not change after a commit.
  bool commit();

 private:
  RegistryTransaction() = default;
  std::shared_ptr<RegKey> root_;
  std::string path_;
  bool corrupt_ = false;
  bool machine_ = false;
  std::unique_ptr<class FileLock> lock_;
};

}  // namespace os
