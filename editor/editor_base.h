#pragma once
// The editor's two-level base on the VST GUI editor: EditorBase keeps the editor size and
// the hooks the plug-in base forwards; EditorBase35 adds the open, close and idle
// sequence with a separate view build, the single modal page, the value floater that
// follows a dragged control, the tag split of every control, the knob mode and its
// setting, and opening documents, links and folders.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/controls/label.h"
#include "editor/velmor_frame.h"
#include "platform/vstgui/aeffguieditor.h"
#include "platform/vstgui/control.h"
#include "shell/editor_seam.h"

class VelmorPlug;

// A control tag taken apart: id bits 0-10, field A bits 11-17, field B bits 18-24, field C
// bits 25-31 (signed).
struct ControlTag {
  int32_t id, a, b, c;
};
constexpr ControlTag splitTag(int32_t tag) {
  return ControlTag{tag & 0x7FF, (tag >> 11) & 0x7F, (tag >> 18) & 0x7F, tag >> 25};
}

// A dialog page drawn inside the editor window.
class ModalPage {
 public:
  virtual ~ModalPage() = default;
  virtual VSTGUI::CView* createView(const VSTGUI::CRect& rect, VSTGUI::CFrame* frame,
                                    VSTGUI::CControlListener* listener) = 0;
  // Bit 0: the control was not the page's (pass it on); bit 1: close the page.
  virtual int32_t valueChanged(VSTGUI::CControl* control) = 0;
};

namespace VSTGUI {
// The value floater: a centred BrimTextLabel.
class FloaterLabel : public BrimTextLabel {
 public:
  FloaterLabel(CCoord anchorX, const CRect& size, const char* text, CBitmap* tile)
      : BrimTextLabel(anchorX, size, text, tile, 0, true) {}
};
}  // namespace VSTGUI

// Told of files dropped on the window where no view took them.
class GlobalDropListener {
 public:
  virtual ~GlobalDropListener() = default;
  virtual bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) = 0;
  virtual void onDragMove(VSTGUI::CDragContainer* /*drag*/, const VSTGUI::CPoint& /*where*/) {}
};

namespace VSTGUI {
// The editor's frame that accepts dropped files: its own views first, then the listener.
class CDropFrame : public CVelmorFrame {
 public:
  CDropFrame(const CRect& size, void* parent, VSTGUIEditorInterface* editor, GlobalDropListener* listener)
      : CVelmorFrame(size, parent, editor), listener_(listener) {}
  bool onDrop(CDragContainer* drag, const CPoint& where) override;
  void onDragEnter(CDragContainer* drag, const CPoint& where) override;
  void onDragLeave(CDragContainer* drag, const CPoint& where) override;
  void onDragMove(CDragContainer* drag, const CPoint& where) override;

 private:
  GlobalDropListener* listener_;
};
}  // namespace VSTGUI

class EditorBase : public AEffGUIEditorT<VelmorEditorSeam> {
 public:
  explicit EditorBase(VelmorPlug* plug);

  void setRect(int32_t width, int32_t height);
  void setRectOrigin(int32_t x, int32_t y);
  VSTGUI::CRect getEditorRect() const { return VSTGUI::CRect(rect.left, rect.top, rect.right, rect.bottom); }

