// The engine's VST 2 host callback: its answers, and the maker's vendor messages sent by
// a real plug-in from inside its processing, as the engine and the frame see them.

#include <cmath>
#include <cstring>
#include <limits>

#include "standalone/engine/host_log.h"
#include "standalone/engine/tests/engine_fixture.h"
#include "tests/support/program_path.h"

using namespace enginetest;

namespace {

// Each test gets a fresh engine with a real test plug-in in slot 3 and a frame that records what
// reaches it. Tests talk to the static callback in two ways: directly, as if the plug-in called
// between blocks, or by having the plug-in send a message while a block runs. What follows is read
// back from the engine's getters, from the frame's list of calls and from what the plug-in itself
// saw. The plug-in has to leave its slot before the members go, which TearDown sees to.
class HostCallbackTest : public ::testing::Test {
 protected:
  VstIntPtr call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return tarnhost::HostCallback(plug.effect(), opcode, index, value, ptr, opt);
  }
  // The array reference takes exactly four letters and the terminator, so a code of the wrong
  // length does not compile.
  VstIntPtr harb(const char (&message)[5], float opt, void* ptr = nullptr) {
    return call(audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC(message), ptr, opt);
  }
  // The plug-in sends the message from inside a block, on the thread that runs it.
  void harbFromProcess(const char (&message)[5], float opt) {
    // This only arms the message; the block that follows delivers it, so both lines are needed.
    plug.sendFromProcess(tarnFourCC(message), opt);
    io.run(host, 256);
  }

  // Members go in reverse order, so the plug-in is destroyed before the frame and the host.
  EngineGlobals globals;
  tarnhost host;
  RecordingFrame frame;
  LoadedPlug plug{testsupport::programPath(VELMOR_TEST_GAIN2)};
  Blocks io;
  void SetUp() override {
    host.setFrame(&frame);
    host.insertPlug(plug.effect(), 3);
  }
  void TearDown() override { host.removePlug(3); }
};

TEST_F(HostCallbackTest, PlainAnswers) {
  struct Row {
    VstInt32 opcode;
    VstIntPtr answer;
  };
  const Row rows[] = {{audioMasterVersion, 2400}, {6, 1} /* want MIDI */,        {audioMasterNeedIdle, 1},
                      {audioMasterGetVendorVersion, 1}, {audioMasterAutomate, 0}, {audioMasterCurrentId, 0},
                      {audioMasterIOChanged, 0},   {audioMasterGetSampleRate, 0}, {audioMasterGetBlockSize, 0},
                      {audioMasterGetCurrentProcessLevel, 0}, {24, 0}, {38, 0}, {audioMasterUpdateDisplay, 0},
                      {audioMasterIdle, 0}};
  for (const Row& r : rows) EXPECT_EQ(call(r.opcode), r.answer) << "opcode " << r.opcode;
  // None of them reached the frame.
  EXPECT_TRUE(frame.calls.empty());
}

TEST_F(HostCallbackTest, VendorAndProductStrings) {
  char text[80];
  // The fill leaves no zero byte, so the string comparison passes only if the callback writes its
  // own terminator.
  std::memset(text, 0x7F, sizeof(text));
  EXPECT_EQ(call(audioMasterGetVendorString, 0, 0, text), 1);
  EXPECT_STREQ(text, "Harbeck");

  EXPECT_EQ(call(audioMasterGetProductString, 0, 0, text), 1);
  // No name set: the program's file name without folder and extension.
  EXPECT_EQ(std::string(text), programFileStem());
  // rfind with position 0 looks at the start only, which makes this a prefix check.
  EXPECT_EQ(std::string(text).rfind("velmor_standalone_engine_", 0), 0u);
  setApplicationName("Velmor");
  call(audioMasterGetProductString, 0, 0, text);
  EXPECT_STREQ(text, "Velmor");

  // A name beyond VST's 64-byte product string is cut, and nothing beyond is written.
  setApplicationName(std::string(100, 'n'));
  // The earlier calls wrote into the buffer, so it is filled again. 63 letters and the terminator
  // use bytes 0 to 63; bytes 64 to 79 must keep the fill.
  std::memset(text, 0x7F, sizeof(text));
  call(audioMasterGetProductString, 0, 0, text);
  EXPECT_EQ(std::strlen(text), 63u);
  for (size_t i = 64; i < sizeof(text); ++i) EXPECT_EQ(text[i], 0x7F) << i;
}

