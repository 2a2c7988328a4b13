// The audio host: opening devices by name, buffer sizes, routing into device channels and
// the host APIs this platform lacks, stops that never return and devices that go away,
// through a backend of the test's own; and a real PortAudio stream on JACK's dummy
// driver, with the engine running inside its callback, a server that ends and comes back,
// and the program's ports and their connections on it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "standalone/engine/audio_host.h"
#include "standalone/engine/host_log.h"
#include "standalone/engine/tests/engine_fixture.h"
#include "standalone/engine/tests/fake_backend.h"
#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/engine/tests/jack_tools.h"
#include "tests/support/program_path.h"

using namespace enginetest;

namespace {

struct RateListener : AudioHost::Listener {
  void sampleRateChanged(double r) override {
    rate = r;
    ++changes;
  }
  double getSampleRate() override { return rate; }
  double rate = 0.0;
  int changes = 0;
};

struct LogCapture {
  LogCapture() {
    setHostLogSink([this](HostLogLevel level, const std::string& text) {
      lines.push_back((level == HostLogLevel::Error ? "E " : "M ") + text);
    });
  }
  ~LogCapture() { setHostLogSink({}); }
  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  std::vector<std::string> lines;
};

// A process delegate that writes a known value into every engine output.
class ConstantDelegate : public TarnWorkThread {
 public:
  ConstantDelegate() : TarnWorkThread(nullptr) {}
  bool run(float** outputs, float** inputs, int inputCount, int frames, int channels,
           OutputMask enabled) override {
    TarnWorkThread::run(outputs, inputs, inputCount, frames, channels, enabled);
    for (int i = 0; i < AudioHost::kOutputs; ++i) {
      for (int j = 0; j < frames; ++j) outputs[i][j] = 0.1f * static_cast<float>(i + 1);
    }
    return true;
  }
};

FakeBackend::Devices devicesWith(const std::string& api, int typeId, int outputs, int inputs = 2) {
  FakeBackend::Devices d;
  d.apis = {{"ALSA", 8}, {api, typeId}};
  d.devices = {{"default", 0, 2, 2, 0.005, 0.010, 44100.0}, {"Card", 1, inputs, outputs, 0.004, 0.008, 96000.0}};
  return d;
}

constexpr const char* kNoInput = " - None - ";

// Hears when the device stops by itself (on the audio system's thread).
struct StopListener : AudioHost::Listener {
  void sampleRateChanged(double) override {}
  double getSampleRate() override { return 44100.0; }
  void audioDeviceStopped() override { stops.fetch_add(1); }
  bool waitForStops(int n) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stops.load() < n && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return stops.load() >= n;
  }
  std::atomic<int> stops{0};
};

// Runs `call` as the user interface would and answers whether it returned within a
// generous limit; one that did not is let go by opening the gate its stream waits on.
template <typename F>
bool returnsWhileTheStopHangs(F call, Gate& gate) {
  auto done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return true;
  gate.open();
  done.wait();
  return false;
}

// Runs the stream's callback as the device would, with `channels` device outputs.
std::vector<std::vector<float>> runCallback(FakeStreamLog& log, int channels, int frames, float fill = 7.0f,
                                            const float* const* inputs = nullptr) {
  std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(2048, fill));
  std::vector<float*> ptrs;
  for (auto& c : out) ptrs.push_back(c.data());
  log.callback(inputs, ptrs.data(), static_cast<unsigned long>(frames), log.user);
  return out;
}

TEST(AudioHostDevices, BufferSizesAreRoundedIntoRange) {
  for (auto [asked, opened] : {std::pair{32, 64}, std::pair{4096, 2048}, std::pair{256, 256}}) {
    auto log = std::make_shared<FakeStreamLog>();
    RateListener listener;
    AudioHost host(&listener, std::make_unique<FakeBackend>(FakeBackend::Devices{}, log));
    ASSERT_TRUE(host.openNewDev("ALSA", "default", "default", asked, -1, nullptr));
    EXPECT_EQ(host.getBufferSize(), opened);
    EXPECT_EQ(log->framesPerBuffer, static_cast<unsigned long>(opened));
    EXPECT_DOUBLE_EQ(host.getBufferDurationMs(), opened * 1000.0 / 44100.0);
    EXPECT_EQ(listener.rate, 44100.0);
    EXPECT_EQ(host.getSampleRate(), 44100);
    EXPECT_DOUBLE_EQ(host.inputLatencyMs, 12.5);
    EXPECT_DOUBLE_EQ(host.outputLatencyMs, 25.0);
  }
}

