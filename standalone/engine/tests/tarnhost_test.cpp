// The host engine with real plug-in libraries in its slots: the chain, the mix, the
// transport and the metronome's click grid found sample by sample in the output.

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "standalone/engine/host_log.h"
#include "standalone/engine/tests/engine_fixture.h"
#include "standalone/engine/wave_reader.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_folder.h"

using namespace enginetest;

namespace {

const std::string kGain2 = testsupport::programPath(VELMOR_TEST_GAIN2);
const std::string kGain1 = testsupport::programPath(VELMOR_TEST_GAIN1);

class EngineTest : public ::testing::Test {
 protected:
  EngineGlobals globals;
};

// The chain's inputs are the device's inputs 0 and 1 (the engine starts with 0 and 0).
void stereoInputs(tarnhost& host) { host.setInputChannels(0, 1); }

// Clicks as the engine plays them: loaded from the program's folder, resampled when the
// file's rate is not the current one.
std::unique_ptr<Farray> expectedClick(const std::string& name) {
  auto a = loadWaveFile(programFolder() + "/Clicks/" + name + ".wav", nullptr, kWaveFirstChannelOnly, 0);
  if (a && static_cast<float>(a->sampleRate) != currentSampleRate()) {
    a->resample(static_cast<float>(a->sampleRate) / currentSampleRate());
  }
  return a;
}

TEST_F(EngineTest, SlotsRunInSeriesTimesMasterVolume) {
  tarnhost host;
  stereoInputs(host);
  LoadedPlug a(kGain2), b(kGain2);
  a.setGain(0.5f);
  b.setGain(3.0f);
  ASSERT_TRUE(host.insertPlug(a.effect(), 0));
  ASSERT_TRUE(host.insertPlug(b.effect(), 2));
  host.setMasterVolume(0.5f);
  Blocks io;
  io.fillInput(0.4f, -0.2f);
  io.run(host, 512);
  EXPECT_FLOAT_EQ(io.out[0][100], 0.4f * 0.5f * 3.0f * 0.5f);
  EXPECT_FLOAT_EQ(io.out[1][511], -0.2f * 0.5f * 3.0f * 0.5f);
  EXPECT_FLOAT_EQ(host.takePeakLeft(), 0.3f);
  EXPECT_FLOAT_EQ(host.takePeakRight(), 0.15f);
  EXPECT_EQ(host.takePeakLeft(), 0.0f);  // reading resets
  host.removePlug(0);
  host.removePlug(2);
}

TEST_F(EngineTest, AThrowingPlugInIsLoggedAndTheChainGoesOn) {
  tarnhost host;
  stereoInputs(host);
  LoadedPlug a(kGain2), b(kGain2);
  b.setGain(2.0f);
  host.insertPlug(a.effect(), 0);
  host.insertPlug(b.effect(), 1);
  std::vector<std::string> errors;
  setHostLogSink([&](HostLogLevel level, const std::string& text) {
    if (level == HostLogLevel::Error) errors.push_back(text);
  });
  a.dispatch(effVendorSpecific, tarnFourCC("test"), tarnFourCC("thrw"));
  Blocks io;
  io.fillInput(0.1f, 0.1f);
  io.run(host, 128);
  setHostLogSink({});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Serious error in EffProcessReplacing(): gain stage failed");
  // The next slot read what the failing plug-in left in its outputs.
  EXPECT_FLOAT_EQ(io.out[0][64], 1.0f);
  io.run(host, 128);
  EXPECT_FLOAT_EQ(io.out[0][64], 0.2f);
  host.removePlug(0);
  host.removePlug(1);
}

TEST_F(EngineTest, BlockIsCutTo2048Frames) {
  tarnhost host;
  // A silent metronome keeps the transport running.
  host.setMetronomeVolume(0.0f);
  host.setOnlyWhilePlaying(false);
  host.setMetronomeOn(true);
  Blocks io;
  io.fillInput(0.25f, 0.25f);
  io.clearOutputs(9.0f);
  io.run(host, 4096);
  EXPECT_EQ(io.out[0][2047], 0.25f);
  EXPECT_EQ(io.out[0][2048], 9.0f);
  EXPECT_NEAR(host.getTimeInfo()->ppqPos, 2048.0 * 2.0 / 44100.0, 1e-12);
}

TEST_F(EngineTest, EmptyChainPassesInputsAndSilenceWithoutThem) {
  tarnhost host;
  stereoInputs(host);
  Blocks io;
  io.fillInput(0.1f, 0.2f);
  host.setMasterVolume(2.0f);
  io.run(host, 256);
  EXPECT_FLOAT_EQ(io.out[0][10], 0.2f);
  EXPECT_FLOAT_EQ(io.out[1][10], 0.4f);
  // Both chain inputs may read the same device input.
  host.setInputChannels(1, 1);
  io.run(host, 256);
  EXPECT_FLOAT_EQ(io.out[0][10], 0.4f);
  // An output-only stream: no input array, no plug-in.
  io.clearOutputs(9.0f);
  io.runWithoutInput(host, 256);
  EXPECT_EQ(io.out[0][10], 0.0f);
  EXPECT_EQ(io.out[1][255], 0.0f);
}

// The chain reads only the channels the device has: an input index at or past its count,
// or below 0, feeds silence to its side (the sanitizer builds catch a read beyond them).
TEST_F(EngineTest, InputChannelsTheDeviceDoesNotHaveFeedSilence) {
  const struct {
    int left, right, count;
    float expectLeft, expectRight;
  } cases[] = {
      {0, 1, 2, 0.25f, -0.5f},  {1, 0, 2, -0.5f, 0.25f}, {0, 2, 2, 0.25f, 0.0f},
      {2, 2, 2, 0.0f, 0.0f},    {7, 1, 2, 0.0f, -0.5f},  {-1, 1, 2, 0.0f, -0.5f},
      {0, -3, 2, 0.25f, 0.0f},  {0, 1, 1, 0.25f, 0.0f},  {0, 1, 0, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "/" << c.right << " of " << c.count);
    tarnhost host;
    host.setInputChannels(c.left, c.right);
    Blocks io;
    io.fillInput(0.25f, -0.5f);
    io.clearOutputs(9.0f);
    host.process(io.outPtrs.data(), io.inPtrs.data(), c.count, 64, kFirstTwoOutputs);
    EXPECT_EQ(io.out[0][63], c.expectLeft);
    EXPECT_EQ(io.out[1][63], c.expectRight);
    // Through a plug-in the missing side reads the slot's zeroed input.
    LoadedPlug plug(kGain2);
    host.insertPlug(plug.effect(), 0);
    host.process(io.outPtrs.data(), io.inPtrs.data(), c.count, 64, kFirstTwoOutputs);
    EXPECT_EQ(io.out[0][10], c.expectLeft);
    EXPECT_EQ(io.out[1][10], c.expectRight);
    host.removePlug(0);
  }
}

TEST_F(EngineTest, SingleOutputPlugFeedsBothChannels) {
  tarnhost host;
  LoadedPlug mono(kGain1);
  ASSERT_EQ(mono.effect()->numOutputs, 1);
  mono.setGain(2.0f);
  host.insertPlug(mono.effect(), 0);
  Blocks io;
  io.fillInput(0.3f, -0.7f);
  io.run(host, 128);
  EXPECT_FLOAT_EQ(io.out[0][5], 0.6f);
  EXPECT_FLOAT_EQ(io.out[1][5], 0.6f);
  host.removePlug(0);
}

TEST_F(EngineTest, PlugWithoutDeviceInputReadsSilence) {
  tarnhost host;
  LoadedPlug a(kGain2);
  host.insertPlug(a.effect(), 1);
  Blocks io;
  io.clearOutputs(9.0f);
  io.runWithoutInput(host, 64);
  EXPECT_EQ(io.out[0][0], 0.0f);
  EXPECT_EQ(io.out[1][63], 0.0f);
  host.removePlug(1);
}

TEST_F(EngineTest, InputMonitorAddsDeviceInputBeforeTheVolume) {
  tarnhost host;
  stereoInputs(host);
  LoadedPlug a(kGain2);
  a.setGain(0.5f);
  host.insertPlug(a.effect(), 0);
  host.setInputMonitor(true);
  host.setMasterVolume(0.5f);
  Blocks io;
  io.fillInput(0.4f, 0.8f);
  io.run(host, 64);
  EXPECT_FLOAT_EQ(io.out[0][1], (0.2f + 0.4f) * 0.5f);
  EXPECT_FLOAT_EQ(io.out[1][1], (0.4f + 0.8f) * 0.5f);
  io.runWithoutInput(host, 64);
  EXPECT_EQ(io.out[0][1], 0.0f);
  host.removePlug(0);
}

TEST_F(EngineTest, MuteLeavesOnlyClicksAndNoPeaks) {
  tarnhost host;
  ASSERT_GE(host.getClickCount(), 2u);
  host.setOnlyWhilePlaying(false);
  host.setMetronomeOn(true);
  host.setMute(true);
  Blocks io;
  io.fillInput(0.5f, 0.5f);
  io.run(host, 2048);
  auto click = expectedClick("Click1_Hard");
  for (int j = 0; j < 2048; ++j) ASSERT_FLOAT_EQ(io.out[0][j], (*click)[j]) << j;
  EXPECT_EQ(host.takePeakLeft(), 0.0f);
  EXPECT_EQ(host.takePeakRight(), 0.0f);
}

TEST_F(EngineTest, OutputsBeyondThePairRepeatItWithClicksOrFollowTheirChannel) {
  constexpr OutputMask kFirstFour = 0xF;
  tarnhost host;
  stereoInputs(host);
  host.setOnlyWhilePlaying(false);
  host.setMetronomeOn(true);
  Blocks io;
  io.fillInput(0.25f, -0.25f);
  io.run(host, 512, kFirstFour);
  auto click = expectedClick("Click1_Hard");
  for (int j : {0, 10, 300}) {
    EXPECT_FLOAT_EQ(io.out[2][j], 0.25f + (*click)[j]);
    EXPECT_FLOAT_EQ(io.out[3][j], -0.25f + (*click)[j]);
  }
  EXPECT_EQ(io.out[4][10], 0.0f);  // not enabled: untouched
  // Per-channel mode: output 2 reads chain channel 2, which no one fills.
  host.setMetronomeOn(false);
  host.setMultiOut(true);
  io.run(host, 512, kFirstFour);
  EXPECT_FLOAT_EQ(io.out[1][7], -0.25f);
  EXPECT_EQ(io.out[2][7], 0.0f);
}

// The block names the outputs the audio host plays; the engine writes those and leaves
// the others as they were.
TEST_F(EngineTest, OnlyTheOutputsTheBlockNamesAreWritten) {
  tarnhost host;
  stereoInputs(host);
  Blocks io;
  io.fillInput(0.25f, -0.5f);
  for (const OutputMask mask : {OutputMask{0x1}, OutputMask{0x5}, OutputMask{0x80000002u}, OutputMask{0}}) {
    SCOPED_TRACE(mask);
    io.clearOutputs(9.0f);
    io.run(host, 64, mask);
    for (int i = 0; i < 32; ++i) {
      const float expected = (mask >> i & 1u) ? (i % 2 == 0 ? 0.25f : -0.5f) : 9.0f;
      ASSERT_EQ(io.out[static_cast<size_t>(i)][20], expected) << "output " << i;
    }
  }
}

TEST_F(EngineTest, ProcessingSwitchedOffLeavesOutputsAlone) {
  tarnhost host;
  host.setProcessing(false);
  Blocks io;
  io.clearOutputs(9.0f);
  io.run(host, 64);
  EXPECT_EQ(io.out[0][0], 9.0f);
}

// ---- the metronome's grid

struct GridCase {
  double tempo;
  int block;
  int numerator;
  int denominator;  // through 'tsdn' (beat = 4 / d) and 'tsnm'
  float sampleRate;
};

class ClickGrid : public EngineTest, public ::testing::WithParamInterface<GridCase> {};

// Beat n lies at n x beat quarters; its click starts at the first frame of the block in
// which it falls, the first beat of each bar with the first-beat click.
TEST_P(ClickGrid, OnsetsAreSampleExact) {
  const GridCase g = GetParam();
  setCurrentSampleRate(g.sampleRate);
  tarnhost host;
  LoadedPlug plug(kGain2);
  host.insertPlug(plug.effect(), 0);
  host.dispatchHostCallback(plug.effect(), audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC("tsdn"),
                            nullptr, static_cast<float>(g.denominator));
  host.dispatchHostCallback(plug.effect(), audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC("tsnm"),
                            nullptr, static_cast<float>(g.numerator));
  host.setTempo(g.tempo);
  host.setFirstBeatVolume(0.5f);
  host.setOtherBeatVolume(0.25f);
  host.setMetronomeVolume(0.8f);
  host.setOnlyWhilePlaying(false);
  host.setMetronomeOn(true);
  auto first = expectedClick("Click1_Hard");
  auto other = expectedClick("Click1_Soft");
  ASSERT_TRUE(first && other);

  const double beat = 4.0 / g.denominator;
  const double bar = g.numerator * beat;
  const double samplesPerQuarter = 60.0 / g.tempo * g.sampleRate;
  const int beats = 9;
  const int total = static_cast<int>(beats * beat * samplesPerQuarter) + 4 * g.block;
  std::vector<float> out(static_cast<size_t>(total) + 2048, 0.0f);
  Blocks io;
  for (int at = 0; at + g.block <= total; at += g.block) {
    io.run(host, g.block);
    std::copy_n(io.out[0].begin(), g.block, out.begin() + at);
  }
  const double blockQuarters = g.block / samplesPerQuarter;
  int checked = 0;
  for (int n = 0; n < beats; ++n) {
    const double inBlocks = n * beat / blockQuarters;
    // A beat that falls exactly on a block's first frame is left to the float sums.
    if (n > 0 && std::fabs(inBlocks - std::round(inBlocks)) < 1e-6) continue;
    const int onset = static_cast<int>(std::floor(inBlocks)) * g.block;
    const bool firstBeat = std::fmod(n * beat, bar) == 0.0;
    const Farray& click = firstBeat ? *first : *other;
    const float gain = (firstBeat ? 0.5f : 0.25f) * 0.8f;
    if (onset > 0) {
      EXPECT_EQ(out[static_cast<size_t>(onset - 1)], 0.0f) << "beat " << n;
    }
    for (uint32_t j = 0; j < click.count; ++j) {
      ASSERT_FLOAT_EQ(out[static_cast<size_t>(onset) + j], click[j] * gain) << "beat " << n << " sample " << j;
    }
    EXPECT_EQ(out[static_cast<size_t>(onset) + click.count], 0.0f) << "beat " << n;
    ++checked;
  }
  EXPECT_GE(checked, beats - 1);
  host.removePlug(0);
}

INSTANTIATE_TEST_SUITE_P(TempiSignaturesBlocks, ClickGrid,
                         ::testing::Values(GridCase{120, 512, 4, 4, 44100}, GridCase{120, 64, 3, 4, 44100},
                                           GridCase{90, 2048, 4, 4, 44100}, GridCase{200, 512, 6, 8, 44100},
                                           GridCase{110, 256, 4, 4, 48000}, GridCase{140, 1024, 2, 4, 22050}));

TEST_F(EngineTest, AtTheDefaultsABeatIs22050Frames) {
  tarnhost host;
  host.setOnlyWhilePlaying(false);
  host.setMetronomeOn(true);
  Blocks io;
  for (int i = 0; i < 22050 / 441; ++i) io.run(host, 441);
  EXPECT_DOUBLE_EQ(host.getTimeInfo()->samplePos, 22050.0);
  EXPECT_NEAR(host.getTimeInfo()->ppqPos, 1.0, 1e-9);
}

TEST_F(EngineTest, StartExactlyOnABeatClicksThatBeat) {
  tarnhost host;
  Blocks io;
  io.run(host, 512);
  host.setMetronomeOn(true);  // only while playing: silent until the transport runs
  io.run(host, 512);
  EXPECT_EQ(io.out[0][100], 0.0f);
  host.dispatchHostCallback(nullptr, audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC("splp"), nullptr,
                            3.0f);
  io.run(host, 512);
  auto other = expectedClick("Click1_Soft");  // beat 3 of a 4/4 bar
  EXPECT_FLOAT_EQ(io.out[0][100], (*other)[100]);
  EXPECT_NEAR(host.getTimeInfo()->ppqPos, 3.0 + 512.0 * 2.0 / 44100.0, 1e-9);
  EXPECT_TRUE(host.getTimeInfo()->flags & kVstTransportPlaying);
}

TEST_F(EngineTest, ClicksAreResampledToTheCurrentRate) {
  setCurrentSampleRate(48000.0f);
  tarnhost host;
  ASSERT_EQ(host.getClickCount(), 22u);
  auto file = loadWaveFile(programFolder() + "/Clicks/Click1_Hard.wav", nullptr, kWaveFirstChannelOnly, 0);
  auto played = expectedClick("Click1_Hard");
  EXPECT_EQ(played->count, static_cast<uint32_t>(file->count * 48000.0 / 44100.0));
  host.setOnlyWhilePlaying(false);
  host.setMetronomeOn(true);
  Blocks io;
  io.run(host, 2048);
  for (int j = 0; j < 2048; ++j) ASSERT_FLOAT_EQ(io.out[0][j], (*played)[j]) << j;
  // And back: the 48 kHz pair at 44.1 kHz.
  setCurrentSampleRate(44100.0f);
  host.setSampleRate(44100.0);
  auto file11 = loadWaveFile(programFolder() + "/Clicks/Click11_Hard.wav", nullptr, kWaveFirstChannelOnly, 0);
  ASSERT_EQ(file11->sampleRate, 48000);
  EXPECT_EQ(expectedClick("Click11_Hard")->count, static_cast<uint32_t>(file11->count * 44100.0 / 48000.0));
  EXPECT_EQ(host.getClickCount(), 22u);
  EXPECT_EQ(host.getFirstBeatClickName(), "Click1_Hard");
}

// A program folder whose Clicks/ holds only the committed Click1_Soft.
bool clicksWithTheSoftOneOnly(const std::string& folder) {
  mkdir((folder + "/Clicks").c_str(), 0700);
  const std::string copy = "cp '" + testsupport::programPath(VELMOR_CLICKS_SOURCE) + "/Click1_Soft.wav' '" + folder + "/Clicks/'";
  return std::system(copy.c_str()) == 0;
}

TEST_F(EngineTest, OnlyTheSoftClickLoadsSoBothClicksAreIt) {
  testsupport::TempFolder temp;
  const std::string folder = temp.path();
  ASSERT_TRUE(clicksWithTheSoftOneOnly(folder));
  setProgramFolder(folder);
  {
    tarnhost host;
    EXPECT_EQ(host.getClickCount(), 1u);
    EXPECT_EQ(host.getFirstBeatClickName(), "Click1_Soft");
    EXPECT_EQ(host.getOtherBeatClickName(), "Click1_Soft");
    EXPECT_EQ(host.findClickIndex("Click7_Hard"), 0);
    host.setFirstBeatClick(5);  // beyond the list: none
    EXPECT_EQ(host.getFirstBeatClickName(), "");
  }
  setProgramFolder(folder + "/none");
  {
    tarnhost host;  // no clicks at all: the metronome is silent
    EXPECT_EQ(host.getClickCount(), 0u);
    host.setOnlyWhilePlaying(false);
    host.setMetronomeOn(true);
    Blocks io;
    io.runWithoutInput(host, 512);
    EXPECT_EQ(io.out[0][10], 0.0f);
  }
}

TEST_F(EngineTest, ClicksThatCannotBeBroughtToTheRateAreLeftOut) {
  testsupport::TempFolder temp;
  const std::string folder = temp.path();
  ASSERT_TRUE(clicksWithTheSoftOneOnly(folder));
  auto writeSilence = [&](const std::string& name, int count, int32_t rate) {
    const std::vector<float> zeros(static_cast<size_t>(count), 0.0f);
    PackedArray p;
    p.width = 16;
    p.flags = PackedArray::kBitPacked;
    p.pack(zeros.data(), count, 2048);
    ASSERT_TRUE(writePackedWaveFile(folder + "/Clicks/" + name + ".wav", p, rate));
  };
  // At 384 kHz this 8 kHz click would be longer than resampling makes; a 1 Hz one no device plays.
  writeSilence("Click1_Hard", static_cast<int>(Farray::kMaxResampledCount / 48 + 32), 8000);
  writeSilence("Click2_Hard", 64, 1);
  setProgramFolder(folder);
  setCurrentSampleRate(384000.0f);
  tarnhost host;
  ASSERT_EQ(host.getClickCount(), 1u);
  EXPECT_EQ(host.getClickName(0), "Click1_Soft");
  // At 44.1 kHz the long click fits.
  setCurrentSampleRate(44100.0f);
  host.setSampleRate(44100.0);
  ASSERT_EQ(host.getClickCount(), 2u);
  EXPECT_EQ(host.getClickName(0), "Click1_Hard");
}

TEST_F(EngineTest, ClicksReloadWhileTheAudioThreadPlaysThem) {
  tarnhost host;
  host.setOnlyWhilePlaying(false);
  host.setMetronomeOn(true);
  host.setTempo(300.0);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    Blocks io;
    while (!stop.load()) {
      io.run(host, 64);
      blocks.fetch_add(1);
    }
  });
  for (int i = 0; i < 20; ++i) {
    setCurrentSampleRate(i % 2 ? 48000.0f : 44100.0f);
    host.setSampleRate(currentSampleRate());
  }
  stop.store(true);
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_EQ(host.getClickCount(), 22u);
}

