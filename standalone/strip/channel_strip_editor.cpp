/*
 * Builds the strip's controls on a picture background, turns control changes into handler calls
 * and shows the state pushed in through its setters. The constructor loads the shared bitmaps,
 * buildView creates the controls once a frame exists, and releaseView stops what still runs on
 * that frame. User input mostly reaches onValueChanged, which picks the handler call by control
 * tag, while slot drags and the tempo display call the editor directly. An add or remove click
 * only asks the handler; rows change when addSlot or removeSlot is called. effectCount, slotViews
 * and slotTargetTop describe the same rows and must change together.
 */
#include "standalone/strip/channel_strip_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/controls/label.h"

using namespace VSTGUI;

namespace {

constexpr CColor kTempoColour{178, 175, 174, 255};
constexpr CColor kEditingColour{0, 0, 0, 255};
constexpr CColor kMasterBack{253, 191, 62, 0};
constexpr CColor kMasterText{66, 40, 6, 255};
constexpr uint32_t kTooltipDelayMs = 1000;
// The click knob's 0..1 spans 48 dB upwards from -36 dB, so 0.75 is 0.75 * 48 - 36 = 0 dB and 1 is
// +12 dB.
constexpr float kClickRangeDb = 48.0f, kClickFloorDb = -36.0f;
constexpr float kMeterMinDb = -60.0f, kMeterMaxDb = 0.0f;
constexpr int32_t kMeterImages = 110;
// Equals -100 dB. A peak at or below it counts as silence, so the meter falls gradually instead of
// jumping to a logarithm of almost nothing.
constexpr float kSilentPeak = 0.00001f;
// Tap intervals outside this window end the averaging.
constexpr int32_t kTapMinMs = 11, kTapMaxMs = 6999;

// Time signatures of the menu: id = numerator * 256 + denominator.
constexpr struct {
  // Reading an id back takes id >> 8 and id & 0xFF, which works only while the denominator fits in
  // the low byte: 1544 gives 6 and 8.
  int32_t id;
  const char* title;
} kSignatures[] = {{514, "2/2"},  {516, "2/4"},  {772, "3/4"},  {1028, "4/4"},  {1284, "5/4"},  {1540, "6/4"}, {1796, "7/4"},
                   {1288, "5/8"}, {1544, "6/8"}, {1800, "7/8"}, {2312, "9/8"}, {2824, "11/8"}, {3080, "12/8"}};

// The caller owns the reference it gets and must call forget() on it. Bitmaps handed to controls
// are released right after, since the controls hold their own references.
CBitmap* loadBitmap(const char* name) { return new CBitmap(CResourceDescription(name)); }

CCoord widthOf(const CBitmap* b) { return b ? b->getWidth() : 0; }
CCoord heightOf(const CBitmap* b) { return b ? b->getHeight() : 0; }

// The chosen signature carries the menu's check mark.
void checkCurrentEntry(CIdMenu* menu) {
  for (int32_t i = 0; i < menu->getNbEntries(); ++i) menu->checkEntry(i, i == menu->getCurrentIndex());
}

void formatSignature(char* out, size_t size, int32_t numerator, int32_t denominator) {
  // The blanks around the slash are hair spaces (U+200A).
  std::snprintf(out, size, "%d\xE2\x80\x8A/\xE2\x80\x8A%d", numerator, denominator);
}

}  // namespace

// ---- tempo display

CTempoControlButton::CTempoControlButton(const CRect& size, VelmorChannelStripEditor* editor, int32_t tag, CBitmap* bitmap)
    : CHoverKickButton(size, editor, tag, bitmap), editor_(editor) {}

CMouseEventResult CTempoControlButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // The press that opens the text box never reaches the base class, so the button is not left
  // pressed while the box takes over the pointer.
  if (buttons & kDoubleClick) {
    editor_->openTempoText();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  editor_->toggleTempoControls();
  return CHoverKickButton::onMouseDown(where, buttons);
}

bool CTempoControlButton::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance,
                                  const CButtonState& buttons) {
  // Sideways wheel movement is refused, and so left for others, unless kWheelExtra is set.
  if (axis != kMouseWheelAxisY && !(buttons & kWheelExtra)) return false;
  editor_->tempoWheel(distance, buttons);
  return true;
}

bool CTempoControlButton::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

// ---- tempo text

void TempoTextEdit::takeFocus() {
  // A repeated call while typing must not announce a new edit, because controlBeginEdit would
  // replace the typed text with the current tempo.
  if (isEditing()) return;
  // The listener is told before the base class opens the field, so the text and colours it sets
  // are in place when editing starts.
  if (listener_) listener_->controlBeginEdit(this);
  CTextEdit::takeFocus();
}

void TempoTextEdit::looseFocus() {
  // Read before the base call, which ends the editing. Without it the container could not tell a
  // real end of typing from a focus loss with nothing open.
  const bool was = isEditing();
  CTextEdit::looseFocus();
  if (!was) return;
  if (auto* container = dynamic_cast<TempoTextContainer*>(getParentView())) container->notify(this, "LooseFocus");
}

TempoTextContainer::TempoTextContainer(const CRect& size, VelmorChannelStripEditor* editor)
    : CViewContainer(size), editor_(editor) {
  setTransparency(true);
}

int32_t TempoTextContainer::notify(CView*, const char* message) {
  if (!message || std::strcmp(message, "LooseFocus") != 0) return 0;
  editor_->tempoTextLostFocus();
  return 1;
}

CMouseEventResult ClickKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // The base class handles the press first; the mode changes only if that press began a drag, and
  // only from the relative circular mode.
  const CMouseEventResult result = CAnimKnob::onMouseDown(where, buttons);
  // The press set the start point and value the linear drag measures from.
  if (dragging_ && mode_ == kRelativCircularMode) mode_ = kLinearMode;
  return result;
}

