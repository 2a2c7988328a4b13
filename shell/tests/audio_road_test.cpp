// The plug-in's audio road: silence while inactive, pass-through delayed by the reported
// latency, mono in and stereo out, the engine with the input gain, the two fades, the
// peaks, the transport, and no allocation on the way.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/tests/plug_test_host.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

using namespace plugtest;

namespace {

// Plays known signals through the plug-in's processReplacing and compares what comes back, in most
// tests frame by frame and in place. The fixture registers its host before a plug-in exists, and
// make() sets rate and block size before resume(); until loadTestPreset() brings in the engine,
// audio passes straight through. Calls such as setBypass() leave requests that a later block takes
// up. A fade-out needs two threads, since startFadeOut() blocks while the test thread plays the
// blocks that finish it. The transport test needs no plug-in: it calls followTransport() with
// last-sent values it holds itself.
[[maybe_unused]] TempHome* const gTempHome = tempHome();

struct Stereo {
  explicit Stereo(int frames, float value = 0.0f) : l(static_cast<size_t>(frames), value), r(static_cast<size_t>(frames), value) {}
  std::vector<float> l, r;
  float* io[2] = {nullptr, nullptr};
  // Refreshes both pointers on each call, so a test may assign new vectors to l and r and still
  // pass valid buffers, as long as ptr() is called afterwards.
  float** ptr() {
    io[0] = l.data();
    io[1] = r.data();
    return io;
  }
  int frames() const { return static_cast<int>(l.size()); }
};

// Turns a fade position into a gain that is linear in dB: exp(kFadeK * x) is 1 at x = 0 and 10^-6,
// or -120 dB, at x = -1.
const float kFadeK = static_cast<float>(std::log(10.0) * 120.0 / 20.0);

class AudioRoad : public ::testing::Test {
 protected:
  AudioRoad() { currentHost() = &host; }
  // Replaces any earlier plug-in, so a reference from a previous call dangles. The plug-in comes
  // back active with no preset loaded, which means pass-through.
  EngineModePlug& make(float rate = 44100.0f) {
    plug = std::make_unique<EngineModePlug>(&callback);
    plug->setSampleRate(rate);
    plug->setBlockSize(512);
    plug->resume();
    return *plug;
  }
  // A block whose samples count the frames played so far (L) and their negatives (R).
  void rampBlock(Stereo& b) {
    // played runs on across blocks and cases, so every frame has its own value and a wrong delay
    // shows as a wrong number. Counting from 1 keeps a played frame distinct from silence.
    for (int k = 0; k < b.frames(); ++k, ++played) {
      b.l[k] = static_cast<float>(played + 1);
      b.r[k] = -static_cast<float>(played + 1);
    }
  }
  // Declared before plug, so it is destroyed after it and the plug-in can still call its host
  // while it is torn down.
  Host host;
  std::unique_ptr<EngineModePlug> plug;
  long played = 0;
};

}  // namespace

TEST_F(AudioRoad, inactivePluginWritesSilenceWhateverTheInput) {
  plug = std::make_unique<EngineModePlug>(&callback);
  // The output starts at 0.25, so zeros there prove the plug-in wrote silence and did not merely
  // leave the buffer alone.
  Stereo in(64, 0.5f), out(64, 0.25f);
  plug->processReplacing(in.ptr(), out.ptr(), 64);
  EXPECT_EQ(testsupport::peak(out.l), 0.0);
  EXPECT_EQ(testsupport::peak(out.r), 0.0);
  Stereo inPlace(64, 0.5f);
  plug->processReplacing(inPlace.ptr(), inPlace.ptr(), 64);
  EXPECT_EQ(testsupport::peak(inPlace.l) + testsupport::peak(inPlace.r), 0.0);
  EXPECT_EQ(plug->getProcessCalls(), 2);
}

