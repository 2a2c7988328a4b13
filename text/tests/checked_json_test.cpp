// Outside JSON reaches JUCE's recursive parser only when it nests within a limit, and
// outside files are read only when they are files: a FIFO or a folder is refused at once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"
#include "text/document_text.h"

namespace {

TEST(CheckedJson, refusesDeepNestingAndReadsTheRest) {
  // Neither text is ever closed, so the refusal has to come from counting the depth, before a
  // recursive parse could use up the stack.
  const juce::String deepArrays = juce::String::repeatedString("[", 100000);
  const juce::String deepObjects = juce::String::repeatedString("{\"a\":", 100000);
  struct Case {
    const char* what;
    juce::String text;
    bool reads;
  };
  // The loop below passes a limit of 8, and the rows with 8 and 9 nested arrays pin it as
  // inclusive.
  const Case cases[] = {
      {"reply", "{\"success\": true, \"returnValue\": [1, {\"a\": [2]}]}", true},
      // Brackets inside strings, escaped quotes included, are no nesting.
      {"brackets in strings", "{\"t\": \"[[[[[[\\\"[[[[[[\", \"u\": [\"{{{{{{{{\"]}", true},
      {"at the limit", juce::String::repeatedString("[", 8) + juce::String::repeatedString("]", 8), true},
      {"one past the limit", juce::String::repeatedString("[", 9) + juce::String::repeatedString("]", 9), false},
      {"100,000 unclosed arrays", deepArrays, false},
      {"100,000 unclosed objects", deepObjects, false},
      {"not JSON", "<html>", false},
  };
  for (const Case& c : cases) {
    juce::var value;
    const juce::Result r = velmor::parseCheckedJson(c.text, 8, value);
    EXPECT_EQ(r.wasOk(), c.reads) << c.what << ": " << r.getErrorMessage();
    // A refusal must leave no partly built value behind.
    if (!c.reads) {
      EXPECT_TRUE(value.isVoid()) << c.what;
    }
  }
  EXPECT_EQ(static_cast<int>(velmor::checkedJsonValue("42", 8)), 42) << "any value, not only objects";
  // This form returns no result object, so a refusal shows only as a void value.
  EXPECT_TRUE(velmor::checkedJsonValue(deepArrays, velmor::kMaxOutsideJsonDepth).isVoid());
}

TEST(OutsideFile, readsFilesOnlyAndNeverBlocks) {
  testsupport::TempFolder dir;
  // The document starts with a UTF-8 byte order mark, which the reader has to accept ahead of the
  // root element.
  testsupport::writeFileText(dir / "doc.xml", "\xEF\xBB\xBF<root><a/></root>");
  ASSERT_TRUE(testsupport::makeFifo(dir / "fifo.xml"));
  // Reaches the FIFO under a second name, so a link to a special file is covered as well.
  ASSERT_EQ(::symlink((dir / "fifo.xml").c_str(), (dir / "link.xml").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder.xml").c_str(), 0700), 0);
  // Set up before the first read, because its count at the end tells whether a reader waited.
  testsupport::FifoReleaser release(dir / "fifo.xml");
  juce::String error;
  EXPECT_NE(velmor::parseCheckedXml(juce::File(dir / "doc.xml"), 8, &error), nullptr) << error;
  for (const char* name : {"fifo.xml", "link.xml", "folder.xml", "missing.xml"}) {
    // Emptied for each name, or the reason left by the previous file would satisfy the check.
    error.clear();
    EXPECT_EQ(velmor::parseCheckedXml(juce::File(dir / name), 8, &error), nullptr) << name;
    EXPECT_TRUE(error.isNotEmpty()) << name;
  }
  EXPECT_EQ(release.releases(), 0) << "a reader waited on the FIFO";
  juce::String text;
  // The file holds 20 bytes, 3 of the mark and 17 of markup, against the 10 allowed here.
  EXPECT_FALSE(velmor::readOutsideFile(juce::File(dir / "doc.xml"), 10, text, &error)) << "over the size limit";
}

}  // namespace
