/*
 * Checks a text search that ignores ASCII case, and a query whose words must all occur in a text.
 * The single search is tried on chosen cases and then on thousands of generated ones, compared
 * with the plain search written here. The query tests compare object addresses to see which word
 * searches survive a change.
 */
#include "shell/support/string_search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The plain search the folded Boyer-Moore must agree with.
long naiveFind(const std::string& text, const std::string& word) {
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  // An empty word is found at 0 even in an empty text, so this test has to come before the one on
  // the text.
  if (word.empty()) return 0;
  if (text.empty()) return -1;
  size_t p = fold(text).find(fold(word));
  return p == std::string::npos ? -1 : static_cast<long>(p);
}

long position(const StringSearch& s, const std::string& text) {
  const char* hit = s.find(text.c_str());
  return hit ? hit - text.c_str() : -1;
}

}  // namespace

TEST(StringSearch, findsFirstOccurrenceIgnoringAsciiCase) {
  struct Case {
    const char* word;
    const char* text;
    long expect;
  };
  // In abcabcabd the first try agrees on abcab and then meets c instead of d; the hit starts at 3,
  // so a shift by the whole word would miss it. The literals are split before B and b, which are
  // hex digits and would extend the escape.
  const Case cases[] = {
      {"Kick", "big KICK drum", 4},
      {"\xc3\x84" "B", "\xc3\xa4" "b", -1},  // only ASCII letters fold
      {"", "anything", 0},
      {"a", "", -1},
      {"abcabd", "abcabcabd", 3},
      {"aab", "aaab", 1},
      {"drum", "dru", -1},
      {"NA", "banana", 2},
      {"[x]", "{X}", -1},  // brackets are not letters
  };
  for (const Case& c : cases) {
    StringSearch s(c.word);
    EXPECT_EQ(position(s, c.text), c.expect) << "'" << c.word << "' in '" << c.text << "'";
  }
}

TEST(StringSearch, agreesWithAPlainSearchOnManyPatterns) {
  // Small alphabets make repeated borders, where good-suffix shifts go wrong first.
  uint32_t state = 12345;
  // The seed is fixed and unsigned arithmetic wraps, so every run tries the same patterns.
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    std::string word, text;
    // Words have 1 to 6 letters and texts 0 to 29, so a text can be empty or shorter than the
    // word.
    size_t wl = 1 + next() % 6, tl = next() % 30;
    for (size_t i = 0; i < wl; ++i) word += "abAB"[next() % 4];
    for (size_t i = 0; i < tl; ++i) text += "abAB"[next() % 4];
    StringSearch s(word.c_str());
    ASSERT_EQ(position(s, text), naiveFind(text, word)) << "'" << word << "' in '" << text << "'";
  }
}

TEST(MultiWordStringSearch, wordsSplitOnBlanksAndRebuildFromFirstChange) {
  MultiWordStringSearch q("bass  DI");
  ASSERT_EQ(q.words().size(), 2u);
  EXPECT_EQ(q.words()[0]->patternText(), "bass");
  EXPECT_EQ(q.words()[1]->patternText(), "DI");
  const StringSearch* first = q.words()[0].get();
  const StringSearch* second = q.words()[1].get();
  q.setQuery("bass DIRTY");
  ASSERT_EQ(q.words().size(), 2u);
  EXPECT_EQ(q.words()[0].get(), first) << "unchanged first word keeps its search";
  EXPECT_EQ(q.words()[1]->patternText(), "DIRTY");
  // bass became Bass, so the first word has changed and everything from there on is rebuilt. Tab
  // and newline split words as spaces do.
  q.setQuery("Bass\tdirty\nmore");
  EXPECT_EQ(q.words()[0]->patternText(), "Bass") << "letter case counts for keeping";
  EXPECT_EQ(q.words().size(), 3u);
  // The addresses are taken again because the searches noted before have been replaced.
  first = q.words()[0].get();
  second = q.words()[1].get();
  q.setQuery("Bass dirty");
  ASSERT_EQ(q.words().size(), 2u) << "surplus searches dropped";
  EXPECT_EQ(q.words()[0].get(), first);
  EXPECT_EQ(q.words()[1].get(), second);
  EXPECT_TRUE(q.matches("dirty BASS loop"));
  EXPECT_FALSE(q.matches("bass clean"));
}

TEST(MultiWordStringSearch, emptyOrBlankQueryMatchesEverything) {
  // The cast gives the list a common element type, which the compiler could not deduce from a bare
  // nullptr beside string literals.
  for (const char* query : {static_cast<const char*>(nullptr), "", "   \t\r\n\v\f"}) {
    MultiWordStringSearch q(query);
    EXPECT_TRUE(q.words().empty()) << (query ? query : "(none)");
    EXPECT_TRUE(q.matches("Any preset"));
    EXPECT_TRUE(q.matches(""));
  }
}
