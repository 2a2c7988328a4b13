#include "standalone/host/host_preferences.h"

#include <cstdio>
#include <cstdlib>

#include "shell/support/registry.h"
#include "standalone/host/host_globals.h"

namespace host {
namespace {

constexpr int kCurrentUserOnly = 1;

// Stores a text as it is, the empty text included (the shell's writer deletes a value
// written empty; these settings keep it).
class StoreTextAction : public RegistryAction {
 public:
  StoreTextAction(const std::string& name, const std::string& value) : RegistryAction(name.c_str()), value_(value) {}
  uint32_t accessRights() const override { return kKeyReadWrite; }
  bool shouldCreateKey() const override { return true; }
  bool writes() const override { return true; }
  bool perform(os::RegKey& key, bool& changed) override {
    if (!nameUsable()) return false;
    os::RegValue& v = key.setValue(name_, os::RegValueType::String);
    v.data = value_;
    changed = true;
    return true;
  }

 private:
  std::string value_;
};

void store(const std::string& name, const std::string& value) {
  StoreTextAction action(name, value);
  walkRegistry(os::RegistryRoot::CurrentUser, prefsKeyUtf8().c_str(), action);
}

}  // namespace

int preferenceTextToInt(const std::string& text) {
  if (text.empty()) return 0;
  std::string t = text;
  // A first character below '0' (as a signed byte) is raised by '0' before reading, so
  // a stored control character 5 reads as 5 and "-1" reads as 0 ("]1").
  const signed char first = static_cast<signed char>(t[0]);
  if (first < '0') t[0] = static_cast<char>(first + '0');
  // Leading decimal digits as strtol reads them, held inside int (atoi's overflow is
  // undefined).
  const long v = std::strtol(t.c_str(), nullptr, 10);
  return v > 2147483647L ? 2147483647 : v < -2147483647L - 1 ? -2147483647 - 1 : static_cast<int>(v);
}

void HostPreferences::clearValue(const std::string& name) { store(name, std::string()); }

std::string HostPreferences::readString(const std::string& name) {
  return readRegistryString(kCurrentUserOnly, name.c_str(), prefsKeyUtf8().c_str()).value_or(std::string());
}

int HostPreferences::readInt(const std::string& name) {
  auto text = readRegistryString(kCurrentUserOnly, name.c_str(), prefsKeyUtf8().c_str());
  return text ? preferenceTextToInt(*text) : 0;
}

void HostPreferences::writeString(const std::string& name, const std::string& value) { store(name, value); }

void HostPreferences::writeInt(const std::string& name, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  store(name, text);
}

}  // namespace host