int32_t GUIIdleHandler::notify(const char* message) {
  if (!message || std::strcmp(message, kMsgTimerFired) != 0) return 0;
  if (editor_) editor_->idleView();
  return 1;
}

// ---- editor

VelmorChannelStripEditor::VelmorChannelStripEditor(VelmorChannelStripHandler* owner)
    : StandaloneEditor(406, 351), handler(owner) {
  // The pictures have to be registered before the first loadBitmap, which finds them by name.
  registerChannelStripSkin();
  background = loadBitmap("CS-BG.png");
  displayOnNormal = loadBitmap("CS-Display-On-Normal.png");
  displayOnHover = loadBitmap("CS-Display-On-Hover.png");
  displayOnHoverDisplay = loadBitmap("CS-Display-On-HoverDisplay.png");
  displayOnClicked = loadBitmap("CS-Display-On-Clicked.png");
  displayOnDrag = loadBitmap("CS-Display-On-Drag.png");
  displayOffNormal = loadBitmap("CS-Display-Off-Normal.png");
  displayOffHover = loadBitmap("CS-Display-Off-Hover.png");
  displayOffHoverDisplay = loadBitmap("CS-Display-Off-HoverDisplay.png");
  displayOffClicked = loadBitmap("CS-Display-Off-Clicked.png");
  displayOffDrag = loadBitmap("CS-Display-Off-Drag.png");
  slotOnOffBitmap = loadBitmap("CS-Btn-OnOff.png");
  // With a loaded background the picture decides the editor's size. Otherwise the size the base
  // constructor was given stays in force.
  if (background->isLoaded()) {
    rect = CRect(0, 0, background->getWidth(), background->getHeight());
    rect_.right = static_cast<int16_t>(rect.right);
    rect_.bottom = static_cast<int16_t>(rect.bottom);
  }
  // ClickKnob::onMouseDown looks for this mode and swaps it for a linear drag.
  PluginGUIEditor::setKnobMode(kRelativCircularMode);
  idleHandler = new GUIIdleHandler(this);
}

VelmorChannelStripEditor::~VelmorChannelStripEditor() {
  // The view closes before the bitmaps and the idle handler are let go, because its controls draw
  // with the former and the meter timer calls the latter through a plain pointer.
  close();
  for (CBitmap* b : {background, displayOnNormal, displayOnHover, displayOnHoverDisplay, displayOnClicked, displayOnDrag,
                     displayOffNormal, displayOffHover, displayOffHoverDisplay, displayOffClicked, displayOffDrag,
                     slotOnOffBitmap})
    b->forget();
  idleHandler->forget();
}

CBitmap* VelmorChannelStripEditor::displayBitmap(bool on, int look) const {
  CBitmap* const onLooks[] = {displayOnNormal, displayOnHover, displayOnHoverDisplay, displayOnClicked, displayOnDrag};
  CBitmap* const offLooks[] = {displayOffNormal, displayOffHover, displayOffHoverDisplay, displayOffClicked, displayOffDrag};
  // The look indexes the tables above in the order normal, hover, hover over the display, clicked,
  // drag. Values outside 0..4 take the nearest end, so 7 gives the drag picture.
  const int i = std::clamp(look, 0, 4);
  return on ? onLooks[i] : offLooks[i];
}

