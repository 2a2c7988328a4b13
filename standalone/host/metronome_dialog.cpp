/*
 * Builds the controls that the option bits ask for and routes their events to the engine. Callers
 * fill the controls through the show, select and apply methods; of these only applyMetronomeOn
 * also changes the engine. The note list holds just the rows of kNoteValues that fit the current
 * denominator, so a position in it means something only together with that denominator. It is
 * empty after construction, and showDenominator has to fill it before showBeatLength can select a
 * note.
 */
#include "standalone/host/metronome_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <cmath>

#include "standalone/engine/metronome_listener.h"

namespace host {
namespace {

constexpr int kControlBorder = 5;
constexpr int kRowBorder = 20;
// Triplet lengths are rounded, so lengths are compared with a tolerance. The rows differ by at
// least 0.08 of a quarter, so it cannot match two of them.
constexpr float kBeatMatch = 0.0001f;
constexpr int kMinDecibels = -12;
constexpr int kMaxDecibels = 12;

// Turns decibels into a linear factor: 0 gives 1.0, 6 about 1.995 and -12 about 0.251.
float gainOf(int decibels) { return static_cast<float>(std::pow(10.0, decibels / 20.0)); }

}  // namespace

// A gain of 0.5 is about -6.02 dB and returns -6; a gain of 10 is 20 dB and returns 12. The lower
// test is negated to catch the NaN of a negative gain too.
int decibelPosition(float gain) {
  const double db = 20.0 * std::log10(static_cast<double>(gain));
  // Silence (or no number) sits at the slider's foot rather than overflowing the cast.
  if (!(db > kMinDecibels)) return kMinDecibels;
  if (db > kMaxDecibels) return kMaxDecibels;
  return static_cast<int>(db);
}

// An entry whose control was not created never fires. EVT_COMMAND_SCROLL covers every kind of
// slider movement, so a level follows the thumb while it is dragged.
wxBEGIN_EVENT_TABLE(MetronomeDialog, wxDialog)
  EVT_CHECKBOX(MetronomeDialog::kIdSwitch, MetronomeDialog::onSwitch)
  EVT_TOGGLEBUTTON(MetronomeDialog::kIdPreview, MetronomeDialog::onPreview)
  EVT_CHECKBOX(MetronomeDialog::kIdOnlyWhilePlaying, MetronomeDialog::onOnlyWhilePlaying)
  EVT_SPINCTRL(MetronomeDialog::kIdNumerator, MetronomeDialog::onNumerator)
  EVT_CHOICE(MetronomeDialog::kIdDenominator, MetronomeDialog::onDenominator)
  EVT_CHOICE(MetronomeDialog::kIdNote, MetronomeDialog::onNote)
  EVT_CHOICE(MetronomeDialog::kIdFirstClick, MetronomeDialog::onFirstClick)
  EVT_CHOICE(MetronomeDialog::kIdOtherClick, MetronomeDialog::onOtherClick)
  EVT_COMMAND_SCROLL(MetronomeDialog::kIdFirstLevel, MetronomeDialog::onFirstLevel)
  EVT_COMMAND_SCROLL(MetronomeDialog::kIdOtherLevel, MetronomeDialog::onOtherLevel)
wxEND_EVENT_TABLE()

MetronomeDialog::MetronomeDialog(wxWindow* parent, const std::vector<std::string>& clickNames,
                                 MetronomeListener* listener, int opts)
    : wxDialog(parent, wxID_ANY, "Metronome Settings", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      options(opts),
      engine(listener) {
  const int centred = wxALIGN_CENTER_VERTICAL | wxALL;
  auto* main = new wxBoxSizer(wxVERTICAL);
  main->SetMinSize(200, -1);
  main->AddSpacer(10);
  auto* grid = new wxFlexGridSizer(1);
  main->Add(grid, 0, wxEXPAND);

  auto* first = new wxBoxSizer(wxHORIZONTAL);
  if (options & kSwitch) {
    first->SetMinSize(-1, 50);
    metronomeCheck = new wxCheckBox(this, kIdSwitch, "Metronome ON");
    first->Add(metronomeCheck, 0, centred, kControlBorder);
  }
  if (options & kOnlyWhilePlaying) {
    auto* only = new wxCheckBox(this, kIdOnlyWhilePlaying, "ON only when the song track is playing");
    only->SetValue(engine->isOnlyWhilePlaying());
    first->Add(only, 0, centred, kControlBorder);
  }
  first->Add(40, 0, 1);
  playLabel = new wxStaticText(this, wxID_ANY, "Play:");
  first->Add(playLabel, 0, centred, kControlBorder);
  noteChoice = new wxChoice(this, kIdNote);
  first->Add(noteChoice, 0, centred, kControlBorder);
  grid->Add(first, 0, wxEXPAND | wxALL, kRowBorder);

  // Without this section numeratorSpin and denominatorChoice stay null: showNumerator and
  // showDenominator test for that, and chosenDenominator asks the engine instead.
  if (!(options & kNoTimeSignature)) {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Time Signature");
    box->Add(20, 0);
    numeratorSpin = new wxSpinCtrl(box->GetStaticBox(), kIdNumerator, wxEmptyString, wxDefaultPosition,
                                   wxSize(50, -1), wxSP_ARROW_KEYS, 2, 31, 4);
    box->Add(numeratorSpin, 0, centred, kControlBorder);
    slashLabel = new wxStaticText(box->GetStaticBox(), wxID_ANY, "/");
    box->Add(slashLabel, 0, centred, kControlBorder);
    const wxString denominators[] = {"2", "4", "8", "16"};
    denominatorChoice = new wxChoice(box->GetStaticBox(), kIdDenominator, wxDefaultPosition, wxDefaultSize, 4,
                                     denominators);
    denominatorChoice->SetStringSelection("4");
    box->Add(denominatorChoice, 0, centred, kControlBorder);
    grid->Add(box, 0, wxEXPAND | wxALL, kRowBorder);
  }

  wxArrayString clicks;
  for (const std::string& n : clickNames) clicks.Add(wxString::FromUTF8(n));
  auto* sounds = new wxStaticBoxSizer(wxVERTICAL, this, "Click Sounds");
  wxWindow* soundsBox = sounds->GetStaticBox();
  // Builds one row and stores its controls in the members passed by reference. Both choices list
  // the clicks in the order of clickNames, so a selected position is the number the engine is
  // given.
  auto clickRow = [&](const char* label, int choiceId, int sliderId, wxStaticText*& text, wxChoice*& choice,
                      wxStaticText*& db, wxSlider*& slider) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    text = new wxStaticText(soundsBox, wxID_ANY, label, wxDefaultPosition, wxSize(82, -1));
    row->Add(text, 0, centred, kControlBorder);
    choice = new wxChoice(soundsBox, choiceId, wxDefaultPosition, wxSize(125, -1), clicks);
    if (!clicks.empty()) choice->SetSelection(0);
    row->Add(choice, 0, centred, kControlBorder);
    db = new wxStaticText(soundsBox, wxID_ANY, "    dB:");
    row->Add(db, 0, centred, kControlBorder);
    slider = new wxSlider(soundsBox, sliderId, 0, kMinDecibels, kMaxDecibels, wxDefaultPosition, wxDefaultSize,
                          wxSL_HORIZONTAL | wxSL_LABELS | wxSL_MIN_MAX_LABELS | wxSL_VALUE_LABEL);
    row->Add(slider, 1, centred, kControlBorder);
    sounds->Add(row, 0, wxEXPAND);
  };
  clickRow("First Beat:", kIdFirstClick, kIdFirstLevel, firstBeatLabel, firstBeatChoice, firstBeatDbLabel,
           firstBeatSlider);
  clickRow("Other Beats:", kIdOtherClick, kIdOtherLevel, otherBeatsLabel, otherBeatsChoice, otherBeatsDbLabel,
           otherBeatsSlider);
  grid->Add(sounds, 0, wxEXPAND | wxALL, kRowBorder);

  if (options & kPreview) {
    previewToggle = new wxToggleButton(this, kIdPreview, "Preview", wxDefaultPosition, wxSize(75, 25));
    grid->Add(previewToggle, 0, wxALL, kRowBorder);
  }

  auto* buttons = new wxStdDialogButtonSizer;
  buttons->AddButton(new wxButton(this, wxID_OK));
  buttons->Realize();
  grid->Add(buttons, 0, wxALIGN_RIGHT | wxALL, kRowBorder);

  SetSizer(main);
  Layout();
  Fit();
  Centre();
}

// The engine pointer is not owned and is used unchecked, so the listener must outlive the dialog.
MetronomeDialog::~MetronomeDialog() {
  // A preview never outlives the dialog.
  engine->setPreview(false);
}

void MetronomeDialog::showFirstBeatVolume(float gain) { firstBeatSlider->SetValue(decibelPosition(gain)); }
void MetronomeDialog::showOtherBeatVolume(float gain) { otherBeatsSlider->SetValue(decibelPosition(gain)); }

// Refilling selects the first note again, so showBeatLength has to come after this call if another
// note is to be shown.
void MetronomeDialog::showDenominator(int denominator) {
  if (denominatorChoice) {
    const char* text = denominator == 2 ? "2" : denominator == 8 ? "8" : denominator == 16 ? "16" : "4";
    denominatorChoice->SetStringSelection(text);
  }
  refillNotes(denominator);
}

void MetronomeDialog::showNumerator(int numerator) {
  if (numeratorSpin) numeratorSpin->SetValue(numerator);
}

// Counts only the rows refillNotes offers. With denominator 4 the half notes and quarter triplets
// are skipped, so 0.5 is the second row offered and selects position 1. A length not offered
// selects the first note.
void MetronomeDialog::showBeatLength(float quarters) {
  const int denominator = chosenDenominator();
  int offered = 0;
  for (const NoteValue& row : kNoteValues) {
    if (row.largestDenominator < denominator) continue;
    if (std::fabs(row.quarters - quarters) <= kBeatMatch) {
      noteChoice->SetSelection(offered);
      return;
    }
    ++offered;
  }
  noteChoice->SetSelection(0);
}

// Serves both callers and the check box, and works without the box. The engine is told only when
// its state differs.
void MetronomeDialog::applyMetronomeOn(bool on) {
  if (metronomeCheck) metronomeCheck->SetValue(on);
  metronomeOn = on;
  if (on != engine->isMetronomeOn()) engine->setMetronomeOn(on);
}

// The match is case-sensitive; an unknown name leaves the selection as it was.
void MetronomeDialog::selectFirstClick(const std::string& name) {
  const int i = firstBeatChoice->FindString(wxString::FromUTF8(name), true);
  if (i != wxNOT_FOUND) firstBeatChoice->SetSelection(i);
}

void MetronomeDialog::selectOtherClick(const std::string& name) {
  const int i = otherBeatsChoice->FindString(wxString::FromUTF8(name), true);
  if (i != wxNOT_FOUND) otherBeatsChoice->SetSelection(i);
}

// Without the time-signature controls the engine's value is returned with no range check.
// Otherwise the selected text is read as a number, with 4 for anything outside 2 to 16.
int MetronomeDialog::chosenDenominator() {
  if (options & kNoTimeSignature) return engine->getTimeSigDenominator();
  long d = 0;
  if (denominatorChoice->GetStringSelection().ToLong(&d) && d >= 2 && d <= 16) return static_cast<int>(d);
  return 4;
}

// The reverse of showBeatLength: with denominator 8 the rows offered are eighths, sixteenths and
// sixteenth triplets, so position 1 gives 0.25.
float MetronomeDialog::chosenBeatLength() {
  const int denominator = chosenDenominator();
  const int selection = noteChoice->GetSelection();
  int offered = 0;
  for (const NoteValue& row : kNoteValues) {
    if (row.largestDenominator < denominator) continue;
    if (offered == selection) return row.quarters;
    ++offered;
  }
  // No row matched the selection: the beat is one note of the denominator, 0.5 for 8. The zero
  // test matters for a denominator that came from the engine.
  return denominator == 0 ? 1.0f : 4.0f / static_cast<float>(denominator);
}

// The filter must stay the same as in showBeatLength and chosenBeatLength, or positions would name
// other rows. The table's order makes the first entry the plain note of the denominator, such as
// eighth notes for 8.
void MetronomeDialog::refillNotes(int denominator) {
  noteChoice->Clear();
  for (const NoteValue& row : kNoteValues) {
    if (row.largestDenominator >= denominator) noteChoice->Append(row.text);
  }
  noteChoice->SetSelection(0);
}

void MetronomeDialog::onSwitch(wxCommandEvent& e) {
  if (metronomeCheck) applyMetronomeOn(e.IsChecked());
}

void MetronomeDialog::onPreview(wxCommandEvent& e) { engine->setPreview(e.IsChecked()); }
void MetronomeDialog::onOnlyWhilePlaying(wxCommandEvent& e) { engine->setOnlyWhilePlaying(e.IsChecked()); }
void MetronomeDialog::onNumerator(wxSpinEvent&) { engine->setTimeSigNumerator(numeratorSpin->GetValue()); }

// Choosing the same denominator again keeps the selected note. After a change the list is refilled
// before the length is read, because an old position would name another row: position 1 is eighths
// under 4 but sixteenths under 8.
void MetronomeDialog::onDenominator(wxCommandEvent&) {
  const int d = chosenDenominator();
  if (d == engine->getTimeSigDenominator()) return;
  engine->setTimeSigDenominator(d);
  refillNotes(d);
  engine->setBeatLength(chosenBeatLength());
}

void MetronomeDialog::onNote(wxCommandEvent&) { engine->setBeatLength(chosenBeatLength()); }

void MetronomeDialog::onFirstClick(wxCommandEvent&) {
  engine->setFirstBeatClick(static_cast<size_t>(firstBeatChoice->GetSelection()));
}

void MetronomeDialog::onOtherClick(wxCommandEvent&) {
  engine->setOtherBeatClick(static_cast<size_t>(otherBeatsChoice->GetSelection()));
}

void MetronomeDialog::onFirstLevel(wxScrollEvent&) { engine->setFirstBeatVolume(gainOf(firstBeatSlider->GetValue())); }
void MetronomeDialog::onOtherLevel(wxScrollEvent&) { engine->setOtherBeatVolume(gainOf(otherBeatsSlider->GetValue())); }

}  // namespace host
