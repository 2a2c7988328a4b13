// The product frame's project operations on the real toolkit, engine and velmor.so: a
// three-effect project saved and opened again, New with its question, a file that
// cannot be written or read, and the device's stream stopped while an open or New
// rebuilds the rack.

#include <wx/app.h>
#include <wx/menu.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "standalone/app/tests/project_test_support.h"
#include "standalone/app/tests/rack_fixture.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/host_globals.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/window_placement.h"
#include "standalone/strip/channel_strip_editor.h"
#include "tests/support/program_path.h"

using projecttest::CountingWork;
using projecttest::deviceGetsSilence;
using projecttest::fileBytes;
using projecttest::presetState;
using projecttest::waitForCallbacks;
using velmor::RackSlot;

namespace {

// POSIX has no call that just reads the mask, so it is set to 0 and put back at once. The mask
// belongs to the whole process: a file created between the two calls would be made without it.
mode_t currentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// Asks the plug-in for its state with index 0, the whole bank in VST 2. The plug-in points `data`
// at its own memory and returns the byte count, so the bytes are copied before anything else can
// change them. They are copied by length, as a chunk may hold zero bytes; no chunk gives an empty
// string.
std::string chunkOf(AEffect* e) {
  void* data = nullptr;
  const VstIntPtr n = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
  return n > 0 && data ? std::string(static_cast<const char*>(data), static_cast<size_t>(n)) : std::string();
}

// The string is taken by value because the dispatcher wants a non-const pointer; the byte count
// travels in the value argument.
void setChunk(AEffect* e, std::string bytes) {
  e->dispatcher(e, effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), bytes.data(), 0.0f);
}

// Lists the ids in menu order, leaving out the rack's own item alone. Any stray item would
// therefore be in the list too, and comparing it with the expected ids catches extras as well as
// gaps.
std::vector<int> effectItemIds(wxMenu* menu) {
  std::vector<int> ids;
  for (wxMenuItem* item : menu->GetMenuItems())
    if (item->GetId() != velmor::kMenuRack) ids.push_back(item->GetId());
  return ids;
}

// The real plug-in with the build's factory pack in the test's home.
class ProjectFrame : public apptest::RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    // A skip in the base's set-up does not end this method, so it has to be asked for. The frame
    // is not started here: each test calls startFrame() itself, when the pack, the name and the
    // plug-in folder are already in place.
    if (IsSkipped()) return;
    installFactoryPack();
    setApplicationName("Velmor");
    recordPlugFolder(testsupport::programPath(VELMOR_PLUG_FOLDER));
  }
  void TearDown() override {
    // The base is torn down first, while the program name set in SetUp still holds.
    RackTest::TearDown();
    setApplicationName("");
  }

  // Three effects, the second bypassed with its window closed, every engine value unlike
  // its reset value, the main window moved.
  void buildThreeEffects() {
    frame->addEffect(1);
    frame->addEffect(2);
    ASSERT_EQ(frame->getSlotCount(), 3);
    // Each effect gets values of its own, so that states swapped between slots on the way through
    // a file would show when the chunks are compared.
    setChunk(frame->getSlot(0)->effect, presetState("0.25", "0.3"));
    setChunk(frame->getSlot(1)->effect, presetState("0.5", "0.6"));
    setChunk(frame->getSlot(2)->effect, presetState("0.75", "0.9"));
    frame->setBypass(1, true);
    // The windows are moved before the second one is closed: a closed window leaves its slot with
    // a null pointer. Its last place, 530 by 91, has to outlive it in the slot and in the file.
    frame->getSlot(0)->window->Move(500, 60);
    frame->getSlot(1)->window->Move(530, 91);
    frame->getSlot(2)->window->Move(520, 300);
    frame->getSlot(1)->window->Close(false);
    frame->setTempo(97.5);
    frame->setTimeSignature(7, 8);
    frame->setMetronomeOn(true);
    frame->setMetronomeVolume(0.5f);
    frame->setMasterVolume(0.8f);
    frame->setMute(true);
    // New leaves these two alone, so a test that wants to see them come from a file has to change
    // them by hand after New.
    engine->setFirstBeatClick(3);
    engine->setFirstBeatVolume(0.7f);
    frame->Move(140, 90);
    pumpFor(200);
    boxes.clear();  // start-up's, without a device
  }
};

