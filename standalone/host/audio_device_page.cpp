/*
 * Shows the current AudioHost's host API, devices, buffer size and latencies, and opens the chosen
 * combination in apply(). Selecting a host API rebuilds both device lists; in the ASIO form,
 * selecting an output device selects the input too. The handlers of the four choices only change
 * controls, blank the texts that no longer hold and mark the page edited. The stream is reopened
 * by apply(), the ASIO panel handler and the reset handler. These may replace the host through
 * rebuildCurrent(), so they copy what they need first and go on with the pointer it returns, which
 * they check for null.
 */
#include "standalone/host/audio_device_page.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdio>
#include <vector>

#include "platform/portaudio/asio_facade.h"
#include "standalone/engine/audio_host.h"
#include "standalone/host/message_boxes.h"

namespace host {
namespace {

constexpr int kLabelWidth = 80;
constexpr int kControlWidth = 194;
constexpr int kAsioButtonWidth = 80;
// Host API name kept out of the type list; it is compared as exact text.
constexpr const char* kSkeleton = "skeleton implementation";

// Names cross between PortAudio's narrow texts and the controls as UTF-8 both ways,
// whatever the locale, so a name read back reaches PortAudio unchanged.
wxString wide(const std::string& s) { return wxString::FromUTF8(s); }
std::string narrow(const wxString& s) { return s.utf8_string(); }

// The format must hold exactly one conversion for a double. Text beyond 63 characters is cut off;
// "%1.1f ms" with 12.34 gives "12.3 ms".
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// Copies by value the names, buffer size and output flags of a host, so that they can be put into
// the one that replaces it. It must be built before the driver is unloaded or the host rebuilt.
struct RememberedHost {
  std::string api, input, output;
  int buffer = 0;
  bool enabled[AudioHost::kOutputs] = {};

