// The settings dialogs of the host frame as real windows on the test's display, with the
// real engine; the audio host runs over a PortAudio backend of the test's own, which
// offers the host APIs this platform lacks (ASIO among them) and devices of any channel
// count. Controls are driven with the toolkit's own events, as a click would send them.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "standalone/engine/audio_host.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/engine/tests/fake_backend.h"
#include "standalone/engine/tests/jack_fixture.h"
#include "standalone/host/audio_channel_page.h"
#include "standalone/host/audio_device_page.h"
#include "standalone/host/audio_settings_dialog.h"
#include "standalone/host/metronome_dialog.h"
#include "standalone/host/tempo_dialog.h"
#include "standalone/host/tests/frame_fixture.h"

using enginetest::FakeBackend;
using enginetest::FakeStreamLog;
using host::AudioDevicePage;
using host::AudioInputPage;
using host::AudioOutputPage;
using host::AudioSettingsDialog;
using host::BoxAnswer;
using host::MetronomeDialog;

namespace {

// These names serve three uses: the API names the fake backend lists, the arguments of openNewDev,
// and the texts expected in the type choice.
constexpr const char* kAlsa = "ALSA";
constexpr const char* kAsio = "ASIO";
constexpr const char* kOss = "OSS";

// Copies the items in display order, so a comparison with a vector checks count and order as well
// as the texts.
std::vector<std::string> entries(wxChoice* c) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < c->GetCount(); ++i) out.push_back(c->GetString(i).ToStdString());
  return out;
}

// wxWidgets gives an empty string when nothing is selected.
std::string selected(wxChoice* c) { return c->GetStringSelection().ToStdString(); }

// SetStringSelection moves the selection without sending an event, so the handler runs only
// because of the event built here. ProcessEvent is synchronous: when choose returns, the page has
// already reacted. A missing text fails the test, but the ASSERT leaves just this function and the
// calling test goes on.
void choose(wxChoice* c, const std::string& text) {
  ASSERT_NE(c->FindString(text, true), wxNOT_FOUND) << text;
  c->SetStringSelection(text);
  wxCommandEvent e(wxEVT_CHOICE, c->GetId());
  e.SetEventObject(c);
  e.SetInt(c->GetSelection());
  e.SetString(text);
  c->GetEventHandler()->ProcessEvent(e);
}

// Goes through the entry's text, so with two equal texts the first one is selected. The index must
// lie within the list.
void choose(wxChoice* c, int index) { choose(c, c->GetString(static_cast<unsigned>(index)).ToStdString()); }

// The new state is set before the event goes out, so a handler sees the same value in the box and
// in the event. Nothing here looks at IsEnabled, which lets a test drive a disabled box too.
void tick(wxCheckBox* box, bool on) {
  box->SetValue(on);
  wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
  e.SetEventObject(box);
  e.SetInt(on ? 1 : 0);
  box->GetEventHandler()->ProcessEvent(e);
}

// Calls the button's handler directly and returns when it has finished. A disabled button would
// receive the event as well, so tests check IsEnabled separately.
void press(wxButton* b) {
  wxCommandEvent e(wxEVT_BUTTON, b->GetId());
  e.SetEventObject(b);
  b->GetEventHandler()->ProcessEvent(e);
}

// Moves the list's selection before sending the event, as a real click does. When the user
// declines to leave a page, the dialog therefore has to put the selection back itself.
void pickPage(AudioSettingsDialog* d, int index) {
  wxListBox* list = d->getPageList();
  list->SetSelection(index);
  wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
  e.SetEventObject(list);
  e.SetInt(index);
  list->GetEventHandler()->ProcessEvent(e);
}

// Shown in the page's own layout: its sizer item is shown and the window too.
bool shown(wxWindow* w) { return w->IsShown(); }

// The devices the fake PortAudio lists; a test changes them between rebuilds of the audio
// host (each new host takes a fresh backend with the devices as they are then).
struct FakeSystem {
  FakeBackend::Devices devices;
  // Shared by every backend the test's maker creates, so its counts run on across rebuilds of the
  // audio host. Tests take a count before an action and compare afterwards.
  std::shared_ptr<FakeStreamLog> log = std::make_shared<FakeStreamLog>();
  // Raised by the maker installed in SetUp; a difference of one across an action means the audio
  // host was built anew once.
  int backendsMade = 0;
  int* controlPanels = nullptr;
};

// The usual system for these tests. Tests address devices by position, for example devices[4] for
// "Fake ASIO", so a new device belongs at the end of the list.
FakeBackend::Devices standardDevices() {
  FakeBackend::Devices d;
  // A device names its host API by position in this list: 0 is ALSA, 2 is ASIO. The skeleton entry
  // has to keep place 1 or the ASIO devices would point at the wrong API. OSS, at 3, has no device
  // and gives the tests an empty API.
  d.apis = {{kAlsa, 8}, {"skeleton implementation", 0}, {kAsio, pa::kHostApiTypeAsio}, {kOss, 7}};
  // After the name come the host API's index, the input channels and the output channels. "mic4"
  // has no outputs and "quad" no inputs, so each must be missing from one of the two device lists.
  d.devices = {
      {"hw0", 0, 2, 2, 0.005, 0.010, 44100.0},
      {"mic4", 0, 4, 0, 0.005, 0.010, 44100.0},
      {"mono1", 0, 1, 1, 0.005, 0.010, 44100.0},
      {"quad", 0, 0, 4, 0.005, 0.010, 44100.0},
      {"Fake ASIO", 2, 4, 8, 0.005, 0.010, 48000.0},
      {"Other ASIO", 2, 2, 2, 0.005, 0.010, 48000.0},
  };
  // The defaults are positions too: API 0 is ALSA, device 0 is "hw0".
  d.defaultApi = 0;
  d.defaultInput = 0;
  d.defaultOutput = 0;
  // Not one of the page's usual buffer sizes, so a 480 in the list can only have come from the
  // driver.
  d.asioPreferredBuffer = 480;
  return d;
}

// A backend that counts control panels into the fixture's system.
class CountingBackend : public FakeBackend {
 public:
  // Passes on the devices as the fixture holds them at this moment, which is how a test's change
  // to the list reaches the next audio host.
  CountingBackend(FakeSystem* s) : FakeBackend(s->devices, s->log), system(s) {}
  // Counts the call and leaves the answer to the base class.
  bool asioShowControlPanel(int device, void* w) override {
    ++panels;
    return FakeBackend::asioShowControlPanel(device, w);
  }
  // Static because backends are replaced when the audio host is rebuilt, and a count kept in the
  // object would go with it. It outlives a single test for the same reason, so SetUp sets it back
  // to zero.
  static int panels;

 private:
  FakeSystem* system;
};
int CountingBackend::panels = 0;

