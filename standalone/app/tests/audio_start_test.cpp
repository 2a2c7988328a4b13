// The frame's audio start-up and exit on a real PortAudio stream (JACK's dummy driver)
// with the real plug-in: the stored device, buffer size, inputs and routing; the first
// run and the device errors; a device that stops by itself; the audio host the settings
// dialog replaces; the preferences written at exit; and the device callback's output
// measured through the engine and the plug-in in the rack.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <numeric>
#include <thread>
#include <vector>

#include "shell/support/registry.h"
#include "standalone/app/tests/rack_fixture.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/audio_host.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/engine/tests/fake_backend.h"
#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/engine/tests/jack_tools.h"
#include "standalone/engine/wave_reader.h"
#include "standalone/host/audio_channel_page.h"
#include "standalone/host/audio_device_page.h"
#include "standalone/host/audio_settings_dialog.h"
#include "tests/support/program_path.h"

namespace {

constexpr const char* kPrefsKey = "SOFTWARE/Harbeck/Velmor/Host64";

// A choice's entry picked as a user picks it (the choice's event follows).
void choose(wxChoice* choice, const std::string& text) {
  const int at = choice->FindString(wxString::FromUTF8(text), true);
  ASSERT_NE(at, wxNOT_FOUND) << text << " is listed";
  choice->SetSelection(at);
  wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
  e.SetEventObject(choice);
  e.SetInt(at);
  choice->GetEventHandler()->ProcessEvent(e);
}

void press(wxButton* button) {
  wxCommandEvent e(wxEVT_BUTTON, button->GetId());
  e.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(e);
}

// The index of the plug-in's parameter of that name, -1 without one.
int parameterNamed(AEffect* plug, const std::string& wanted) {
  for (int i = 0; i < plug->numParams; ++i) {
    char name[64] = {};
    plug->dispatcher(plug, effGetParamName, i, 0, name, 0.0f);
    if (wanted == name) return i;
  }
  return -1;
}

class AudioStart : public apptest::RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    if (IsSkipped()) return;
    recordPlugFolder(testsupport::programPath(VELMOR_PLUG_FOLDER));
  }
  // A JACK dummy server for the test; it outlives the frame (a stream whose server
  // went away cannot be stopped).
  bool useJack(int rate = 44100) {
    jack = std::make_unique<enginetest::JackDummyServer>(rate);
    if (!enginetest::hostSeeingJack(*jack, nullptr)) return false;
    writePref("AudioAPI", enginetest::kJack);
    writePref("AudioOutDevice", "system");
    writePref("AudioInputDevice", "system");
    return true;
  }
  void TearDown() override {
    RackTest::TearDown();
    jack.reset();
  }
  std::unique_ptr<enginetest::JackDummyServer> jack;
  bool prefExists(const std::string& name) { return readRegistryString(1, name.c_str(), kPrefsKey).has_value(); }
};

TEST_F(AudioStart, aFirstRunShowsTheInformationBoxAndOpensTheAudioSettingsWithoutAnyDeviceError) {
  writePref("BufferSize", "");
  ASSERT_TRUE(startFrame());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Important Information");
  EXPECT_EQ(boxes[0].icon, host::BoxIcon::Exclamation);
  EXPECT_EQ(boxes[0].text.rfind("This seems to be the first time that you use Velmor standalone. ", 0), 0u)
      << boxes[0].text;
  EXPECT_EQ(frame->audioSettingsOpened, 1);
}

