#pragma once
// Process-wide constants of the mix model and the start-up objects other layers read:
// the keyword texts of the preset, state and framework vocabularies, the reserved tag
// names, the shell's fade constant and the plain data of the editor and framework
// objects built at load. Everything here is read-only after load.

#include <cstdint>

namespace velmor {

// Reserved tag names of a mix preset, in the order every preset holds them.
inline constexpr const char* kReservedTagNames[] = {"Instrument", "Type", "Producer", "Genre"};
inline constexpr int kNumReservedTags = static_cast<int>(sizeof kReservedTagNames / sizeof kReservedTagNames[0]);

// Preset document keywords.
namespace presetxml {
inline constexpr const char* kPreset = "preset";
inline constexpr const char* kFormatVersion = "format_version";
inline constexpr const char* kInformation = "information";
inline constexpr const char* kReservedTags = "reserved_tags";
inline constexpr const char* kUserTags = "user_tags";
inline constexpr const char* kTag = "tag";
inline constexpr const char* kName = "name";
inline constexpr const char* kValue = "value";
inline constexpr const char* kChannels = "channels";
inline constexpr const char* kXfader = "xfader";
inline constexpr const char* kInterpolation = "interpolation";
inline constexpr const char* kLabel = "label";
inline constexpr const char* kMin = "min";
inline constexpr const char* kMax = "max";
inline constexpr const char* kCurve = "curve";
inline constexpr const char* kChannel = "channel";
inline constexpr const char* kSlots = "slots";
inline constexpr int kCurrentFormatVersion = 6;
}  // namespace presetxml

// The id of an empty slot's effect.
inline constexpr const char* kEmptySlotId = "TA_DUMMY";

// Engine-object state keywords.
namespace statexml {
inline constexpr const char* kInternalRepresentation = "internal_representation";
inline constexpr const char* kFormatVersion = "format_version";
inline constexpr const char* kCurrentPreset = "current_preset";
inline constexpr const char* kFile = "file";
inline constexpr const char* kChanged = "changed";
}  // namespace statexml

// Parameter state keywords.
inline constexpr const char* kParameterStateKeywords[] = {"name", "parameter", "type"};

// The shell's fade: gain exp(k·(x − 1)) spans 120 dB as x runs from 0 to 1.
// k = ln(10)·120/20, computed in double and kept as float.
float fadeConstant();

// Column names of the shell's preset library.
inline constexpr const char* kPresetLibraryColumns[] = {"Instrument Group", "Instrument", "Type", "Genre",
                                                        "Producer"};

// Font descriptions the editor's pages use (face, size, bold); data only.
struct FontDescription {
  const char* face;
  int size;
  bool bold;
};
inline constexpr FontDescription kEditorFonts[] = {
    {"Capacity Tight", 12, false}, {"Arial", 9, true},  {"Arial", 9, true},
    {"Arial", 11, false},          {"Arial", 9, false}, {"Capacity Narrow", 12, false},
};

// Framework vocabularies (no caller on the live path).
inline constexpr const char* kLegacyParameterKeywords[] = {
    "name",          "parameter",      "type",        "bool",          "engine_bool",     "engine_continuous",
    "engine_discrete", "engine_list",  "engine_raw",  "engine_syncable", "force_mono_bool", "power_bool",
    "string"};
inline constexpr const char* kVersionCheckKeys[] = {"v", "w"};
inline constexpr const char* kLegacyBankMarker = "lsB";
inline constexpr const char* kLegacyPresetMarker = "lsP;";
inline constexpr const char* kPresetManagerKeywords[] = {
    "allow_condition", "content", "created_with", "flag",   "index",            "manager_format_version",
    "name",            "product_name", "bank",    "preset", "lastSelectedBank", "presetsSelectedInBanks"};
inline constexpr const char* kPresetManagerIds[] = {"pm_bh", "pm_bd", "pm_be", "pm_bi", "pm_bm", "pm_dc",
                                                    "pm_do", "pm_ph", "pm_pd", "pm_pi", "pm_pm"};
inline constexpr const char* kVersionCheckText = "chco";
inline constexpr uint32_t kThemeColours[] = {0xFF413B33u, 0xFFDEDDDBu, 0xFFC1272Du, 0xFFF1F0EDu, 0xFF5A5A5Au};
inline constexpr const char* kComponentPathProperty = "rk_componentPath";
inline constexpr const char* kComponentPathSeparator = "/";
inline constexpr const char* kWidgetKindNames[] = {"pButton", "pCombo",      "pDisplay", "pEditor", "pRadio",
                                                   "pSlider", "pSyncSwitch", "pTally",   "pTap",    "pSwitch"};
inline constexpr const char* kFrameworkUnitTests[] = {"Compare version strings", "TapDetector"};

}  // namespace velmor