TEST_F(EngineTest, ClickNamesAndChoice) {
  tarnhost host;
  EXPECT_EQ(host.getClickName(0), "Click1_Hard");
  EXPECT_EQ(host.getClickName(21), "Click11_Soft");
  EXPECT_EQ(host.getClickName(22), "");
  EXPECT_EQ(host.findClickIndex("Click4_Soft"), 7);
  host.setOtherBeatClick(7);
  EXPECT_EQ(host.getOtherBeatClickName(), "Click4_Soft");
  host.setSampleRate(44100.0);  // reloading keeps the choice
  EXPECT_EQ(host.getOtherBeatClickName(), "Click4_Soft");
}

// ---- slots

TEST_F(EngineTest, SlotIndicesBeyondTheFiveAreRefused) {
  tarnhost host;
  LoadedPlug a(kGain2);
  EXPECT_FALSE(host.insertPlug(a.effect(), 5));
  EXPECT_FALSE(host.insertPlug(a.effect(), -1));
  EXPECT_EQ(host.findSlot(a.effect()), -1);
  host.moveSlot(0, 9);  // ignored
  host.removePlug(7);
  host.erasePlug(-2);
}

TEST_F(EngineTest, MoveAndEraseShiftTheSlots) {
  tarnhost host;
  LoadedPlug a(kGain2), b(kGain2), c(kGain2);
  host.insertPlug(a.effect(), 0);
  host.insertPlug(b.effect(), 1);
  host.insertPlug(c.effect(), 2);
  host.moveSlot(0, 2);  // b c a
  EXPECT_EQ(host.findSlot(b.effect()), 0);
  EXPECT_EQ(host.findSlot(c.effect()), 1);
  EXPECT_EQ(host.findSlot(a.effect()), 2);
  host.moveSlot(2, 0);  // a b c
  EXPECT_EQ(host.findSlot(a.effect()), 0);
  host.erasePlug(1);  // a c
  EXPECT_EQ(host.findSlot(c.effect()), 1);
  EXPECT_EQ(host.findSlot(b.effect()), -1);
  EXPECT_EQ(host.getSlot(4), nullptr);
  host.removePlug(0);
  host.removePlug(1);
}

