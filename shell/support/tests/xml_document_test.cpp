/*
 * Parses short texts, inspects the node tree and writes it back out. Malformed, too deeply nested
 * or explosively growing input has to leave the document invalid. The writing tests compare exact
 * output, with and without indentation, and parse written text again to show that the tree
 * survives.
 */
#include "shell/support/xml_document.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlDocument, ParsesTreeAttributesAndText) {
  XML::Document doc("<a x='1'><b/>t</a>");
  ASSERT_TRUE(doc.isValid());
  const XML::Node* a = doc.root();
  EXPECT_EQ(a->name(), "a");
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(a->getAttributeString("x"), "1");
  ASSERT_EQ(a->children().size(), 1u);
  EXPECT_EQ(a->children()[0]->name(), "b");
  EXPECT_EQ(a->children()[0]->parent(), a);
  EXPECT_EQ(a->text(), "t");
}

TEST(XmlDocument, AttributeLookupTakesFirstOfEqualNamesAndExactNames) {
  XML::Node n(nullptr, "n");
  n.addAttribute("k", "first");
  n.addAttribute("k", "second");
  n.addAttribute("kk", "long");
  std::string v;
  EXPECT_TRUE(n.getAttribute("k", &v));
  EXPECT_EQ(v, "first");
  EXPECT_TRUE(n.getAttribute("k"));
  EXPECT_FALSE(n.getAttribute("K", &v));
  EXPECT_EQ(v, "first");  // untouched when absent
  EXPECT_EQ(n.getAttributeString("missing"), "");
  EXPECT_EQ(n.getAttributeString("kk"), "long");
}

TEST(XmlDocument, TextKeepsWhitespaceBetweenChildrenAndEntities) {
  XML::Document doc("<r>\n  <c/>\n a&amp;b&#65;</r>");
  ASSERT_TRUE(doc.isValid());
  // A node's text is joined across its children: the part before c, then the part after it, with
  // &amp; and &#65; already decoded to & and A.
  EXPECT_EQ(doc.root()->text(), "\n  \n a&bA");
}

// In the UTF-8 rows, C3 announces a continuation byte that 28 is not, and C0 AF is a two-byte form
// of the one-byte '/'. The NUL row passes its length, 8, because a plain literal would end at the
// NUL.
TEST(XmlDocument, MalformedInputFailsCleanly) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"second top-level element", "<a/><b/>"},
      {"empty text", ""},
      {"only blanks", "   "},
      {"unclosed element", "<a><b></a>"},
      {"truncated", "<a x='1"},
      {"bad utf-8 in text", std::string("<a>\xC3\x28</a>")},
      {"bad utf-8 in attribute", std::string("<a x='\xFF\xFE'/>")},
      {"overlong utf-8", std::string("<a>\xC0\xAF</a>")},
      {"lone continuation byte in name", std::string("<a\x80/>")},
      {"text outside root", "x<a/>"},
      {"nul inside", std::string("<a>\0</a>", 8)},
  };
  for (const auto& c : cases) {
    XML::Document doc(c.text);
    EXPECT_FALSE(doc.isValid()) << c.name;
  }
}

TEST(XmlDocument, DeepNestingFailsInsteadOfExhaustingTheStack) {
  std::string deep;
  // The tags are balanced, so nothing but the depth can make this text fail.
  const int n = XML::Document::kMaxDepth + 10;
  for (int i = 0; i < n; ++i) deep += "<e>";
  for (int i = 0; i < n; ++i) deep += "</e>";
  EXPECT_FALSE(XML::Document(deep).isValid());
  std::string fits;
  for (int i = 0; i < 100; ++i) fits += "<e>";
  for (int i = 0; i < 100; ++i) fits += "</e>";
  EXPECT_TRUE(XML::Document(fits).isValid());
}