// Gives each test the main frame, an engine and a process-wide audio host playing on ALSA's "hw0"
// with 512 frames. The dialog is left for the test to open, so that a test can first change the
// host or the engine the pages read from.
class SettingsDialogTest : public hosttest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this line the rest would
    // run with no frame to attach the audio host to.
    if (IsSkipped()) return;
    system.devices = standardDevices();
    CountingBackend::panels = 0;
    // Must be installed before createCurrent, which would otherwise take its backend from the
    // default maker. The lambda keeps a pointer to this fixture, so TearDown has to remove it
    // again.
    AudioHost::setBackendMaker([this] {
      ++system.backendsMade;
      return std::unique_ptr<pa::Backend>(new CountingBackend(&system));
    });
    work = std::make_unique<TarnWorkThread>(engine);
    AudioHost* audio = AudioHost::createCurrent(frame);
    audio->setWorkThread(work.get());
    // The starting point the tests rely on: 2 inputs, 2 outputs, 512 frames at 44100 Hz.
    ASSERT_TRUE(audio->openNewDev(kAlsa, "hw0", "hw0", 512, -1, nullptr));
  }
  // Runs after a skipped SetUp as well, where dialog is still null. The dialog goes before the
  // audio host its pages work on, and the maker is cleared before the fixture it points to dies.
  // The work thread is a member, so it outlives the host that was given its pointer.
  void TearDown() override {
    if (dialog) dialog->Destroy();
    AudioHost::destroyCurrent();
    AudioHost::setBackendMaker({});
    FrameTest::TearDown();
  }
  // Page 0 is the device page, 1 the output channels, 2 the input channels. Show, unlike
  // ShowModal, returns at once, so the test can go on to drive the controls. A test calls this
  // once, since TearDown destroys just the last dialog stored.
  AudioSettingsDialog* open(int page = 0) {
    dialog = new AudioSettingsDialog(engine, frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                     wxDEFAULT_DIALOG_STYLE, page);
    dialog->Show();
    return dialog;
  }
  AudioDevicePage* device() { return dialog->devicePage(); }
  AudioOutputPage* output() { return dialog->outputPage(); }
  AudioInputPage* input() { return dialog->inputPage(); }
  bool applyEnabled() { return dialog->getApplyButton()->IsEnabled(); }
  // The texts of the message boxes recorded so far, in order; one comparison then also shows that
  // no further box appeared.
  std::vector<std::string> boxTexts() {
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.text);
    return t;
  }

  FakeSystem system;
  std::unique_ptr<TarnWorkThread> work;
  // Null until open() is called; the accessors above must not be used before that.
  AudioSettingsDialog* dialog = nullptr;
};

// ---- The device page ----

TEST_F(SettingsDialogTest, devicePageListsTheHostApisDevicesAndTheOpenStreamsFigures) {
  open();
  EXPECT_EQ(entries(device()->getDeviceTypeChoice()), (std::vector<std::string>{kAlsa, kAsio, kOss}))
      << "never \"skeleton implementation\"";
  EXPECT_EQ(selected(device()->getDeviceTypeChoice()), kAlsa);
  // Only devices of the selected API with at least one input are listed, so "quad" is missing, and
  // the entry for no input comes last. The output list leaves out "mic4" in the same way and has
  // no such extra entry.
  EXPECT_EQ(entries(device()->getInputDeviceChoice()),
            (std::vector<std::string>{"hw0", "mic4", "mono1", AudioDevicePage::kNoInputDevice}));
  EXPECT_EQ(entries(device()->getOutputDeviceChoice()), (std::vector<std::string>{"hw0", "mono1", "quad"}));
  EXPECT_EQ(selected(device()->getInputDeviceChoice()), "hw0");
  EXPECT_EQ(entries(device()->getBufferSizeChoice()),
            (std::vector<std::string>{"64", "128", "256", "512", "1024", "2048"}));
  EXPECT_EQ(selected(device()->getBufferSizeChoice()), "512");
  // The latencies are those of the open stream: the device entries say 5 and 10 ms, the page 12.5
  // and 25.0.
  EXPECT_EQ(device()->statusText(0), "Input latency: 12.5 ms");
  EXPECT_EQ(device()->statusText(1), "Output latency: 25.0 ms");
  // Worked out from the buffer: 512 frames / 44100 Hz = 11.61 ms, shown with one decimal.
  EXPECT_EQ(device()->statusText(2), "Buffer latency: 11.6 ms");
  EXPECT_EQ(device()->statusText(3), "Sample Rate: 44100 Hz");
  EXPECT_FALSE(device()->isChanged());
  EXPECT_FALSE(applyEnabled());
  EXPECT_EQ(device()->getOutputLabel()->GetLabel(), "Output device:");
  EXPECT_FALSE(shown(device()->getAsioButton()));
  EXPECT_FALSE(shown(device()->getResetButton()));
  EXPECT_EQ(dialog->getPageList()->GetString(1), "Out Channels");
  EXPECT_EQ(dialog->getPageList()->GetString(2), "In Channels");
}

// Follows edits through their two stages: the page marks what is no longer known, and one applyAll
// carries the three edits to the audio host.
TEST_F(SettingsDialogTest, editsTurnTheirFiguresToNotAvailableAndEnableApply) {
  open();
  // A buffer size edit makes the buffer latency unknown but leaves the input latency, which still
  // describes the running stream.
  choose(device()->getBufferSizeChoice(), "256");
  EXPECT_TRUE(applyEnabled());
  EXPECT_EQ(device()->statusText(2), "Buffer latency: N/A");
  EXPECT_EQ(device()->statusText(0), "Input latency: 12.5 ms");
  choose(device()->getInputDeviceChoice(), "mic4");
  EXPECT_EQ(device()->statusText(0), "Input latency: N/A");
  // "mic4" has four inputs. The input page can list them before the device is opened, while the
  // output page below still offers the two channels of "hw0".
  EXPECT_EQ(input()->getLeftChoice()->GetCount(), 4u) << "the input page follows the input device at once";
  choose(device()->getOutputDeviceChoice(), "quad");
  EXPECT_EQ(device()->statusText(1), "Output latency: N/A");
  EXPECT_EQ(device()->statusText(3), "Sample Rate: N/A");
  EXPECT_EQ(output()->getChannelChoice(0)->GetCount(), 2u) << "the output page waits for Apply";

  // One pass opens the new device and then brings the output page up to date, now with the four
  // channels of "quad".
  dialog->applyAll();
  AudioHost* audio = AudioHost::current();
  EXPECT_EQ(audio->getOutputDeviceName(), "quad");
  EXPECT_EQ(audio->getInputDeviceName(), "mic4");
  EXPECT_EQ(audio->getBufferSize(), 256);
  EXPECT_EQ(output()->getChannelChoice(0)->GetCount(), 4u);
  // The figures come back from the new stream: 256 / 44100 Hz = 5.80 ms.
  EXPECT_EQ(device()->statusText(2), "Buffer latency: 5.8 ms");
  EXPECT_FALSE(applyEnabled());
}

TEST_F(SettingsDialogTest, noInputDeviceOpensAnOutputOnlyStream) {
  open();
  // This entry is a choice like any other and goes through the same event. The input page reacts
  // at once by disabling its controls, before anything is applied.
  choose(device()->getInputDeviceChoice(), AudioDevicePage::kNoInputDevice);
  EXPECT_FALSE(input()->getLeftChoice()->IsEnabled());
  EXPECT_FALSE(input()->getStereoCheck()->IsEnabled());
  dialog->applyAll();
  EXPECT_TRUE(AudioHost::current()->isStreamOpen());
  // The backend's log tells whether an input side was asked for when the stream was opened, which
  // the dialog's own state could not prove.
  EXPECT_FALSE(system.log->hadInput);
  EXPECT_EQ(engine->getInputChannelLeft(), 0);
  EXPECT_EQ(engine->getInputChannelRight(), 0);
}

