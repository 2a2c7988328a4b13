/*
 * Writes the core's own attributes into a state document, reads them back, and converts the
 * document to and from a binary block. Saving adds the attributes first and then wraps the
 * document; loading unwraps it with readBlock, after which the field readers can run. The
 * functions keep no state of their own.
 */
#include "framework/plugin/core/core_state.h"

#include <cstring>

#include "framework/plugin/core/plugin_core.h"
#include "text/document_text.h"

namespace rk::corestate {

namespace {
constexpr int kHostState = PluginCore::kHostState;
constexpr int kUndoState = PluginCore::kUndoState;
}  // namespace

void addCoreAttributes(juce::XmlElement& document, int kind, const SourceFields& source,
                       const TempoFields& tempo) {
  if (kind == kHostState) {
    document.setAttribute(kSetupDirty, source.dirty ? 1 : 0);
    document.setAttribute(kSourcePresetName, source.presetName);
    document.setAttribute(kSourcePresetId, source.presetId);
  }
  if (kind == kHostState || kind == kUndoState) {
    document.setAttribute(kCoreBpm, (double)tempo.internalBpm);
    document.setAttribute(kBpmSourceAttr, tempo.source);
  }
}

SourceFields readSourceFields(const juce::XmlElement& document) {
  SourceFields f;
  // Presence decides, not the value: a setup_dirty of 0 wins over an older _statedirty of 1. The
  // name and id below follow the same rule, and come out empty when both attributes are absent.
  f.dirty = document.hasAttribute(kSetupDirty) ? document.getBoolAttribute(kSetupDirty)
                                               : document.getBoolAttribute(kOldDirty, false);
  f.presetName = document.hasAttribute(kSourcePresetName)
                     ? document.getStringAttribute(kSourcePresetName)
                     : document.getStringAttribute(kOldName);
  f.presetId = document.hasAttribute(kSourcePresetId) ? document.getStringAttribute(kSourcePresetId)
                                                      : document.getStringAttribute(kOldId);
  return f;
}

TempoFields readTempoFields(const juce::XmlElement& document) {
  TempoFields t;
  t.internalBpm = (float)document.getDoubleAttribute(kCoreBpm, 120.0);
  const int source = document.getIntAttribute(kBpmSourceAttr, PluginCore::kHostBpm);
  // An unknown number, say from a damaged document, falls back to the host rather than reaching
  // the core.
  t.source = source == PluginCore::kInternalBpm || source == PluginCore::kSetupBpm ? source
                                                                                  : PluginCore::kHostBpm;
  return t;
}

void writeBlock(const juce::XmlElement& document, juce::MemoryBlock& block) {
  juce::AudioProcessor::copyXmlToBinary(document, block);
}

std::unique_ptr<juce::XmlElement> readBlock(const void* data, int size, juce::String& error) {
  const size_t markerLength = std::strlen(kNoDataMarker);
  if (data == nullptr || size <= 0) {
    error = kEmptyBlockError;
    return nullptr;
  }
  // The size test comes first so the comparison stays inside the block; bytes after the marker are
  // ignored.
  if ((size_t)size >= markerLength && std::memcmp(data, kNoDataMarker, markerLength) == 0) {
    error = kNoDataError;
    return nullptr;
  }
  // The wrapped text must be UTF-8: JUCE's reader does not check it.
  const char* bytes = static_cast<const char*>(data);
  std::unique_ptr<juce::XmlElement> document;
  if (size > 8) {
    // The stored length is capped by what is there: 500 in a 100-byte block becomes 92. One too
    // large for an int turns negative and fails the test below.
    const int length = juce::jmin(size - 8, (int)juce::ByteOrder::littleEndianInt(bytes + 4));
    // JUCE's binary form: a magic number, the text's length, the text; the text goes
    // through the checked reader (JUCE's own loops for ever on some malformed text).
    if (length > 0 && juce::ByteOrder::littleEndianInt(bytes) == 0x21324356 &&
        juce::CharPointer_UTF8::isValidString(bytes + 8, length))
      document = velmor::parseCheckedXml(juce::String::fromUTF8(bytes + 8, length), velmor::kMaxOutsideXmlDepth, nullptr);
  }
  // On success `error` keeps what the caller passed in, so only the null result tells of failure.
  if (document == nullptr) error = kInvalidBlockError;
  return document;
}

}  // namespace rk::corestate
