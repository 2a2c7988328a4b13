// The XML check held against the parser it guards: whatever text passes the check with a
// depth limit parses without an error, and the parser's tree nests no deeper than the
// check counted (the parser descends once per element with content, so its tree is
// the measure of its recursion).

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "text/document_text.h"

namespace {

constexpr int kLimit = 6;

struct Depths {
  int anyElement = 0;   // deepest level of any element (the document element is 1)
  int withContent = 0;  // deepest level of an element with children or text
};

void measure(const juce::XmlElement& e, int level, Depths& d) {
  if (e.isTextElement()) return;
  d.anyElement = std::max(d.anyElement, level);
  if (e.getFirstChildElement() != nullptr) d.withContent = std::max(d.withContent, level);
  for (const auto* child : e.getChildIterator()) measure(*child, level + 1, d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const velmor::XmlScan scan = velmor::scanXmlText(text, size, kLimit);
  if (!scan.fault.empty() || size == 0) return 0;  // an empty text is the parser's "not enough input"
  if (scan.deepest > kLimit) __builtin_trap();
  juce::XmlDocument doc(juce::String::fromUTF8(text, static_cast<int>(size)));
  const std::unique_ptr<juce::XmlElement> root = doc.getDocumentElement();
  if (doc.getLastParseError().isNotEmpty()) __builtin_trap();  // the check let through what the parser cannot read
  if (root == nullptr) return 0;
  Depths d;
  measure(*root, 1, d);
  if (d.withContent > scan.deepest || d.anyElement > scan.deepest + 1) __builtin_trap();
  return 0;
}