TEST_F(AudioRoad, passThroughIsTheInputDelayedByExactlyTheReportedLatency) {
  EngineModePlug& p = make();
  // Each case starts from a latency change, which empties the delay.
  const struct {
    // Neighbouring cases differ in latency, so each setLatency() is a real change and the host
    // hears of all seven. The pairs cover delays longer than a block (300 over 128), shorter (700
    // under 1024), equal (1 and 1) and none.
    int latency;
    int block;
    int blocks;
  } cases[] = {{300, 128, 8}, {0, 128, 3}, {50, 7, 30}, {700, 256, 10}, {300, 512, 4}, {1, 1, 5}, {700, 1024, 3}};
  for (const auto& c : cases) {
    p.setLatency(c.latency);
    EXPECT_EQ(p.getReportedLatency(), c.latency);
    EXPECT_EQ(p.getAeffect()->initialDelay, c.latency);
    const long start = played;
    for (int b = 0; b < c.blocks; ++b) {
      Stereo block(c.block);
      rampBlock(block);
      // rampBlock() has already moved played past this block, so its first frame lies c.block
      // back.
      const long first = played - c.block;
      p.processReplacing(block.ptr(), block.ptr(), c.block);
      for (int k = 0; k < c.block; ++k) {
        const long since = first + k - start;
        // In the first case, start is 0 and latency 300: frame 299 is still silent and frame 300
        // gives 300 + 1 - 300 = 1, the first sample sent. Later cases must open with zeros too,
        // not with the previous case's tail. The values stay below 10000, which a float holds
        // exactly, so the comparison can be exact.
        const float expected = since < c.latency ? 0.0f : static_cast<float>(first + k + 1 - c.latency);
        ASSERT_EQ(block.l[k], expected) << "latency " << c.latency << " block " << c.block << " frame " << since;
        ASSERT_EQ(block.r[k], -expected) << "latency " << c.latency << " block " << c.block << " frame " << since;
      }
    }
  }
  EXPECT_EQ(host.ioChanges, 7) << "one per latency change";
  p.setReportLatency(false);
  EXPECT_EQ(p.getReportedLatency(), 0);
  // Reporting again takes the engine's latency, not the 700 set by hand in the last case.
  p.setReportLatency(true);
  EXPECT_EQ(p.getReportedLatency(), 16) << "the empty engine's latency: its frame of 16 samples";
}

TEST_F(AudioRoad, monoInStereoOutCopiesTheInputInPassThrough) {
  EngineModePlug& p = make();
  VstSpeakerArrangement mono{kSpeakerArrMono, 1, {}}, stereo{kSpeakerArrStereo, 2, {}};
  ASSERT_TRUE(p.setSpeakerArrangement(&mono, &stereo));
  std::vector<float> in = testsupport::sine(256, 1000.0, 44100.0, 0.5f);
  Stereo out(256, 9.0f);
  // Only one channel pointer exists, so the plug-in must not read inputs[1] in the mono
  // arrangement.
  float* inputs[] = {in.data()};
  p.processReplacing(inputs, out.ptr(), 256);
  EXPECT_EQ(out.l, in);
  EXPECT_EQ(out.r, in);

  VstSpeakerArrangement none{kSpeakerArrEmpty, 0, {}};
  p.setSpeakerArrangement(&none, &stereo);
  ASSERT_EQ(p.getNumInputChannels(), 0);
  Stereo stale(256, 9.0f);
  // The sine is still handed over although the input count is now 0; it must not reach the output.
  p.processReplacing(inputs, stale.ptr(), 256);
  EXPECT_EQ(testsupport::peak(stale.l) + testsupport::peak(stale.r), 0.0) << "no input: silence, not stale buffers";
}

TEST_F(AudioRoad, engineModeAppliesTheInputGainLaw) {
  EngineModePlug& p = make(48000.0f);
  ASSERT_TRUE(p.loadTestPreset(emptyPresetText()));
  // Output level at each Input position, relative to Input 0.75 (unity).
  auto levelDb = [&](float input) {
    p.setParameter(3, input);
    double db = 0.0;
    // Twenty blocks are about 213 ms at 48 kHz, and only the last block's level is kept, so the
    // engine's start and the move from the previous gain stay out of the measurement.
    for (int b = 0; b < 20; ++b) {
      Stereo block(512);
      block.l = block.r = testsupport::sine(512, 1000.0, 48000.0, 0.05f);
      p.processReplacing(block.ptr(), block.ptr(), 512);
      db = testsupport::rmsDb(block.l);
    }
    return db;
  };
  const double unity = levelDb(0.75f);
  ASSERT_GT(unity, -40.0) << "the engine passes the signal";
  const struct {
    float input;
    // The law is 48 dB over the whole travel, centred on 0.75: (1.0 - 0.75) * 48 = 12, (0.5 -
    // 0.75) * 48 = -12 and (0 - 0.75) * 48 = -36.
    double db;
  } cases[] = {{1.0f, 12.0}, {0.5f, -12.0}, {0.0f, -36.0}};
  for (const auto& c : cases) EXPECT_NEAR(levelDb(c.input) - unity, c.db, 0.05) << "Input " << c.input;
}

