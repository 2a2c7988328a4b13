#pragma once
// The root of a window's views. The frame draws its views into a back buffer (its own
// picture), shows it in a platform window when it has one, routes mouse, wheel and key
// events, keeps the modal view and the keyboard focus, drives the timers and the
// tooltip, and counts ticks (milliseconds) from a clock that tests can replace.

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/vstgui/view.h"

namespace VSTGUI {

class CFrame;
class IMouseObserver;
namespace Animation {
class Animator;
}

// What the frame asks of the editor that made it.
class VSTGUIEditorInterface {
 public:
  virtual ~VSTGUIEditorInterface() = default;
  virtual void doIdleStuff() {}
  virtual bool beginEdit(int32_t /*index*/) { return false; }
  virtual bool endEdit(int32_t /*index*/) { return false; }
  virtual int32_t getKnobMode() const { return 0; }
  // True when the host takes the keys typed in its window and hands them on through the
  // editor's key calls (its shortcuts come first then); the window then leaves keys to
  // the host's window instead of taking them from under the pointer.
  virtual bool keysFromHost() const { return false; }
  CFrame* getFrame() const { return frame; }

 protected:
  CFrame* frame = nullptr;
};

// The window a frame shows itself in (the X11 child window of the host's window).
class CPlatformWindow {
 public:
  virtual ~CPlatformWindow() = default;
  // Shows the frame's back buffer in the window (the area that changed).
  virtual void present(const COffscreenContext& buffer, const CRect& area) = 0;
  // Turns the window's pending events into the frame's events.
  virtual void pumpEvents(CFrame& frame) = 0;
  virtual void setCursor(CCursorType cursor) = 0;
  virtual void resize(CCoord width, CCoord height) = 0;
  // Drags a file out of the window until the button is released: 1 when a target took
  // it (copied), 0 otherwise.
  virtual int32_t startFileDrag(const std::string& /*path*/) { return 0; }
  // A text field of the frame starts (true) or stops editing: while it edits, the typed
  // text belongs to it, as to a native text control that holds the keyboard focus.
  virtual void textEditing(bool /*editing*/) {}
};
// The local files of an XDND text/uri-list ("file:///..." lines, percent-escapes decoded;
// comments, other schemes and other hosts' files left out), and the list for paths.
std::vector<std::string> pathsFromUriList(const std::string& list);
std::string uriListFromPaths(const std::vector<std::string>& paths);

// Makes the window for a parent handle; none when there is no display or no parent.
using CPlatformWindowFactory = std::unique_ptr<CPlatformWindow> (*)(CFrame& frame, void* parent);
void setPlatformWindowFactory(CPlatformWindowFactory factory);

// A periodic callback at the given interval, run from the frame's idle.
class CVSTGUITimer {
 public:
  CVSTGUITimer(std::function<void(CVSTGUITimer*)> callback, uint32_t intervalMs);
  ~CVSTGUITimer();
  void start();
  void stop();
  bool isRunning() const { return running_; }
  uint32_t getInterval() const { return interval_; }
  // Fires every running timer whose interval has passed at `nowMs`.
  static void fireDue(uint32_t nowMs);

 private:
  std::function<void(CVSTGUITimer*)> callback_;
  uint32_t interval_;
  bool running_ = false;
  bool armed_ = false;
  uint32_t lastFired_ = 0;
};

class CFrame : public CViewContainer {
 public:
  CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor);
  ~CFrame() override;

  // Opens the platform window in the parent given at construction (none: offscreen).
  bool open();
  void* getSystemWindow() const { return systemWindow_; }
  VSTGUIEditorInterface* getEditor() const { return editor_; }
  bool isOpen() const { return window_ != nullptr; }

  // Events in frame coordinates, from the platform window or a test.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;
  int32_t onKeyUp(VstKeyCode& keyCode) override;

  virtual bool setModalView(CView* view);
  CView* getModalView() const { return modalView_; }
  virtual void setFocusView(CView* view);
  CView* getFocusView() const { return focusView_; }
  // Called by a container for every view taken out of it.
  virtual void onViewRemoved(CView* view);
  CView* getMouseOverView() const { return mouseOverView_; }
  // Where the pointer was last seen (frame coordinates).
  CPoint getLastPointer() const { return tooltipPoint_; }

