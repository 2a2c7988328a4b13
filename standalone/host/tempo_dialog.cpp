#include "standalone/host/tempo_dialog.h"

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "standalone/host/host_frame.h"

namespace host {

TempoDialog::TempoDialog(HostFrame* owner, const wxString& title)
    : wxDialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT, "dialog"),
      frame(owner) {
  tempo = static_cast<int>(frame->getTempo());  // truncated toward zero: 120.7 shows 120
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  outer->Add(row, 0, wxEXPAND | wxALL, 10);
  row->Add(new wxStaticText(this, wxID_ANY, "Tempo:", wxDefaultPosition, wxDefaultSize, 0), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  spin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(50, -1),
                        // this toolkit reports Enter only when asked to
                        wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER,
                        kMinTempo, kMaxTempo, 0, "wxSpinCtrl");
  row->Add(spin, 0, wxALIGN_CENTER_VERTICAL, 0);
  spin->SetValue(tempo);
  SetSizer(outer, true);
  outer->SetSizeHints(this);
  Layout();
  spin->Bind(wxEVT_SPINCTRL, &TempoDialog::onSpinChanged, this);
  spin->Bind(wxEVT_TEXT_ENTER, &TempoDialog::onTextEnter, this);
}

TempoDialog::~TempoDialog() {
  spin->Unbind(wxEVT_SPINCTRL, &TempoDialog::onSpinChanged, this);
  spin->Unbind(wxEVT_TEXT_ENTER, &TempoDialog::onTextEnter, this);
}

void TempoDialog::showTempo(int bpm) {
  tempo = bpm;
  spin->SetValue(bpm);
}

void TempoDialog::onSpinChanged(wxSpinEvent& event) {
  const int value = spin->GetValue();
  tempo = value;
  frame->setTempo(value);
  event.Skip();
}

void TempoDialog::onTextEnter(wxCommandEvent& event) {
  // The control's value is clamped by the toolkit; the typed text decides here, so a
  // value out of range (or no number) gives back the last accepted one.
  long typed = 0;
  const bool number = spin->GetTextValue().Trim().Trim(false).ToLong(&typed);
  if (number && typed >= kMinTempo && typed <= kMaxTempo) tempo = static_cast<int>(typed);
  spin->SetValue(tempo);
  frame->setTempo(tempo);
  event.Skip();
}

}  // namespace host
