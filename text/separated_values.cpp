/*
 * Splits text at one separator character into an ordered list of tokens and joins the list back
 * with the same character. Parsing and both append operators add to the end of one shared list, so
 * repeated calls accumulate until it is cleared. Tokens are stored unescaped: one that contains
 * the separator comes back from a round trip as several.
 */
#include "text/separated_values.h"

namespace rk {

SeparatedValues::SeparatedValues(juce::juce_wchar separator)
    : separator_(juce::String::charToString(separator)) {}

SeparatedValues::SeparatedValues(const juce::String& text, juce::juce_wchar separator)
    : SeparatedValues(separator) {
  parse(text);
}

void SeparatedValues::parse(const juce::String& text) {
  if (text.isEmpty()) return;
  const juce::juce_wchar sep = separator_[0];
  auto start = text.getCharPointer();
  auto p = start;
  for (;;) {
    const juce::juce_wchar c = *p;
    // The terminating zero closes a token just as a separator does, so "a;" yields "a" and an
    // empty token.
    if (c == 0 || c == sep) {
      tokens_.add(juce::String(start, p));
      if (c == 0) break;
      ++p;
      start = p;
    } else {
      ++p;
    }
  }
}

SeparatedValues& SeparatedValues::operator<<(const juce::String& token) {
  tokens_.add(token);
  return *this;
}

SeparatedValues& SeparatedValues::operator<<(int value) {
  tokens_.add(juce::String(value));
  return *this;
}

juce::String SeparatedValues::operator[](int index) const {
  if (index < 0 || index >= tokens_.size()) return {};
  return tokens_[index];
}

void SeparatedValues::remove(int index) {
  if (index >= 0 && index < tokens_.size()) tokens_.remove(index);
}

void SeparatedValues::clear() { tokens_.clear(); }

juce::String SeparatedValues::toString() const { return tokens_.joinIntoString(separator_); }

}  // namespace rk
