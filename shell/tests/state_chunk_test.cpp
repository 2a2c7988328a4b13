// The state chunk the host stores: exact bytes, numbers in the "C" locale under any host
// locale, each command's rules when read, a missing preset kept by name, and a save of
// a restored state that gives the same bytes.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <locale>
#include <locale.h>
#include <string>
#include <vector>

#include "shell/preset_entry.h"
#include "shell/tests/preset_plug_fixture.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_folder.h"

#if defined(VELMOR_UNDER_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

using namespace presettest;
using packtest::ArchiveNode;

namespace {

// Drives a plug-in's state through getChunk and setChunk, wrapped by chunkOf() and restore(), and
// compares the saved text or the values the getters then give. Tests that need a pack put it in
// place before make() creates the first instance. Text usually goes in through one instance and is
// read back from it or from a second one, so that nothing left in the first can hide a value
// missing from the text. Controls are addressed by index: 0 is Shape, 1 Blend, 2 Level and 3
// Input. CommaLocale supplies the foreign locale for the number checks.
constexpr const char* kKickPunch = "Drums/Kick Punch";

// The reported size counts the closing NUL, so an empty state has size 1 and gives "" here. A
// refused chunk gives "(no chunk)" instead, which keeps the two apart in a failed comparison.
std::string chunkOf(VelmorPlug& p) {
  void* data = nullptr;
  const VstInt32 size = p.getChunk(&data);
  if (size <= 0 || !data) return "(no chunk)";
  const char* text = static_cast<const char*>(data);
  EXPECT_EQ(text[size - 1], '\0') << "the host gets the text and one NUL";
  return std::string(text, static_cast<size_t>(size - 1));
}

// Taken by value because setChunk wants a writable buffer. The extra byte in the size is the NUL
// that std::string keeps behind its characters.
void restore(VelmorPlug& p, std::string text) {
  p.setChunk(text.data(), static_cast<VstInt32>(text.size() + 1));
}

// glibc keeps the list it parses from $LOCPATH at every named-locale lookup; that is
// not ours to free.
struct GlibcLocaleLookup {
#if defined(VELMOR_UNDER_ASAN)
  // Leak tracking is off from here to the destructor. The object in CommaLocale's constructor
  // lives until that constructor returns, early return included, so both newlocale calls and the
  // std::locale lookup are covered. Without ASan the struct is empty.
  GlibcLocaleLookup() { __lsan_disable(); }
  ~GlibcLocaleLookup() { __lsan_enable(); }
#endif
};

// A comma-decimal locale: the installed one, else one made for this test.
class CommaLocale {
 public:
  CommaLocale() {
    [[maybe_unused]] GlibcLocaleLookup lookup;
    locale_ = newlocale(LC_ALL_MASK, kName, static_cast<locale_t>(nullptr));
    if (!locale_ && std::system("command -v localedef >/dev/null 2>&1") == 0) {
      // The slash in the output name makes localedef write a folder at that path instead of adding
      // to the system's locale archive, so no special rights are needed.
      const std::string made = folder_.path() + "/" + kName;
      const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) {
        // LOCPATH names the parent folder; glibc then looks for kName inside it.
        setenv("LOCPATH", folder_.path().c_str(), 1);
        locale_ = newlocale(LC_ALL_MASK, kName, static_cast<locale_t>(nullptr));
      }
    }
    if (!locale_) return;
    // This looks the name up again by itself, so it has to run while LOCPATH still points at a
    // locale made above. std::locale throws on a name it can't find, hence the return before it
    // when there is no locale.
    cpp_ = std::locale(kName);
    // Later lookups (the plug-in's own "C" ones among them) see the system's folders again.
    unsetenv("LOCPATH");
  }
  ~CommaLocale() {
    if (locale_) freelocale(locale_);
  }
  bool available() const { return locale_ != static_cast<locale_t>(nullptr); }
  // The host's locale, for C on this thread and for C++ streams made anywhere, while
  // `body` runs.
  void whileActive(const std::function<void()>& body) const {
    // uselocale changes only the calling thread, while std::locale::global is process-wide and
    // sets the C library's global locale too. Both previous values are kept and put back in
    // reverse order. A failed ASSERT inside `body` returns from `body` alone, so the restoring
    // lines still run.
    const locale_t before = uselocale(locale_);
    const std::locale cppBefore = std::locale::global(cpp_);
    body();
    std::locale::global(cppBefore);
    uselocale(before);
  }
  static constexpr const char* kName = "de_DE.UTF-8";

