// The maker's plug-in base against a scripted host callback.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/dkh.h"
#include "shell/support/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/thread_waits.h"

namespace {

// What the scripted host answers; one per test (the base asks from its constructor).
struct ScriptedHost {
  std::string vendor = "Host Vendor";
  std::string product = "Host Product";
  VstInt32 version = 1234;
  // When false, the time query answers 0, which the base takes as a host without time information.
  bool hasTime = true;
  // The callback hands out this member's address, so a test changes what the next block sees just
  // by writing to it.
  VstTimeInfo time{};
  int timeQueries = 0;
  int eventSends = 0;
  std::vector<int> eventCounts;
  int automations = 0;
};
// The callback is a plain function without a context argument, so it finds its host here. It must
// be set before a Probe is built.
ScriptedHost* gHost = nullptr;

VstIntPtr scriptedCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float) {
  ScriptedHost& h = *gHost;
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetVendorString:
      // The copy has no bound: a scripted name must fit the buffer the base passes in.
      std::strcpy(static_cast<char*>(ptr), h.vendor.c_str());
      return 1;
    case audioMasterGetProductString:
      std::strcpy(static_cast<char*>(ptr), h.product.c_str());
      return 1;
    case audioMasterGetVendorVersion:
      return h.version;
    case audioMasterGetTime:
      ++h.timeQueries;
      return h.hasTime ? reinterpret_cast<VstIntPtr>(&h.time) : 0;
    case audioMasterProcessEvents:
      ++h.eventSends;
      // Only the number of events is kept, read during the call. The push_back can allocate, which
      // matters to a test that counts allocations.
      h.eventCounts.push_back(static_cast<VstEvents*>(ptr)->numEvents);
      return 1;
    case audioMasterAutomate:
      ++h.automations;
      (void)index;
      return 0;
    // Opcodes that are not scripted get 0. That is also how this host turns down the question
    // whether it supplies idle calls.
    default:
      return 0;
  }
}

// An editor that records what reaches it. Its hook results start at 1000, so a forwarded answer
// cannot be mistaken for the 0 given when no hook is called.
class Wheel : public AEffEditor, public DkhEditorHooks {
 public:
  bool onWheel(float distance) override {
    lastDistance = distance;
    return true;
  }
  void onPluginOpened() override { ++opened; }
  void onSampleRateChanged() override { ++rateChanges; }
  VstIntPtr onEditorHook(int number, VstIntPtr a, VstIntPtr b, VstIntPtr c) override {
    hooks.push_back({number, a, b, c});
    return 1000 + number;
  }
  // One record per hook call, in the order number, a, b, c.
  std::vector<std::vector<VstIntPtr>> hooks;
  float lastDistance = 0.0f;
  int opened = 0;
  int rateChanges = 0;
};

// The plug-in under test. It is also its own chunk handler, but only in tests that pass it to
// setChunkHandler(), so the default chunk can be tested too.
class Probe : public Dkh, public ChunkHandler {
 public:
  explicit Probe(audioMasterCallback master) : Dkh(master, 1, 2) {
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
  }
  VstInt32 getNumOutputChannels() override { return 2; }
  void setParameter(VstInt32 index, float value) override {
    if (index >= 0 && index < 2) values[index] = value;
  }
  float getParameter(VstInt32 index) override { return values[index]; }
  void processAudio(float** in, float** out, VstInt32 frames) override {
    // Counts only blocks that got as far as the audio code, unlike getProcessCalls(), which also
    // counts calls made while inactive.
    ++audioCalls;
    for (int c = 0; c < 2; ++c) {
      // In place, the samples are already where they belong, and memcpy must not be given
      // overlapping ranges.
      if (in[c] != out[c]) std::memcpy(out[c], in[c], sizeof(float) * static_cast<size_t>(frames));
    }
  }
  void onTransportStarted() override { ++starts; }
  void onTransportStopped() override { ++stops; }
  void onTransportQueryUnsupported() override { ++unsupported; }
  void readChunk(const std::string& text, const char* name) override {
    readText = text;
    readName = name;
  }
  // With written left empty nothing is streamed, so the resulting chunk is the closing NUL alone.
  void writeChunk(TextStream& stream) override { stream << written; }
  // Runs one block in place, with the same buffers as input and output. It allocates them on each
  // call, so tests that count allocations call processReplacing() on buffers of their own.
  void block(int frames = 16) {
    std::vector<float> l(static_cast<size_t>(frames), 0.5f), r(static_cast<size_t>(frames), -0.5f);
    float* io[] = {l.data(), r.data()};
    processReplacing(io, io, frames);
  }

