// Hostile documents against the preset reader: every input either reads or is refused,
// never crashes, and a preset that reads writes a document that reads again.

#include <cstddef>
#include <cstdint>

#include "model/preset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const juce::String text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const std::unique_ptr<juce::XmlElement> root = Preset::parseDocument(text);
  if (!root) return 0;
  const std::unique_ptr<Preset> p = Preset::fromXml(*root, false, {});
  if (!p) return 0;
  const std::unique_ptr<juce::XmlElement> again = p->toXml();
  if (Preset::fromXml(*again, false, {}) == nullptr) __builtin_trap();
  return 0;
}
