#pragma once
// Standard base64 (A-Z a-z 0-9 + /, "=" padding) for binary state inside XML and text.

#include <juce_core/juce_core.h>

namespace rk {

struct Base64 {
  static juce::String encode(const juce::MemoryBlock& block);
  // Empties the destination, then appends the decoded bytes. Lenient by design: stored
  // data decodes the way it always has, so a foreign character counts as 255 and the
  // first "=" ends the text.
  static void decode(juce::MemoryBlock& destination, const juce::String& text);
  static juce::MemoryBlock decodeToBlock(const juce::String& text);
};

}  // namespace rk
