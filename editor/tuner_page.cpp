/*
 * Turns the one note number a TunerHost reports into pictures: a needle frame, a note name, signed
 * cents digits and a lamp. VelmorTunerDialog::createView builds the child views first, then
 * switches the tuner on and starts the timer whose tick() feeds them. Button clicks arrive through
 * valueChanged, while the frequency field reports through the relay to beginFrequencyEdit,
 * frequencyEdited and endFrequencyEdit. The reference frequency lives in the host, and
 * refreshFrequencyText reads it back after a change. switchOff stops the polling and the
 * measurement, both from the close button and from the destructor.
 */
#include "editor/tuner_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "editor/dialog_pages.h"
#include "shell/support/config_file.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

namespace {

// Forwards to a plug-in it does not own, so the plug-in has to outlive the page. With a null
// plug-in the setters do nothing and the getters give neutral answers, which lets the page run
// without an engine.
class PlugTunerHost : public TunerHost {
 public:
  PlugTunerHost(VelmorPlug* plug, std::function<bool()> audioRecent) : plug_(plug), audioRecent_(std::move(audioRecent)) {}
  void tunerOn() override {
    if (plug_) plug_->tunerOn();
  }
  void tunerOff() override {
    if (plug_) plug_->tunerOff();
  }
  float getTunerNote() override { return plug_ ? plug_->getTunerNote() : -1.0f; }
  void setTunerReference(float hz) override {
    if (plug_) plug_->setTunerReference(hz);
  }
  void resetTunerReference() override {
    if (plug_) plug_->resetTunerReference();
  }
  bool isTunerAt440() override { return !plug_ || plug_->isTunerAt440(); }
  float getTunerReference() override { return plug_ ? plug_->getTunerReference() : VelmorPlug::kTunerA4; }
  // A missing callback counts as no audio, and tick() then shows no pitch.
  bool audioRecent() override { return audioRecent_ ? audioRecent_() : false; }

 private:
  VelmorPlug* plug_;
  std::function<bool()> audioRecent_;
};

// The caller holds the reference of the new bitmap and has to forget() it once a view has taken
// its own.
CBitmap* picture(const char* name) { return new CBitmap(CResourceDescription(name)); }

// The place of a two-state button at (x, y).
CRect buttonAt(CCoord x, CCoord y, const CBitmap* bitmap) { return sizedToTwoStateBitmap(CRect(x, y, x, y), bitmap); }

// Redraws a view around a change of its visibility.
void showView(CView* view, bool visible) {
  // An unchanged visibility returns early and costs no redraw.
  if (!view || view->isVisible() == visible) return;
  view->invalid();
  view->setVisible(visible);
  view->invalid();
}

}  // namespace

std::unique_ptr<TunerHost> makePlugTunerHost(VelmorPlug* plug, std::function<bool()> audioRecent) {
  return std::make_unique<PlugTunerHost>(plug, std::move(audioRecent));
}

