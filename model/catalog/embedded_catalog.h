#pragma once
// The effect catalog XML that the library carries (8-bit text, NUL-terminated).

#include <juce_core/juce_core.h>

namespace rk {

const char* embeddedCatalogXml();
std::size_t embeddedCatalogXmlSize();  // in bytes, without the terminating NUL
juce::String embeddedCatalogText();

}  // namespace rk
