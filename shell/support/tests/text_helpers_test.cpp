/*
 * Checks the text helpers for paths, encodings, file types, groove names, title case and music
 * names. Each call stands alone, with short inputs and no state passed between tests; tables are
 * used where many inputs go through the same check.
 */
#include "shell/support/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(TextHelpers, pathFunctions) {
  // fn lets one table serve all helpers of this signature, and fnName is there only for the
  // failure message.
  struct Case {
    std::string (*fn)(const std::string&);
    const char* fnName;
    const char* in;
    const char* expect;
  };
  const Case cases[] = {
      {extensionOf, "extensionOf", "a/b.c.txt", "txt"},   {extensionOf, "extensionOf", ".hidden", ".hidden"},
      {extensionOf, "extensionOf", "readme", "readme"},   {directoryOf, "directoryOf", "C:\\x", "C:\\"},
      {directoryOf, "directoryOf", "C:\\a\\b", "C:\\a"},  {directoryOf, "directoryOf", "name", "name"},
      {directoryOf, "directoryOf", "/x", "/"},            {directoryOf, "directoryOf", "/usr/lib/x", "/usr/lib"},
      {fileNameOf, "fileNameOf", "a\\b/c.wav", "c.wav"},  {fileNameOf, "fileNameOf", "plain", "plain"},
      {fileStemOf, "fileStemOf", "dir/take.1.wav", "take.1"}, {fileStemOf, "fileStemOf", "dir.x/name", "name"},
      {displayNameOfPath, "displayNameOfPath", "D:\\", "D:"}, {displayNameOfPath, "displayNameOfPath", "D:/a", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.expect) << c.fnName << "(" << c.in << ")";

  EXPECT_TRUE(pathStartsWith("a/b/c", "a\\b"));
  EXPECT_FALSE(pathStartsWith("a/b/c", "a/bc"));
  // The characters agree here, but a prefix has to end where a component ends.
  EXPECT_FALSE(pathStartsWith("a/bc", "a/b"));
  EXPECT_TRUE(pathStartsWith("a/b/c", "a/"));
  EXPECT_TRUE(pathStartsWith("a/b", "a/b"));
  EXPECT_TRUE(pathStartsWith("a/b", ""));
  EXPECT_FALSE(pathStartsWith("a", "a/b"));

  std::string rest = "x";
  EXPECT_EQ(splitFirstComponent("Presets/Drums/Kick", &rest).value_or("(none)"), "Presets");
  EXPECT_EQ(rest, "Drums/Kick");
  // rest still holds Drums/Kick, so the empty text below shows that it is cleared when nothing
  // follows the component.
  EXPECT_EQ(splitFirstComponent("alone", &rest).value_or("(none)"), "alone");
  EXPECT_EQ(rest, "");
  EXPECT_EQ(splitFirstComponent("dir/", &rest).value_or("(none)"), "dir");
  EXPECT_EQ(rest, "");
  EXPECT_FALSE(splitFirstComponent("/abs"));
  EXPECT_FALSE(splitFirstComponent(""));
}