void VelmorChannelStripEditor::buildView() {
  tooltipSupport = new CTooltipSupport(frame, kTooltipDelayMs);
  tooltipSupport->setLabelMaker([](CFrame& f, const char* text, const CPoint& where) -> CView* {
    return createTooltipLabel(f, text, where);
  });
  // Paired with the unregister call in releaseView.
  frame->registerMouseObserver(this);
  frame->setBackground(background);
  std::fill(std::begin(tapTimes), std::end(tapTimes), 0);

  // The chain: add button, remove buttons, slot displays.
  CBitmap* add = loadBitmap("CS-Btn-Add-Effect.png");
  // The button picture holds two images stacked vertically, hence half its height. Other divisions
  // of a bitmap's height below follow the same idea.
  addButton = new CKickButton(CRect(kSlotLeft, kSlotTop, kSlotLeft + widthOf(add), kSlotTop + heightOf(add) / 2), this,
                              kTagAdd, add);
  {
    const CRect& r = addButton->getViewSize();
    // The sensitive area starts 5 pixels below the button's top; placeAddButton uses the same 5
    // when it moves the button.
    addButton->setMouseableArea(CRect(r.left + 4, r.top + 5, r.right - 5, r.bottom - 5));
  }
  frame->addView(addButton);
  add->forget();
  CBitmap* bin = loadBitmap("CS-Btn-Bin.png");
  for (int i = 0; i < kSlots; ++i) {
    // Each bin sits 8 pixels below the top of its slot row (104 against 96). Bins belong to rows
    // and stay put when slots are dragged, so tag minus kTagRemove is the row to remove.
    const CCoord top = 104 + kSlotRow * i;
    binButtons[i] = new CKickButton(CRect(12, top, 12 + widthOf(bin), top + heightOf(bin) / 2), this, kTagRemove + i, bin);
    binButtons[i]->setVisible(false);
    frame->addView(binButtons[i]);
  }
  bin->forget();
  for (int i = 0; i < kSlots; ++i) {
    const CCoord top = kSlotTop + kSlotRow * i;
    slotViews[i] = new VelmorSlotView(
        this, this, CRect(kSlotLeft, top, kSlotLeft + widthOf(displayOnNormal), top + heightOf(displayOnNormal)), i);
    slotViews[i]->setBackground(displayOnNormal);
    slotViews[i]->setName(nullptr);
    slotViews[i]->setVisible(false);
    frame->addView(slotViews[i]);
    // -1 means that no move animation is running for the slot in this row.
    slotTargetTop[i] = -1;
  }
  effectCount = 0;

  // Time signature.
  CBitmap* hover = loadBitmap("CS-Sign-Tempo-Hover.png");
  const CCoord hw = widthOf(hover), hh = heightOf(hover) / 4;
  timeSignatureMenu = new CIdMenu(CRect(214, 34, 212 + hw, 32 + hh), this, kTagTimeSig, nullptr, nullptr,
                                  CIdMenu::kIdCheckStyle);
  timeSignatureMenu->setFont(editorFont(13));
  timeSignatureMenu->setFontColor(kTempoColour);
  timeSignatureMenu->setTransparency(true);
  timeSignatureMenu->setHoriAlign(kCenterText);
  // The empty area keeps the pointer off the menu. The hover button laid over it takes the click,
  // and onValueChanged then opens the menu.
  timeSignatureMenu->setMouseableArea(CRect());
  for (const auto& s : kSignatures) timeSignatureMenu->addEntryWithId(s.id, s.title);
  timeSignatureMenu->selectById(1028);
  checkCurrentEntry(timeSignatureMenu);
  formatSignature(timeSignatureText, sizeof timeSignatureText, 4, 4);
  timeSignatureMenu->setDisplayTitle(timeSignatureText);
  frame->addView(timeSignatureMenu);
  timeSignatureHover = new CHoverOnOffButton(CRect(213, 33, 213 + hw, 33 + hh), this, kTagTimeSigHover, hover);
  frame->addView(timeSignatureHover);

  // Tempo: text box in its container, the display over it, slider and tap button.
  tempoContainer = new TempoTextContainer(CRect(269, 34, 267 + hw, 32 + hh), this);
  // Covers the same rectangle as the tempo button. The frame-level onMouseDown also tests this
  // area to recognise a press on the tempo display.
  tempoContainer->setMouseableArea(CRect(268, 33, 268 + hw, 33 + hh));
  tempoEdit = new TempoTextEdit(CRect(0, 0, tempoContainer->getWidth(), tempoContainer->getHeight()), this, kTagTempoText);
  tempoEdit->setFont(editorFont(13));
  tempoEdit->setFontColor(kTempoColour);
  tempoEdit->setBackColor(kWhiteCColor);
  tempoEdit->setTransparency(true);
  tempoEdit->setHoriAlign(kCenterText);
  tempoEdit->setStyle(kNoFrame);
  tempoContainer->addView(tempoEdit);
  frame->addView(tempoContainer);
  // Added after the container, so it lies above the text box and takes its clicks until
  // controlBeginEdit disables it.
  tempoButton = new CTempoControlButton(CRect(268, 33, 268 + hw, 33 + hh), this, kTagTempoButton, hover);
  frame->addView(tempoButton);
  // Two controls share this bitmap, so it is released only after both have been created.
  hover->forget();

  CBitmap* sliderBack = loadBitmap("CS-Tempo-Slider.png");
  CBitmap* sliderKnob = loadBitmap("CS-Tempo-Knob.png");
  const CCoord sw = widthOf(sliderBack);
  tempoSlider = new CHorizontalSlider(CRect(144, 23, 144 + sw, 23 + heightOf(sliderBack)), this, kTagTempoSlider, sliderBack,
                                      sliderKnob);
  tempoSlider->setOffsetHandle(CPoint(6, 40));
  tempoSlider->setHandleRange(sw - 18);
  tempoSlider->setMouseableArea(CRect(150, 63, 150 + sw, 63 + heightOf(sliderKnob)));
  // One wheel step is 1 bpm, since the slider's full travel stands for 320 bpm. The default of
  // 0.375 is 120 bpm.
  tempoSlider->setWheelInc(1.0f / 320.0f);
  tempoSlider->setDefaultValue(0.375f);
  tempoSlider->setVisible(false);
  frame->addView(tempoSlider);
  sliderBack->forget();
  sliderKnob->forget();

  CBitmap* tapBitmap = loadBitmap("CS-Tempo-Click.png");
  tapButton = new CMouseDownKickButton(CRect(149, 27, 149 + widthOf(tapBitmap), 27 + heightOf(tapBitmap) / 2), this, kTagTap,
                                       tapBitmap);
  tapButton->setVisible(false);
  frame->addView(tapButton);
  tapBitmap->forget();

  // Metronome and its click volume.
  CBitmap* metronome = loadBitmap("CS-Btn-Metronome.png");
  metronomeButton = new COnOffButton(CRect(317, 26, 317 + widthOf(metronome), 26 + heightOf(metronome) / 2), this,
                                     kTagMetronome, metronome);
  metronomeButton->setValue(0.0f);
  frame->addView(metronomeButton);
  metronome->forget();
  CBitmap* click = loadBitmap("CS-Click-Knob.png");
  clickKnob = new ClickKnob(CRect(359, 26, 359 + widthOf(click), 58), this, kTagClick, click);
  clickKnob->setDefaultValue(0.75f);
  clickKnob->setValue(0.75f);
  // One wheel step is 1 dB of the 48 dB range.
  clickKnob->setWheelInc(1.0f / 48.0f);
  frame->addView(clickKnob);
  click->forget();

  // Master fader with its dB box, mute, meters.
  CBitmap* fader = loadBitmap("CS-Slider.png");
  // The fader has no listener of its own here; its movements reach the handler through masterEdit,
  // which is attached to it below.
  masterFader = new CVerticalSlider(CRect(340, 122, 340 + widthOf(fader), 266), nullptr, 0, nullptr, fader);
  masterFader->setOffsetHandle(CPoint(0, 0));
  masterFader->setHandleRange(masterFader->getHeight());
  frame->addView(masterFader);
  fader->forget();
  masterEdit = new velmor::strip::CdBEdit(-36.0f, 12.0f, CRect(322, 303, 356, 318), this, kTagMaster);
  masterEdit->setFont(editorFont(11));
  masterEdit->setBackColor(kMasterBack);
  masterEdit->setFontColor(kMasterText);
  masterEdit->setTransparency(true);
  masterEdit->setHoriAlign(kCenterText);
  frame->addView(masterEdit);
  // The step goes first, so that the fader takes the box's one-dB step when bound.
  masterEdit->setWheelInc(1.0f / 48.0f);
  masterEdit->setShowUnit(false);
  masterEdit->setBottomIsMinimum(true);
  masterEdit->attach(masterFader);
  masterEdit->setExternalValue(masterEdit->toExternal(masterEdit->getDefaultValue()));

  CBitmap* mute = loadBitmap("CS-Btn-Mute-OnOff.png");
  muteButton = new COnOffButton(CRect(361, 298, 361 + widthOf(mute), 298 + heightOf(mute) / 2), this, kTagMute, mute);
  {
    const CRect& r = muteButton->getViewSize();
    muteButton->setMouseableArea(CRect(r.left + 2, r.top + 1, r.right - 3, r.bottom - 4));
  }
  frame->addView(muteButton);
  mute->forget();

  CBitmap* level = loadBitmap("CS-Level-Stereo.png");
  // The level picture is a vertical strip of kMeterImages frames, one per meter position.
  const int32_t imageHeight = heightOf(level) / kMeterImages;
  meterLeft = new LevelIndicator(CRect(365, 134, 365 + widthOf(level), 244), level, kMeterMinDb, kMeterMaxDb, kMeterImages,
                                 imageHeight);
  meterRight = new LevelIndicator(CRect(375, 134, 375 + widthOf(level), 244), level, kMeterMinDb, kMeterMaxDb, kMeterImages,
                                  imageHeight);
  frame->addView(meterLeft);
  frame->addView(meterRight);
  level->forget();

  // The tempo lives in the editor rather than in the controls, so the new box and slider are
  // filled from it here.
  refreshTempoDisplay();
  // Building the view does not start the meters; activate has to be called for that.
  deactivate();
}

