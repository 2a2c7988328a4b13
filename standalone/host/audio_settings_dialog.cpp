/*
 * Hosts the three audio pages beside a list and shows one of them at a time. The list rows, the
 * pages array and the typed accessors share one order: device, output channels, input channels. An
 * edit on a page marks it and enables Apply; applyAll() then visits the marked pages in that
 * order. The device page reaches the channel pages through the refresh methods here, which hand
 * them the names selected on the device page.
 */
#include "standalone/host/audio_settings_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "standalone/engine/audio_host.h"
#include "standalone/host/audio_channel_page.h"
#include "standalone/host/audio_device_page.h"
#include "standalone/host/host_frame.h"
#include "standalone/host/message_boxes.h"
#include "standalone/host/window_placement.h"

namespace host {

// The page is a child window of the dialog, so wxWidgets destroys it with the dialog and no page
// needs deleting.
AudioOptionsPageInterface::AudioOptionsPageInterface(tarnhost* e, AudioSettingsDialog* d, wxWindowID id,
                                                     const wxPoint& pos, const wxSize& size, long style)
    : wxScrolled<wxPanel>(d, id, pos, size, style), dialog(d), engine(e) {}

// Both steps are needed: applyAll() does nothing while the button is disabled, and it skips a page
// without the mark.
void AudioOptionsPageInterface::recordEdit() {
  dialog->enableApply();
  changed = true;
}

AudioSettingsDialog::AudioSettingsDialog(tarnhost* engine, HostFrame* owner, wxWindowID id, const wxString& title,
                                         const wxPoint& pos, const wxSize& size, long style, int initialPage)
    : wxDialog(owner, id, title, pos, size, style), parent(owner) {
  // An index out of range, such as -1, falls back to the device page.
  currentIndex = initialPage >= 0 && initialPage < kPageCount ? initialPage : 0;
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  outer->Add(row, 1, wxEXPAND | wxTOP, 5);
  auto* listColumn = new wxBoxSizer(wxVERTICAL);
  row->Add(listColumn, 1, wxEXPAND | wxLEFT, 5);
  // Must stay in the order of pages[], because the selected row is used directly as the page
  // index.
  const wxString names[] = {"Audio Device", "Out Channels", "In Channels"};
  pageList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kPageCount, names, wxLB_SINGLE);
  listColumn->Add(pageList, 1, wxEXPAND | wxTOP | wxLEFT | wxFIXED_MINSIZE, 5);
  pageSizer = new wxBoxSizer(wxVERTICAL);
  row->Add(pageSizer, 2, wxEXPAND);
  outer->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP, 20);
  buttonSizer = new wxStdDialogButtonSizer;
  outer->Add(buttonSizer, 0, wxEXPAND | wxALL, 5);

  pageList->SetSelection(currentIndex);
  const wxSize pageSize(kPageWidth, kPageHeight);
  // The device page comes first: the channel pages read the devices it selects.
  pages[0] = new AudioDevicePage(engine, this, wxID_ANY, wxDefaultPosition, pageSize, wxTAB_TRAVERSAL);
  pages[1] = new AudioOutputPage(engine, this, wxID_ANY, wxDefaultPosition, pageSize, wxTAB_TRAVERSAL | wxVSCROLL);
  pages[1]->SetScrollRate(5, 5);
  pages[2] = new AudioInputPage(engine, this, wxID_ANY, wxDefaultPosition, pageSize, wxTAB_TRAVERSAL);
  for (AudioOptionsPageInterface* p : pages) {
    // This toolkit's controls stand taller than the page's nominal size: a page grows to
    // hold them rather than cut its last rows off.
    if (p->GetSizer()) {
      // IncTo takes the larger value in each direction: a content size of 300 x 500 against a page
      // of 400 x 350 gives 400 x 500.
      wxSize fits = p->GetSizer()->GetMinSize();
      fits.IncTo(pageSize);
      p->SetMinSize(fits);
    }
    // All pages start hidden, and only the current one is put into pageSizer below.
    p->Hide();
  }
  currentPage = pages[currentIndex];
  currentPage->Show();
  pageSizer->Add(currentPage, 1, wxEXPAND, 0);

  okButton = new wxButton(this, wxID_OK);
  applyButton = new wxButton(this, wxID_APPLY);
  cancelButton = new wxButton(this, wxID_CANCEL);
  buttonSizer->AddButton(okButton);
  buttonSizer->AddButton(applyButton);
  buttonSizer->AddButton(cancelButton);
  // Realize() puts the buttons in the platform's usual order, so it must follow the last
  // AddButton().
  buttonSizer->Realize();
  applyButton->Disable();
  // With no stream playing (a device that stopped, or one that would not open), the
  // device shown is not the one in use: Apply and OK open it without an edit first.
  AudioHost* audio = AudioHost::current();
  if (!audio || !audio->isStreamOpen()) {
    // The mark is needed besides the enabled button, or applyAll() would pass over the device
    // page.
    pages[0]->setChanged(true);
    enableApply();
  }

  pageList->Bind(wxEVT_LISTBOX, &AudioSettingsDialog::onPageSelected, this);
  applyButton->Bind(wxEVT_BUTTON, &AudioSettingsDialog::onApply, this);
  SetSizer(outer);
  // Fits the dialog to its contents and makes that its minimum size, so it must run before the
  // window is centred.
  outer->SetSizeHints(this);
  Layout();
  if (owner && owner->IsShown()) CentreOnParent();
  else centreOnDisplay(this);
}