TEST_F(SettingsDialogTest, aDeviceThatFailsShowsItsTextKeepsApplyAndTheSecondApplySkipsIt) {
  open();
  // OSS lists no device: the audio host takes the default output, which is ALSA's.
  choose(device()->getDeviceTypeChoice(), kOss);
  EXPECT_EQ(entries(device()->getInputDeviceChoice()), (std::vector<std::string>{AudioDevicePage::kNoInputDevice}));
  EXPECT_TRUE(device()->getOutputDeviceChoice()->IsEmpty());
  // With no device to describe, each of the four status rows has to read N/A.
  for (int row = 0; row < 4; ++row) EXPECT_NE(device()->statusText(row).find("N/A"), std::string::npos);
  // Changing the API also took the input device away, so the input page has an edit of its own
  // waiting behind the device page.
  EXPECT_TRUE(input()->isChanged());
  // Taken before both applies; the comparison after the second one thus covers the failed attempt
  // too, which opened no stream.
  const int opened = system.log->opened;
  dialog->applyAll();
  // The output list is empty, so there is no device name to put at the end of the message and the
  // text stops after the space.
  ASSERT_EQ(boxTexts(), (std::vector<std::string>{"Cannot open device "}));
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].icon, host::BoxIcon::Error);
  EXPECT_EQ(boxes[0].parent, nullptr) << "centred on the screen";
  EXPECT_TRUE(applyEnabled());
  EXPECT_FALSE(AudioHost::current()->isStreamOpen());
  EXPECT_TRUE(input()->isChanged()) << "the pages after the failed one wait";

  // The device page does not try the failed choice again, so the pass now reaches the input page,
  // clears its edit and switches Apply off. No second box appears.
  dialog->applyAll();
  EXPECT_EQ(system.log->opened, opened) << "the device is not opened again";
  EXPECT_FALSE(input()->isChanged());
  EXPECT_FALSE(applyEnabled());
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(SettingsDialogTest, asioFormHidesTheInputAndBufferRowsAndAnotherHostApiRestoresThem) {
  open();
  // Selecting the API is enough to change the form; nothing is applied in this test, and the
  // stream on "hw0" stays the open one.
  choose(device()->getDeviceTypeChoice(), kAsio);
  EXPECT_TRUE(device()->isAsioForm());
  EXPECT_EQ(device()->getOutputLabel()->GetLabel(), "ASIO device:");
  EXPECT_FALSE(shown(device()->getInputDeviceChoice()));
  EXPECT_FALSE(shown(device()->getInputLabel()));
  EXPECT_FALSE(shown(device()->getBufferSizeChoice()));
  EXPECT_TRUE(shown(device()->getAsioButton()));
  EXPECT_TRUE(shown(device()->getAsioLabel()));
  EXPECT_TRUE(shown(device()->getResetButton()));
  EXPECT_FALSE(device()->getAsioButton()->IsEnabled()) << "it acts on the open device, not the selection";
  EXPECT_FALSE(device()->getResetButton()->IsEnabled());
  // The hidden input choice is still kept in step with the output choice, because its value is
  // what gets opened.
  EXPECT_EQ(selected(device()->getInputDeviceChoice()), "Fake ASIO") << "one driver serves both directions";

  // Going back has to restore the label and both hidden rows, and hide the ASIO buttons again.
  choose(device()->getDeviceTypeChoice(), kAlsa);
  EXPECT_EQ(device()->getOutputLabel()->GetLabel(), "Output device:");
  EXPECT_TRUE(shown(device()->getInputDeviceChoice()));
  EXPECT_TRUE(shown(device()->getBufferSizeChoice()));
  EXPECT_FALSE(shown(device()->getAsioButton()));
  EXPECT_FALSE(shown(device()->getResetButton()));
}

TEST_F(SettingsDialogTest, applyingAnAsioDeviceRebuildsTheAudioHostAndShowsTheDriversBufferSize) {
  AudioHost* before = AudioHost::current();
  // Output 5 lies beyond the two channels of "hw0" and is not among the usual first two, so
  // finding it enabled later proves that the enables were copied to the new host.
  before->setOutputEnabled(5, true);
  open();
  choose(device()->getDeviceTypeChoice(), kAsio);
  const int made = system.backendsMade;
  ASSERT_TRUE(device()->apply());  // alone: the output page would reset the enables next
  // Applying in ASIO form replaces the process-wide host, so current() must be asked again; the
  // pointer taken before is not to be used after this point. The new host has to carry over the
  // listener and the work thread, as nobody sets them a second time.
  AudioHost* after = AudioHost::current();
  EXPECT_EQ(system.backendsMade, made + 1) << "a new audio host over a fresh PortAudio";
  EXPECT_EQ(after->getListener(), frame);
  EXPECT_EQ(after->getWorkThread(), work.get());
  EXPECT_EQ(after->getHostApiName(), kAsio);
  EXPECT_EQ(after->getOutputDeviceName(), "Fake ASIO");
  EXPECT_TRUE(after->isOutputEnabled(5)) << "the output enables are carried over";
  // The driver's 480 is placed in numeric order between 256 and 512, and it is selected although
  // 512 was in use before.
  EXPECT_EQ(entries(device()->getBufferSizeChoice()),
            (std::vector<std::string>{"64", "128", "256", "480", "512", "1024", "2048"}));
  EXPECT_EQ(selected(device()->getBufferSizeChoice()), "480");
  EXPECT_TRUE(device()->getAsioButton()->IsEnabled());
  EXPECT_TRUE(device()->getResetButton()->IsEnabled());
  EXPECT_EQ(entries(output()->getChannelChoice(0)).front(), "Out 0 - (1)") << "the driver's channel names";
  // The second row starts on channel 1, next to the first row's channel 0.
  EXPECT_EQ(output()->getChannelChoice(1)->GetSelection(), 1);
  EXPECT_EQ(device()->statusText(3), "Sample Rate: 48000 Hz");

  // The buttons act on the open device, so they go off as soon as the selection differs from it.
  // The hidden input choice follows the output choice.
  choose(device()->getOutputDeviceChoice(), "Other ASIO");
  EXPECT_FALSE(device()->getAsioButton()->IsEnabled());
  EXPECT_FALSE(device()->getResetButton()->IsEnabled());
  EXPECT_EQ(device()->statusText(2), "Buffer latency: N/A");
  EXPECT_EQ(selected(device()->getInputDeviceChoice()), "Other ASIO");
}

TEST_F(SettingsDialogTest, theAsioControlPanelReopensTheDeviceWithThePreviousSettings) {
  open();
  choose(device()->getDeviceTypeChoice(), kAsio);
  dialog->applyAll();
  // An enable outside the first two channels, to see whether it survives the reopening.
  AudioHost::current()->setOutputEnabled(3, true);
  const int opened = system.log->opened;
  // The handler has shown the panel and opened the device again by the time press returns: one
  // panel, one more stream.
  press(device()->getAsioButton());
  EXPECT_EQ(CountingBackend::panels, 1);
  // Read again after the press, since the audio host may have been replaced.
  AudioHost* audio = AudioHost::current();
  EXPECT_TRUE(audio->isStreamOpen());
  EXPECT_EQ(system.log->opened, opened + 1);
  EXPECT_EQ(audio->getOutputDeviceName(), "Fake ASIO");
  EXPECT_TRUE(audio->isOutputEnabled(3));
  // After the panel the page counts as edited: Apply is on and the figures read N/A, even though
  // the stream is already running.
  EXPECT_TRUE(applyEnabled());
  EXPECT_EQ(device()->statusText(0), "Input latency: N/A");
  EXPECT_EQ(device()->statusText(3), "Sample Rate: N/A");

  // A name no ASIO device with outputs has: nothing happens.
  system.devices.devices[4].name = "Renamed";
  // The rename above reaches PortAudio only through a fresh backend, hence the rebuild. The dialog
  // is not told and still shows "Fake ASIO", a name the new backend does not list.
  AudioHost::rebuildCurrent()->openNewDev(kAlsa, "hw0", "hw0", 512, -1, nullptr);
  // The name is not found, so the panel count stays at 1.
  press(device()->getAsioButton());
  EXPECT_EQ(CountingBackend::panels, 1);
}