void VelmorChannelStripEditor::releaseView() {
  // The timer stops first, so no meter update can run while the view is being taken down.
  deactivate();
  if (frame) {
    frame->unregisterMouseObserver(this);
    // Slot animations report to this editor, so they are dropped while the frame and the slot
    // views still exist.
    if (Animation::Animator* animator = frame->getAnimator())
      for (VelmorSlotView* view : slotViews)
        if (view) animator->removeAnimations(view);
  }
  // Drops the tooltip reference and leaves the pointer null, which the pointer callbacks check
  // before using it.
  setCounted(tooltipSupport, static_cast<CTooltipSupport*>(nullptr));
}

void VelmorChannelStripEditor::activate() {
  // Zero means there is no earlier reading, so a silent first tick puts the meter straight at the
  // floor instead of computing a fall from an old time.
  lastMeterTicks = 0;
  if (handler) {
    // Peaks gathered while the meters were off are thrown away, so the first tick shows only
    // current sound.
    handler->resetPeakLeft();
    handler->resetPeakRight();
  }
  if (!meterTimer) {
    GUIIdleHandler* target = idleHandler;
    // The lambda holds a plain pointer, so the idle handler must outlive the timer. A second
    // activate keeps the timer that is already running.
    meterTimer = std::make_unique<CVSTGUITimer>([target](CVSTGUITimer*) { target->notify(kMsgTimerFired); }, kMeterMs);
    meterTimer->start();
  }
}

void VelmorChannelStripEditor::deactivate() {
  if (!meterTimer) return;
  meterTimer->stop();
  meterTimer.reset();
}

void VelmorChannelStripEditor::meterLevel(LevelIndicator* meter, float peak, uint32_t now) {
  float level;
  // A sounding peak sets the level at once, for example 0.5 gives about -6 dB. Silence lets it
  // fall by 0.12 dB per millisecond: 60 ms after -10 dB it stands at -17.2 dB.
  if (peak > kSilentPeak) {
    level = 20.0f * std::log10(peak);
  } else if (lastMeterTicks == 0) {
    level = kMeterFloor;
  } else {
    // Subtracting unsigned and then reading the result as signed keeps the interval right when the
    // tick counter wraps. A zero or negative interval holds the level.
    const int32_t elapsed = static_cast<int32_t>(now - lastMeterTicks);
    const float current = meter->getValue();
    if (elapsed <= 0)
      level = current;
    else if (current <= kMeterFloor)
      level = kMeterFloor;
    else
      level = std::max(kMeterFloor, current - kMeterFallDbPerMs * static_cast<float>(elapsed));
  }
  meter->setValue(level);
}

void VelmorChannelStripEditor::idleView() {
  // The meters run only between activate and deactivate.
  if (!meterTimer || !frame || !handler || !meterLeft) return;
  // One time serves both meters, and lastMeterTicks is updated only after both, so left and right
  // fall by the same amount.
  const uint32_t now = frame->getTicks();
  // Each peak is reset straight after reading, so the next tick sees only what came in between.
  const float left = handler->getPeakLeft();
  handler->resetPeakLeft();
  meterLevel(meterLeft, left, now);
  const float right = handler->getPeakRight();
  handler->resetPeakRight();
  meterLevel(meterRight, right, now);
  lastMeterTicks = now;
}

bool VelmorChannelStripEditor::onKeyDown(int character, uint8_t virtualKey, uint8_t modifiers) {
  if (!frame) return false;
  VstKeyCode key{character, virtualKey, modifiers};
  // The frame answers with a positive number when a key was used, so zero and negative answers
  // both mean unhandled.
  return frame->onKeyDown(key) > 0;
}

// ---- tempo

