#pragma once
// The modal "Metronome Settings" dialog: the metronome switch, the note value that counts
// as a beat, the click sound and level of the first beat of a bar and of the other beats,
// and, as its options ask, the time signature, the playback-only switch and a preview.
// Every control acts on the engine at once, through its metronome interface.

#include <wx/dialog.h>

#include <string>
#include <vector>

class MetronomeListener;
class wxCheckBox;
class wxChoice;
class wxSlider;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticText;
class wxToggleButton;
class wxScrollEvent;

namespace host {

struct NoteValue {
  const char* text;
  float quarters;        // beat length in quarter notes
  int largestDenominator;  // offered while the time-signature denominator is at most this
};

inline constexpr NoteValue kNoteValues[] = {
    {"Half Notes", 2.0f, 2},
    {"Quarter Notes", 1.0f, 4},
    {"Quarter Triplet Notes", 0.6666667f, 2},
    {"Eighth Notes", 0.5f, 8},
    {"Eighth Triplet Notes", 0.3333333f, 4},
    {"Sixteenth Notes", 0.25f, 16},
    {"Sixteenth Triplet Notes", 0.1666667f, 8},
};

class MetronomeDialog : public wxDialog {
 public:
  enum Option : int {
    kNoTimeSignature = 1,
    kSwitch = 2,
    kOnlyWhilePlaying = 4,
    kPreview = 8,
  };
  enum ControlId : int {
    kIdSwitch = 100,
    kIdOnlyWhilePlaying = 101,
    kIdNumerator = 102,
    kIdDenominator = 103,
    kIdNote = 104,
    kIdFirstClick = 105,
    kIdOtherClick = 106,
    kIdFirstLevel = 107,
    kIdOtherLevel = 108,
    kIdPreview = 109,
  };

  MetronomeDialog(wxWindow* parent, const std::vector<std::string>& clickNames, MetronomeListener* engine,
                  int options);
  ~MetronomeDialog() override;

  void showFirstBeatVolume(float gain);
  void showOtherBeatVolume(float gain);
  void showDenominator(int denominator);
  void showNumerator(int numerator);
  void showBeatLength(float quarters);
  void applyMetronomeOn(bool on);
  void selectFirstClick(const std::string& name);
  void selectOtherClick(const std::string& name);
  int chosenDenominator();
  float chosenBeatLength();

 private:
  void refillNotes(int denominator);
  void onSwitch(wxCommandEvent& e);
  void onPreview(wxCommandEvent& e);
  void onOnlyWhilePlaying(wxCommandEvent& e);
  void onNumerator(wxSpinEvent& e);
  void onDenominator(wxCommandEvent& e);
  void onNote(wxCommandEvent& e);
  void onFirstClick(wxCommandEvent& e);
  void onOtherClick(wxCommandEvent& e);
  void onFirstLevel(wxScrollEvent& e);
  void onOtherLevel(wxScrollEvent& e);

  int options = 0;
  wxSpinCtrl* numeratorSpin = nullptr;
  wxStaticText* slashLabel = nullptr;
  wxChoice* denominatorChoice = nullptr;
  wxCheckBox* metronomeCheck = nullptr;
  wxToggleButton* previewToggle = nullptr;
  wxStaticText* playLabel = nullptr;
  wxChoice* noteChoice = nullptr;
  wxStaticText *firstBeatLabel = nullptr, *firstBeatDbLabel = nullptr;
  wxChoice* firstBeatChoice = nullptr;
  wxSlider* firstBeatSlider = nullptr;
  wxStaticText *otherBeatsLabel = nullptr, *otherBeatsDbLabel = nullptr;
  wxChoice* otherBeatsChoice = nullptr;
  wxSlider* otherBeatsSlider = nullptr;
  MetronomeListener* engine = nullptr;
  bool metronomeOn = false;

  wxDECLARE_EVENT_TABLE();
};

// The slider position of a gain: 20 log10 (gain), truncated toward zero.
int decibelPosition(float gain);

}  // namespace host