// A first run on a machine whose only device is a JACK server at 48 kHz (PortAudio's
// default device then, as on the test machines): the default device opens at the
// server's rate, and OK in the audio settings without an edit leaves it playing.
TEST_F(AudioStart, aFirstRunOnA48kHzServerOpensTheDefaultDeviceAndOkKeepsItPlaying) {
  jack = std::make_unique<enginetest::JackDummyServer>(48000);
  ASSERT_TRUE(enginetest::hostSeeingJack(*jack, nullptr)) << "jackd (package jackd2) must be installed";
  for (const char* name : {"BufferSize", "AudioAPI", "AudioOutDevice", "AudioInputDevice"}) writePref(name, "");
  ASSERT_TRUE(startFrame());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Important Information") << "no device error on a first run";
  EXPECT_EQ(frame->audioSettingsOpened, 1);
  AudioHost* audio = frame->getAudioHost();
  if (audio->getHostApiName() != enginetest::kJack) {
    GTEST_SKIP() << "PortAudio's default device here is of " << audio->getHostApiName() << ", not JACK's";
  }
  EXPECT_TRUE(audio->isStreamOpen());
  EXPECT_EQ(audio->getSampleRate(), 48000);
  EXPECT_EQ(engine->getInputChannelLeft(), 0);
  EXPECT_EQ(engine->getInputChannelRight(), 1);
  {
    host::AudioSettingsDialog dialog(engine, frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                     wxDEFAULT_DIALOG_STYLE, 0);
    EXPECT_EQ(dialog.devicePage()->statusText(3), "Sample Rate: 48000 Hz");
    EXPECT_TRUE(dialog.inputPage()->getStereoCheck()->GetValue());
    EXPECT_FALSE(dialog.getApplyButton()->IsEnabled());
    dialog.applyAll();  // what OK does
  }
  EXPECT_TRUE(audio->isStreamOpen());
  frame->setMetronomeOn(true);
  ASSERT_TRUE(pumpUntil([&] { return engine->getTimeInfo()->ppqPos >= 0.5; }, 20.0)) << "it plays";
}

