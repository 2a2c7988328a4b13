// The product's project operations on a rack of real plug-in instances in the real
// engine: a three-effect project saved and opened again, a version 1 file, New, refused
// files, and the audio stream of a real device stopped while the rack is rebuilt.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standalone/app/tests/project_test_support.h"
#include "standalone/app/velmor_project_session.h"
#include "standalone/engine/tests/engine_fixture.h"
#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/strip/channel_strip.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_folder.h"

using enginetest::LoadedPlug;
using host::ProjectReadStatus;
using host::ProjectSnapshot;
using host::ProjectWriteStatus;
using projecttest::CountingWork;
using projecttest::deviceGetsSilence;
using projecttest::fileBytes;
using projecttest::presetState;
using projecttest::waitForCallbacks;

namespace {

// What the frame pushes into the channel strip, in order.
class RecordingStrip : public VelmorChannelStrip {
 public:
  // Only the slot calls are recorded here, as text in call order, for example "bypass 1 1" for
  // slot 1 bypassed; the other setters keep just their last value in the fields below.
  std::vector<std::string> calls;
  double tempo = 0.0;
  int numerator = 0, denominator = 0;
  bool metronome = false, mute = false;
  float metronomeVolume = -1.0f, masterVolume = -1.0f;

  bool onKeyDown(int, uint8_t, uint8_t) override { return false; }
  void activate() override {}
  void deactivate() override {}
  void setSlotPresetName(int, const char*) override {}
  const char* getSlotPresetName(int) override { return ""; }
  void addSlot(int i) override { calls.push_back("addSlot " + std::to_string(i)); }
  void removeSlot(int i) override { calls.push_back("removeSlot " + std::to_string(i)); }
  void setSlotBypass(int i, bool b) override { calls.push_back("bypass " + std::to_string(i) + " " + (b ? "1" : "0")); }
  void setTempo(double bpm) override { tempo = bpm; }
  void setMetronome(bool on) override { metronome = on; }
  void setMetronomeVolume(float g) override { metronomeVolume = g; }
  void setTimeSignature(int n, int d) override {
    numerator = n;
    denominator = d;
  }
  void setMasterVolume(float g) override { masterVolume = g; }
  void setMute(bool m) override { mute = m; }
  void setKnobMode(int) override {}
};

// The frame's rack without its windows on the screen: real instances of the plug-in in
// the real engine's slots, effect windows as places, the cascade of the frame.
class TestRack : public velmor::ProjectRack {
 public:
  struct Slot {
    std::unique_ptr<LoadedPlug> plug;
    bool bypassed = false;
    bool hasWindow = false;
    int x = 0, y = 100;  // the window's place, or where it was last closed
    bool visible = false;
  };
  tarnhost host;
  RecordingStrip strip;
  std::vector<Slot> slots;
  std::vector<std::string> log;  // the rack operations, in order
  int frameX = 15, frameY = 25;
  int nextX = 460, nextY = 25;
  // Each failed append takes one off this count, so 1 makes a single appendSlot fail and lets the
  // next one work again.
  int failAppends = 0;  // the next appends that cannot create an instance
  bool addEffectEnabled = true;
  std::function<void(const std::string&)> onOperation;  // runs at every operation

  // Runs while host and slots still exist, so the engine lets go of each effect before its
  // instance is destroyed. Counting down from the last slot keeps the lower indices valid whatever
  // the engine does with the gap.
  ~TestRack() {
    for (int i = slotCount() - 1; i >= 0; --i) host.removePlug(i);
  }

  // Each operation calls this before its own work, so the hook sees the rack as it was before the
  // step: at "appendSlot" slotCount() does not yet include the new slot.
  void note(const std::string& what) {
    log.push_back(what);
    if (onOperation) onOperation(what);
  }

