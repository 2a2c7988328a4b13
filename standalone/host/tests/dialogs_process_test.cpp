// The settings dialogs opened in the generic host program, a real process on the X
// display, driven by real mouse and keyboard input (XTest) on real PortAudio devices: an
// ALSA null device and a JACK server with its dummy driver. The program describes its
// dialogs' controls (place, state, value) in a file, where the test finds what to click
// and reads the outcome; each dialog is photographed.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/host/tests/process_harness.h"
#include "tests/support/program_path.h"
#include "tests/support/temp_folder.h"

using hosttest::Desktop;
using hosttest::fileText;
using hosttest::HostProcess;
using hosttest::waitForText;
using testsupport::TempFolder;

namespace {

// The audio test names this device for input and output alike, and start() defines it as an ALSA
// PCM of type null, so the stream opens without a sound card.
constexpr const char* kNullDevice = "velmornull";

// One line of the dump. Positions are screen coordinates, since they go to the mouse and the
// screenshots unchanged. For a choice, `items` is its list joined with '|'; for a spin control it
// is the text on show, which can differ from `value`.
struct Control {
  std::string kind, name;
  int x = 0, y = 0, w = 0, h = 0;
  bool enabled = false, shown = false;
  std::string value, items;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

// One reading of the dump file. find() returns a pointer into `controls`, good only until this
// Dump is assigned again or destroyed; copy the Control to use it for longer.
struct Dump {
  std::vector<Control> controls;
  std::vector<std::string> audio, engine;
  // Hidden controls are passed over, so has() means "on show now", not merely "exists". Of several
  // shown controls with the same kind and name, the first in file order wins.
  const Control* find(const std::string& kind, const std::string& name) const {
    for (const Control& c : controls)
      if (c.kind == kind && c.name == name && c.shown) return &c;
    return nullptr;
  }
  bool has(const std::string& kind, const std::string& name) const { return find(kind, name) != nullptr; }
  std::string value(const std::string& kind, const std::string& name) const {
    const Control* c = find(kind, name);
    // The marker keeps a missing control apart from one whose value is empty.
    return c ? c->value : "<none>";
  }
};

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::string f;
  std::istringstream in(line);
  while (std::getline(in, f, '\t')) out.push_back(f);
  // std::getline yields nothing after a final tab: "a\tb\t" gives two fields, and this adds the
  // empty third. Without it a line ending in an empty field would come out one short, and the
  // tests check the length of the audio line.
  if (!line.empty() && line.back() == '\t') out.emplace_back();
  return out;
}

// The first field decides how a line is read. The audio and engine lines are kept as raw fields
// with their tag at index 0, so data starts at index 1, and a later line of the same tag replaces
// the earlier one. Control lines hold kind, name, x, y, width, height, enabled, shown, then
// optionally value and items; lines too short for that are skipped.
Dump parse(const std::string& text) {
  Dump d;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = fields(line);
    if (f.empty()) continue;
    if (f[0] == "audio") {
      d.audio = f;
    } else if (f[0] == "engine") {
      d.engine = f;
    } else if (f.size() >= 8 || (f[0] == "window" && f.size() >= 6)) {
      Control c;
      c.kind = f[0], c.name = f[1];
      // These four fields must start with a number, because std::stoi throws on other text and
      // would end the test with an exception.
      c.x = std::stoi(f[2]), c.y = std::stoi(f[3]), c.w = std::stoi(f[4]), c.h = std::stoi(f[5]);
      if (f[0] == "window") {
        // A window line may end after its size, without state fields. Marking it shown lets find()
        // return it like the other kinds.
        c.enabled = c.shown = true;
      } else {
        c.enabled = f[6] == "1", c.shown = f[7] == "1";
        if (f.size() > 8) c.value = f[8];
        if (f.size() > 9) c.items = f[9];
      }
      d.controls.push_back(c);
    }
  }
  // Missing lines read as empty fields, so a check fails instead of reading past them.
  if (d.engine.size() < 9) d.engine.resize(9);
  // `audio` gets no such padding and stays empty until its line appears, so a condition that
  // indexes it has to test for that first.
  return d;
}