void VelmorChannelStripEditor::refreshTempoDisplay() {
  char text[32];
  // The box shows whole bpm, so 119.6 appears as 120, while the slider below gets the exact tempo.
  // The null checks let setTempo run before the controls exist.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(tempo + 0.5));
  if (tempoEdit) {
    tempoEdit->setText(text);
    tempoEdit->invalid();
  }
  if (tempoSlider) {
    tempoSlider->setValue(static_cast<float>(tempo / kMaxTempo));
    tempoSlider->invalid();
  }
}

void VelmorChannelStripEditor::setTempo(double bpm) {
  // Both limits are accepted. For anything else, NaN included, the strip keeps its tempo and sends
  // it back, so that the handler returns to the value shown.
  if (bpm >= kMinTempo && bpm <= kMaxTempo) {
    tempo = bpm;
    refreshTempoDisplay();
  } else if (handler) {
    handler->setTempo(tempo);
  }
}

void VelmorChannelStripEditor::tempoWheel(float distance, const CButtonState& buttons) {
  float d = distance;
  // Shift limits a wheel event to at most 1 bpm in either direction, however far the wheel turned.
  if (buttons & kShift) d = std::clamp(d, -1.0f, 1.0f);
  tempo = std::clamp(tempo + static_cast<double>(d), kMinTempo, kMaxTempo);
  // The result is rounded to whole bpm, so a step of 1 from 120.4 gives 121. Adding 0.5 and
  // truncating is enough because the tempo is at least 1.
  tempo = static_cast<double>(static_cast<int>(tempo + 0.5));
  if (handler) handler->setTempo(tempo);
  refreshTempoDisplay();
}

void VelmorChannelStripEditor::toggleTempoControls() {
  for (CView* view : {static_cast<CView*>(tempoSlider), static_cast<CView*>(tapButton)}) {
    // Each control flips its own visibility. They stay in step because both start hidden and are
    // shown and hidden together.
    view->setVisible(!view->isVisible());
    view->invalid();
  }
}

void VelmorChannelStripEditor::openTempoText() {
  CPoint origin(0, 0);
  // The tempo button lies over the box and takes the real click, so the box is given a left press
  // of its own.
  tempoEdit->onMouseDown(origin, kLButton);
}

void VelmorChannelStripEditor::tempoTextLostFocus() {
  const char* text = tempoEdit->getText();
  // Only the text is rounded. After typing 98.5 the box shows 99 while the tempo stays 98.5.
  if (std::strchr(text, '.')) {
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%d", static_cast<int>(std::strtod(text, nullptr) + 0.5));
    tempoEdit->setText(rounded);
  }
  // From here on, undoes what controlBeginEdit did: the button takes clicks again and the box
  // returns to its transparent look.
  tempoButton->setMouseEnabled(true);
  tempoEdit->setFontColor(kTempoColour);
  tempoEdit->setTransparency(true);
  tempoEdit->invalid();
}

void VelmorChannelStripEditor::tap() {
  // Moves the seven newer times back one place and drops the oldest. The ranges overlap, so the
  // copy must run from the end.
  std::copy_backward(std::begin(tapTimes), std::end(tapTimes) - 1, std::end(tapTimes));
  tapTimes[0] = static_cast<int32_t>(frame ? frame->getTicks() : 0);
  int32_t sum = 0, count = 0;
  for (int k = 0; k < 7; ++k) {
    const int32_t d = tapTimes[k] - tapTimes[k + 1];
    // Counting stops at the first interval outside the window, so taps from before a pause do not
    // affect the average. If the newest interval itself is out, count stays 0 and the tempo is
    // left alone.
    if (d < kTapMinMs || d > kTapMaxMs) break;
    sum += d;
    ++count;
  }
  if (count == 0) return;
  const int32_t average = sum / count;
  // Taps 500 ms apart give 120 bpm. The division truncates, so 700 ms gives 85. The average cannot
  // be zero because each counted interval is at least kTapMinMs.
  const int32_t bpm = std::clamp<int32_t>(60000 / average, static_cast<int32_t>(kMinTempo), static_cast<int32_t>(kMaxTempo));
  tempo = bpm;
  if (handler) handler->setTempo(tempo);
  refreshTempoDisplay();
}

void VelmorChannelStripEditor::controlBeginEdit(CControl* control) {
  if (!control) return;
  if (control->getTag() == kTagTempoText && control == tempoEdit) {
    char text[32];
    // Typing starts from the exact tempo without trailing zeros: 120.00 becomes "120", 98.50
    // becomes "98.5" and 98.25 stays.
    std::snprintf(text, sizeof text, "%.2f", tempo);
    const size_t n = std::strlen(text);
    // Checks that a point really stands before the two decimals. A locale with another decimal
    // sign goes to the whole-number branch instead.
    if (n >= 4 && text[n - 3] == '.') {
      if (text[n - 2] == '0' && text[n - 1] == '0')
        text[n - 3] = '\0';
      else if (text[n - 1] == '0')
        text[n - 1] = '\0';
    } else {
      std::snprintf(text, sizeof text, "%d", static_cast<int>(tempo + 0.5));
    }
    tempoEdit->setText(text);
    tempoEdit->setFontColor(kEditingColour);
    tempoEdit->setTransparency(false);
    // With the button disabled, clicks during typing reach the text box beneath it.
    tempoButton->setMouseEnabled(false);
  } else if (control->getTag() == kTagClick && control == clickKnob) {
    // Pressing the knob shows its dB label at once, before it has moved, and sends the current
    // volume again.
    onValueChanged(control);
  }
}

// ---- metronome, signature, master

void VelmorChannelStripEditor::setMetronome(bool on) {
  // This setter and those for the click volume, time signature, master volume and mute use their
  // controls directly, so buildView must have run first. setTempo has no such need for a tempo in
  // range.
  metronomeButton->setValue(on ? 1.0f : 0.0f);
  metronomeButton->invalid();
}