  float values[2] = {0.5f, 0.5f};
  int audioCalls = 0, starts = 0, stops = 0, unsupported = 0;
  std::string readText, readName, written;
};

class DkhTest : public ::testing::Test {
 protected:
  // Done in the constructor so that the host is in place before a test body calls make().
  DkhTest() { gHost = &host; }
  Probe& make() {
    // The new instance is built before the old one is destroyed, so for a moment both exist.
    // References from an earlier make() are dead afterwards.
    plug = std::make_unique<Probe>(&scriptedCallback);
    return *plug;
  }
  // Keeps the audio entry running so the activity handshake returns at once.
  void pump(Probe& p, const std::function<void()>& work) {
    // Set by the test thread and read by the audio thread, hence atomic. A failed ASSERT inside
    // work returns only from that lambda, so the flag is still set and the thread joined.
    std::atomic<bool> done{false};
    std::thread audio([&] {
      while (!done) {
        p.block();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    work();
    done = true;
    audio.join();
  }
  // Declared before plug and therefore destroyed after it, so the callback still has a host while
  // the plug-in is being torn down.
  ScriptedHost host;
  std::unique_ptr<Probe> plug;
};

TEST_F(DkhTest, chunkIsClosedUntilInitializedThenHandlerTextWithNul) {
  Probe& p = make();
  // A marker address that is never read through; it only shows whether a refused getChunk() writes
  // to the pointer.
  void* data = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(p.getChunk(&data), 0);
  EXPECT_EQ(data, reinterpret_cast<void*>(0x1)) << "left untouched";
  p.Initialized();
  EXPECT_EQ(p.getChunk(&data), 1) << "no handler: the empty default chunk";
  p.setChunkHandler(&p);
  EXPECT_EQ(p.getChunk(&data), 1) << "a handler that writes nothing gives one NUL";
  EXPECT_EQ(static_cast<char*>(data)[0], 0);
  p.written = "Level 0.75\n";
  // The text has 11 characters including the line break, and the closing NUL makes 12.
  EXPECT_EQ(p.getChunk(&data), 12);
  EXPECT_STREQ(static_cast<char*>(data), "Level 0.75\n");
}

TEST_F(DkhTest, setChunkCopiesUpToTheFirstNulOnlyWhenTheLastByteIsNul) {
  Probe& p = make();
  p.setChunkHandler(&p);
  // The last byte within the size decides. Eight bytes of "abc\0def\0" end in NUL, so the text
  // stops at the first one and gives "abc". Seven bytes end in 'f', so all seven are kept with the
  // NUL inside. Size 0 and a null pointer both give an empty text.
  struct Case {
    const char* data;
    VstInt32 size;
    std::string expected;
  } cases[] = {{"abc\0def\0", 8, "abc"}, {"abc\0def", 7, std::string("abc\0def", 7)}, {"abc", 3, "abc"},
               {"\0xyz\0", 5, ""},       {"abc", 0, ""},                              {nullptr, 4, ""}};
  for (const Case& c : cases) {
    // A value no case expects, so an empty result proves that the handler was called with empty
    // text.
    p.readText = "unset";
    EXPECT_EQ(p.setChunk(const_cast<char*>(c.data), c.size), 1);
    EXPECT_EQ(p.readText, c.expected) << "size " << c.size;
    EXPECT_EQ(p.readName, "Save Chunk");
  }
  EXPECT_TRUE(p.isOpened()) << "setChunk opens the plug-in first";
}

// Switching off waits for the audio thread only while audio runs: a fresh instance, or
// one whose host stopped calling it a second ago, loads its chunk without the 1 s wait;
// with the audio entry running the handshake sees a new block.
TEST_F(DkhTest, handshakeWaitsOnlyWhileAudioRuns) {
  Probe& p = make();
  p.setChunkHandler(&p);
  p.resume();
  p.GoActive();
  ASSERT_EQ(p.isActive(), 1);
  EXPECT_FALSE(p.audioRunning());
  // The handshake sleeps up to 100 times; a load only stretches what runs.
  const long switches = testsupport::voluntarySwitches();
  // No block has been processed yet, so there is no cycle to wait for and the answer is false.
  EXPECT_FALSE(p.waitForProcessCycle());
  char text[] = "x";
  EXPECT_EQ(p.setChunk(text, 2), 1);
  // Loading the chunk switched the plug-in off, and it stays off afterwards.
  EXPECT_EQ(p.isActive(), 0);
  // Each sleep gives up the processor voluntarily, so a full wait would add about a hundred
  // switches. The limit of 10 tolerates a few from other causes.
  EXPECT_LT(testsupport::voluntarySwitches() - switches, 10) << "waited without audio";

  // Written inside the lambda and checked once pump() has joined the audio thread.
  bool sawBlock = false;
  // Three counted calls come first, so the checks start only when the audio thread is really
  // delivering blocks.
  pump(p, [&] {
    while (p.getProcessCalls() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(p.audioRunning());
    sawBlock = p.waitForProcessCycle();
  });
  EXPECT_TRUE(sawBlock);
  // The thread has already ended here: the answer depends on how long ago the last block came, not
  // on a call in progress.
  EXPECT_TRUE(p.audioRunning()) << "blocks came within the last second";
}

TEST_F(DkhTest, hostWithoutTimeInfoIsAskedOnce) {
  host.hasTime = false;
  Probe& p = make();
  p.resume();
  p.GoActive();
  for (int i = 0; i < 3; ++i) p.block();
  // The total covers activation and all three blocks. The refusal is remembered, so
  // onTransportQueryUnsupported() comes once too, while audio is still processed in every block.
  EXPECT_EQ(host.timeQueries, 1);
  EXPECT_EQ(p.unsupported, 1);
  EXPECT_EQ(p.audioCalls, 3);
}

TEST_F(DkhTest, transportStartArmsTheCountdownForTwoBlocks) {
  Probe& p = make();
  p.resume();
  p.GoActive();
  // One block with the transport at rest, so the next one shows a change from stopped to playing.
  p.block();
  // Both flags stay set during the next two blocks, yet the countdown runs 2, 1, 0 without being
  // armed again.
  host.time.flags = kVstTransportPlaying | kVstTransportChanged;
  p.block();
  EXPECT_EQ(p.starts, 1);
  EXPECT_EQ(p.getTransportCountdown(), 2);
  p.block();
  EXPECT_EQ(p.getTransportCountdown(), 1);
  p.block();
  EXPECT_EQ(p.getTransportCountdown(), 0);
  // Clearing the playing flag is enough for the stop to be noticed in the next block.
  host.time.flags = 0;
  p.block();
  EXPECT_EQ(p.stops, 1);
}

TEST_F(DkhTest, inactiveLocksNestAndTheLastReleaseRestores) {
  Probe& p = make();
  p.resume();
  p.GoActive();
  pump(p, [&] {
    p.pushInactive();
    // The lock depth runs 1, 2, 1, 0. Had the second push saved the state as well, it would have
    // stored "inactive", and the last pop could not switch the plug-in on again.
    p.pushInactive();
    p.popInactive();
    EXPECT_FALSE(p.isActive()) << "one lock still held";
    p.popInactive();
    EXPECT_TRUE(p.isActive()) << "restored to the state saved by the first push";
    EXPECT_FALSE(p.isInactiveLocked());
  });
}

TEST_F(DkhTest, inactivePluginIsSilentActiveOneProcessesInPlace) {
  Probe& p = make();
  std::vector<float> l(32, 0.5f), r(32, -0.5f);
  float* io[] = {l.data(), r.data()};
  // Input and output are the same buffers, so clearing the outputs wipes the input as well.
  p.processReplacing(io, io, 32);
  EXPECT_EQ(l[31], 0.0f) << "inactive: outputs cleared";
  EXPECT_EQ(p.audioCalls, 0);
  EXPECT_EQ(p.getProcessCalls(), 1) << "calls are counted even while inactive";

  p.resume();
  p.GoActive();
  // Refilled because the inactive call above left both buffers at zero.
  std::fill(l.begin(), l.end(), 0.5f);
  std::fill(r.begin(), r.end(), -0.5f);
  // Opened after activation, so that only the audio entry is measured: an active block must not
  // allocate.
  testsupport::AllocationScope scope;
  p.processReplacing(io, io, 32);
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(l[0], 0.5f) << "in-place input survives the output clear";
  EXPECT_EQ(r[31], -0.5f);

  // 9.0 is neither silence nor signal, so an output sample that was not written would show.
  std::vector<float> ol(32, 9.0f), orr(32, 9.0f);
  float* in[] = {l.data(), r.data()};
  float* out[] = {ol.data(), orr.data()};
  p.processReplacing(in, out, 32);
  EXPECT_EQ(ol[5], 0.5f);
  EXPECT_EQ(orr[5], -0.5f);
}

TEST_F(DkhTest, midiQueueSendsWhenFullAndAtTheEndOfTheBlock) {
  Probe& p = make();
  p.resume();
  p.GoActive();
  host.eventCounts.reserve(8);  // the scripted host's own record keeping
  std::vector<float> l(16, 0.0f), r(16, 0.0f);
  float* io[] = {l.data(), r.data()};
  // Opened once the buffers exist, so what it counts is queueing, sending and processing.
  testsupport::AllocationScope scope;
  // 127 messages stay one short of a full queue, so nothing has been sent yet.
  for (int i = 0; i < 127; ++i) EXPECT_EQ(p.queueMidiOut(0x90, 60, 100, i), 1);
  EXPECT_EQ(host.eventSends, 0);
  EXPECT_EQ(p.queueMidiOut(0x80, 60, 0, 127), 1);  // the 128th sends at once
  EXPECT_EQ(host.eventSends, 1);
  EXPECT_EQ(p.getMidiQueueCount(), 0);
  p.queueMidiOut(0x90, 61, 100, 0);  // the 129th starts a new queue
  EXPECT_EQ(p.getMidiQueueCount(), 1);
  p.processReplacing(io, io, 16);  // the rest goes out at the end of the block
  EXPECT_EQ(scope.count(), 0u);
  // Two sends of 128 and 1 add up to the 129 queued messages: none is lost at the switch and none
  // is sent twice.
  ASSERT_EQ(host.eventCounts.size(), 2u);
  EXPECT_EQ(host.eventCounts[0], 128);
  EXPECT_EQ(host.eventCounts[1], 1);
}

TEST_F(DkhTest, hostIdentitySetsTheHostFlags) {
  // The rows show how strict each match is. "Orion" sets its flag, but "Orion 8" from the same
  // vendor does not, while two different names starting with "Cakewalk VST" both count as Sonar.
  // No row sets more than one flag.
  struct Case {
    const char* vendor;
    const char* product;
    bool maker, orion, sonar, cubase;
  } cases[] = {
      {"Harbeck Audio", "X", true, false, false, false},   {"Synapse Audio", "Orion", false, true, false, false},
      {"Synapse Audio", "Orion 8", false, false, false, false}, {"C", "Cakewalk VST Adapter 4", false, false, true, false},
      {"C", "Cakewalk VST Wizard", false, false, true, false},  {"S", "Cubase VST", false, false, false, true},
  };
  for (const Case& c : cases) {
    // The names are set before make(), because the base asks for them in its constructor; each row
    // therefore needs a new instance.
    host.vendor = c.vendor;
    host.product = c.product;
    Probe& p = make();
    EXPECT_STREQ(p.getHostVendor(), c.vendor);
    EXPECT_EQ(p.getHostVersion(), 1234);
    EXPECT_EQ(p.isHostMaker(), c.maker) << c.vendor << " / " << c.product;
    EXPECT_EQ(p.isHostOrion(), c.orion) << c.vendor << " / " << c.product;
    EXPECT_EQ(p.isHostSonar(), c.sonar) << c.vendor << " / " << c.product;
    EXPECT_EQ(p.isHostCubaseVst(), c.cubase) << c.vendor << " / " << c.product;
  }
  // A Cubase VST host keeps idle unconfirmed whatever else holds.
  Probe& p = make();
  // The scripted host still carries the names of the last row, so this instance sees Cubase VST.
  p.fxIdle();
  p.resume();
  p.GoActive();
  EXPECT_TRUE(p.isIdleUnconfirmed());
}

TEST_F(DkhTest, hostParameterValuesAreClampedAndNanIgnored) {
  Probe& p = make();
  // The calls go through the effect's own function pointers, as a host makes them. Probe stores
  // what it is given, so the clamping has to happen before its setParameter() is reached.
  AEffect* e = p.getAeffect();
  struct Case {
    float sent;
    float stored;
  } cases[] = {{0.3f, 0.3f}, {1.5f, 1.0f}, {-2.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}, {0.25f, 0.25f}, {NAN, 0.25f}};
  // The order of the rows matters: a NaN row expects the value the row before it stored, 0 after
  // -2 and 0.25 after 0.25. Infinity is clamped to 1 like any other large value.
  for (const Case& c : cases) {
    e->setParameter(e, 1, c.sent);
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), c.stored) << "sent " << c.sent;
  }
}

TEST_F(DkhTest, programNamesVendorAndCanDo) {
  Probe& p = make();
  AEffect* e = p.getAeffect();
  char name[64];
  e->dispatcher(e, effGetProgramName, 0, 0, name, 0.0f);
  EXPECT_STREQ(name, "Basic");
  char longName[] = "A program name of more than twenty-four characters";
  e->dispatcher(e, effSetProgramName, 0, 0, longName, 0.0f);
  e->dispatcher(e, effGetProgramName, 0, 0, name, 0.0f);
  // 24 characters are kept, the last being the "t" of "than".
  EXPECT_STREQ(name, "A program name of more t");
  // There is a single program, so index 0 is answered and index 1 refused.
  EXPECT_EQ(e->dispatcher(e, effGetProgramNameIndexed, 0, 0, name, 0.0f), 1);
  EXPECT_EQ(e->dispatcher(e, effGetProgramNameIndexed, 1, 0, name, 0.0f), 0);
  e->dispatcher(e, effGetVendorString, 0, 0, name, 0.0f);
  EXPECT_STREQ(name, "Harbeck");
  EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0.0f), 2400);
  struct Case {
    const char* text;
    VstIntPtr answer;
  } cases[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1}, {"bypass", -1}};
  // In VST, -1 is a definite no, whereas 0 would mean that the plug-in does not know.
  for (const Case& c : cases) {
    char text[32];
    // The dispatcher takes a writable pointer, so the literal is copied. The longest text has 19
    // characters and fits with its NUL.
    std::strcpy(text, c.text);
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, text, 0.0f), c.answer) << c.text;
  }
}