// The folder is declared before the process, so it is destroyed after it: the program's home, log
// and dump files exist for as long as the HostProcess does.
struct Program {
  TempFolder dir;
  std::unique_ptr<HostProcess> app;
  std::string dumpPath() const { return dir / "dump.txt"; }

  void start(const std::string& audio) {
    // ALSA reads .asoundrc from the home folder, which the environment below moves here. The
    // temporary stream is closed at the end of this statement, so the file is complete before the
    // program starts.
    std::ofstream(dir / ".asoundrc") << "pcm." << kNullDevice
                                     << " {\n  type null\n  hint { show on description \"Velmor null\" }\n}\n";
    // Home, runtime and config folders all lie in the temporary folder, which keeps the user's own
    // settings out of the run. `audio` has the form "ALSA|velmornull|velmornull|512", or is empty
    // for a run without a device.
    app = std::make_unique<HostProcess>(std::vector<std::string>{"-log", dir / "log.txt"},
                                        std::map<std::string, std::string>{{"HOME", dir.path()},
                                                                           {"XDG_RUNTIME_DIR", dir / "run"},
                                                                           {"XDG_CONFIG_HOME", dir / "config"},
                                                                           {"VELMOR_TEST_AUDIO", audio},
                                                                           {"VELMOR_TEST_DUMP", dumpPath()}},
                                        dir / "stderr.txt");
  }
  // Starts without an audio device and presses a menu's key over the frame; the frame.
  Window startAndPress(Desktop& screen, unsigned long keysym) {
    start("");
    const Window frame = screen.waitForWindow("Untitled - Velmor");
    if (!frame) return 0;
    // The click comes before the key because a key sent through XTest goes to whichever window has
    // the keyboard focus.
    screen.click(40, 40);
    screen.key(keysym);
    return frame;
  }
  // The program's description once `ready` holds (polling, up to a minute).
  Dump waitFor(const std::function<bool(const Dump&)>& ready, int seconds = 60) const {
    Dump d;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      d = parse(fileText(dumpPath()));
      if (ready(d)) return d;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A timeout is not reported here: the last dump comes back although `ready` does not hold.
    // Callers therefore check the condition again on the result.
    return d;
  }
};

// The pictures land one folder above the test plug-ins; `name` is given without an extension.
std::string shot(const std::string& name) { return testsupport::programPath(VELMOR_HOST_TESTPLUGS) + "/../" + name + ".ppm"; }

// Finds the area through the window lines of the dump, so it needs no X window id. A failed ASSERT
// leaves only this function; the calling test is marked as failed but goes on.
void photograph(Desktop& screen, const Dump& d, const std::string& name) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // mapped is not yet drawn
  for (const Control& c : d.controls) {
    if (c.kind == "window") {
      ASSERT_TRUE(screen.screenshotArea(c.x, c.y, c.w, c.h, shot(name))) << name;
    }
  }
}

// Clicks the middle of a shown control; false when the dialog shows none of that name.
bool clickOn(Desktop& screen, const Dump& d, const std::string& kind, const std::string& name) {
  const Control* c = d.find(kind, name);
  if (!c) return false;
  // True means that the click was sent, not that the control was enabled to act on it.
  screen.click(c->cx(), c->cy());
  return true;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in and
// has to leave the test body itself.
#define NEED_DISPLAY(screen) \
  if (!(screen).ok()) GTEST_SKIP() << "needs an X display (run under xvfb-run)"

// Turns the wheel over a choice, one step at a time toward `wanted` in its list, until the
// choice shows it.
bool wheelTo(Desktop& screen, const Program& p, const std::string& name, const std::string& wanted) {
  // The limit ends the loop when the choice does not follow the wheel. A turn without effect costs
  // five seconds of waiting and is then tried again.
  for (int turn = 0; turn < 20; ++turn) {
    const Dump d = p.waitFor([&](const Dump& x) { return x.has("choice", name); });
    const Control* c = d.find("choice", name);
    if (!c) return false;
    if (c->value == wanted) return true;
    const std::vector<std::string> items = [&] {
      std::vector<std::string> v;
      std::istringstream in(c->items);
      for (std::string i; std::getline(in, i, '|');) v.push_back(i);
      return v;
    }();
    // The position in the list, or the list's size when the text is not in it, which the next line
    // takes as "cannot be reached".
    const auto at = [&](const std::string& t) { return std::find(items.begin(), items.end(), t) - items.begin(); };
    if (at(wanted) >= static_cast<long>(items.size())) return false;
    const std::string before = c->value;
    // True moves toward the end of the list: from "Quarter Notes" at 0 to "Eighth Notes" at 1 it
    // is 1 > 0. A current value that is not in the list counts as past its end, so the wheel then
    // turns toward the start.
    screen.wheel(c->cx(), c->cy(), at(wanted) > at(before));
    // Waits for any change, not for `wanted`, as entries in between are passed one by one. Without
    // the wait the next turn could read the old value and turn once too often.
    p.waitFor([&](const Dump& x) { return x.value("choice", name) != before; }, 5);
  }
  return false;
}

}  // namespace

