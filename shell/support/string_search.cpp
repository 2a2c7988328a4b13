/*
 * Finds words in text without regard to ASCII case, moving through the text from left to right but
 * comparing each candidate place from its right end. setPattern builds the folded pattern and two
 * shift tables and find only reads them, so a changed pattern needs all three rebuilt together.
 * The multi-word class splits a query at whitespace into one search per word, and a text matches
 * when each of them finds a place.
 */
#include "shell/support/string_search.h"

#include <cstring>

namespace {

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

std::vector<size_t> prefixFunction(const std::string& p) {
  std::vector<size_t> pi(p.size(), 0);
  for (size_t k = 1; k < p.size(); ++k) {
    size_t j = pi[k - 1];
    while (j > 0 && p[k] != p[j]) j = pi[j - 1];
    if (p[k] == p[j]) ++j;
    pi[k] = j;
  }
  return pi;
}

bool isWordBreak(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

void StringSearch::setPattern(const char* text) {
  pattern_ = text ? text : "";
  folded_.clear();
  goodSuffix_.clear();
  size_t m = pattern_.size();
  for (size_t& p : lastPosition_) p = m;
  if (m == 0) return;
  for (unsigned char c : pattern_) folded_ += static_cast<char>(fold(c));
  for (size_t i = 0; i < m; ++i) lastPosition_[static_cast<unsigned char>(folded_[i])] = i;
  std::vector<size_t> pi = prefixFunction(folded_);
  std::vector<size_t> rho = prefixFunction(std::string(folded_.rbegin(), folded_.rend()));
  // Entry i is the shift after the last m - i bytes matched. For "abab" the start value is 4 - 2 =
  // 2, and entry 4, where nothing matched, drops to 1 in the loop.
  goodSuffix_.assign(m + 1, m - pi[m - 1]);
  for (size_t j = 0; j < m; ++j) {
    size_t c = rho[j];
    size_t shift = j - c + 1;
    if (shift < goodSuffix_[m - c]) goodSuffix_[m - c] = shift;
  }
}

const char* StringSearch::find(const char* text) const {
  size_t m = pattern_.size();
  if (m == 0) return text;
  if (!text || !*text) return nullptr;
  size_t n = std::strlen(text);
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  size_t s = 0;
  while (s + m <= n) {
    size_t i = m;
    while (i > 0 && fold(t[s + i - 1]) == static_cast<unsigned char>(folded_[i - 1])) --i;
    if (i == 0) return text + s;
    size_t last = lastPosition_[fold(t[s + i - 1])];
    size_t shift = goodSuffix_[i];
    // The last < i test keeps the unsigned subtraction from wrapping. A byte absent from the
    // pattern (last == m) fails it too, which leaves the shift to the suffix table.
    if (last < i && i - last - 1 > shift) shift = i - last - 1;
    s += shift;
  }
  return nullptr;
}

void MultiWordStringSearch::setQuery(const char* query) {
  if (!query) {
    query_.clear();
    hasQuery_ = false;
    words_.clear();
    return;
  }
  query_ = query;
  hasQuery_ = true;
  std::vector<std::string> newWords;
  size_t i = 0;
  while (i < query_.size()) {
    while (i < query_.size() && isWordBreak(static_cast<unsigned char>(query_[i]))) ++i;
    size_t start = i;
    while (i < query_.size() && !isWordBreak(static_cast<unsigned char>(query_[i]))) ++i;
    if (i > start) newWords.push_back(query_.substr(start, i - start));
  }
  // Going from "kick loop" to "kick snare", keep ends at 1 and the first search object survives.
  size_t keep = 0;
  while (keep < newWords.size() && keep < words_.size() && words_[keep]->patternText() == newWords[keep]) ++keep;
  words_.resize(keep);
  for (size_t k = keep; k < newWords.size(); ++k)
    words_.push_back(std::make_unique<StringSearch>(newWords[k].c_str()));
}

bool MultiWordStringSearch::matches(const char* text) const {
  for (const auto& w : words_)
    if (!w->find(text)) return false;
  return true;
}
