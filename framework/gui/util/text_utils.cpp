/*
 * Splits text into tokens and orders version strings. A version is cut at its first dash and split
 * at dots, and its parts are then compared as numbers from left to right until two differ.
 */
#include "framework/gui/util/text_utils.h"

#include "text/separated_values.h"

namespace rk {

juce::StringArray tokenize(const juce::String& text) { return tokenize(text, " \n\r\t", "\""); }

juce::StringArray tokenize(const juce::String& text, const juce::String& breakCharacters,
                           const juce::String& quoteCharacters) {
  juce::StringArray tokens;
  tokens.addTokens(text, breakCharacters, quoteCharacters);
  return tokens;
}

namespace {

SeparatedValues versionParts(const juce::String& text) {
  const int dash = text.indexOfChar('-');
  return SeparatedValues(dash < 0 ? text : text.substring(0, dash), '.');
}

// Leading decimal digits after leading white space; saturates instead of overflowing.
juce::int64 partValue(const juce::String& part) {
  auto p = part.getCharPointer();
  while (p.isWhitespace()) ++p;
  juce::int64 value = 0;
  for (; p.isDigit(); ++p) {
    value = value * 10 + (*p - '0');
    // Checked after each digit, so value is at most 2^40 when it is multiplied by ten and stays
    // far below the 64-bit limit.
    if (value > (juce::int64{1} << 40)) break;
  }
  return value;
}

}  // namespace

int compareVersionStrings(const juce::String& a, const juce::String& b) {
  const SeparatedValues pa = versionParts(a), pb = versionParts(b);
  const int n = juce::jmax(pa.size(), pb.size());
  // "1.10-beta" against "1.9" compares 1 with 1, then 10 with 9, and returns 1; as text, "1.10"
  // would sort first.
  for (int i = 0; i < n; ++i) {
    const juce::int64 va = partValue(pa[i]), vb = partValue(pb[i]);
    if (va != vb) return va < vb ? -1 : 1;
  }
  return 0;
}

}  // namespace rk
