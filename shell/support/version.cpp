/*
 * Packs three version parts into one 32-bit number, takes them apart again, and converts to and
 * from dotted text. It also answers the version of a file on disk, which succeeds only if the path
 * resolves to the module containing this code.
 */
#include "shell/support/version.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {
int64_t clampTo(int64_t v, int64_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }
}  // namespace

uint32_t packVersion(int64_t major, int64_t minor, int64_t build) {
  // Clamping keeps a part from spilling into its neighbour: 2, 1, 4 gives 131072 + 256 + 4 =
  // 0x020104, and the largest parts give exactly 0xFFFFFFFF.
  return static_cast<uint32_t>(clampTo(major, 65535) * 65536 + clampTo(minor, 255) * 256 + clampTo(build, 255));
}

int versionMajor(uint32_t packed) { return static_cast<int>(packed >> 16); }
int versionMinor(uint32_t packed) { return static_cast<int>((packed >> 8) & 0xFF); }
int versionBuild(uint32_t packed) { return static_cast<int>(packed & 0xFF); }

int32_t accumulateDigitSaturating(int32_t value, int digit) {
  // Tests before multiplying, so nothing overflows: 214748364 still accepts a 7, but an 8
  // saturates.
  if (value > (INT32_MAX - digit) / 10) return INT32_MAX;
  return value * 10 + digit;
}

// "2.1b7.4" gives 2.1.4: the b skips the 7, and the next dot ends the skipping. Null text gives 0.
uint32_t parseVersionString(const char* text) {
  int32_t parts[3] = {0, 0, 0};
  int index = 0;
  bool skipping = false;
  for (const char* p = text; p && *p; ++p) {
    char c = *p;
    if (c == '.') {
      if (++index == 3) break;
      skipping = false;
    } else if (skipping) {
      continue;
    } else if (c >= '0' && c <= '9') {
      parts[index] = accumulateDigitSaturating(parts[index], c - '0');
    } else {
      skipping = true;
    }
  }
  return packVersion(parts[0], parts[1], parts[2]);
}

std::string formatVersion(uint32_t packed) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d.%d", versionMajor(packed), versionMinor(packed), versionBuild(packed));
  return buf;
}

std::string ownModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&packVersion), &info) == 0 || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

bool readFileVersion(const char* path, uint32_t& packed) {
  if (!path || !*path) return false;
  char resolved[PATH_MAX];
  // Resolving links first lets different spellings of the module's path compare equal.
  if (!realpath(path, resolved)) return false;
  std::string own = ownModulePath();
  if (own.empty() || own != resolved) return false;
  packed = kProductVersion;
  return true;
}

bool readFileVersionOrZero(const char* path, uint32_t& packed) {
  packed = 0;
  return readFileVersion(path, packed);
}
