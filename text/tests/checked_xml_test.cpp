// Outside XML reaches JUCE's parser only when it is clean, shallow and closed: texts that
// make the parser loop for ever or recurse off the stack are refused with a reason.

#include <gtest/gtest.h>

#include "text/document_text.h"

namespace {

TEST(CheckedXml, refusesWhatTheParserCannotTakeAndReadsTheRest) {
  struct Case {
    const char* what;
    juce::String text;
    const char* reason;  // empty: reads
  };
  juce::String deep;
  for (int i = 0; i < 20; ++i) deep << "<a>";
  for (int i = 0; i < 20; ++i) deep << "</a>";
  const Case cases[] = {
      {"plain document", "<root a=\"1\"><child/></root>", ""},
      {"declaration and comment", "<?xml version=\"1.0\"?><root><!-- x --></root>", ""},
      // JUCE's parser loops for ever on this one (found by fuzzing a state reader).
      {"unclosed tags with processing instructions",
       "<penfect id=\"T_GLOBAL\"><paramcters><?arameter n><parametersd=\"T<effet id=\"TA_GLOBAL\">"
       "<paramcters<?>arameter n><parameu%",
       "A processing instruction"},
      {"unclosed element", "<root><child></root>", "An unclosed tag or element"},
      {"deeper than allowed", deep, "nested too deep"},
      {"empty", "", "Malformed XML"},
  };
  for (const Case& c : cases) {
    juce::String error;
    const auto root = velmor::parseCheckedXml(c.text, 16, &error);
    if (*c.reason == 0) {
      EXPECT_NE(root, nullptr) << c.what << ": " << error;
    } else {
      EXPECT_EQ(root, nullptr) << c.what;
      EXPECT_TRUE(error.contains(c.reason)) << c.what << ": " << error;
    }
  }
  EXPECT_NE(velmor::parseCheckedXml(deep, 20, nullptr), nullptr) << "the limit is the caller's";
}

}  // namespace