// A stream opens at 44.1 kHz where the device runs it, else at the device's own rate (a
// JACK server runs at its own only); the listener, the buffer duration and the rate the
// host reports follow the rate that opened.
TEST(AudioHostDevices, TheDefaultRateWhereTheDeviceRunsItElseTheDevicesOwn) {
  const struct {
    std::vector<double> runs;  // empty: any rate
    double own;
    double opened;  // 0: the open fails
  } cases[] = {
      {{}, 48000.0, 44100.0},
      {{44100.0, 48000.0}, 48000.0, 44100.0},
      {{48000.0}, 48000.0, 48000.0},
      {{96000.0}, 96000.0, 96000.0},
      {{22050.0}, 22050.0, 22050.0},
      {{48000.0}, 0.0, 0.0},  // a device that names no rate of its own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "own rate " << c.own << ", runs " << c.runs.size() << " rates");
    FakeBackend::Devices d;
    d.devices[0].defaultSampleRate = c.own;
    if (!c.runs.empty()) d.rates[0] = c.runs;
    auto log = std::make_shared<FakeStreamLog>();
    RateListener listener;
    AudioHost host(&listener, std::make_unique<FakeBackend>(d, log));
    const bool opened = host.openNewDev("ALSA", "default", "default", 256, -1, nullptr);
    ASSERT_EQ(opened, c.opened > 0.0);
    ASSERT_FALSE(log->ratesAsked.empty());
    EXPECT_EQ(log->ratesAsked.front(), 44100.0) << "the default rate is asked first";
    if (!opened) {
      EXPECT_EQ(listener.changes, 0);
      continue;
    }
    EXPECT_EQ(log->sampleRate, c.opened);
    EXPECT_TRUE(log->hadInput) << "duplex at either rate";
    EXPECT_EQ(listener.rate, c.opened);
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(host.getSampleRate(), static_cast<int>(c.opened));
    EXPECT_DOUBLE_EQ(host.getBufferDurationMs(), 256 * 1000.0 / c.opened);
  }
}

// An input device that cannot run at the default rate moves a duplex stream to the
// device's own rate too.
TEST(AudioHostDevices, TheInputSideTakesPartInTheRateChoice) {
  FakeBackend::Devices d;
  d.devices = {{"out", 0, 0, 2, 0.005, 0.010, 48000.0}, {"in", 0, 2, 0, 0.005, 0.010, 48000.0}};
  d.rates[1] = {48000.0};
  auto log = std::make_shared<FakeStreamLog>();
  AudioHost host(nullptr, std::make_unique<FakeBackend>(d, log));
  ASSERT_TRUE(host.openNewDev("ALSA", "out", "in", 256, -1, nullptr));
  EXPECT_TRUE(log->hadInput);
  EXPECT_EQ(log->sampleRate, 48000.0);
  ASSERT_TRUE(host.openNewDev("ALSA", "out", kNoInput, 256, -1, nullptr));
  EXPECT_FALSE(log->hadInput);
  EXPECT_EQ(log->sampleRate, 44100.0) << "output only, the default rate again";
}

TEST(AudioHostDevices, EmptyNamesTakeTheDefaultsAndUnknownNamesFail) {
  auto log = std::make_shared<FakeStreamLog>();
  AudioHost host(nullptr, std::make_unique<FakeBackend>(FakeBackend::Devices{}, log));
  EXPECT_EQ(host.getSampleRate(), -1);
  ASSERT_TRUE(host.openNewDev("", "", "", 512, -1, nullptr));
  EXPECT_EQ(host.getHostApiName(), "ALSA");
  EXPECT_EQ(host.getOutputDeviceName(), "default");
  EXPECT_TRUE(log->hadInput);
  EXPECT_EQ(log->started, 1);
  LogCapture capture;
  EXPECT_FALSE(host.openNewDev("ALSA", "nothing", "", 512, -1, nullptr));
  EXPECT_EQ(host.getDeviceOutputCount(), 0);
  EXPECT_FALSE(host.isStreamOpen());
  EXPECT_TRUE(capture.has("M Unloading previous audio driver"));
  EXPECT_TRUE(capture.has("M --Opening ALSA device \"nothing\"--"));
  EXPECT_FALSE(capture.has("E Error: Audio device not started"));  // no line for a name that matches nothing
}

TEST(AudioHostDevices, OpenFailureIsLoggedWithItsText) {
  FakeBackend::Devices d;
  d.failOpen = true;
  AudioHost host(nullptr, std::make_unique<FakeBackend>(d));
  LogCapture capture;
  EXPECT_FALSE(host.openNewDev("ALSA", "default", "default", 512, -1, nullptr));
  EXPECT_TRUE(capture.has("E A PortAudio error occured: Invalid sample rate"));
  EXPECT_TRUE(capture.has("E Error: Audio device not started"));
  EXPECT_FALSE(host.isStreamOpen());
}