void VelmorChannelStripEditor::setMetronomeVolume(float gain) {
  // Inverse of the kTagClick case: gain 1 is 0 dB and gives 36 / 48 = 0.75. Zero or negative gain
  // has no logarithm and goes to the bottom, and gains beyond the range stop at its ends.
  float value = gain > 0.0f ? (20.0f * std::log10(gain) - kClickFloorDb) / kClickRangeDb : 0.0f;
  value = std::clamp(value, 0.0f, 1.0f);
  clickKnob->setValue(value);
  clickKnob->invalid();
}

void VelmorChannelStripEditor::setTimeSignature(int numerator, int denominator) {
  const int32_t id = numerator * 256 + denominator;
  // The denominator must fit in one byte, or different signatures would share an id: 1 and 260
  // would give 516, which is 2/4.
  if (numerator > 0 && denominator > 0 && denominator < 256 && timeSignatureMenu->indexOfId(id) >= 0) {
    timeSignatureMenu->selectById(id);
    checkCurrentEntry(timeSignatureMenu);
    formatSignature(timeSignatureText, sizeof timeSignatureText, numerator, denominator);
    timeSignatureMenu->setDisplayTitle(timeSignatureText);
    timeSignatureMenu->invalid();
  } else if (handler) {
    // A signature the menu lacks is refused by sending the current one back to the handler, as
    // setTempo does for a tempo out of range.
    const int32_t current = timeSignatureMenu->getLastId();
    if (current > 0) handler->setTimeSignature(current >> 8, current & 0xFF);
  }
}

void VelmorChannelStripEditor::setMasterVolume(float gain) {
  masterEdit->setExternalValue(gain);
  masterEdit->invalid();
}

void VelmorChannelStripEditor::setMute(bool mute) {
  muteButton->setValue(mute ? 1.0f : 0.0f);
  muteButton->invalid();
}

void VelmorChannelStripEditor::setKnobMode(int mode) { PluginGUIEditor::setKnobMode(mode); }

// ---- control changes

void VelmorChannelStripEditor::onValueChanged(CControl* control) {
  if (!control || !handler) return;
  const int32_t tag = control->getTag();
  const float value = control->getValue();
  // The fader's tag is 0, the same as kTagAdd, so without this return its lowest position could be
  // taken for an add click.
  if (control == masterFader) return;  // the box hears its fader and reports itself
  switch (tag) {
    case kTagAdd:
      // Kick buttons return to 0 at the end of a click, and acting on that 0 gives one call per
      // click. effectCount is passed as the index because it is the first free row.
      if (value == 0.0f && effectCount < kSlots) handler->addEffect(effectCount);
      break;
    case kTagRemove:
    case kTagRemove + 1:
    case kTagRemove + 2:
    case kTagRemove + 3:
    case kTagRemove + 4:
      if (value == 0.0f) handler->removeEffect(tag - kTagRemove);
      break;
    case kTagBypass:
    case kTagBypass + 1:
    case kTagBypass + 2:
    case kTagBypass + 3:
    case kTagBypass + 4:
      // The slot's button shows "on", so its value is the reverse of the bypass flag.
      handler->setBypass(tag - kTagBypass, value < 0.5f);
      break;
    case kTagMaster:
      handler->setMasterVolume(masterEdit->getExternalValue());
      break;
    case kTagMute:
      handler->setMute(value > 0.5f);
      break;
    case kTagTimeSig: {
      const int32_t id = timeSignatureMenu->getLastId();
      if (id <= 0) break;
      const int numerator = id >> 8, denominator = id & 0xFF;
      checkCurrentEntry(timeSignatureMenu);
      formatSignature(timeSignatureText, sizeof timeSignatureText, numerator, denominator);
      timeSignatureMenu->setDisplayTitle(timeSignatureText);
      timeSignatureMenu->invalid();
      handler->setTimeSignature(numerator, denominator);
      break;
    }
    case kTagTimeSigHover:
      if (value != 0.0f) {
        CPoint origin(0, 0);
        timeSignatureMenu->onMouseDown(origin, kLButton);
        // Back to 0 so that the next click switches it on again; left on, that click would turn it
        // off and the menu would not open.
        timeSignatureHover->setValue(0.0f);
        timeSignatureHover->invalid();
      }
      break;
    case kTagTempoText: {
      // Text that is not a number reads as 0, which is below kMinTempo, so the tempo stays and the
      // refresh puts the old value back in the box.
      const double t = std::strtod(tempoEdit->getText(), nullptr);
      if (t >= kMinTempo && t <= kMaxTempo) {
        tempo = t;
        handler->setTempo(t);
      }
      refreshTempoDisplay();
      break;
    }
    case kTagTempoSlider:
      // The slider gives whole bpm: 0.5 is 160. Its left end would be 0 and is raised to
      // kMinTempo.
      tempo = std::max(kMinTempo, static_cast<double>(static_cast<int>(value * kMaxTempo + 0.5f)));
      handler->setTempo(tempo);
      refreshTempoDisplay();
      break;
    case kTagTap:
      // Unlike the add and remove buttons, this acts on the nonzero value, so the time is taken at
      // the press.
      if (value != 0.0f) tap();
      break;
    case kTagMetronome:
      handler->setMetronomeOn(value > 0.5f);
      break;
    case kTagClick: {
      const float db = value * kClickRangeDb + kClickFloorDb;
      char text[32];
      std::snprintf(text, sizeof text, "%.1f dB", static_cast<double>(db));
      const CRect& r = clickKnob->getViewSize();
      showFloaterAt(CPoint((r.left + r.right) / 2, r.top - 12), text);
      // Decibels become linear gain: 0 dB is 1.0. The knob's lowest position is -36 dB, a gain of
      // about 0.016, not silence.
      handler->setMetronomeVolume(std::pow(10.0f, db / 20.0f));
      break;
    }
    default:
      break;
  }
}