TEST_F(HostCallbackTest, TimeInfoBeforeAndAfterTheFirstBlock) {
  // The callback hands out the engine's own record, not a copy, so t shows later changes without
  // another call.
  auto* t = reinterpret_cast<VstTimeInfo*>(call(audioMasterGetTime, 0, 0xFFFF));
  ASSERT_EQ(t, host.getTimeInfo());
  EXPECT_EQ(t->flags, 0x2C01);
  EXPECT_EQ(t->tempo, 120.0);
  EXPECT_EQ(t->sampleRate, 44100.0);
  EXPECT_EQ(t->timeSigNumerator, 4);
  EXPECT_EQ(t->timeSigDenominator, 4);
  EXPECT_EQ(t->smpteFrameRate, 1);
  EXPECT_EQ(t->ppqPos, 0.0);
  io.run(host, 256);
  // The plug-in read the record inside the block: transport changed, no position.
  const VstTimeInfo seen = plug.lastTimeInfo();
  // The plug-in's copy was taken during the block and still has the lowest bit, transport changed.
  // The engine clears it by the end of that block, so the live record already reads 0x2C00, and so
  // does the plug-in in the next block.
  EXPECT_EQ(seen.flags, 0x2C01);
  EXPECT_EQ(t->flags, 0x2C00);
  io.run(host, 256);
  EXPECT_EQ(plug.lastTimeInfo().flags, 0x2C00);
  // Playing: the position is valid and runs.
  harb("splp", 2.0f);
  io.run(host, 256);
  EXPECT_EQ(plug.lastTimeInfo().flags, 0x2C00 | kVstTransportPlaying | kVstPpqPosValid);
  EXPECT_EQ(plug.lastTimeInfo().ppqPos, 2.0);
  // At 120 beats a minute two quarter notes pass each second, so 256 frames at 44100 Hz add about
  // 0.0116. The plug-in saw the block's start, 2.0, while the live record already stands at the
  // start of the next block.
  EXPECT_NEAR(t->ppqPos, 2.0 + 256.0 * 2.0 / 44100.0, 1e-12);
  // Half a second for each quarter note turns 2.0116 into 44100 + 256 = 44356 samples; adding 0.5
  // before the cut rounds to the nearest.
  EXPECT_DOUBLE_EQ(t->samplePos, std::trunc(t->ppqPos * 0.5 * 44100.0 + 0.5));
  // The first 4/4 bar covers quarter notes 0 to 4, so a position just past 2 still belongs to the
  // bar that starts at 0.
  EXPECT_EQ(t->barStartPos, 0.0);
}