TEST_F(DkhTest, editorHooksAndWheelMessages) {
  Probe& p = make();
  auto* editor = new Wheel;
  p.setEditor(editor);
  AEffect* e = p.getAeffect();
  // Index and value together identify the wheel message, and the float carries the distance. The 1
  // is the answer of onWheel().
  EXPECT_EQ(e->dispatcher(e, effVendorSpecific, vstFourCC("stCA"), vstFourCC("Whee"), nullptr, 2.5f), 1);
  EXPECT_FLOAT_EQ(editor->lastDistance, 2.5f);
  // The same index with another value is not a wheel message, so it goes unhandled.
  EXPECT_EQ(e->dispatcher(e, effVendorSpecific, vstFourCC("stCA"), vstFourCC("Othr"), nullptr, 1.0f), 0);
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
  EXPECT_EQ(editor->opened, 1) << "setSampleRate opens the plug-in once";
  EXPECT_EQ(editor->rateChanges, 1);
  EXPECT_FLOAT_EQ(p.getSampleRate(), 96000.0f);
  // Setting the block size neither opens the plug-in a second time nor initialises it: opened and
  // initialised are separate states.
  e->dispatcher(e, effSetBlockSize, 0, 64, nullptr, 0.0f);
  EXPECT_EQ(editor->opened, 1);
  EXPECT_FALSE(p.isInitialized());
  e->dispatcher(e, effEditOpen, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(p.isInitialized()) << "opening the editor initialises";
}

// Each editor forward passes its arguments to its own hook and answers the hook's
// result; without an editor, or for a forward that does not exist, nothing and 0.
TEST_F(DkhTest, editorForwardsReachTheirHooks) {
  Probe& p = make();
  EXPECT_EQ(p.editorForward(1, 1, 2, 3), 0);
  auto* editor = new Wheel;
  p.setEditor(editor);
  // The forward's number is also its first argument, which makes each call's record distinct. The
  // size check shows that one forward calls exactly one hook.
  for (int f = 1; f <= Dkh::kEditorForwards; ++f) {
    const int hook = Dkh::editorHookOfForward(f);
    EXPECT_EQ(p.editorForward(f, f, 20, 30), 1000 + hook) << f;
    ASSERT_EQ(editor->hooks.size(), static_cast<size_t>(f));
    EXPECT_EQ(editor->hooks.back(), (std::vector<VstIntPtr>{hook, f, 20, 30}));
  }
  // Valid forwards run from 1 to kEditorForwards. The numbers just outside both ends answer 0, and
  // the unchanged record count shows that no hook ran.
  EXPECT_EQ(p.editorForward(0), 0);
  EXPECT_EQ(p.editorForward(Dkh::kEditorForwards + 1), 0);
  EXPECT_EQ(editor->hooks.size(), static_cast<size_t>(Dkh::kEditorForwards));
}

TEST_F(DkhTest, openReadsTheToolTipsAndConveniencesSettings) {
  // mkdtemp() writes the final name into this array, so it cannot be a literal.
  char folder[] = "/tmp/dkh-settings-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // Set before a plug-in is made, so that its settings are written to and read from the temporary
  // folder.
  setenv("XDG_CONFIG_HOME", (std::string(folder) + "/user").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (std::string(folder) + "/machine").c_str(), 1);
  // Tool tips keep the leading number, so "-3x" gives -3 and text without one gives 0.
  // Conveniences are reduced to on or off: "2" becomes 1, while "0" and "-" become 0.
  struct Case {
    const char* toolTips;
    const char* conveniences;
    int32_t expectedTips;
    int32_t expectedConveniences;
  } cases[] = {{"7", "2", 7, 1}, {"-3x", "0", -3, 0}, {"x", "-", 0, 0}};
  for (const Case& c : cases) {
    // Each row needs a new instance with its settings written first, since open() is what reads
    // them.
    Probe& p = make();
    ASSERT_TRUE(p.setSetting("ToolTips", c.toolTips));
    ASSERT_TRUE(p.setSetting("Conveniences", c.conveniences));
    EXPECT_EQ(p.getSetting("ToolTips").value_or(""), c.toolTips);
    p.open();
    EXPECT_EQ(p.getToolTips(), c.expectedTips) << c.toolTips;
    EXPECT_EQ(p.getConveniences(), c.expectedConveniences) << c.conveniences;
  }
  std::filesystem::remove_all(folder);
}

TEST(DkhHostText, copyIsBoundedAndAcceptsNull) {
  EXPECT_EQ(Dkh::copyHostText(nullptr), "");
  EXPECT_EQ(Dkh::copyHostText("2.1.4"), "2.1.4");
  // 300 characters without a NUL: the copy stops at 256 instead of reading on in search of an end.
  std::vector<char> unterminated(300, 'x');
  EXPECT_EQ(Dkh::copyHostText(unterminated.data()).size(), 256u);
}

}  // namespace

