#pragma once
// Tooltips fed by a frame's pointer events (usually through a mouse observer): after
// the pointer has rested `delayMs` over a view that has a tooltip text, a label with
// that text is put on the frame; leaving the view, a press or the next move away takes
// it down again. The label comes from a maker the owner may replace.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vstgui/base_object.h"
#include "platform/vstgui/geometry.h"

namespace VSTGUI {

class CFrame;
class CView;
class CVSTGUITimer;

class CTooltipSupport : public CBaseObject {
 public:
  using LabelMaker = std::function<CView*(CFrame& frame, const char* text, const CPoint& where)>;

  CTooltipSupport(CFrame* frame, uint32_t delayMs = 1000);
  ~CTooltipSupport() override;

  void onMouseEntered(CView* view);
  void onMouseExited(CView* view);
  void onMouseMoved(const CPoint& where);
  void onMouseDown(const CPoint& where);

  void setLabelMaker(LabelMaker maker) { maker_ = std::move(maker); }
  uint32_t getDelay() const { return delay_; }
  // The label shown now (none while waiting or hidden).
  CView* getShownLabel() const { return label_; }
  CView* getWatchedView() const { return watched_; }
  // Takes the label down (when the frame or the views go away).
  void hide();

 private:
  void fire();

  CFrame* frame_;
  uint32_t delay_;
  std::unique_ptr<CVSTGUITimer> timer_;
  LabelMaker maker_;
  CView* watched_ = nullptr;
  CView* label_ = nullptr;
  CPoint lastPoint_{-1, -1};
  std::string shownText_;
};

// The plain label of a tooltip: the text in the frame's tooltip colours, below the point.
CView* makePlainTooltipLabel(CFrame& frame, const char* text, const CPoint& where);

}  // namespace VSTGUI