TEST_F(AudioRoad, peaksFollowTheInputAndOutputAndAreClearedByReading) {
  EngineModePlug& p = make();
  Stereo block(128);
  // A negative sample checks that the peak is a magnitude: -0.5 must read as 0.5.
  block.l[10] = -0.5f;
  block.r[20] = 0.25f;
  p.processReplacing(block.ptr(), block.ptr(), 128);
  EXPECT_EQ(p.readInputPeak(0), 0.5f);
  EXPECT_EQ(p.readInputPeak(1), 0.25f);
  EXPECT_EQ(p.readOutputPeak(0), 0.5f);
  EXPECT_EQ(p.readOutputPeak(1), 0.25f);
  EXPECT_EQ(p.readInputPeak(0), 0.0f) << "the read clears";
  EXPECT_EQ(p.readOutputPeak(1), 0.0f);
  EXPECT_TRUE(p.setBypass(true));
  Stereo again(128, 0.75f);
  p.processReplacing(again.ptr(), again.ptr(), 128);
  // All four peaks were read, and so cleared, above; anything other than 0 here could only come
  // from the bypassed block.
  EXPECT_EQ(p.readInputPeak(0) + p.readInputPeak(1) + p.readOutputPeak(0) + p.readOutputPeak(1), 0.0f)
      << "bypassed: no peaks";
  EXPECT_EQ(again.l[0], 0.75f) << "bypassed with no latency: the dry input";
}

TEST_F(AudioRoad, bypassRequestsARingClearOnOnAndAnEngineResetOnOff) {
  EngineModePlug& p = make();
  p.setLatency(64);
  ASSERT_TRUE(p.loadTestPreset(emptyPresetText()));
  Stereo block(128);
  // Uses up the reset pending from the load; otherwise the check after setBypass(true) could not
  // tell an old request from a new one.
  p.processReplacing(block.ptr(), block.ptr(), 128);
  ASSERT_FALSE(p.engineResetRequested()) << "the engine block took the reset";
  EXPECT_TRUE(p.setBypass(true));
  EXPECT_TRUE(p.ringClearRequested());
  EXPECT_FALSE(p.engineResetRequested());
  p.processReplacing(block.ptr(), block.ptr(), 128);
  ASSERT_FALSE(p.ringClearRequested()) << "the delayed dry block took the clear";
  // The call still returns true when bypass is already on, so the result does not tell whether
  // anything changed.
  EXPECT_TRUE(p.setBypass(true));
  EXPECT_FALSE(p.ringClearRequested()) << "a second bypass is no change";
  EXPECT_TRUE(p.setBypass(false));
  EXPECT_TRUE(p.engineResetRequested());
}