namespace {

// The settings routines of the maker's products, on a settings folder of the test's own.
TEST_F(DkhTest, settingsRoutinesReadAndWriteTheirNames) {
  char folder[] = "/tmp/dkh-routines-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("XDG_CONFIG_HOME", (std::string(folder) + "/user").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (std::string(folder) + "/machine").c_str(), 1);
  Probe& p = make();
  // The settings folder is new, so the path is absent, which differs from present but empty.
  EXPECT_FALSE(p.getLoadPath());
  ASSERT_TRUE(p.setLoadPath("/some/where"));
  EXPECT_EQ(p.getLoadPath().value_or(""), "/some/where");
  ASSERT_TRUE(p.setMidiPath("/midi"));
  EXPECT_EQ(p.getSetting("MidiPath").value_or(""), "/midi");
  // The instance keeps the number it was given, while the setting only stores on or off: 5 reads
  // back as 5 but is written as "1".
  for (int32_t on : {5, 0}) {
    ASSERT_TRUE(p.setToolTips(on));
    EXPECT_EQ(p.getToolTips(), on);
    EXPECT_EQ(p.getSetting("ToolTips").value_or(""), on ? "1" : "0");
  }
  EXPECT_FALSE(p.isMonoAll());  // absent
  // Any number other than zero counts as on, negative ones included. Text that is no number counts
  // as off, like an absent setting.
  for (auto [text, mono] : std::vector<std::pair<const char*, bool>>{{"1", true}, {"0", false}, {"-2", true}, {"x", false}}) {
    ASSERT_TRUE(p.setSetting("MonoAll", text));
    EXPECT_EQ(p.isMonoAll(), mono) << text;
  }
  p.setAuxText("note");
  EXPECT_EQ(p.getAuxText().value_or(""), "note");
  // Null removes the text: the getter then has no value at all, not an empty string.
  p.setAuxText(nullptr);
  EXPECT_FALSE(p.getAuxText());
  // The process-wide folders are written under the names the base looks up when it computes them,
  // so a stored path comes before the product's description.
  ASSERT_TRUE(Dkh::storeWriteablePath());
  ASSERT_TRUE(Dkh::storeWriteableComPath());
  ASSERT_TRUE(Dkh::storeWriteableDocPath());
  EXPECT_EQ(readRegistryString(1, "WriteablePath").value_or(""), Dkh::folders().WriteablePath);
  EXPECT_EQ(readRegistryString(1, "WriteableComPath").value_or(""), Dkh::folders().WriteableComPath);
  EXPECT_EQ(readRegistryString(1, "WriteableDocPath").value_or(""), Dkh::folders().WriteableDocPath);
  std::filesystem::remove_all(folder);
}

// Beats to samples at the plug-in's rate, rounded half away from zero; the host's cycle
// as offsets from the current position, only when it gives position, tempo and cycle.
TEST_F(DkhTest, cycleAndBeatPositionsInSamples) {
  Probe& p = make();
  p.setSampleRate(48000.0f);
  // At 120 beats per minute a beat lasts half a second, which is 24000 samples at 48 kHz.
  EXPECT_EQ(p.beatsToSamples(1.0, 120.0), 24000);
  EXPECT_EQ(p.beatsToSamples(-0.5, 120.0), -12000);
  EXPECT_EQ(p.beatsToSamples(0.75 / 48000.0, 30.0), 2);     // 1.5 samples away from zero: 2
  EXPECT_EQ(p.beatsToSamples(-0.75 / 48000.0, 30.0), -2);
  host.time.flags = kVstPpqPosValid | kVstTempoValid | kVstCyclePosValid;
  host.time.ppqPos = 2.0;
  host.time.tempo = 120.0;
  host.time.cycleStartPos = 4.0;
  host.time.cycleEndPos = 8.0;
  // -1 is never a result here, so it shows whether a failed call wrote to the outputs.
  int start = -1, end = -1;
  ASSERT_TRUE(p.getCycleSamples(&start, &end));
  // The cycle starts 4 - 2 = 2 beats ahead and ends 8 - 2 = 6 beats ahead; at 24000 samples a beat
  // that gives 48000 and 144000.
  EXPECT_EQ(start, 48000);
  EXPECT_EQ(end, 144000);
  host.time.flags = kVstPpqPosValid | kVstTempoValid;  // no cycle
  start = end = -1;
  EXPECT_FALSE(p.getCycleSamples(&start, &end));
  EXPECT_EQ(start, -1);
  host.hasTime = false;
  EXPECT_FALSE(p.getCycleSamples(&start, &end));
}

}  // namespace