// ---- pointer

void VelmorChannelStripEditor::onMouseEntered(CView* view, CFrame*) {
  if (tooltipSupport) tooltipSupport->onMouseEntered(view);
}

void VelmorChannelStripEditor::onMouseExited(CView* view, CFrame*) {
  if (tooltipSupport) tooltipSupport->onMouseExited(view);
}

void VelmorChannelStripEditor::onMouseMoved(CFrame*, const CPoint& where) {
  if (tooltipSupport) tooltipSupport->onMouseMoved(where);
}

void VelmorChannelStripEditor::onMouseDown(CFrame*, const CPoint& where) {
  if (tooltipSupport) tooltipSupport->onMouseDown(where);
  if (!tempoSlider || !tempoSlider->isVisible()) return;
  // A press outside the slider, the tempo display and the tap button closes the pop-up controls.
  // The display is exempt because its own click toggles them and would otherwise open them again.
  if (tempoSlider->getViewSize().pointInside(where) || tempoContainer->getMouseableArea().pointInside(where) ||
      tapButton->getViewSize().pointInside(where))
    return;
  for (CView* view : {static_cast<CView*>(tempoSlider), static_cast<CView*>(tapButton)}) {
    view->setVisible(false);
    view->invalid();
  }
}

// ---- slots

void VelmorChannelStripEditor::setSlotPresetName(int index, const char* name) {
  if (index >= 0 && index < kSlots) slotViews[index]->setName(name);
}

const char* VelmorChannelStripEditor::getSlotPresetName(int index) {
  // An unnamed slot gives an empty string rather than the text its label happens to hold.
  if (index < 0 || index >= kSlots || !slotViews[index]->isNamed()) return "";
  return slotViews[index]->getLabel()->getText();
}

void VelmorChannelStripEditor::setSlotBypass(int index, bool bypassed) {
  if (index >= 0 && index < kSlots) slotViews[index]->setBypassed(bypassed);
}

void VelmorChannelStripEditor::placeAddButton() {
  // With every row filled there is no place for the button. It is not shown again here; removeSlot
  // does that.
  if (effectCount >= kSlots) {
    addButton->setVisible(false);
    return;
  }
  CRect r = addButton->getViewSize();
  // The button goes to the row after the last effect: with two effects its top is 96 + 100 = 196
  // and its sensitive area starts at 201.
  const CCoord top = kSlotTop + kSlotRow * effectCount;
  // Redrawn before and after the move, so the old place is cleared as well as the new one painted.
  addButton->invalid();
  r.offset(0, top - r.top);
  addButton->setViewSize(r);
  CRect m = addButton->getMouseableArea();
  m.offset(0, top + 5 - m.top);
  addButton->setMouseableArea(m);
  addButton->invalid();
}

void VelmorChannelStripEditor::addSlot(int index) {
  // The caller passes the first free row. The count goes up whichever index arrives, and the rest
  // of the code treats rows 0 to effectCount - 1 as filled.
  if (index < 0 || index >= kSlots || effectCount >= kSlots) return;
  slotViews[index]->reset();
  binButtons[index]->setVisible(true);
  binButtons[index]->invalid();
  ++effectCount;
  placeAddButton();
}

void VelmorChannelStripEditor::removeSlot(int index) {
  if (index < 0 || index >= kSlots || effectCount <= 0) return;
  // The views stay in their rows and the contents move up: removing row 1 copies 2 into 1, 3 into
  // 2 and 4 into 3, and then the last row is hidden. Bin visibility moves the same way.
  for (int j = index; j < kSlots - 1; ++j) {
    slotViews[j]->copyFrom(slotViews[j + 1]);
    binButtons[j]->setVisible(binButtons[j + 1]->isVisible());
    binButtons[j]->invalid();
    binButtons[j + 1]->invalid();
  }
  slotViews[kSlots - 1]->hide();
  binButtons[kSlots - 1]->setVisible(false);
  binButtons[kSlots - 1]->invalid();
  --effectCount;
  placeAddButton();
  // The button was hidden if the chain had been full. It is shown after placeAddButton, so it
  // appears in the row just freed.
  addButton->setVisible(true);
}

int32_t VelmorChannelStripEditor::shiftOf(const CPoint& offset) {
  // 0.02 is one over the row height of 50, so this counts rows, rounded to the nearest: 20 pixels
  // give 0, 30 give 1 and -80 give -2. It must change together with kSlotRow.
  return static_cast<int32_t>(std::lround(static_cast<double>(offset.y) * 0.02));
}

void VelmorChannelStripEditor::animateSlots(int32_t index, int32_t shift) {
  Animation::Animator* animator = frame ? frame->getAnimator() : nullptr;
  if (!animator) return;
  for (int32_t i = 0; i < effectCount; ++i) {
    // The dragged slot follows the pointer; the slots it passes make room by one row. With index 1
    // and shift 2, slot 2 goes to row 1, slot 3 to row 2, and slot 4 stays.
    if (i == index) continue;
    int32_t row = i;
    if (i < index && shift < 0 && i - index >= shift)
      row = i + 1;
    else if (i > index && shift > 0 && i - index <= shift)
      row = i - 1;
    const CCoord targetTop = kSlotTop + kSlotRow * row;
    VelmorSlotView* view = slotViews[i];
    if (slotTargetTop[i] >= 0) {
      // A slot already heading for the right row is left to finish. Otherwise its animation is
      // removed, which makes onAnimationEnd reset the mark to -1, and the test below then lets a
      // new one start.
      if (slotTargetTop[i] != targetTop) animator->removeAnimation(view, VelmorSlotView::kMoveAnimation);
      if (slotTargetTop[i] >= 0) continue;
    }
    if (view->getViewSize().top == targetTop) continue;
    const CRect to(kSlotLeft, targetTop, kSlotLeft + view->getWidth(), targetTop + view->getHeight());
    animator->addAnimation(view, VelmorSlotView::kMoveAnimation, new ViewSizeAnimationWithListener(to, this),
                           new Animation::PowerTimingFunction(190, 3.0f));
    slotTargetTop[i] = targetTop;
  }
}

