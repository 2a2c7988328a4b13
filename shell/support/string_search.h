#pragma once
// Case-insensitive word search (Boyer-Moore over ASCII-folded bytes) and the
// multi-word query of the preset browser: a text matches when it contains every word.

#include <memory>
#include <string>
#include <vector>

class StringSearch {
 public:
  explicit StringSearch(const char* text = nullptr) { setPattern(text); }
  virtual ~StringSearch() = default;
  void setPattern(const char* text);
  // The first occurrence in the text (ASCII letters fold), or null. The empty search
  // answers the start of the text; an empty text answers null.
  const char* find(const char* text) const;
  const std::string& patternText() const { return pattern_; }

 private:
  std::string pattern_;
  std::string folded_;
  size_t lastPosition_[256] = {};
  std::vector<size_t> goodSuffix_;
};

class MultiWordStringSearch {
 public:
  explicit MultiWordStringSearch(const char* query = nullptr) { setQuery(query); }
  virtual ~MultiWordStringSearch() = default;
  // Rebuilds only the searches from the first changed word on.
  void setQuery(const char* query);
  const std::vector<std::unique_ptr<StringSearch>>& words() const { return words_; }
  // Every word found in the text (true without words).
  bool matches(const char* text) const;

 private:
  std::string query_;
  bool hasQuery_ = false;
  std::vector<std::unique_ptr<StringSearch>> words_;
};
