/*
 * Builds the input and output channel pages of the audio settings and moves the choices between
 * the controls, the engine and AudioHost. Inputs are a left and right number, where equal numbers
 * mean mono; outputs are one route per row, grouped in pairs. Both pages remember the last
 * selections, which lets a handler swap two rows when one takes the other's channel, and lets
 * refreshChannels restore them for a new device. The apply methods write the result out: inputs to
 * the engine, routes to AudioHost and the multi-out flag to the engine.
 */
#include "standalone/host/audio_channel_page.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "standalone/engine/audio_host.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/message_boxes.h"

namespace host {
namespace {

constexpr int kLabelWidth = 80;
constexpr int kControlWidth = 194;

wxArrayString choiceTexts(const std::vector<std::string>& names) {
  wxArrayString out;
  for (const std::string& n : names) out.Add(wxString::FromUTF8(n));
  return out;
}

// Without a current AudioHost the list stays empty, and the page answers an empty list with
// disabled controls and no selection.
std::vector<std::string> inputNames(AudioSettingsDialog* dialog, const std::string& device) {
  std::vector<std::string> names;
  if (AudioHost* audio = AudioHost::current()) {
    audio->getInputChannelNames(dialog->selectedHostApi().c_str(), device.c_str(), names);
  }
  return names;
}

std::vector<std::string> outputNames(AudioSettingsDialog* dialog, const std::string& device) {
  std::vector<std::string> names;
  if (AudioHost* audio = AudioHost::current()) {
    audio->getOutputChannelNames(dialog->selectedHostApi().c_str(), device.c_str(), names);
  }
  return names;
}

}  // namespace

// ---- In Channels ----

AudioInputPage::AudioInputPage(tarnhost* e, AudioSettingsDialog* d, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : AudioOptionsPageInterface(e, d, id, pos, size, style) {
  sizer = new wxBoxSizer(wxVERTICAL);
  stereoCheck = new wxCheckBox(this, wxID_ANY, "Stereo");
  sizer->Add(stereoCheck, 0, wxALL, 5);
  auto addRow = [&](const char* label, wxStaticText*& text, wxChoice*& choice) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    text = new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxSize(kLabelWidth, -1));
    choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(kControlWidth, -1));
    row->Add(text, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(choice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(row, 0, wxEXPAND);
  };
  addRow("Left channel:", leftLabel, leftChoice);
  addRow("Right channel:", rightLabel, rightChoice);
  SetSizer(sizer);

  const std::vector<std::string> names = inputNames(dialog, dialog->selectedInputDevice());
  fill(names);
  const int left = engine ? engine->getInputChannelLeft() : 0;
  const int right = engine ? engine->getInputChannelRight() : 0;
  // There is no separate stereo setting to read: two different channel numbers mean stereo, and
  // equal ones mean mono.
  stereoCheck->SetValue(left != right);
  leftChoice->SetSelection(left < static_cast<int>(names.size()) ? left : wxNOT_FOUND);
  if (left != right) {
    rightChoice->SetSelection(right < static_cast<int>(names.size()) ? right : wxNOT_FOUND);
  } else {
    // Must come after the left selection is set, because showMono copies it to the right.
    showMono();
  }
  leftChoice->Enable(!names.empty());
  rightChoice->Enable(!names.empty());
  stereoCheck->Enable(names.size() >= 2);
  save();
  Layout();
  connectHandlers();
}

// The child controls are destroyed later, by the base class, so they still exist while the
// handlers are removed.
AudioInputPage::~AudioInputPage() { disconnectHandlers(); }

void AudioInputPage::connectHandlers() {
  stereoCheck->Bind(wxEVT_CHECKBOX, &AudioInputPage::onStereo, this);
  leftChoice->Bind(wxEVT_CHOICE, &AudioInputPage::onLeftChannel, this);
  rightChoice->Bind(wxEVT_CHOICE, &AudioInputPage::onRightChannel, this);
}

// Unbind finds a handler only by the same event, method and object that Bind was given, so the two
// lists must be changed together.
void AudioInputPage::disconnectHandlers() {
  stereoCheck->Unbind(wxEVT_CHECKBOX, &AudioInputPage::onStereo, this);
  leftChoice->Unbind(wxEVT_CHOICE, &AudioInputPage::onLeftChannel, this);
  rightChoice->Unbind(wxEVT_CHOICE, &AudioInputPage::onRightChannel, this);
}

// Set replaces the items and drops the selection, so callers must select again afterwards.
void AudioInputPage::fill(const std::vector<std::string>& names) {
  const wxArrayString texts = choiceTexts(names);
  leftChoice->Set(texts);
  rightChoice->Set(texts);
}

// The saved pair is the state before the next edit. Handlers need the old values for a swap, so
// they call this only after using them.
void AudioInputPage::save() {
  savedLeft = leftChoice->GetSelection();
  savedRight = rightChoice->GetSelection();
}

void AudioInputPage::showMono() {
  leftLabel->SetLabel("Channel:");
  rightLabel->Hide();
  rightChoice->Hide();
  // The hidden right side follows the left, so both chain inputs read one channel.
  rightChoice->SetSelection(leftChoice->GetSelection());
}

void AudioInputPage::refreshChannels(const std::string& device, bool keep) {
  const std::vector<std::string> names = inputNames(dialog, device);
  const int n = static_cast<int>(names.size());
  fill(names);
  // Both channels must fit, or both are reset: saved channels 2 and 3 on a two-channel device
  // become 0 and, in stereo, 1. An empty selection is -1, so it passes the test and stays empty.
  if (keep && savedLeft < n && savedRight < n) {
    leftChoice->SetSelection(savedLeft);
    rightChoice->SetSelection(savedRight);
  } else {
    leftChoice->SetSelection(n > 0 ? 0 : wxNOT_FOUND);
    rightChoice->SetSelection(n > 0 ? (stereoCheck->GetValue() && n >= 2 ? 1 : 0) : wxNOT_FOUND);
    save();
  }
  stereoCheck->Enable(n >= 2);
  leftChoice->Enable(n >= 1);
  rightChoice->Enable(n >= 1);
  changed = true;
}

void AudioInputPage::onStereo(wxCommandEvent&) {
  const int n = AudioHost::current() ? AudioHost::current()->getInputChannelCount(
                                           dialog->selectedHostApi().c_str(), dialog->selectedInputDevice().c_str())
                                     : 0;
  if (stereoCheck->GetValue() && n > 1) {
    leftLabel->SetLabel("Left channel:");
    rightLabel->Show();
    rightChoice->Show();
    const int left = leftChoice->GetSelection();
    // Proposes the channel after the left one and wraps at the end: with 4 channels, left 3 gives
    // right 0.
    rightChoice->SetSelection(left + 1 < n ? left + 1 : 0);
  } else {
    // Reached when the box is cleared, but also when the device has fewer than two channels, where
    // the tick has to be taken back.
    stereoCheck->SetValue(false);
    showMono();
  }
  Layout();
  save();
  recordEdit();
}

// In stereo the two sides may not share a channel. With left 0 and right 1, choosing 1 on the left
// gives the right side savedLeft, which is still 0. SetSelection sends no event, so the other
// handler does not run.
void AudioInputPage::onLeftChannel(wxCommandEvent&) {
  const int left = leftChoice->GetSelection();
  if (!stereoCheck->GetValue()) {
    rightChoice->SetSelection(left);
  } else if (left == rightChoice->GetSelection()) {
    rightChoice->SetSelection(savedLeft);  // the two swap
  }
  save();
  recordEdit();
}

void AudioInputPage::onRightChannel(wxCommandEvent&) {
  const int right = rightChoice->GetSelection();
  if (stereoCheck->GetValue() && right == leftChoice->GetSelection()) leftChoice->SetSelection(savedRight);
  save();
  recordEdit();
}

// Writes the pair the constructor reads back: equal numbers for mono, with the left channel
// standing in when the right has none. No selection at all is stored as channel 0 on both sides.
bool AudioInputPage::apply() {
  const int left = leftChoice->GetSelection();
  if (!engine) return true;
  if (left == wxNOT_FOUND) engine->setInputChannels(0, 0);
  else engine->setInputChannels(left, rightChoice->GetSelection() == wxNOT_FOUND ? left : rightChoice->GetSelection());
  return true;
}

// ---- Out Channels ----

AudioOutputPage::AudioOutputPage(tarnhost* e, AudioSettingsDialog* d, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, int outputCount)
    : AudioOptionsPageInterface(e, d, id, pos, size, style) {
  // A negative outputCount means that the engine decides, with two rows when there is no engine.
  const int n = outputCount >= 0 ? outputCount : (engine ? engine->getOutputCount() : 2);
  sizer = new wxBoxSizer(wxVERTICAL);
  // The check box exists only with three or more outputs, so the other methods test the pointer
  // before using it.
  if (n >= 3) {
    multiOutCheck = new wxCheckBox(this, wxID_ANY, "Multi-out", wxDefaultPosition, wxSize(kLabelWidth, -1));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(multiOutCheck, 0, wxALL, 5);
    sizer->Add(row, 0, wxBOTTOM, 5);
  } else {
    sizer->AddSpacer(5);
  }
  const std::vector<std::string> names = outputNames(dialog, dialog->selectedOutputDevice());
  const wxArrayString texts = choiceTexts(names);
  AudioHost* audio = AudioHost::current();
  for (int i = 0; i < n; ++i) {
    // Rows 0 and 1 form pair 1, rows 2 and 3 pair 2; even rows are left and odd ones right.
    const int pair = i / 2 + 1;
    if (i > 0 && (i % 2 == 0 || n == 2)) sizer->AddSpacer(10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(this, wxID_ANY,
                                   wxString::Format(i % 2 == 0 ? "Output(L) %i:" : "Output(R) %i:", pair),
                                   wxDefaultPosition, wxSize(kLabelWidth, -1));
    // The handler finds the row by the choice's id.
    auto* choice = new wxChoice(this, i, wxDefaultPosition, wxSize(kControlWidth, -1), texts);
    row->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    row->Add(choice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    sizer->Add(row, 0, wxEXPAND);
    choice->Enable(!names.empty());
    // A negative route means that none is set, and the row then shows its default channel.
    const int route = audio ? audio->getOutputRoute(i) : -1;
    const int shown = route < 0 ? defaultChannel(i) : route;
    choice->SetSelection(shown < static_cast<int>(names.size()) ? shown : wxNOT_FOUND);
    channelChoices.push_back(choice);
    channelLabels.push_back(label);
    savedChannels.push_back(choice->GetSelection());
  }
  if (multiOutCheck) multiOutCheck->SetValue(engine && engine->getMultiOut());
  enablePairs(engine && engine->getMultiOut() && engine->isMultiOutAllowed());
  SetSizer(sizer);
  // Updates the scrollable area to the rows' total height without resizing the page itself.
  FitInside();
  connectHandlers();
}

AudioOutputPage::~AudioOutputPage() { disconnectHandlers(); }

void AudioOutputPage::connectHandlers() {
  if (multiOutCheck) multiOutCheck->Bind(wxEVT_CHECKBOX, &AudioOutputPage::onMultiOut, this);
  for (wxChoice* c : channelChoices) c->Bind(wxEVT_CHOICE, &AudioOutputPage::onOutputChannel, this);
}

void AudioOutputPage::disconnectHandlers() {
  if (multiOutCheck) multiOutCheck->Unbind(wxEVT_CHECKBOX, &AudioOutputPage::onMultiOut, this);
  for (wxChoice* c : channelChoices) c->Unbind(wxEVT_CHOICE, &AudioOutputPage::onOutputChannel, this);
}

// Starts at row 2, because the first pair does not depend on multi-out. A choice without items
// stays disabled even when multi-out is on.
void AudioOutputPage::enablePairs(bool on) {
  for (size_t i = 2; i < channelChoices.size(); ++i) {
    channelChoices[i]->Enable(on && !channelChoices[i]->IsEmpty());
    channelLabels[i]->Enable(on);
  }
}

void AudioOutputPage::refreshChannels(const std::string& device, bool keep) {
  const std::vector<std::string> names = outputNames(dialog, device);
  const int n = static_cast<int>(names.size());
  // The refresh goes on after the message, so the lists are emptied and the old device's channels
  // do not stay on show.
  if (names.empty()) {
    MessageBoxRequest box;
    box.text = "Cannot open device " + device;
    box.caption = "Error";
    box.icon = BoxIcon::Error;
    showMessageBox(box);
  }
  const wxArrayString texts = choiceTexts(names);
  for (size_t i = 0; i < channelChoices.size(); ++i) {
    channelChoices[i]->Set(texts);
    if (!keep) {
      channelChoices[i]->SetSelection(defaultChannel(static_cast<int>(i)) < n ? defaultChannel(static_cast<int>(i))
                                                                              : wxNOT_FOUND);
      savedChannels[i] = channelChoices[i]->GetSelection();
    }
    channelChoices[i]->Enable(n > 0);
  }
  if (keep) {
    bool fits = true;
    // One saved channel beyond the new device sends all rows back to their defaults, rather than
    // mixing kept and default routes.
    for (size_t i = 0; i < channelChoices.size() && fits; ++i) fits = savedChannels[i] < n;
    for (size_t i = 0; i < channelChoices.size(); ++i) {
      const int row = static_cast<int>(i);
      const int shown = fits ? savedChannels[i] : (defaultChannel(row) < n ? defaultChannel(row) : wxNOT_FOUND);
      channelChoices[i]->SetSelection(shown);
      savedChannels[i] = channelChoices[i]->GetSelection();
    }
  }
  // Has to follow the loop above, which enabled all rows by channel count alone, including those
  // that multi-out governs.
  enablePairs(multiOutCheck && multiOutCheck->GetValue());
  changed = true;
}

void AudioOutputPage::onOutputChannel(wxCommandEvent& e) {
  const int i = e.GetId();
  if (i < 0 || i >= rowCount()) return;
  // Rows 2 and 3 are each other's partner. With an odd number of rows the last has none, hence the
  // range test before its use.
  const int partner = i % 2 == 0 ? i + 1 : i - 1;
  const int channel = channelChoices[static_cast<size_t>(i)]->GetSelection();
  // savedChannels[i] still holds the row's channel from before this edit. If rows 0 and 1 show 4
  // and 5 and row 0 picks 5, row 1 gets 4.
  if (partner < rowCount() && channelChoices[static_cast<size_t>(partner)]->GetSelection() == channel) {
    // The two rows of the pair swap.
    channelChoices[static_cast<size_t>(partner)]->SetSelection(savedChannels[static_cast<size_t>(i)]);
    savedChannels[static_cast<size_t>(partner)] = savedChannels[static_cast<size_t>(i)];
  }
  savedChannels[static_cast<size_t>(i)] = channel;
  recordEdit();
}

void AudioOutputPage::onMultiOut(wxCommandEvent&) {
  enablePairs(multiOutCheck->GetValue());
  recordEdit();
}

bool AudioOutputPage::apply() {
  AudioHost* audio = AudioHost::current();
  const bool multi = multiOutCheck && multiOutCheck->GetValue();
  if (audio) {
    // Switches all outputs off first, so rows without a channel and outputs without a row end up
    // disabled.
    for (int i = 0; i < AudioHost::kOutputs; ++i) audio->setOutputEnabled(i, false);
    for (int i = 0; i < rowCount() && i < AudioHost::kOutputs; ++i) {
      const int channel = channelChoices[static_cast<size_t>(i)]->GetSelection();
      if (channel == wxNOT_FOUND) continue;
      // The first pair works without multi-out. Later rows are enabled only with it, but their
      // route is stored either way.
      audio->setOutputEnabled(i, multi || i < 2);
      audio->setOutputRoute(i, channel);
    }
  }
  if (engine) engine->setMultiOut(multi);
  return true;
}

}  // namespace host