  void setCursor(CCursorType cursor);
  CCursorType getCursor() const { return cursor_; }

  bool removeView(CView* view, bool forget = true) override;
  bool removeAll(bool forget = true) override;

  // Milliseconds from the frame's clock.
  uint32_t getTicks() const;
  void setTickSource(std::function<uint32_t()> source) { ticks_ = std::move(source); }
  // The frame's idle: timers, tooltip, views marked dirty, redraw and presenting.
  virtual void idle();
  void doIdleStuff();
  // Redraws the area that changed (or everything) into the back buffer.
  CRect redraw(bool everything = false);
  COffscreenContext& getBackBuffer() { return *backBuffer_; }
  void invalidFrameRect(const CRect& rect);
  void invalid() override { invalidFrameRect(size); }
  const CRect& getInvalidArea() const { return invalidArea_; }

  void setViewSize(const CRect& rect, bool invalid = true) override;
  // A file dragged out of the window (none without a window): the drop effect.
  int32_t startFileDrag(const std::string& path) { return window_ ? window_->startFileDrag(path) : 0; }
  void setDropActive(bool state) { dropActive_ = state; }
  bool isDropActive() const { return dropActive_; }

  bool beginEdit(int32_t tag) { return editor_ ? editor_->beginEdit(tag) : false; }
  bool endEdit(int32_t tag) { return editor_ ? editor_->endEdit(tag) : false; }
  int32_t getKnobMode() const { return editor_ ? editor_->getKnobMode() : 0; }
  // The thread the frame was made on; views changed from others only mark themselves.
  bool isUIThread() const { return std::this_thread::get_id() == uiThread_; }

  // Tooltips (off by default): after 1000 ms of rest the view under the pointer is asked
  // for its text; the label shows for at most 5000 ms.
  void enableTooltips(bool state);
  bool tooltipsEnabled() const { return tooltipsOn_; }
  void setTooltipBackColor(const CColor& color) { tooltipBack_ = color; }
  CColor getTooltipBackColor() const { return tooltipBack_; }
  void setTooltipTextColor(const CColor& color) { tooltipText_ = color; }
  CColor getTooltipTextColor() const { return tooltipText_; }
  void setTooltipTile(CBitmap* bitmap) { setCounted(tooltipTile_, bitmap); }
  CBitmap* getTooltipTile() const { return tooltipTile_; }
  // Makes the label of a tooltip; none in the bare frame.
  virtual CView* createTooltip(const char* text, const CPoint& where);
  CView* getTooltipView() const { return tooltipView_; }

  bool isTypeOf(const char* type) const override;
  bool attached(CView*) override { return true; }

  // Observers of the pointer over the whole frame (not owned).
  void registerMouseObserver(IMouseObserver* observer);
  void unregisterMouseObserver(IMouseObserver* observer);
  // The frame's animator, made on first use.
  Animation::Animator* getAnimator();

 private:
  void hideTooltip();
  void tooltipIdle();
  void tellWindowOfTextFocus();
  void updateMouseOver(const CPoint& where, const CButtonState& buttons);
  CView* deepestViewAt(const CPoint& where) const;

  void* systemWindow_;
  VSTGUIEditorInterface* editor_;
  std::unique_ptr<CPlatformWindow> window_;
  std::unique_ptr<COffscreenContext> backBuffer_;
  std::function<uint32_t()> ticks_;
  std::thread::id uiThread_;
  CView* modalView_ = nullptr;
  CView* focusView_ = nullptr;
  CView* mouseOverView_ = nullptr;
  CCursorType cursor_ = kCursorDefault;
  CRect invalidArea_;
  bool dropActive_ = true;
  bool inIdle_ = false;
  bool tooltipsOn_ = false;
  CColor tooltipBack_{255, 255, 187, 255};
  CColor tooltipText_ = kBlackCColor;
  CBitmap* tooltipTile_ = nullptr;
  bool tooltipWaiting_ = false;
  uint32_t tooltipSince_ = 0;
  CPoint tooltipPoint_{-1, -1};
  CView* tooltipView_ = nullptr;
  uint32_t tooltipShownAt_ = 0;
  std::vector<IMouseObserver*> mouseObservers_;
  std::unique_ptr<Animation::Animator> animator_;
};

}  // namespace VSTGUI