TEST_F(SettingsDialogTest, aResetKeepsTheEnablesOrFallsBackToTheFirstTwoChannelsWhenTheCountChanged) {
  open();
  choose(device()->getDeviceTypeChoice(), kAsio);
  dialog->applyAll();
  // Output 4 and channel 6 both exist on the eight-channel "Fake ASIO". The enable and the route
  // are set together to show that a reset treats them differently: the enable is kept, the route
  // returns to its default 0.
  AudioHost::current()->setOutputEnabled(4, true);
  AudioHost::current()->setOutputRoute(0, 6);
  press(device()->getResetButton());
  AudioHost* audio = AudioHost::current();
  EXPECT_TRUE(audio->isStreamOpen());
  EXPECT_TRUE(audio->isOutputEnabled(4)) << "same channel count: the enables come back";
  EXPECT_EQ(audio->getOutputRoute(0), 0) << "routes are the new host's defaults";
  EXPECT_FALSE(applyEnabled()) << "a reset is no edit";
  EXPECT_FALSE(device()->isChanged());

  // The driver now reports four outputs instead of eight.
  system.devices.devices[4].maxOutputChannels = 4;
  // The rebuild reads the changed list, finds 4 channels where there were 8, and drops the old
  // enables instead of copying them.
  press(device()->getResetButton());
  audio = AudioHost::current();
  EXPECT_EQ(audio->getOutputChannelCount(), 4);
  // Checks the host's whole range of outputs and not just the device's four: output 4, enabled
  // above, must be off now.
  for (int i = 0; i < AudioHost::kOutputs; ++i) EXPECT_EQ(audio->isOutputEnabled(i), i < 2) << i;
  EXPECT_EQ(audio->getOutputRoute(0), 0);
  EXPECT_EQ(audio->getOutputRoute(1), 1);
  EXPECT_EQ(output()->getChannelChoice(0)->GetCount(), 4u) << "the output page is rebuilt";
}

// ---- Applying and switching pages ----

TEST_F(SettingsDialogTest, theShownEntryDoesNothingAndLeavingAChangedDevicePageAsks) {
  open();
  // Choosing the entry already shown is no change of page, so no question is asked.
  pickPage(dialog, 0);
  EXPECT_TRUE(boxes.empty());
  choose(device()->getBufferSizeChoice(), "1024");
  // The answer has to be in place before pickPage, because the box is asked and answered inside
  // the event.
  answers = {BoxAnswer::Cancel};
  pickPage(dialog, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Apply changes?");
  EXPECT_EQ(boxes[0].text, "You have made changes that need to be applied before you can switch to a different page.");
  EXPECT_EQ(boxes[0].buttons, host::BoxButtons::OkCancel);
  EXPECT_EQ(boxes[0].okLabel, "Apply");
  // pickPage had moved the list to entry 1; after Cancel the list, the shown page and the current
  // index must agree on 0 again, and the 1024 stays unapplied.
  EXPECT_EQ(dialog->getCurrentIndex(), 0);
  EXPECT_EQ(dialog->getPageList()->GetSelection(), 0);
  EXPECT_TRUE(shown(device()));
  EXPECT_EQ(AudioHost::current()->getBufferSize(), 512);

  // Pending channel edits are applied with the device in the same pass.
  answers = {BoxAnswer::Ok};
  // Ok applies first and switches afterwards: the host has 1024 frames and the input page is in
  // front.
  pickPage(dialog, 2);
  EXPECT_EQ(AudioHost::current()->getBufferSize(), 1024);
  EXPECT_EQ(dialog->getCurrentIndex(), 2);
  EXPECT_TRUE(shown(input()));
  EXPECT_FALSE(shown(device()));
  EXPECT_FALSE(applyEnabled());
}

TEST_F(SettingsDialogTest, channelPagesSwitchWithoutAQuestionAndTheirEditsWaitForApply) {
  open(1);
  // The edit is made on page 1 and applied while page 2 is in front, so applyAll has to reach
  // hidden pages as well.
  choose(output()->getChannelChoice(0), 1);  // swaps with the right row
  pickPage(dialog, 2);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dialog->getCurrentIndex(), 2);
  EXPECT_EQ(AudioHost::current()->getOutputRoute(0), 0) << "not applied yet";
  dialog->applyAll();
  // The right row moved when the left took its channel, so both routes change although one row was
  // touched.
  EXPECT_EQ(AudioHost::current()->getOutputRoute(0), 1);
  EXPECT_EQ(AudioHost::current()->getOutputRoute(1), 0);
}

TEST_F(SettingsDialogTest, okWithoutAnEditAppliesNothing) {
  AudioHost::current()->setOutputRoute(0, 1);  // a route the output page would rewrite
  open();
  // Both the count of opened streams and the route must stay as they are: applyAll leaves unedited
  // pages alone while a stream is playing.
  const int opened = system.log->opened;
  dialog->applyAll();
  EXPECT_EQ(system.log->opened, opened);
  EXPECT_EQ(AudioHost::current()->getOutputRoute(0), 1);
}

// A stream that stopped (its device went away) or never opened: the dialog offers the
// device it shows, and Apply opens it without an edit first.
TEST_F(SettingsDialogTest, withNoStreamPlayingApplyOpensTheShownDeviceWithoutAnEdit) {
  // Ends the stream but leaves the host in place, and the dialog can still show "hw0" as its
  // device.
  AudioHost::current()->unloadDriver();
  ASSERT_FALSE(AudioHost::current()->isStreamOpen());
  open();
  // Apply is on from the start here, unlike with a running stream, where it waits for an edit.
  EXPECT_TRUE(applyEnabled());
  const int opened = system.log->opened;
  dialog->applyAll();
  EXPECT_EQ(system.log->opened, opened + 1);
  EXPECT_TRUE(AudioHost::current()->isStreamOpen());
  EXPECT_EQ(AudioHost::current()->getOutputDeviceName(), "hw0");
  EXPECT_FALSE(applyEnabled());
}

TEST_F(SettingsDialogTest, aDeviceApplyPutsTheOutputRowsBackOnTheFirstTwoChannels) {
  // The pair is swapped before the dialog opens, so the output page starts with its left row on
  // channel 1.
  AudioHost::current()->setOutputRoute(0, 1);
  AudioHost::current()->setOutputRoute(1, 0);
  open();
  EXPECT_EQ(output()->getChannelChoice(0)->GetSelection(), 1);
  // A different output device: the old routing is not carried to "quad", and the rows go back to
  // channels 0 and 1. The next test covers the opposite case, in which the device stays the same.
  choose(device()->getOutputDeviceChoice(), "quad");
  dialog->applyAll();
  EXPECT_EQ(AudioHost::current()->getOutputRoute(0), 0);
  EXPECT_EQ(AudioHost::current()->getOutputRoute(1), 1);
  EXPECT_TRUE(AudioHost::current()->isOutputEnabled(0));
  EXPECT_TRUE(AudioHost::current()->isOutputEnabled(1));
}

// Reopening the device in use (another buffer size, the same output device chosen again,
// another input device) keeps the output routing the user applied.
TEST_F(SettingsDialogTest, reopeningTheSameOutputDeviceKeepsTheAppliedRouting) {
  open(1);
  choose(output()->getChannelChoice(0), 1);  // the pair swaps
  dialog->applyAll();
  ASSERT_EQ(AudioHost::current()->getOutputRoute(0), 1);
  ASSERT_EQ(AudioHost::current()->getOutputRoute(1), 0);
  pickPage(dialog, 0);
  // The edits build on each other, since each is applied before the next: 256 frames first, then
  // "hw0" chosen again, then "mic4" as input. Choosing the output already selected still counts as
  // an edit, because the choice event is what the page reacts to.
  const std::function<void()> edits[] = {
      [&] { choose(device()->getBufferSizeChoice(), "256"); },
      [&] { choose(device()->getOutputDeviceChoice(), "hw0"); },
      [&] { choose(device()->getInputDeviceChoice(), "mic4"); },
  };
  for (size_t e = 0; e < std::size(edits); ++e) {
    SCOPED_TRACE(e);
    // Read anew in each round, so that every edit has to account for exactly one more stream.
    const int opened = system.log->opened;
    edits[e]();
    dialog->applyAll();
    // Without a new stream the routing checks below would hold trivially, so the test stops here
    // in that case.
    ASSERT_EQ(system.log->opened, opened + 1) << "the device opened again";
    EXPECT_EQ(AudioHost::current()->getOutputRoute(0), 1);
    EXPECT_EQ(AudioHost::current()->getOutputRoute(1), 0);
    EXPECT_TRUE(AudioHost::current()->isOutputEnabled(0));
    EXPECT_TRUE(AudioHost::current()->isOutputEnabled(1));
    // The rows are checked besides the host's routes, as the page is refilled after the device
    // opens and could show the default order again.
    EXPECT_EQ(output()->getChannelChoice(0)->GetSelection(), 1);
    EXPECT_EQ(output()->getChannelChoice(1)->GetSelection(), 0);
  }
}

