#pragma once
// Packed three-part version numbers: major * 65536 + minor * 256 + build.

#include <cstdint>
#include <string>

uint32_t packVersion(int64_t major, int64_t minor, int64_t build);  // clamps each part
int versionMajor(uint32_t packed);
int versionMinor(uint32_t packed);
int versionBuild(uint32_t packed);
// Digits accumulate per part ('.' moves on, a third '.' ends); other characters skip
// the rest of their part. Long digit runs saturate instead of overflowing.
uint32_t parseVersionString(const char* text);
std::string formatVersion(uint32_t packed);
// Linux files carry no version resource: only the module that holds this code (its
// path as the loader names it) has one, the compiled-in product version.
bool readFileVersion(const char* path, uint32_t& packed);
bool readFileVersionOrZero(const char* path, uint32_t& packed);

// Accumulates one decimal digit, saturating at INT32_MAX.
int32_t accumulateDigitSaturating(int32_t value, int digit);

constexpr uint32_t kProductVersion = 0x020104;  // 2.1.4
std::string ownModulePath();