 private:
  testsupport::TempFolder folder_;
  locale_t locale_ = static_cast<locale_t>(nullptr);
  std::locale cpp_;
};

class StateChunk : public PresetPlugTest {};

TEST_F(StateChunk, nothingSelectedGivesOneNulAndRestoringItLoadsTheDefaultPreset) {
  installFactoryPack();
  VelmorPlug& p = make();
  void* data = nullptr;
  ASSERT_EQ(p.getChunk(&data), 1);
  EXPECT_EQ(static_cast<const char*>(data)[0], '\0');
  VelmorPlug& q = make();
  restore(q, "");
  EXPECT_EQ(q.getCurrentPreset(), entry(kFactoryPackId, kDefaultPresetPath));
  EXPECT_TRUE(q.getEngineHasPreset());
}

TEST_F(StateChunk, theTextIsWrittenByteForByteInTheClassicLocaleWhateverTheHostsLocale) {
  installFactoryPack();
  VelmorPlug& p = make();
  p.resume();
  p.loadPreset(entry(kFactoryPackId, kKickPunch), true);
  p.setParameter(0, 0.1234567f);
  p.setParameter(1, 0.00001f);
  p.setParameter(2, 0.5f);
  const std::string expected =
      "V 1\nReportLatency 1\nPreset \"Core\" \"Drums/Kick Punch\"\nShape 0.123457\nBlend 1e-05\nLevel 0.5\n"
      "Input 0.75\nInputLock 0\nTunerFreq 440\nFilters { \nSearchText \"\"\n}\nActiveBrowser 0\n";
  EXPECT_EQ(chunkOf(p), expected);

  CommaLocale comma;
  if (!comma.available()) GTEST_SKIP() << "no comma-decimal locale on this machine";
  comma.whileActive([&] {
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%g", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the host's locale is active";
    EXPECT_EQ(chunkOf(p), expected);
    VelmorPlug& q = make();
    restore(q, expected);
    EXPECT_EQ(q.getParameter(2), 0.5f);
    // Not 0.1234567: the seventh digit was lost when the text was written. The shortened value
    // prints as the same six digits, so saving it again changes nothing.
    EXPECT_EQ(q.getParameter(0), 0.123457f);
    EXPECT_EQ(chunkOf(q), expected);
  });
}

// The switches, the tuner reference and the filters differ here from the values the previous test
// shows for a fresh instance, so a command that is skipped on reading shows up as a changed byte.
// The text passes through two instances in turn.
TEST_F(StateChunk, aRestoredStateSavesTheSameBytesInANewInstance) {
  installFactoryPack();
  const std::string text =
      "V 1\nReportLatency 0\nPreset \"Core\" \"Drums/Kick Punch\"\nShape 0.25\nBlend 0.875\nLevel 0.3\n"
      "Input 0.6\nInputLock 1\nTunerFreq 445\nFilters { \nSearchText \"kick drum\"\nPresetsFilter 2 \"Rock\"\n"
      "FavFilter 1 \"Bass\"\n}\nActiveBrowser 1\n";
  VelmorPlug& a = make();
  restore(a, text);
  EXPECT_EQ(chunkOf(a), text);
  VelmorPlug& b = make();
  restore(b, chunkOf(a));
  EXPECT_EQ(chunkOf(b), text);
  EXPECT_EQ(b.getCurrentPreset(), entry(kFactoryPackId, kKickPunch));
  EXPECT_TRUE(b.getEngineHasPreset());
  EXPECT_EQ(b.getParameter(0), 0.25f);
  EXPECT_EQ(b.getParameter(1), 0.875f);
  EXPECT_EQ(b.getParameter(2), 0.3f);
  EXPECT_EQ(b.getParameter(3), 0.6f);
  EXPECT_EQ(b.getEngineHolder()->getParameter(VelmorPlug::kEngineLevel), 0.3f) << "the chunk's controls win";
  EXPECT_TRUE(b.getInputLock());
  EXPECT_FALSE(b.getReportLatency());
  EXPECT_EQ(b.getReportedLatency(), 0);
  EXPECT_EQ(b.getTunerReference(), 445.0f);
  EXPECT_EQ(editor(b).getActiveBrowser(), 1);
}