TEST_F(AudioRoad, fadeOutRampsToMinus120DbThenSilencesAndFadeInRampsBack) {
  EngineModePlug& p = make(44100.0f);
  // The fade-out waits for the audio thread: start it on its own thread.
  auto fading = std::async(std::launch::async, [&] { return p.startFadeOut(); });
  while (!p.isFadingOut()) std::this_thread::yield();
  // Played only once the fade is pending; a block sent earlier would pass at full level and the
  // ramp would land in a later one.
  Stereo block(512, 1.0f);
  p.processReplacing(block.ptr(), block.ptr(), 512);
  ASSERT_TRUE(fading.get());
  // The fade lasts 220 frames and is placed at the end of the block: 512 - 220 = 292 frames stay
  // untouched, and the ramp's last step falls on frame 511.
  for (int k = 0; k < 292; ++k) ASSERT_EQ(block.l[k], 1.0f) << "frame " << k << " keeps full level";
  EXPECT_NEAR(block.l[292], std::exp(kFadeK * (-1.0f / 220.0f)), 1e-6f) << "just under 0 dB";
  for (int k = 293; k < 512; ++k) ASSERT_LT(block.l[k], block.l[k - 1]) << "frame " << k;
  EXPECT_NEAR(testsupport::toDb(block.r[511]), -120.0, 0.01);
  EXPECT_EQ(p.isActive(), 0);
  // The finished fade-out holds one inactive lock, which startFadeIn() gives back.
  EXPECT_EQ(p.getInactiveLocks(), 1);
  Stereo after(512, 1.0f);
  p.processReplacing(after.ptr(), after.ptr(), 512);
  EXPECT_EQ(testsupport::peak(after.l) + testsupport::peak(after.r), 0.0) << "off after the fade-out";

  // The fade-in at 48 kHz lasts 2880 frames: two whole blocks of 1024 and 832 frames of the third.
  p.setSampleRate(48000.0f);
  p.startFadeIn();
  EXPECT_EQ(p.isActive(), 1);
  EXPECT_EQ(p.getInactiveLocks(), 0);
  double x = 0.0;
  for (int b = 0; b < 4; ++b) {
    Stereo in(1024, 1.0f);
    p.processReplacing(in.ptr(), in.ptr(), 1024);
    for (int k = 0; k < 1024; ++k) {
      const long n = b * 1024L + k;
      // Frame 0 gives 1/2880, about -119.96 dB, and frame 1439 gives 0.5, or -60 dB. Frame 2879,
      // where x reaches 1, falls between the two checks below.
      x = static_cast<double>(n + 1) / 2880.0;
      if (n >= 2880) {
        ASSERT_EQ(in.l[k], 1.0f) << "frame " << n << " after the fade-in";
      } else if (n < 2879) {
        ASSERT_NEAR(20.0 * std::log10(in.r[k]), 120.0 * (x - 1.0), 0.01) << "frame " << n;
      }
    }
  }
  EXPECT_FALSE(p.isFadingIn());
}

TEST_F(AudioRoad, fadeOutThatStartedInAnEarlierBlockEndsOnTheLastFrame) {
  EngineModePlug& p = make(44100.0f);
  auto fading = std::async(std::launch::async, [&] { return p.startFadeOut(); });
  while (!p.isFadingOut()) std::this_thread::yield();
  Stereo first(100, 1.0f);
  p.processReplacing(first.ptr(), first.ptr(), 100);
  // With 100 frames the 220-frame fade cannot finish, so it starts on the block's first frame and
  // reaches -120 * 100 / 220, about -54.5 dB.
  EXPECT_NEAR(testsupport::toDb(first.l[99]), -120.0 * 100.0 / 220.0, 0.01) << "100 of 220 frames done";
  ASSERT_TRUE(p.isFadingOut());
  Stereo rest(256, 1.0f);
  p.processReplacing(rest.ptr(), rest.ptr(), 256);
  ASSERT_TRUE(fading.get());
  // The remaining 120 steps are stretched over all 256 frames, 0.47 of a step each, so frame 0
  // stands at step 100.47, about -54.8 dB.
  EXPECT_NEAR(testsupport::toDb(rest.l[0]), -120.0 * (100.0 + 120.0 / 256.0 * 1.0) / 220.0, 0.5);
  for (int k = 1; k < 256; ++k) ASSERT_LT(rest.l[k], rest.l[k - 1]) << "frame " << k;
  EXPECT_NEAR(testsupport::toDb(rest.l[255]), -120.0, 0.01) << "the ramp ends on the block's last frame";
  EXPECT_EQ(p.isActive(), 0);
  p.startFadeIn();
}

TEST_F(AudioRoad, fadeOutGivesUpAfterAboutASecondWithoutProcessing) {
  EngineModePlug& p = make();
  const auto t0 = std::chrono::steady_clock::now();
  // Safe to call on the test's own thread because the wait has a limit. It still returns true and
  // leaves the plug-in inactive, just without a ramp.
  EXPECT_TRUE(p.startFadeOut());
  EXPECT_GT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  EXPECT_EQ(p.isActive(), 0);
  EXPECT_FALSE(p.isFadingOut());
  p.startFadeIn();
  EXPECT_EQ(p.isActive(), 1);
  p.setBypass(true);
  p.setReportLatency(false);
  EXPECT_FALSE(p.startFadeOut()) << "bypassed without latency: the dry input needs no fade";
}