TEST_F(ProjectFrame, threeEffectsSavedAndOpenedAgainRestoreRackEngineAndWindowsAndAreNotModified) {
  ASSERT_TRUE(startFrame());
  EXPECT_FALSE(frame->isModified()) << "a fresh program";
  buildThreeEffects();
  EXPECT_TRUE(frame->isModified());
  // Taken before the save, as the slots' effects are replaced by New and by the open that follow.
  const std::string chunks[] = {chunkOf(frame->getSlot(0)->effect), chunkOf(frame->getSlot(1)->effect),
                                chunkOf(frame->getSlot(2)->effect)};
  // Shows that the plug-in really took the preset. Had it ignored the chunks, three default states
  // would compare equal later and prove nothing.
  ASSERT_NE(chunks[0].find("Kick Punch"), std::string::npos) << chunks[0];
  ASSERT_NE(chunks[0], chunks[2]);
  const std::string path = dir / "three.vnmp";
  ASSERT_TRUE(frame->writeProject(path));
  EXPECT_EQ(frame->GetTitle().utf8_string(), "three.vnmp - Velmor - Effect Rack");
  EXPECT_FALSE(frame->isModified()) << "written";
  const std::string written = fileBytes(path);
  // rfind with position 0 can match at the start only, so this is a "begins with" test on the
  // header and the first three settings.
  EXPECT_EQ(written.rfind("vnmpV 2 2\ntempo 97.5\ntimeSigNum 7\ntimeSigDenum 8\n", 0), 0u) << written;

  // The project has just been written and is unmodified, so New asks nothing here.
  frame->newProject();
  ASSERT_EQ(frame->getSlotCount(), 1);
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Untitled - Velmor - Effect Rack");
  frame->Move(300, 200);
  // New keeps the first beat's volume, so without this line the 0.7 expected after the open would
  // be left over from before and not read from the file.
  engine->setFirstBeatVolume(0.1f);

  ASSERT_TRUE(frame->open(path));
  ASSERT_EQ(frame->getSlotCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(chunkOf(frame->getSlot(i)->effect), chunks[i]) << i << ": the plug-in's state";
    ASSERT_NE(engine->getSlot(i), nullptr) << i;
    EXPECT_EQ(engine->getSlot(i)->getEffect(), frame->getSlot(i)->effect) << i << ": the engine's chain";
  }
  // The ids count up from 40 by slot. The second effect keeps its item, 41, although its window is
  // closed.
  EXPECT_EQ(effectItemIds(frame->getWindowMenu()), (std::vector<int>{40, 41, 42}));
  EXPECT_TRUE(frame->getAddEffectItem()->IsEnabled());
  const RackSlot* second = frame->getSlot(1);
  EXPECT_TRUE(second->bypassed);
  // With no window to ask, the slot itself has to remember where the window was.
  EXPECT_EQ(second->window, nullptr) << "its window stays closed";
  EXPECT_EQ(second->windowX, 530) << "at its old place";
  EXPECT_EQ(second->windowY, 91);
  for (int i : {0, 2}) {
    const RackSlot* s = frame->getSlot(i);
    EXPECT_FALSE(s->bypassed) << i;
    ASSERT_NE(s->window, nullptr) << i;
    EXPECT_TRUE(s->window->IsShown()) << i;
  }
  EXPECT_EQ(frame->getSlot(0)->window->GetPosition(), wxPoint(500, 60));
  EXPECT_EQ(frame->getSlot(2)->window->GetPosition(), wxPoint(520, 300));
  EXPECT_EQ(frame->getSlot(2)->window->GetTitle().utf8_string(), "three.vnmp - Velmor - [Effect 3] Kick Punch");
  EXPECT_EQ(frame->GetPosition(), wxPoint(140, 90));
  EXPECT_EQ(engine->getTempo(), 97.5);
  EXPECT_EQ(engine->getTimeSigNumerator(), 7);
  EXPECT_EQ(engine->getTimeSigDenominator(), 8);
  EXPECT_TRUE(engine->isMetronomeOn());
  // An exact comparison on purpose: 0.8 has no exact binary form, so the decimal text in the file
  // must read back to the very same float.
  EXPECT_EQ(engine->getMasterVolume(), 0.8f);
  EXPECT_TRUE(engine->getMute());
  EXPECT_EQ(engine->getFirstBeatVolume(), 0.7f);
  EXPECT_EQ(frame->GetTitle().utf8_string(), "three.vnmp - Velmor - Effect Rack");
  EXPECT_FALSE(frame->isModified()) << "an opened project";

  // Saving again and comparing the bytes covers whatever the file carries beyond the values
  // checked above, including the order in which it is written.
  ASSERT_TRUE(frame->writeProject(path));
  EXPECT_EQ(fileBytes(path), written) << "the same session";
}