  explicit RememberedHost(AudioHost* a) {
    api = a->getHostApiName();
    input = a->getInputDeviceName();
    output = a->getOutputDeviceName();
    buffer = a->getBufferSize();
    for (int i = 0; i < AudioHost::kOutputs; ++i) enabled[i] = a->isOutputEnabled(i);
  }
  // Restores the on/off flags only; output routes are not remembered here.
  void giveBackEnables(AudioHost* a) const {
    for (int i = 0; i < AudioHost::kOutputs; ++i) a->setOutputEnabled(i, enabled[i]);
  }
  // openNewDev takes the output name before the input name, the reverse of the field order above.
  bool reopen(AudioHost* a) const {
    return a->openNewDev(api.c_str(), output.c_str(), input.c_str(), buffer, -1, nullptr);
  }
};

void cannotOpen(const std::string& device) {
  MessageBoxRequest box;
  box.text = "Cannot open device " + device;
  box.caption = "Error";
  box.icon = BoxIcon::Error;
  showMessageBox(box);
}

}  // namespace

// Builds the controls, fills them from the host, then selects what is in use. SetSelection sends
// no event, so the handlers, though already connected, do not run during these selections.
AudioDevicePage::AudioDevicePage(tarnhost* e, AudioSettingsDialog* d, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style)
    : AudioOptionsPageInterface(e, d, id, pos, size, style) {
  AudioHost* audio = AudioHost::current();
  sizer = new wxBoxSizer(wxVERTICAL);
  // The label is passed as a reference to the member pointer, so the call also fills that member.
  // The row is returned because setFormShown() later hides or shows some rows whole.
  auto addRow = [&](const char* label, wxStaticText*& text, wxWindow* control) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    text = new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxSize(kLabelWidth, -1));
    row->Add(text, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(row, 0, wxEXPAND);
    return row;
  };
  deviceTypeChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(kControlWidth, -1));
  inputDeviceChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(kControlWidth, -1));
  outputDeviceChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(kControlWidth, -1));
  const wxString sizes[] = {"64", "128", "256", "512", "1024", "2048"};
  bufferSizeChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(kControlWidth, -1), 6, sizes);
  addRow("Device type:", deviceTypeLabel, deviceTypeChoice);
  inputRow = addRow("Input device:", inputLabel, inputDeviceChoice);
  addRow("Output device:", outputLabel, outputDeviceChoice);
  asioRow = new wxBoxSizer(wxHORIZONTAL);
  asioLabel = new wxStaticText(this, wxID_ANY, "ASIO control:", wxDefaultPosition, wxSize(kLabelWidth, -1));
  asioRow->Add(asioLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  asioButton = new wxButton(this, wxID_ANY, "ASIO", wxDefaultPosition, wxSize(kAsioButtonWidth, -1));
  asioRow->Add(asioButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The button is 114 pixels narrower than a choice (194 - 80); this spacer fills the difference,
  // so its left edge lines up with the choices.
  asioRow->Add(kControlWidth - kAsioButtonWidth, 0);
  sizer->Add(asioRow, 0, wxEXPAND);
  bufferRow = addRow("Buffer size:", bufferLabel, bufferSizeChoice);

  auto* texts = new wxBoxSizer(wxVERTICAL);
  inputLatencyText = new wxStaticText(this, wxID_ANY, "");
  outputLatencyText = new wxStaticText(this, wxID_ANY, "");
  bufferLatencyText = new wxStaticText(this, wxID_ANY, "");
  sampleRateText = new wxStaticText(this, wxID_ANY, "");
  for (wxStaticText* t : {inputLatencyText, outputLatencyText, bufferLatencyText, sampleRateText}) texts->Add(t);
  sizer->Add(texts, 0, wxALL, 5);
  resetButton = new wxButton(this, wxID_ANY, "Reset Device");
  sizer->Add(resetButton, 0, wxTOP | wxLEFT, 5);

  if (audio) {
    const int count = audio->getHostApiCount();
    for (int i = 0; i < count; ++i) {
      const std::string name = audio->getHostApiName(i);
      if (name != kSkeleton) deviceTypeChoice->Append(wide(name));
    }
    selectBufferSize(audio);
  }
  showStreamTexts();
  SetSizer(sizer);
  Layout();
  connectHandlers();
  if (audio) {
    // The host API goes first because selecting it clears both device lists and picks their first
    // entries; the next two calls replace those picks with the devices in use.
    selectHostApi(audio->getHostApiName());
    selectInputDevice(audio->getInputDeviceName());
    selectOutputDevice(audio->getOutputDeviceName());
  } else {
    // Without a host the type list is empty, so nothing is found and both device lists end up
    // disabled.
    selectHostApi(std::string());
  }
  // selectHostApi() marks the page changed, but filling it at start is no edit by the user.
  changed = false;
  // setFormShown() disables both buttons in the ASIO form; here the page shows the host's own
  // device, so they are turned on again.
  resetButton->Enable();
  asioButton->Enable();
}

AudioDevicePage::~AudioDevicePage() { disconnectHandlers(); }

void AudioDevicePage::connectHandlers() {
  deviceTypeChoice->Bind(wxEVT_CHOICE, &AudioDevicePage::onDeviceType, this);
  inputDeviceChoice->Bind(wxEVT_CHOICE, &AudioDevicePage::onInputDevice, this);
  outputDeviceChoice->Bind(wxEVT_CHOICE, &AudioDevicePage::onOutputDevice, this);
  bufferSizeChoice->Bind(wxEVT_CHOICE, &AudioDevicePage::onBufferSize, this);
  asioButton->Bind(wxEVT_BUTTON, &AudioDevicePage::onAsioControl, this);
  resetButton->Bind(wxEVT_BUTTON, &AudioDevicePage::onResetDevice, this);
}

// Each Unbind must name the same event, method and object as its Bind, so a handler added to
// connectHandlers() needs its counterpart here.
void AudioDevicePage::disconnectHandlers() {
  deviceTypeChoice->Unbind(wxEVT_CHOICE, &AudioDevicePage::onDeviceType, this);
  inputDeviceChoice->Unbind(wxEVT_CHOICE, &AudioDevicePage::onInputDevice, this);
  outputDeviceChoice->Unbind(wxEVT_CHOICE, &AudioDevicePage::onOutputDevice, this);
  bufferSizeChoice->Unbind(wxEVT_CHOICE, &AudioDevicePage::onBufferSize, this);
  asioButton->Unbind(wxEVT_BUTTON, &AudioDevicePage::onAsioControl, this);
  resetButton->Unbind(wxEVT_BUTTON, &AudioDevicePage::onResetDevice, this);
}

// Rows run from 0 to 3; any other number gives an empty string.
std::string AudioDevicePage::statusText(int row) const {
  const wxStaticText* t[] = {inputLatencyText, outputLatencyText, bufferLatencyText, sampleRateText};
  return row >= 0 && row < 4 ? narrow(t[row]->GetLabel()) : std::string();
}

// Reads the figures from the open host, so it belongs after a successful open. A direction with no
// channels shows N/A instead of a latency.
void AudioDevicePage::showStreamTexts() {
  AudioHost* audio = AudioHost::current();
  if (!audio) {
    showUnknownTexts(true, true, true, true);
    return;
  }
  const bool hasInput = audio->getInputChannelCount() > 0;
  const bool hasOutput = audio->getOutputChannelCount() > 0;
  inputLatencyText->SetLabel(hasInput ? formatted("Input latency: %1.1f ms", audio->inputLatencyMs)
                                      : std::string("Input latency: N/A"));
  outputLatencyText->SetLabel(hasOutput ? formatted("Output latency: %1.1f ms", audio->outputLatencyMs)
                                        : std::string("Output latency: N/A"));
  bufferLatencyText->SetLabel(formatted("Buffer latency: %1.1f ms", audio->getBufferDurationMs()));
  char rate[64];
  std::snprintf(rate, sizeof(rate), "Sample Rate: %i Hz", audio->getSampleRate());
  sampleRateText->SetLabel(rate);
}

// A false flag leaves that text as it stands, so a handler blanks only the figures its edit has
// made stale.
void AudioDevicePage::showUnknownTexts(bool input, bool output, bool buffer, bool rate) {
  if (input) inputLatencyText->SetLabel("Input latency: N/A");
  if (output) outputLatencyText->SetLabel("Output latency: N/A");
  if (buffer) bufferLatencyText->SetLabel("Buffer latency: N/A");
  if (rate) sampleRateText->SetLabel("Sample Rate: N/A");
}

// Rebuilds both device lists for the named API and preselects their first entries. An unknown name
// clears the selection, since wxNOT_FOUND is -1, and leaves both lists empty and disabled. Nothing
// is opened here.
void AudioDevicePage::selectHostApi(const std::string& name) {
  const int k = deviceTypeChoice->FindString(wide(name), true);
  deviceTypeChoice->SetSelection(k);
  isAsio = name == pa::kAsioHostApiName;
  inputDeviceChoice->Clear();
  outputDeviceChoice->Clear();
  AudioHost* audio = AudioHost::current();
  if (k == wxNOT_FOUND || !audio) {
    inputDeviceChoice->Disable();
    outputDeviceChoice->Disable();
  } else {
    // The choice leaves "skeleton implementation" out, so its index is not PortAudio's.
    int apiIndex = -1;
    // Finds the host's own index by name. If the skeleton entry sits at 1 and the wanted API at 2,
    // the choice shows that API at 1, while the device queries need 2.
    const int count = audio->getHostApiCount();
    for (int i = 0; i < count && apiIndex < 0; ++i) {
      if (audio->getHostApiName(i) == name) apiIndex = i;
    }
    std::vector<std::string> inputs, outputs;
    audio->getInputDeviceNames(apiIndex, inputs);
    audio->getOutputDeviceNames(apiIndex, outputs);
    for (const std::string& n : inputs) inputDeviceChoice->Append(wide(n));
    // Added after the real devices, so entry 0 exists even when there are none: the first device
    // if there is one, otherwise "no input".
    inputDeviceChoice->Append(kNoInputDevice);
    selectInputDevice(narrow(inputDeviceChoice->GetString(0)));
    inputDeviceChoice->Enable();
    for (const std::string& n : outputs) outputDeviceChoice->Append(wide(n));
    selectOutputDevice(outputs.empty() ? std::string() : outputs.front());
    outputDeviceChoice->Enable();
  }
  setFormShown();
  // Set for calls from code as well as from the user; the constructor clears it again.
  changed = true;
  Layout();
}

// Shows the rows of one form and hides those of the other. It moves nothing itself, so the caller
// must run Layout() afterwards.
void AudioDevicePage::setFormShown() {
  outputLabel->SetLabel(isAsio ? "ASIO device:" : "Output device:");
  sizer->Show(asioRow, isAsio, true);
  sizer->Show(resetButton, isAsio, true);
  sizer->Show(inputRow, !isAsio, true);
  sizer->Show(bufferRow, !isAsio, true);
  // The panel and reset buttons act on a driver in use, and a newly chosen API has none open yet.
  // A successful apply() enables them.
  if (isAsio) {
    asioButton->Disable();
    resetButton->Disable();
  }
}

// The match is case-sensitive, and a name not in the list clears the selection.
void AudioDevicePage::selectInputDevice(const std::string& name) {
  inputDeviceChoice->SetSelection(inputDeviceChoice->FindString(wide(name), true));
}

void AudioDevicePage::selectOutputDevice(const std::string& name) {
  outputDeviceChoice->SetSelection(outputDeviceChoice->FindString(wide(name), true));
  // One ASIO driver serves both directions.
  if (isAsio) selectInputDevice(name);
}

// Selects the host's buffer size, first inserting it in ascending order if the list lacks it. For
// 480 the search stops at 512, index 3, and 480 goes in before it; 4096 finds nothing larger and
// goes to the end.
void AudioDevicePage::selectBufferSize(AudioHost* audio) {
  const int size = audio->getBufferSize();
  const wxString text = wxString::Format("%d", size);
  if (bufferSizeChoice->FindString(text, true) == wxNOT_FOUND) {
    unsigned int at = 0;
    for (; at < bufferSizeChoice->GetCount(); ++at) {
      long v = 0;
      if (bufferSizeChoice->GetString(at).ToLong(&v) && v > size) break;
    }
    bufferSizeChoice->Insert(text, at);
  }
  bufferSizeChoice->SetStringSelection(text);
}

// Opens the selected combination and returns whether that worked. In the ASIO form the buffer row
// is hidden, yet its selection is still passed on.
bool AudioDevicePage::apply() {
  const std::string api = narrow(deviceTypeChoice->GetStringSelection());
  const std::string output = narrow(outputDeviceChoice->GetStringSelection());
  const std::string input = narrow(inputDeviceChoice->GetStringSelection());
  long frames = 0;
  bufferSizeChoice->GetStringSelection().ToLong(&frames);
  AudioHost* audio = AudioHost::current();
  // The device in use before, whose routing the user may have set.
  const std::string previousApi = audio ? audio->getHostApiName() : std::string();
  const std::string previousOutput = audio ? audio->getOutputDeviceName() : std::string();
  const int previousOutputs = audio ? audio->getOutputChannelCount() : 0;
  bool enabled[AudioHost::kOutputs] = {};
  if (isAsio && audio) {
    // A fresh PortAudio lists the ASIO drivers as they are now.
    for (int i = 0; i < AudioHost::kOutputs; ++i) enabled[i] = audio->isOutputEnabled(i);
    // The output flags were copied just above because the rebuilt host is given them again after
    // the open, whether or not it succeeded.
    audio = AudioHost::rebuildCurrent();
  }
  if (!audio) {
    cannotOpen(output);
    return false;
  }
  const bool ok = audio->openNewDev(api.c_str(), output.c_str(), input.c_str(), static_cast<int>(frames), -1,
                                    nullptr);
  if (isAsio) {
    for (int i = 0; i < AudioHost::kOutputs; ++i) audio->setOutputEnabled(i, enabled[i]);
  }
  if (ok) {
    // A new device starts from its first channels; the same device with the same channels
    // (a buffer change, say) keeps the routing the output page holds.
    const bool sameDevice = audio->getHostApiName() == previousApi && audio->getOutputDeviceName() == previousOutput &&
                            audio->getOutputChannelCount() == previousOutputs;
    dialog->refreshOutputChannels(sameDevice);
    showStreamTexts();
    // Shows the size the host reports after opening, which need not be in the list yet.
    selectBufferSize(audio);
    resetButton->Enable();
    asioButton->Enable();
  } else {
    cannotOpen(output);
  }
  return ok;
}

// The new API brings other devices, so the input channels are refilled without keeping the old
// choice and every figure becomes unknown. The output channels wait for apply().
void AudioDevicePage::onDeviceType(wxCommandEvent&) {
  selectHostApi(narrow(deviceTypeChoice->GetStringSelection()));
  dialog->refreshInputChannels(false);
  showUnknownTexts(true, true, true, true);
  recordEdit();
}

void AudioDevicePage::onInputDevice(wxCommandEvent&) {
  selectInputDevice(narrow(inputDeviceChoice->GetStringSelection()));
  dialog->refreshInputChannels(false);
  showUnknownTexts(true, false, false, false);
  recordEdit();
}

// An ASIO driver also carries the input and sets the buffer, so those latencies go stale too. Both
// buttons stay off until the newly chosen driver is opened.
void AudioDevicePage::onOutputDevice(wxCommandEvent&) {
  selectOutputDevice(narrow(outputDeviceChoice->GetStringSelection()));
  showUnknownTexts(isAsio, true, isAsio, true);
  if (isAsio) {
    resetButton->Disable();
    asioButton->Disable();
  }
  recordEdit();
}

void AudioDevicePage::onBufferSize(wxCommandEvent&) {
  showUnknownTexts(false, false, true, false);
  recordEdit();
}

// Remembers the host, unloads the driver, shows the panel, then rebuilds and reopens with the
// remembered names. The order matters: the panel call needs the driver free.
void AudioDevicePage::onAsioControl(wxCommandEvent&) {
  AudioHost* audio = AudioHost::current();
  if (!audio) return;
  const RememberedHost before(audio);
  const std::string device = narrow(outputDeviceChoice->GetStringSelection());
  // Checked before anything is unloaded, so an unknown device leaves the stream as it was.
  if (!audio->hasAsioDevice(device.c_str())) return;
  audio->unloadDriver();  // a driver can be loaded only once
  showUnknownTexts(true, true, true, true);
  audio->showAsioControlPanel(device.c_str(), GetHandle());
  audio = AudioHost::rebuildCurrent();
  SetFocus();
  if (!audio) return;
  before.reopen(audio);
  before.giveBackEnables(audio);
  // The texts were blanked above; with Apply enabled, a successful apply() fills them again.
  recordEdit();
}

// Rebuilds the host and reopens the same devices. The output flags are copied before they are
// switched off, so the copy holds the user's settings.
void AudioDevicePage::onResetDevice(wxCommandEvent&) {
  AudioHost* audio = AudioHost::current();
  if (!audio) return;
  const RememberedHost before(audio);
  const int channels = audio->getOutputChannelCount();
  for (int i = 0; i < AudioHost::kOutputs; ++i) audio->setOutputEnabled(i, false);
  audio = AudioHost::rebuildCurrent();
  if (!audio) return;
  before.reopen(audio);
  // The old flags fit only an unchanged channel count. If 8 channels became 2, say, outputs 0 and
  // 1 are routed to channels 0 and 1 and enabled instead.
  if (audio->getOutputChannelCount() == channels) {
    before.giveBackEnables(audio);
  } else {
    audio->setOutputRoute(0, 0);
    audio->setOutputRoute(1, 1);
    audio->setOutputEnabled(0, true);
    audio->setOutputEnabled(1, true);
  }
  // Passes true to keep the channel choices, since the device is meant to be the same one.
  dialog->refreshOutputChannels(true);
  dialog->refreshInputChannels(true);
}

}  // namespace host
