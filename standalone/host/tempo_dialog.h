#pragma once
// The small modeless "Set Tempo" tool window of the host frame: the engine's tempo as a
// whole number of beats per minute in a spin control, every accepted change passed to the
// frame at once (there is no OK or Cancel).

#include <wx/dialog.h>

class wxSpinCtrl;
class wxSpinEvent;

namespace host {

class HostFrame;

class TempoDialog : public wxDialog {
 public:
  static constexpr int kMinTempo = 1;
  static constexpr int kMaxTempo = 300;

  TempoDialog(HostFrame* frame, const wxString& title);
  ~TempoDialog() override;

  // Shows a tempo the frame has set (after opening a project); the frame is not told.
  void showTempo(int bpm);

  virtual void onSpinChanged(wxSpinEvent& event);
  virtual void onTextEnter(wxCommandEvent& event);

  int getShownTempo() const { return tempo; }
  wxSpinCtrl* getSpin() const { return spin; }

 private:
  int tempo = 0;
  HostFrame* frame = nullptr;
  wxSpinCtrl* spin = nullptr;
};

}  // namespace host
