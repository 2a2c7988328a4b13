// Outside XML reaches JUCE's parser only when it is clean, shallow and closed: texts that
// make the parser loop for ever or recurse off the stack are refused with a reason.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// The check reads markup as the parser does: a quote opens a value only after an
// attribute's '=', so a stray quote can no longer hide elements from the count.
TEST(CheckedXml, theCheckReadsTagsQuotesCommentsAndCdataAsTheParserDoes) {
  struct Case {
    const char* what;
    const char* text;
    const char* reason;  // empty: reads
    int deepest;         // as counted when it reads
  };
  const Case cases[] = {
      {"quote in text", "<r>it's \"so\"</r>", "", 1},
      {"'>' and '<' inside values", "<r a='x>y' b=\"<\"><c d = '1'/></r>", "", 1},
      {"values without space between", "<r a='1'b=\"2\"/>", "", 0},
      {"elements inside a comment do not count", "<r><!-- <a><a><a> --><b/></r>", "", 1},
      {"elements inside CDATA do not count", "<r><![CDATA[<a><a>']]></r>", "", 1},
      {"end tag with spaces", "<r><a></a  ></r >", "", 2},
      {"stray quote in a tag", "<r><x '><a><a>'/></r>", "A malformed tag", 0},
      {"attribute without '='", "<r a/>", "An attribute without a value", 0},
      {"unquoted value", "<r a=1/>", "An unquoted attribute value", 0},
      {"unclosed value", "<r a='1/>", "An unclosed attribute value", 0},
      {"unknown entity in a value", "<r a='&x;'/>", "An unknown entity", 0},
      {"entity in a comment is no entity", "<r><!-- &x; --></r>", "", 1},
      {"space before the name", "<r>< a></a></r>", "A malformed tag", 0},
      {"'<' alone in text", "<r>a < b</r>", "A malformed tag", 0},
      {"name beyond ASCII", "<r\xc3\xa9/>", "A malformed tag", 0},
      {"end tag with an attribute", "<r><a></a x='>'></r>", "A malformed end tag", 0},
      {"CDATA outside the document element", "<![CDATA[<a>]]><r/>", "A CDATA section outside", 0},
      {"comment inside a tag", "<r <!-- x --> />", "A malformed tag", 0},
      {"end tag without element", "<r/></r>", "An end tag without its element", 0},
      {"tag cut off", "<r a='1'", "An unclosed tag", 0},
  };
  for (const Case& c : cases) {
    const velmor::XmlScan scan = velmor::scanXmlText(c.text, std::strlen(c.text), 16);
    if (*c.reason == 0) {
      EXPECT_EQ(scan.fault, "") << c.what;
      EXPECT_EQ(scan.deepest, c.deepest) << c.what;
      juce::String error;
      EXPECT_NE(velmor::parseCheckedXml(juce::String::fromUTF8(c.text), 16, &error), nullptr) << c.what << ": " << error;
    } else {
      EXPECT_NE(scan.fault.find(c.reason), std::string::npos) << c.what << ": " << scan.fault;
    }
  }
}

// Generated hostile documents: each one overflowed the parser's stack or took it most of
// a minute before the check refused it.
TEST(CheckedXml, hostileDocumentsAreRefusedBeforeTheParserRuns) {
  std::string hidden = "<r><x '>";
  for (int i = 0; i < 100000; ++i) hidden += "<a>";
  hidden += "'/></r>";  // 300 KB
  juce::String error;
  EXPECT_EQ(velmor::parseCheckedXml(juce::String(hidden), velmor::kMaxOutsideXmlDepth, &error), nullptr);
  EXPECT_TRUE(error.contains("A malformed tag")) << error;

  std::string names = "<r";
  for (int i = 0; i < 300000; ++i) names += " a" + std::to_string(i) + "='1'";
  names += "/>";  // 3.8 MB
  EXPECT_EQ(velmor::parseCheckedXml(juce::String::fromUTF8(names.data(), static_cast<int>(names.size())),
                                    velmor::kMaxOutsideXmlDepth, &error),
            nullptr);
  EXPECT_TRUE(error.contains("Too many attributes in one element")) << error;

  // The same names spread over elements of few attributes each.
  std::string spread = "<r>";
  for (int i = 0; i < 300000; ++i) spread += "<e a" + std::to_string(i) + "='1'/>";
  spread += "</r>";
  EXPECT_EQ(velmor::scanXmlText(spread.data(), spread.size(), 16).fault.find("Too many different names"), 0u);

  // Up to the limits a document reads.
  std::string many = "<r>";
  for (int i = 0; i < velmor::kMaxXmlNamesPerDocument - 2; ++i) many += "<e a" + std::to_string(i) + "='1'/>";
  many += "<e";
  for (int i = 0; i < velmor::kMaxXmlAttributesPerElement; ++i) many += " a" + std::to_string(i) + "='2'";
  many += "/></r>";
  EXPECT_NE(velmor::parseCheckedXml(juce::String::fromUTF8(many.data(), static_cast<int>(many.size())), 4, &error),
            nullptr)
      << error;
  many.insert(many.size() - 6, " b='3'");
  EXPECT_NE(velmor::scanXmlText(many.data(), many.size(), 4).fault, "");
}

}  // namespace