namespace VSTGUI {

TunerMeter::TunerMeter(const CRect& size, CBitmap* strip) : CView(size) {
  setBackground(strip);
  setMouseEnabled(false);
  // Frames are stacked vertically, 150 high. The minimum of 1 keeps the upper clamp bound in
  // frameFor from falling below 0 when the strip is missing or too short.
  frames_ = strip ? std::max<int32_t>(1, strip->getHeight() / kFrameHeight) : 1;
}

int32_t TunerMeter::frameFor(float cents) const {
  // Maps -50..+50 cents onto the strip. With 51 frames, 0 cents gives 25.5 and so frame 25, the
  // middle one, while +50 gives 51, which the clamp brings back to the last frame, 50.
  const int32_t k = static_cast<int32_t>((cents + 50.0f) * 0.01f * static_cast<float>(frames_));
  return std::clamp(k, 0, frames_ - 1);
}

void TunerMeter::draw(CDrawContext* context) {
  if (CBitmap* strip = getBackground()) strip->draw(context, size, CPoint(0, frameFor(value_) * kFrameHeight));
  setDirty(false);
}

void TunerMeter::setValue(float cents) {
  if (cents == value_) return;
  value_ = cents;
  invalid();
}

TunerNoteDisplay::TunerNoteDisplay(const CRect& size, CBitmap* notes) : CView(size) {
  setBackground(notes);
  setMouseEnabled(false);
}

void TunerNoteDisplay::draw(CDrawContext* context) {
  // A note outside 0 to 11 draws nothing, which is how -1 blanks the name. Note 9 takes the part
  // of the strip that starts at 9 * 65 = 585.
  if (note_ >= 0 && note_ <= 11 && getBackground())
    getBackground()->draw(context, size, CPoint(0, note_ * kFrameHeight));
  setDirty(false);
}

void TunerNoteDisplay::setNote(int32_t note) {
  if (note == note_) return;
  note_ = note;
  invalid();
}

TunerCentsTextDisplay::TunerCentsTextDisplay(const CRect& size)
    : CView(size),
      minus_(picture("Tuner-Minus.png")),
      plus_(picture("Tuner-Plus.png")),
      tens_(picture("Tuner-1-5.png")),
      units_(picture("Tuner-0-9.png")),
      unit_(picture("Tuner-Cents.png")) {
  setMouseEnabled(false);
  setVisible(false);
}

TunerCentsTextDisplay::~TunerCentsTextDisplay() {
  for (CBitmap* b : {minus_, plus_, tens_, units_, unit_}) b->forget();
}

// Picks positions and strip offsets from the sign and the number of digits. For -23 the minus sits
// at 473, the tens offset is (2 - 1) * 42 = 42 and the units offset 3 * 42 = 126. For 7 the plus
// moves right to 503 and the tens stay undrawn; 0 has no sign at all.
TunerCentsTextDisplay::Layout TunerCentsTextDisplay::layoutFor(int32_t cents) {
  Layout l;
  const int32_t m = std::abs(cents);
  if (cents < 0) l.minusX = m >= 10 ? 473 : 503;
  if (cents > 0) l.plusX = m >= 10 ? 473 : 503;
  if (m >= 10) {
    l.tensX = 490;
    // The tens strip starts at digit 1, not 0, hence the - 1.
    l.tensOffset = (m / 10 - 1) * kDigitHeight;
  }
  l.unitsX = 520;
  l.unitsOffset = (m % 10) * kDigitHeight;
  return l;
}

void TunerCentsTextDisplay::draw(CDrawContext* context) {
  const Layout l = layoutFor(cents_);
  if (l.minusX >= 0) minus_->draw(context, CRect(l.minusX, 350, l.minusX + minus_->getWidth(), 350 + minus_->getHeight()));
  // The plus is centred on the minus's line.
  const CCoord plusTop = 350 + minus_->getHeight() / 2 - plus_->getHeight() / 2;
  if (l.plusX >= 0) plus_->draw(context, CRect(l.plusX, plusTop, l.plusX + plus_->getWidth(), plusTop + plus_->getHeight()));
  // The target is 42 high, from 328 to 370, the same as kDigitHeight, so exactly one digit of the
  // strip shows.
  if (l.tensX >= 0) tens_->draw(context, CRect(l.tensX, 328, l.tensX + tens_->getWidth(), 370), CPoint(0, l.tensOffset));
  units_->draw(context, CRect(l.unitsX, 328, l.unitsX + units_->getWidth(), 370), CPoint(0, l.unitsOffset));
  unit_->draw(context, CRect(555, 355, 555 + unit_->getWidth(), 355 + unit_->getHeight()));
  setDirty(false);
}

void TunerCentsTextDisplay::setCents(float cents) {
  // The limit of 50 keeps the tens digit within 1 to 5, the range the tens strip is indexed for.
  const int32_t v = std::clamp(static_cast<int32_t>(std::lround(cents)), -50, 50);
  // An equal value may be skipped only while the view is visible; after hide() the same number has
  // to bring the display back.
  if (v == cents_ && isVisible()) return;
  cents_ = v;
  setVisible(true);
  invalid();
}

void TunerCentsTextDisplay::hide() {
  if (!isVisible()) return;
  // The area is marked for redraw while the view is still visible, the reverse of the order in
  // setCents.
  invalid();
  setVisible(false);
}

void CHoverOnOffButtonWithOnlyHoverImage::draw(CDrawContext* context) {
  if (hovered_ && getBackground()) getBackground()->draw(context, size);
  setDirty(false);
}

// Compares the editing state before and after the base call, so a repeated call, or one that
// starts no edit, sends no second begin notice.
void TunerFrequencyEdit::takeFocus() {
  const bool was = isEditing();
  CTextEdit::takeFocus();
  if (!was && isEditing() && listener_) listener_->controlBeginEdit(this);
}

// Mirrors takeFocus: the end is reported once, and only when an edit was really open.
void TunerFrequencyEdit::looseFocus() {
  const bool was = isEditing();
  CTextEdit::looseFocus();
  if (was && !isEditing() && listener_) listener_->controlEndEdit(this);
}

}  // namespace VSTGUI