TEST_F(StateChunk, eachCommandReadsItsValueByItsOwnRule) {
  installFactoryPack();
  const std::string preset = "Preset \"Core\" \"Drums/Kick Punch\"\n";
  // `measure` returns a float for switches too, as 1 or 0, so that one table can hold controls,
  // tuner and flags.
  struct Case {
    std::string lines;
    std::function<float(VelmorPlug&)> measure;
    float expected;
  };
  auto param = [](int i) { return [i](VelmorPlug& q) { return q.getParameter(i); }; };
  auto tuner = [](VelmorPlug& q) { return q.getTunerReference(); };
  auto lock = [](VelmorPlug& q) { return q.getInputLock() ? 1.0f : 0.0f; };
  auto latency = [](VelmorPlug& q) { return q.getReportLatency() ? 1.0f : 0.0f; };
  // Controls are held to 0..1 and a missing value reads as 0. The tuner stops at 470, yet 0 gives
  // 440 and not a lower limit. InputLock 10 is on and 01 is off, although both are nonzero as
  // numbers. Latency is reported when the text has no V line, but a V 1 text without ReportLatency
  // turns it off.
  const Case cases[] = {
      {preset + "Level 1.7\n", param(2), 1.0f},
      {preset + "Shape -0.2\n", param(0), 0.0f},
      {preset + "Level\n", param(2), 0.0f},
      {preset + "TunerFreq 440.00000001\n", tuner, 440.0f},
      {preset + "TunerFreq 500\n", tuner, 470.0f},
      {preset + "TunerFreq 0\n", tuner, 440.0f},
      {preset + "InputLock 10\n", lock, 1.0f},
      {preset + "InputLock 01\n", lock, 0.0f},
      {preset, latency, 1.0f},
      {"V 1\n" + preset, latency, 0.0f},
      {"V 1\nReportLatency 1\n" + preset, latency, 1.0f},
      {"V 1\nReportLatency 10\n" + preset, latency, 1.0f},
  };
  for (const Case& c : cases) {
    // A fresh instance each: a second restore would wait for the audio thread to pass.
    VelmorPlug& p = make();
    restore(p, c.lines);
    EXPECT_EQ(c.measure(p), c.expected) << c.lines;
    plugs.clear();
  }
}

TEST_F(StateChunk, theOwnHostAlwaysReportsLatency) {
  makeVelmorHost(host);
  VelmorPlug& p = make();
  restore(p, "V 1\nReportLatency 0\n");
  EXPECT_TRUE(p.getReportLatency());
}

// Input starts at 0.4 so that 0.75, the unity setting, can only come from the restore. The host's
// list is emptied after setInput, which reports a change of its own.
TEST_F(StateChunk, aChunkWithoutInputReturnsInputToUnityAndTellsTheHost) {
  VelmorPlug& p = make();
  p.setInput(0.4f);
  host.automated.clear();
  restore(p, "Level 0.5\n");
  EXPECT_EQ(p.getParameter(3), 0.75f);
  EXPECT_EQ(host.automated.back(), (std::pair<VstInt32, float>{3, 0.75f}));
}