// A PortAudio that does not start: the program shows why, with what the host API said
// when it was the host API that failed, and ends.
TEST_F(AudioStart, aPortAudioThatCannotStartShowsTheErrorWithTheHostApisOwnAndEnds) {
  struct FailingStart : enginetest::FakeBackend {
    explicit FailingStart(pa::Error e) : FakeBackend(Devices{}), error(std::move(e)) {}
    void initialize() override { throw error; }
    pa::Error error;
  };
  const struct {
    pa::Error error;
    std::string text, logged;
  } cases[] = {
      {pa::Error(-9999, "Unanticipated host error", -16, "Device or resource busy"),
       "An error occurred in PortAudio initialization: Unanticipated host error\n\nHost API error: Device or "
       "resource busy",
       "Host API error: Device or resource busy"},
      {pa::Error(-9999, "Unanticipated host error", -16, ""),
       "An error occurred in PortAudio initialization: Unanticipated host error\n\nHost API error: -16",
       "Host API error: -16"},
      {pa::Error(-9996, "Invalid device", -16, "Device or resource busy"),
       "An error occurred in PortAudio initialization: Invalid device", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    log->lines.clear();
    AudioHost::setBackendMaker([&c] { return std::unique_ptr<pa::Backend>(new FailingStart(c.error)); });
    EXPECT_EQ(startFrame(), nullptr) << "the program goes on without PortAudio";
    AudioHost::setBackendMaker({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "Velmor Error");
    EXPECT_EQ(boxes[0].icon, host::BoxIcon::Error);
    EXPECT_TRUE(log->has(wxLOG_Message, "PortAudio initialization error: " + std::string(c.error.what())));
    if (!c.logged.empty()) {
      EXPECT_TRUE(log->has(wxLOG_Message, c.logged));
    }
    EXPECT_EQ(AudioHost::current(), nullptr);
    delete engine;
    engine = new tarnhost();
  }
}

TEST_F(AudioStart, aDeviceThatDoesNotOpenOffersTheSettingsOrContinuesWithoutAudio) {
  for (const host::BoxAnswer answer : {host::BoxAnswer::Ok, host::BoxAnswer::Cancel}) {
    boxes.clear();
    answers = {answer};
    ASSERT_TRUE(startFrame());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to open audio output device. Please check the Audio Device settings.");
    EXPECT_EQ(boxes[0].caption, "Audio Error");
    EXPECT_EQ(boxes[0].buttons, host::BoxButtons::OkCancel);
    EXPECT_EQ(boxes[0].okLabel, "Open Audio Device Settings");
    EXPECT_EQ(boxes[0].cancelLabel, "Continue Without Audio");
    EXPECT_EQ(frame->audioSettingsOpened, answer == host::BoxAnswer::Ok ? 1 : 0);
    // Without audio the routing is the default one.
    EXPECT_EQ(frame->getAudioHost()->getOutputRoute(0), 0);
    EXPECT_EQ(frame->getAudioHost()->getOutputRoute(1), 1);
    closeFrame();
    delete engine;
    engine = new tarnhost();
  }
}

TEST_F(AudioStart, theStoredDeviceOpensWithItsInputsAndRoutingAndTheExitWritesWhatWasUsed) {
  ASSERT_TRUE(useJack()) << "jackd (package jackd2) must be installed";
  writePref("BufferSize", "4096");  // outside 64..2048: 256 is used
  writePref("InputChannelL", "1");
  writePref("InputChannelR", "0");
  writePref("EffectRouting0", "2");
  writePref("EffectRouting1", "1");
  writePref("OutChannel_L3", "stale");
  ASSERT_TRUE(startFrame());
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  AudioHost* audio = frame->getAudioHost();
  EXPECT_TRUE(audio->isStreamOpen());
  EXPECT_EQ(audio->getBufferSize(), 256);
  EXPECT_EQ(engine->getInputChannelLeft(), 1);
  EXPECT_EQ(engine->getInputChannelRight(), 0);
  EXPECT_EQ(audio->getOutputRoute(0), 1);
  EXPECT_EQ(audio->getOutputRoute(1), 0);
  // The stream runs from the start-up-complete event on, through the engine (whose
  // transport moves while the metronome is on).
  frame->setMetronomeOn(true);
  ASSERT_TRUE(pumpUntil([&] { return engine->getTimeInfo()->ppqPos >= 0.5; }, 20.0))
      << "the device callback never ran the engine";
  EXPECT_FALSE(audio->isSuspended());

  closeFrame();
  EXPECT_EQ(readPref("AudioAPI"), enginetest::kJack);
  EXPECT_EQ(readPref("AudioOutDevice"), "system");
  EXPECT_EQ(readPref("AudioInputDevice"), "system");
  EXPECT_EQ(readPref("BufferSize"), "256");
  EXPECT_EQ(readPref("InputChannelL"), "1");
  EXPECT_EQ(readPref("InputChannelR"), "0");
  EXPECT_EQ(readPref("EffectRouting0"), "2");
  EXPECT_EQ(readPref("EffectRouting1"), "1");
  for (int i = 0; i < 32; ++i) {
    for (const char* side : {"OutChannel_L", "OutChannel_R"}) {
      const std::string name = side + std::to_string(i);
      EXPECT_TRUE(prefExists(name)) << name;
      EXPECT_EQ(readPref(name), "") << name;
    }
  }
}

// A device whose name is not ASCII, chosen in the audio settings in the C locale the
// program runs in, is opened, kept in the preferences at exit and opened again at the
// next start.
TEST_F(AudioStart, aDeviceNamedBeyondAsciiRoundTripsThroughTheSettingsAndThePreferences) {
  const std::string name = "Loa S\xc3\xb3ng \xe2\x80\x93 USB";
  enginetest::FakeBackend::Devices devices;
  devices.devices.push_back({name, 0, 2, 2, 0.005, 0.010, 44100.0});
  struct Restore {
    std::string locale = std::setlocale(LC_ALL, nullptr);
    ~Restore() {
      std::setlocale(LC_ALL, locale.c_str());
      AudioHost::setBackendMaker({});
    }
  } restore;
  AudioHost::setBackendMaker([devices] { return std::unique_ptr<pa::Backend>(new enginetest::FakeBackend(devices)); });
  std::setlocale(LC_ALL, "C");
  writePref("AudioAPI", "ALSA");
  writePref("AudioOutDevice", "default");
  writePref("AudioInputDevice", "default");
  ASSERT_TRUE(startFrame());
  ASSERT_EQ(frame->getAudioHost()->getOutputDeviceName(), "default");
  {
    host::AudioSettingsDialog dialog(engine, frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                     wxDEFAULT_DIALOG_STYLE, 0);
    for (wxChoice* choice :
         {dialog.devicePage()->getInputDeviceChoice(), dialog.devicePage()->getOutputDeviceChoice()}) {
      choose(choice, name);
    }
    EXPECT_EQ(dialog.inputPage()->getLeftChoice()->GetCount(), 2u) << "the input page lists the device's channels";
    dialog.applyAll();
  }
  EXPECT_EQ(frame->getAudioHost()->getOutputDeviceName(), name);
  EXPECT_EQ(frame->getAudioHost()->getInputDeviceName(), name);
  closeFrame();
  EXPECT_EQ(readPref("AudioOutDevice"), name);
  EXPECT_EQ(readPref("AudioInputDevice"), name);

  delete engine;
  engine = new tarnhost();
  boxes.clear();
  ASSERT_TRUE(startFrame());
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  EXPECT_EQ(frame->getAudioHost()->getOutputDeviceName(), name) << "opened again at the next start";
  EXPECT_TRUE(frame->getAudioHost()->isStreamOpen());
}

// The settings dialog replaces the process-wide audio host for an ASIO device (Apply,
// then Reset Device): the frame keeps using the host that is current, never the one
// replaced (the sanitizer build catches a use after its end), and its exit stores the
// ASIO device.
TEST_F(AudioStart, anAsioDeviceAppliedAndResetIsTheFramesDeviceUntilTheExitStoresIt) {
  enginetest::FakeBackend::Devices devices;
  devices.apis.push_back({pa::kAsioHostApiName, pa::kHostApiTypeAsio});
  devices.devices.push_back({"Fake ASIO", 1, 2, 4, 0.005, 0.010, 48000.0});
  struct Restore {
    ~Restore() { AudioHost::setBackendMaker({}); }
  } restore;
  AudioHost::setBackendMaker([devices] { return std::unique_ptr<pa::Backend>(new enginetest::FakeBackend(devices)); });
  writePref("AudioAPI", "ALSA");
  writePref("AudioOutDevice", "default");
  writePref("AudioInputDevice", "default");
  ASSERT_TRUE(startFrame());
  AudioHost* first = frame->getAudioHost();
  ASSERT_TRUE(first && first->isStreamOpen());
  {
    host::AudioSettingsDialog dialog(engine, frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                     wxDEFAULT_DIALOG_STYLE, 0);
    choose(dialog.devicePage()->getDeviceTypeChoice(), pa::kAsioHostApiName);
    choose(dialog.devicePage()->getOutputDeviceChoice(), "Fake ASIO");
    dialog.applyAll();
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_EQ(frame->getAudioHost(), AudioHost::current());
    EXPECT_EQ(AudioHost::current()->getOutputDeviceName(), "Fake ASIO");
    press(dialog.devicePage()->getResetButton());
  }
  AudioHost* audio = frame->getAudioHost();
  ASSERT_EQ(audio, AudioHost::current());
  EXPECT_TRUE(audio->isStreamOpen()) << "Reset Device opened the device again";
  EXPECT_EQ(audio->getListener(), frame);
  EXPECT_EQ(audio->getOutputDeviceName(), "Fake ASIO");
  closeFrame();
  EXPECT_EQ(AudioHost::current(), nullptr) << "the exit ended the host";
  EXPECT_EQ(readPref("AudioAPI"), pa::kAsioHostApiName);
  EXPECT_EQ(readPref("AudioOutDevice"), "Fake ASIO");
  EXPECT_EQ(readPref("AudioInputDevice"), "Fake ASIO");
}

// The device stops by itself (its server ended), as PortAudio tells it on a thread of
// its own: the user interface says so once, in the program's audio error box, the
// stream ends, and the settings open when the user asks for them.
TEST_F(AudioStart, aDeviceThatStopsIsToldOnceAndOffersTheSettings) {
  auto log = std::make_shared<enginetest::FakeStreamLog>();
  enginetest::FakeBackend* backend = nullptr;
  struct Restore {
    ~Restore() { AudioHost::setBackendMaker({}); }
  } restore;
  AudioHost::setBackendMaker([&backend, log] {
    auto made = std::make_unique<enginetest::FakeBackend>(enginetest::FakeBackend::Devices{}, log);
    backend = made.get();
    return std::unique_ptr<pa::Backend>(std::move(made));
  });
  writePref("AudioAPI", "ALSA");
  writePref("AudioOutDevice", "default");
  writePref("AudioInputDevice", "default");
  ASSERT_TRUE(startFrame());
  ASSERT_TRUE(pumpUntil([this] { return frame->isReady(); }));
  AudioHost* audio = frame->getAudioHost();
  ASSERT_TRUE(audio->isStreamOpen());
  answers = {host::BoxAnswer::Ok};
  std::thread([backend] {
    backend->loseDevice();
    backend->loseDevice();
  }).join();
  ASSERT_TRUE(pumpUntil([this] { return !boxes.empty(); })) << "nobody was told";
  pumpFor(200);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The audio device stopped. Please check the Audio Device settings.");
  EXPECT_EQ(boxes[0].caption, "Audio Error");
  EXPECT_EQ(boxes[0].buttons, host::BoxButtons::OkCancel);
  EXPECT_EQ(boxes[0].icon, host::BoxIcon::Error);
  EXPECT_EQ(boxes[0].okLabel, "Open Audio Device Settings");
  EXPECT_EQ(boxes[0].cancelLabel, "Continue Without Audio");
  EXPECT_EQ(frame->audioSettingsOpened, 1);
  EXPECT_TRUE(this->log->has(wxLOG_Message, "The audio device stopped"));
  EXPECT_FALSE(audio->isStreamOpen()) << "the stream ended";
  EXPECT_EQ(log->closed, 1);
  // The settings' Apply opens the device again.
  ASSERT_TRUE(audio->openNewDev("ALSA", "default", "default", 256, -1, nullptr));
  EXPECT_FALSE(audio->isDeviceLost());
  closeFrame();
  EXPECT_EQ(readPref("AudioOutDevice"), "default");
}

TEST_F(AudioStart, aRoutingValueBeyondTheDevicesOutputsFallsBackToTheFirstTwo) {
  ASSERT_TRUE(useJack()) << "jackd (package jackd2) must be installed";
  writePref("EffectRouting0", "2");
  writePref("EffectRouting1", "3");  // the dummy device has two outputs
  writePref("InputChannelL", "2");   // and two inputs
  writePref("InputChannelR", "0");
  ASSERT_TRUE(startFrame());
  EXPECT_EQ(frame->getAudioHost()->getOutputRoute(0), 0);
  EXPECT_EQ(frame->getAudioHost()->getOutputRoute(1), 1);
  EXPECT_EQ(engine->getInputChannelLeft(), 0);
  EXPECT_EQ(engine->getInputChannelRight(), 1) << "the stereo device's first two inputs";
}

// Without a stored pair that the device has, a stereo input feeds the chain from its
// first two channels and a mono one from its only channel; the audio settings show the
// same pair while no device is open. A stored pair (mono on one channel too) is kept.
TEST_F(AudioStart, theInputPairDefaultsToAStereoDevicesFirstTwoChannels) {
  enginetest::FakeBackend::Devices devices;
  devices.devices = {{"stereo", 0, 2, 2, 0.005, 0.010, 44100.0}, {"mono", 0, 1, 2, 0.005, 0.010, 44100.0}};
  AudioHost::setBackendMaker([devices] { return std::unique_ptr<pa::Backend>(new enginetest::FakeBackend(devices)); });
  struct Restore {
    ~Restore() { AudioHost::setBackendMaker({}); }
  } restore;
  const struct {
    const char* api;
    const char* device;
    const char *left, *right;
    int expectLeft, expectRight;
  } cases[] = {
      {"ALSA", "stereo", "", "", 0, 1},   {"ALSA", "mono", "", "", 0, 0},
      {"ALSA", "stereo", "1", "1", 1, 1}, {"ALSA", "stereo", "0", "0", 0, 0},
      {"ALSA", "stereo", "3", "0", 0, 1}, {"ALSA", "stereo", "1", "", 0, 1},
      {"none", "stereo", "", "", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.api << " " << c.device << " stored '" << c.left << "' '" << c.right << "'");
    writePref("AudioAPI", c.api);
    writePref("AudioOutDevice", c.device);
    writePref("AudioInputDevice", c.device);
    writePref("InputChannelL", c.left);
    writePref("InputChannelR", c.right);
    boxes.clear();
    answers = {host::BoxAnswer::Cancel};
    ASSERT_TRUE(startFrame());
    EXPECT_EQ(frame->getAudioHost()->isStreamOpen(), std::string(c.api) == "ALSA");
    EXPECT_EQ(engine->getInputChannelLeft(), c.expectLeft);
    EXPECT_EQ(engine->getInputChannelRight(), c.expectRight);
    closeFrame();
    delete engine;
    engine = new tarnhost();
  }
}

// The rack on JACK's dummy driver at the server's rate, as a user plays through it: a
// 1 kHz tone from another JACK client into the program's inputs, recorded from JACK at
// the program's output beside the tone itself. The stream, the engine and the audio
// settings follow the server's rate; the tone comes through the real plug-in alike at
// every rate.
TEST_F(AudioStart, theRackPlaysAtTheRateTheServerRuns) {
  installFactoryPack();
  const std::string scratch = dir / "ports.txt";
  double firstGain = 0.0;
  for (const int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(useJack(rate)) << "jackd (package jackd2) must be installed";
    writePref("BufferSize", "256");
    boxes.clear();
    ASSERT_TRUE(startFrame());
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    AudioHost* audio = frame->getAudioHost();
    ASSERT_TRUE(audio->isStreamOpen());
    EXPECT_EQ(audio->getSampleRate(), rate);
    EXPECT_EQ(engine->getTimeInfo()->sampleRate, rate);
    EXPECT_DOUBLE_EQ(audio->getBufferDurationMs(), 256 * 1000.0 / rate);
    {
      host::AudioSettingsDialog dialog(engine, frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                       wxDEFAULT_DIALOG_STYLE, 0);
      EXPECT_EQ(dialog.devicePage()->statusText(3), "Sample Rate: " + std::to_string(rate) + " Hz");
    }
    ASSERT_TRUE(pumpUntil([&] { return frame->isReady() && !audio->isSuspended(); }));

    // A tone 0.9 s of every second at a quarter of full scale into both inputs.
    enginetest::JackTool tone(
        {"jack_metro", "-n", "velmortone", "-b", "60", "-f", "1000", "-A", "0.25", "-D", "900"});
    const std::string source = enginetest::waitForJackPort(":60_bpm", {}, scratch);
    ASSERT_FALSE(source.empty()) << "jack_metro gave no port";
    const std::vector<std::string> others = {"system", "velmortone"};
    const std::string in1 = enginetest::waitForJackPort(":in_0", others, scratch);
    const std::string in2 = enginetest::waitForJackPort(":in_1", others, scratch);
    const std::string out1 = enginetest::waitForJackPort(":out_0", others, scratch);
    ASSERT_FALSE(in1.empty() || in2.empty() || out1.empty()) << "the program's ports among:\n" << [&] {
      std::string all;
      for (const std::string& p : enginetest::jackPorts(scratch)) all += p + "\n";
      return all;
    }();
    for (const std::string& in : {in1, in2}) EXPECT_EQ(enginetest::JackTool({"jack_connect", source, in}).wait(), 0);
    // The plug-in's output control turned down, so the recording shows the rack at work.
    AEffect* plug = frame->getSlot(0)->effect;
    const int control = parameterNamed(plug, "Output");
    ASSERT_GE(control, 0) << "the plug-in names its output control";
    plug->setParameter(plug, control, 0.25f * plug->getParameter(plug, control));
    pumpFor(1000);  // the plug-in settles on the tone
    const std::string recording = dir / ("rack-" + std::to_string(rate) + ".wav");
    ASSERT_EQ(enginetest::JackTool({"jack_rec", "-f", recording, "-d", "2", "-b", "32", out1, source}).wait(), 0);

    std::unique_ptr<Farray> input;
    std::unique_ptr<Farray> output = loadWaveFile(recording, &input, 0, 0);
    ASSERT_TRUE(output && input) << recording;
    EXPECT_EQ(output->sampleRate, rate) << "recorded at the server's rate";
    ASSERT_GE(output->count, static_cast<uint32_t>(rate));
    auto energy = [](const Farray& a, uint32_t from, uint32_t to) {
      double sum = 0.0;
      for (uint32_t i = from; i < to; ++i) sum += static_cast<double>(a.samples[i]) * a.samples[i];
      return sum;
    };
    // Quarter-second windows, each with the lag (the program's buffers, up to 1024 frames)
    // at which the output follows the tone best: their correlation and the output's level
    // against the tone's. The best correlation and the median level, so that late blocks
    // of a loaded machine (a 64-frame period at 96 kHz is 0.7 ms) cost windows, not the
    // figures.
    const uint32_t window = static_cast<uint32_t>(rate / 4);
    constexpr uint32_t kMaxLag = 1024;
    std::vector<double> correlations, gains;
    for (uint32_t from = 0; from + window + kMaxLag <= output->count; from += window) {
      const double inEnergy = energy(*input, from, from + window);
      double best = -1.0, bestGain = 0.0;
      for (uint32_t lag = 0; lag <= kMaxLag; ++lag) {
        double cross = 0.0;
        for (uint32_t i = from; i < from + window; ++i) {
          cross += static_cast<double>(input->samples[i]) * output->samples[i + lag];
        }
        const double outEnergy = std::max(energy(*output, from + lag, from + lag + window), 1e-30);
        const double rho = cross / std::sqrt(inEnergy * outEnergy);
        if (rho > best) best = rho, bestGain = 10.0 * std::log10(outEnergy / inEnergy);
      }
      correlations.push_back(best);
      gains.push_back(bestGain);
    }
    ASSERT_GE(correlations.size(), 4u);
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const double inDb = 10.0 * std::log10(energy(*input, 0, output->count) / output->count);
    const double rho = *std::max_element(correlations.begin(), correlations.end()), gain = median(gains);
    std::printf("%d Hz: tone %.2f dB, through the rack %.2f dB, correlation %.4f\n", rate, inDb, gain, rho);
    EXPECT_NEAR(inDb, 20.0 * std::log10(0.25 / std::sqrt(2.0)) + 10.0 * std::log10(0.9), 1.0) << "the tone";
    EXPECT_GT(rho, 0.99) << "the tone comes out of the rack";
    EXPECT_LT(gain, -6.0) << "through the plug-in's output control";
    // The rack passes the tone alike at every rate.
    if (rate == 44100) firstGain = gain;
    EXPECT_NEAR(gain, firstGain, 0.1);
    closeFrame();
    delete engine;
    engine = new tarnhost();
    jack.reset();
  }
}

// The device callback's output with a 1 kHz tone at its inputs, driven the way the
// stream drives it.
class CallbackOutput : public AudioStart {
 protected:
  static constexpr int kFrames = 256;
  static constexpr int kBlocks = 200;  // long enough for any fade of the plug-in to end
  // RMS in dB of the last block of both device outputs, after kBlocks blocks.
  std::pair<double, double> run(AudioHost* audio) {
    std::vector<float> in[2], out[2];
    for (auto& v : in) v.assign(kFrames, 0.0f);
    for (auto& v : out) v.assign(kFrames, 1.0f);
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    for (int b = 0; b < kBlocks; ++b) {
      for (int i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(b * kFrames + i) / 44100.0;
        in[0][static_cast<size_t>(i)] = in[1][static_cast<size_t>(i)] =
            static_cast<float>(0.25 * std::sin(2.0 * M_PI * 1000.0 * t));
      }
      audio->streamCallback(inputs, outputs, kFrames);
    }
    auto db = [](const std::vector<float>& v) {
      const double sum = std::inner_product(v.begin(), v.end(), v.begin(), 0.0);
      return sum <= 0.0 ? -400.0 : 10.0 * std::log10(sum / static_cast<double>(v.size()));
    };
    return {db(out[0]), db(out[1])};
  }
};

TEST_F(CallbackOutput, theRealPlugInInTheRackShapesTheDeviceOutputAndTheMasterSectionScalesIt) {
  ASSERT_TRUE(useJack()) << "jackd (package jackd2) must be installed";
  installFactoryPack();
  ASSERT_TRUE(startFrame());
  AudioHost* audio = frame->getAudioHost();
  ASSERT_TRUE(audio->isStreamOpen());
  // The test drives the callback itself from here on.
  audio->stop();
  engine->setInputChannels(0, 1);
  const double inputDb = 10.0 * std::log10(0.25 * 0.25 / 2.0);  // -15.05 dB

  const auto [left, right] = run(audio);
  std::printf("input %.2f dB, through the plug-in %.2f / %.2f dB\n", inputDb, left, right);
  EXPECT_TRUE(std::isfinite(left) && std::isfinite(right));
  EXPECT_GT(left, inputDb - 30.0) << "the chain's output reached the device";
  EXPECT_LT(left, inputDb + 30.0);
  EXPECT_NEAR(left, right, 0.01) << "the same tone on both sides";

  // The plug-in's own output control, turned down, turns the device's output down.
  AEffect* plug = frame->getSlot(0)->effect;
  const int output = parameterNamed(plug, "Output");
  ASSERT_GE(output, 0) << "the plug-in names its output control";
  const float unity = plug->getParameter(plug, output);
  plug->setParameter(plug, output, 0.25f * unity);
  const auto [quietLeft, quietRight] = run(audio);
  std::printf("output control %.3f -> %.3f: %.2f / %.2f dB\n", unity, 0.25f * unity, quietLeft, quietRight);
  EXPECT_LT(quietLeft, left - 3.0);
  EXPECT_LT(quietRight, right - 3.0);
  plug->setParameter(plug, output, unity);
  const auto [backLeft, backRight] = run(audio);
  EXPECT_NEAR(backLeft, left, 0.1);

  frame->setMasterVolume(0.5f);
  const auto [halfLeft, halfRight] = run(audio);
  EXPECT_NEAR(halfLeft - left, 20.0 * std::log10(0.5), 0.05);
  EXPECT_NEAR(halfRight - right, 20.0 * std::log10(0.5), 0.05);
  frame->setMasterVolume(1.0f);

  frame->setMute(true);
  const auto [mutedLeft, mutedRight] = run(audio);
  EXPECT_EQ(mutedLeft, -400.0);
  EXPECT_EQ(mutedRight, -400.0);
  frame->setMute(false);

  // A second instance after the first: the chain runs both in series.
  frame->addEffect(1);
  const auto [twoLeft, twoRight] = run(audio);
  std::printf("through two instances %.2f / %.2f dB\n", twoLeft, twoRight);
  EXPECT_TRUE(std::isfinite(twoLeft) && std::isfinite(twoRight));
  EXPECT_GT(twoLeft, inputDb - 40.0);
  // With the output muted the meter sees nothing; without, it sees the tone.
  engine->takePeakLeft();
  run(audio);
  EXPECT_GT(frame->getPeakLeft(), 0.0f);
}

}  // namespace

namespace {

using StartUp = apptest::RackTest;

// Project requests before the start-up-complete event wait for it; the last one wins.
TEST_F(StartUp, projectRequestsBeforeTheStartUpCompletesAreKeptUntilItDoes) {
  recordPlugFolder(loggingPlugFolder());
  frame = new apptest::TestFrame("Velmor", engine);
  frame->InitFrame();
  ASSERT_TRUE(frame->isUsable());
  engine->setFrame(frame);
  frame->setUpFirstEffect();
  EXPECT_FALSE(frame->getSlot(0)->window->IsShown()) << "effect 1's window waits for the start-up's end";
  const std::string missing = dir / "gone.vnmp";
  frame->openProject(dir / "first.vnmp");
  frame->activateAndOpen(missing);
  frame->activateAndOpen("");  // an empty hand-off keeps the request
  EXPECT_EQ(frame->getPendingProjectPath(), missing);
  EXPECT_FALSE(frame->isReady());
  ASSERT_TRUE(pumpUntil([this] { return frame->isReady(); }));
  EXPECT_EQ(frame->getPendingProjectPath(), "");
  // The project could not be opened: the rack and effect 1 show as for no project.
  EXPECT_TRUE(frame->IsShown());
  EXPECT_TRUE(frame->getSlot(0)->window->IsShown());
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Untitled - Velmor - Effect Rack");
  EXPECT_TRUE(log->has(wxLOG_Message, "Start-up complete"));
}

}  // namespace

namespace {

using Closing = apptest::RackTest;

TEST_F(Closing, cancellingTheSaveQuestionVetoesTheCloseAndDontSaveEndsWithThePreferencesWritten) {
  recordPlugFolder(loggingPlugFolder());
  ASSERT_TRUE(startFrame());
  boxes.clear();  // the fixture's device does not open
  frame->modified = true;
  answers = {host::BoxAnswer::Cancel};
  EXPECT_FALSE(frame->Close(false)) << "vetoed";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you want to save changes to \"Untitled\"?");
  EXPECT_EQ(boxes[0].noLabel, "Do&n't Save");
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->getSlotCount(), 1);
  EXPECT_NE(frame->getHost(), nullptr);
  writePref("BufferSize", "999");
  answers = {host::BoxAnswer::No};
  frame->Close(false);
  frame = nullptr;  // gone
  wxTheApp->ProcessIdle();
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(readPref("BufferSize"), "256") << "the exit wrote the audio preferences";
  EXPECT_FALSE(engine->getSlot(0) && engine->getSlot(0)->getEffect()) << "every instance left the engine";
}

}  // namespace