namespace {

// Records the delegate operations it receives.
struct RecordingDelegate : DkhDelegate {
  // Log and flag belong to the test, because the delegate dies with the plug-in and both are read
  // after that.
  explicit RecordingDelegate(std::vector<std::vector<VstIntPtr>>* log, bool* deleted) : log(log), deleted(deleted) {}
  ~RecordingDelegate() override { *deleted = true; }
  VstIntPtr operation(int number, VstIntPtr a, VstIntPtr b, VstIntPtr c) override {
    log->push_back({number, a, b, c});
    // Differs for each operation and is never 0, so a forwarded result can be told from a missing
    // delegate.
    return 100 + number;
  }
  std::vector<std::vector<VstIntPtr>>* log;
  bool* deleted;
};

// The delegate: operation 1 on resetState, 14 when the transport starts, 15 per active
// block with the playing flag and the frame count, the forwards of slots 9..19 to
// operations 2, 4, 9, 8, 5, 6, 7, 10, 13, 12, 11; deleted with the instance. Without
// one the forwards answer 0.
TEST_F(DkhTest, delegateReceivesItsOperations) {
  std::vector<std::vector<VstIntPtr>> log;
  bool deleted = false;
  {
    Probe& p = make();
    EXPECT_EQ(p.delegateForward(9, 1, 2, 3), 0);
    p.setDelegate(std::make_unique<RecordingDelegate>(&log, &deleted));
    p.resetState();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0][0], 1);
    // Indexed by slot minus 9: slot 9 reaches operation 2, slot 11 operation 9 and slot 19
    // operation 11.
    const int operations[11] = {2, 4, 9, 8, 5, 6, 7, 10, 13, 12, 11};
    for (int slot = 9; slot <= 19; ++slot) {
      log.clear();
      EXPECT_EQ(p.delegateForward(slot, 7, 8, 9), 100 + operations[slot - 9]) << slot;
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], (std::vector<VstIntPtr>{operations[slot - 9], 7, 8, 9})) << slot;
    }
    EXPECT_EQ(p.delegateForward(20), 0);
    log.clear();
    // Set before the first active block, so that this block already counts as the start of the
    // transport.
    host.time.flags = kVstTransportPlaying;
    p.resume();  // initialises: resetState, operation 1 again
    ASSERT_FALSE(log.empty());
    // Only the last record is checked, which leaves room for others made while resuming.
    EXPECT_EQ(log.back()[0], 1);
    log.clear();
    p.GoActive();
    p.block(32);
    // The start is reported before the block itself. In the second record, 1 is the playing flag
    // and 32 the frame count.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0][0], 14);
    EXPECT_EQ(log[1], (std::vector<VstIntPtr>{15, 1, 32, 0}));
    // Destroys the plug-in, and with it the delegate; p must not be used after this.
    plug.reset();
  }
  EXPECT_TRUE(deleted);
}

