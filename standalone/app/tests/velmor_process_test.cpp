// Velmor64 run as the real program on the X display with the real velmor.so: a first
// run, a normal run on JACK's dummy driver (its windows photographed), a run on a server
// at another rate recorded from JACK, a machine without the installer's record, a JACK
// server that ends while the program plays and comes back, and the connections a user
// makes to the program's ports.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "standalone/app/tests/rack_fixture.h"
#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/engine/tests/jack_tools.h"
#include "standalone/engine/wave_reader.h"
#include "standalone/host/host_globals.h"
#include "standalone/host/host_preferences.h"
#include "standalone/host/tests/process_harness.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_folder.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using hosttest::Desktop;
using hosttest::Exit;
using hosttest::fileText;
using hosttest::HostProcess;
using hosttest::waitForText;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

constexpr const char* kRackTitle = "Untitled - Velmor - Effect Rack";
constexpr const char* kEffectTitle = "Untitled - Velmor - [Effect 1] ";

// A launch's private home, with the program's preferences at hand.
class ProgramHome : public hosttest::ProgramHome {
 public:
  ProgramHome() {
    for (const char* d : {"config", "run", "docs", "state"}) ::mkdir((dir / d).c_str(), 0700);
  }
  // Reads or writes the program's preferences the way it does.
  template <typename F>
  auto withPrefs(F f) const {
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    const std::string oldKey = host::prefsKeyUtf8();
    host::prefsKeyUtf8() = "SOFTWARE/Harbeck/Velmor/Host64";
    host::HostPreferences prefs;
    auto result = f(prefs);
    host::prefsKeyUtf8() = oldKey;
    return result;
  }
};

// The JACK server's device as the stored audio device, with a buffer size (not a first run).
void storeJackDevice(host::HostPreferences& p, int bufferSize) {
  p.writeString("AudioAPI", enginetest::kJack);
  p.writeString("AudioOutDevice", "system");
  p.writeString("AudioInputDevice", "system");
  p.writeInt("BufferSize", bufferSize);
}

std::vector<std::string> titledWindows(Desktop& screen) {
  std::vector<std::string> t = screen.shownTitles();
  t.erase(std::remove(t.begin(), t.end(), std::string()), t.end());
  return t;
}

// The share of pixels of a screenshot (binary PPM) that are not black.
double litShare(const std::string& ppm) {
  const std::string bytes = fileText(ppm);
  int width = 0, height = 0, maxValue = 0, offset = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &offset) != 3 || width <= 0) return 0.0;
  const size_t start = static_cast<size_t>(offset) + 1, count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (bytes.size() < start + 3 * count) return 0.0;
  size_t lit = 0;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[start + 3 * i] || bytes[start + 3 * i + 1] || bytes[start + 3 * i + 2]) ++lit;
  }
  return static_cast<double>(lit) / static_cast<double>(count);
}

std::string shot(const char* name) {
  ::mkdir(testsupport::programPath(VELMOR_SHOTS).c_str(), 0755);
  return testsupport::programPath(VELMOR_SHOTS) + "/" + name + ".ppm";
}

// Photographs the window as `name` until more than half of it is drawn, at most `seconds`.
bool waitUntilLit(Desktop& screen, Window w, const char* name, int seconds = 60) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (screen.screenshot(w, shot(name)) && litShare(shot(name)) > 0.5) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen.ok()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  }
  Desktop screen;
  // The program finds the build's machine record itself.
  ScopedEnv machine{"XDG_CONFIG_DIRS", nullptr};
};

// The factory pack where the plug-in looks in this home.
void installFactoryPack(const ProgramHome& home) {
  std::string folder = home.dir.path();
  for (const char* part : {"/.local", "/share", "/Harbeck", "/Velmor", "/Presets"}) ::mkdir((folder += part).c_str(), 0755);
  testsupport::writeFileText(folder + "/Core.hrfs", testsupport::readFileText(testsupport::programPath(VELMOR_FACTORY_PACK)));
}

// A launch on the JACK server's device "system" with the factory pack installed.
void prepareJackRun(const ProgramHome& home, int bufferSize) {
  home.withPrefs([bufferSize](host::HostPreferences& p) {
    storeJackDevice(p, bufferSize);
    return 0;
  });
  installFactoryPack(home);
}