TEST(XmlDocument, ReparseReplacesTheTreeAndClearEmpties) {
  XML::Document doc;
  EXPECT_FALSE(doc.isValid());  // no root
  EXPECT_TRUE(doc.parse("<a/>"));
  // A failed parse must leave the object usable: the next one succeeds and sets a new root.
  EXPECT_FALSE(doc.parse("<a>"));
  EXPECT_TRUE(doc.parse(std::string("<b/>")));
  EXPECT_EQ(doc.root()->name(), "b");
  doc.clear();
  EXPECT_EQ(doc.root(), nullptr);
}

TEST(XmlDocument, EscapesTheFiveCharactersAndLineBreaksOnRequest) {
  EXPECT_EQ(XML::escapeText("\"&'<>x", false), "&quot;&amp;&apos;&lt;&gt;x");
  // An XML parser turns a literal line break in an attribute value into a blank, so only the
  // numeric form survives being read again.
  EXPECT_EQ(XML::escapeText("a\nb\rc", true), "a&#10;b&#13;c");
  EXPECT_EQ(XML::escapeText("a\nb\rc", false), "a\nb\rc");
}

TEST(XmlDocument, WritesAttributesEscapedAndTextAsGiven) {
  XML::Document doc("<a v='a&amp;b' w='l&#10;m'>x\ny</a>");
  ASSERT_TRUE(doc.isValid());
  // Attribute values were decoded on parsing and are encoded again here, whereas the line break in
  // the element's text stays literal.
  EXPECT_EQ(doc.toString(false, ""), "<a v=\"a&amp;b\" w=\"l&#10;m\">x\ny</a>");
  EXPECT_EQ(doc.toString(true, ""), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a v=\"a&amp;b\" w=\"l&#10;m\">x\ny</a>");
}

TEST(XmlDocument, WritesIndentedTreeWithTrimmedTextOneStepDeeper) {
  XML::Document doc("<r a='1'>  hello \n<c><d/></c><e>t </e></r>");
  ASSERT_TRUE(doc.isValid());
  // r has child elements, so its trimmed text gets a line of its own ahead of them. e holds only
  // text and stays on one line with its trailing blank.
  EXPECT_EQ(doc.toString(false, "  "),
            "<r a=\"1\">\n"
            "  hello\n"
            "  <c>\n"
            "    <d />\n"
            "  </c>\n"
            "  <e>t </e>\n"
            "</r>\n");
  EXPECT_EQ(doc.toString(false, ""), "<r a=\"1\">hello<c><d /></c><e>t </e></r>");
  // Written text parses back to the same tree.
  XML::Document again(doc.toString(true, "\t"));
  ASSERT_TRUE(again.isValid());
  // Compared without indentation, because the layout blanks of the first output were parsed as
  // text and are trimmed when written.
  EXPECT_EQ(again.toString(false, ""), doc.toString(false, ""));
}

TEST(XmlDocument, EmptyDocumentWritesOnlyTheHeader) {
  XML::Document doc;
  EXPECT_EQ(doc.toString(true, "  "), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  EXPECT_EQ(doc.toString(false, "  "), "");
}

TEST(XmlParser, RefusesMissingInput) {
  XML::Document handler;
  XML::Parser p;
  EXPECT_FALSE(p.parse(nullptr, 0, &handler));
  XML::Parser q;
  EXPECT_FALSE(q.parse("<a/>", 4, nullptr));
}

}  // namespace

namespace {

TEST(XmlDocument, EntityExpansionBombFails) {
  // Every entity repeats the previous one ten times: a0 has 10 characters, a1 has 100, and a9
  // would expand to 10^10.
  std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxx\">";
  for (int i = 1; i <= 9; ++i)
    doc += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
      std::string ten;
      for (int k = 0; k < 10; ++k) ten += "&a" + std::to_string(i - 1) + ";";
      return ten;
    }() + "\">";
  doc += "]><r>&a9;</r>";
  XML::Document parsed(doc);
  EXPECT_FALSE(parsed.isValid());
  // A partial tree may remain after the failure; its root text then has to be below 64 MiB.
  if (parsed.root()) {
    EXPECT_LT(parsed.root()->text().size(), size_t{64} << 20);
  }
}

}  // namespace
