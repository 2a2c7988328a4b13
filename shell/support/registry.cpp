/*
 * Reads, lists, writes and deletes named values under '/'-separated keys, with a scope code
 * deciding which root comes first. The access functions wrap their work in an action object;
 * walkRegistry() opens one root's store, walk() descends to the key, and the action's perform()
 * works there and keeps what it read for take(). The store is committed only when a step reported
 * a change. The settings key, which stands in for a null key path, is shared by all callers,
 * use-counted and guarded by a mutex.
 */
#include "shell/support/registry.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "shell/support/module_resources.h"
#include "shell/support/text_helpers.h"
#include "shell/support/trace_log.h"

namespace {

using os::RegistryRoot;
using os::RegKey;
using os::RegValue;
using os::RegValueType;

// Leaves room for 1022 UTF-16 units: (1022 + 1) * 2 = 2046.
constexpr size_t kMaxStringBytes = 2046;   // UTF-16 bytes with the terminator
constexpr size_t kMaxValueNameLength = 63;  // longer names end a value listing

// Empty while no use is registered; settingsKey() then falls back to the module's string. This and
// the count below are touched only with the mutex held.
std::optional<std::string> g_settingsKey;
int g_settingsUseCount = 0;
// Hosts may construct and destroy instances on different threads at once.
std::mutex g_settingsKeyMutex;

// Key names match when they have the same length and agree after clearing bit 0x20 of
// every byte: letters in either case, and the few bytes that differ only in that bit.
bool keyNameMatches(const std::string& stored, std::string_view part) {
  if (stored.size() != part.size()) return false;
  for (size_t i = 0; i < part.size(); ++i)
    if ((static_cast<unsigned char>(stored[i]) & ~0x20u) != (static_cast<unsigned char>(part[i]) & ~0x20u))
      return false;
  return true;
}

// Only ASCII letters are folded; other bytes must be equal. An empty prefix matches every name.
bool asciiPrefixMatches(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(name[i]), b = static_cast<unsigned char>(prefix[i]);
    if (a >= 'A' && a <= 'Z') a += 32;
    if (b >= 'A' && b <= 'Z') b += 32;
    if (a != b) return false;
  }
  return true;
}

// Takes one path part per call and recurses for the rest. `changed` and `reached` only ever go
// from false to true, so they tell the caller what happened at any depth, even when the answer is
// false. An empty part, as in "a//b", fails.
bool walk(RegKey& key, std::string_view path, RegistryAction& action, bool& changed, bool& reached) {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  bool more = slash != std::string_view::npos;
  std::string_view rest = more ? path.substr(slash + 1) : std::string_view();
  if (first.empty()) return false;
  bool matched = false;
  for (size_t i = 0; i < key.subkeys.size(); ++i) {
    RegKey& sub = *key.subkeys[i];
    // Several subkeys may match one part, since the match ignores case; they are tried in order
    // until one succeeds.
    if (!keyNameMatches(sub.name, first)) continue;
    matched = true;
    bool r;
    if (more) {
      r = walk(sub, rest, action, changed, reached);
    } else {
      reached = true;
      r = action.perform(sub, changed);
    }
    if (r) return true;
  }
  // Reads, listings and deletions end here, so looking for a missing key never creates it.
  if (!action.shouldCreateKey()) return false;
  std::string name(first);
  debugTrace("RegistryDoValue Would like to create %s\n", name.c_str());
  // The key exists but the work beneath it failed; adding a second key of the same name would not
  // help.
  if (matched) {
    debugTrace("Duh? Create claims it already exists\n");
    return false;
  }
  RegKey& created = key.addSubkey(name);
  changed = true;
  debugTrace("Could create\n");
  // The answer is the inner step's: a failed write under a new key is a failure.
  if (more) return walk(created, rest, action, changed, reached);
  reached = true;
  return action.perform(created, changed);
}

// Only null selects the settings key; an empty text is kept and fails at the first part in walk().
std::string keyPathOr(const char* keyPath) { return keyPath ? std::string(keyPath) : settingsKey(); }

RegistryRoot firstRoot(int scope) {
  return (scope == 1 || scope == 3 || scope == 5) ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine;
}

std::optional<RegistryRoot> fallbackRoot(int scope) {
  if (scope == 2 || scope == 4) return RegistryRoot::CurrentUser;
  if (scope == 3 || scope == 5) return RegistryRoot::LocalMachine;
  return std::nullopt;
}