  tarnhost* engine() override { return &host; }
  VelmorChannelStrip* channelStrip() override { return &strip; }
  int slotCount() const override { return static_cast<int>(slots.size()); }
  AEffect* slotEffect(int i) const override { return slots.at(static_cast<size_t>(i)).plug->effect(); }
  bool slotBypassed(int i) const override { return slots.at(static_cast<size_t>(i)).bypassed; }
  host::ProjectWindow slotWindow(int i) const override {
    const Slot& s = slots.at(static_cast<size_t>(i));
    return {s.x, s.y, s.hasWindow};
  }
  void framePosition(int& x, int& y) const override {
    x = frameX;
    y = frameY;
  }
  void moveFrame(int x, int y) override {
    note("moveFrame " + std::to_string(x) + " " + std::to_string(y));
    frameX = x;
    frameY = y;
  }
  void removeAllSlots() override {
    note("removeAllSlots");
    // Strip first, then engine, and the instances only with slots.clear(): the engine must not
    // hold an effect whose LoadedPlug is gone. Three slots are taken out as 2, 1, 0.
    for (int i = slotCount() - 1; i >= 0; --i) {
      strip.removeSlot(i);
      host.removePlug(i);
    }
    slots.clear();
  }
  void resetCascade() override {
    note("resetCascade");
    // The same values as the initial nextX and nextY. The slots appended after this get 460,25,
    // then 481,49, then 502,73, by the steps in appendSlot.
    nextX = 460;
    nextY = 25;
  }
  bool appendSlot() override {
    note("appendSlot");
    // Leaves before the strip, the engine, the cascade or slots have changed, so the next append
    // gets the same index and the same place.
    if (failAppends > 0) {
      --failAppends;
      return false;
    }
    Slot s;
    s.plug = std::make_unique<LoadedPlug>(testsupport::programPath(VELMOR_PLUG_FOLDER) + "/velmor.so");
    if (!s.plug->effect()) return false;
    // The old count is the new index, taken before push_back, so that strip, engine and slots
    // number the effect alike.
    const int index = slotCount();
    strip.addSlot(index);
    EXPECT_TRUE(host.insertPlug(s.plug->effect(), index));
    s.hasWindow = true;
    s.x = nextX;
    s.y = nextY;
    nextX += 21;
    nextY += 24;
    // Only the unique_ptr moves, here and when the vector grows; the instance stays where it is,
    // so the effect pointer the engine was given above remains valid.
    slots.push_back(std::move(s));
    return true;
  }
  void moveSlotWindow(int i, int x, int y) override {
    note("moveSlotWindow " + std::to_string(i) + " " + std::to_string(x) + " " + std::to_string(y));
    Slot& s = slots.at(static_cast<size_t>(i));
    s.x = x;
    s.y = y;
  }
  void closeSlotWindow(int i) override {
    note("closeSlotWindow " + std::to_string(i));
    slots.at(static_cast<size_t>(i)).hasWindow = false;
    slots.at(static_cast<size_t>(i)).visible = false;
  }
  void setBypass(int i, bool bypassed) override {
    note("setBypass " + std::to_string(i) + " " + (bypassed ? "1" : "0"));
    Slot& s = slots.at(static_cast<size_t>(i));
    s.bypassed = bypassed;
    s.plug->dispatch(effSetBypass, 0, bypassed ? 1 : 0);
    strip.setSlotBypass(i, bypassed);
  }
  void showEffect(int i) override {
    note("showEffect " + std::to_string(i));
    Slot& s = slots.at(static_cast<size_t>(i));
    s.hasWindow = true;
    s.visible = true;
  }
  void enableAddEffect(bool enabled) override {
    note(std::string("enableAddEffect ") + (enabled ? "1" : "0"));
    addEffectEnabled = enabled;
  }
  void updateTitle() override { note("updateTitle"); }
  void showRack() override { note("showRack"); }

  std::string chunk(int i) { return velmor::bankChunk(slotEffect(i)); }
  // Takes its own copy because dispatch wants a pointer to writable bytes, and this copy lives
  // until the call returns. Index 0 means the whole bank, the counterpart of what chunk() reads.
  void setChunk(int i, std::string bytes) {
    slots.at(static_cast<size_t>(i)).plug->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), bytes.data());
  }
};