// ---- The channel pages ----

TEST_F(SettingsDialogTest, outputRowsOfAPairSwapAndAOneChannelDeviceLeavesTheRightRowOff) {
  open(1);
  EXPECT_EQ(output()->rowCount(), 2);
  EXPECT_EQ(output()->getMultiOutCheck(), nullptr) << "two engine outputs: no Multi-out";
  EXPECT_EQ(output()->getChannelLabel(0)->GetLabel(), "Output(L) 1:");
  EXPECT_EQ(output()->getChannelLabel(1)->GetLabel(), "Output(R) 1:");
  EXPECT_EQ(entries(output()->getChannelChoice(0)), (std::vector<std::string>{"Output 1", "Output 2"}));
  // The right row takes channel 0 from the left, which gets the right row's old channel 1. Two
  // rows of a pair thus do not end up on one channel.
  choose(output()->getChannelChoice(1), 0);
  EXPECT_EQ(output()->getChannelChoice(0)->GetSelection(), 1);
  choose(output()->getChannelChoice(0), 0);
  EXPECT_EQ(output()->getChannelChoice(1)->GetSelection(), 1) << "and back";

  pickPage(dialog, 0);
  // "mono1" has a single output. The left row takes it, the right row has no selection, and output
  // 1 is disabled rather than sent to a channel that does not exist.
  choose(device()->getOutputDeviceChoice(), "mono1");
  dialog->applyAll();
  EXPECT_EQ(output()->getChannelChoice(0)->GetSelection(), 0);
  EXPECT_EQ(output()->getChannelChoice(1)->GetSelection(), wxNOT_FOUND);
  EXPECT_TRUE(AudioHost::current()->isOutputEnabled(0));
  EXPECT_FALSE(AudioHost::current()->isOutputEnabled(1));
}

TEST_F(SettingsDialogTest, multiOutEnablesTheLaterPairsAndApplyEnablesTheirOutputs) {
  open(1);
  // The program's engine has two outputs; a page of four rows shows the Multi-out form.
  auto* page = new AudioOutputPage(engine, dialog, wxID_ANY, wxDefaultPosition, {325, 210}, wxVSCROLL, 4);
  // This page is made by hand and is not one of the dialog's own three, so the test calls its
  // apply() directly; applyAll would go to the others.
  ASSERT_NE(page->getMultiOutCheck(), nullptr);
  EXPECT_EQ(page->getChannelLabel(2)->GetLabel(), "Output(L) 2:");
  // Rows 2 and 3, the second pair, stay disabled until Multi-out is ticked.
  EXPECT_FALSE(page->getChannelChoice(2)->IsEnabled());
  EXPECT_FALSE(page->getChannelLabel(3)->IsEnabled());
  EXPECT_EQ(page->getChannelChoice(2)->GetSelection(), 0) << "output 2's default route is channel 0";
  tick(page->getMultiOutCheck(), true);
  EXPECT_TRUE(page->getChannelChoice(2)->IsEnabled());
  // The page is a child of the dialog, and its edit reaches the dialog's Apply button.
  EXPECT_TRUE(applyEnabled());
  page->apply();
  // Enabling goes by row and not by what the device offers: "hw0" has two channels, yet outputs 2
  // and 3 are enabled too.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(AudioHost::current()->isOutputEnabled(i)) << i;
  EXPECT_TRUE(engine->getMultiOut());
  // Unticking must take back the enables of the later pair and the engine's flag, while the routes
  // stay stored.
  tick(page->getMultiOutCheck(), false);
  page->apply();
  EXPECT_FALSE(AudioHost::current()->isOutputEnabled(2));
  EXPECT_EQ(AudioHost::current()->getOutputRoute(2), 0) << "the route is stored for a disabled output too";
  EXPECT_FALSE(engine->getMultiOut());
  page->Destroy();
}

TEST_F(SettingsDialogTest, stereoInputPicksTheNextChannelSwapsAndMonoFollowsTheLeft) {
  // Equal left and right channels are how the engine states mono input, so the stereo box starts
  // unticked.
  engine->setInputChannels(0, 0);
  open();
  choose(device()->getInputDeviceChoice(), "mic4");
  pickPage(dialog, 2);  // asks about the device edit: the answer Cancel keeps the page
  // With Ok in place the second attempt applies "mic4" and switches to the input page.
  answers = {BoxAnswer::Ok};
  pickPage(dialog, 2);
  ASSERT_EQ(dialog->getCurrentIndex(), 2);
  AudioInputPage* in = input();
  EXPECT_FALSE(in->getStereoCheck()->GetValue());
  EXPECT_EQ(in->getLeftLabel()->GetLabel(), "Channel:");
  EXPECT_FALSE(shown(in->getRightChoice()));
  // Channel 3 is the last of the four, chosen so that the step to the next channel has to wrap
  // around: (3 + 1) mod 4 = 0.
  choose(in->getLeftChoice(), 3);
  tick(in->getStereoCheck(), true);
  EXPECT_EQ(in->getLeftLabel()->GetLabel(), "Left channel:");
  EXPECT_TRUE(shown(in->getRightChoice()));
  EXPECT_EQ(in->getRightChoice()->GetSelection(), 0) << "after the last channel comes the first";
  choose(in->getLeftChoice(), 0);  // the right side's channel: the two swap
  EXPECT_EQ(in->getRightChoice()->GetSelection(), 3);
  // The same swap from the other side: the right takes 0, the left gets 3.
  choose(in->getRightChoice(), 0);
  EXPECT_EQ(in->getLeftChoice()->GetSelection(), 3);
  dialog->applyAll();
  EXPECT_EQ(engine->getInputChannelLeft(), 3);
  EXPECT_EQ(engine->getInputChannelRight(), 0);

  // Going back to mono copies the left channel, 3, over the right side's 0, though that row is
  // hidden again.
  tick(in->getStereoCheck(), false);
  EXPECT_EQ(in->getRightChoice()->GetSelection(), 3);
  choose(in->getLeftChoice(), 1);
  EXPECT_EQ(in->getRightChoice()->GetSelection(), 1) << "in mono the hidden right side follows";
  // Mono reaches the engine as the same channel on both sides.
  dialog->applyAll();
  EXPECT_EQ(engine->getInputChannelLeft(), 1);
  EXPECT_EQ(engine->getInputChannelRight(), 1);
}

TEST_F(SettingsDialogTest, aOneChannelInputStaysMono) {
  open();
  // No apply is needed, as the input page follows the device choice at once.
  choose(device()->getInputDeviceChoice(), "mono1");
  AudioInputPage* in = input();
  EXPECT_FALSE(in->getStereoCheck()->IsEnabled());
  // Sends the event to the disabled box on purpose: the handler itself must refuse stereo for a
  // single channel and untick the box.
  tick(in->getStereoCheck(), true);
  EXPECT_FALSE(in->getStereoCheck()->GetValue());
  EXPECT_EQ(in->getLeftLabel()->GetLabel(), "Channel:");
  EXPECT_FALSE(shown(in->getRightChoice()));
}

TEST_F(SettingsDialogTest, theInputPageShowsTheEnginesStereoPair) {
  // Two different channels mean stereo. The reversed order, 1 then 0, shows that the page keeps
  // each side's channel and does not sort them.
  engine->setInputChannels(1, 0);
  open(2);
  EXPECT_TRUE(input()->getStereoCheck()->GetValue());
  EXPECT_EQ(input()->getLeftChoice()->GetSelection(), 1);
  EXPECT_EQ(input()->getRightChoice()->GetSelection(), 0);
  EXPECT_EQ(input()->getLeftLabel()->GetLabel(), "Left channel:");
}

