#pragma once
// The tuner page: the pitch the engine measures, shown as a note name, a cents
// deviation, a needle meter and an in-tune lamp, polled every 80 ms while the page is
// shown, and the reference frequency of A4 with its edit field and reset button. The
// engine's tuner runs exactly while the page exists.

#include <cstdint>
#include <functional>
#include <memory>

#include "editor/controls/hover_buttons.h"
#include "editor/editor_base.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/text_edit.h"

class VelmorPlug;

// What the page asks of the plug-in.
class TunerHost {
 public:
  virtual ~TunerHost() = default;
  virtual void tunerOn() = 0;
  virtual void tunerOff() = 0;
  // MIDI note number relative to the reference; -1 without pitch or engine.
  virtual float getTunerNote() = 0;
  virtual void setTunerReference(float hz) = 0;
  virtual void resetTunerReference() = 0;
  virtual bool isTunerAt440() = 0;
  virtual float getTunerReference() = 0;
  // Audio was processed lately (the editor's fade-on-switch flag).
  virtual bool audioRecent() = 0;
};
std::unique_ptr<TunerHost> makePlugTunerHost(VelmorPlug* plug, std::function<bool()> audioRecent);

namespace VSTGUI {

class TunerMeter : public CView {
 public:
  static constexpr CCoord kFrameHeight = 150;
  TunerMeter(const CRect& size, CBitmap* strip);
  void draw(CDrawContext* context) override;
  void setValue(float cents);
  float getValue() const { return value_; }
  int32_t frameFor(float cents) const;

 private:
  float value_ = 0.0f;
  int32_t frames_;
};

class TunerNoteDisplay : public CView {
 public:
  static constexpr CCoord kFrameHeight = 65;
  TunerNoteDisplay(const CRect& size, CBitmap* notes);
  void draw(CDrawContext* context) override;
  void setNote(int32_t note);
  int32_t getNote() const { return note_; }

 private:
  int32_t note_ = -1;
};

class TunerCentsTextDisplay : public CView {
 public:
  static constexpr CCoord kDigitHeight = 42;
  explicit TunerCentsTextDisplay(const CRect& size);
  ~TunerCentsTextDisplay() override;
  void draw(CDrawContext* context) override;
  void setCents(float cents);
  void hide();
  int32_t getCents() const { return cents_; }

  // Where the pieces of a value go (page coordinates); a negative x: not drawn. A value
  // above 0 carries a plus where a negative one carries its minus, so the sign is never
  // left to guess.
  struct Layout {
    CCoord minusX = -1, plusX = -1, tensX = -1, unitsX = -1;
    CCoord tensOffset = 0, unitsOffset = 0;
  };
  static Layout layoutFor(int32_t cents);

 private:
  int32_t cents_ = 0;
  CBitmap* minus_;
  CBitmap* plus_;
  CBitmap* tens_;
  CBitmap* units_;
  CBitmap* unit_;
};

// An on/off button that shows its picture only while the pointer is over it.
class CHoverOnOffButtonWithOnlyHoverImage : public CHoverOnOffButton {
 public:
  using CHoverOnOffButton::CHoverOnOffButton;
  void draw(CDrawContext* context) override;
};

// The reference field: tells its listener when editing begins and ends.
class TunerFrequencyEdit : public CTextEdit {
 public:
  using CTextEdit::CTextEdit;
  void takeFocus() override;
  void looseFocus() override;
};

}  // namespace VSTGUI

class VelmorTunerDialog : public ModalPage {
 public:
  enum : int32_t { kCloseTag = 800, kResetTag = 801, kFrequencyTag = 802, kHzTag = 803 };
  static constexpr uint32_t kPollMs = 80;

  explicit VelmorTunerDialog(std::unique_ptr<TunerHost> host);
  ~VelmorTunerDialog() override;

  VSTGUI::CView* createView(const VSTGUI::CRect& rect, VSTGUI::CFrame* frame,
                            VSTGUI::CControlListener* listener) override;
  int32_t valueChanged(VSTGUI::CControl* control) override;
  // The frequency edit's listener side.
  void frequencyEdited(VSTGUI::CControl* control);
  void beginFrequencyEdit();
  void endFrequencyEdit();

  void tick();
  void refreshFrequencyText();

  VSTGUI::TunerMeter* getMeter() const { return meter_; }
  VSTGUI::TunerNoteDisplay* getNoteDisplay() const { return noteDisplay_; }
  VSTGUI::TunerCentsTextDisplay* getCentsDisplay() const { return centsDisplay_; }
  VSTGUI::COnOffButton* getLamp() const { return inTuneLamp_; }
  VSTGUI::CKickButton* getResetButton() const { return resetButton_; }
  VSTGUI::CTextEdit* getFrequencyEdit() const { return frequencyEdit_; }
  VSTGUI::CControl* getHzButton() const { return hzButton_; }
  VSTGUI::CVSTGUITimer* getTimer() const { return timer_.get(); }

 private:
  // The page's valueChanged answers the editor; the edit reaches the page through this.
  struct EditRelay : VSTGUI::CControlListener {
    VelmorTunerDialog* page = nullptr;
    void valueChanged(VSTGUI::CControl* c) override { page->frequencyEdited(c); }
    void controlBeginEdit(VSTGUI::CControl*) override { page->beginFrequencyEdit(); }
    void controlEndEdit(VSTGUI::CControl*) override { page->endFrequencyEdit(); }
  };
  void switchOff();

  std::unique_ptr<TunerHost> host_;
  std::unique_ptr<VSTGUI::CVSTGUITimer> timer_;
  EditRelay relay_;
  bool running_ = false;
  float lastNote_ = -1.0f;
  VSTGUI::CViewContainer* container_ = nullptr;  // counted: kept until the page goes
  VSTGUI::TunerMeter* meter_ = nullptr;
  VSTGUI::TunerNoteDisplay* noteDisplay_ = nullptr;
  VSTGUI::TunerCentsTextDisplay* centsDisplay_ = nullptr;
  VSTGUI::COnOffButton* inTuneLamp_ = nullptr;
  VSTGUI::CKickButton* resetButton_ = nullptr;
  VSTGUI::CTextEdit* frequencyEdit_ = nullptr;
  VSTGUI::CControl* hzButton_ = nullptr;
};
