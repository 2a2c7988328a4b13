#pragma once
// Small preset documents for the preset, core and bridge tests.

#include <juce_core/juce_core.h>

#include <memory>

#include "model/preset.h"

namespace presettest {

inline std::unique_ptr<juce::XmlElement> parse(const juce::String& text) { return juce::parseXML(text); }

// A version-6 document: channel c's slot s holds ids[c * 5 + s] (missing: empty).
inline juce::String document(std::initializer_list<const char*> ids, const juce::String& extra = {},
                             const juce::String& channelsExtra = {}) {
  juce::String text = "<preset format_version=\"6\" information=\"\"><channels>";
  auto it = ids.begin();
  for (int c = 0; c < 4; ++c) {
    text << "<channel><slots>";
    for (int s = 0; s < 5; ++s) {
      const char* id = it != ids.end() ? *it++ : "TA_DUMMY";
      text << "<effect id=\"" << id << "\"><parameters/></effect>";
    }
    text << "</slots></channel>";
  }
  text << channelsExtra << "</channels>" << extra << "</preset>";
  return text;
}

inline std::unique_ptr<Preset> read(const juce::String& text) {
  auto e = parse(text);
  return e ? Preset::fromXml(*e, false, {}) : nullptr;
}

inline juce::String write(const Preset& p) { return p.toXml()->toString(); }

}  // namespace presettest