AudioSettingsDialog::~AudioSettingsDialog() {
  pageList->Unbind(wxEVT_LISTBOX, &AudioSettingsDialog::onPageSelected, this);
  applyButton->Unbind(wxEVT_BUTTON, &AudioSettingsDialog::onApply, this);
}

// These casts are unchecked and rely on the constructor's order of pages[]; moving a page means
// changing them too.
AudioDevicePage* AudioSettingsDialog::devicePage() const { return static_cast<AudioDevicePage*>(pages[0]); }
AudioOutputPage* AudioSettingsDialog::outputPage() const { return static_cast<AudioOutputPage*>(pages[1]); }
AudioInputPage* AudioSettingsDialog::inputPage() const { return static_cast<AudioInputPage*>(pages[2]); }

void AudioSettingsDialog::enableApply() {
  // The null test is for calls that come before the button has been created.
  if (applyButton && !applyButton->IsEnabled()) applyButton->Enable();
}

void AudioSettingsDialog::onApply(wxCommandEvent&) { applyAll(); }

// The enabled button is the sign that something is pending. A page that fails ends the pass, so
// later pages are not applied and the button stays enabled.
void AudioSettingsDialog::applyAll() {
  if (!applyButton->IsEnabled()) return;
  // Each page's mark is read when the loop reaches it: the device page marks the output
  // page changed, which is then applied in the same pass.
  for (AudioOptionsPageInterface* page : pages) {
    if (!page->isChanged()) continue;
    const bool ok = page->apply();
    page->setChanged(false);
    if (!ok) return;
  }
  // Reached only when every marked page has been applied.
  applyButton->Disable();
}

void AudioSettingsDialog::onPageSelected(wxCommandEvent& e) {
  const int index = e.GetSelection();
  // Ignores a click on the row already shown and an event without a valid row.
  if (index == currentIndex || index < 0 || index >= kPageCount) return;
  // Only the device page asks, since the channel lists depend on its devices. Edits on the other
  // two pages keep their marks across a switch and wait for Apply.
  if (currentPage == pages[0] && currentPage->isChanged()) {
    MessageBoxRequest ask;
    ask.parent = this;
    ask.caption = "Apply changes?";
    ask.text = "You have made changes that need to be applied before you can switch to a different page.";
    ask.buttons = BoxButtons::OkCancel;
    ask.okLabel = "Apply";
    if (showMessageBox(ask) == BoxAnswer::Cancel) {
      // Once more after the toolkit has finished the click, which selects the clicked row.
      pageList->SetSelection(currentIndex);
      CallAfter([this] { pageList->SetSelection(currentIndex); });
      return;
    }
    applyAll();
  }
  AudioOptionsPageInterface* previous = currentPage;
  previous->Hide();
  currentIndex = index;
  currentPage = pages[index];
  currentPage->Show();
  // Detach() takes the page out of the layout without destroying it, so its controls keep their
  // state for the next visit.
  pageSizer->Detach(previous);
  pageSizer->Add(currentPage, 1, wxEXPAND);
  pageSizer->Layout();
  Layout();
}

std::string AudioSettingsDialog::selectedHostApi() const {
  return devicePage()->getDeviceTypeChoice()->GetStringSelection().utf8_string();
}
std::string AudioSettingsDialog::selectedInputDevice() const {
  return devicePage()->getInputDeviceChoice()->GetStringSelection().utf8_string();
}
std::string AudioSettingsDialog::selectedOutputDevice() const {
  return devicePage()->getOutputDeviceChoice()->GetStringSelection().utf8_string();
}

// Uses the name selected on the device page, which may not have been opened yet.
void AudioSettingsDialog::refreshInputChannels(bool keep) {
  if (inputPage()) inputPage()->refreshChannels(selectedInputDevice(), keep);
}

// `keep` is passed through; the device page gives true when the device and its channel count are
// unchanged.
void AudioSettingsDialog::refreshOutputChannels(bool keep) {
  if (outputPage()) outputPage()->refreshChannels(selectedOutputDevice(), keep);
}

}  // namespace host