// A single run of the program carries all steps, and each one starts from the device state the
// step before left, so their order matters. In the audio line, field 1 is the host API, 4 the
// buffer size, 5 "open" or "closed" and 6 the channel mapping.
TEST(DialogsInTheProgram, audioSettingsOnRealDevicesJackAtItsRateFailingDeviceSwitchPromptAndOutputSwap) {
  Desktop screen;
  NEED_DISPLAY(screen);
  enginetest::JackDummyServer jack(48000);  // the most common rate of a JACK set-up
  // The program's PortAudio lists JACK only if the server answers when it starts.
  ASSERT_TRUE(enginetest::hostSeeingJack(jack, nullptr)) << "jackd (package jackd2) must be installed";
  Program p;
  p.start(std::string("ALSA|") + kNullDevice + "|" + kNullDevice + "|512");
  const Window frame = screen.waitForWindow("Untitled - Velmor");
  ASSERT_NE(frame, 0u) << fileText(p.dir / "stderr.txt");
  // The dialog is opened only after the device is, so that the page has a running stream to
  // describe.
  ASSERT_TRUE(waitForText(p.dir / "log.txt", "Test frame: audio device open")) << fileText(p.dir / "log.txt");

  screen.click(40, 40);
  screen.key(XK_F5);
  Dump d = p.waitFor([](const Dump& x) { return x.has("entry", "Audio Device") && x.has("choice", "Device type:"); });
  ASSERT_TRUE(d.has("choice", "Device type:")) << fileText(p.dumpPath());
  photograph(screen, d, "audio_device_page");
  const Control* type = d.find("choice", "Device type:");
  EXPECT_EQ(type->value, "ALSA");
  EXPECT_NE(type->items.find("ALSA"), std::string::npos) << type->items;
  // This is the name of PortAudio's template host API, which has no devices to offer.
  EXPECT_EQ(type->items.find("skeleton implementation"), std::string::npos);
  const Control* in = d.find("choice", "Input device:");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->value, kNullDevice);
  // The text after the last '|' is the last entry. With a single entry rfind gives npos, npos + 1
  // wraps to 0, and the whole string is compared.
  EXPECT_EQ(in->items.substr(in->items.rfind('|') + 1), " - None - ");
  EXPECT_EQ(d.value("choice", "Buffer size:"), "512");
  // 512 frames / 44100 Hz = 11.61 ms.
  EXPECT_TRUE(d.has("text", "Buffer latency: 11.6 ms"));
  EXPECT_TRUE(d.has("text", "Sample Rate: 44100 Hz"));
  EXPECT_FALSE(d.has("button", "Reset Device")) << "no ASIO here: the standard form";
  ASSERT_TRUE(d.has("button", "Apply")) << fileText(p.dumpPath());
  // Apply is enabled only by a change, and nothing has been changed yet.
  EXPECT_FALSE(d.find("button", "Apply")->enabled);

  // JACK opens at the rate its server runs, and the page shows that rate.
  ASSERT_NE(type->items.find(enginetest::kJack), std::string::npos) << "PortAudio lists no JACK: " << type->items;
  const bool ossListed = type->items.find("OSS") != std::string::npos;
  ASSERT_TRUE(wheelTo(screen, p, "Device type:", enginetest::kJack));
  // The rate and latencies of a newly chosen type read N/A until it is applied, so this text shows
  // that the page has taken the choice.
  d = p.waitFor([](const Dump& x) { return x.has("text", "Sample Rate: N/A"); });
  EXPECT_TRUE(d.has("text", "Input latency: N/A"));
  EXPECT_TRUE(d.find("button", "Apply")->enabled);
  ASSERT_TRUE(clickOn(screen, d, "button", "Apply"));
  d = p.waitFor([](const Dump& x) { return x.has("text", "Sample Rate: 48000 Hz"); });
  EXPECT_TRUE(d.has("text", "Sample Rate: 48000 Hz")) << fileText(p.dumpPath());
  EXPECT_TRUE(d.has("text", "Buffer latency: 10.7 ms")) << "512 frames at 48 kHz";
  ASSERT_GE(d.audio.size(), 7u);
  EXPECT_EQ(d.audio[1], enginetest::kJack);
  EXPECT_EQ(d.audio[5], "open");
  EXPECT_FALSE(d.find("button", "Apply")->enabled);
  photograph(screen, d, "audio_device_jack_48k");

  // A host API without devices: the audio host takes PortAudio's default output, which is
  // not of that host API, and the open fails with the device's text.
  if (ossListed) {
    ASSERT_TRUE(wheelTo(screen, p, "Device type:", "OSS"));
    d = p.waitFor([](const Dump& x) { return x.has("text", "Sample Rate: N/A"); });
    ASSERT_TRUE(clickOn(screen, d, "button", "Apply"));
    const Window box = screen.waitForWindow("Error", 30);
    ASSERT_NE(box, 0u) << "the failure's message box";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(screen.screenshot(box, shot("audio_device_failed")));
    // The pointer goes over the box first: where the keyboard focus follows the pointer, Return
    // would otherwise reach another window.
    screen.pointAt(box);
    screen.key(XK_Return);
    d = p.waitFor([](const Dump& x) { return !x.audio.empty() && x.audio[5] == "closed"; });
    ASSERT_GE(d.audio.size(), 7u);
    EXPECT_EQ(d.audio[1], "OSS");
    EXPECT_EQ(d.audio[5], "closed") << "the audio host is left without a stream";
    EXPECT_TRUE(d.find("button", "Apply")->enabled) << "Apply stays for another try";
  } else {
    ADD_FAILURE() << "PortAudio lists no OSS, the host API without devices here: " << type->items;
  }
  ASSERT_TRUE(wheelTo(screen, p, "Device type:", "ALSA"));
  ASSERT_TRUE(wheelTo(screen, p, "Output device:", kNullDevice));

  // A changed device page asks before another page is shown; Cancel keeps it.
  ASSERT_TRUE(wheelTo(screen, p, "Buffer size:", "256"));
  d = p.waitFor([](const Dump& x) { return x.has("entry", "Out Channels"); });
  ASSERT_TRUE(d.has("entry", "Out Channels"));
  // A copy, because d is replaced several times before this entry is clicked again further down.
  const Control outEntry = *d.find("entry", "Out Channels");
  screen.click(outEntry.cx(), outEntry.cy());
  const Window ask = screen.waitForWindow("Apply changes?", 30);
  ASSERT_NE(ask, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(screen.screenshot(ask, shot("audio_apply_changes")));
  screen.pointAt(ask);
  screen.key(XK_Escape);
  // The page list has an empty name, and its value is the index of the selected entry as text; 0
  // is the device page.
  d = p.waitFor([](const Dump& x) { return x.value("list", "") == "0"; });
  EXPECT_TRUE(d.has("choice", "Device type:")) << "the device page stays";
  EXPECT_EQ(d.value("list", ""), "0") << "its entry selected again";
  ASSERT_GE(d.audio.size(), 7u);
  // The page shows 256 by now, while the audio line still reports the size in use.
  EXPECT_EQ(d.audio[4], "512") << "nothing applied";

  // "Apply" applies everything and switches.
  const Control inEntry = *d.find("entry", "In Channels");
  screen.click(inEntry.cx(), inEntry.cy());
  const Window askAgain = screen.waitForWindow("Apply changes?", 30);
  ASSERT_NE(askAgain, 0u);
  screen.pointAt(askAgain);
  screen.key(XK_Return);
  // Both conditions are needed: the new page must be on show and the stream must have opened again
  // with the applied settings.
  d = p.waitFor([](const Dump& x) { return x.has("check", "Stereo") && !x.audio.empty() && x.audio[5] == "open"; });
  ASSERT_TRUE(d.has("check", "Stereo")) << fileText(p.dumpPath());
  photograph(screen, d, "audio_input_page");
  // A channel page is left without a question.
  screen.click(outEntry.cx(), outEntry.cy());
  d = p.waitFor([](const Dump& x) { return x.has("choice", "Output(L) 1:"); });
  ASSERT_TRUE(d.has("choice", "Output(L) 1:")) << fileText(p.dumpPath());
  ASSERT_GE(d.audio.size(), 7u);
  EXPECT_EQ(d.audio[1], "ALSA");
  EXPECT_EQ(d.audio[2], kNullDevice);
  EXPECT_EQ(d.audio[4], "256");
  EXPECT_FALSE(d.find("button", "Apply")->enabled);
  photograph(screen, d, "audio_output_page");
  EXPECT_EQ(d.value("choice", "Output(L) 1:"), "Output 1");
  EXPECT_EQ(d.value("choice", "Output(R) 1:"), "Output 2");

  // The left row takes the right row's channel: the two swap; OK applies it.
  ASSERT_TRUE(wheelTo(screen, p, "Output(L) 1:", "Output 2"));
  // Choosing a channel that the other row holds hands that row the freed one: left goes from 1 to
  // 2, so right goes from 2 to 1.
  d = p.waitFor([](const Dump& x) { return x.value("choice", "Output(R) 1:") == "Output 1"; });
  EXPECT_EQ(d.value("choice", "Output(R) 1:"), "Output 1");
  ASSERT_TRUE(clickOn(screen, d, "button", "OK")) << fileText(p.dumpPath());
  d = p.waitFor([](const Dump& x) { return !x.has("choice", "Output(L) 1:") && !x.audio.empty(); });
  ASSERT_GE(d.audio.size(), 7u);
  // The space at the end belongs to the text, as one follows each pair.
  EXPECT_EQ(d.audio[6], "1:1 1:0 0:0 0:1 ") << "outputs 0 and 1 on channels 1 and 0";

  screen.requestClose(frame);
  const hosttest::Exit e = p.app->wait();
  EXPECT_TRUE(e.exited && e.code == 0) << e.signal;
}

