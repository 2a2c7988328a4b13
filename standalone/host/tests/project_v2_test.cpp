/*
 * Exercises project files that hold several effects: composing and parsing the text, moving it in
 * and out of a session, writing it to disk and telling whether the session has changed since.
 * RackSession keeps a rack in memory; its getters supply what is saved, and restore takes in what
 * is opened. A ProjectSnapshot travels beside the session: a complete write, an open and a new
 * project bring it up to date, and isModified compares the two. Composed text serves as the
 * yardstick for whole sessions, backed by checks of single fields.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/posix_file.h"
#include "standalone/host/project_format.h"
#include "standalone/host/project_v2.h"
#include "tests/support/temp_folder.h"

using host::ProjectFileContents;
using host::ProjectReadStatus;
using host::ProjectSnapshot;
using host::ProjectWriteStatus;

namespace {

// The rack as the frame holds it: each new instance starts in its own state, and a
// window without a position from the file goes where the cascade puts it.
class RackSession : public host::ProjectSession {
 public:
  // What one effect owns. The slots are public so that tests can set up and change a rack
  // directly, without a call to restore, which would also raise the restore count.
  struct Slot {
    std::string chunk;
    bool bypassed = false;
    host::ProjectWindow window;
  };
  host::ProjectMaster engine;
  std::vector<Slot> slots;
  // Lets a test tell a session left alone from one rewritten with equal values.
  int restores = 0;
  // Given to an effect whose record carries no chunk, so finding this text in a slot shows that
  // the file supplied none.
  std::string freshChunk = "fresh instance";

  host::ProjectMaster master() const override { return engine; }
  int effectCount() const override { return static_cast<int>(slots.size()); }
  // at() throws on a slot out of range. A negative slot becomes a huge size_t and throws as well,
  // so a wrong index fails the test instead of reading outside the vector.
  std::string effectChunk(int slot) override { return slots.at(static_cast<size_t>(slot)).chunk; }
  bool effectBypassed(int slot) const override { return slots.at(static_cast<size_t>(slot)).bypassed; }
  host::ProjectWindow effectWindow(int slot) const override { return slots.at(static_cast<size_t>(slot)).window; }
  // Replaces the whole session: the old slots go before the new ones are built, so effects of two
  // projects never mix. An empty list leaves no slots.
  void restore(const host::ProjectMaster& master, const std::vector<host::ProjectFileEffect>& effects) override {
    ++restores;
    engine = master;
    slots.clear();
    int cascadeX = 460, cascadeY = 25;
    for (const host::ProjectFileEffect& e : effects) {
      Slot s;
      s.chunk = e.chunk.value_or(freshChunk);
      s.bypassed = e.bypassed;
      // x and y fall back separately, so an effect with only posX in the file still gets its y
      // from the cascade.
      s.window = {e.x.value_or(cascadeX), e.y.value_or(cascadeY), e.shown};
      // The cascade moves on even for an effect with a position of its own. When the file places
      // the first effect but not the second, the second goes to 490, 55 and not to 460, 25.
      cascadeX += 30;
      cascadeY += 30;
      slots.push_back(s);
    }
  }
};

// A session unlike the defaults in every field the file carries.
RackSession threeEffectSession() {
  RackSession s;
  host::ProjectMaster& m = s.engine;
  m.transport.tempo = 97.5;
  m.transport.timeSigNum = 7;
  m.transport.timeSigDenum = 8;
  m.transport.clickDelta = 0.5f;
  m.transport.click1 = "Click3_Hard";
  m.transport.click2 = "Click3_Soft";
  m.transport.click1Vol = 0.7f;
  m.transport.click2Vol = 0.25f;
  m.metronomeVolume = 0.5f;
  m.metronomeOn = true;
  m.masterVolume = 0.8f;
  m.mute = true;
  m.x = 140;
  m.y = 90;
  // The chunks hold key names, line ends and NULs, so a reader that searched them for the next key
  // would go wrong. The lengths 13 and 11 count the NUL bytes, at which a bare literal would stop.
  // The slots also differ in position, one with a negative x, so that values landing in the wrong
  // slot show.
  s.slots = {{std::string("first\nsize 3\0", 13), false, {500, 60, true}},
             {"second bypass 1 show 0", true, {530, 91, false}},
             {std::string("\r\n\0 posX 1\n", 11), false, {-20, 700, true}}};
  return s;
}

std::string readFile(const std::string& path) {
  std::string bytes;
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. A failed
  // read is recorded and the caller carries on with what bytes holds.
  EXPECT_TRUE(os::readWholeFile(path, bytes)) << path;
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
  // A failure here leaves only this helper; the calling test runs on with the failure recorded.
  ASSERT_TRUE(os::writeFileAtomically(path, bytes, 0600)) << path;
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list. readdir promises no order, which does not
  // matter to the callers: they expect a single name.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

}  // namespace

TEST(ProjectV2, composedTextIsExactlyTheFormat) {
  host::ProjectState state;
  host::ProjectMaster& m = state.master;
  // m refers to state.master, so this copies the engine into the state before the temporary
  // session is gone, and the lines below adjust that copy.
  m = threeEffectSession().engine;
  m.transport.tempo = 123.456789;
  m.transport.click2Vol = 1.0f / 3.0f;
  m.metronomeVolume = 0.25f;
  m.masterVolume = 1.0f;
  m.mute = false;
  m.x = -12;
  m.y = 40;
  // The second chunk is empty: it is written as size 0, with its bypass line right behind the
  // count.
  state.effects = {{std::string("a\n\0b", 4), false, {460, 25, true}}, {"", true, {500, 60, false}}};
  // posX and posY occur first for the main window and then for each effect; which one is meant
  // depends on whether a size line came before. bypass 0 follows the chunk's b without a
  // separator, since the count alone ends the chunk.
  const std::string expected =
      std::string(
          "vnmpV 2 2\n"
          "tempo 123.457\n"
          "timeSigNum 7\n"
          "timeSigDenum 8\n"
          "clickDelta 0.5\n"
          "click1 Click3_Hard\n"
          "click2 Click3_Soft\n"
          "click1Vol 0.7\n"
          "click2Vol 0.333333\n"
          "metronomeVol 0.25\n"
          "metronome 1\n"
          "masterVolume 1\n"
          "mute 0\n"
          "posX -12\n"
          "posY 40\n"
          "size 4\n") +
      std::string("a\n\0b", 4) +  // the chunk, followed directly by the record's next line
      "bypass 0\n"
      "posX 460\n"
      "posY 25\n"
      "show 1\n"
      "size 0\n"
      "bypass 1\n"
      "posX 500\n"
      "posY 60\n"
      "show 0\n";
  EXPECT_EQ(host::composeProjectV2("vnmp", state), expected);
}

TEST(ProjectV2, headerAcceptanceOfBothVersions) {
  struct Case {
    const char* header;
    ProjectReadStatus status;
  };
  // Two numbers follow the suffix. The first must be at least 1 and is otherwise ignored; the
  // second picks the version and must be 1 or 2. So 7 1 and 3 2 are read, while 0 2, x 2 and 2 3
  // are refused.
  const Case cases[] = {
      {"vnmpV 2 2", ProjectReadStatus::Read},         {"vnmpV 1 1", ProjectReadStatus::Read},
      {"vnmpV 7 1", ProjectReadStatus::Read},         {"vnmpV 3 2", ProjectReadStatus::Read},
      {"vnmpV 2 2abc", ProjectReadStatus::Read},      {"vnmpV 2 3", ProjectReadStatus::WrongVersion},
      {"vnmpV 0 2", ProjectReadStatus::WrongVersion}, {"vnmpV -1 1", ProjectReadStatus::WrongVersion},
      {"vnmpV 2 0", ProjectReadStatus::WrongVersion}, {"vnmpV x 2", ProjectReadStatus::WrongVersion},
      {"vnmpV 2", ProjectReadStatus::WrongVersion},   {"vnmpV", ProjectReadStatus::WrongVersion},
      {"vnmp V 2 2", ProjectReadStatus::WrongSuffix}, {"VNMPV 2 2", ProjectReadStatus::WrongSuffix},
      {"wavV 2 2", ProjectReadStatus::WrongSuffix},   {"", ProjectReadStatus::WrongSuffix},
  };
  for (const Case& c : cases) {
    ProjectFileContents out;
    // The same valid body follows each header, so the header alone decides the status. Where a
    // number is missing, the reader meets the word tempo in its place, as after vnmpV 2.
    EXPECT_EQ(host::parseProject(std::string(c.header) + "\ntempo 90\nsize 0\n", "vnmp", out), c.status) << c.header;
  }
}

TEST(ProjectV2, threeEffectsWrittenAndReadBackAreTheSameAndUnmodified) {
  testsupport::TempFolder folder;
  const std::string path = folder / "three.vnmp";
  RackSession saved = threeEffectSession();
  ProjectSnapshot savedSnapshot;
  ASSERT_TRUE(host::isModified(savedSnapshot, saved)) << "an unsaved rack counts as modified";
  ASSERT_EQ(host::writeProjectFile(path, "vnmp", saved, savedSnapshot), ProjectWriteStatus::Written);
  EXPECT_FALSE(host::isModified(savedSnapshot, saved)) << "a complete write counts as saved";
  EXPECT_EQ(readFile(path), host::composeProjectV2("vnmp", host::captureProject(saved)));
  EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"three.vnmp"}) << "no temporary file is left";

  RackSession opened;  // another session: defaults and one effect of its own
  opened.slots = {{"old", false, {1, 2, true}}};
  ProjectSnapshot openedSnapshot;
  ASSERT_EQ(host::readProjectInto(readFile(path), "vnmp", opened, openedSnapshot), ProjectReadStatus::Read);
  // Comparing composed text covers the whole session at once, within the six digits it prints; the
  // checks per slot then name the field that differs.
  EXPECT_EQ(host::composeProjectV2("vnmp", host::captureProject(opened)),
            host::composeProjectV2("vnmp", host::captureProject(saved)));
  ASSERT_EQ(opened.slots.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(opened.slots[i].chunk, saved.slots[i].chunk) << i << ": chunk byte for byte";
    EXPECT_EQ(opened.slots[i].bypassed, saved.slots[i].bypassed) << i;
    EXPECT_EQ(opened.slots[i].window.x, saved.slots[i].window.x) << i;
    EXPECT_EQ(opened.slots[i].window.y, saved.slots[i].window.y) << i;
    EXPECT_EQ(opened.slots[i].window.shown, saved.slots[i].window.shown) << i;
  }
  EXPECT_EQ(opened.engine.x, 140);
  EXPECT_EQ(opened.engine.y, 90);
  EXPECT_EQ(opened.engine.metronomeVolume, 0.5f);
  EXPECT_FALSE(host::isModified(openedSnapshot, opened)) << "an opened project is not modified";
}

TEST(ProjectV2, chunksHoldingTheFormatsOwnBytesRoundTripByteForByte) {
  const std::string chunks[] = {
      std::string("\n", 1),
      std::string("\r\n\r", 3),
      std::string("\0\0\0", 3),
      "   ",
      "size 5\nbypass 1\nshow 0\nposX 9\n",
      "vnmpV 2 2\ntempo 1\n",
      std::string("\xff\xfe\x00\x01 size -1\n", 13),
      std::string(5000, 'x') + " " + std::string(2000, 'y'),  // words over the limit inside a chunk
  };
  for (const std::string& chunk : chunks) {
    host::ProjectState state;
    // A chunk end misjudged by some bytes would damage the lines behind it, so the first effect's
    // settings and the whole second record are checked as well. posX 9 inside one of the chunks
    // must not displace the real x of 3.
    state.effects = {{chunk, true, {3, 4, false}}, {"next", false, {5, 6, true}}};
    ProjectFileContents out;
    ASSERT_EQ(host::parseProject(host::composeProjectV2("vnmp", state), "vnmp", out), ProjectReadStatus::Read)
        << chunk;
    ASSERT_EQ(out.effects.size(), 2u) << chunk;
    EXPECT_EQ(out.effects[0].chunk.value_or("(none)"), chunk);
    EXPECT_TRUE(out.effects[0].bypassed);
    EXPECT_FALSE(out.effects[0].shown);
    EXPECT_EQ(out.effects[0].x.value_or(0), 3);
    EXPECT_EQ(out.effects[1].chunk.value_or("(none)"), "next");
    EXPECT_FALSE(out.effects[1].bypassed);
  }
}

TEST(ProjectV2, readerFollowsTheRecordRules) {
  ProjectFileContents out;
  // Six records: the sixth chunk is dropped and its lines apply to the fifth effect.
  std::string six = "vnmpV 2 2\nposX 11\nposY 12\n";
  // For i = 5 this gives size 1, the byte 5, bypass 0 and posX 500. Record 6 adds no effect, but
  // its bypass 1 and posX 600 go to the last effect kept, so the fifth ends up bypassed at 600 and
  // still holds the chunk 5.
  for (int i = 1; i <= 6; ++i)
    six += "size 1\n" + std::to_string(i) + "bypass " + (i == 6 ? "1" : "0") + "\nposX " + std::to_string(i * 100) +
           "\n";
  ASSERT_EQ(host::parseProject(six, "vnmp", out), ProjectReadStatus::Read);
  ASSERT_EQ(out.effects.size(), 5u);
  EXPECT_EQ(out.effects[4].chunk.value_or(""), "5");
  EXPECT_TRUE(out.effects[4].bypassed);
  EXPECT_EQ(out.effects[4].x.value_or(0), 600);
  EXPECT_FALSE(out.effects[3].bypassed);
  EXPECT_EQ(out.x.value_or(0), 11) << "positions before the first record are the main window's";
  EXPECT_EQ(out.y.value_or(0), 12);

  struct Case {
    const char* name;
    std::string body;
    // A predicate lets a case check just the fields its rule touches. Comparing an empty optional
    // with a value gives false, so == 90.0 needs no check for presence first.
    std::function<bool(const ProjectFileContents&)> holds;
  };
  // metronome, mute and bypass turn on at the exact word 1, and a window is hidden at the exact
  // word 0; 01, true, yes, 2 and false leave the default. An unknown key consumes the word after
  // it, so the size behind colour is not taken for a key.
  const Case cases[] = {
      {"metronome 1 switches on", "metronome 1\nsize 0\n", [](auto& c) { return c.metronomeOn; }},
      {"metronome true does not", "metronome true\nsize 0\n", [](auto& c) { return !c.metronomeOn; }},
      {"metronome 01 does not", "metronome 01\nsize 0\n", [](auto& c) { return !c.metronomeOn; }},
      {"mute yes does not", "mute yes\nsize 0\n", [](auto& c) { return !c.mute; }},
      {"mute 1 mutes", "mute 1\nsize 0\n", [](auto& c) { return c.mute; }},
      {"show other than 0 keeps the window", "size 0\nshow false\n",
       [](auto& c) { return c.effects.size() == 1 && c.effects[0].shown; }},
      {"bypass other than 1 bypasses nothing", "size 0\nbypass 2\n",
       [](auto& c) { return c.effects.size() == 1 && !c.effects[0].bypassed; }},
      {"bypass before any effect is dropped", "bypass 1\nsize 0\n",
       [](auto& c) { return c.effects.size() == 1 && !c.effects[0].bypassed; }},
      {"a size of 0 makes an effect without a chunk", "size 0\ntempo 90\n",
       [](auto& c) { return c.effects.size() == 1 && !c.effects[0].chunk && c.transport.tempo == 90.0; }},
      {"a last line without its line feed applies", "size 0\nmasterVolume 0.5",
       [](auto& c) { return c.masterVolume == 0.5f; }},
      {"a key with nothing after it is ignored", "size 0\ntempo 90\nmasterVolume",
       [](auto& c) { return c.transport.tempo == 90.0 && !c.masterVolume; }},
      {"an unknown key drops its value", "colour size\ntempo 90\nsize 0\n",
       [](auto& c) { return c.effects.size() == 1 && c.transport.tempo == 90.0; }},
      // After a complete record, a chunk the file holds less of ends the file there.
      {"a cut record after a whole one ends the file", "size 2\nabbypass 1\nsize 20\nabc\ntempo 90\n",
       [](auto& c) {
         // The count asks for 20 bytes and 13 are left, the tempo line included. The second effect
         // is still there, without a chunk, and that tempo is not applied.
         return c.effects.size() == 2 && c.effects[0].chunk == "ab" && c.effects[0].bypassed && !c.effects[1].chunk &&
                !c.transport.tempo;
       }},
      {"a count far beyond the file after a whole record", "size 0\nsize 9223372036854775807\nabc",
       [](auto& c) { return c.effects.size() == 2 && !c.effects[1].chunk; }},
      // Windows line endings: the count's CR LF is one end of line.
      {"CR LF line ends", "tempo 90\r\nsize 4\r\n\nab\rbypass 1\r\nposX 7\r\nshow 0\r\n",
       [](auto& c) {
         // The four counted bytes are LF, a, b and CR. Taking the CR LF after the count as one
         // line end keeps the chunk's own LF, and bypass then starts at the right byte.
         return c.effects.size() == 1 && c.effects[0].chunk == "\nab\r" && c.effects[0].bypassed &&
                c.effects[0].x == 7 && !c.effects[0].shown && c.transport.tempo == 90.0;
       }},
      {"a negative count is an empty chunk", "size -4\ntempo 90\n",
       [](auto& c) { return c.effects.size() == 1 && !c.effects[0].chunk && c.transport.tempo == 90.0; }},
      {"a version 1 file is one effect placed by the cascade", "size 2\nab",
       [](auto& c) { return c.effects.size() == 1 && c.effects[0].chunk == "ab" && !c.effects[0].x; }},
  };
  for (const Case& c : cases) {
    ProjectFileContents contents;
    ASSERT_EQ(host::parseProject("vnmpV 2 2\n" + c.body, "vnmp", contents), ProjectReadStatus::Read) << c.name;
    EXPECT_TRUE(c.holds(contents)) << c.name;
  }
}

TEST(ProjectV2, versionOneFileOpensIntoOneEffectWithResetMaster) {
  host::ProjectV1Settings v1 = threeEffectSession().engine.transport;
  // These differ from the session's 97.5, 7, Click3_Hard and 0.25, so finding them after the open
  // shows that they came from the file.
  v1.tempo = 88;
  v1.timeSigNum = 3;
  v1.click1 = "Click2_Hard";
  v1.click2Vol = 0.4f;
  std::string text = host::composeProjectV1Header("vnmp", v1);
  host::appendProjectV1Chunk(text, "preset\nbytes");

  RackSession session = threeEffectSession();  // metronome on, muted, master 0.8
  ProjectSnapshot snapshot;
  ASSERT_EQ(host::readProjectInto(text, "vnmp", session, snapshot), ProjectReadStatus::Read);
  ASSERT_EQ(session.slots.size(), 1u);
  EXPECT_EQ(session.slots[0].chunk, "preset\nbytes");
  EXPECT_FALSE(session.slots[0].bypassed);
  EXPECT_TRUE(session.slots[0].window.shown);
  EXPECT_EQ(session.slots[0].window.x, 460) << "placed by the cascade";
  EXPECT_EQ(session.slots[0].window.y, 25);
  const host::ProjectMaster& m = session.engine;
  EXPECT_EQ(m.transport.tempo, 88.0);
  EXPECT_EQ(m.transport.timeSigNum, 3);
  EXPECT_EQ(m.transport.click1, "Click2_Hard");
  EXPECT_EQ(m.transport.click2Vol, 0.4f);
  EXPECT_EQ(m.masterVolume, 1.0f) << "keys version 1 lacks take their reset values";
  EXPECT_FALSE(m.mute);
  EXPECT_FALSE(m.metronomeOn);
  EXPECT_EQ(m.metronomeVolume, 0.5f) << "the metronome gain stays";
  EXPECT_EQ(m.x, 140) << "the main window stays where it is";
  EXPECT_FALSE(host::isModified(snapshot, session));

  // Keys a file does not hold: the reset values, with the current clicks and gains.
  RackSession bare = threeEffectSession();
  // With no settings in the file, tempo, signature and beat length take reset values, while click
  // names and gains stay as the session had them. The size 0 record gives an effect without a
  // chunk, so restore fills in the fresh state.
  ASSERT_EQ(host::readProjectInto("vnmpV 2 2\nsize 0\n", "vnmp", bare, snapshot), ProjectReadStatus::Read);
  EXPECT_EQ(bare.engine.transport.tempo, 120.0);
  EXPECT_EQ(bare.engine.transport.timeSigNum, 4);
  EXPECT_EQ(bare.engine.transport.timeSigDenum, 4);
  EXPECT_EQ(bare.engine.transport.clickDelta, 1.0f);
  EXPECT_EQ(bare.engine.transport.click1, "Click3_Hard");
  EXPECT_EQ(bare.engine.transport.click1Vol, 0.7f);
  ASSERT_EQ(bare.slots.size(), 1u);
  EXPECT_EQ(bare.slots[0].chunk, "fresh instance");
}

TEST(ProjectV2, newKeepsClicksAndGainsResetsTheRestAndShowsOneFreshEffect) {
  RackSession session = threeEffectSession();
  ProjectSnapshot snapshot;
  // The session starts away from the reset values, so a setting that is not reset shows up: the
  // tempo would still be 97.5 and not 120. The snapshot is empty before the call, and the last
  // check holds because the call stores the new state in it.
  host::newProjectIn(session, snapshot);
  const host::ProjectMaster& m = session.engine;
  EXPECT_EQ(m.transport.tempo, 120.0);
  EXPECT_EQ(m.transport.timeSigNum, 4);
  EXPECT_EQ(m.transport.timeSigDenum, 4);
  EXPECT_EQ(m.transport.clickDelta, 1.0f);
  EXPECT_FALSE(m.metronomeOn);
  EXPECT_FALSE(m.mute);
  EXPECT_EQ(m.masterVolume, 1.0f);
  EXPECT_EQ(m.transport.click1, "Click3_Hard");
  EXPECT_EQ(m.transport.click2, "Click3_Soft");
  EXPECT_EQ(m.transport.click1Vol, 0.7f);
  EXPECT_EQ(m.transport.click2Vol, 0.25f);
  EXPECT_EQ(m.metronomeVolume, 0.5f);
  ASSERT_EQ(session.slots.size(), 1u);
  EXPECT_EQ(session.slots[0].chunk, "fresh instance");
  EXPECT_FALSE(session.slots[0].bypassed);
  EXPECT_TRUE(session.slots[0].window.shown);
  EXPECT_FALSE(host::isModified(snapshot, session));
}

TEST(ProjectV2, isModifiedFollowsItsTolerancesAndWhatDoesNotCount) {
  struct Case {
    const char* name;
    std::function<void(RackSession&)> change;
    bool modified;
  };
  // Pairs around a limit bracket the tolerances: a gain may differ by 0.0000005 but not by
  // 0.000002, the tempo by 0.00005 but not by 0.001. Near 0.8 a float moves in steps of about
  // 0.00000006, so the small change does alter the value and the tolerance absorbs it.
  // Click3_Softer begins with the old name, and F replaces f at equal length, so comparing
  // prefixes or lengths would not be enough.
  const Case cases[] = {
      {"nothing changed", [](RackSession&) {}, false},
      {"metronome gain", [](RackSession& s) { s.engine.metronomeVolume = 0.1f; }, false},
      {"main window moved", [](RackSession& s) { s.engine.x += 50; }, false},
      {"effect window moved", [](RackSession& s) { s.slots[1].window.x += 50; }, false},
      {"effect window opened", [](RackSession& s) { s.slots[1].window.shown = true; }, false},
      {"master gain by 0.0000005", [](RackSession& s) { s.engine.masterVolume += 0.0000005f; }, false},
      {"master gain by 0.000002", [](RackSession& s) { s.engine.masterVolume += 0.000002f; }, true},
      {"tempo by 0.00005", [](RackSession& s) { s.engine.transport.tempo += 0.00005; }, false},
      {"tempo by 0.001", [](RackSession& s) { s.engine.transport.tempo += 0.001; }, true},
      {"beat length by 0.00001", [](RackSession& s) { s.engine.transport.clickDelta += 0.00001f; }, true},
      {"first-beat gain by 0.000002", [](RackSession& s) { s.engine.transport.click1Vol += 0.000002f; }, true},
      {"other-beat gain by 0.0000005", [](RackSession& s) { s.engine.transport.click2Vol += 0.0000005f; }, false},
      {"other-beat gain by 0.00001", [](RackSession& s) { s.engine.transport.click2Vol += 0.00001f; }, true},
      {"metronome switch", [](RackSession& s) { s.engine.metronomeOn = false; }, true},
      {"mute", [](RackSession& s) { s.engine.mute = false; }, true},
      {"numerator", [](RackSession& s) { s.engine.transport.timeSigNum = 6; }, true},
      {"denominator", [](RackSession& s) { s.engine.transport.timeSigDenum = 16; }, true},
      {"click name", [](RackSession& s) { s.engine.transport.click2 = "Click3_Softer"; }, true},
      {"bypass", [](RackSession& s) { s.slots[2].bypassed = true; }, true},
      {"chunk bytes of the same length", [](RackSession& s) { s.slots[0].chunk[0] = 'F'; }, true},
      {"chunk length", [](RackSession& s) { s.slots[2].chunk += ' '; }, true},
      {"an effect more", [](RackSession& s) { s.slots.push_back({}); }, true},
      {"an effect less", [](RackSession& s) { s.slots.pop_back(); }, true},
  };
  for (const Case& c : cases) {
    RackSession session = threeEffectSession();
    ProjectSnapshot snapshot;
    // Must come before the change; otherwise the change would be part of the saved state and no
    // case would count as modified.
    host::storeSavedState(snapshot, session);
    c.change(session);
    EXPECT_EQ(host::isModified(snapshot, session), c.modified) << c.name;
  }
}

TEST(ProjectV2, aFailedWriteKeepsTheOldFileAndTheProjectModified) {
  testsupport::TempFolder folder;
  RackSession session = threeEffectSession();
  ProjectSnapshot snapshot;
  host::storeSavedState(snapshot, session);
  // Makes the session differ from the snapshot, so the checks after each failed write can tell
  // whether the snapshot was left alone.
  session.engine.transport.tempo = 150.0;

  // The folder does not exist: the file cannot be created.
  EXPECT_EQ(host::writeProjectFile(folder / "missing/p.vnmp", "vnmp", session, snapshot),
            ProjectWriteStatus::CannotCreate);
  EXPECT_TRUE(host::isModified(snapshot, session));

  // A folder where the file should go: written but never put in place.
  const std::string blocked = folder / "blocked.vnmp";
  // A folder takes the target name, and a plain file cannot replace a folder, so the bytes get
  // written and the last step fails. That separates CannotWrite from the CannotCreate above.
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  EXPECT_EQ(host::writeProjectFile(blocked, "vnmp", session, snapshot), ProjectWriteStatus::CannotWrite);
  EXPECT_TRUE(host::isModified(snapshot, session)) << "a failed write does not count as saved";
  EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"blocked.vnmp"}) << "no temporary file is left";

  // Replacing a file: the new bytes in place after success.
  const std::string path = folder / "p.vnmp";
  writeFile(path, "old project");
  // Session and snapshot are the ones from the failed attempts, so the change to unmodified below
  // comes from this write alone.
  ASSERT_EQ(host::writeProjectFile(path, "vnmp", session, snapshot), ProjectWriteStatus::Written);
  EXPECT_EQ(readFile(path), host::composeProjectV2("vnmp", host::captureProject(session)));
  EXPECT_FALSE(host::isModified(snapshot, session));
}

TEST(ProjectV2, refusedFilesChangeNothing) {
  // The first byte is NUL, so without the length the string would come out empty.
  const std::string noise("\x00\xff\x13vnmpV\x00 2 2\n\x80\x81", 14);
  struct Case {
    const char* name;
    std::string text;
    ProjectReadStatus status;
  };
  const Case cases[] = {
      {"empty", "", ProjectReadStatus::WrongSuffix},
      {"binary noise", noise, ProjectReadStatus::WrongSuffix},
      {"a version 1 reader's word cut short", "vnmpV 2", ProjectReadStatus::WrongVersion},
      {"a word over 1023 characters", "vnmpV 2 2\nclick1 " + std::string(1024, 'x') + "\n",
       ProjectReadStatus::WordTooLong},
      {"a key over 1023 characters", "vnmpV 2 2\n" + std::string(4096, 'k') + " 1\n", ProjectReadStatus::WordTooLong},
      // Nothing whole to open: no effect, or the first one cut short.
      {"header only", "vnmpV 2 2\n", ProjectReadStatus::NoEffect},
      {"settings without an effect", "vnmpV 2 2\ntempo 90\nmetronome 1\nposX 3\n", ProjectReadStatus::NoEffect},
      {"cut inside the first chunk", "vnmpV 2 2\ntempo 90\nsize 50\nabc", ProjectReadStatus::CutInRecord},
      {"cut after the first count", "vnmpV 2 2\ntempo 90\nsize 50", ProjectReadStatus::CutInRecord},
      {"a version 1 file cut inside its chunk", "vnmpV 1 1\nsize 9\nab", ProjectReadStatus::CutInRecord},
  };
  for (const Case& c : cases) {
    RackSession session = threeEffectSession();
    ProjectSnapshot snapshot;
    // Starting unmodified lets the last check in the loop notice a snapshot that a refused read
    // has touched.
    host::storeSavedState(snapshot, session);
    const std::string before = host::composeProjectV2("vnmp", host::captureProject(session));
    EXPECT_EQ(host::readProjectInto(c.text, "vnmp", session, snapshot), c.status) << c.name;
    EXPECT_STRNE(host::projectReadStatusText(c.status), "");
    // Some of these texts carry usable settings before the point of refusal, such as tempo 90
    // ahead of a cut chunk, so the whole text has to be judged before the session is touched.
    EXPECT_EQ(session.restores, 0) << c.name;
    EXPECT_EQ(host::composeProjectV2("vnmp", host::captureProject(session)), before) << c.name;
    EXPECT_FALSE(host::isModified(snapshot, session)) << c.name << ": the saved state stays";
  }
  ProjectFileContents out;
  EXPECT_EQ(host::parseProject("vnmpV 2 2\nclick1 " + std::string(1023, 'x') + "\nsize 0\n", "vnmp", out),
            ProjectReadStatus::Read)
      << "a word of exactly 1023 characters is read";
  EXPECT_EQ(host::parseProject("vnmpV 2 2\ntempo 320\ntimeSigDenum 32\nmasterVolume 0\nsize 0\n", "vnmp", out),
            ProjectReadStatus::Read)
      << "the edges of the ranges are usable";
}

// Out-of-range transport values and gains are passed over: the rest of the project opens
// and each such setting keeps what it had.
TEST(ProjectV2, unusableValuesArePassedOver) {
  ProjectFileContents out;
  // In abbypass 1 the count of 2 takes ab as the chunk, and the key bypass starts right behind it.
  // The tempo -5 at the end shows that a bad value after a record is passed over too.
  ASSERT_EQ(host::parseProject("vnmpV 2 2\ntempo 90\ntempo 0\ntimeSigNum 0\ntimeSigDenum 3\nclickDelta inf\n"
                               "masterVolume -1\nmetronomeVol nan\nmute 1\nsize 2\nabbypass 1\ntempo -5\n",
                               "vnmp", out),
            ProjectReadStatus::Read);
  EXPECT_EQ(out.transport.tempo.value_or(0), 90.0) << "the usable tempo before the unusable ones stays";
  EXPECT_FALSE(out.transport.timeSigNum || out.transport.timeSigDenum || out.transport.clickDelta);
  EXPECT_FALSE(out.masterVolume || out.metronomeVolume);
  EXPECT_TRUE(out.mute);
  ASSERT_EQ(out.effects.size(), 1u);
  EXPECT_EQ(out.effects[0].chunk.value_or(""), "ab");
  EXPECT_TRUE(out.effects[0].bypassed);
  // Opened, the passed-over settings take the reset values an open starts from.
  host::ProjectMaster current;
  // 3, 8 and 0.5 differ from the reset values 4, 4 and 1.0, so the checks below show that a
  // passed-over setting is reset and not taken from the current project.
  current.transport.timeSigNum = 3;
  current.transport.timeSigDenum = 8;
  current.transport.clickDelta = 0.5f;
  const host::ProjectMaster m = host::openedProjectMaster(current, out);
  EXPECT_EQ(m.transport.tempo, 90.0);
  EXPECT_EQ(m.transport.timeSigNum, 4);
  EXPECT_EQ(m.transport.timeSigDenum, 4);
  EXPECT_FLOAT_EQ(m.transport.clickDelta, 1.0f);
}

TEST(ProjectV2, aChunkOverTheCapIsRefusedEvenWhenTheFileHoldsIt) {
  // One byte over the cap, and the text really holds that many bytes, so the cap and not the end
  // of the file causes the refusal.
  const size_t n = host::kMaxProjectChunk + 1;
  std::string text = "vnmpV 2 2\nsize " + std::to_string(n) + "\n";
  text.append(n, 'c');
  text += "bypass 1\n";
  ProjectFileContents out;
  EXPECT_EQ(host::parseProject(text, "vnmp", out), ProjectReadStatus::CutInRecord) << "nothing whole before it";
  // After a complete record it ends the file there.
  const std::string after = "vnmpV 2 2\nsize 1\nx" + text.substr(std::string("vnmpV 2 2\n").size());
  // The substr above drops the long text's header, so its record directly follows a whole one. The
  // oversized record still adds an effect, but without a chunk, and the bypass 1 behind its bytes
  // is not applied.
  ASSERT_EQ(host::parseProject(after, "vnmp", out), ProjectReadStatus::Read);
  ASSERT_EQ(out.effects.size(), 2u);
  EXPECT_EQ(out.effects[0].chunk.value_or(""), "x");
  EXPECT_FALSE(out.effects[1].chunk) << "the record ends the file";
  EXPECT_FALSE(out.effects[1].bypassed);

  std::string atCap = "vnmpV 2 2\nsize " + std::to_string(host::kMaxProjectChunk) + "\n";
  atCap.append(host::kMaxProjectChunk, 'c');
  // A chunk of exactly the cap is accepted. out held two effects from the parse before, so finding
  // one also shows that a parse starts the list anew.
  ASSERT_EQ(host::parseProject(atCap, "vnmp", out), ProjectReadStatus::Read);
  ASSERT_EQ(out.effects.size(), 1u);
  EXPECT_EQ(out.effects[0].chunk.value_or("").size(), host::kMaxProjectChunk);
}

TEST(ProjectV2, aClickNameThatIsNotOneWordKeepsTheFileReadable) {
  // Words are read as pairs of key and value, so such a name would shift what follows. Written
  // out, click1 Click 3 would leave 3 as a key with click2 as its value, and Click3_Soft would be
  // the next key. The click1 line is left out instead.
  for (const char* name : {"", "Click 3", "Click\n3"}) {
    RackSession session = threeEffectSession();
    session.engine.transport.click1 = name;
    const std::string text = host::composeProjectV2("vnmp", host::captureProject(session));
    // The trailing space keeps the search from matching the key click1Vol.
    EXPECT_EQ(text.find("click1 "), std::string::npos) << name;
    ProjectFileContents out;
    ASSERT_EQ(host::parseProject(text, "vnmp", out), ProjectReadStatus::Read) << name;
    EXPECT_FALSE(out.transport.click1) << name << ": the opened project keeps its click";
    EXPECT_EQ(out.transport.click2.value_or(""), "Click3_Soft") << name;
    ASSERT_EQ(out.effects.size(), 3u) << name;
    EXPECT_EQ(out.effects[2].chunk.value_or(""), session.slots[2].chunk) << name;
  }
}
