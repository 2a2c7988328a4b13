#pragma once
// Checks a preset document's bytes before JUCE builds a string of them or parses them.
// JUCE's UTF-8 string and XML code trust their input: a malformed sequence, a bad
// character reference or a processing instruction in the middle can make them step past
// the end of the text or loop. Only text that passes here reaches them.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>

namespace velmor {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates, code points
// above U+10FFFF or cut-off sequences). A NUL byte is not part of any text.
bool isStrictUtf8(const char* text, size_t size);

// The most attributes one element of an outside document may have, and the most
// different element and attribute names in one document (JUCE's parser keeps every name
// in one sorted pool, so each new name costs as much as all before it).
constexpr int kMaxXmlAttributesPerElement = 2048;
constexpr int kMaxXmlNamesPerDocument = 8192;

// What the check of an XML text found: the fault (empty when the text is fit for the
// parser) with its byte offset, and the deepest nesting of elements that have content
// (an empty-element tag does not count: the parser does not descend into it).
struct XmlScan {
  std::string fault;
  int deepest = 0;
};
// Reads the text by the lexical rules of JUCE's parser: strict UTF-8 with only XML
// characters; at most an XML declaration at the start (no other processing instruction,
// no document type); start tags of ASCII names with quoted attribute values, at most
// kMaxXmlAttributesPerElement of them, end tags of a name alone; comments anywhere
// outside tags, CDATA sections only inside an element; only the predefined entities and
// references to XML characters; every element closed, none deeper than maxDepth, and at
// most kMaxXmlNamesPerDocument different names.
XmlScan scanXmlText(const char* text, size_t size, int maxDepth);

// Empty when the bytes are fit for the XML parser (scanXmlText without a depth limit),
// else the reason with the byte offset.
std::string documentTextFault(const char* text, size_t size);

// The document element of an XML text from outside (a file, a pack, a state block, the
// clipboard, a server's reply), or null with the reason: the text must pass
// scanXmlText with maxDepth and parse without an error. JUCE's parser recurses per level
// and forgives unclosed tags, so both are checked before it runs.
std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::String& text, int maxDepth, juce::String* error);
std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::File& file, int maxDepth, juce::String* error);

// The nesting the framework's documents and states may reach (far more than they use).
constexpr int kMaxOutsideXmlDepth = 256;

// A JSON text from outside (a server's reply, a stored preference) parsed into `result`,
// or a failed result with the reason: arrays and objects may nest no deeper than
// maxDepth. JUCE's JSON parser recurses per level, so the nesting is counted first.
juce::Result parseCheckedJson(const juce::String& text, int maxDepth, juce::var& result);
// Any JSON value (a number or a string too), void when it does not parse or nests too deep.
juce::var checkedJsonValue(const juce::String& text, int maxDepth);
// The nesting JSON from outside may reach.
constexpr int kMaxOutsideJsonDepth = 256;

// The bytes of a regular file of at most maxBytes, as text; false (with the reason) for a
// folder, FIFO, device or anything that cannot be read. Outside files are read only here.
bool readOutsideFile(const juce::File& file, size_t maxBytes, juce::String& text, juce::String* error);
// The size past which an outside document is refused.
constexpr size_t kMaxOutsideFileBytes = 64u << 20;

}  // namespace velmor
