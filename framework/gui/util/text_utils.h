#pragma once
// Tokenising and dotted version ordering for the framework's texts.

#include <juce_core/juce_core.h>

namespace rk {

// Split at spaces, line feeds, carriage returns and tabs; double-quoted text stays one
// token with its quotes; consecutive separators give empty tokens.
juce::StringArray tokenize(const juce::String& text);
juce::StringArray tokenize(const juce::String& text, const juce::String& breakCharacters,
                           const juce::String& quoteCharacters);

// -1 when a is older than b, 0 when equal, 1 when newer. Anything from the first "-" on
// is ignored; missing parts count 0, a part is worth its leading digits.
int compareVersionStrings(const juce::String& a, const juce::String& b);

}  // namespace rk