// The relay uses its page pointer without a check, so it is set before a field can be attached to
// the relay.
VelmorTunerDialog::VelmorTunerDialog(std::unique_ptr<TunerHost> host) : host_(std::move(host)) { relay_.page = this; }

VelmorTunerDialog::~VelmorTunerDialog() {
  // Closing the window or showing another page ends the measurement too.
  switchOff();
  if (container_) {
    // The field may outlive the page if something else still holds the container, while the relay
    // is a member and goes with the page.
    if (frequencyEdit_) frequencyEdit_->setListener(nullptr);
    container_->forget();
  }
}

void VelmorTunerDialog::switchOff() {
  if (timer_) timer_->stop();
  // running_ makes tunerOff() match the one tunerOn(), although the close button and the
  // destructor both come through here.
  if (running_ && host_) host_->tunerOff();
  running_ = false;
}

CView* VelmorTunerDialog::createView(const CRect& rect, CFrame* frame, CControlListener* listener) {
  CBitmap* bg = picture("Tuner-BG.png");
  auto* page = new CViewContainer(centredPageRect(rect, bg->getWidth(), bg->getHeight()), frame, bg);
  bg->forget();
  container_ = page;
  // This second reference belongs to the page and keeps the raw child pointers valid after the
  // caller drops its own; the destructor gives it back.
  page->remember();

  CBitmap* b = picture("Tuner-Close.png");
  page->addView(new CKickButton(buttonAt(700, 13, b), listener, kCloseTag, b));
  b->forget();

  b = picture("Tuner-Meter.png");
  meter_ = new TunerMeter(CRect(247, 112, 527, 262), b);
  b->forget();
  page->addView(meter_);

  b = picture("Tuner-OK.png");
  // The lamp is display only: without a listener, its value changes never reach valueChanged.
  inTuneLamp_ = new COnOffButton(buttonAt(349, 211, b), nullptr, 0, b);
  b->forget();
  inTuneLamp_->setMouseEnabled(false);
  inTuneLamp_->setValue(0.0f);
  page->addView(inTuneLamp_);

  b = picture("Tuner-Notes.png");
  noteDisplay_ = new TunerNoteDisplay(CRect(194, 313, 283, 378), b);
  b->forget();
  page->addView(noteDisplay_);

  {
    CBitmap* unit = picture("Tuner-Cents.png");
    // Sized to hold the digits, which end at 370, and the unit picture, whichever reaches lower.
    centsDisplay_ = new TunerCentsTextDisplay(
        CRect(473, 328, 555 + unit->getWidth(), std::max<CCoord>(355 + unit->getHeight(), 370)));
    unit->forget();
    page->addView(centsDisplay_);
  }

  b = picture("Tuner-Reset-Btn.png");
  resetButton_ = new CKickButton(buttonAt(223, 63, b), listener, kResetTag, b);
  b->forget();
  resetButton_->setTooltipText("Set the frequency of A4 to the default (440 Hz)");
  page->addView(resetButton_);

  const CColor ink{48, 33, 17, 255};
  frequencyEdit_ = new TunerFrequencyEdit(CRect(146, 68, 194, 88), &relay_, kFrequencyTag, "", nullptr, 0x4000);
  frequencyEdit_->setHoriAlign(kRightText);
  frequencyEdit_->setTransparency(true);
  frequencyEdit_->setBackColor(CColor{242, 222, 186, 0});
  frequencyEdit_->setFontColor(ink);
  {
    auto* font = new CFontDesc("Arial", 17);
    frequencyEdit_->setFont(font);
    font->forget();
  }
  page->addView(frequencyEdit_);

  auto* hz = new CTextLabel(CRect(194, 70, 216, 87), " Hz");
  hz->setHoriAlign(kLeftText);
  hz->setTransparency(true);
  hz->setFontColor(ink);
  {
    auto* font = new CFontDesc("Arial", 13);
    hz->setFont(font);
    font->forget();
  }
  hz->setMouseEnabled(false);
  page->addView(hz);

  b = picture("Tuner-Hz.png");
  // Added after the field, so it lies on top and takes the click that valueChanged passes on to
  // the field.
  hzButton_ = new CHoverOnOffButtonWithOnlyHoverImage(
      sizedToBitmap(CRect(144, 64, 144, 64), b), listener, kHzTag, b);
  b->forget();
  hzButton_->setTooltipText("Set what frequency to use for the note A4");
  page->addView(hzButton_);

  // Needs the field and the reset button in place, since it fills the one and shows or hides the
  // other.
  refreshFrequencyText();
  if (host_) {
    host_->tunerOn();
    running_ = true;
  }
  // Matches the blank state of the new views, so a first poll without pitch changes nothing.
  lastNote_ = -1.0f;
  timer_ = std::make_unique<CVSTGUITimer>([this](CVSTGUITimer*) { tick(); }, kPollMs);
  timer_->start();
  return page;
}