// A PortAudio that does not start is the creator's to report: the host is not made, and
// a rebuild answers none (the old host is gone either way).
TEST(AudioHostDevices, APortAudioThatDoesNotStartIsTheCreatorsToReport) {
  struct FailingStart : FakeBackend {
    FailingStart() : FakeBackend(Devices{}) {}
    void initialize() override { throw pa::Error(-9999, "Unanticipated host error", -16, "Device or resource busy"); }
  };
  try {
    AudioHost host(nullptr, std::make_unique<FailingStart>());
    ADD_FAILURE() << "the host was made";
  } catch (const pa::Error& e) {
    EXPECT_EQ(e.code(), -9999);
    EXPECT_EQ(e.hostErrorCode(), -16);
    EXPECT_EQ(e.hostErrorText(), "Device or resource busy");
  }
  AudioHost::setBackendMaker([] { return std::make_unique<FakeBackend>(FakeBackend::Devices{}); });
  AudioHost* old = AudioHost::createCurrent(nullptr);
  ASSERT_EQ(AudioHost::current(), old);
  AudioHost::setBackendMaker([] { return std::unique_ptr<pa::Backend>(new FailingStart); });
  LogCapture capture;
  EXPECT_EQ(AudioHost::rebuildCurrent(), nullptr);
  AudioHost::setBackendMaker({});
  EXPECT_EQ(AudioHost::current(), nullptr);
  EXPECT_TRUE(capture.has("E A PortAudio error occured: Unanticipated host error"));
}

TEST(AudioHostDevices, SuspendedSurvivesAReopen) {
  auto log = std::make_shared<FakeStreamLog>();
  AudioHost host(nullptr, std::make_unique<FakeBackend>(FakeBackend::Devices{}, log));
  host.stop();
  ASSERT_TRUE(host.openNewDev("ALSA", "default", "default", 512, -1, nullptr));
  EXPECT_EQ(log->started, 0);
  host.start();
  EXPECT_EQ(log->started, 1);
  host.stop();
  EXPECT_EQ(log->stopped, 1);
  EXPECT_TRUE(host.unloadDriver());
  EXPECT_EQ(log->closed, 1);
}

TEST(AudioHostDevices, WasapiOpensOutputOnlyAndWdmKsAborts) {
  auto log = std::make_shared<FakeStreamLog>();
  AudioHost wasapi(nullptr, std::make_unique<FakeBackend>(devicesWith("Windows WASAPI", 13, 2), log));
  ASSERT_TRUE(wasapi.openNewDev("Windows WASAPI", "Card", "Card", 512, -1, nullptr));
  EXPECT_FALSE(log->hadInput);

  auto log2 = std::make_shared<FakeStreamLog>();
  AudioHost wdm(nullptr, std::make_unique<FakeBackend>(devicesWith("Windows WDM-KS", 11, 2), log2));
  ASSERT_TRUE(wdm.openNewDev("Windows WDM-KS", "Card", "Card", 512, -1, nullptr));
  EXPECT_TRUE(log2->hadInput);
  ASSERT_TRUE(wdm.openNewDev("Windows WDM-KS", "Card", "Card", 512, -1, nullptr));
  EXPECT_EQ(log2->aborted, 1);
  EXPECT_EQ(log2->stopped, 0);
}

TEST(AudioHostDevices, AsioTakesTheDriversRateBufferAndChannelNames) {
  auto log = std::make_shared<FakeStreamLog>();
  AudioHost host(nullptr, std::make_unique<FakeBackend>(devicesWith("ASIO", pa::kHostApiTypeAsio, 8, 4), log));
  ASSERT_TRUE(host.openNewDev("ASIO", "Card", "", 512, -1, nullptr));
  EXPECT_EQ(log->sampleRate, 96000.0);
  EXPECT_EQ(host.getBufferSize(), 256);
  EXPECT_EQ(host.getInputDeviceName(), "Card");  // one driver serves both directions
  EXPECT_EQ(log->outputChannels, 8);
  std::vector<std::string> names;
  host.getOutputChannelNames("ASIO", "Card", names);
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[0], "Out 0 - (1)");
  names.clear();
  host.getInputChannelNames("ASIO", "Card", names);
  EXPECT_EQ(names.back(), "In 3 - (4)");
  // With selectors the stream takes the ASIO record.
  int selectors[2] = {4, 5};
  ASSERT_TRUE(host.openNewDev("ASIO", "Card", "", 512, 2, selectors));
  EXPECT_EQ(log->outputChannels, 2);
  const auto* info = static_cast<const pa::AsioStreamInfo*>(log->outputHostInfo);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->size, 24u);
  EXPECT_EQ(info->hostApiType, 3);
  EXPECT_EQ(info->version, 1u);
  EXPECT_EQ(info->flags, 1u);
  EXPECT_EQ(info->channelSelectors, selectors);
  EXPECT_EQ(host.getRoutedChannelCount(), 2);
  EXPECT_TRUE(host.showAsioControlPanel("Card", nullptr));
}

