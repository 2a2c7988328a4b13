/*
 * Gives access to the embedded catalog bytes as a plain pointer with its size, or as a
 * juce::String decoded from UTF-8 by explicit length.
 */
#include "model/catalog/embedded_catalog.h"

namespace rk {

extern const unsigned char kEmbeddedCatalogXml[];
extern const std::size_t kEmbeddedCatalogXmlSize;

const char* embeddedCatalogXml() { return reinterpret_cast<const char*>(kEmbeddedCatalogXml); }
std::size_t embeddedCatalogXmlSize() { return kEmbeddedCatalogXmlSize; }

juce::String embeddedCatalogText() {
  return juce::String::fromUTF8(embeddedCatalogXml(), static_cast<int>(kEmbeddedCatalogXmlSize));
}

}  // namespace rk
