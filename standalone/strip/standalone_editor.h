#pragma once
// The base of the standalone program's own editors: a frame of our view toolkit inside a
// native child window the program supplies (or offscreen), the open, close and idle life
// cycle, control changes routed to the derived editor (a modal page's handler sees them
// first), and the floating value label shown while a control moves, taken down by a
// 600 ms timer after its last update.

#include <cstdint>
#include <functional>
#include <memory>

#include "editor/controls/label.h"
#include "platform/vstgui/control.h"
#include "platform/vstgui/plugguieditor.h"

// The toolkit timer's notice to its handler.
inline constexpr const char* kMsgTimerFired = "timer fired";

// Sees a modal page's control changes before the editor. Bit 0 of the answer passes the
// change on to the editor, bit 1 closes the page.
class StandaloneModalPageHandler {
 public:
  virtual ~StandaloneModalPageHandler() = default;
  virtual int32_t filterValueChanged(VSTGUI::CControl* control) = 0;
};

// The floating value label: a label centred on its anchor that fits itself to its text.
class FloaterLabel : public VSTGUI::BrimTextLabel {
 public:
  FloaterLabel(const VSTGUI::CRect& size, const char* text, VSTGUI::CFontDesc* font);
};

class StandaloneEditor;

// Receives the floater timer's notices and takes the label down.
class FloaterTimerHandler : public VSTGUI::CBaseObject {
 public:
  explicit FloaterTimerHandler(StandaloneEditor* editor) : editor_(editor) {}
  // 1 when the notice was the timer's.
  int32_t notify(const char* message);

 private:
  StandaloneEditor* editor_;
};

class StandaloneEditor : public VSTGUI::PluginGUIEditor, public VSTGUI::CControlListener {
 public:
  static constexpr uint32_t kFloaterMs = 600;
  static constexpr VSTGUI::CCoord kFloaterRise = 28;
  static constexpr VSTGUI::CCoord kFloaterMinTop = 8;

  StandaloneEditor(int32_t width, int32_t height);
  ~StandaloneEditor() override;

  bool open(void* parentWindow) override;
  void close() override;
  void idle() override;

  virtual void createFrame();
  virtual void buildView() = 0;
  virtual void releaseView() = 0;
  virtual void idleView() = 0;
  virtual void onValueChanged(VSTGUI::CControl* control) = 0;
  virtual void showFloaterValue(VSTGUI::CView* view, int32_t value, VSTGUI::CViewContainer* frame = nullptr);
  virtual void showFloaterText(VSTGUI::CView* view, const char* text, VSTGUI::CViewContainer* frame = nullptr);
  virtual void showFloaterAt(const VSTGUI::CPoint& point, const char* text, VSTGUI::CViewContainer* frame = nullptr);
  void hideFloater();

  void valueChanged(VSTGUI::CControl* control) override;

  // Puts a page over the frame as its modal view; the handler (taken over) filters the
  // control changes while it shows.
  void showModalPage(int32_t id, VSTGUI::CView* view, StandaloneModalPageHandler* handler);
  void closeModalPage();
  int32_t getModalPageId() const { return modalPageId; }
  // The view's rectangle in the coordinates of `frame` (the editor's frame when none).
  VSTGUI::CRect viewRectInFrame(VSTGUI::CView* view, VSTGUI::CView* frame = nullptr) const;

  bool isEditorOpen() const { return isOpen; }
  const VSTGUI::CRect& getEditorRect() const { return rect; }
  FloaterLabel* getFloater() const { return floater; }
  const VSTGUI::CPoint& getFloaterPoint() const { return floaterPoint; }
  void setFloaterFont(VSTGUI::CFontDesc* font) { VSTGUI::setCounted(floaterFont, font); }
  // Text colour and background of the label; a colour with alpha 0 is not applied.
  void setFloaterColours(const VSTGUI::CColor& text, const VSTGUI::CColor& back) {
    floaterColours[0] = text;
    floaterColours[1] = back;
  }
  // Set before open: the host hands the keys typed in its window on (see keysFromHost).
  void setKeysFromHost(bool on) { keysFromHost_ = on; }
  bool keysFromHost() const override { return keysFromHost_; }
  // The clock of the frames this editor makes (tests inject one; none: the steady clock).
  void setTickSource(std::function<uint32_t()> source) { tickSource_ = std::move(source); }

 protected:
  VSTGUI::CRect rect;
  bool isOpen = false;
  bool keysFromHost_ = false;
  int32_t modalPageId = 0;
  VSTGUI::CView* modalView = nullptr;
  StandaloneModalPageHandler* modalHandler = nullptr;
  VSTGUI::CFontDesc* floaterFont = nullptr;
  VSTGUI::CColor floaterColours[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  FloaterLabel* floater = nullptr;
  VSTGUI::CViewContainer* floaterFrame = nullptr;
  VSTGUI::CPoint floaterPoint;
  std::unique_ptr<VSTGUI::CVSTGUITimer> floaterTimer;
  FloaterTimerHandler* floaterTimerHandler = nullptr;

 private:
  void clearModalFields();
  std::function<uint32_t()> tickSource_;
};
