#pragma once
// Registry access on the file-backed store of platform/os: keys named by '/'-separated
// paths (parts matched without regard to letter case), values read and written by
// name, and a scope code that picks which root is tried first and which serves as the
// fallback:
//   scope 1: user only; 2 and 4: machine, then user; 3 and 5: user, then machine;
//   6, 7 and any other: machine only. Writes with 4 or 5 also delete the value under
//   the fallback root after a successful write.
// A null key path means the settings key. The view flag (32-bit or native view) has
// no meaning here and is accepted for callers' sake.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/registry_store.h"

// Texts in the order the list operations build them (each new name at the head).
using RegistryStringList = std::vector<std::string>;

constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kKeyReadWrite = 0x2001B;

class RegistryAction {
 public:
  explicit RegistryAction(const char* valueName) : name_(valueName ? valueName : "") {}
  virtual ~RegistryAction() = default;
  virtual uint32_t accessRights() const { return kKeyRead; }
  virtual bool shouldCreateKey() const { return false; }
  virtual bool isReadAction() const { return false; }
  // Does the work on the reached key; sets `changed` when it modified the store.
  virtual bool perform(os::RegKey& key, bool& changed) = 0;
  // A deletion succeeds when the key does not exist at all: nothing is left to delete.
  virtual bool succeedsWithoutKey() const { return false; }
  virtual bool writes() const { return false; }

 protected:
  bool nameUsable() const;
  std::string name_;
};

class RegistryReadAction : public RegistryAction {
 public:
  using RegistryAction::RegistryAction;
  bool isReadAction() const override { return true; }
  bool perform(os::RegKey& key, bool& changed) override;
  std::optional<std::string> take() { return std::move(result_); }

 private:
  std::optional<std::string> result_;
};

class RegistryReadBinaryAction : public RegistryAction {
 public:
  using RegistryAction::RegistryAction;
  bool isReadAction() const override { return true; }
  bool perform(os::RegKey& key, bool& changed) override;
  std::optional<std::vector<uint8_t>> take() { return std::move(data_); }

 private:
  std::optional<std::vector<uint8_t>> data_;
};

class RegistryReadMultiAction : public RegistryAction {
 public:
  using RegistryAction::RegistryAction;
  bool isReadAction() const override { return true; }
  bool perform(os::RegKey& key, bool& changed) override;
  RegistryStringList take() { return std::move(list_); }

 private:
  RegistryStringList list_;
};

// Gathers value names that start with the prefix (any case); one action may be
// performed under several roots and gathers them all.
class RegistryListAction : public RegistryAction {
 public:
  explicit RegistryListAction(const char* prefix) : RegistryAction(""), prefix_(prefix ? prefix : "") {}
  bool isReadAction() const override { return true; }
  bool perform(os::RegKey& key, bool& changed) override;
  RegistryStringList take() { return std::move(list_); }

 private:
  std::string prefix_;
  RegistryStringList list_;
};

class RegistryWriteAction : public RegistryAction {
 public:
  RegistryWriteAction(const char* valueName, const char* value)
      : RegistryAction(valueName), value_(value ? value : "") {}
  uint32_t accessRights() const override { return kKeyReadWrite; }
  bool shouldCreateKey() const override { return !value_.empty(); }
  bool succeedsWithoutKey() const override { return value_.empty(); }
  bool writes() const override { return true; }
  bool perform(os::RegKey& key, bool& changed) override;

 private:
  std::string value_;
};

class RegistryWriteBinaryAction : public RegistryAction {
 public:
  RegistryWriteBinaryAction(const char* valueName, const void* data, int size);
  uint32_t accessRights() const override { return kKeyReadWrite; }
  bool shouldCreateKey() const override { return hasData_; }
  bool succeedsWithoutKey() const override { return !hasData_; }
  bool writes() const override { return true; }
  bool perform(os::RegKey& key, bool& changed) override;

 private:
  bool hasData_;
  std::string data_;
};

// Walks the key path under one root and performs the action on the key it reaches.
bool walkRegistry(os::RegistryRoot root, const char* keyPath, RegistryAction& action, int view = 0);

std::optional<std::string> readRegistryString(int scope, const char* valueName, const char* keyPath = nullptr,
                                              int view = 0);
std::optional<std::vector<uint8_t>> readRegistryBinary(int scope, const char* valueName,
                                                       const char* keyPath = nullptr, int view = 0);
std::optional<RegistryStringList> readRegistryMultiString(int scope, const char* valueName,
                                                          const char* keyPath = nullptr, int view = 0);
std::optional<RegistryStringList> listRegistryValues(int scope, const char* namePrefix,
                                                     const char* keyPath = nullptr, int view = 0);
bool writeRegistryString(int scope, const char* valueName, const char* value, const char* keyPath = nullptr,
                         int view = 0);
bool writeRegistryBinary(int scope, const char* valueName, const void* data, int size,
                         const char* keyPath = nullptr, int view = 0);

std::optional<std::string> getSettingString(const char* name);
bool setSettingString(const char* name, const char* value);
std::optional<std::string> readKeyString(const char* keyPath, const char* name);
bool writeKeyString(const char* keyPath, const char* name, const char* value);

// Use-counted settings key: the first call with a text makes it the key; with none, the
// module's string 1 (else "SOFTWARE/Harbeck/Grandor/Dkhs"). Answers the decimal of the
// module's string 2, or 0.
int initSettingsKey(const char* keyText);
void releaseSettingsKey();
// The current settings key (the module's string 1 when none is set).
std::string settingsKey();