// The plug-in's folders in a place of the test's own with the build's factory pack, and
// the engine's globals reset.
class ProjectSessionTest : public ::testing::Test {
 protected:
  enginetest::EngineGlobals globals;
  // Declared before the variables below, whose values are paths inside this folder. All of them
  // are set before the constructor body runs, and so before a test loads a plug-in.
  testsupport::TempFolder home;
  testsupport::ScopedEnv h{"HOME", home.path().c_str()};
  testsupport::ScopedEnv d{"XDG_DATA_HOME", (home / "data").c_str()};
  testsupport::ScopedEnv c{"XDG_CONFIG_HOME", (home / "config").c_str()};
  testsupport::ScopedEnv p{"VELMOR_PACK_FOLDER", (home / "packs/").c_str()};
  ProjectSessionTest() {
    setApplicationName("Velmor");
    std::filesystem::create_directories(home / "packs");
    std::filesystem::copy_file(testsupport::programPath(VELMOR_FACTORY_PACK), home / "packs/Core.hrfs");
  }
};

// Three effects, the second bypassed and its window closed, and every engine value
// unlike its reset value.
void buildThreeEffects(TestRack& rack) {
  // The cascade gives these slots 460,25, 481,49 and 502,73. The places set further down differ
  // from all three, so a window found at its saved place cannot have got there by the cascade.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rack.appendSlot());
  rack.setChunk(0, presetState("0.25", "0.3"));
  rack.setChunk(1, presetState("0.5", "0.6"));
  rack.setChunk(2, presetState("0.75", "0.9"));
  rack.setBypass(1, true);
  rack.slots[0].x = 500;
  rack.slots[0].y = 60;
  rack.closeSlotWindow(1);
  rack.slots[1].x = 530;
  rack.slots[1].y = 91;
  rack.slots[2].x = 700;
  rack.slots[2].y = 300;
  tarnhost& e = rack.host;
  e.setTempo(97.5);
  e.setTimeSignature(7, 8);
  e.setBeatLength(0.5f);
  e.setFirstBeatClick(3);
  e.setOtherBeatClick(4);
  e.setFirstBeatVolume(0.7f);
  e.setOtherBeatVolume(0.25f);
  e.setMetronomeVolume(0.5f);
  e.setMetronomeOn(true);
  e.setMasterVolume(0.8f);
  e.setMute(true);
  rack.frameX = 140;
  rack.frameY = 90;
  rack.log.clear();
}