  // The notification hooks, numbered 1 to 23 in this order; the unnamed ones are empty
  // (hook 20 answers 0) and are reached through the plug-in base's editor forwards.
  virtual void plugOpened() {}                                                       // 1
  virtual VstIntPtr hook2(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }              // 2
  virtual VstIntPtr hook3(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }              // 3
  virtual bool isEditorOpen() = 0;                                                   // 4
  virtual void plugReady() {}                                                        // 5
  virtual VstIntPtr hook6(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }              // 6
  virtual VstIntPtr hook7(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }              // 7
  virtual VstIntPtr hook8(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }              // 8
  virtual VstIntPtr hook9(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }              // 9
  virtual VstIntPtr hostNotification(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }  // 10
  virtual VstIntPtr hook11(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 11
  virtual VstIntPtr hook12(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 12
  virtual VstIntPtr hook13(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 13
  virtual VstIntPtr hook14(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 14
  virtual void sampleRateChanged() { sampleRateChangedFlag_ = true; }                // 15
  virtual VstIntPtr hook16(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 16
  virtual VstIntPtr hook17(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 17
  virtual VstIntPtr hook18(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 18
  virtual VstIntPtr hook19(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 19
  virtual int32_t hook20(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }               // 20
  virtual VstIntPtr hook21(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 21
  virtual VstIntPtr hook22(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 22
  virtual VstIntPtr hook23(VstIntPtr, VstIntPtr, VstIntPtr) { return 0; }             // 23
  bool sampleRateChangedFlag() const { return sampleRateChangedFlag_; }

  // The plug-in base's hooks.
  void onPluginOpened() override { plugOpened(); }
  void onSampleRateChanged() override { sampleRateChanged(); }
  void buildViewsIfNeeded() override { plugReady(); }
  VstIntPtr onHostNotification(VstIntPtr a, VstIntPtr b, VstIntPtr c) override { return hostNotification(a, b, c); }
  // Hook `number` with the arguments; hooks without a result answer 0 (4: the open flag).
  VstIntPtr onEditorHook(int number, VstIntPtr a, VstIntPtr b, VstIntPtr c) override;

 private:
  bool sampleRateChangedFlag_ = false;
};

class EditorBase35 : public EditorBase, public VSTGUI::CControlListener, public GlobalDropListener {
 public:
  EditorBase35(VelmorPlug* plug, int32_t styleFlags);
  ~EditorBase35() override;

  bool open(void* parent) override;
  void close() override;
  void idle() override;
  bool setKnobMode(VstInt32 mode) override;
  int32_t getKnobMode() const override;

  bool isEditorOpen() override { return windowOpen_; }
  void plugReady() override;
  VstIntPtr hook6(VstIntPtr, VstIntPtr, VstIntPtr) override { plugReady(); return 0; }
  VstIntPtr hook7(VstIntPtr, VstIntPtr, VstIntPtr) override { plugReady(); return 0; }

  virtual void createFrame(void* parent);
  virtual void buildView() = 0;
  virtual void closeWindow();
  virtual void afterOpen() {}
  virtual void periodicUpdate() {}
  virtual void valueChanged(VSTGUI::CControl* /*control*/, int32_t /*id*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {}
  virtual void doIdleCommand() {}
  virtual void controlEditGesture(bool /*begin*/, VSTGUI::CControl* /*control*/, int32_t /*id*/, int32_t /*a*/, int32_t /*b*/,
                                  int32_t /*c*/) {}
  virtual void hideFloater();
  virtual uint32_t getIdleTicks();
  virtual void showFloaterForValue(VSTGUI::CView* view, int32_t value, VSTGUI::CViewContainer* container);
  virtual void showFloaterForView(VSTGUI::CView* view, const char* text, VSTGUI::CViewContainer* container);
  virtual void showFloater(const VSTGUI::CPoint& point, const char* text, VSTGUI::CViewContainer* container);

  void valueChanged(VSTGUI::CControl* control) override;
  void controlBeginEdit(VSTGUI::CControl* control) override;
  void controlEndEdit(VSTGUI::CControl* control) override;

  // Nothing here takes a drop; a derived editor may.
  bool onDrop(VSTGUI::CDragContainer* /*drag*/, const VSTGUI::CPoint& /*where*/) override { return false; }
  // Drags one file out of the window (to a file manager): forgets the pressed view and
  // runs the drag to its end; the drop effect (0 none, 1 copy).
  virtual int32_t startFileDrag(const char* path);
  // Style bit 1: the frame takes dropped files and hands what its views leave to onDrop.
  static constexpr int32_t kDropFrameStyle = 2;

  void finishBuild();
  void showModalPage(ModalPage* page);
  void closeModalPage();
  static void hideModalView(VSTGUI::CView* view);
  VSTGUI::CRect getViewRectInFrame(VSTGUI::CView* view, VSTGUI::CView* stop) const;

  // Opens an https link (anything else opens the products page) or an existing regular
  // .pdf file with xdg-open, never through a shell. False when refused or not started.
  bool shellOpen(const char* file, const char* directory);
  // Opens the folder of an existing file (or the folder itself) in the file manager.
  bool showInExplorer(const char* path);

  // Shows a message (cut to 1023 bytes by showAlert) on an alert page; nothing before the
  // view is built.
  void showAlertText(const char* text) override;
  // A divider was dragged: `where` is its new left-top corner; the editor moves it.
  virtual void dividerMoved(VSTGUI::CView* /*divider*/, int32_t /*tag*/, const VSTGUI::CPoint& /*where*/) {}

  // Layout helpers: move a view's left-top corner keeping its size; draw a view last.
  static void moveViewTo(VSTGUI::CView* view, VSTGUI::CCoord x, VSTGUI::CCoord y);
  static void bringToFront(VSTGUI::CView* view);
  // A panel with the background picture `panelPicture` centred in `area`, one label per
  // line of `lines` (20 pixels apart; each leading '+' adds 10 pixels above the line and
  // is not shown) and a button with `buttonPicture` (two states stacked) centred below the
  // text, reporting `buttonTag` to `listener`. The caller owns the panel.
  static VSTGUI::CViewContainer* buildMessagePanel(const VSTGUI::CRect& area, const char* panelPicture,
                                                   const std::vector<std::string>& lines, const char* buttonPicture,
                                                   int32_t buttonTag, VSTGUI::CControlListener* listener);
  // The frame's tooltips switched on or off, and a tooltip label made by the frame.
  void enableTooltips(bool state);
  VSTGUI::CView* createTooltip(const char* text, const VSTGUI::CPoint& where);
  // The frame forgets the view that took the last press (a drag leaves the window).
  void forgetMouseDownView();

  void loadKnobModeSetting();
  void saveKnobModeSetting();
  static int32_t userKnobMode();
  static void setUserKnobMode(int32_t mode);
  static void resetKnobModes();

  void requestIdleCommand(int32_t command) { idleCommand_ = command; }
  int32_t getIdleCommand() const { return idleCommand_; }
  void requestFocus(VSTGUI::CControl* control) { focusRequest_ = control; }
  bool isBuilt() const { return built_; }
  ModalPage* currentPage() const { return page_; }
  VSTGUI::CView* pageView() const { return pageView_; }
  VSTGUI::FloaterLabel* floater() const { return floater_; }
  void setBackground(VSTGUI::CBitmap* bitmap) { background_ = bitmap; }

  // The products page opened in place of a refused link.
  static constexpr const char* kProductsPage = "https://www.velmor-audio.com/my-products/";

 protected:
  VelmorPlug* plugObject() const { return plug(); }
  int32_t styleFlags_;

 private:
  bool windowOpen_ = false;
  bool built_ = false;
  int32_t idleCommand_ = 0;
  VSTGUI::CView* pageView_ = nullptr;
  ModalPage* page_ = nullptr;
  VSTGUI::CBitmap* background_ = nullptr;
  VSTGUI::CControl* focusRequest_ = nullptr;
  bool ticksStale_ = true;
  uint32_t idleTicks_ = 0;
  uint32_t floaterShownAt_ = 0;
  VSTGUI::CBitmap* floaterTile_ = nullptr;
  bool useOwnFloaterTile_ = false;
  VSTGUI::CColor floaterTextColor_{0, 0, 0, 0};
  VSTGUI::CColor floaterBackColor_{0, 0, 0, 0};
  VSTGUI::FloaterLabel* floater_ = nullptr;
  VSTGUI::CViewContainer* floaterContainer_ = nullptr;
  VSTGUI::CPoint floaterPoint_;
};

// Spawns a program with an argument vector (no shell) and does not wait for it.
bool spawnDetached(const std::vector<std::string>& argv);
// The checks of the safe open forms, for tests.
bool isOpenableLink(const char* text);
bool isOpenablePdf(const char* path);
