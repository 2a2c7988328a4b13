// Preset text that JUCE's XML parser cannot take safely is refused with a reason before
// the parser sees it, whether it comes as a string or as the bridge's bytes. Run under
// AddressSanitizer, a step past the end of any of these texts would fail the test.

#include <gtest/gtest.h>

#include <string>

#include "model/engine_bridge.h"
#include "model/preset.h"
#include "model/tests/preset_test_support.h"
#include "text/document_text.h"

namespace {

// An empty id list makes every slot TA_DUMMY. The result is a std::string so that the cases below
// can splice in bytes that are not valid UTF-8.
std::string minimal() { return presettest::document({}).toStdString(); }

// The bytes as one string, NUL bytes and malformed UTF-8 kept (fromUTF8 with a size copies).
juce::String raw(const std::string& bytes) { return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())); }

}  // namespace

// The check takes a pointer and a size, so a NUL counts as content and is refused rather than
// ending the text. That case needs the explicit length 3, because a string built from the bare
// literal would stop after "a".
TEST(DocumentText, strictUtf8) {
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"ASCII", "abc", true},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8", true},
      {"highest code point", "\xf4\x8f\xbf\xbf", true},
      {"stray continuation byte", "\xbc\x34", false},
      {"lead byte of a five-byte form", "a\xfd", false},
      {"cut-off sequence at the end", "a\xe2\x82", false},
      {"overlong slash", "\xc0\xaf", false},
      {"overlong three-byte form", "\xe0\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"NUL byte", std::string("a\0b", 3), false},
  };
  // The top of the range is tested from both sides: F4 8F BF BF decodes to U+10FFFF and passes,
  // while F4 90 80 80 would be U+110000 and fails. C0 AF and E0 80 AF both spell the slash 0x2F in
  // more bytes than it needs.
  for (const auto& c : cases) EXPECT_EQ(velmor::isStrictUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}

// Each case spoils one valid document in one place, so the reason reported can be tied to that
// spot.
TEST(DocumentText, hostileTextsAreRefusedWithTheirReason) {
  const std::string doc = minimal();
  // This split relies on the helper's document having no XML declaration: the first '>' then
  // closes the root's start tag. With a declaration in front, the cases would insert their text
  // before the root instead of inside it.
  const std::string body = doc.substr(doc.find('>') + 1);  // after the root's start tag
  const std::string root = doc.substr(0, doc.find('>') + 1);
  // The reasons are matched as substrings, so most cases give only the telling part, while the
  // first one also pins the byte offset. In the "unclosed element" case the nine characters
  // dropped are exactly "</preset>", which leaves the root open.
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      // Found by the coverage-guided fuzzer: JUCE's parser stepped past the end of these.
      {"three bad bytes", "\xbc\x34\xfd", "Not valid UTF-8 at byte 0"},
      {"five-byte lead at the end", doc + "\xfd", "Not valid UTF-8"},
      {"overlong form in an attribute", root + "<a b=\"\xc0\xbc\"/>" + body, "Not valid UTF-8"},
      {"processing instruction inside", root + "<?x \xfd?>" + body, "Not valid UTF-8"},
      {"processing instruction after the root", doc + "<?pi data?>", "A processing instruction"},
      {"processing instruction without an end", root + "<?" + body, "A processing instruction"},
      {"control character", root + "\x01" + body, "A character XML does not allow"},
      {"document type with entities", "<!DOCTYPE p [<!ENTITY a \"&a;&a;\">]>" + doc, "A document type"},
      {"undefined entity", root + "&a;" + body, "An unknown entity"},
      {"ampersand at the end", doc + "&", "An unknown entity"},
      {"hex reference cut off at the end", doc + "&#x", "An unknown entity"},
      {"reference to NUL", root + "<a b=\"&#0;\"/>" + body, "reference to no XML character"},
      {"reference above U+10FFFF", root + "<a b=\"&#x110000;\"/>" + body, "reference to no XML character"},
      {"reference with too many digits", root + "<a b=\"&#99999999999;\"/>" + body, "reference to no XML character"},
      {"unclosed comment", doc + "<!-- ", "An unclosed comment"},
      {"unclosed XML declaration", "<?xml version=\"1.0\"" + doc, "An unclosed XML declaration"},
      {"unclosed element", doc.substr(0, doc.size() - 9), "An unclosed tag or element"},
      {"empty", "", "Malformed XML"},
  };
  for (const auto& c : cases) {
    juce::String error;
    EXPECT_EQ(Preset::parseDocument(raw(c.bytes), &error), nullptr) << c.what;
    EXPECT_TRUE(error.contains(c.reason)) << c.what << ": " << error;
  }
}

// The counterpart of the refusals: a strict check must still let through the declaration,
// references and comments that a legitimate file may hold.
TEST(DocumentText, whatTheWriterEmitsStillReads) {
  Preset p;
  // The replacement needs the default preset to write an empty information attribute; otherwise
  // nothing is inserted and the attribute check below fails. The inserted text mixes named,
  // decimal and hexadecimal references: &#10; is a newline, &#x20AC; the euro sign and &#233; an
  // accented e.
  const std::string written =
      p.toXml()->toString().replace("information=\"\"", "information=\"a &amp; b&#10;&lt;&#x20AC;&#233;\"").toStdString();
  ASSERT_NE(written.find("<?xml"), std::string::npos) << "the writer's declaration is allowed";
  // Inside a comment "<?" and "&" are plain characters, though both are refused elsewhere in the
  // document.
  const std::string withComment = written + "<!-- note <? & -->";
  for (const std::string& text : {written, withComment}) {
    juce::String error;
    const auto root = Preset::parseDocument(raw(text), &error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->getStringAttribute("information"), juce::String::fromUTF8("a & b\n<\xe2\x82\xac\xc3\xa9"));
    EXPECT_NE(Preset::fromXml(*root, false, {}), nullptr);
  }
}

TEST(DocumentText, theBridgeRefusesMalformedBytesBeforeJuceCopiesThem) {
  Core* core = createCore(0, 48000.0f);
  const std::string good = minimal();
  // These texts travel as C strings, so none may hold a real NUL. C0 80 is the overlong form of
  // NUL, which does not end the string, and E0 81 81 is an overlong "A" (0x41) placed before an
  // otherwise good document.
  for (const std::string& bad : {std::string("\xbc\x34\xfd"), good + "\xc0\x80\xc0\x80\xc0\x80\xc0\x80" + good,
                                 std::string("\xe0\x81\x81", 3) + good}) {
    EXPECT_EQ(engineCommand(core, 13, 0, 0.0f, bad.c_str()), 0.0f);
    EXPECT_EQ(presetFromText(bad.c_str()), nullptr);
  }
  // The same core accepts a good document after the three refusals, so a refused text does not
  // leave it unusable. The command answers 1 for accepted and 0 for refused.
  EXPECT_EQ(engineCommand(core, 13, 0, 0.0f, good.c_str()), 1.0f);
  engineCommand(core, 0, 0, 0.0f, nullptr);
}