// The first text is "Lite" and the second holds the pack before its first slash: "Core/-None"
// means preset "-None" in pack "Core".
TEST_F(StateChunk, theOlderFormNamesPackAndPresetInOneText) {
  installFactoryPack();
  VelmorPlug& p = make();
  restore(p, "Preset \"Lite\" \"Core/-None\"\n");
  EXPECT_EQ(p.getCurrentPreset(), entry(kFactoryPackId, kDefaultPresetPath));
  EXPECT_TRUE(p.getEngineHasPreset());
  EXPECT_EQ(errors(), "");
}

// The instance ends up with a placeholder: it counts as applied and has a name, but the engine
// holds no preset. The other commands in the text still take effect.
TEST_F(StateChunk, aMissingPresetIsKeptByNameAndSavedAgain) {
  installFactoryPack();
  struct Case {
    std::string line;
    std::string name;
  };
  for (const Case& c : {Case{"Preset \"Gone\" \"Drums/Lost\"", "Lost"}, Case{"Preset \"Core\" \"Nowhere\"", "Nowhere"},
                        Case{"Preset \"Lite\" \"Core/Lost\"", "Core/Lost"}, Case{"Preset \"\" \"\"", ""}}) {
    SCOPED_TRACE(c.line);
    folder.clearErrors();
    VelmorPlug& p = make();
    restore(p, c.line + "\nLevel 0.3\n");
    EXPECT_TRUE(p.isSelectedPresetPlaceholder());
    // The shown name is what follows the last slash: "Core/Lost" gives "Lost". Without a slash
    // rfind returns npos, and adding 1 wraps to 0, so "Nowhere" stays whole.
    EXPECT_EQ(p.getSelectedPresetName(), c.name.substr(c.name.rfind('/') + 1));
    EXPECT_TRUE(p.getPresetApplied());
    EXPECT_FALSE(p.getEngineHasPreset());
    EXPECT_EQ(p.getParameter(2), 0.3f);
    EXPECT_EQ(editor(p).notFoundChecks, 1);
    EXPECT_EQ(errors(), "Could not load previously used preset \"" + c.name.substr(c.name.rfind('/') + 1) + "\".\n");
    // The line must come back exactly as it was read, the older "Lite" form included, so that the
    // state still finds its preset once the pack is installed.
    const std::string saved = chunkOf(p);
    EXPECT_NE(saved.find(c.line + "\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Level 0.3\n"), std::string::npos) << saved;
    plugs.clear();
  }
}

TEST_F(StateChunk, anUnknownCommandIsReportedWithItsLineAndTheRestIsRead) {
  VelmorPlug& p = make();
  folder.clearErrors();
  restore(p, "V 1\nInputLock 0\nBogus 1\nLevel 0.4\n");
  EXPECT_EQ(errors(), "Error in configfile 'Save Chunk' line 3 :Illegal command 'Bogus'\n");
  EXPECT_EQ(p.getParameter(2), 0.4f);
}

TEST_F(StateChunk, quotesInPackIdAndPathAreDoubledAndReadBack) {
  packtest::PackContent c;
  c.id = "Q\"T";
  c.presets = {ArchiveNode::dir("Drums", {ArchiveNode::file("Kick \"Big\"", packtest::presetDocument())})};
  folder.write("quoted.hrfs", packtest::packSpec(c));
  VelmorPlug& p = make();
  p.resume();
  PresetEntry* kick = entry("Q\"T", "Drums/Kick \"Big\"");
  ASSERT_NE(kick, nullptr);
  p.loadPreset(kick, true);
  const std::string saved = chunkOf(p);
  // Each quote inside a text is written twice, so the path ends in three: two for the quote after
  // Big and one that closes the text.
  EXPECT_NE(saved.find("Preset \"Q\"\"T\" \"Drums/Kick \"\"Big\"\"\"\n"), std::string::npos) << saved;
  VelmorPlug& q = make();
  restore(q, saved);
  // Comparing pointers works because both instances get their entries from the same shared list.
  EXPECT_EQ(q.getCurrentPreset(), kick);
  EXPECT_EQ(chunkOf(q), saved);
}

}  // namespace