int32_t VelmorTunerDialog::valueChanged(CControl* control) {
  if (!control) return 0;
  const float value = control->getValue();
  switch (control->getTag()) {
    case kCloseTag:
      // The button acts when its value returns to 0, not when it is pressed. The result 2 is given
      // for closing alone.
      if (value != 0.0f) return 0;
      switchOff();
      return 2;
    case kResetTag:
      if (value == 0.0f && host_) {
        host_->resetTunerReference();
        refreshFrequencyText();
      }
      return 0;
    case kHzTag:
      if (value != 0.0f) {
        // The button is used as a trigger: put back to 0, it gives a nonzero value again on the
        // next click. The made-up mouse press then opens the field for typing.
        control->setValue(0.0f);
        control->invalid();
        if (frequencyEdit_) {
          CPoint origin(0, 0);
          frequencyEdit_->onMouseDown(origin, kLButton);
        }
      }
      return 0;
    default:
      return 0;
  }
}

void VelmorTunerDialog::tick() {
  if (!host_ || !meter_) return;
  float a = host_->getTunerNote();
  // Without recent audio the engine's last pitch is stale and counts as none.
  if (a >= 0.0f && !host_->audioRecent()) a = -1.0f;
  if (a == lastNote_) return;
  lastNote_ = a;
  int32_t note = -1;
  float cents = 0.0f;
  bool inTune = false;
  if (a < 0.0f) {
    centsDisplay_->hide();
  } else {
    // Rounds to the nearest semitone; a is not negative here, so the cast rounds down. For 68.6, n
    // is 69, the cents are about -40 and the note is 69 % 12 = 9. For 69.02 the cents are about 2,
    // which lights the lamp.
    const int32_t n = static_cast<int32_t>(a + 0.5f);
    cents = (a - static_cast<float>(n)) * 100.0f;
    inTune = cents > -3.5f && cents < 3.5f;
    note = n % 12;
    centsDisplay_->setCents(cents);
  }
  // Without pitch, cents is still 0 and note -1: the needle rests in the middle, the name is blank
  // and the lamp is off.
  meter_->setValue(cents);
  noteDisplay_->setNote(note);
  const float lamp = inTune ? 1.0f : 0.0f;
  if (inTuneLamp_->getValue() != lamp) {
    inTuneLamp_->setValue(lamp);
    inTuneLamp_->invalid();
  }
}

// Shows what the host holds, with one decimal, not what was typed. The reset button appears only
// when the reference differs from 440 Hz.
void VelmorTunerDialog::refreshFrequencyText() {
  if (!frequencyEdit_ || !host_) return;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(host_->getTunerReference()));
  frequencyEdit_->setText(text);
  frequencyEdit_->invalid();
  showView(resetButton_, !host_->isTunerAt440());
}

void VelmorTunerDialog::beginFrequencyEdit() {
  if (!frequencyEdit_) return;
  frequencyEdit_->setHoriAlign(kCenterText);
  frequencyEdit_->invalid();
  // Hidden during the edit, so that clicks reach the field below it; endFrequencyEdit brings it
  // back.
  showView(hzButton_, false);
}

void VelmorTunerDialog::endFrequencyEdit() {
  if (!frequencyEdit_) return;
  frequencyEdit_->setHoriAlign(kRightText);
  frequencyEdit_->invalid();
  showView(hzButton_, true);
}

void VelmorTunerDialog::frequencyEdited(CControl* control) {
  auto* edit = dynamic_cast<CTextEdit*>(control);
  if (!edit || !host_) return;
  // The number goes to the host first and the field is then rewritten from the host's answer.
  host_->setTunerReference(static_cast<float>(parseDouble(edit->getText())));
  refreshFrequencyText();
}