// Any failure under the first root leads to the fallback, not just a missing key: a value of
// another type or a string over the limit does too.
bool performRead(int scope, const char* keyPath, RegistryAction& action, int view) {
  if (walkRegistry(firstRoot(scope), keyPath, action, view)) return true;
  auto fb = fallbackRoot(scope);
  return fb && walkRegistry(*fb, keyPath, action, view);
}

// Write under the first root; with 4 or 5 the fallback's copy is then removed; a write
// that cannot reach the first root goes to the fallback.
template <typename MakeDelete>
bool performWrite(int scope, const char* valueName, const char* keyPath, RegistryAction& action, int view,
                  MakeDelete makeDelete) {
  auto fb = fallbackRoot(scope);
  if (walkRegistry(firstRoot(scope), keyPath, action, view)) {
    // Removing the fallback's copy keeps an old value from hiding the new one. Scope 4 writes to
    // the machine root, but scope 3 reads the user root first and would still find a stale user
    // value. The write has already succeeded, so the result of the removal is ignored.
    if (fb && (scope == 4 || scope == 5)) {
      auto del = makeDelete(valueName);
      walkRegistry(*fb, keyPath, del, view);
    }
    return true;
  }
  return fb && walkRegistry(*fb, keyPath, action, view);
}

}  // namespace

bool RegistryAction::nameUsable() const { return isValidUtf8(name_); }

bool RegistryReadAction::perform(RegKey& key, bool&) {
  if (!nameUsable()) return false;
  RegValue* v = key.findValue(name_);
  if (!v || v->type != RegValueType::String) return false;
  // The limit applies to the UTF-16 length, so the text is converted just to be measured; the
  // stored UTF-8 is what is returned. Text that cannot be converted counts as unreadable.
  auto wide = utf8ToUtf16(v->data);
  if (!wide || (wide->size() + 1) * 2 > kMaxStringBytes) return false;
  result_ = v->data;
  return true;
}

bool RegistryReadBinaryAction::perform(RegKey& key, bool&) {
  if (!nameUsable()) return false;
  RegValue* v = key.findValue(name_);
  if (!v || v->type != RegValueType::Binary) return false;
  data_ = std::vector<uint8_t>(v->data.begin(), v->data.end());
  return true;
}

bool RegistryReadMultiAction::perform(RegKey& key, bool&) {
  if (!nameUsable()) return false;
  RegValue* v = key.findValue(name_);
  if (!v || v->type != RegValueType::MultiString || v->multi.empty()) return false;
  // Each text goes to the head, so a, b, c comes out as c, b, a, and an empty text ends the list.
  // If the first text is empty, the read still succeeds with an empty list.
  for (const std::string& s : v->multi) {
    if (s.empty()) break;
    list_.insert(list_.begin(), s);
  }
  return true;
}

bool RegistryListAction::perform(RegKey& key, bool&) {
  for (const RegValue& v : key.values) {
    // A 63-byte name is still listed; a 64-byte one stops the loop, and the values behind it are
    // not listed either.
    if (v.name.size() > kMaxValueNameLength) break;
    if (asciiPrefixMatches(v.name, prefix_)) list_.insert(list_.begin(), v.name);
  }
  return !list_.empty();
}

bool RegistryWriteAction::perform(RegKey& key, bool& changed) {
  if (!nameUsable()) return false;
  // An empty value means deletion, so an empty string cannot be stored.
  if (value_.empty()) {
    if (key.removeValue(name_)) changed = true;
    return true;  // a value that does not exist counts as deleted
  }
  RegValue& v = key.setValue(name_, RegValueType::String);
  v.data = value_;
  changed = true;
  return true;
}

RegistryWriteBinaryAction::RegistryWriteBinaryAction(const char* valueName, const void* data, int size)
    : RegistryAction(valueName), hasData_(data != nullptr) {
  // Null data means deletion, while non-null data with a size of 0 or less stores an empty binary
  // value; hasData_ keeps the two apart.
  if (data && size > 0) data_.assign(static_cast<const char*>(data), static_cast<size_t>(size));
}

bool RegistryWriteBinaryAction::perform(RegKey& key, bool& changed) {
  if (!nameUsable()) return false;
  if (!hasData_) {
    if (key.removeValue(name_)) changed = true;
    return true;
  }
  RegValue& v = key.setValue(name_, RegValueType::Binary);
  v.data = data_;
  changed = true;
  return true;
}

