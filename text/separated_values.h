#pragma once
// A list of text tokens bound to one separator character: keys and value lists that
// travel as one line of text are built and parsed back with it.

#include <juce_core/juce_core.h>

namespace rk {

class SeparatedValues {
 public:
  explicit SeparatedValues(juce::juce_wchar separator);
  SeparatedValues(const juce::String& text, juce::juce_wchar separator);

  // Appends the tokens of the text; an empty text adds none, n separators add n + 1.
  void parse(const juce::String& text);

  SeparatedValues& operator<<(const juce::String& token);
  SeparatedValues& operator<<(int value);

  int size() const { return tokens_.size(); }
  // The token at the index, or the empty text outside the list.
  juce::String operator[](int index) const;
  void remove(int index);
  void clear();

  juce::String toString() const;
  const juce::String& getSeparator() const { return separator_; }

 private:
  juce::String separator_;
  juce::StringArray tokens_;
};

}  // namespace rk