// ---- The metronome dialog ----

// Records what the dialog asks of the engine and answers from its own state.
class RecordingMetronome : public MetronomeListener {
 public:
  bool isMetronomeOn() override { return on; }
  // Counts calls and not changes of state, so a needless call with the same value would be
  // noticed.
  void setMetronomeOn(bool v) override { on = v, ++switches; }
  void setBeatLength(float q) override { beat = q; }
  float getBeatLength() override { return beat; }
  void setTimeSigNumerator(int n) override { numerator = n; }
  void setTimeSigDenominator(int d) override { denominator = d; }
  int getTimeSigNumerator() override { return numerator; }
  int getTimeSigDenominator() override { return denominator; }
  void setFirstBeatClick(size_t i) override { firstClick = i; }
  void setOtherBeatClick(size_t i) override { otherClick = i; }
  std::string getFirstBeatClickName() override { return ""; }
  std::string getOtherBeatClickName() override { return ""; }
  void setFirstBeatVolume(float v) override { firstVolume = v; }
  void setOtherBeatVolume(float v) override { otherVolume = v; }
  float getFirstBeatVolume() override { return firstVolume; }
  float getOtherBeatVolume() override { return otherVolume; }
  // The count and the click names play no part in these tests: the dialog gets its list of clicks
  // through its constructor.
  size_t getClickCount() override { return 0; }
  std::string getClickName(size_t) override { return ""; }
  void setPreview(bool v) override { preview = v; }
  bool isOnlyWhilePlaying() override { return onlyWhilePlaying; }
  void setOnlyWhilePlaying(bool v) override { onlyWhilePlaying = v; }
  void process(float**, float**, int, int, OutputMask) override {}
  void setTimeSignature(int, int) override {}
  void setMetronomeVolume(float) override {}
  float getMetronomeVolume() override { return 1.0f; }

  // The starting state: metronome off, 4/4, a beat of one quarter note, all gains at 1. Tests set
  // the fields directly to play the engine's side.
  bool on = false, preview = false, onlyWhilePlaying = true;
  int switches = 0, numerator = 4, denominator = 4;
  float beat = 1.0f, firstVolume = 1.0f, otherVolume = 1.0f;
  size_t firstClick = 0, otherClick = 0;
};

// Gives null both when the dialog has no control with this id and when the control is of another
// type, so tests can use it to check that a control was left out.
template <typename T>
T* control(wxWindow* dialog, int id) {
  return dynamic_cast<T*>(dialog->FindWindow(id));
}

// Setting the value sends no event, so the drag of the thumb is sent separately with the same
// value.
void scrollTo(wxSlider* s, int value) {
  s->SetValue(value);
  wxScrollEvent e(wxEVT_SCROLL_THUMBTRACK, s->GetId(), value, wxHORIZONTAL);
  e.SetEventObject(s);
  s->GetEventHandler()->ProcessEvent(e);
}

// The position in this list is the number the engine is given for a click: "Click2_Hard" is 2.
const std::vector<std::string> kClicks = {"Click1_Hard", "Click1_Soft", "Click2_Hard"};