TEST(TextHelpers, conversionsAndIdentifiers) {
  // The first flag keeps spaces, which otherwise become underscores. The second turns a slash into
  // #, which is otherwise dropped, as in xy below. Leading blanks and the dot go as well.
  EXPECT_EQ(makeIdentifier("  .My Song (live)!", false, false), "My_Song_live");
  EXPECT_EQ(makeIdentifier("a/b \t", true, true), "a#b");
  EXPECT_EQ(makeIdentifier("Caf\xc3\xa9 x/y", true, false), "Caf xy");
  // Three commas make four parts; the empty ones between and after them are kept.
  EXPECT_EQ(splitString("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(splitString("none", ','), (std::vector<std::string>{"none"}));
  EXPECT_EQ(indexOfValue(3, {3, 1, 3}, false), 0);
  EXPECT_EQ(indexOfValue(3, {3, 1, 3}, true), 2);
  EXPECT_EQ(indexOfValue(9, {3, 1, 3}, true), -1);

  const std::string mixed = "Gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb8";  // two- and four-byte forms
  auto wide = utf8ToUtf16(mixed);
  ASSERT_TRUE(wide);
  // Five characters take one unit each and the guitar takes two, which makes 7.
  EXPECT_EQ(wide->size(), 7u) << "the guitar is a surrogate pair";
  EXPECT_EQ(utf16ToUtf8(*wide).value_or(""), mixed);
  // In order: a byte that never occurs, an overlong form, an encoded surrogate and a sequence that
  // is cut off.
  for (const char* bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82"})
    EXPECT_FALSE(isValidUtf8(bad)) << "malformed form accepted";
  // Half of a surrogate pair stands for no character, so it has no UTF-8 form.
  EXPECT_FALSE(utf16ToUtf8(std::u16string(1, u'\xD800')));
  EXPECT_EQ(utf8ToAnsi(mixed).value_or(""), mixed);
  EXPECT_FALSE(utf8ToAnsi("\xff"));
  WidePath wp(std::string("\xff"));
  EXPECT_TRUE(wp.wide().empty()) << "a failed conversion gives the empty text";
  Utf8Path up(std::u16string(u"Bass \u00e9"));
  EXPECT_EQ(up.utf8(), "Bass \xc3\xa9");
}

TEST(TextHelpers, fileTypesAndCharacterTests) {
  EXPECT_TRUE(isAiffFile("x.AIFF"));
  EXPECT_TRUE(isMidiFile("groove.SMF"));
  // extensionOf gives a name without a dot back whole, so comparing its result alone would accept
  // this one.
  EXPECT_FALSE(isMidiFile("mid"));
  EXPECT_TRUE(isRexFile("a.rx2"));
  EXPECT_TRUE(isWavFile("a.b.Wav"));
  EXPECT_FALSE(isWavFile("a.wav.bak"));
  EXPECT_TRUE(isTrexFile("loop.trex"));
  EXPECT_TRUE(isSongFile("s.vns"));
  EXPECT_TRUE(isBspfFile("s.bspf"));
  EXPECT_TRUE(isMp3File("s.mp3"));
  EXPECT_TRUE(isBpmText("120 BPM"));
  EXPECT_FALSE(isBpmText(" BPM"));
  EXPECT_FALSE(isBpmText("120 BPM!"));
  EXPECT_TRUE(isSmallWord("with", 4));
  EXPECT_FALSE(isSmallWord("within", 6));
  EXPECT_TRUE(isConsonant('b'));
  EXPECT_FALSE(isConsonant('y'));
  // Only lower-case letters are recognised, so text has to be lowered before it is tested.
  EXPECT_FALSE(isConsonant('B'));
  // The title begins after the ^, and an underscore there counts as a blank.
  EXPECT_TRUE(titleStartsWithBlank("Fill^_Intro"));
  EXPECT_TRUE(titleStartsWithBlank(" x"));
  EXPECT_FALSE(titleStartsWithBlank("a@b"));
  int known = 0;
  for (int c = 0; c < 128; ++c) known += isKnownMidiControl(c) ? 1 : 0;
  EXPECT_EQ(known, 3 + 5 + 2 + 11 + 1 + 4 + 8);
}

TEST(TextHelpers, grooveNamesAndTitleCase) {
  // Everything up to the ^ is dropped, then .mid is cut and the underscore becomes a space. The
  // longer ending .midi below is left alone.
  EXPECT_EQ(decodeGrooveNameText("Fill_##2^Intro_A.mid", -1, false), "Intro A");
  EXPECT_EQ(decodeGrooveNameText("Rock#Pop", -1, false), "Rock/Pop");
  EXPECT_EQ(decodeGrooveNameText("Rock#Pop", -1, true), "Rock#Pop");
  EXPECT_EQ(decodeGrooveNameText("Verse.midi", -1, false), "Verse.midi");
  // A length of 3 takes only the first three characters, while -1 takes the whole text. The result
  // is capped at 255 bytes.
  EXPECT_EQ(decodeGrooveNameText("Cut_here", 3, false), "Cut");
  EXPECT_EQ(decodeGrooveNameText(std::string(300, 'x'), -1, false).size(), 255u);

  struct Case {
    const char* in;
    const char* out;
  };
  // Capitals in the input do not settle the outcome: END is lowered to End, whereas QJW and the
  // spaced single letters stay. Small words such as of and and remain lower-case, but the opening
  // the is raised.
  const Case cases[] = {
      {"the END of time", "The End of Time"},
      {"120bpm groove", "120BPM Groove"},
      {"dj set", "DJ Set"},
      {"hip-hop beat", "Hip-Hop Beat"},
      {"usa tour", "USA Tour"},
      {"rnb and r&b", "RnB and R&B"},
      {"mr. big (live)!", "Mr. Big (Live)!"},
      {"funk groove 96 BPM", "Funk Groove 96 BPM"},
      {"QJW rock", "QJW Rock"},
      {"S T R A I G H T  G R O O V E S", "S T R A I G H T  G R O O V E S"},
      {"rock/pop mp3", "Rock/Pop MP3"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // The text is changed in place, so it needs a writable copy, and each expected result is as
    // long as its input.
    titleCase(s.data(), true);
    EXPECT_EQ(s, c.out) << "titleCase(" << c.in << ")";
  }
  std::string low = "MiXeD";
  titleCase(low.data(), false);
  EXPECT_EQ(low, "mixed");
  // The qxn prefix is replaced in either case, and the rest goes through title case.
  EXPECT_EQ(grooveDisplayName("_qxn_demos", false), "Batterow 1 Demos");
  EXPECT_EQ(grooveDisplayName("QXN Pop/Rock", true), "Batterow 1 Pop/Rock");
  EXPECT_EQ(grooveDisplayName("Fill^_slow_blues.mid", false), "Slow Blues");
}

TEST(TextHelpers, musicNames) {
  EXPECT_EQ(noteName(61, true, true), "C#3");
  // The octave is the number divided by 12, less 2: 61 / 12 is 5, which gives 3, and note 0 falls
  // in octave -2.
  EXPECT_EQ(noteName(61, true, false), "Db3");
  EXPECT_EQ(noteName(-1, true, true), "-");
  EXPECT_EQ(noteName(0, true, true), "C-2");
  EXPECT_EQ(noteName(36, true, true), "C1");
  // Parsing counts octaves from 0, so C1 is 12 here although noteName writes C1 for 36. The two
  // cannot be used as inverses.
  EXPECT_EQ(parseNoteName("C1"), 12);
  EXPECT_EQ(parseNoteName("c3"), 36);
  EXPECT_EQ(parseNoteName("F#"), 6);
  EXPECT_EQ(parseNoteName("H"), -1);
  EXPECT_EQ(keySignatureOf(9, true), 0);
  EXPECT_EQ(keySignatureOf(2, false), 2);
  EXPECT_EQ(keySignatureOf(5, false), -1);
  // A minor key shares the signature of the major key three semitones up: 11 + 3 = 14, less 12 is
  // 2, which is D with two sharps. Flats count as negative.
  EXPECT_EQ(keySignatureOf(11, true), 2) << "B minor";
  EXPECT_EQ(keyFromSignature(1), 7);
  EXPECT_EQ(keyFromSignature(2), 2);
  EXPECT_EQ(keyFromSignature(-1), 5);
  // Each sharp moves the key up by 7 semitones and each flat down by 7: -2 * 7 = -14, plus 24 is
  // 10.
  EXPECT_EQ(keyFromSignature(-2), 10);
  EXPECT_TRUE(majorKeyUsesSharps(-5)) << "-5 is G";
  EXPECT_EQ(chordName(9, 9, true, 0), "Am");
  EXPECT_EQ(chordName(1, 1, false, 5), "Db");
  // In this key 10 would be A# by the sharps, but under a C chord it is written Bb. In the flat
  // key below, 6 becomes F# and not Gb.
  EXPECT_EQ(chordName(0, 10, false, 0), "C/Bb") << "a flip in a sharp key";
  EXPECT_EQ(chordName(7, 6, false, 5), "G/F#") << "a flip in a flat key";
  // Values are in quarter notes, so an eighth triplet is a third. Auto is named for 0 but parses
  // to 1, so a round trip does not restore it.
  EXPECT_EQ(timeDivisionName(0.3333333333333333), "1/8t");
  EXPECT_EQ(timeDivisionName(3), "");
  EXPECT_EQ(timeDivisionName(0), "Auto");
  EXPECT_EQ(parseTimeDivision("Auto"), 1);
  EXPECT_EQ(parseTimeDivision("1/16t"), 1.0 / 6);
  for (double v : {2.5, 3.0, -2.5, -3.0, 0.0}) EXPECT_EQ(ceilToMultiple(v, 1), std::ceil(v)) << v;
  // The value lies only 1e-9 above 0.3, so it is returned as it is and not raised to 0.4.
  EXPECT_EQ(ceilToMultiple(0.3 + 1e-9, 0.1), 0.3 + 1e-9) << "within 1e-8: the larger";
  EXPECT_EQ(ceilToMultiple(7, 0), 7);
}