TEST_F(HostCallbackTest, CanDoAndSlotFlags) {
  PlugSlot* slot = host.getSlot(3);
  EXPECT_EQ(call(audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow")), 1);
  EXPECT_EQ(call(audioMasterCanDo, 0, 0, const_cast<char*>("sendVstKeysToEditor")), 1);  // the effect windows do
  EXPECT_EQ(call(audioMasterCanDo, 0, 0, const_cast<char*>("sendVstEvents")), 0);
  EXPECT_EQ(call(audioMasterCanDo, 0, 0, nullptr), 0);
  // The answer is 0 as for an unknown capability, yet the question has an effect: it sets the
  // slot's flag, and the matching Stopped string clears it.
  EXPECT_EQ(call(audioMasterCanDo, 0, 0, const_cast<char*>("BatterowStarted")), 0);
  EXPECT_TRUE(slot->isDrumSamplerStarted());
  call(audioMasterCanDo, 0, 0, const_cast<char*>("BatterowStopped"));
  EXPECT_FALSE(slot->isDrumSamplerStarted());
  // An edit gesture keeps the keys from the plug-in.
  plug.dispatch(effVendorSpecific, tarnFourCC("test"), tarnFourCC("edit"), nullptr, 1.0f);
  EXPECT_TRUE(slot->isInEditGesture());
  EXPECT_FALSE(host.keyDown(3, TarnKeyEvent{'a', TarnKey::Other}));
  plug.dispatch(effVendorSpecific, tarnFourCC("test"), tarnFourCC("edit"), nullptr, 0.0f);
  EXPECT_FALSE(slot->isInEditGesture());
  EXPECT_FALSE(host.keyDown(0, TarnKeyEvent{'a', TarnKey::Other}));  // empty slot
}

TEST_F(HostCallbackTest, KeysReachTheEditorWithVstCodes) {
  struct Row {
    TarnKeyEvent event;
    unsigned char virt;
    unsigned char modifiers;
  };
  // Plain characters have the virtual code 0, while the character field carries the event's key
  // code even for special keys. The modifiers add up: the first flag gives 1, the second 2, and
  // the third gives 12, two bits at once.
  const Row rows[] = {
      {{9, TarnKey::Tab}, 2, 0},          {{' ', TarnKey::Space}, 7, 0},
      {{127, TarnKey::Delete}, 22, 0},    {{314, TarnKey::Left}, 11, 0},
      {{315, TarnKey::Up, true}, 12, 1},        {{316, TarnKey::Right}, 13, 0},
      {{317, TarnKey::Down}, 14, 0},      {{'a', TarnKey::Other, true, true, true}, 0, 1 + 2 + 12},
      {{'b', TarnKey::Other, false, false, true}, 0, 12},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(host.keyDown(3, r.event));
    VstKeyCode key{};
    // The plug-in copies the key it last received into this struct, which proves that the key went
    // through the effect and was not just accepted by the host.
    plug.dispatch(effVendorSpecific, tarnFourCC("test"), tarnFourCC("keys"), &key);
    EXPECT_EQ(key.character, r.event.keyCode);
    EXPECT_EQ(key.virt, r.virt) << r.event.keyCode;
    EXPECT_EQ(key.modifier, r.modifiers) << r.event.keyCode;
  }
}

TEST_F(HostCallbackTest, SizeRequestsReachTheFrameForSlottedPlugsOnly) {
  int height = 300;
  // The pointer argument carries the number 300 itself and is never an address; 400 travels in the
  // float. The frame gets them as c and b, after the slot number in a.
  EXPECT_EQ(plug.dispatch(effVendorSpecific, tarnFourCC("test"), tarnFourCC("size"),
                          reinterpret_cast<void*>(static_cast<VstIntPtr>(height)), 400.0f),
            1);
  ASSERT_EQ(frame.count("size"), 1);
  EXPECT_EQ(frame.calls.back().a, 3);
  EXPECT_EQ(frame.calls.back().b, 400);
  EXPECT_EQ(frame.calls.back().c, 300);
  host.removePlug(3);
  EXPECT_EQ(plug.dispatch(effVendorSpecific, tarnFourCC("test"), tarnFourCC("size"),
                          reinterpret_cast<void*>(static_cast<VstIntPtr>(height)), 400.0f),
            0);
  EXPECT_EQ(frame.count("size"), 1);
  // Puts the plug-in back so that TearDown finds slot 3 as SetUp left it.
  host.insertPlug(plug.effect(), 3);
}

TEST_F(HostCallbackTest, SignatureMessagesRoundAsSpecified) {
  // 7.95 rounds to 8, and a beat of an eighth is 4 / 8 = 0.5 quarter notes. The numerator, 2.6
  // rounded to 3, leaves the beat length alone.
  harbFromProcess("tsdn", 7.95f);
  EXPECT_EQ(host.getTimeSigDenominator(), 8);
  EXPECT_FLOAT_EQ(host.getBeatLength(), 0.5f);
  harbFromProcess("tsnm", 2.6f);
  EXPECT_EQ(host.getTimeSigNumerator(), 3);
  EXPECT_FLOAT_EQ(host.getBeatLength(), 0.5f);
  io.run(host, 256);
  EXPECT_EQ(host.getTimeInfo()->timeSigNumerator, 3);
  EXPECT_EQ(host.getTimeInfo()->timeSigDenominator, 8);
}

TEST_F(HostCallbackTest, TempoVolumeAndTransportMessages) {
  harbFromProcess("temp", 90.0f);
  EXPECT_EQ(host.getTempo(), 90.0);
  harbFromProcess("smvl", 0.3f);
  EXPECT_FLOAT_EQ(host.getMetronomeVolume(), 0.3f);
  // 'splp' from inside processing takes the engine lock a second time on this thread.
  harbFromProcess("splp", 8.0f);
  EXPECT_TRUE(host.isPlaying());
  io.run(host, 256);
  // The next block starts at exactly 8.0, so the block that carried the message did not move the
  // position.
  EXPECT_EQ(plug.lastTimeInfo().ppqPos, 8.0);
  harb("metr", 1.0f);
  harb("stop", 0.0f);
  EXPECT_FALSE(host.isPlaying());
  EXPECT_TRUE(host.getTimeInfo()->flags & kVstPpqPosValid);  // the metronome keeps the position valid
  harb("metr", 0.0f);
  harb("splp", 1.0f);
  harb("stop", 0.0f);
  io.run(host, 256);
  EXPECT_FALSE(host.getTimeInfo()->flags & kVstPpqPosValid);
}

TEST_F(HostCallbackTest, TempoAndStopReachTheTimeInfoAtOnce) {
  // No stream runs: a plug-in that asks right after a message sees what it changed.
  auto* t = reinterpret_cast<VstTimeInfo*>(call(audioMasterGetTime));
  // Masking with both bits lets the checks below tell playing, fully stopped, and stopped with a
  // valid position apart.
  const VstInt32 running = kVstTransportPlaying | kVstPpqPosValid;
  harb("splp", 4.0f);
  EXPECT_EQ(t->flags & running, running);
  harb("temp", 90.0f);
  EXPECT_EQ(t->tempo, 90.0);
  harb("stop", 0.0f);
  EXPECT_EQ(t->flags & running, 0);
  // With the metronome on, the position stays valid.
  harb("metr", 1.0f);
  harb("splp", 0.0f);
  harb("stop", 0.0f);
  EXPECT_EQ(t->flags & running, kVstPpqPosValid);
  // The application's tempo command, likewise.
  host.setTempo(140.0);
  EXPECT_EQ(t->tempo, 140.0);
  // A tempo sent from inside a block is in the record the next call hands out.
  harbFromProcess("temp", 75.0f);
  EXPECT_EQ(reinterpret_cast<VstTimeInfo*>(call(audioMasterGetTime))->tempo, 75.0);
}

TEST_F(HostCallbackTest, MetronomeQueryAndSwitch) {
  int dummy = 0;
  // A non-null pointer makes the message a query: the answer is the present state and the float is
  // ignored. With a null pointer the float sets the switch and the answer is 0 either way.
  EXPECT_EQ(harb("metr", 1.0f, &dummy), 0);  // a query changes nothing
  EXPECT_FALSE(host.isMetronomeOn());
  EXPECT_EQ(frame.count("metronome"), 0);
  EXPECT_EQ(harb("metr", 1.0f), 0);
  EXPECT_TRUE(host.isMetronomeOn());
  EXPECT_EQ(harb("metr", 0.0f, &dummy), 1);
  EXPECT_EQ(harb("metr", 0.0f), 0);
  EXPECT_FALSE(host.isMetronomeOn());
  ASSERT_EQ(frame.count("metronome"), 2);
  EXPECT_EQ(frame.calls[frame.calls.size() - 2].a, 0);  // the switch, then the vendor message
  harb("metr", std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(host.isMetronomeOn());  // NaN counts as on
}

TEST_F(HostCallbackTest, EveryVendorMessageReachesTheFrame) {
  // The list leaves out metr and aset, which add frame calls of their own and would shift the
  // fixed positions checked below; pres is the sixth code, hence calls[5].
  const char* codes[] = {"temp", "smvl", "tsdn", "tsnm", "stop", "pres", "knob", "zzzz"};
  for (const char* code : codes) {
    char c[5];
    std::memcpy(c, code, 5);
    call(audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC(c), const_cast<char*>("Preset A"), 4.0f);
  }
  call(audioMasterVendorSpecific, tarnFourCC("othr"), 7, nullptr, 1.5f);
  // Eight codes of the maker's and one foreign message make nine; the unknown zzzz is passed on
  // like the rest.
  ASSERT_EQ(frame.count("vendor"), 9);
  EXPECT_EQ(frame.calls[0].a, audioMasterVendorSpecific);
  EXPECT_EQ(frame.calls[5].text, "Preset A");
  EXPECT_EQ(frame.calls.back().index, tarnFourCC("othr"));
  EXPECT_EQ(frame.calls.back().value, 7);
  EXPECT_FLOAT_EQ(frame.calls.back().opt, 1.5f);
}

TEST_F(HostCallbackTest, AudioSetupOpensOnTheUiThreadOnly) {
  harb("aset", 0.0f);
  ASSERT_EQ(frame.count("audio"), 1);
  EXPECT_EQ(frame.calls[0].a, 0);
  // From the audio thread the dialog is posted and the plug-in answered at once.
  frame.uiThread = false;
  // With uiThread false, the frame calls wait in a queue until runPosted. Until then the counts
  // stay at the one dialog and one vendor message of the direct call; afterwards each queued
  // message has added its vendor call too, which makes three.
  harbFromProcess("aset", 0.0f);
  harbFromProcess("metr", 1.0f);
  EXPECT_EQ(frame.count("audio"), 1);
  EXPECT_EQ(frame.count("metronome"), 0);
  EXPECT_EQ(frame.count("vendor"), 1);
  frame.runPosted();
  EXPECT_EQ(frame.count("audio"), 2);
  EXPECT_EQ(frame.count("metronome"), 1);
  EXPECT_EQ(frame.count("vendor"), 3);
}

TEST_F(HostCallbackTest, PresetNamePostedFromAnotherThreadIsCopied) {
  frame.uiThread = false;
  char name[] = "Warm Bass";
  harb("pres", 0.0f, name);
  // Overwrites the plug-in's buffer before the queue runs; had only the pointer been posted, the
  // frame would read XXXX.
  std::strcpy(name, "XXXX");
  frame.runPosted();
  ASSERT_EQ(frame.count("vendor"), 1);
  EXPECT_EQ(frame.calls[0].text, "Warm Bass");
}

TEST_F(HostCallbackTest, OutOfRangeValuesFromAPlugInAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each bad value must leave the default in place. Zero and NaN matter most, since tempo and
  // signature feed the position arithmetic; a numerator of 0.2 would round to zero.
  for (float tempo : {0.0f, -10.0f, nan, 1000.0f}) harb("temp", tempo);
  EXPECT_EQ(host.getTempo(), 120.0);
  for (float d : {0.5f, -4.0f, nan, 500.0f}) harb("tsdn", d);
  EXPECT_EQ(host.getTimeSigDenominator(), 4);
  EXPECT_FLOAT_EQ(host.getBeatLength(), 1.0f);
  for (float n : {0.2f, -3.0f, nan, 1e9f}) harb("tsnm", n);
  EXPECT_EQ(host.getTimeSigNumerator(), 4);
  harb("splp", nan);
  EXPECT_FALSE(host.isPlaying());
  harb("smvl", nan);
  EXPECT_FLOAT_EQ(host.getMetronomeVolume(), 1.0f);
  // The grid still runs on whole numbers.
  host.setOnlyWhilePlaying(false);
  // With the metronome on and not tied to playback, the grid runs although the transport never
  // started, so a NaN that had slipped in would show in the position or the output.
  host.setMetronomeOn(true);
  for (int i = 0; i < 4; ++i) io.run(host, 256);
  EXPECT_TRUE(std::isfinite(host.getTimeInfo()->ppqPos));
  EXPECT_TRUE(std::isfinite(io.out[0][100]));
}

// A plain TEST without the fixture, so no engine exists when the callback is called.
TEST(HostCallbackWithoutEngine, AnswersNothingAndLogs) {
  std::vector<std::string> lines;
  setHostLogSink([&](HostLogLevel level, const std::string& text) {
    if (level == HostLogLevel::Error) lines.push_back(text);
  });
  EXPECT_EQ(tarnhost::HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
  // The sink holds a reference to the local list, so it is removed before the assertion below can
  // leave the test early.
  setHostLogSink({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Host error: no host present");
}

}  // namespace