TEST(Transport, tempoAndPositionAreSentOnlyWhenValidAndChanged) {
  // Both start at values no row uses, so the first row counts as a change. followTransport()
  // updates them, which makes the order of the rows matter.
  float lastTempo = -1.0f;
  double lastPosition = -99.0;
  VstTimeInfo info{};
  // Positions go out as a quarter of ppq: 8 becomes 2 and 9 becomes 2.25. Row three carries 9
  // without its flag and must not remember it, or row four would send nothing. The NAN row differs
  // from any last value yet must be neither sent nor stored; row six, repeating 121.5 and 9, shows
  // that the old values survived.
  const struct {
    VstInt32 flags;
    double tempo, ppq;
    bool sendTempo;
    float tempoSent;
    bool sendPosition;
    float positionSent;
  } cases[] = {
      {kVstTempoValid | kVstPpqPosValid, 120.0, 8.0, true, 120.0f, true, 2.0f},
      {kVstTempoValid | kVstPpqPosValid, 120.0, 8.0, false, 0, false, 0},
      {kVstTempoValid, 121.5, 9.0, true, 121.5f, false, 0},
      {kVstPpqPosValid, 90.0, 9.0, false, 0, true, 2.25f},
      {kVstTempoValid | kVstPpqPosValid, NAN, NAN, false, 0, false, 0},
      {kVstTempoValid | kVstPpqPosValid, 121.5, 9.0, false, 0, false, 0},
      {0, 60.0, 0.0, false, 0, false, 0},
  };
  for (const auto& c : cases) {
    info.flags = c.flags;
    info.tempo = c.tempo;
    info.ppqPos = c.ppq;
    const TransportUpdate u = followTransport(info, lastTempo, lastPosition);
    EXPECT_EQ(u.sendTempo, c.sendTempo) << "tempo " << c.tempo << " flags " << c.flags;
    if (c.sendTempo) {
      EXPECT_EQ(u.tempo, c.tempoSent);
    }
    EXPECT_EQ(u.sendPosition, c.sendPosition) << "position " << c.ppq << " flags " << c.flags;
    if (c.sendPosition) {
      EXPECT_EQ(u.position, c.positionSent);
    }
  }
}

TEST_F(AudioRoad, processingAllocatesNothingOnAnyRoad) {
  host.hasTime = true;
  host.time.flags = kVstTempoValid | kVstPpqPosValid;
  EngineModePlug& p = make(48000.0f);
  auto run = [&](const char* what, int blocks, const std::future<bool>* until = nullptr) {
    Stereo block(512, 0.25f);
    size_t count = 0;
    {
      // Opened after the buffers exist and read before the expectation, so only the loop is
      // counted.
      testsupport::AllocationScope scope;
      // Plays at least the given number of blocks, then goes on until the future is ready, because
      // a fade-out ends only if blocks keep coming. The zero wait polls without blocking.
      for (int b = 0; b < blocks || (until && until->wait_for(std::chrono::seconds(0)) != std::future_status::ready); ++b) {
        host.time.tempo = 100.0 + b;  // a new tempo and position every block
        host.time.ppqPos = b * 0.5;
        p.processReplacing(block.ptr(), block.ptr(), 512);
        // Switches bypass at blocks 3, 10, 17 and so on, so both roads and the changes between
        // them are counted.
        if (b % 7 == 3) p.setBypass(!p.isBypassed());
        p.readInputPeak(0);
      }
      count = scope.count();
    }
    EXPECT_EQ(count, 0u) << what;
  };
  run("pass-through without latency", 200);
  for (int latency : {300, 40, 2000, 5}) {
    // Runs outside the counted scope, while the first block at the new latency runs inside it.
    p.setLatency(latency);
    run("pass-through with latency", 100);
  }
  // The 200-block run switches bypass 29 times and leaves it on; the 100-block runs switch 14
  // times and keep it so. The engine run has to start with it off.
  p.setBypass(false);
  ASSERT_TRUE(p.loadTestPreset(emptyPresetText()));
  run("engine", 200);
  p.setParameter(3, 1.0f);
  auto fading = std::async(std::launch::async, [&] { return p.startFadeOut(); });
  while (!p.isFadingOut()) std::this_thread::yield();
  run("engine with input gain and fade-out", 1, &fading);
  ASSERT_TRUE(fading.get());
  p.startFadeIn();
  run("engine with input gain and fade-in", 100);
  EXPECT_EQ(p.isActive(), 1);
}
