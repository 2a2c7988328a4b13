#pragma once
// A file-backed key/value store in place of the Windows registry: one store per
// root (the per-user store under $XDG_CONFIG_HOME, the machine store under the first
// $XDG_CONFIG_DIRS entry). Keys form a tree; each key holds typed values. The file is
// rewritten atomically (temporary file and rename) under a lock file, so a crash never
// loses the store and two processes never lose each other's writes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

struct RegKey {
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
bool parseRegistry(const std::string& text, RegKey& root);

// One read or read-modify-write of a root's store. Opening for writing takes the
// store's lock until the transaction ends.
class RegistryTransaction {
 public:
  // Reading: a missing store is an empty tree. Writing: none when the lock cannot be
  // taken (for example no rights to the machine store's folder).
  static std::unique_ptr<RegistryTransaction> open(RegistryRoot root, bool forWrite);
  ~RegistryTransaction();

  RegKey& root() { return root_; }
  // Writes the tree back atomically; false when the store cannot be written. A store
  // file that did not parse is first kept aside as "<store>.bad", never overwritten.
  bool commit();

 private:
  RegistryTransaction() = default;
  RegKey root_;
  std::string path_;
  bool corrupt_ = false;
  bool machine_ = false;
  std::unique_ptr<class FileLock> lock_;
};

}  // namespace os
