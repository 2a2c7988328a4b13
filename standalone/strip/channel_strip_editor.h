#pragma once
// The channel strip: the standalone program's main view, a fixed picture-drawn panel
// with the chain of up to five effect slots and the master section (tempo display, text
// entry, slider, tap and wheel; time signature menu; metronome switch and click volume;
// master fader with its dB box; mute; stereo meter). It never touches the engine: every
// user action is a call on its handler, and the frame pushes state back through
// VelmorChannelStrip.

#include <cstdint>

#include "editor/controls/editor_views.h"
#include "editor/controls/hover_buttons.h"
#include "editor/controls/id_menu.h"
#include "editor/controls/value_edit.h"
#include "platform/vstgui/animator.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/knobs.h"
#include "platform/vstgui/mouse_observer.h"
#include "platform/vstgui/text_edit.h"
#include "platform/vstgui/tooltip_support.h"
#include "standalone/strip/channel_strip.h"
#include "standalone/strip/db_edit.h"
#include "standalone/strip/slot_view.h"
#include "standalone/strip/standalone_editor.h"

// Registers the strip's embedded pictures and fonts with the view toolkit (once).
void registerChannelStripSkin();

class VelmorChannelStripEditor;

// The clickable tempo display: a click shows or hides the slider and the tap button, a
// double click opens the tempo for typing, the wheel steps the tempo.
class CTempoControlButton : public VSTGUI::CHoverKickButton {
 public:
  CTempoControlButton(const VSTGUI::CRect& size, VelmorChannelStripEditor* editor, int32_t tag, VSTGUI::CBitmap* bitmap);
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
  bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
               const VSTGUI::CButtonState& buttons) override;
  bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;

 private:
  VelmorChannelStripEditor* editor_;
};

// The tempo text box: its start of typing goes to the listener's begin-edit, its loss of
// the focus to its container ("LooseFocus").
class TempoTextEdit : public VSTGUI::CTextEdit {
 public:
  using CTextEdit::CTextEdit;
  void takeFocus() override;
  void looseFocus() override;
};

class TempoTextContainer : public VSTGUI::CViewContainer {
 public:
  TempoTextContainer(const VSTGUI::CRect& size, VelmorChannelStripEditor* editor);
  // Messages from the text box; answers 1 when taken.
  int32_t notify(VSTGUI::CView* sender, const char* message);

 private:
  VelmorChannelStripEditor* editor_;
};

// The click volume knob. In the relative circular mode (the strip's own, and the
// plug-in's default) a drag moves it by the pointer's travel, up raising it: on a knob
// this small the angle around its centre cannot follow a drag, and an up-and-down drag
// crossed the gap at the bottom of its travel and jumped to an end. The circular and
// linear modes a user picks in the plug-in stay as picked.
class ClickKnob : public VSTGUI::CAnimKnob {
 public:
  using CAnimKnob::CAnimKnob;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
};

// Receives the meter timer's notices.
class GUIIdleHandler : public VSTGUI::CBaseObject {
 public:
  explicit GUIIdleHandler(VelmorChannelStripEditor* editor) : editor_(editor) {}
  int32_t notify(const char* message);

 private:
  VelmorChannelStripEditor* editor_;
};