TEST(MetronomeNotes, offeredRowsFollowTheDenominator) {
  // The first row is the note the denominator stands for, so 8 starts at eighth notes and longer
  // notes drop out. At 16 a single row is left.
  const struct {
    int denominator;
    std::vector<std::string> rows;
  } cases[] = {
      {2, {"Half Notes", "Quarter Notes", "Quarter Triplet Notes", "Eighth Notes", "Eighth Triplet Notes",
           "Sixteenth Notes", "Sixteenth Triplet Notes"}},
      {4, {"Quarter Notes", "Eighth Notes", "Eighth Triplet Notes", "Sixteenth Notes", "Sixteenth Triplet Notes"}},
      {8, {"Eighth Notes", "Sixteenth Notes", "Sixteenth Triplet Notes"}},
      {16, {"Sixteenth Notes"}},
  };
  // This test has no fixture to bring up the toolkit, so it does so itself before the first
  // window.
  if (!hosttest::startToolkit()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  for (const auto& c : cases) {
    RecordingMetronome m;
    // Made anew in each round, so no list is left over from the denominator before. Leaving out
    // the time signature does not affect the note list, which showDenominator fills.
    MetronomeDialog d(nullptr, kClicks, &m, MetronomeDialog::kNoTimeSignature);
    d.showDenominator(c.denominator);
    EXPECT_EQ(entries(control<wxChoice>(&d, MetronomeDialog::kIdNote)), c.rows) << c.denominator;
  }
}

TEST_F(SettingsDialogTest, theFramesMetronomeDialogShowsTheSwitchNotesAndClicksOnly) {
  // The flags work in both directions: kNoTimeSignature takes the numerator and denominator away,
  // while kSwitch adds a control. The preview and only-while-playing controls are not asked for
  // and must be missing.
  MetronomeDialog d(frame, kClicks, engine, MetronomeDialog::kNoTimeSignature | MetronomeDialog::kSwitch);
  EXPECT_EQ(d.GetTitle(), "Metronome Settings");
  ASSERT_NE(control<wxCheckBox>(&d, MetronomeDialog::kIdSwitch), nullptr);
  EXPECT_EQ(control<wxCheckBox>(&d, MetronomeDialog::kIdSwitch)->GetLabel(), "Metronome ON");
  EXPECT_NE(control<wxChoice>(&d, MetronomeDialog::kIdNote), nullptr);
  EXPECT_EQ(control<wxCheckBox>(&d, MetronomeDialog::kIdOnlyWhilePlaying), nullptr);
  EXPECT_EQ(control<wxSpinCtrl>(&d, MetronomeDialog::kIdNumerator), nullptr);
  EXPECT_EQ(control<wxChoice>(&d, MetronomeDialog::kIdDenominator), nullptr);
  EXPECT_EQ(control<wxToggleButton>(&d, MetronomeDialog::kIdPreview), nullptr);
  EXPECT_EQ(entries(control<wxChoice>(&d, MetronomeDialog::kIdFirstClick)), kClicks);
  EXPECT_EQ(entries(control<wxChoice>(&d, MetronomeDialog::kIdOtherClick)), kClicks);
  // The level range is in decibels, 12 either way.
  auto* slider = control<wxSlider>(&d, MetronomeDialog::kIdFirstLevel);
  EXPECT_EQ(slider->GetMin(), -12);
  EXPECT_EQ(slider->GetMax(), 12);

  auto* on = control<wxCheckBox>(&d, MetronomeDialog::kIdSwitch);
  // This dialog is connected to the real engine, and the tick must have reached it by the time the
  // event returns.
  tick(on, true);
  EXPECT_TRUE(engine->isMetronomeOn()) << "at once, without OK";
  tick(on, false);
  EXPECT_FALSE(engine->isMetronomeOn());
}

TEST_F(SettingsDialogTest, beatLengthSelectsItsRowOrTheFirstWithoutChangingTheEngine) {
  RecordingMetronome m;
  MetronomeDialog d(frame, kClicks, &m, MetronomeDialog::kNoTimeSignature | MetronomeDialog::kSwitch);
  auto* notes = control<wxChoice>(&d, MetronomeDialog::kIdNote);
  m.denominator = 4;
  d.showDenominator(4);
  // Beat lengths are counted in quarter notes, so 0.5 is an eighth, the second row in x/4.
  d.showBeatLength(0.5f);
  EXPECT_EQ(notes->GetCount(), 5u);
  EXPECT_EQ(selected(notes), "Eighth Notes");
  EXPECT_EQ(notes->GetSelection(), 1);

  m.denominator = 8;
  // A beat of one quarter has no row under the denominator 8. The list falls back to its first
  // row, eighth notes, which would be 0.5, but this must not be sent to the engine.
  m.beat = 1.0f;
  d.showDenominator(8);
  d.showBeatLength(1.0f);
  EXPECT_EQ(selected(notes), "Eighth Notes");
  EXPECT_EQ(m.beat, 1.0f) << "the engine keeps its beat until the user picks a row";
  choose(notes, "Sixteenth Triplet Notes");
  // A sixteenth is 0.25 of a quarter note and a triplet takes two thirds of that: 0.25 * 2 / 3 =
  // 1/6.
  EXPECT_NEAR(m.beat, 1.0f / 6.0f, 1e-6);
}

TEST_F(SettingsDialogTest, theTimeSignatureBoxRefillsTheNotesAndTellsTheEngine) {
  RecordingMetronome m;
  MetronomeDialog d(frame, kClicks, &m, MetronomeDialog::kOnlyWhilePlaying | MetronomeDialog::kPreview);
  d.showDenominator(4);
  auto* denominators = control<wxChoice>(&d, MetronomeDialog::kIdDenominator);
  ASSERT_NE(denominators, nullptr);
  EXPECT_EQ(entries(denominators), (std::vector<std::string>{"2", "4", "8", "16"}));
  // A choice by the user, unlike showDenominator, goes to the engine: the denominator becomes 8,
  // the notes shrink to three rows, and the beat moves to the first of them, an eighth = 0.5.
  choose(denominators, "8");
  EXPECT_EQ(m.denominator, 8);
  EXPECT_EQ(control<wxChoice>(&d, MetronomeDialog::kIdNote)->GetCount(), 3u);
  EXPECT_FLOAT_EQ(m.beat, 0.5f);
  d.showDenominator(3);  // no such entry: "4"
  EXPECT_EQ(selected(denominators), "4");

  auto* only = control<wxCheckBox>(&d, MetronomeDialog::kIdOnlyWhilePlaying);
  ASSERT_NE(only, nullptr);
  EXPECT_TRUE(only->GetValue()) << "ticked as the engine is";
  tick(only, false);
  EXPECT_FALSE(m.onlyWhilePlaying);
  auto* spin = control<wxSpinCtrl>(&d, MetronomeDialog::kIdNumerator);
  EXPECT_EQ(spin->GetMin(), 2);
  EXPECT_EQ(spin->GetMax(), 31);
  // SetValue alone does not tell the dialog, so the spin event is sent by hand, and the handler
  // takes the 7 to the engine.
  spin->SetValue(7);
  wxSpinEvent se(wxEVT_SPINCTRL, spin->GetId());
  se.SetEventObject(spin);
  spin->GetEventHandler()->ProcessEvent(se);
  EXPECT_EQ(m.numerator, 7);
}

TEST_F(SettingsDialogTest, slidersSetGainsFromDecibelsAndShowGainsTruncated) {
  RecordingMetronome m;
  MetronomeDialog d(frame, kClicks, &m, MetronomeDialog::kNoTimeSignature);
  auto* first = control<wxSlider>(&d, MetronomeDialog::kIdFirstLevel);
  auto* other = control<wxSlider>(&d, MetronomeDialog::kIdOtherLevel);
  scrollTo(first, -6);
  // The gain is 10^(dB / 20), so -6 dB gives 0.501 and 12 dB gives 3.981.
  EXPECT_NEAR(m.firstVolume, std::pow(10.0, -6.0 / 20.0), 1e-6);
  EXPECT_NEAR(m.firstVolume, 0.501, 0.001);
  scrollTo(other, 12);
  EXPECT_NEAR(m.otherVolume, 3.981, 0.001);
  // The way back is 20 * log10(gain), cut towards zero: 0.7 is -3.10 dB and shows -3, 1.5 is 3.52
  // dB and shows 3, where rounding would give 4. A gain of 0 has no finite level and ends at -12;
  // 100 is 40 dB and stops at 12.
  const struct {
    float gain;
    int shown;
  } cases[] = {{0.7f, -3}, {0.5f, -6}, {1.0f, 0}, {1.5f, 3}, {0.0f, -12}, {100.0f, 12}};
  for (const auto& c : cases) {
    d.showFirstBeatVolume(c.gain);
    EXPECT_EQ(first->GetValue(), c.shown) << c.gain;
  }
  choose(control<wxChoice>(&d, MetronomeDialog::kIdOtherClick), "Click2_Hard");
  EXPECT_EQ(m.otherClick, 2u);
  d.selectFirstClick("Click1_Soft");
  EXPECT_EQ(selected(control<wxChoice>(&d, MetronomeDialog::kIdFirstClick)), "Click1_Soft");
  // A name not in the list leaves the selection where it was.
  d.selectFirstClick("Click9_Hard");
  EXPECT_EQ(selected(control<wxChoice>(&d, MetronomeDialog::kIdFirstClick)), "Click1_Soft") << "an unknown name";
}

TEST_F(SettingsDialogTest, closingTheDialogStopsThePreview) {
  // Declared outside the block below so that it is still there after the dialog is destroyed, when
  // the preview must have been switched off.
  RecordingMetronome m;
  {
    MetronomeDialog d(frame, kClicks, &m, MetronomeDialog::kPreview);
    auto* preview = control<wxToggleButton>(&d, MetronomeDialog::kIdPreview);
    ASSERT_NE(preview, nullptr);
    preview->SetValue(true);
    wxCommandEvent e(wxEVT_TOGGLEBUTTON, preview->GetId());
    e.SetEventObject(preview);
    e.SetInt(1);
    preview->GetEventHandler()->ProcessEvent(e);
    EXPECT_TRUE(m.preview);
  }
  EXPECT_FALSE(m.preview);
}

TEST_F(SettingsDialogTest, applyMetronomeOnSendsTheSwitchOnlyWhenItDiffers) {
  RecordingMetronome m;
  MetronomeDialog d(frame, kClicks, &m, MetronomeDialog::kSwitch);
  // The metronome is off already, so the engine is not called. The next call differs, so it is
  // passed on once and the box is ticked with it.
  d.applyMetronomeOn(false);
  EXPECT_EQ(m.switches, 0);
  d.applyMetronomeOn(true);
  EXPECT_EQ(m.switches, 1);
  EXPECT_TRUE(control<wxCheckBox>(&d, MetronomeDialog::kIdSwitch)->GetValue());
}

// ---- The tempo dialog ----

void sendEnter(wxSpinCtrl* spin) {
  // Sends the Enter key's event without a text of its own; the handler works with the value the
  // test has put into the control.
  wxCommandEvent e(wxEVT_TEXT_ENTER, spin->GetId());
  e.SetEventObject(spin);
  spin->GetEventHandler()->ProcessEvent(e);
}

// Typing out-of-range values is driven with real keys in the program's own test.
TEST_F(SettingsDialogTest, tempoShowsWholeBeatsAndPassesEachAcceptedValueAtOnce) {
  // A fraction shows two things: the control cuts 120.7 to 120, and filling it sends nothing back,
  // or the engine would be left at 120.0.
  engine->setTempo(120.7);
  auto* d = dynamic_cast<host::TempoDialog*>(frame->createTempoDialog());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetTitle(), "Set Tempo");
  EXPECT_EQ(d->getSpin()->GetValue(), 120);
  EXPECT_EQ(d->getSpin()->GetMin(), 1);
  EXPECT_EQ(d->getSpin()->GetMax(), 300);
  EXPECT_DOUBLE_EQ(engine->getTempo(), 120.7) << "opening changes nothing";

  // SetValue does not reach the engine by itself; the Enter event does.
  d->getSpin()->SetValue(140);
  sendEnter(d->getSpin());
  EXPECT_DOUBLE_EQ(engine->getTempo(), 140.0);
  EXPECT_EQ(d->getShownTempo(), 140);
  d->getSpin()->SetValue(90);
  // The other way in: a step of the arrows arrives as a spin event, and needs no Enter.
  wxSpinEvent step(wxEVT_SPINCTRL, d->getSpin()->GetId());
  step.SetEventObject(d->getSpin());
  d->getSpin()->GetEventHandler()->ProcessEvent(step);
  EXPECT_DOUBLE_EQ(engine->getTempo(), 90.0) << "each step reaches the engine at once";
  d->Destroy();
}

