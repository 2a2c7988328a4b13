/*
 * Maps each folder kind to a path built from environment variables, without touching the disk. The
 * variables are read again on each call, so a change takes effect at the next one. Values that
 * don't begin with a slash count as unset.
 */
#include "platform/os/known_folders.h"

#include <cstdlib>

namespace os {
namespace {

#ifdef VELMOR_MACHINE_CONFIG_DIR
constexpr const char* kMachineConfigDefault = VELMOR_MACHINE_CONFIG_DIR;
#else
constexpr const char* kMachineConfigDefault = "/etc/xdg";
#endif

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// "/srv/data//" becomes "/srv/data"; the size check keeps a lone "/" from being emptied.
std::string stripSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// An absolute XDG value, else $HOME + the fallback; empty when neither is usable.
std::string xdgOr(const char* var, const char* homeRelative) {
  std::string v = env(var);
  if (!v.empty() && v[0] == '/') return stripSlash(v);
  std::string home = env("HOME");
  if (home.empty() || home[0] != '/') return {};
  return stripSlash(home) + homeRelative;
}

}  // namespace

std::string knownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::CommonAppData: return xdgOr("XDG_DATA_HOME", "/.local/share");
    case KnownFolder::RoamingAppData: return xdgOr("XDG_CONFIG_HOME", "/.config");
    case KnownFolder::Documents: return xdgOr("XDG_DOCUMENTS_DIR", "/Documents");
    case KnownFolder::Downloads: return xdgOr("XDG_DOWNLOAD_DIR", "/Downloads");
    case KnownFolder::State: return xdgOr("XDG_STATE_HOME", "/.local/state");
    case KnownFolder::Temp: {
      std::string t = env("TMPDIR");
      return (!t.empty() && t[0] == '/') ? stripSlash(t) : std::string("/tmp");
    }
    case KnownFolder::Runtime: {
      std::string r = env("XDG_RUNTIME_DIR");
      // Without a usable runtime folder this resolves as State does, so it can also come back
      // empty when $HOME is unusable.
      return (!r.empty() && r[0] == '/') ? stripSlash(r) : xdgOr("XDG_STATE_HOME", "/.local/state");
    }
    case KnownFolder::MachineConfig: {
      std::string dirs = env("XDG_CONFIG_DIRS");
      // With no colon, find gives npos and substr takes the whole value. "/a:/b" gives "/a", while
      // ":/b" gives an empty first entry and so the default, not "/b".
      std::string first = dirs.substr(0, dirs.find(':'));
      return (!first.empty() && first[0] == '/') ? stripSlash(first) : std::string(kMachineConfigDefault);
    }
  }
  return {};
}

}  // namespace os