// Saves the rack, disturbs it with New and other values, opens the file and compares with what was
// there at first; then writes once more and expects the same bytes.
TEST_F(ProjectSessionTest, threeEffectsSavedAndOpenedAgainRestoreRackEngineAndWindows) {
  TestRack rack;
  buildThreeEffects(rack);
  ASSERT_NE(rack.host.getFirstBeatClickName(), rack.host.getClickName(0)) << "clicks other than the first";
  const std::string chunks[] = {rack.chunk(0), rack.chunk(1), rack.chunk(2)};
  ASSERT_NE(chunks[0], chunks[1]);
  velmor::RackProjectSession session(rack, nullptr);
  ProjectSnapshot snapshot;
  const std::string path = home / "three.vnmp";
  // A successful write also brings the snapshot up to date, which is why the session counts as
  // unmodified right after it.
  ASSERT_EQ(host::writeProjectFile(path, "vnmp", session, snapshot), ProjectWriteStatus::Written);
  EXPECT_FALSE(host::isModified(snapshot, session));
  const std::string written = fileBytes(path);
  const std::string firstClick = rack.host.getFirstBeatClickName();
  const std::string otherClick = rack.host.getOtherBeatClickName();

  // Another session in between: New, then other clicks and gains.
  host::newProjectIn(session, snapshot);
  ASSERT_EQ(rack.slotCount(), 1);
  // New keeps clicks and gains, so these are changed by hand; left as they were, the checks after
  // opening would pass even if the file's values were never applied.
  rack.host.setFirstBeatClick(0);
  rack.host.setFirstBeatVolume(0.1f);
  rack.host.setMetronomeVolume(0.9f);
  rack.frameX = 300;
  rack.log.clear();
  rack.strip.calls.clear();

  ASSERT_EQ(host::readProjectInto(fileBytes(path), "vnmp", session, snapshot), ProjectReadStatus::Read);
  ASSERT_EQ(rack.slotCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // The chunk alone does not show that the engine runs this instance; findSlot below ties the
    // rack's effect pointer to the engine's slot of the same index.
    EXPECT_EQ(rack.chunk(i), chunks[i]) << i << ": the plug-in's state";
    ASSERT_NE(rack.host.getSlot(i), nullptr) << i;
    EXPECT_EQ(rack.host.findSlot(rack.slotEffect(i)), i) << i << ": the engine holds the same chain";
  }
  EXPECT_FALSE(rack.slots[0].bypassed);
  EXPECT_TRUE(rack.slots[1].bypassed);
  EXPECT_FALSE(rack.slots[2].bypassed);
  EXPECT_TRUE(rack.slots[0].visible);
  EXPECT_EQ(rack.slots[0].x, 500);
  EXPECT_EQ(rack.slots[0].y, 60);
  EXPECT_FALSE(rack.slots[1].hasWindow) << "closed at its old place";
  EXPECT_EQ(rack.slots[1].x, 530);
  EXPECT_EQ(rack.slots[1].y, 91);
  EXPECT_TRUE(rack.slots[2].visible);
  EXPECT_EQ(rack.slots[2].x, 700);
  EXPECT_EQ(rack.slots[2].y, 300);
  const tarnhost& e = rack.host;
  EXPECT_EQ(rack.host.getTempo(), 97.5);
  EXPECT_EQ(rack.host.getTimeSigNumerator(), 7);
  EXPECT_EQ(rack.host.getTimeSigDenominator(), 8);
  EXPECT_EQ(rack.host.getBeatLength(), 0.5f);
  EXPECT_EQ(rack.host.getFirstBeatClickName(), firstClick);
  EXPECT_EQ(rack.host.getOtherBeatClickName(), otherClick);
  // EXPECT_EQ compares floats without tolerance, so the file has to carry 0.7f with enough
  // precision to come back as the very same float.
  EXPECT_EQ(rack.host.getFirstBeatVolume(), 0.7f);
  EXPECT_EQ(rack.host.getMetronomeVolume(), 0.5f);
  EXPECT_TRUE(rack.host.isMetronomeOn());
  EXPECT_EQ(e.getMasterVolume(), 0.8f);
  EXPECT_TRUE(e.getMute());
  EXPECT_EQ(rack.frameX, 140);
  EXPECT_EQ(rack.frameY, 90);
  // The strip shows what the engine now holds.
  EXPECT_EQ(rack.strip.tempo, 97.5);
  EXPECT_EQ(rack.strip.numerator, 7);
  EXPECT_EQ(rack.strip.denominator, 8);
  EXPECT_TRUE(rack.strip.metronome);
  EXPECT_TRUE(rack.strip.mute);
  EXPECT_EQ(rack.strip.masterVolume, 0.8f);
  EXPECT_EQ(rack.strip.metronomeVolume, 0.5f);
  EXPECT_EQ(rack.strip.calls, (std::vector<std::string>{"removeSlot 0", "addSlot 0", "addSlot 1", "bypass 1 1",
                                                        "addSlot 2"}));
  // Each slot is completed, with bypass, place and closed window, before the next is appended; the
  // frame moves and the windows show only when the whole rack stands. Effect 1 has no showEffect
  // entry because its window was saved closed.
  const std::vector<std::string> order = {
      "removeAllSlots",      "resetCascade",        "appendSlot",          "moveSlotWindow 0 500 60",
      "appendSlot",          "setBypass 1 1",       "moveSlotWindow 1 530 91", "closeSlotWindow 1",
      "appendSlot",          "moveSlotWindow 2 700 300", "updateTitle",   "moveFrame 140 90",
      "showRack",            "showEffect 0",        "showEffect 2",        "enableAddEffect 1"};
  EXPECT_EQ(rack.log, order);
  EXPECT_FALSE(host::isModified(snapshot, session)) << "an opened project is not modified";
  // Writing it again gives the same file.
  ASSERT_EQ(host::writeProjectFile(path, "vnmp", session, snapshot), ProjectWriteStatus::Written);
  EXPECT_EQ(fileBytes(path), written);
}