bool waitFor(const std::function<bool()>& done, int seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A key with Alt held, as a user opens a menu by its letter.
void altKey(Desktop& screen, unsigned long keysym) {
  Display* d = screen.display();
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  XTestFakeKeyEvent(d, alt, True, CurrentTime);
  XSync(d, False);
  screen.key(keysym);
  XTestFakeKeyEvent(d, alt, False, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// In Audio Setup on its device page: the next buffer size (the mouse wheel over its
// choice, the fourth on the right), then Apply (Alt+A). The dialog is photographed.
void applyTheNextBufferSize(Desktop& screen, Window settings, const char* shotName) {
  Display* d = screen.display();
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, settings, &a)) return;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, settings, DefaultRootWindow(d), a.width - 100, 158, &x, &y, &child);
  screen.wheel(x, y, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  screen.pointAt(settings);
  altKey(screen, XK_a);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  screen.screenshot(settings, shot(shotName));
}

// The number of times the file holds the text.
int countIn(const std::string& path, const std::string& text) {
  const std::string all = fileText(path);
  int n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

// The loudest sample on the program's outputs over `seconds`, recorded from JACK.
float recordedPeak(const ProgramHome& home, int seconds) {
  const std::string wav = home / "recorded.wav";
  std::remove(wav.c_str());
  if (enginetest::JackTool({"jack_rec", "-f", wav, "-d", std::to_string(seconds), "Velmor:out_0", "Velmor:out_1"})
          .wait() != 0) {
    return 0.0f;
  }
  std::unique_ptr<Farray> right;
  std::unique_ptr<Farray> left = loadWaveFile(wav, &right, 0, 32);
  float peak = 0.0f;
  for (const Farray* a : {left.get(), right.get()}) {
    for (uint32_t i = 0; a && i < a->count; ++i) peak = std::max(peak, std::fabs((*a)[i]));
  }
  return peak;
}

TEST_F(Program, withoutTheInstallersRecordOnlyTheDamagedInstallationBoxShowsAndTheProgramEnds) {
  ProgramHome home;
  auto env = home.env();
  ::mkdir((home / "empty-machine").c_str(), 0755);
  env["XDG_CONFIG_DIRS"] = home / "empty-machine";
  HostProcess app({"-log", home / "log.txt"}, env, home / "stderr.txt");
  const Window box = screen.waitForWindow("Velmor Error");
  ASSERT_NE(box, 0u) << fileText(home / "stderr.txt") << fileText(home / "log.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(screen.screenshot(box, shot("damaged-installation")));
  EXPECT_EQ(titledWindows(screen), std::vector<std::string>{"Velmor Error"});
  screen.requestClose(box);
  const Exit e = app.wait();
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 0);
  const std::string log = fileText(home / "log.txt");
  EXPECT_EQ(log.find("Creating plug-in instance"), std::string::npos) << log;
  EXPECT_EQ(log.find("Created frame"), std::string::npos) << log;
}

TEST_F(Program, aFirstRunShowsTheInformationBoxThenOpensTheAudioSettingsAndTheRack) {
  ProgramHome home;
  HostProcess app({"-log", home / "log.txt"}, home.env(), home / "stderr.txt");
  const Window info = screen.waitForWindow("Important Information");
  ASSERT_NE(info, 0u) << fileText(home / "stderr.txt") << fileText(home / "log.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(screen.screenshot(info, shot("first-run")));
  const std::vector<std::string> shown = titledWindows(screen);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Audio Error"), 0) << "no device error on a first run";
  screen.requestClose(info);
  ASSERT_TRUE(waitForText(home / "log.txt", "Opening the audio settings"));
  // The audio settings dialog is titled by its menu item; closing it cancels it.
  const Window settings = screen.waitForWindow("Audio Setup");
  ASSERT_NE(settings, 0u) << "the audio settings dialog did not open";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(screen.screenshot(settings, shot("first-run-audio-settings")));
  screen.requestClose(settings);
  const Window rack = screen.waitForWindow(kRackTitle);
  ASSERT_NE(rack, 0u) << fileText(home / "log.txt");
  screen.requestClose(rack);
  const Exit e = app.wait();
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 0);
  // The exit stored a buffer size: the next start is not a first run.
  EXPECT_EQ(home.withPrefs([](host::HostPreferences& p) { return p.readInt("BufferSize"); }), 256);
}

TEST_F(Program, aNormalRunPlaysOnTheStoredDeviceShowsTheRackAndEffectOnesEditorAndStoresItsSettingsAtExit) {
  ProgramHome home;
  enginetest::JackDummyServer jack(44100);
  ASSERT_TRUE(enginetest::hostSeeingJack(jack, nullptr)) << "jackd (package jackd2) must be installed";
  home.withPrefs([](host::HostPreferences& p) {
    storeJackDevice(p, 512);
    p.writeInt("EffectRouting0", 2);
    p.writeInt("EffectRouting1", 1);
    return 0;
  });
  installFactoryPack(home);
  HostProcess app({"-log", home / "log.txt"}, home.env(), home / "stderr.txt");
  const Window rack = screen.waitForWindow(kRackTitle);
  ASSERT_NE(rack, 0u) << fileText(home / "stderr.txt") << fileText(home / "log.txt");
  const Window effect =
      screen.waitForWindowMatching([](const std::string& t) { return t.rfind(kEffectTitle, 0) == 0; });
  ASSERT_NE(effect, 0u) << fileText(home / "log.txt");
  ASSERT_TRUE(waitForText(home / "log.txt", "Start-up complete"));
  for (const std::string& t : titledWindows(screen)) EXPECT_NE(t, "Audio Error");
  // The channel strip and the plug-in's editor draw into their windows (they are child
  // windows of other connections, which must find their parents on the server).
  EXPECT_TRUE(waitUntilLit(screen, rack, "rack")) << litShare(shot("rack"));
  EXPECT_TRUE(waitUntilLit(screen, effect, "effect1")) << litShare(shot("effect1"));
  // File > New (Ctrl+N) in the rack: one fresh effect on the empty mix, which its slot
  // and its window's title name.
  screen.pointAt(rack);
  screen.key(XK_n, true);
  const Window fresh = screen.waitForWindow(std::string(kEffectTitle) + "-None");
  ASSERT_NE(fresh, 0u) << "after New";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(screen.screenshot(rack, shot("rack-after-new")));
  screen.requestClose(rack);
  const Exit e = app.wait();
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 0);
  const std::string log = fileText(home / "log.txt");
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  const auto stored = home.withPrefs([](host::HostPreferences& p) {
    return std::vector<std::string>{p.readString("AudioAPI"),       p.readString("AudioOutDevice"),
                                    p.readString("AudioInputDevice"), p.readString("BufferSize"),
                                    p.readString("EffectRouting0"),   p.readString("EffectRouting1"),
                                    p.readString("InputChannelL"),    p.readString("InputChannelR")};
  });
  // The dummy device's two inputs feed the chain's two sides.
  EXPECT_EQ(stored, (std::vector<std::string>{enginetest::kJack, "system", "system", "512", "2", "1", "0",
                                              "1"}));
}

// A JACK server at 48 kHz, the common rate of a Linux set-up: the program opens the stored
// device without an error and its metronome (Ctrl+T) clicks on the server's clock, a beat
// every half second at 120 bpm, as recorded from JACK.
TEST_F(Program, onAServerAt48kHzTheStoredDeviceOpensAndTheMetronomeKeepsTheServersTime) {
  constexpr int kRate = 48000;
  ProgramHome home;
  enginetest::JackDummyServer jack(kRate);
  ASSERT_TRUE(enginetest::hostSeeingJack(jack, nullptr)) << "jackd (package jackd2) must be installed";
  home.withPrefs([](host::HostPreferences& p) {
    storeJackDevice(p, 64);
    return 0;
  });
  HostProcess app({"-log", home / "log.txt"}, home.env(), home / "stderr.txt");
  const Window rack = screen.waitForWindow(kRackTitle);
  ASSERT_NE(rack, 0u) << fileText(home / "stderr.txt") << fileText(home / "log.txt");
  ASSERT_TRUE(waitForText(home / "log.txt", "Start-up complete"));
  for (const std::string& t : titledWindows(screen)) EXPECT_NE(t, "Audio Error");
  EXPECT_NE(fileText(home / "log.txt").find("Success: Audio device started"), std::string::npos);

  screen.pointAt(rack);
  screen.key(XK_t, true);
  const std::string scratch = home / "ports.txt";
  const std::string out = enginetest::waitForJackPort(":out_0", {"system"}, scratch);
  ASSERT_FALSE(out.empty()) << "the program's output port";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string recording = home / "metronome.wav";
  ASSERT_EQ(enginetest::JackTool({"jack_rec", "-f", recording, "-d", "3", "-b", "32", out}).wait(), 0);
  screen.pointAt(rack);
  screen.key(XK_t, true);  // off again: the project is as it was, and closes without a question
  screen.requestClose(rack);
  const Exit e = app.wait();
  EXPECT_TRUE(e.exited && e.code == 0) << e.signal;

  std::unique_ptr<Farray> clicks = loadWaveFile(recording, nullptr, kWaveFirstChannelOnly, 0);
  ASSERT_TRUE(clicks) << recording;
  EXPECT_EQ(clicks->sampleRate, kRate);
  // Each click's first sample above a tenth of its peak, a quarter of a second at least
  // after the last one.
  float peak = 0.0f;
  for (uint32_t i = 0; i < clicks->count; ++i) peak = std::max(peak, std::fabs(clicks->samples[i]));
  ASSERT_GT(peak, 0.01f) << "the metronome sounded";
  std::vector<uint32_t> onsets;
  for (uint32_t i = 0; i < clicks->count; ++i) {
    if (std::fabs(clicks->samples[i]) < 0.1f * peak) continue;
    if (onsets.empty() || i - onsets.back() > kRate / 4) onsets.push_back(i);
  }
  ASSERT_GE(onsets.size(), 4u);
  // The median interval: a late block of a loaded machine may cost a click, not the figure.
  std::vector<uint32_t> intervals;
  for (size_t i = 1; i < onsets.size(); ++i) intervals.push_back(onsets[i] - onsets[i - 1]);
  std::sort(intervals.begin(), intervals.end());
  const uint32_t median = intervals[intervals.size() / 2];
  std::printf("%zu clicks, the median %u frames apart\n", onsets.size(), median);
  // A click starts with the block its beat falls in (64 frames), and a threshold finds the
  // accented and the plain click a few frames apart: within 1 %.
  EXPECT_NEAR(median, kRate / 2.0, kRate / 200.0);
}

// The JACK server ends while the program plays: the program says that the device
// stopped; once the server is back, Audio Setup (with another buffer size) plays again;
// and when the server ends once more, the program still quits at once with its
// preferences written.
TEST_F(Program, aServerThatEndsWhilePlayingIsToldItsDevicePlaysAgainWhenItIsBackAndQuitStaysQuick) {
  ProgramHome home;
  enginetest::JackDummyServer jack(44100);
  ASSERT_TRUE(enginetest::hostSeeingJack(jack, nullptr)) << "jackd (package jackd2) must be installed";
  prepareJackRun(home, 512);
  HostProcess app({"-log", home / "log.txt"}, home.env(), home / "stderr.txt");
  const Window rack = screen.waitForWindow(kRackTitle);
  ASSERT_NE(rack, 0u) << fileText(home / "stderr.txt") << fileText(home / "log.txt");
  ASSERT_TRUE(waitForText(home / "log.txt", "Start-up complete"));
  // The metronome plays into the outputs.
  screen.pointAt(rack);
  screen.key(XK_t, true);
  const float before = recordedPeak(home, 2);
  std::printf("peak on JACK before the server ends: %.1f dBFS\n", 20.0 * std::log10(std::max(before, 1e-9f)));
  EXPECT_GT(before, 0.01f) << "the program plays";

  jack.stop();
  const Window box = screen.waitForWindow("Audio Error", 30);
  ASSERT_NE(box, 0u) << "nobody was told\n" << fileText(home / "log.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(screen.screenshot(box, shot("device-stopped")));
  EXPECT_TRUE(waitForText(home / "log.txt", "The audio device stopped"));

  // Back: the box's first button opens Audio Setup.
  jack.start();
  ASSERT_TRUE(jack.waitUntilServing());
  screen.pointAt(box);
  screen.key(XK_Return);
  const Window settings = screen.waitForWindow("Audio Setup", 30);
  ASSERT_NE(settings, 0u) << fileText(home / "log.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(screen.screenshot(settings, shot("setup-after-stop")));
  // Another buffer size, then Apply.
  applyTheNextBufferSize(screen, settings, "setup-applied");
  ASSERT_TRUE(waitForText(home / "log.txt", "AudioHost: Starting PortAudio again"));
  ASSERT_TRUE(waitFor([&] { return countIn(home / "log.txt", "Success: Audio device started") == 2; }));
  const float after = recordedPeak(home, 2);
  std::printf("peak on JACK after Apply: %.1f dBFS\n", 20.0 * std::log10(std::max(after, 1e-9f)));
  EXPECT_GT(after, 0.01f) << "the program plays again\n" << fileText(home / "log.txt");
  screen.pointAt(settings);
  screen.key(XK_Escape);

  // The server ends once more; the program is told again and quits at once.
  jack.stop();
  const Window again = screen.waitForWindow("Audio Error", 30);
  ASSERT_NE(again, 0u) << fileText(home / "log.txt");
  screen.requestClose(again);  // Continue Without Audio
  ASSERT_NE(screen.waitForWindow(kRackTitle), 0u);
  // The metronome's switch counts as a change: the program asks, and Don't Save quits.
  screen.requestClose(rack);
  const Window question = screen.waitForWindow("Velmor", 30);
  ASSERT_NE(question, 0u);
  screen.pointAt(question);
  const auto quitAt = std::chrono::steady_clock::now();
  altKey(screen, XK_n);
  const Exit e = app.wait(60);
  const double quitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - quitAt).count();
  std::printf("the program ended %.2f s after Quit\n", quitSeconds);
  ASSERT_TRUE(e.exited) << "signal " << e.signal << "\n" << fileText(home / "log.txt");
  EXPECT_EQ(e.code, 0);
  EXPECT_LT(quitSeconds, 30.0) << "Quit waited for the lost device";
  const auto stored = home.withPrefs([](host::HostPreferences& p) {
    return std::vector<std::string>{p.readString("AudioAPI"), p.readString("AudioOutDevice"),
                                    p.readString("AudioInputDevice"), p.readString("BufferSize")};
  });
  EXPECT_EQ(stored, (std::vector<std::string>{enginetest::kJack, "system", "system", "1024"}));
}

// The program's client on JACK bears its name; the connections a user made to its ports
// (beside those to the device) stay through a project opened (handed over by a second
// launch), File > New and a buffer change in Audio Setup, and the ports keep their names.
TEST_F(Program, theUsersJackConnectionsStayThroughAProjectOpenedNewAndABufferChange) {
  ProgramHome home;
  enginetest::JackDummyServer jack(44100);
  ASSERT_TRUE(enginetest::hostSeeingJack(jack, nullptr)) << "jackd (package jackd2) must be installed";
  prepareJackRun(home, 256);
  const std::string project = home / "session.vnmp";
  std::string chunk = "V 1\nPreset \"Core\" \"Drums/Kick Punch\"\n";
  chunk.push_back('\0');
  testsupport::writeFileText(project, "vnmpV 2 2\nsize " + std::to_string(chunk.size()) + "\n" + chunk + "show 1\n");
  HostProcess app({"-log", home / "log.txt"}, home.env(), home / "stderr.txt");
  const Window rack = screen.waitForWindow(kRackTitle);
  ASSERT_NE(rack, 0u) << fileText(home / "stderr.txt") << fileText(home / "log.txt");
  ASSERT_TRUE(waitForText(home / "log.txt", "Start-up complete"));

  using Names = std::vector<std::string>;
  ASSERT_TRUE(enginetest::jackConnectionsBecome("Velmor:out_0", Names{"system:playback_1"}))
      << "the client is named after the program\n" << enginetest::jackToolOutput("jack_lsp -c");
  ASSERT_EQ(enginetest::JackTool({"jack_connect", "Velmor:out_0", "system:playback_2"}).wait(), 0);
  ASSERT_EQ(enginetest::JackTool({"jack_connect", "system:capture_2", "Velmor:in_0"}).wait(), 0);
  const std::map<std::string, Names> made = {{"Velmor:out_0", {"system:playback_1", "system:playback_2"}},
                                             {"Velmor:out_1", {"system:playback_2"}},
                                             {"Velmor:in_0", {"system:capture_1", "system:capture_2"}},
                                             {"Velmor:in_1", {"system:capture_2"}}};
  auto kept = [&](const std::string& what) {
    for (const auto& [port, others] : made) {
      EXPECT_TRUE(enginetest::jackConnectionsBecome(port, others))
          << what << ": " << port << "\n" << enginetest::jackToolOutput("jack_lsp -c");
    }
  };
  kept("at the start");

  HostProcess second({"-log", home / "second.txt", project}, home.env(), home / "second-err.txt");
  EXPECT_TRUE(second.wait().exited) << "the second launch hands its project over and ends";
  ASSERT_TRUE(screen.waitForTitle(rack, "session.vnmp - Velmor - Effect Rack")) << fileText(home / "log.txt");
  kept("a project opened");

  screen.pointAt(rack);
  screen.key(XK_n, true);
  ASSERT_TRUE(screen.waitForTitle(rack, kRackTitle)) << "File > New";
  kept("File > New");

  // Audio Setup from the Settings menu (Alt+S, A).
  screen.typeInto(rack, XK_s, {XK_Alt_L});
  screen.key(XK_a);
  const Window settings = screen.waitForWindow("Audio Setup", 30);
  ASSERT_NE(settings, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  applyTheNextBufferSize(screen, settings, "setup-buffer-change");
  ASSERT_TRUE(waitFor([&] { return countIn(home / "log.txt", "Success: Audio device started") == 2; }))
      << fileText(home / "log.txt");
  kept("a buffer change");
  screen.pointAt(settings);
  screen.key(XK_Escape);
  screen.requestClose(rack);
  const Exit e = app.wait();
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(home.withPrefs([](host::HostPreferences& p) { return p.readInt("BufferSize"); }), 512);
}

}  // namespace