// The idle scheme: outside the legacy entry an instance joins the idle list once (head
// first) and the timer runs; a tick gives each listed instance one fxIdle, and those
// answering 0 leave, stopping the timer with the last. In the legacy entry a host that
// supplies idle calls is asked instead.
TEST_F(DkhTest, idleListServesEachInstanceOnce) {
  Probe& p = make();
  auto second = std::make_unique<Probe>(&scriptedCallback);
  // The list belongs to the process, so the growth is measured from its current length.
  const size_t before = Dkh::idleListSize();
  EXPECT_FALSE(p.needIdle());
  EXPECT_FALSE(p.needIdle());  // already listed
  EXPECT_FALSE(second->needIdle());
  EXPECT_EQ(Dkh::idleListSize(), before + 2);
  EXPECT_TRUE(Dkh::idleTimerRunning());
  EXPECT_EQ(p.isIdleRegistered(), 1);
  // Probe leaves fxIdle() to the base, which answers 0 here, so one tick takes both instances off
  // the list and stops the timer.
  Dkh::serviceIdleList();
  EXPECT_EQ(p.isIdleRegistered(), 0);
  EXPECT_EQ(second->isIdleRegistered(), 0);
  EXPECT_EQ(Dkh::idleListSize(), 0u);
  EXPECT_FALSE(Dkh::idleTimerRunning());
  // A listed instance that goes away leaves the list.
  second->needIdle();
  // The destructor has to unlink the instance, otherwise the next tick would call an object that
  // no longer exists.
  second.reset();
  EXPECT_EQ(Dkh::idleListSize(), 0u);
  // Legacy entry: the host is asked once whether it supplies idle calls (ours does not).
  p.legacyEntryMode = 1;
  // The host refuses, so the instance falls back to the idle list, and hostIdleMode keeps the
  // refusal as -1.
  EXPECT_FALSE(p.needIdle());
  EXPECT_EQ(p.hostIdleMode, -1);
  EXPECT_EQ(p.isIdleRegistered(), 1);
  // Empties the list, so the test leaves no listed instance and no running timer behind.
  Dkh::serviceIdleList();
}

}  // namespace

