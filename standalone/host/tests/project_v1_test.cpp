/*
 * Checks the text form of a version 1 project in both directions: composing gives exact bytes, and
 * parsing gives a status plus optional fields, where an empty one means that the file gave no
 * usable value. The parse helper fixes the expected suffix to vnmp, so the tests vary only the
 * text. Composing has an order: the header comes first, and the chunk is appended behind it with
 * its own size line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "standalone/host/project_v1.h"

using host::ProjectReadStatus;
using host::ProjectV1Contents;

namespace {

ProjectReadStatus parse(const std::string& text, ProjectV1Contents& out) {
  return host::parseProjectV1(text, "vnmp", out);
}

}  // namespace

TEST(ProjectV1, composedTextIsExactlyTheFormat) {
  host::ProjectV1Settings s;
  // Six significant digits are written, so 123.456789 becomes 123.457 and one third becomes
  // 0.333333.
  s.tempo = 123.456789;
  s.timeSigNum = 7;
  s.timeSigDenum = 8;
  s.clickDelta = 0.5f;
  s.click1 = "Click3_Hard";
  s.click2 = "Click3_Soft";
  s.click1Vol = 0.7f;
  s.click2Vol = 1.0f / 3.0f;
  std::string text = host::composeProjectV1Header("vnmp", s);
  // The explicit length keeps the NUL and the c behind it; built from the bare literal, the string
  // would stop after three bytes. The expected text needs its length for the same reason: 145
  // bytes up to the end of the size line, then 5 of chunk.
  host::appendProjectV1Chunk(text, std::string("a\nb\0c", 5));
  EXPECT_EQ(text, std::string("vnmpV 1 1\n"
                              "tempo 123.457\n"
                              "timeSigNum 7\n"
                              "timeSigDenum 8\n"
                              "clickDelta 0.5\n"
                              "click1 Click3_Hard\n"
                              "click2 Click3_Soft\n"
                              "click1Vol 0.7\n"
                              "click2Vol 0.333333\n"
                              "size 5\n"
                              "a\nb\0c",
                              150));
}

TEST(ProjectV1, writtenAndReadBackRestoresEverySettingAndTheChunkByteForByte) {
  host::ProjectV1Settings s;
  // These numbers are exact in binary and fit in six digits, so the equality checks below need no
  // tolerance.
  s.tempo = 97.5;
  s.timeSigNum = 3;
  s.timeSigDenum = 16;
  s.clickDelta = 0.25f;
  s.click1 = "Click9_Soft";
  s.click2 = "Click2_Hard";
  s.click1Vol = 0.5f;
  s.click2Vol = 2.0f;
  // Line breaks, NULs and a key's name inside the chunk: only the count decides its end.
  const std::string chunk("tempo 1\r\n\0size 3\nclick1 x\n\xff", 27);
  std::string text = host::composeProjectV1Header("vnmp", s);
  host::appendProjectV1Chunk(text, chunk);
  ProjectV1Contents c;
  ASSERT_EQ(parse(text, c), ProjectReadStatus::Read);
  EXPECT_EQ(*c.tempo, 97.5);
  EXPECT_EQ(*c.timeSigNum, 3);
  EXPECT_EQ(*c.timeSigDenum, 16);
  EXPECT_EQ(*c.clickDelta, 0.25f);
  EXPECT_EQ(*c.click1, "Click9_Soft");
  EXPECT_EQ(*c.click2, "Click2_Hard");
  EXPECT_EQ(*c.click1Vol, 0.5f);
  EXPECT_EQ(*c.click2Vol, 2.0f);
  ASSERT_TRUE(c.chunk);
  EXPECT_EQ(*c.chunk, chunk);
}

TEST(ProjectV1, readerFollowsTheFormatsRules) {
  struct Case {
    const char* name;
    std::string text;
    ProjectReadStatus status;
    bool chunk;              // a chunk is set
    std::string chunkBytes;  // when set
  };
  const Case cases[] = {
      {"first version number is ignored", "vnmpV 9 1\ntempo 100\nsize 0\n", ProjectReadStatus::Read, false, ""},
      {"version 2 is refused here", "vnmpV 2 2\ntempo 100\nsize 0\n", ProjectReadStatus::WrongVersion, false, ""},
      {"a leading number counts", "vnmpV 1 1abc\nsize 0\n", ProjectReadStatus::Read, false, ""},
      {"another suffix", "wavV 1 1\n", ProjectReadStatus::WrongSuffix, false, ""},
      {"the suffix is compared exactly", "VNMPV 1 1\n", ProjectReadStatus::WrongSuffix, false, ""},
      {"empty file", "", ProjectReadStatus::WrongSuffix, false, ""},
      {"unknown key skipped with its value", "vnmpV 1 1\nmetronome 1\nsize 2\nab", ProjectReadStatus::Read, true,
       "ab"},
      {"size 0 applies no chunk, reading goes on", "vnmpV 1 1\nsize 0\ntempo 90\n", ProjectReadStatus::Read, false,
       ""},
      {"negative size applies no chunk", "vnmpV 1 1\nsize -5\ntempo 90\n", ProjectReadStatus::Read, false, ""},
      // Cut short or without its record: nothing whole to open.
      {"header only", "vnmpV 1 1\n", ProjectReadStatus::NoEffect, false, ""},
      {"settings but no record", "vnmpV 1 1\ntempo 90\nclick1 beep\n", ProjectReadStatus::NoEffect, false, ""},
      {"file ends inside the chunk", "vnmpV 1 1\nsize 10\nabc", ProjectReadStatus::CutInRecord, false, ""},
      {"file ends after the count", "vnmpV 1 1\nsize 10", ProjectReadStatus::CutInRecord, false, ""},
      {"a count far beyond the file", "vnmpV 1 1\nsize 9223372036854775807\nabc", ProjectReadStatus::CutInRecord,
       false, ""},
      // After a complete record a cut one ends the file, which counts as read.
      {"a cut record after a whole one", "vnmpV 1 1\nsize 2\nabsize 10\nxyz", ProjectReadStatus::Read, true, "ab"},
      {"the last chunk counts", "vnmpV 1 1\nsize 1\nasize 2\nbc", ProjectReadStatus::Read, true, "bc"},
      {"key without value at the end", "vnmpV 1 1\nsize 0\ntempo", ProjectReadStatus::Read, false, ""},
      // Windows line endings: the count's CR LF is one end of line, the chunk unshifted.
      {"CR LF line ends", "vnmpV 1 1\r\ntempo 90\r\nsize 4\r\n\nab\rclick1 x\r\n", ProjectReadStatus::Read, true,
       "\nab\r"},
      {"a lone CR ends the count's line", "vnmpV 1 1\nsize 3\rabc", ProjectReadStatus::Read, true, "abc"},
  };
  // Status and chunk are checked separately because Read does not imply a chunk: a count of 0 or
  // -5 gives Read with the optional empty. With two whole records the chunk a is replaced by bc,
  // while a cut second record leaves ab from the first.
  for (const Case& c : cases) {
    ProjectV1Contents out;
    EXPECT_EQ(parse(c.text, out), c.status) << c.name;
    EXPECT_EQ(out.chunk.has_value(), c.chunk) << c.name;
    if (c.chunk && out.chunk) {
      EXPECT_EQ(*out.chunk, c.chunkBytes) << c.name;
    }
  }
  ProjectV1Contents out;
  ASSERT_EQ(parse("vnmpV 1 1\nsize 0\ntempo 90\n", out), ProjectReadStatus::Read);
  EXPECT_EQ(*out.tempo, 90.0) << "keys after a zero size are still read";
  ASSERT_EQ(parse("vnmpV 1 1\ntempo 90\nmetronome 1\nsize 0\n", out), ProjectReadStatus::Read);
  EXPECT_FALSE(out.timeSigNum) << "a key missing from the file leaves its setting alone";
  ASSERT_EQ(parse("vnmpV 1 1\r\ntempo 90\r\nclick1 beep\r\nsize 0\r\n", out), ProjectReadStatus::Read);
  EXPECT_EQ(*out.click1, "beep") << "a CR is no part of a value";
}

TEST(ProjectV1, unusableValuesArePassedOverAndTheRestOfTheFileIsRead) {
  // Several entries sit just past an edge. 4294967300 is 2^32 + 4 and would turn into the valid
  // denominator 4 if cut to 32 bits; 1e39 is beyond the largest float; 320.5 is just above the
  // accepted 320. The denominator 3 is refused although 32 is accepted, so size alone does not
  // decide.
  const char* cases[] = {
      "tempo nan",        "tempo inf",         "tempo 0",        "tempo -120",     "tempo 320.5",
      "tempo abc",        "timeSigNum 0",      "timeSigNum 33",  "timeSigNum -1",  "timeSigDenum 0",
      "timeSigDenum 3",   "timeSigDenum 64",   "clickDelta 0",   "clickDelta nan", "clickDelta -1",
      "click1Vol nan",    "click2Vol -0.5",    "click1Vol 1e39", "timeSigDenum 4294967300",
  };
  for (const char* bad : cases) {
    ProjectV1Contents out;
    // The bad line stands between a good record and a good click2, which shows that neither side
    // of it is lost. The line feed after ok is outside the two counted bytes and only separates
    // the chunk from the next key.
    const std::string text = std::string("vnmpV 1 1\ntempo 140\nsize 2\nok") + "\n" + bad + "\nclick2 beep\n";
    ASSERT_EQ(parse(text, out), ProjectReadStatus::Read) << bad;
    EXPECT_EQ(*out.tempo, 140.0) << bad << ": an unusable tempo keeps the one read before it";
    // The || tests whether a value is present, not what it is, so even a stored 0 would fail here.
    EXPECT_FALSE(out.timeSigNum || out.timeSigDenum || out.clickDelta || out.click1Vol || out.click2Vol)
        << bad << ": an unusable value is not reported";
    ASSERT_TRUE(out.chunk) << bad;
    EXPECT_EQ(*out.chunk, "ok") << bad;
    EXPECT_EQ(out.click2.value_or(""), "beep") << bad << ": the lines after it are read";
  }
  ProjectV1Contents out;
  EXPECT_EQ(parse("vnmpV 1 1\ntempo 320\ntimeSigDenum 32\ntimeSigNum 32\nclick1Vol 0\nsize 0\n", out),
            ProjectReadStatus::Read)
      << "the edges of the ranges are usable";
}

TEST(ProjectV1, overlongWordsAreRefusedAndHugeInputsEndPromptly) {
  ProjectV1Contents out;
  // This text has no size line either, yet the result is WordTooLong and not NoEffect: the word
  // limit stops the reading before the missing record can decide.
  EXPECT_EQ(parse("vnmpV 1 1\nclick1 " + std::string(1024, 'x') + "\n", out), ProjectReadStatus::WordTooLong);
  EXPECT_EQ(parse("vnmpV 1 1\nclick1 " + std::string(1023, 'x') + "\nsize 0\n", out), ProjectReadStatus::Read);
  EXPECT_EQ(out.click1->size(), 1023u);
  // Many keys of unknown names: read through in one pass.
  std::string many = "vnmpV 1 1\nsize 0\n";
  // 200,000 pairs of four bytes add 800,000 bytes. The size 0 record ahead of them makes the
  // result Read; without it the status would be NoEffect.
  for (int i = 0; i < 200000; ++i) many += "k v\n";
  EXPECT_EQ(parse(many, out), ProjectReadStatus::Read);
}
