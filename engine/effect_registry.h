#pragma once
// One row per effect type: its code, the catalog ids that name it, its creator, the
// descriptor rows its code converts with, its family and what a new effect's info record
// reports. The factory, the mix model's catalog-id table and the catalog generator all
// read these rows, so adding an effect is its source file and one row here.

#include <array>
#include <cstdint>
#include <span>

#include "dsp/effect.h"

constexpr int kTypeGlobal = 10000;  // names the engine's own global table; creates nothing
// Two codes the engine treats apart although no row creates them: a variant chain holds
// their slots back for its caller, and a new effect of the second is handed the engine's
// text.
constexpr int kTypeHeldBack = 83;
constexpr int kTypeEngineText = 84;

// The folder an effect's class lives in.
enum class DspFamily : int8_t { kEngine, kEqDynamics, kAmpDrive, kModSpace };

// Which of the engine's mix offsets an effect follows: the reverb offset (global 6) and
// the delay offset (global 7) are written straight to one row of every such effect.
enum class DspMixOffset : int8_t { kNone, kReverb, kDelay };

// A descriptor table and the number of its rows a code reads.
struct DspRowTable {
  const DspParamDesc* params = nullptr;
  int32_t count = 0;
};

// What a new effect's info record reports, asked at construction (44.1 kHz) with the
// record preset as every caller presets it.
struct DspTypeInfo {
  int32_t group = 0;
  uint8_t stereoCapable = 0;
  int32_t latency = 0;
  int32_t weightAdd = 0;
};

struct DspEffectType {
  int code = -1;
  // The catalog ids that map to the code, unused places null.
  std::array<const char*, 4> catalogIds{};
  // A new effect of the code's class; null for a code that names a table and creates nothing.
  DspEffect* (*create)(int code) = nullptr;
  // The rows the code's conversions read (dspParamTable, dspParamCount).
  DspRowTable table;
  DspFamily family = DspFamily::kEngine;
  DspTypeInfo info;
  // The row a followed mix offset is written to.
  DspMixOffset mixOffset = DspMixOffset::kNone;
  int32_t mixOffsetRow = -1;
};

// Every type, ascending by code.
std::span<const DspEffectType> dspEffectTypes();
// The row of a code, or null.
const DspEffectType* dspEffectType(int code);
// The codes that create an effect, ascending.
std::span<const int> dspCreatedTypeCodes();

const char* dspFamilyName(DspFamily family);