namespace {

// The drum product's folder routines on a registry and documents folder of the test's
// own: the legacy key's folders when present, else the documents folder (made), each
// answer kept; the folder builders refuse a missing folder without create.
TEST_F(DkhTest, drumProductFolderRoutines) {
  char folder[] = "/tmp/dkh-folders-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  setenv("XDG_CONFIG_HOME", (root + "/user").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root + "/machine").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (root + "/docs").c_str(), 1);
  {
    Probe& p = make();
    // Nothing has been written under the legacy key yet, so neither folder has an answer.
    EXPECT_FALSE(p.getQJWsFolder());
    EXPECT_FALSE(p.getMidiFolder());
    // No MIDI folder: the flag is written under the legacy key and the documents folder taken.
    EXPECT_EQ(p.getMyMidiFolder().value_or(""), root + "/docs/Harbeck/MY MIDIFILES");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/docs/Harbeck/MY MIDIFILES"));
    EXPECT_EQ(readRegistryString(3, "NewMyMidiPath", Dkh::getLegacyDrumKey()).value_or(""), "1");
    EXPECT_EQ(p.getUserMidiFolder().value_or(""), root + "/docs/Harbeck/Batterow/User MIDI");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/docs/Harbeck/Batterow/User MIDI"));
    // Kept: a later key does not change this instance's answers.
    ASSERT_TRUE(writeRegistryString(1, "SourcePath", "/drums", Dkh::getLegacyDrumKey()));
    // A missing folder is remembered just like a found one: this instance goes on answering "none"
    // although the key now exists.
    EXPECT_FALSE(p.getQJWsFolder());
    // Until a MIDI path is set, the answer is built from the source folder; setMidiPath() then
    // replaces it at once.
    EXPECT_EQ(p.getMidiPath(), Dkh::folders().SourcePath + "/Midi");
    ASSERT_TRUE(p.setMidiPath("/my/midi"));
    EXPECT_EQ(p.getMidiPath(), "/my/midi");
  }
  // Only a new instance reads the legacy key again. Its MIDI folder is derived from the key's
  // source path by adding "/Midi".
  Probe& q = make();
  EXPECT_EQ(q.getQJWsFolder().value_or(""), "/drums");
  EXPECT_EQ(q.getMidiFolder().value_or(""), "/drums/Midi");
  EXPECT_EQ(q.getMyMidiFolder().value_or(""), root + "/docs/Harbeck/MY MIDIFILES");  // the flag is set
  EXPECT_FALSE(Dkh::makeUserFolder(true, "/not/there", false));
  EXPECT_TRUE(Dkh::makeUserFolder(true, "/Harbeck", false));
  // A single name of 1100 characters is longer than usual file systems accept, so even with create
  // set the builder has no folder to return.
  EXPECT_FALSE(Dkh::makeCommonFolder("/" + std::string(1100, 'x'), true));
  unsetenv("XDG_DOCUMENTS_DIR");
  std::filesystem::remove_all(root);
}

}  // namespace