// Runs without an audio device and reads the effect of each control from the engine line: field 2
// is the on/off state, 5 the note step and 6 the gain of the first beat.
TEST(DialogsInTheProgram, metronomeDialogActsOnTheEngineAtOnce) {
  Desktop screen;
  NEED_DISPLAY(screen);
  Program p;
  const Window frame = p.startAndPress(screen, XK_F7);
  ASSERT_NE(frame, 0u) << fileText(p.dir / "stderr.txt");
  Dump d = p.waitFor([](const Dump& x) { return x.has("choice", "Play:"); });
  ASSERT_TRUE(d.has("check", "Metronome ON")) << fileText(p.dumpPath());
  photograph(screen, d, "metronome_dialog");
  EXPECT_FALSE(d.has("spin", "")) << "no time signature in the frame's dialog";
  EXPECT_FALSE(d.has("check", "ON only when the song track is playing"));
  EXPECT_FALSE(d.has("toggle", "Preview"));
  const Control* notes = d.find("choice", "Play:");
  EXPECT_EQ(notes->value, "Quarter Notes");
  EXPECT_EQ(notes->items, "Quarter Notes|Eighth Notes|Eighth Triplet Notes|Sixteenth Notes|Sixteenth Triplet Notes");
  EXPECT_EQ(d.value("choice", "First Beat:"), "Click1_Hard");
  EXPECT_EQ(d.value("choice", "Other Beats:"), "Click1_Soft");

  const Control* on = d.find("check", "Metronome ON");
  // Clicks near the left edge, on the tick box, since the middle of a wide control could lie
  // beyond its label.
  screen.click(on->x + 8, on->cy());
  d = p.waitFor([](const Dump& x) { return x.engine[2] == "1"; });
  EXPECT_EQ(d.engine[2], "1") << "switched on without OK";

  ASSERT_TRUE(wheelTo(screen, p, "Play:", "Eighth Notes"));
  // The step is counted in quarter notes, so an eighth note is 0.5.
  d = p.waitFor([](const Dump& x) { return x.engine[5] == "0.5000"; });
  EXPECT_EQ(d.engine[5], "0.5000");

  const Control* level = d.find("slider", "    dB:");
  ASSERT_NE(level, nullptr) << fileText(p.dumpPath());
  const std::string before = level->value;
  screen.wheel(level->cx(), level->cy(), true);
  d = p.waitFor([&](const Dump& x) { return x.value("slider", "    dB:") != before; });
  const int db = std::stoi(d.value("slider", "    dB:"));
  // At 0 dB the gain is 1, a value that would tell little about whether the slider reached the
  // engine.
  EXPECT_NE(db, 0);
  // Gain = 10^(dB/20), so -6 dB gives about 0.5012. The tolerance leaves room for rounding in the
  // dump's text.
  EXPECT_NEAR(std::stod(d.engine[6]), std::pow(10.0, db / 20.0), 1e-4) << "first-beat gain from " << db << " dB";

  ASSERT_TRUE(clickOn(screen, d, "button", "OK")) << fileText(p.dumpPath());
  d = p.waitFor([](const Dump& x) { return !x.has("choice", "Play:"); });
  EXPECT_FALSE(d.has("choice", "Play:"));
  screen.requestClose(frame);
  EXPECT_TRUE(p.app->wait().exited);
}

