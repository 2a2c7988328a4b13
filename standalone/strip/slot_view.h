#pragma once
// One effect slot display of the channel strip: its name label, its on/off switch and
// three invisible mouse areas (the whole display, the name, the grip at the left) whose
// presses, moves and releases drive the looks, the click that shows the effect and the
// drag that reorders the chain. A press on the name starts a drag after 750 ms or a move
// of more than 5 pixels; a press on the grip or elsewhere starts it at once.

#include <memory>
#include <string>

#include "editor/controls/hover_buttons.h"
#include "platform/vstgui/animator.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/param_display.h"

// What a slot display asks of the list that holds it: the pictures of its looks, the
// drag and drop that reorder the chain, and the click that shows its effect. The channel
// strip implements it; the display knows nothing else of its owner.
class VelmorSlotViewListener {
 public:
  virtual ~VelmorSlotViewListener() = default;
  // The display's background for a look (0 normal, 1 hover, 2 hover over the name,
  // 3 clicked, 4 dragged) of an active (on) or bypassed slot.
  virtual VSTGUI::CBitmap* displayBitmap(bool on, int look) const = 0;
  virtual VSTGUI::CBitmap* getSlotOnOffBitmap() const = 0;
  // Offsets are the pointer's travel since the press, in pixels.
  virtual void dragSlot(int32_t index, const VSTGUI::CPoint& offset) = 0;
  virtual void dropSlot(int32_t index, const VSTGUI::CPoint& offset) = 0;
  virtual void showSlotEffect(int32_t index) = 0;
};

// A view-size animation that tells a listener its start, ticks and end (after its own step).
class ViewSizeAnimationWithListener : public VSTGUI::Animation::ViewSizeAnimation {
 public:
  ViewSizeAnimationWithListener(const VSTGUI::CRect& newSize, VSTGUI::Animation::IAnimationTargetListener* listener)
      : ViewSizeAnimation(newSize), listener_(listener) {}
  void animationStart(VSTGUI::CView* view, const char* name) override;
  void animationTick(VSTGUI::CView* view, const char* name, float pos) override;
  void animationFinished(VSTGUI::CView* view, const char* name, bool wasCanceled) override;

 private:
  VSTGUI::Animation::IAnimationTargetListener* listener_;
};

class VelmorSlotView : public VSTGUI::CViewContainer {
 public:
  static constexpr uint32_t kHoldMs = 750;
  static constexpr VSTGUI::CCoord kDragStart = 5;
  static constexpr const char* kMoveAnimation = "SltMv";
  // The on/off switch of the display at index i reports to its listener with tag
  // kOnOffTag + i.
  static constexpr int32_t kOnOffTag = 6;

  // An invisible area that hands its mouse events to its slot view.
  class VelmorSlotViewHelperView : public VSTGUI::CView {
   public:
    VelmorSlotViewHelperView(const VSTGUI::CRect& size, VelmorSlotView* slot) : CView(size), slot_(slot) {}
    void draw(VSTGUI::CDrawContext*) override { setDirty(false); }
    bool isDirty() const override { return false; }
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    const char* getTooltipText() const override { return tooltip_.empty() ? nullptr : tooltip_.c_str(); }
    void setTooltip(const char* text) { tooltip_ = text ? text : ""; }

   private:
    VelmorSlotView* slot_;
    std::string tooltip_;
  };

  VelmorSlotView(VelmorSlotViewListener* editor, VSTGUI::CControlListener* switchListener, const VSTGUI::CRect& size,
                 int32_t index);
  ~VelmorSlotView() override;

  void reset();
  void setName(const char* name);
  void setBypassed(bool bypassed);
  void copyFrom(VelmorSlotView* other);
  void setIndex(int32_t index);
  void hide();

  int32_t getIndex() const;
  bool isNamed() const { return named; }
  bool isDragging() const { return dragging; }
  bool isOn() const;
  VSTGUI::CTextLabel* getLabel() const { return label; }
  VSTGUI::CHoverOnOffButton* getOnOffButton() const { return onOffButton; }
  VelmorSlotViewHelperView* getNameArea() const { return nameArea; }
  VelmorSlotViewHelperView* getGripArea() const { return gripArea; }
  VelmorSlotViewHelperView* getWholeArea() const { return wholeArea; }
  // The hold timer's notices.
  int32_t notify(const char* message);

 private:
  friend class VelmorSlotViewHelperView;
  enum Look { kNormal, kHover, kHoverDisplay, kClicked, kDrag };
  void setLook(Look look);
  void startDrag();
  VSTGUI::CMouseEventResult areaDown(VelmorSlotViewHelperView* area, VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
  VSTGUI::CMouseEventResult areaUp(VelmorSlotViewHelperView* area, VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
  VSTGUI::CMouseEventResult areaMoved(VelmorSlotViewHelperView* area, VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
  void areaEntered(VelmorSlotViewHelperView* area);
  void areaExited(VelmorSlotViewHelperView* area);
  VSTGUI::CPoint offsetOf(VelmorSlotViewHelperView* area, const VSTGUI::CPoint& where) const;

  VelmorSlotViewListener* editor;
  VelmorSlotViewHelperView* wholeArea = nullptr;
  VelmorSlotViewHelperView* nameArea = nullptr;
  VelmorSlotViewHelperView* gripArea = nullptr;
  VSTGUI::CTextLabel* label = nullptr;
  VSTGUI::CHoverOnOffButton* onOffButton = nullptr;
  VelmorSlotViewHelperView* pressedArea = nullptr;
  VSTGUI::CPoint mouseDownPoint;
  bool dragging = false;
  bool named = false;
  std::unique_ptr<VSTGUI::CVSTGUITimer> holdTimer;
};