// Starts from the three effects with their unusual values, so that a value the version 1 text does
// not carry is seen either to be reset (master, mute, metronome switch) or to stay (metronome
// gain, frame position).
TEST_F(ProjectSessionTest, versionOneFileOpensIntoOneEffectPlacedByTheCascadeWithResetMaster) {
  TestRack rack;
  buildThreeEffects(rack);
  const std::string state = presetState("0.125", "0.4");
  std::string text =
      "vnmpV 1 1\ntempo 88\ntimeSigNum 3\ntimeSigDenum 4\nclickDelta 1\nclick1 " + rack.host.getClickName(2) +
      "\nclick2 " + rack.host.getClickName(1) + "\nclick1Vol 0.6\nclick2Vol 0.4\n";
  host::appendProjectV1Chunk(text, state);
  velmor::RackProjectSession session(rack, nullptr);
  ProjectSnapshot snapshot;
  ASSERT_EQ(host::readProjectInto(text, "vnmp", session, snapshot), ProjectReadStatus::Read);
  ASSERT_EQ(rack.slotCount(), 1);
  EXPECT_NE(rack.chunk(0).find("Shape 0.125\n"), std::string::npos) << rack.chunk(0);
  EXPECT_FALSE(rack.slots[0].bypassed);
  EXPECT_TRUE(rack.slots[0].visible);
  EXPECT_EQ(rack.slots[0].x, 460) << "the cascade's first place";
  EXPECT_EQ(rack.slots[0].y, 25);
  tarnhost& e = rack.host;
  EXPECT_EQ(e.getTempo(), 88.0);
  EXPECT_EQ(e.getTimeSigNumerator(), 3);
  EXPECT_EQ(e.getFirstBeatClickName(), e.getClickName(2));
  EXPECT_EQ(e.getOtherBeatVolume(), 0.4f);
  EXPECT_EQ(e.getMasterVolume(), 1.0f) << "what version 1 lacks takes its reset value";
  EXPECT_FALSE(e.getMute());
  EXPECT_FALSE(e.isMetronomeOn());
  EXPECT_EQ(e.getMetronomeVolume(), 0.5f) << "the metronome gain stays";
  EXPECT_EQ(rack.frameX, 140) << "the main window stays";
  EXPECT_FALSE(host::isModified(snapshot, session));
}

// The engine values were set unlike their reset values before, so the checks show either a reset,
// such as tempo 97.5 to 120, or a value kept, such as the first beat's gain of 0.7.
TEST_F(ProjectSessionTest, newKeepsClicksAndGainsResetsTempoAndSignatureAndShowsOneFreshEffect) {
  TestRack rack;
  buildThreeEffects(rack);
  const std::string first = rack.host.getFirstBeatClickName();
  const std::string other = rack.host.getOtherBeatClickName();
  velmor::RackProjectSession session(rack, nullptr);
  ProjectSnapshot snapshot;
  host::newProjectIn(session, snapshot);
  tarnhost& e = rack.host;
  EXPECT_EQ(e.getTempo(), 120.0);
  EXPECT_EQ(e.getTimeSigNumerator(), 4);
  EXPECT_EQ(e.getTimeSigDenominator(), 4);
  EXPECT_EQ(e.getBeatLength(), 1.0f);
  EXPECT_FALSE(e.isMetronomeOn());
  EXPECT_FALSE(e.getMute());
  EXPECT_EQ(e.getMasterVolume(), 1.0f);
  EXPECT_EQ(e.getFirstBeatClickName(), first);
  EXPECT_EQ(e.getOtherBeatClickName(), other);
  EXPECT_EQ(e.getFirstBeatVolume(), 0.7f);
  EXPECT_EQ(e.getOtherBeatVolume(), 0.25f);
  EXPECT_EQ(e.getMetronomeVolume(), 0.5f);
  ASSERT_EQ(rack.slotCount(), 1);
  EXPECT_EQ(rack.host.findSlot(rack.slotEffect(0)), 0);
  EXPECT_FALSE(rack.slots[0].bypassed);
  EXPECT_TRUE(rack.slots[0].visible) << "its window is shown";
  // Building three slots had moved the cascade on to 523,97, so 460,25 shows that New starts it
  // again.
  EXPECT_EQ(rack.slots[0].x, 460);
  EXPECT_EQ(rack.slots[0].y, 25);
  EXPECT_EQ(rack.strip.tempo, 120.0);
  EXPECT_EQ(rack.strip.numerator, 4);
  EXPECT_FALSE(rack.strip.metronome);
  EXPECT_TRUE(rack.addEffectEnabled);
  EXPECT_FALSE(host::isModified(snapshot, session));
}