// Field 1 of the engine line is the tempo with three decimals. The steps build on each other: 95
// is accepted first, so that the refused entries have a value other than the initial 120 to return
// to.
TEST(DialogsInTheProgram, tempoDialogRestoresTheLastAcceptedValueOnEnter) {
  Desktop screen;
  NEED_DISPLAY(screen);
  Program p;
  const Window frame = p.startAndPress(screen, XK_F6);
  ASSERT_NE(frame, 0u) << fileText(p.dir / "stderr.txt");
  const Window tempo = screen.waitForWindow("Set Tempo");
  ASSERT_NE(tempo, 0u);
  Dump d = p.waitFor([](const Dump& x) { return x.has("spin", "Tempo:"); });
  ASSERT_TRUE(d.has("spin", "Tempo:")) << fileText(p.dumpPath());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(screen.screenshot(tempo, shot("tempo_dialog")));
  EXPECT_EQ(d.value("spin", "Tempo:"), "120");
  const Control spin = *d.find("spin", "Tempo:");

  // Clicks into the text near its left edge, then selects and deletes all of it, so that the new
  // digits replace the old value instead of joining it.
  auto typeAndEnter = [&](const std::string& text) {
    screen.click(spin.x + 10, spin.cy());
    screen.key(XK_a, true);
    screen.key(XK_BackSpace);
    screen.typeText(text);
    screen.key(XK_Return);
  };
  typeAndEnter("95");
  d = p.waitFor([](const Dump& x) { return x.engine[1] == "95.000"; });
  EXPECT_EQ(d.engine[1], "95.000");
  // One value just above the highest tempo accepted below, 300, and one that is too low.
  for (const char* bad : {"301", "0"}) {
    typeAndEnter(bad);
    // The text as the user sees it, once the control took the old value back.
    auto shows95 = [](const Dump& x) {
      // Both are compared because the number can be back at 95 while the rejected text is still on
      // show.
      const Control* c = x.find("spin", "Tempo:");
      return c && c->value == "95" && c->items == "95";
    };
    d = p.waitFor(shows95);
    EXPECT_TRUE(shows95(d)) << bad << ": " << d.find("spin", "Tempo:")->items;
    EXPECT_EQ(d.engine[1], "95.000") << bad;
  }
  typeAndEnter("300");
  p.waitFor([](const Dump& x) { return x.engine[1] == "300.000"; });
  screen.key(XK_Up);
  d = p.waitFor([](const Dump& x) { return x.engine[1] == "300.000"; });
  // The tempo is 300.000 before the Up key is handled too, so the pause gives a step beyond it
  // time to reach the dump.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // parse() pads the engine line, so this condition holds at once and the call simply reads the
  // file anew.
  d = p.waitFor([](const Dump& x) { return !x.engine.empty(); });
  EXPECT_EQ(d.engine[1], "300.000") << "the arrows stop at 300";
  screen.requestClose(tempo);
  screen.requestClose(frame);
  EXPECT_TRUE(p.app->wait().exited);
}