bool walkRegistry(RegistryRoot root, const char* keyPath, RegistryAction& action, int /*view*/) {
  std::string path = keyPathOr(keyPath);
  // The walk nests once per part; no store holds a key deeper than this.
  if (static_cast<size_t>(std::count(path.begin(), path.end(), '/')) >= os::kMaxRegistryKeyDepth) return false;
  auto store = os::RegistryTransaction::open(root, action.writes());
  if (!store) return false;
  bool changed = false, reached = false;
  bool result = walk(store->root(), path, action, changed, reached);
  // Must look at `reached`, not at the result alone: a deletion that got to the key and failed
  // there remains a failure.
  if (!reached && action.succeedsWithoutKey()) result = true;
  // A change that could not be committed makes the whole operation fail, whatever perform()
  // answered.
  if (changed && !store->commit()) return false;
  return result;
}

std::optional<std::string> readRegistryString(int scope, const char* valueName, const char* keyPath, int view) {
  RegistryReadAction a(valueName);
  if (!performRead(scope, keyPath, a, view)) return std::nullopt;
  return a.take();
}

std::optional<std::vector<uint8_t>> readRegistryBinary(int scope, const char* valueName, const char* keyPath,
                                                       int view) {
  RegistryReadBinaryAction a(valueName);
  if (!performRead(scope, keyPath, a, view)) return std::nullopt;
  return a.take();
}

std::optional<RegistryStringList> readRegistryMultiString(int scope, const char* valueName, const char* keyPath,
                                                          int view) {
  RegistryReadMultiAction a(valueName);
  if (!performRead(scope, keyPath, a, view)) return std::nullopt;
  return a.take();
}

std::optional<RegistryStringList> listRegistryValues(int scope, const char* namePrefix, const char* keyPath,
                                                     int view) {
  RegistryListAction a(namePrefix);
  // Both roots are always visited with the same action, unlike a read, which stops at the first
  // success. Names from the fallback end up ahead of the first root's, and a name present under
  // both appears twice.
  walkRegistry(firstRoot(scope), keyPath, a, view);
  if (auto fb = fallbackRoot(scope)) walkRegistry(*fb, keyPath, a, view);
  RegistryStringList list = a.take();
  if (list.empty()) return std::nullopt;
  return list;
}

bool writeRegistryString(int scope, const char* valueName, const char* value, const char* keyPath, int view) {
  RegistryWriteAction a(valueName, value);
  // The null value turns the second action into a deletion.
  return performWrite(scope, valueName, keyPath, a, view,
                      [](const char* n) { return RegistryWriteAction(n, nullptr); });
}

bool writeRegistryBinary(int scope, const char* valueName, const void* data, int size, const char* keyPath,
                         int view) {
  RegistryWriteBinaryAction a(valueName, data, size);
  return performWrite(scope, valueName, keyPath, a, view,
                      [](const char* n) { return RegistryWriteBinaryAction(n, nullptr, 0); });
}

std::optional<std::string> getSettingString(const char* name) { return readRegistryString(3, name, nullptr); }
// Written with 4 but read with 3: the machine root gets the value and the user's copy is removed,
// so the next read misses under the user root and finds the new value under the machine root.
bool setSettingString(const char* name, const char* value) { return writeRegistryString(4, name, value, nullptr); }
std::optional<std::string> readKeyString(const char* keyPath, const char* name) {
  return readRegistryString(3, name, keyPath);
}
bool writeKeyString(const char* keyPath, const char* name, const char* value) {
  return writeRegistryString(4, name, value, keyPath);
}

int initSettingsKey(const char* keyText) {
  const std::lock_guard<std::mutex> guard(g_settingsKeyMutex);
  // Every call counts as a use, even when the key is already set and keyText is ignored, so each
  // one needs its own releaseSettingsKey().
  ++g_settingsUseCount;
  if (!g_settingsKey) {
    if (keyText) g_settingsKey = std::string(keyText);
    else g_settingsKey = moduleStringResource(1).value_or("SOFTWARE/Harbeck/Grandor/Dkhs");
  }
  auto second = moduleStringResource(2);
  return second ? std::atoi(second->c_str()) : 0;
}

void releaseSettingsKey() {
  const std::lock_guard<std::mutex> guard(g_settingsKeyMutex);
  // The test for a positive count keeps surplus releases from driving it below 0; the last use
  // drops the key, and the next initSettingsKey() may choose another.
  if (g_settingsUseCount > 0 && --g_settingsUseCount == 0) g_settingsKey.reset();
}

// Returns a copy made under the lock, since another thread may release the key right afterwards.
// The mutex is not recursive, so this must not be called while holding it.
std::string settingsKey() {
  const std::lock_guard<std::mutex> guard(g_settingsKeyMutex);
  if (g_settingsKey) return *g_settingsKey;
  return moduleStringResource(1).value_or("SOFTWARE/Harbeck/Grandor/Dkhs");
}