TEST_F(ProjectSessionTest, refusedFilesChangeNothingInTheOpenSession) {
  TestRack rack;
  buildThreeEffects(rack);
  velmor::RackProjectSession session(rack, nullptr);
  ProjectSnapshot snapshot;
  // Nothing has been written in this test, so the snapshot is filled here; isModified below
  // compares the session with it.
  host::storeSavedState(snapshot, session);
  // Rebuilt instances could hold equal states and pass the comparison of the composed project; the
  // pointers show that the effects were not replaced.
  const AEffect* effects[] = {rack.slotEffect(0), rack.slotEffect(1), rack.slotEffect(2)};
  const std::string before = host::composeProjectV2("vnmp", host::captureProject(session));
  std::string noise;
  // The unsigned product wraps, so the bytes look random and yet are the same on each run, and a
  // failure can be repeated.
  for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 2654435761u) >> 13));
  // They range from no text and a header cut short to a click name of 1024 characters. In that
  // last case the tempo line comes first, so a reader that applied lines as it went would already
  // have set 90.
  const std::string cases[] = {
      "",
      "vnmpV",
      "vnmpV 2",
      "vnmpV 2 3\ntempo 90\nsize 0\n",
      "vnmpV 0 2\nsize 0\n",
      "vnmp V 2 2\nsize 0\n",
      "vnmpV 2 2\ntempo 90\nsize 0\nclick1 " + std::string(1024, 'c') + "\n",
      noise,
  };
  for (const std::string& bytes : cases) {
    EXPECT_NE(host::readProjectInto(bytes, "vnmp", session, snapshot), ProjectReadStatus::Read)
        << bytes.substr(0, 40);
    // The message is built only when the check fails, and then the log has an entry, so front() is
    // never called on an empty log.
    EXPECT_TRUE(rack.log.empty()) << bytes.substr(0, 40) << ": " << rack.log.front();
    ASSERT_EQ(rack.slotCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rack.slotEffect(i), effects[i]) << "the same instances";
    EXPECT_EQ(host::composeProjectV2("vnmp", host::captureProject(session)), before) << bytes.substr(0, 40);
    EXPECT_FALSE(host::isModified(snapshot, session));
  }
}

TEST_F(ProjectSessionTest, anEffectThatCannotBeCreatedIsLeftOutWithItsRecord) {
  TestRack rack;
  buildThreeEffects(rack);
  velmor::RackProjectSession session(rack, nullptr);
  ProjectSnapshot snapshot;
  const std::string path = home / "three.vnmp";
  ASSERT_EQ(host::writeProjectFile(path, "vnmp", session, snapshot), ProjectWriteStatus::Written);
  const std::string third = rack.chunk(2);
  bool failed = false;
  rack.onOperation = [&](const std::string& what) {
    // The second effect's instance cannot be made.
    if (!failed && what == "appendSlot" && rack.slotCount() == 1) {
      // Fails one append only. The count is 1 again when the third effect is appended, so without
      // this flag that one would fail too.
      failed = true;
      // The hook runs inside note(), before appendSlot looks at failAppends, so it is this very
      // append that fails.
      rack.failAppends = 1;
    }
  };
  ASSERT_EQ(host::readProjectInto(fileBytes(path), "vnmp", session, snapshot), ProjectReadStatus::Read);
  ASSERT_EQ(rack.slotCount(), 2);
  EXPECT_FALSE(rack.slots[0].bypassed) << "the missing effect's bypass line stays with it";
  EXPECT_TRUE(rack.slots[0].visible);
  // The third effect moves up to index 1 with its own state and its own place at 700, not those of
  // the one left out.
  EXPECT_EQ(rack.chunk(1), third);
  EXPECT_EQ(rack.slots[1].x, 700);
  EXPECT_FALSE(host::isModified(snapshot, session));
}