TEST_F(EngineTest, SecondEngineIsRefused) {
  tarnhost host;
  EXPECT_THROW(tarnhost(), std::logic_error);
  EXPECT_EQ(tarnhost::instance(), &host);
}

// ---- the real plug-in in a slot

TEST_F(EngineTest, VelmorPlugInRunsInASlot) {
  // The plug-in's folders in a place of the test's own.
  testsupport::TempFolder home;
  testsupport::ScopedEnv h("HOME", home.path().c_str());
  testsupport::ScopedEnv d("XDG_DATA_HOME", (home / "data").c_str());
  testsupport::ScopedEnv c("XDG_CONFIG_HOME", (home / "config").c_str());
  setApplicationName("Velmor");
  tarnhost host;
  stereoInputs(host);
  RecordingFrame frame;
  host.setFrame(&frame);
  LoadedPlug velmor(testsupport::programPath(VELMOR_PLUGIN));
  ASSERT_NE(velmor.effect(), nullptr);
  EXPECT_EQ(velmor.effect()->uniqueID, tarnFourCC("vlor"));
  LoadedPlug gain(kGain2);
  gain.setGain(0.5f);
  host.insertPlug(velmor.effect(), 0);
  host.insertPlug(gain.effect(), 1);
  Blocks io;
  io.fillInput(0.4f, -0.6f);
  for (int i = 0; i < 8; ++i) io.run(host, 2048);
  // With no preset the plug-in passes its input unchanged.
  EXPECT_NEAR(io.out[0][1000], 0.2f, 1e-6);
  EXPECT_NEAR(io.out[1][2047], -0.3f, 1e-6);
  // A host that names itself as the maker's hears the editor's knob mode at open.
  bool knob = false;
  for (const auto& c : frame.calls) {
    knob |= c.what == "vendor" && c.index == tarnFourCC("harb") && c.value == tarnFourCC("knob");
  }
  EXPECT_TRUE(knob);
  host.removePlug(0);
  host.removePlug(1);
}

}  // namespace
