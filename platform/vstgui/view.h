#pragma once
// Views and view containers. A view's size is in its parent container's coordinates,
// and so are the points its mouse operations receive. Containers own their children
// by counted reference.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst/aeffect.h"
#include "platform/vstgui/base_object.h"
#include "platform/vstgui/bitmap.h"
#include "platform/vstgui/draw_context.h"
#include "platform/vstgui/geometry.h"

namespace VSTGUI {

class CFrame;

// What a drag carries: the dropped files' paths (or plain texts), in order.
class CDragContainer {
 public:
  explicit CDragContainer(std::vector<std::string> items) : items_(std::move(items)) {}
  int32_t getCount() const { return static_cast<int32_t>(items_.size()); }
  const std::string& getItem(int32_t index) const { return items_.at(static_cast<size_t>(index)); }

 private:
  std::vector<std::string> items_;
};
class CViewContainer;

class CView : public CBaseObject {
 public:
  explicit CView(const CRect& size);
  ~CView() override;
  // A new view with this one's settings (size, areas, flags, background, tooltip,
  // attributes), in no container; the caller holds its one count.
  virtual CView* newCopy() const { return new CView(*this); }

  virtual void draw(CDrawContext* context);
  virtual void drawRect(CDrawContext* context, const CRect& updateRect);
  virtual bool checkUpdate(const CRect& updateRect) const { return updateRect.rectOverlap(size); }

  virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
  virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                       const CButtonState& buttons);
  virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
  // -1: not handled, 1: handled.
  virtual int32_t onKeyDown(VstKeyCode& keyCode);
  virtual int32_t onKeyUp(VstKeyCode& keyCode);
  // Something dragged into the window (files from a file manager): the view under the
  // pointer is asked; true when it took the drop.
  virtual bool onDrop(CDragContainer* /*drag*/, const CPoint& /*where*/) { return false; }
  virtual void onDragEnter(CDragContainer* /*drag*/, const CPoint& /*where*/) {}
  virtual void onDragLeave(CDragContainer* /*drag*/, const CPoint& /*where*/) {}
  virtual void onDragMove(CDragContainer* /*drag*/, const CPoint& /*where*/) {}

  virtual bool hitTest(const CPoint& where, const CButtonState& buttons = -1);
  virtual bool wantsFocus() const { return wantsFocus_; }
  void setWantsFocus(bool state) { wantsFocus_ = state; }
  virtual void takeFocus() {}
  virtual void looseFocus() {}
  virtual bool attached(CView* parent);
  virtual bool removed(CView* parent);
  virtual bool isTypeOf(const char* type) const;
  virtual bool isContainer() const { return false; }

  virtual void setViewSize(const CRect& rect, bool invalid = true);
  const CRect& getViewSize() const { return size; }
  CRect& getViewSize(CRect& out) const { return out = size; }
  virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
  const CRect& getMouseableArea() const { return mouseableArea; }
  CCoord getWidth() const { return size.width(); }
  CCoord getHeight() const { return size.height(); }

  // Redraws the view at the frame's next redraw (any thread may mark a view dirty; only
  // the user-interface thread invalidates).
  virtual void invalid();
  void invalidRect(const CRect& rect);
  virtual void setDirty(bool state = true) { dirty_.store(state); }
  virtual bool isDirty() const { return dirty_.load(); }

  void setVisible(bool state);
  bool isVisible() const { return visible_; }
  void setMouseEnabled(bool state) { mouseEnabled_ = state; }
  bool getMouseEnabled() const { return mouseEnabled_; }
  virtual void setTransparency(bool state) { transparent_ = state; }
  bool getTransparency() const { return transparent_; }
  virtual void setBackground(CBitmap* bitmap);
  CBitmap* getBackground() const { return background_; }
  void setBackOffset(const CPoint& offset) { backOffset_ = offset; }
  const CPoint& getBackOffset() const { return backOffset_; }

  // The text the frame's tooltip shows for this view (not owned; null for none).
  virtual const char* getTooltipText() const { return tooltipText_; }
  void setTooltipText(const char* text) { tooltipText_ = text; }

  CViewContainer* getParentView() const { return parent_; }
  CFrame* getFrame() const;
  // Converts between this view's parent coordinates and the frame's.
  CPoint& localToFrame(CPoint& point) const;
  CPoint& frameToLocal(CPoint& point) const;

  // Attributes the editor's code keeps on a view ('row ', 'col ').
  void setAttribute(uint32_t id, int32_t value);
  bool getAttribute(uint32_t id, int32_t& value) const;

 protected:
  CView(const CView& other);
  friend class CViewContainer;
  CRect size;
  CRect mouseableArea;

 private:
  CViewContainer* parent_ = nullptr;
  bool visible_ = true;
  bool mouseEnabled_ = true;
  bool transparent_ = false;
  bool wantsFocus_ = false;
  std::atomic<bool> dirty_{true};
  CBitmap* background_ = nullptr;
  CPoint backOffset_;
  const char* tooltipText_ = nullptr;
  std::vector<std::pair<uint32_t, int32_t>> attributes_;
};

class CViewContainer : public CView {
 public:
  CViewContainer(const CRect& size, CFrame* frame = nullptr, CBitmap* background = nullptr);
  ~CViewContainer() override;

  virtual bool addView(CView* view);
  virtual bool addView(CView* view, CView* before);
  // Takes the view out; with `forget` the container's reference is released.
  virtual bool removeView(CView* view, bool forget = true);
  virtual bool removeAll(bool forget = true);
  bool isChild(const CView* view, bool deep = false) const;
  int32_t getNbViews() const { return static_cast<int32_t>(children_.size()); }
  CView* getView(int32_t index) const;
  // Moves a child to another place in the drawing order (the end is the front) without
  // taking it out, so a press or drag it has keeps going.
  bool changeViewZOrder(CView* view, int32_t newIndex);
  // The topmost visible child under the point (in this container's parent coordinates),
  // searching into child containers when deep.
  CView* getViewAt(const CPoint& where, bool deep = false) const;

  void setBackgroundColor(const CColor& color) { backgroundColor_ = color; }
  CColor getBackgroundColor() const { return backgroundColor_; }

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  // Hands the drop to the visible child under the point.
  bool onDrop(CDragContainer* drag, const CPoint& where) override;
  bool hitTest(const CPoint& where, const CButtonState& buttons = -1) override;
  bool isTypeOf(const char* type) const override;
  bool isContainer() const override { return true; }
  bool attached(CView* parent) override;
  bool removed(CView* parent) override;

  // Marks every dirty view for redraw; answers whether there was one.
  bool collectDirty();
  // Forgets a child that received the mouse press (the drag it started ends).
  void clearMouseDownView() { mouseDownView_ = nullptr; }
  CView* getMouseDownView() const { return mouseDownView_; }

 protected:
  void setFrame(CFrame* frame) { frame_ = frame; }
  CFrame* ownFrame() const { return frame_; }
  friend class CView;
  std::vector<CView*> children_;

 protected:
  CView* mouseDownView_ = nullptr;

 private:
  CFrame* frame_ = nullptr;
  CColor backgroundColor_ = kBlackCColor;
};

}  // namespace VSTGUI