struct RateListener : AudioHost::Listener {
  void sampleRateChanged(double) override {}
  double getSampleRate() override { return 44100.0; }
};

// Open and New rebuild the rack with the engine silenced while the device stream runs on
// (a JACK stream that stops drops the connections made to its ports): no engine block
// runs, the device gets silence rather than the engine's last block, and the engine runs
// again afterwards.
TEST_F(ProjectSessionTest, openAndNewRebuildTheRackWithTheEngineSilencedWhileTheStreamRunsOn) {
  enginetest::JackDummyServer server(44100);
  RateListener listener;
  // The rack and the work thread outlive the stream that runs them.
  TestRack rack;
  buildThreeEffects(rack);
  CountingWork work(&rack.host);
  std::unique_ptr<AudioHost> audio = enginetest::hostSeeingJack(server, &listener);
  ASSERT_TRUE(audio) << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
  ASSERT_TRUE(audio->openNewDev(enginetest::kJack, "system", "system", 256, -1, nullptr));
  audio->setWorkThread(&work);
  ASSERT_TRUE(waitForCallbacks(work, 3)) << "the stream runs";

  velmor::RackProjectSession session(rack, audio.get());
  ProjectSnapshot snapshot;
  const std::string path = home / "three.vnmp";
  ASSERT_EQ(host::writeProjectFile(path, "vnmp", session, snapshot), ProjectWriteStatus::Written);
  EXPECT_EQ(audio->getWorkThread(), &work) << "saving leaves the engine playing";

  // At each rack operation: the stream runs, the device gets silence, and no engine block
  // runs, even while the operation takes its time.
  long atFirst = -1;
  // Both flags are only ever narrowed with &&, so one bad moment in any operation remains visible
  // when check() looks at them.
  bool runningThroughout = true, silentThroughout = true;
  rack.onOperation = [&](const std::string&) {
    // The count at the first operation is the mark for the rest of the rebuild: one engine block
    // run in between would raise it.
    if (atFirst < 0) atFirst = work.callbacks.load();
    runningThroughout = runningThroughout && audio->isStreamOpen() && !audio->isSuspended();
    silentThroughout = silentThroughout && deviceGetsSilence(audio.get());
    // A block of 256 frames at 44100 Hz takes about 5.8 ms, so 20 ms leaves room for three, and an
    // engine still running would be caught by the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    silentThroughout = silentThroughout && work.callbacks.load() == atFirst;
  };
  const auto check = [&](const char* what) {
    // A count still at -1 would mean that no rack operation ran, and the two flags would then
    // prove nothing.
    EXPECT_GE(atFirst, 0) << what;
    EXPECT_TRUE(runningThroughout) << what;
    EXPECT_TRUE(silentThroughout) << what;
    EXPECT_EQ(audio->getWorkThread(), &work) << what << ": the engine is back";
    EXPECT_TRUE(waitForCallbacks(work, 3)) << what << ": the engine plays again";
    atFirst = -1;
  };
  ASSERT_EQ(host::readProjectInto(fileBytes(path), "vnmp", session, snapshot), ProjectReadStatus::Read);
  check("open");
  EXPECT_EQ(rack.slotCount(), 3);
  host::newProjectIn(session, snapshot);
  check("New");
  EXPECT_EQ(rack.slotCount(), 1);

  // A stream that was stopped stays stopped.
  audio->stop();
  host::newProjectIn(session, snapshot);
  EXPECT_TRUE(audio->isSuspended());
  EXPECT_EQ(audio->getWorkThread(), &work);
  // The hook refers to local variables declared after the rack, so it goes before they do.
  rack.onOperation = nullptr;
  audio->setWorkThread(nullptr);
  EXPECT_TRUE(audio->unloadDriver());
}

}  // namespace