TEST(AudioHostDevices, ListsOfApisDevicesAndChannels) {
  AudioHost host(nullptr, std::make_unique<FakeBackend>(devicesWith("JACK Audio Connection Kit", 12, 6, 0)));
  EXPECT_EQ(host.getHostApiName(1), "JACK Audio Connection Kit");
  EXPECT_EQ(host.getHostApiName(2), "");
  std::vector<std::string> names;
  host.getOutputDeviceNames(1, names);
  EXPECT_EQ(names, std::vector<std::string>{"Card"});
  names.clear();
  host.getInputDeviceNames(1, names);
  EXPECT_TRUE(names.empty());
  host.getOutputChannelNames("JACK Audio Connection Kit", "Card", names);
  EXPECT_EQ(names.back(), "Output 6");
  names.clear();
  host.getInputChannelNames("JACK Audio Connection Kit", "Card", names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(host.getOutputChannelCount("JACK Audio Connection Kit", "Card"), 6);
  EXPECT_EQ(host.getOutputChannelCount("ALSA", "Card"), 0);
}

// ---- routing

TEST(AudioHostRouting, DistinctRoutesCopyAndSharedRoutesSum) {
  auto log = std::make_shared<FakeStreamLog>();
  AudioHost host(nullptr, std::make_unique<FakeBackend>(devicesWith("ALSA2", 8, 4), log));
  ASSERT_TRUE(host.openNewDev("ALSA2", "Card", "", 64, -1, nullptr));
  ConstantDelegate delegate;
  host.setWorkThread(&delegate);
  auto out = runCallback(*log, 4, 64);
  EXPECT_FLOAT_EQ(out[0][10], 0.1f);
  EXPECT_FLOAT_EQ(out[1][10], 0.2f);
  EXPECT_EQ(out[2][10], 0.0f);  // cleared: no output routed there
  EXPECT_EQ(delegate.lastFrames(), 64);
  EXPECT_EQ(delegate.lastChannelCount(), 4);

  host.setOutputRoute(1, 0);
  EXPECT_FALSE(host.areRoutesDistinct());
  out = runCallback(*log, 4, 64);
  EXPECT_FLOAT_EQ(out[0][63], 0.1f + 0.2f);
  EXPECT_EQ(out[1][63], 0.0f);

  // An enabled output routed to a channel the device does not have is dropped.
  host.setOutputRoute(1, 1);
  host.setOutputEnabled(2, true);
  host.setOutputRoute(2, 9);
  EXPECT_TRUE(host.areRoutesDistinct());
  out = runCallback(*log, 4, 64);
  EXPECT_FLOAT_EQ(out[1][0], 0.2f);
  for (int c = 2; c < 4; ++c) EXPECT_EQ(out[c][0], 0.0f);
  host.setWorkThread(nullptr);
}

// The engine hears how many input channels the stream has and which outputs play; an
// output switched on while a block runs joins with the next block, so the routing never
// plays a buffer the engine left unwritten in that block.
TEST(AudioHostRouting, TheBlockCarriesTheInputCountAndOneReadingOfTheEnables) {
  struct Switching : TarnWorkThread {
    Switching() : TarnWorkThread(nullptr) {}
    bool run(float** outputs, float** inputs, int inputCount, int frames, int channels,
             OutputMask enabled) override {
      TarnWorkThread::run(outputs, inputs, inputCount, frames, channels, enabled);
      for (int i = 0; i < AudioHost::kOutputs; ++i) {
        if (enabled >> i & 1u) std::fill(outputs[i], outputs[i] + frames, 0.5f);
      }
      if (audio && switchOn >= 0) audio->setOutputEnabled(switchOn, true);
      return true;
    }
    AudioHost* audio = nullptr;
    int switchOn = -1;
  };
  auto log = std::make_shared<FakeStreamLog>();
  AudioHost host(nullptr, std::make_unique<FakeBackend>(devicesWith("ALSA2", 8, 4, 3), log));
  ASSERT_TRUE(host.openNewDev("ALSA2", "Card", "Card", 64, -1, nullptr));
  ASSERT_EQ(log->inputChannels, 3);
  Switching delegate;
  delegate.audio = &host;
  host.setWorkThread(&delegate);
  host.setOutputRoute(2, 2);
  std::fill(host.getOutputBuffers()[2], host.getOutputBuffers()[2] + AudioHost::kMaxFrames, 0.25f);  // stale

  std::vector<std::vector<float>> in(3, std::vector<float>(64, 0.0f));
  const float* inputs[3] = {in[0].data(), in[1].data(), in[2].data()};
  delegate.switchOn = 2;
  auto out = runCallback(*log, 4, 64, 7.0f, inputs);
  EXPECT_EQ(delegate.lastEnabledOutputs(), OutputMask{0x3});
  EXPECT_EQ(delegate.lastInputCount(), 3);
  EXPECT_EQ(out[0][10], 0.5f);
  EXPECT_EQ(out[2][10], 0.0f) << "switched on during the block: not played in it";
  delegate.switchOn = -1;
  out = runCallback(*log, 4, 64, 7.0f, inputs);
  EXPECT_EQ(delegate.lastEnabledOutputs(), OutputMask{0x7});
  EXPECT_EQ(out[2][10], 0.5f) << "played from the next block on";
  // A block without an input array has no input channels.
  runCallback(*log, 4, 64);
  EXPECT_EQ(delegate.lastInputCount(), 0);
  // An output-only stream has none either.
  ASSERT_TRUE(host.openNewDev("ALSA2", "Card", kNoInput, 64, -1, nullptr));
  ASSERT_FALSE(log->hadInput);
  runCallback(*log, 4, 64, 7.0f, inputs);
  EXPECT_EQ(delegate.lastInputCount(), 0);
  host.setWorkThread(nullptr);
}

TEST(AudioHostRouting, EveryDeviceChannelIsCleared) {
  auto log = std::make_shared<FakeStreamLog>();
  AudioHost host(nullptr, std::make_unique<FakeBackend>(devicesWith("ALSA2", 8, 40), log));
  ASSERT_TRUE(host.openNewDev("ALSA2", "Card", "", 64, -1, nullptr));
  EXPECT_EQ(host.getRoutedChannelCount(), 32);
  EXPECT_EQ(host.getDeviceOutputCount(), 40);
  for (bool withDelegate : {true, false}) {
    ConstantDelegate delegate;
    host.setWorkThread(withDelegate ? &delegate : nullptr);
    auto out = runCallback(*log, 40, 64);
    for (int c = 2; c < 40; ++c) ASSERT_EQ(out[c][5], 0.0f) << c;
  }
  host.setWorkThread(nullptr);
}

TEST(AudioHostRouting, DefaultsAndBounds) {
  AudioHost host(nullptr, std::make_unique<FakeBackend>(FakeBackend::Devices{}));
  EXPECT_TRUE(host.isOutputEnabled(0));
  EXPECT_TRUE(host.isOutputEnabled(1));
  EXPECT_FALSE(host.isOutputEnabled(2));
  EXPECT_FALSE(host.isOutputEnabled(32));
  EXPECT_EQ(host.getOutputRoute(3), 1);
  EXPECT_EQ(host.getOutputRoute(4), 0);
  EXPECT_EQ(host.getOutputRoute(40), 0);
  EXPECT_EQ(AudioHost::current(), &host);
}

// ---- a real stream

// The engine's process delegate, counting the blocks it ran (a word the test may read
// while the stream plays).
struct CountingWork : TarnWorkThread {
  using TarnWorkThread::TarnWorkThread;
  bool run(float** outputs, float** inputs, int inputCount, int frames, int channels,
           OutputMask enabled) override {
    const bool ok = TarnWorkThread::run(outputs, inputs, inputCount, frames, channels, enabled);
    blocks.fetch_add(1);
    return ok;
  }
  bool waitForBlocks(int n) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (blocks.load() < n && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return blocks.load() >= n;
  }
  std::atomic<int> blocks{0};
};

// The engine playing its clicks through the process-wide host (as in the program) on
// the device "system" of a JACK server of the test's own.
struct PlayingOnJack {
  JackDummyServer server{44100};
  EngineGlobals globals;
  tarnhost engine;
  CountingWork work{&engine};
  AudioHost* audio = nullptr;
  // The stream ends before the engine and the work thread it runs, also after a failure.
  ~PlayingOnJack() { AudioHost::destroyCurrent(); }

  ::testing::AssertionResult start(AudioHost::Listener* listener, int frames) {
    engine.setOnlyWhilePlaying(false);
    engine.setMetronomeOn(true);
    audio = madeSeeingJack(server, [&] { return AudioHost::createCurrent(listener); });
    if (!audio) {
      return ::testing::AssertionFailure() << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must "
                                              "be installed";
    }
    audio->setWorkThread(&work);
    if (!audio->openNewDev(kJack, "system", "system", frames, -1, nullptr)) {
      return ::testing::AssertionFailure() << "the device did not open";
    }
    return ::testing::AssertionSuccess();
  }
  bool plays(int blocks) { return work.waitForBlocks(work.blocks.load() + blocks); }
};

TEST(AudioHostStream, EngineRunsInsideARealJackStream) {
  JackDummyServer server(44100);
  EngineGlobals globals;
  RateListener listener;
  std::unique_ptr<AudioHost> audio = hostSeeingJack(server, &listener);
  ASSERT_TRUE(audio) << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
  ASSERT_TRUE(audio->openNewDev(kJack, "system", "system", 256, -1, nullptr));
  EXPECT_EQ(listener.rate, 44100.0);
  EXPECT_EQ(audio->getBufferSize(), 256);
  EXPECT_EQ(audio->getDeviceOutputCount(), 2);
  EXPECT_GT(audio->outputLatencyMs, 0.0);
  EXPECT_GE(audio->inputLatencyMs, 0.0);
  EXPECT_NEAR(audio->getBufferDurationMs(), 256 * 1000.0 / 44100.0, 1e-9);

  tarnhost engine;
  LoadedPlug plug(testsupport::programPath(VELMOR_TEST_GAIN2));
  engine.insertPlug(plug.effect(), 0);
  engine.setOnlyWhilePlaying(false);
  engine.setMetronomeOn(true);
  CountingWork work(&engine);
  float* firstOutput = audio->getOutputBuffers()[0];
  std::fill(firstOutput, firstOutput + AudioHost::kMaxFrames, 9.0f);
  audio->setWorkThread(&work);
  // The dummy driver is paced: wait for half a quarter note of blocks, with a generous limit.
  EXPECT_TRUE(work.waitForBlocks(50));
  // What the audio thread wrote is read once its stream has stopped.
  audio->setWorkThread(nullptr);
  audio->stop();
  EXPECT_GE(engine.getTimeInfo()->ppqPos, 0.5);
  EXPECT_EQ(work.lastFrames(), 256);
  EXPECT_EQ(work.lastChannelCount(), 2);
  // The engine wrote the outputs the callback routes (a click or the plug-in's silence).
  EXPECT_NE(firstOutput[0], 9.0f);
  EXPECT_NE(firstOutput[255], 9.0f);
  EXPECT_TRUE(audio->isSuspended());
  EXPECT_TRUE(audio->unloadDriver());
  engine.removePlug(0);
}

// The settings dialog replaces the whole audio host while the engine plays: each old
// stream must have ended before its host is gone (the sanitizer builds catch a callback
// on a deleted host), and the new host keeps the listener and the process delegate.
TEST(AudioHostStream, rebuildingWhileAudioRunsEndsTheOldStreamFirstAndKeepsTheDelegate) {
  RateListener listener;
  PlayingOnJack jack;
  ASSERT_TRUE(jack.start(&listener, 64));
  CountingWork& work = jack.work;
  auto plays = [&] { return jack.plays(8); };
  ASSERT_TRUE(plays());
  for (int round = 0; round < 8; ++round) {
    AudioHost* old = AudioHost::current();
    AudioHost* fresh = madeSeeingJack(jack.server, [] { return AudioHost::rebuildCurrent(); });
    ASSERT_NE(fresh, nullptr) << "no rebuilt host saw the JACK server, round " << round;
    ASSERT_EQ(AudioHost::current(), fresh);
    EXPECT_EQ(fresh->getListener(), &listener);
    EXPECT_EQ(fresh->getWorkThread(), &work);
    EXPECT_FALSE(fresh->isStreamOpen()) << "a new host opens nothing by itself";
    (void)old;
    ASSERT_TRUE(fresh->openNewDev(kJack, "system", "system", round % 2 ? 64 : 128, -1, nullptr)) << round;
    EXPECT_TRUE(plays()) << "the engine plays on the new host, round " << round;
  }
  AudioHost::destroyCurrent();
  EXPECT_EQ(AudioHost::current(), nullptr);
  // Without any host a rebuild makes one for the listener it is given.
  AudioHost* made = AudioHost::rebuildCurrent(&listener);
  EXPECT_EQ(made->getListener(), &listener);
  EXPECT_EQ(made->getWorkThread(), nullptr);
  AudioHost::destroyCurrent();
  EXPECT_EQ(AudioHost::current(), nullptr);
}

// A JACK server runs at one rate: the stream opens at it, whichever it is, and the engine
// told of it (as the frame tells it) advances its transport by the frames at that rate.
TEST(AudioHostStream, OpensAtTheRateTheServerRuns) {
  for (const int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    JackDummyServer server(rate);
    EngineGlobals globals;
    tarnhost engine;
    struct EngineListener : RateListener {
      void sampleRateChanged(double r) override {
        RateListener::sampleRateChanged(r);
        setCurrentSampleRate(static_cast<float>(r));
        engine->setSampleRate(r);
      }
      tarnhost* engine = nullptr;
    } listener;
    listener.engine = &engine;
    std::unique_ptr<AudioHost> audio = hostSeeingJack(server, &listener);
    ASSERT_TRUE(audio) << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
    LogCapture capture;
    ASSERT_TRUE(audio->openNewDev(kJack, "system", "system", 256, -1, nullptr));
    EXPECT_TRUE(capture.has("M Success: Audio device started"));
    EXPECT_EQ(listener.rate, rate);
    EXPECT_EQ(audio->getSampleRate(), rate);
    EXPECT_DOUBLE_EQ(audio->getBufferDurationMs(), 256 * 1000.0 / rate);

    engine.setOnlyWhilePlaying(false);
    engine.setMetronomeOn(true);
    CountingWork work(&engine);
    audio->setWorkThread(&work);
    EXPECT_TRUE(work.waitForBlocks(20));
    audio->setWorkThread(nullptr);
    audio->stop();
    EXPECT_EQ(engine.getTimeInfo()->sampleRate, rate);
    EXPECT_EQ(work.lastFrames(), 256);
    EXPECT_EQ(work.lastInputCount(), 2);
    // 120 bpm: a block of 256 frames is 256 * 2 / rate quarter notes.
    EXPECT_NEAR(engine.getTimeInfo()->ppqPos, work.blocks.load() * 512.0 / rate, 1e-9);
    EXPECT_TRUE(audio->unloadDriver());
  }
}

// ---- ending the stream

// A stop that never returns (a device whose thread is gone) holds the caller only for
// its deadlines: the stream is aborted, and a stream with a call into it still running
// (the abort, or a stop the abort did not end) is left behind, never closed, with
// PortAudio never terminated under the call.
TEST(AudioHostEnding, aStopThatNeverReturnsDoesNotHoldTheCaller) {
  struct Case {
    const char* what;
    bool abortHangs;
    bool abortEndsStop;
    bool suspend;  // stop (the stream stays open) instead of unloading the driver
  };
  for (const Case& c : {Case{"unload: the abort ends the stop", false, true, false},
                        Case{"unload: the abort returns, the stop hangs on", false, false, false},
                        Case{"unload: both hang", true, false, false},
                        Case{"stop: the abort ends the stop", false, true, true},
                        Case{"stop: both hang", true, false, true}}) {
    SCOPED_TRACE(c.what);
    const bool leftBehind = c.abortHangs || !c.abortEndsStop;
    auto log = std::make_shared<FakeStreamLog>();
    log->stopHangs = true;
    log->abortHangs = c.abortHangs;
    log->abortEndsStop = c.abortEndsStop;
    const std::shared_ptr<Gate> gate = log->gate;
    LogCapture capture;
    {
      AudioHost host(nullptr, std::make_unique<FakeBackend>(FakeBackend::Devices{}, log));
      ASSERT_TRUE(host.openNewDev("ALSA", "default", "default", 256, -1, nullptr));
      EXPECT_TRUE(returnsWhileTheStopHangs(
          [&] {
            if (c.suspend) {
              host.stop();
            } else {
              host.unloadDriver();
            }
          },
          *gate))
          << "the caller waited for the stop";
      EXPECT_EQ(log->stopped.load(), 1);
      EXPECT_EQ(log->aborted.load(), 1);
      EXPECT_TRUE(capture.has("E The audio stream did not stop in time: aborting it"));
      EXPECT_EQ(capture.has("E The audio stream did not end: it is left behind"), leftBehind);
      EXPECT_EQ(host.hasAbandonedStream(), leftBehind);
      EXPECT_EQ(host.isStreamOpen(), c.suspend && !leftBehind);
      EXPECT_EQ(host.isSuspended(), c.suspend);
    }
    EXPECT_EQ(log->closed, leftBehind ? 0 : 1);
    EXPECT_EQ(log->terminated, leftBehind ? 0 : 1);
    gate->open();  // the calls left behind return
  }
}

// The device goes (a server that ends): the listener hears of it once, on the thread
// that noticed; the stream does not start again by itself, and the next open starts
// PortAudio afresh, which lists the devices as they are now.
TEST(AudioHostEnding, aLostDeviceIsToldOnceAndTheNextOpenStartsPortAudioAgain) {
  auto log = std::make_shared<FakeStreamLog>();
  auto made = std::make_unique<FakeBackend>(FakeBackend::Devices{}, log);
  FakeBackend* backend = made.get();
  StopListener listener;
  AudioHost host(&listener, std::move(made));
  ASSERT_TRUE(host.openNewDev("ALSA", "default", "default", 256, -1, nullptr));
  EXPECT_FALSE(host.isDeviceLost());
  std::thread([backend] {
    backend->loseDevice();
    backend->loseDevice();
  }).join();
  EXPECT_EQ(listener.stops.load(), 1);
  EXPECT_TRUE(host.isDeviceLost());
  host.stop();
  host.start();
  EXPECT_EQ(log->started.load(), 1) << "a lost device is not started again";
  EXPECT_EQ(log->initialized, 1);
  LogCapture capture;
  ASSERT_TRUE(host.openNewDev("ALSA", "default", "default", 256, -1, nullptr));
  EXPECT_TRUE(capture.has("M AudioHost: Starting PortAudio again"));
  EXPECT_EQ(log->terminated, 1);
  EXPECT_EQ(log->initialized, 2);
  EXPECT_EQ(log->started.load(), 2);
  EXPECT_FALSE(host.isDeviceLost());
  std::thread([backend] { backend->loseDevice(); }).join();
  EXPECT_EQ(listener.stops.load(), 2) << "a second loss is told again";
}

// ---- a server that goes away

// jackd ends while the engine plays: the host hears of it, its stream ends at once
// (PortAudio alone waits ten minutes for a process thread that is gone), and once the
// server is back the same host opens the device again and the engine plays.
TEST(AudioHostStream, aServerThatEndsWhilePlayingIsHeardAndItsDevicePlaysAgainWhenItIsBack) {
  StopListener listener;
  PlayingOnJack jack;
  ASSERT_TRUE(jack.start(&listener, 256));
  AudioHost* audio = jack.audio;
  ASSERT_TRUE(jack.plays(20));

  jack.server.stop();
  ASSERT_TRUE(listener.waitForStops(1)) << "the end of the server was not heard";
  EXPECT_TRUE(audio->isDeviceLost());
  auto unloaded = std::async(std::launch::async, [audio] { audio->unloadDriver(); });
  ASSERT_EQ(unloaded.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "unloading hangs";
  EXPECT_FALSE(audio->hasAbandonedStream()) << "PortAudio's waiting was not ended";

  jack.server.start();
  ASSERT_TRUE(jack.server.waitUntilServing());
  ASSERT_TRUE(audio->openNewDev(kJack, "system", "system", 256, -1, nullptr)) << "PortAudio sees the server again";
  EXPECT_TRUE(jack.plays(20)) << "the engine plays again";
  EXPECT_EQ(listener.stops.load(), 1);
  audio->setWorkThread(nullptr);
  AudioHost::destroyCurrent();
}

// The server ends and comes back while no stream is open; ending the host then
// terminates PortAudio (whose own clean-up asserted on the lost client) and a new host
// sees the server again.
TEST(AudioHostStream, endingAfterTheServerCameBackWithNoStreamOpenIsClean) {
  JackDummyServer server(44100);
  ASSERT_TRUE(madeSeeingJack(server, [] { return AudioHost::createCurrent(nullptr); }))
      << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
  server.stop();
  // PortAudio's client hears of the end on a thread of its own.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pa::jack::serverLost() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(pa::jack::serverLost());
  server.start();
  ASSERT_TRUE(server.waitUntilServing());
  AudioHost::destroyCurrent();
  EXPECT_FALSE(pa::jack::serverLost());
  std::unique_ptr<AudioHost> again = hostSeeingJack(server, nullptr);
  ASSERT_TRUE(again) << "PortAudio does not see the server that came back";
  EXPECT_TRUE(again->openNewDev(kJack, "system", "system", 256, -1, nullptr));
}

// The server ends while no stream is open and the device is asked for before the server
// is back: that open fails, and the next one, once the server serves again, starts
// PortAudio again and plays.
TEST(AudioHostStream, anOpenWhileTheServerIsAwayFailsAndTheNextOneOnceItIsBackPlays) {
  StopListener listener;
  PlayingOnJack jack;
  ASSERT_TRUE(madeSeeingJack(jack.server, [&] { return AudioHost::createCurrent(&listener); }))
      << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
  AudioHost* audio = AudioHost::current();
  audio->setWorkThread(&jack.work);
  jack.server.stop();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pa::jack::serverLost() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(pa::jack::serverLost());
  EXPECT_FALSE(audio->openNewDev(kJack, "system", "system", 256, -1, nullptr)) << "no server, no device";
  jack.server.start();
  ASSERT_TRUE(jack.server.waitUntilServing());
  ASSERT_TRUE(audio->openNewDev(kJack, "system", "system", 256, -1, nullptr)) << "PortAudio sees the server again";
  EXPECT_TRUE(jack.plays(20));
  audio->setWorkThread(nullptr);
}

// The program's client bears its name, and its ports keep their names and every
// connection made to them (the user's too) when the stream is opened again with another
// buffer size.
TEST(AudioHostStream, thePortsKeepTheProgramsNameTheirNamesAndTheirConnectionsAcrossAReopen) {
  JackDummyServer server(44100);
  AudioHost::setClientName("VelmorTest");
  AudioHost* audio = madeSeeingJack(server, [] { return AudioHost::createCurrent(nullptr); });
  ASSERT_TRUE(audio) << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
  ASSERT_TRUE(audio->openNewDev(kJack, "system", "system", 256, -1, nullptr));
  using Names = std::vector<std::string>;
  EXPECT_TRUE(jackConnectionsBecome("VelmorTest:out_0", Names{"system:playback_1"})) << jackToolOutput("jack_lsp -c");
  // The user's own: an output to a second device channel, an input from another.
  ASSERT_EQ(JackTool({"jack_connect", "VelmorTest:out_0", "system:playback_2"}).wait(), 0);
  ASSERT_EQ(JackTool({"jack_connect", "system:capture_2", "VelmorTest:in_0"}).wait(), 0);
  const std::pair<const char*, Names> made[] = {{"VelmorTest:out_0", {"system:playback_1", "system:playback_2"}},
                                                {"VelmorTest:out_1", {"system:playback_2"}},
                                                {"VelmorTest:in_0", {"system:capture_1", "system:capture_2"}},
                                                {"VelmorTest:in_1", {"system:capture_2"}}};
  for (int frames : {256, 512, 128}) {
    SCOPED_TRACE(frames);
    if (frames != 256) {
      ASSERT_TRUE(audio->openNewDev(kJack, "system", "system", frames, -1, nullptr));
    }
    for (const auto& [port, others] : made) {
      EXPECT_TRUE(jackConnectionsBecome(port, others)) << port << "\n" << jackToolOutput("jack_lsp -c");
    }
  }
  AudioHost::destroyCurrent();
  AudioHost::setClientName("");
}

}  // namespace
