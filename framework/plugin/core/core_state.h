#pragma once
// The core's state document: the setup's own XML plus the core's attributes (dirty flag,
// source preset, internal tempo and tempo source), and its binary wrapping for the host,
// the bank database and state files.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace rk {

namespace corestate {

// Attribute names of the document and the older names read as fallbacks.
inline constexpr const char* kSetupDirty = "setup_dirty";
inline constexpr const char* kSourcePresetName = "source_preset_name";
inline constexpr const char* kSourcePresetId = "source_preset_id";
inline constexpr const char* kCoreBpm = "core_bpm";
inline constexpr const char* kBpmSourceAttr = "bpm_source";
inline constexpr const char* kOldDirty = "_statedirty";
inline constexpr const char* kOldName = "_statename";
inline constexpr const char* kOldId = "_stateId";

// A block starting with these bytes carries no state.
inline constexpr const char* kNoDataMarker = "RK_NODATA";

struct SourceFields {
  bool dirty = false;
  juce::String presetName;
  juce::String presetId;
};

// Kinds and tempo sources are the core's (PluginCore::StateKind, PluginCore::BpmSource).
struct TempoFields {
  float internalBpm = 120.0f;
  int source = 0;  // the host
};

// Adds what the kind carries: the source fields for host states, the tempo fields for
// host states and undo snapshots, nothing for presets.
void addCoreAttributes(juce::XmlElement& document, int kind, const SourceFields& source,
                       const TempoFields& tempo);

// The source fields of a host state, each falling back to its older name.
SourceFields readSourceFields(const juce::XmlElement& document);
// The tempo of a host state or snapshot: 120 when absent; any source but internal or setup
// means the host.
TempoFields readTempoFields(const juce::XmlElement& document);

void writeBlock(const juce::XmlElement& document, juce::MemoryBlock& block);
// The document of a block, or null with the reason in `error`: an empty block, the
// no-data marker, or a block that is not a wrapped document.
std::unique_ptr<juce::XmlElement> readBlock(const void* data, int size, juce::String& error);

// The reasons readBlock gives.
inline constexpr const char* kEmptyBlockError = "the state is empty";
inline constexpr const char* kNoDataError = "the state holds no data";
inline constexpr const char* kInvalidBlockError = "it is not a valid state";

}  // namespace corestate
}  // namespace rk