TEST_F(ProjectFrame, newAsksForAModifiedProjectKeepsClicksAndGainsAndShowsOneFreshEffect) {
  ASSERT_TRUE(startFrame());
  buildThreeEffects();
  // Read after buildThreeEffects() chose the click, so it names the chosen one.
  const std::string firstClick = engine->getFirstBeatClickName();
  ASSERT_TRUE(frame->writeProject(dir / "p.vnmp"));
  // A change after the save, which makes the project modified again: without it New would not ask.
  frame->setTempo(150.0);
  ASSERT_TRUE(frame->isModified());

  // The reply waiting for the next box. The list of boxes was emptied by buildThreeEffects(), so
  // the count of one below is this question alone.
  answers = {host::BoxAnswer::Cancel};
  frame->newProject();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you want to save changes to \"p.vnmp\"?");
  EXPECT_EQ(frame->getSlotCount(), 3) << "Cancel keeps the project";
  EXPECT_EQ(engine->getTempo(), 150.0);

  // No drops the change. The boxes add up, so the second entry is the one new question.
  answers = {host::BoxAnswer::No};
  frame->newProject();
  EXPECT_EQ(boxes.size(), 2u);
  ASSERT_EQ(frame->getSlotCount(), 1);
  EXPECT_EQ(engine->getSlot(0)->getEffect(), frame->getSlot(0)->effect);
  ASSERT_NE(frame->getSlot(0)->window, nullptr);
  EXPECT_TRUE(frame->getSlot(0)->window->IsShown()) << "the new effect's window is shown";
  // The fresh instance loads the empty mix and says so: the slot and the window name it.
  EXPECT_STREQ(frame->getChannelStripEditor()->getSlotPresetName(0), "-None");
  EXPECT_EQ(frame->getSlot(0)->window->GetTitle().utf8_string(), "Untitled - Velmor - [Effect 1] -None");
  EXPECT_FALSE(frame->getSlot(0)->bypassed);
  EXPECT_EQ(effectItemIds(frame->getWindowMenu()), (std::vector<int>{40}));
  // From here on the split that New makes: tempo, time signature, metronome switch, mute and
  // master volume return to their defaults, while the click, its volume and the metronome's volume
  // keep what buildThreeEffects() set.
  EXPECT_EQ(engine->getTempo(), 120.0);
  EXPECT_EQ(engine->getTimeSigNumerator(), 4);
  EXPECT_EQ(engine->getTimeSigDenominator(), 4);
  EXPECT_FALSE(engine->isMetronomeOn());
  EXPECT_FALSE(engine->getMute());
  EXPECT_EQ(engine->getMasterVolume(), 1.0f);
  EXPECT_EQ(engine->getFirstBeatClickName(), firstClick) << "clicks and gains stay";
  EXPECT_EQ(engine->getFirstBeatVolume(), 0.7f);
  EXPECT_EQ(engine->getMetronomeVolume(), 0.5f);
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Untitled - Velmor - Effect Rack");
  EXPECT_TRUE(frame->getProjectPath().empty());
  EXPECT_FALSE(frame->isModified());
}

