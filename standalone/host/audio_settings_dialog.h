#pragma once
// The modal audio settings dialog: a list of three pages on the left (device, output
// channels, input channels) and the page shown on the right. Each page gathers its edits
// and marks itself changed; Apply and OK carry the changed pages into the audio host and
// the engine in one pass, always in the order device, output channels, input channels.
//
// The device page may replace the process-wide audio host, so the dialog and its pages
// reach it through `AudioHost::current()` every time and keep no copy.

#include <wx/dialog.h>
#include <wx/scrolwin.h>

#include <string>

class tarnhost;
class wxButton;
class wxListBox;
class wxBoxSizer;
class wxStdDialogButtonSizer;

namespace host {

class AudioSettingsDialog;
class AudioDevicePage;
class AudioInputPage;
class AudioOutputPage;
class HostFrame;

class AudioOptionsPageInterface : public wxScrolled<wxPanel> {
 public:
  AudioOptionsPageInterface(tarnhost* engine, AudioSettingsDialog* dialog, wxWindowID id, const wxPoint& pos,
                            const wxSize& size, long style);
  // Carries the page's edits into the audio host or the engine; false when that failed.
  virtual bool apply() = 0;
  virtual void connectHandlers() = 0;
  virtual void disconnectHandlers() = 0;

  bool isChanged() const { return changed; }
  void setChanged(bool on) { changed = on; }

 protected:
  // A page handler recorded an edit: Apply comes on and the page counts as changed.
  void recordEdit();

  AudioSettingsDialog* dialog;
  bool changed = false;
  tarnhost* engine;
};

class AudioSettingsDialog : public wxDialog {
 public:
  static constexpr int kPageCount = 3;
  static constexpr int kPageWidth = 325;
  static constexpr int kPageHeight = 210;
  // The dialog's title: the name of the menu item that opens it.
  static constexpr const char* kTitle = "Audio Setup";

  AudioSettingsDialog(tarnhost* engine, HostFrame* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                      const wxSize& size, long style, int initialPage);
  ~AudioSettingsDialog() override;

  void applyAll();
  void onApply(wxCommandEvent& e);
  void onPageSelected(wxCommandEvent& e);

  std::string selectedHostApi() const;
  std::string selectedInputDevice() const;
  std::string selectedOutputDevice() const;
  void refreshInputChannels(bool keep);
  void refreshOutputChannels(bool keep);
  // Enables Apply when it is disabled (every page edit does).
  void enableApply();

  HostFrame* getHostFrame() const { return parent; }
  wxButton* getApplyButton() const { return applyButton; }
  wxButton* getOkButton() const { return okButton; }
  wxListBox* getPageList() const { return pageList; }
  int getCurrentIndex() const { return currentIndex; }
  AudioDevicePage* devicePage() const;
  AudioOutputPage* outputPage() const;
  AudioInputPage* inputPage() const;

 private:
  HostFrame* parent;
  wxListBox* pageList = nullptr;
  AudioOptionsPageInterface* currentPage = nullptr;
  AudioOptionsPageInterface* pages[kPageCount] = {};
  wxStdDialogButtonSizer* buttonSizer = nullptr;
  wxButton* okButton = nullptr;
  wxButton* applyButton = nullptr;
  wxButton* cancelButton = nullptr;
  wxBoxSizer* pageSizer = nullptr;
  int currentIndex = 0;
};

}  // namespace host