TEST_F(SettingsDialogTest, aProjectsTempoIsShownTruncatedWithoutChangingTheEngine) {
  engine->setTempo(120.0);
  // Opened through the menu event and not by createTempoDialog, so that the frame holds the dialog
  // and can pass later tempos on to it.
  wxCommandEvent menu(wxEVT_MENU, host::kMenuTempo);
  frame->GetEventHandler()->ProcessEvent(menu);
  auto* d = dynamic_cast<host::TempoDialog*>(frame->getTempoDialog());
  ASSERT_NE(d, nullptr);
  engine->setTempo(98.5);
  // The cast cuts 98.5 to 98. Showing the number must not count as an edit, or the project's tempo
  // would lose its half beat.
  frame->showTempoInDialog(static_cast<int>(frame->getTempo()));
  EXPECT_EQ(d->getSpin()->GetValue(), 98);
  EXPECT_DOUBLE_EQ(engine->getTempo(), 98.5);
  d->Close();
  // wxWidgets puts off the deletion of a closed top-level window to idle time, so the idle pass is
  // run here before the frame is asked for the dialog.
  wxTheApp->ProcessIdle();
  EXPECT_EQ(frame->getTempoDialog(), nullptr);
}

}  // namespace

// ---- Device changes while a real stream plays ----

// PortAudio of this system with JACK's host API presented as "ASIO": the dialog's ASIO
// form (which rebuilds the audio host on every apply and reset) then runs over a real,
// paced device.
class JackAsAsio : public pa::Backend {
 public:
  // Forwards to the system's PortAudio, apart from the host API's description and the three ASIO
  // calls, which it answers itself.
  JackAsAsio() : system(pa::makeSystemBackend()) {}
  void initialize() override { system->initialize(); }
  void terminate() override { system->terminate(); }
  int hostApiCount() override { return system->hostApiCount(); }
  pa::HostApiInfo hostApi(int i) override {
    pa::HostApiInfo info = system->hostApi(i);
    // Changes the name and type but not the position, so the API index inside each device's entry
    // still fits.
    if (info.name == enginetest::kJack) info = {pa::kAsioHostApiName, pa::kHostApiTypeAsio};
    return info;
  }
  int defaultHostApi() override { return system->defaultHostApi(); }
  int deviceCount() override { return system->deviceCount(); }
  pa::DeviceInfo device(int i) override { return system->device(i); }
  int defaultInputDevice() override { return system->defaultInputDevice(); }
  int defaultOutputDevice() override { return system->defaultOutputDevice(); }
  bool isFormatSupported(const pa::StreamSide* in, const pa::StreamSide* out, double rate) override {
    return system->isFormatSupported(in, out, rate);
  }
  std::unique_ptr<pa::Stream> openStream(const pa::StreamSide* in, const pa::StreamSide* out, double rate,
                                         unsigned long frames, pa::StreamCallback callback, void* user) override {
    return system->openStream(in, out, rate, frames, callback, user);
  }
  std::string asioChannelName(int, bool input, int channel) override {
    // Channels count from 0 and the names from 1: output channel 0 is "playback_1".
    return std::string(input ? "capture_" : "playback_") + std::to_string(channel + 1);
  }
  int asioPreferredBufferSize(int) override { return 64; }
  bool asioShowControlPanel(int, void*) override { return true; }

 private:
  std::unique_ptr<pa::Backend> system;
};

class LiveDeviceTest : public hosttest::FrameTest {
 protected:
  // The dialog goes first, then the audio host with its stream, and the maker is cleared last,
  // before the base class takes the frame down.
  void TearDown() override {
    if (dialog) dialog->Destroy();
    AudioHost::destroyCurrent();
    AudioHost::setBackendMaker({});
    FrameTest::TearDown();
  }
  AudioSettingsDialog* dialog = nullptr;
  // Outlives the audio host, whose stream ends while the server runs.
  std::unique_ptr<enginetest::JackDummyServer> jack;
};

TEST_F(LiveDeviceTest, resetAndApplyRebuildTheAudioHostWhileTheEnginePlays) {
  jack = std::make_unique<enginetest::JackDummyServer>(48000);
  const enginetest::JackDummyServer& server = *jack;
  // Must be installed before the loop below, whose temporary audio hosts take their backend from
  // it.
  AudioHost::setBackendMaker([] { return std::unique_ptr<pa::Backend>(new JackAsAsio); });
  // PortAudio lists JACK's devices only once the server answers.
  bool seen = false;
  // Each try builds a temporary audio host to get a fresh device list, then waits 200 ms. That
  // makes 150 * 200 ms = 30 s of waiting at most, and a server that has stopped ends the loop
  // early.
  for (int i = 0; i < 150 && server.running() && !seen; ++i) {
    seen = AudioHost(frame).getOutputChannelCount(pa::kAsioHostApiName, "system") >= 1;
    if (!seen) wxMilliSleep(200);
  }
  ASSERT_TRUE(seen) << "no JACK server: jackd (package jackd2, scripts/install-deps.sh) must be installed";
  // Local to the test, so it is destroyed before TearDown ends the audio host that uses it; the
  // object declared next takes care of that.
  TarnWorkThread work(engine);
  // The stream outlives this body (the fixture ends the host): it lets go of the work
  // thread first.
  struct Detach {
    // Locals are destroyed in reverse order, so this runs before the work thread goes, also when
    // an ASSERT leaves the test early. It asks current() because the host set up below will have
    // been replaced by then.
    ~Detach() {
      if (AudioHost* a = AudioHost::current()) a->setWorkThread(nullptr);
    }
  } detach;
  // The process-wide host, as in the program.
  AudioHost* first = AudioHost::createCurrent(frame);
  first->setWorkThread(&work);
  ASSERT_TRUE(first->openNewDev(pa::kAsioHostApiName, "system", "system", 64, -1, nullptr));
  // With the metronome tied to playback it would wait for the transport, so the tie is removed
  // before it is switched on.
  engine->setOnlyWhilePlaying(false);
  engine->setMetronomeOn(true);
  // The position has to move on by more than 0.01 quarter notes from where it is now, which proves
  // that the stream's callbacks still arrive. An open stream alone would not show that.
  auto plays = [&] {
    const double from = engine->getTimeInfo()->ppqPos;
    return pumpUntil([&] { return engine->getTimeInfo()->ppqPos > from + 0.01; });
  };
  ASSERT_TRUE(plays());

  dialog = new AudioSettingsDialog(engine, frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                   wxDEFAULT_DIALOG_STYLE, 0);
  dialog->Show();
  AudioDevicePage* page = dialog->devicePage();
  ASSERT_TRUE(page->isAsioForm());
  // The page recognises the open device as the one shown, otherwise the press below would act on a
  // disabled button.
  ASSERT_TRUE(page->getResetButton()->IsEnabled());
  // Repeated so that each rebuild starts from a host which is itself the result of one.
  for (int round = 0; round < 4; ++round) {
    AudioHost* before = AudioHost::current();
    press(page->getResetButton());
    EXPECT_NE(AudioHost::current(), nullptr);
    EXPECT_EQ(AudioHost::current()->getWorkThread(), &work);
    EXPECT_TRUE(AudioHost::current()->isStreamOpen()) << round;
    EXPECT_TRUE(plays()) << "round " << round;
    (void)before;
    // The same device again; the event marks the page as edited, so applyAll really reopens it.
    choose(page->getOutputDeviceChoice(), "system");
    dialog->applyAll();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_TRUE(AudioHost::current()->isStreamOpen());
    EXPECT_TRUE(plays()) << "round " << round;
  }
  // After eight rebuilds the frame must still be the listener, handed on from host to host.
  EXPECT_EQ(AudioHost::current()->getListener(), frame);
}