TEST_F(ProjectFrame, aFileThatCannotBeWrittenOrReadChangesNothing) {
  ASSERT_TRUE(startFrame());
  buildThreeEffects();
  const std::string good = dir / "good.vnmp";
  ASSERT_TRUE(frame->writeProject(good));
  // Marks the project as modified and gives the session a tempo that none of the files below
  // holds. Some of those say 90, so a reader that applied settings before it had checked the file
  // would be seen.
  frame->setTempo(150.0);

  // Nowhere to create the file: the error, and the project stays modified.
  EXPECT_FALSE(frame->writeProject(dir / "no/such/folder/p.vnmp"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not create file.");
  EXPECT_EQ(boxes[0].caption, "File Error");
  EXPECT_TRUE(frame->isModified());
  EXPECT_EQ(frame->getProjectPath(), good);

  // The addresses, not just the count, are kept: an open that failed after rebuilding the rack
  // would also end with three slots, but with other ones.
  const RackSlot* slots[] = {frame->getSlot(0), frame->getSlot(1), frame->getSlot(2)};
  std::string noise;
  // Scattered bytes that are the same on each run. The product is unsigned and wraps, and the
  // shift picks eight of its middle bits: 0 gives byte 0, 1 gives 0xEF.
  for (int i = 0; i < 2048; ++i) noise.push_back(static_cast<char>((i * 2654435761u) >> 11));
  // Each row pairs a file's bytes with the exact reason the box must give. In the last row the
  // file announces 300 bytes of effect data and holds 20.
  const struct {
    std::string bytes;
    const char* why;
  } bad[] = {
      {"", "It is not a project file of this program."},
      {"vnmpV 2 3\nsize 0\n", "It is of a project version this program does not read."},
      {"vnmpV 2 2\nclick1 " + std::string(2000, 'c') + "\nsize 0\n", "It holds a word longer than 1023 characters."},
      {noise, "It is not a project file of this program."},
      // Cut short, or only the header: the session stays.
      {"vnmpV 2 2\n", "It holds no effect."},
      {"vnmpV 2 2\ntempo 90\nmetronome 0\nmasterVolume 1\nmute 0\nposX 0\nposY 0\n", "It holds no effect."},
      {"vnmpV 2 2\ntempo 90\nsize 300\nV 1\nReportLatency 1\n",
       "It ends inside the data of its first effect: the file is incomplete."},
  };
  for (const auto& [bytes, why] : bad) {
    const std::string path = dir / "bad.vnmp";
    testsupport::writeFileText(path, bytes);
    // Emptied for each file, so that exactly one box must come from this open.
    boxes.clear();
    EXPECT_FALSE(frame->open(path)) << bytes.substr(0, 30);
    ASSERT_EQ(boxes.size(), 1u) << bytes.substr(0, 30);
    EXPECT_EQ(boxes[0].text, "Failed to read file.\n\n" + path + "\n\n" + why);
    ASSERT_EQ(frame->getSlotCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame->getSlot(i), slots[i]) << "the same effects";
    EXPECT_EQ(engine->getTempo(), 150.0);
    EXPECT_EQ(frame->getProjectPath(), good);
    EXPECT_EQ(frame->GetTitle().utf8_string(), "good.vnmp - Velmor - Effect Rack");
    EXPECT_TRUE(frame->isModified());
  }
}

TEST_F(ProjectFrame, savingKeepsTheFilesModeAndWritesThroughALinkToItsTarget) {
  ASSERT_TRUE(startFrame());
  const std::string target = dir / "store/real.vnmp";
  const std::string link = dir / "song.vnmp";
  // Saving does not create missing folders, so the target's folder has to exist first.
  std::filesystem::create_directories(dir / "store");
  ASSERT_TRUE(frame->writeProject(target));
  // 0600 is unlike the mode a new file gets under a usual mask, so a save that simply made a new
  // file would show.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // The link's text is relative and is resolved from the link's own folder, not from the working
  // directory.
  ASSERT_EQ(::symlink("store/real.vnmp", link.c_str()), 0);
  // A second name for the same file as it is now. It tells replacing from rewriting: overwriting
  // in place would change what this name shows as well.
  ASSERT_EQ(::link(target.c_str(), (dir / "other-name.vnmp").c_str()), 0);
  const std::string before = fileBytes(target);

  frame->setTempo(133.0);
  ASSERT_TRUE(frame->writeProject(link));
  struct stat st;
  // lstat looks at the link itself; the stat below follows it to the target.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the file keeps its mode";
  EXPECT_NE(fileBytes(target).find("\ntempo 133\n"), std::string::npos) << "its target has the saved project";
  EXPECT_EQ(std::filesystem::directory_iterator(dir / "store")->path().filename(), "real.vnmp")
      << "nothing else beside the target";
  // The atomic replace gives the path a new file: another hard link keeps what it had.
  EXPECT_EQ(fileBytes(dir / "other-name.vnmp"), before);
  // The title takes the name the user saved under, the link's, not the target's.
  EXPECT_EQ(frame->GetTitle().utf8_string(), "song.vnmp - Velmor - Effect Rack");

  // A new file gets the usual mode.
  ASSERT_TRUE(frame->writeProject(dir / "new.vnmp"));
  ASSERT_EQ(::stat((dir / "new.vnmp").c_str(), &st), 0);
  // With a mask of 022, for example, this is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~currentUmask());
}

TEST_F(ProjectFrame, windowPositionsFarOffEveryScreenOpenOnTheDisplay) {
  ASSERT_TRUE(startFrame());
  const host::Box area = host::getDisplayClientArea(frame);
  const std::string path = dir / "far.vnmp";
  const std::string chunk = presetState("0.5", "0.5");
  // Builds one effect's record. The size line counts the chunk's bytes, after which the reader
  // goes on with bypass, position and show. The coordinates are passed as text and go into the
  // file exactly as given.
  const auto record = [&](const char* x, const char* y) {
    return "size " + std::to_string(chunk.size()) + "\n" + chunk + "bypass 0\nposX " + x + "\nposY " + y + "\nshow 1\n";
  };
  // Values at the ends of int: adding a window's width of 48 or more to 2147483600 already
  // overflows, so the placement cannot simply add and compare. The last record has a usable x and
  // a hopeless y, which shows that the two are corrected separately.
  testsupport::writeFileText(path, "vnmpV 2 2\nposX 2147483600\nposY 2147483600\n" +
                                       record("2147483647", "10") + record("-2147483648", "-2147483648") +
                                       record("40", "2147483000"));
  ASSERT_TRUE(frame->open(path));
  // Lets the pending moves take effect before the rectangles are read.
  pumpFor(300);
  ASSERT_EQ(frame->getSlotCount(), 3);
  // The main window is entry 0, so in the messages below slot i appears as i + 1.
  std::vector<wxTopLevelWindow*> windows = {frame};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(frame->getSlot(i)->window, nullptr) << i;
    windows.push_back(frame->getSlot(i)->window);
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    const wxRect r = windows[i]->GetRect();
    EXPECT_GE(r.x, area.x) << i;
    EXPECT_GE(r.y, area.y) << i;
    // A window larger than the area cannot fit, so its own size is allowed instead. With an area
    // 800 wide from 0 and a window of 900, the right edge may reach 900, which together with the
    // check on x pins the window to the left edge.
    EXPECT_LE(r.x + r.width, area.x + std::max(area.width, r.width)) << i << ": on the display";
    EXPECT_LE(r.y + r.height, area.y + std::max(area.height, r.height)) << i << ": on the display";
  }
  EXPECT_EQ(frame->getSlot(2)->window->GetPosition().x, 40) << "a usable edge stays";
}

// Stands between the engine and the frame: at each metronome switch (the engine's reset
// during an open or New) it notes whether the stream ran on with the engine silenced.
class StreamWatch : public HostFrameInterface {
 public:
  // The three pointers are borrowed; the frame, the audio host and the work must outlive the
  // watch.
  StreamWatch(HostFrameInterface* frame, AudioHost* audio, CountingWork* work) : f(frame), a(audio), w(work) {}
  void onPlugVendorMessage(AEffect* e, VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr, float opt) override {
    f->onPlugVendorMessage(e, op, index, value, ptr, opt);
  }
  // Both flags are and-ed with their old value, so one bad switch stays recorded. The callback
  // count is read before and after a sleep that gives the stream time to call: an unchanged count
  // means no block reached the engine. The frame is told last, after the measurement.
  void onMetronomeSwitched(bool on) override {
    ++seen;
    const long before = w->callbacks.load();
    running = running && a->isStreamOpen() && !a->isSuspended();
    silent = silent && deviceGetsSilence(a);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    silent = silent && w->callbacks.load() == before;
    f->onMetronomeSwitched(on);
  }
  // The remaining calls go straight on, so the frame works as usual while the watch stands in its
  // place.
  void sizeWindow(int index, int width, int height) override { f->sizeWindow(index, width, height); }
  void showAudioSettings(int page) override { f->showAudioSettings(page); }
  bool onUiThread() const override { return f->onUiThread(); }
  void postToUiThread(std::function<void()> task) override { f->postToUiThread(std::move(task)); }

  // Counts the switches, because the two flags start as true and would also stay true if no switch
  // ever came.
  int seen = 0;
  bool running = true;
  bool silent = true;

 private:
  HostFrameInterface* f;
  AudioHost* a;
  CountingWork* w;
};

TEST_F(ProjectFrame, openAndNewRebuildTheRackWithTheEngineSilencedWhileTheStreamRunsOn) {
  // The order of the locals in this test matters, as they are destroyed in reverse: the watch is
  // taken off the engine, the counting work off the device, then the frame closes, and the server
  // ends last.
  enginetest::JackDummyServer server(44100);
  ASSERT_TRUE(enginetest::hostSeeingJack(server, nullptr))
      << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
  // The frame closes its stream while the server still runs.
  struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
  } closeFirst{[this] {
    // The test can end before there is a frame, when startFrame() fails.
    if (frame) closeFrame();
  }};
  // Stored before startFrame(), which opens the device these name.
  writePref("AudioAPI", enginetest::kJack);
  writePref("AudioOutDevice", "system");
  writePref("AudioInputDevice", "system");
  ASSERT_TRUE(startFrame());
  AudioHost* audio = frame->getAudioHost();
  ASSERT_TRUE(audio && audio->isStreamOpen()) << "the device opened";
  ASSERT_FALSE(audio->isSuspended()) << "start-up started the stream";
  // Put in the engine's place on the device, it counts the callbacks that reach it.
  CountingWork work(engine);
  audio->setWorkThread(&work);
  struct Detach {
    AudioHost* a;
    // Runs before `work` is destroyed. The stream is still open then, and must not be left with a
    // pointer to a dead object.
    ~Detach() { a->setWorkThread(nullptr); }
  } detach{audio};
  // Wait for real callbacks first: if none came at all, an unchanged count during the rebuild
  // would mean nothing.
  ASSERT_TRUE(waitForCallbacks(work, 3));
  buildThreeEffects();
  const std::string path = dir / "three.vnmp";
  ASSERT_TRUE(frame->writeProject(path));
  EXPECT_EQ(audio->getWorkThread(), &work) << "saving leaves the engine playing";

  StreamWatch watch(frame, audio, &work);
  // Set after the rack is built and saved, so the metronome switch in buildThreeEffects() is not
  // counted.
  engine->setFrame(&watch);
  struct Unwatch {
    tarnhost* e;
    HostFrameInterface* f;
    // Gives the engine its frame back before the watch goes, and before the frame is closed.
    ~Unwatch() { e->setFrame(f); }
  } unwatch{engine, frame};
  // The open comes first and leaves an unmodified project, so New runs without a question. The
  // count starts afresh for each of the two, while the flags carry over.
  for (const char* what : {"open", "New"}) {
    watch.seen = 0;
    // Compared as a string, since == on two char pointers would compare addresses.
    if (what == std::string("open")) {
      ASSERT_TRUE(frame->open(path));
    } else {
      frame->newProject();
    }
    EXPECT_GE(watch.seen, 1) << what;
    EXPECT_TRUE(watch.running) << what << ": the stream runs on";
    EXPECT_TRUE(watch.silent) << what << ": silence and no engine block while the rack is rebuilt";
    // The same object must be back on the device: the rebuild has to restore the work it found,
    // not the bare engine.
    EXPECT_EQ(audio->getWorkThread(), &work) << what << ": the engine is back";
    EXPECT_TRUE(waitForCallbacks(work, 3)) << what << ": the engine plays again";
  }
}

}  // namespace