class VelmorChannelStripEditor : public StandaloneEditor,
                                 public VelmorChannelStrip,
                                 public VSTGUI::Animation::IAnimationTargetListener,
                                 public VSTGUI::IMouseObserver,
                                 public VelmorSlotViewListener {
 public:
  static constexpr int kSlots = 5;
  static constexpr VSTGUI::CCoord kSlotLeft = 49, kSlotTop = 96, kSlotRow = 50;
  static constexpr double kMinTempo = 1.0, kMaxTempo = 320.0;
  static constexpr uint32_t kMeterMs = 60;
  static constexpr float kMeterFallDbPerMs = 0.12f;
  static constexpr float kMeterFloor = -10000.0f;
  // Control tags.
  enum : int32_t {
    kTagAdd = 0,
    kTagRemove = 1,  // .. 5
    kTagBypass = VelmorSlotView::kOnOffTag,  // .. 10
    kTagMaster = 11,
    kTagMute = 12,
    kTagTimeSig = 13,
    kTagTimeSigHover = 14,
    kTagTempoText = 15,
    kTagTempoButton = 16,
    kTagTempoSlider = 17,
    kTagTap = 18,
    kTagMetronome = 19,
    kTagClick = 20,
  };

  explicit VelmorChannelStripEditor(VelmorChannelStripHandler* handler);
  ~VelmorChannelStripEditor() override;

  // StandaloneEditor
  void buildView() override;
  void releaseView() override;
  void idleView() override;
  void onValueChanged(VSTGUI::CControl* control) override;
  void controlBeginEdit(VSTGUI::CControl* control) override;

  // VelmorChannelStrip
  bool onKeyDown(int character, uint8_t virtualKey, uint8_t modifiers) override;
  void activate() override;
  void deactivate() override;
  void setSlotPresetName(int index, const char* name) override;
  const char* getSlotPresetName(int index) override;
  void addSlot(int index) override;
  void removeSlot(int index) override;
  void setSlotBypass(int index, bool bypassed) override;
  void setTempo(double bpm) override;
  void setMetronome(bool on) override;
  void setMetronomeVolume(float gain) override;
  void setTimeSignature(int numerator, int denominator) override;
  void setMasterVolume(float gain) override;
  void setMute(bool mute) override;
  void setKnobMode(int mode) override;

  // IAnimationTargetListener
  void onAnimationStart(VSTGUI::CView*, const char*) override {}
  void onAnimationTick(VSTGUI::CView*, const char*, float) override {}
  void onAnimationEnd(VSTGUI::CView* view, const char* name, bool wasCanceled) override;

  // IMouseObserver
  void onMouseEntered(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;
  void onMouseExited(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;
  void onMouseMoved(VSTGUI::CFrame* frame, const VSTGUI::CPoint& where) override;
  void onMouseDown(VSTGUI::CFrame* frame, const VSTGUI::CPoint& where) override;

  // VelmorSlotViewListener
  VSTGUI::CBitmap* displayBitmap(bool on, int look) const override;
  VSTGUI::CBitmap* getSlotOnOffBitmap() const override { return slotOnOffBitmap; }
  void dragSlot(int32_t index, const VSTGUI::CPoint& offset) override;
  void dropSlot(int32_t index, const VSTGUI::CPoint& offset) override;
  void showSlotEffect(int32_t index) override;

  // Used by the tempo display and the tempo box.
  void tempoWheel(float distance, const VSTGUI::CButtonState& buttons);
  void toggleTempoControls();
  void openTempoText();
  void tempoTextLostFocus();
  void tap();
  void refreshTempoDisplay();
  int32_t getEffectCount() const { return effectCount; }

  // State and views, for the program's tests.
  double getTempo() const { return tempo; }
  const char* getTimeSignatureText() const { return timeSignatureText; }
  int32_t getSlotTargetTop(int i) const { return slotTargetTop[i]; }
  VelmorSlotView* getSlotView(int i) const { return slotViews[i]; }
  VSTGUI::CKickButton* getBinButton(int i) const { return binButtons[i]; }
  VSTGUI::CKickButton* getAddButton() const { return addButton; }
  VSTGUI::CIdMenu* getTimeSignatureMenu() const { return timeSignatureMenu; }
  VSTGUI::CHoverOnOffButton* getTimeSignatureHover() const { return timeSignatureHover; }
  CTempoControlButton* getTempoButton() const { return tempoButton; }
  VSTGUI::CTextEdit* getTempoEdit() const { return tempoEdit; }
  VSTGUI::CHorizontalSlider* getTempoSlider() const { return tempoSlider; }
  VSTGUI::CKickButton* getTapButton() const { return tapButton; }
  VSTGUI::COnOffButton* getMetronomeButton() const { return metronomeButton; }
  VSTGUI::CAnimKnob* getClickKnob() const { return clickKnob; }
  VSTGUI::CVerticalSlider* getMasterFader() const { return masterFader; }
  velmor::strip::CdBEdit* getMasterEdit() const { return masterEdit; }
  VSTGUI::COnOffButton* getMuteButton() const { return muteButton; }
  VSTGUI::LevelIndicator* getMeterLeft() const { return meterLeft; }
  VSTGUI::LevelIndicator* getMeterRight() const { return meterRight; }
  bool isMeterRunning() const { return meterTimer != nullptr; }
  VSTGUI::CTooltipSupport* getTooltipSupport() const { return tooltipSupport; }

 private:
  void placeAddButton();
  void animateSlots(int32_t index, int32_t shift);
  static int32_t shiftOf(const VSTGUI::CPoint& offset);
  void meterLevel(VSTGUI::LevelIndicator* meter, float peak, uint32_t now);

  VSTGUI::CTooltipSupport* tooltipSupport = nullptr;
  VSTGUI::CBitmap* background;
  VSTGUI::CBitmap* displayOnNormal;
  VSTGUI::CBitmap* displayOnHover;
  VSTGUI::CBitmap* displayOnHoverDisplay;
  VSTGUI::CBitmap* displayOnClicked;
  VSTGUI::CBitmap* displayOnDrag;
  VSTGUI::CBitmap* displayOffNormal;
  VSTGUI::CBitmap* displayOffHover;
  VSTGUI::CBitmap* displayOffHoverDisplay;
  VSTGUI::CBitmap* displayOffClicked;
  VSTGUI::CBitmap* displayOffDrag;
  VSTGUI::CBitmap* slotOnOffBitmap;
  VelmorChannelStripHandler* handler;
  VelmorSlotView* slotViews[kSlots] = {};
  VSTGUI::CKickButton* binButtons[kSlots] = {};
  VSTGUI::CKickButton* addButton = nullptr;
  int32_t effectCount = 0;
  int32_t slotTargetTop[kSlots] = {-1, -1, -1, -1, -1};
  VSTGUI::CIdMenu* timeSignatureMenu = nullptr;
  VSTGUI::CHoverOnOffButton* timeSignatureHover = nullptr;
  char timeSignatureText[32] = {};
  CTempoControlButton* tempoButton = nullptr;
  TempoTextEdit* tempoEdit = nullptr;
  TempoTextContainer* tempoContainer = nullptr;
  VSTGUI::CHorizontalSlider* tempoSlider = nullptr;
  VSTGUI::CKickButton* tapButton = nullptr;
  VSTGUI::COnOffButton* metronomeButton = nullptr;
  VSTGUI::CAnimKnob* clickKnob = nullptr;
  VSTGUI::CVerticalSlider* masterFader = nullptr;
  double tempo = 120.0;
  int32_t tapTimes[8] = {};
  velmor::strip::CdBEdit* masterEdit = nullptr;
  VSTGUI::COnOffButton* muteButton = nullptr;
  std::unique_ptr<VSTGUI::CVSTGUITimer> meterTimer;
  GUIIdleHandler* idleHandler;
  VSTGUI::LevelIndicator* meterLeft = nullptr;
  VSTGUI::LevelIndicator* meterRight = nullptr;
  uint32_t lastMeterTicks = 0;
};