void VelmorChannelStripEditor::dragSlot(int32_t index, const CPoint& offset) {
  if (index < 0 || index >= effectCount) return;
  VelmorSlotView* view = slotViews[index];
  // Taken from the raw offset, before the limits below move the rectangle, so the shift follows
  // the pointer and not the held-back picture.
  const int32_t shift = shiftOf(offset);
  const CCoord w = view->getWidth(), h = view->getHeight();
  // The offset counts from the slot's resting row, not from the previous move, so repeated calls
  // do not add up.
  CRect r(kSlotLeft + offset.x, kSlotTop + kSlotRow * index + offset.y, 0, 0);
  r.setWidth(w).setHeight(h);
  // The limits let the slot stray slightly beyond the chain, from 6 pixels above the first row
  // down to the last filled one: with three effects its bottom stops at 245.
  const CCoord lowest = kSlotTop - 1 + kSlotRow * effectCount;
  if (r.top < kSlotTop - 6) r.offset(0, kSlotTop - 6 - r.top);
  if (r.bottom > lowest) r.offset(0, lowest - r.bottom);
  if (r.left < kSlotLeft - 5) r.offset(kSlotLeft - 5 - r.left, 0);
  if (r.right > 303) r.offset(303 - r.right, 0);
  // A move still running would pull the slot away from the pointer.
  if (Animation::Animator* animator = frame->getAnimator()) animator->removeAnimation(view, VelmorSlotView::kMoveAnimation);
  view->invalid();
  view->setViewSize(r);
  view->setMouseableArea(r);
  // Brings the dragged slot in front of the ones it passes over.
  frame->changeViewZOrder(view, frame->getNbViews() - 1);
  view->invalid();
  animateSlots(index, shift);
}

void VelmorChannelStripEditor::showSlotEffect(int32_t index) {
  if (handler) handler->showEffect(index);
}

void VelmorChannelStripEditor::dropSlot(int32_t index, const CPoint& offset) {
  if (index < 0 || index >= effectCount) return;
  const int32_t shift = shiftOf(offset);
  // A drag beyond either end lands on the first or last filled row.
  const int32_t target = std::clamp(index + shift, 0, effectCount - 1);
  VelmorSlotView* view = slotViews[index];
  CRect r(kSlotLeft, kSlotTop + kSlotRow * target, kSlotLeft + view->getWidth(), kSlotTop + kSlotRow * target + view->getHeight());
  view->invalid();
  view->setViewSize(r);
  view->setMouseableArea(r);
  view->invalid();
  view->setIndex(target);
  // Must run before the arrays are reordered below, because index and shift refer to the old
  // order.
  animateSlots(index, shift);
  if (target > index) {
    // Rotates the views between the two rows together with their animation marks: dropping row 0
    // on row 2 turns A B C into B C A. Each view also learns its new row number, which it passes
    // to later calls.
    for (int32_t k = index; k < target; ++k) {
      slotViews[k] = slotViews[k + 1];
      slotTargetTop[k] = slotTargetTop[k + 1];
      slotViews[k]->setIndex(k);
    }
  } else if (target < index) {
    for (int32_t k = index; k > target; --k) {
      slotViews[k] = slotViews[k - 1];
      slotTargetTop[k] = slotTargetTop[k - 1];
      slotViews[k]->setIndex(k);
    }
  }
  slotViews[target] = view;
  // The dropped view was put straight into its row, so no animation is pending for it.
  slotTargetTop[target] = -1;
  // Called even when the slot lands where it started, so the handler must accept equal indices.
  handler->moveEffect(index, target);
}

void VelmorChannelStripEditor::onAnimationEnd(CView* view, const char* name, bool) {
  // Finished and cancelled moves are treated alike. The slot is looked up by its view, because
  // dropSlot may have changed its row since the animation began.
  if (!name || std::strcmp(name, VelmorSlotView::kMoveAnimation) != 0) return;
  for (int i = 0; i < kSlots; ++i)
    if (slotViews[i] == view) slotTargetTop[i] = -1;
}

// ---- handler

VelmorChannelStripHandler::~VelmorChannelStripHandler() {
  if (editor) {
    editor->close();
    delete editor;
  }
}

void VelmorChannelStripHandler::createChannelStrip(ChannelStripParent& parent, std::function<uint32_t()> ticks) {
  // A strip that already exists is kept, and the arguments of the second call are ignored.
  if (editor) return;
  editor = new VelmorChannelStripEditor(this);
  // The tick source and key handling are set before open, so they already apply when the view is
  // built. An empty function leaves the editor's own tick source in place.
  if (ticks) editor->setTickSource(std::move(ticks));
  editor->setKeysFromHost(parent.handsKeysOn());
  editor->open(parent.nativeWindow());
  // The parent is sized to the editor's rectangle, which the background picture may have set.
  const CRect& r = editor->getEditorRect();
  parent.setClientSize(r.width(), r.height());
}

// Null before createChannelStrip and after destroyChannelStrip.
VelmorChannelStrip* VelmorChannelStripHandler::getChannelStrip() { return editor; }

void VelmorChannelStripHandler::destroyChannelStrip() {
  if (!editor) return;
  editor->close();
  delete editor;
  // Clearing the pointer lets a later createChannelStrip build a new strip and keeps the
  // destructor from deleting this one again.
  editor = nullptr;
}
