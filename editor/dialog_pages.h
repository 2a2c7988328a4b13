#pragma once
// The editor's dialogs, drawn as pages inside its own window: two page bases with the
// same layout helpers (a centred line of text, a centred image, buttons on the bottom
// line), the alert page with its OK button, and the About page with the version texts
// and the installed add-on preset packs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/resizable_scroll_view.h"
#include "editor/editor_base.h"

class VelmorPlug;

namespace VSTGUI {
class CKickButton;
class CWebLink;
}

// The rectangle of a w by h picture centred on `area` (integer halves toward zero).
VSTGUI::CRect centredPageRect(const VSTGUI::CRect& area, VSTGUI::CCoord w, VSTGUI::CCoord h);

// Rectangle helpers of the pages. A two-state picture holds its normal and pressed
// images one above the other, so its place is its width by half its height.
VSTGUI::CRect sizedToBitmap(const VSTGUI::CRect& r, const VSTGUI::CBitmap* bitmap);
VSTGUI::CRect sizedToTwoStateBitmap(const VSTGUI::CRect& r, const VSTGUI::CBitmap* bitmap);
VSTGUI::CRect centredBitmapRect(const VSTGUI::CBitmap* bitmap, const VSTGUI::CRect& on);
// Centred on `on`'s centre with its top a quarter of the bitmap height above that centre.
VSTGUI::CRect centredTwoStateRect(const VSTGUI::CBitmap* bitmap, const VSTGUI::CRect& on);
// w by h, centred horizontally on `on`, `distance` below its bottom.
VSTGUI::CRect placedBelow(VSTGUI::CCoord w, VSTGUI::CCoord h, const VSTGUI::CRect& on, VSTGUI::CCoord distance);

// The tag of the button that closes a page, and the answer that closes it on release.
constexpr int32_t kPageCloseTag = 800;
int32_t closeOnRelease(VSTGUI::CControl* control);

// A scroll view that owns the drawer of its scroll bars, so that the drawer lives as
// long as the bars that use it (a closed page's view stays hidden in the frame after the
// page object is gone).
class DrawerScrollView : public VSTGUI::CResizableScrollView {
 public:
  DrawerScrollView(const VSTGUI::CRect& size, const VSTGUI::CRect& containerSize, VSTGUI::CFrame* frame,
                   int32_t style, VSTGUI::CCoord scrollbarWidth, std::unique_ptr<VSTGUI::IScrollbarDrawer> drawer);
  ~DrawerScrollView() override;
  VSTGUI::IScrollbarDrawer* getDrawer() const { return drawer_.get(); }

 private:
  std::unique_ptr<VSTGUI::IScrollbarDrawer> drawer_;
};

// The shared page base: `VelmorDialog` and `CDialog` differ only in their margins, the
// button gap and the kind of buttons.
class DialogPage : public ModalPage {
 public:
  struct Layout {
    int32_t rightMargin, bottomMargin, contentTop, buttonGap;
    bool releaseOnLeave;  // CDelKickButton (true) or CKickButton
  };
  explicit DialogPage(const Layout& layout) : layout_(layout) {}

  VSTGUI::CView* createView(const VSTGUI::CRect& rect, VSTGUI::CFrame* frame,
                            VSTGUI::CControlListener* listener) override;
  int32_t valueChanged(VSTGUI::CControl*) override { return 2; }

  // Builds the page over "DialogBg.png" centred on the editor rectangle.
  VSTGUI::CViewContainer* createPage(const VSTGUI::CRect& rect, VSTGUI::CFrame* frame);
  virtual void addText(const char* text, bool bold);
  virtual void addImage(const char* resourceName);
  virtual void addRightButton(VSTGUI::CBitmap* bitmap, int32_t tag, VSTGUI::CControlListener* listener);
  virtual void addCenterButton(VSTGUI::CBitmap* bitmap, int32_t tag, VSTGUI::CControlListener* listener);

  VSTGUI::CViewContainer* getContainer() const { return container_; }
  int32_t getButtonRight() const { return buttonRight_; }
  void setCentreOffset(int32_t offset) { centreOffset_ = offset; }
  void setTextColor(const VSTGUI::CColor& color) { textColor_ = color; }

 protected:
  VSTGUI::CControl* makeButton(const VSTGUI::CRect& r, VSTGUI::CBitmap* bitmap, int32_t tag,
                               VSTGUI::CControlListener* listener);
  VSTGUI::CViewContainer* container_ = nullptr;
  Layout layout_;
  int32_t buttonRight_ = 0;
  int32_t centreOffset_ = 0;
  VSTGUI::CColor textColor_{72, 72, 72, 255};
};

class VelmorDialog : public DialogPage {
 public:
  VelmorDialog() : DialogPage(Layout{196, 138, 159, 10, false}) {}
};

class CDialog : public DialogPage {
 public:
  CDialog() : DialogPage(Layout{260, 222, 262, 8, true}) {}
};

class AlertDialog : public VelmorDialog {
 public:
  // Messages are kept to what fits the alert's 1024-byte buffer.
  static constexpr size_t kMaxMessage = 1023;
  AlertDialog(EditorBase35* editor, const char* message);
  VSTGUI::CView* createView(const VSTGUI::CRect& rect, VSTGUI::CFrame* frame,
                            VSTGUI::CControlListener* listener) override;
  int32_t valueChanged(VSTGUI::CControl* control) override { return closeOnRelease(control); }
  const std::string& message() const { return message_; }

 private:
  EditorBase35* editor_;
  std::string message_;
};

// Formats an alert message into at most 1023 bytes (longer ones are cut).

// What the About page lists.
struct AboutInfo {
  struct Pack {
    std::string name;
    uint32_t version = 0;
    bool isTest = false;
  };
  std::string pluginVersion;  // "2.1.4 [64-bit VST]"
  bool hostIsStandalone = false;
  std::string hostVersion, hostBuild;
  std::vector<Pack> packs;
};
// The plug-in's versions and the installed packs of the process-wide pack list.
AboutInfo aboutInfoFor(const VelmorPlug* plug);

// One line of the About page.
struct AboutLine {
  std::string text;
  int32_t step;  // pixels below the previous line (0 for the first)
  bool bold;
};
std::vector<AboutLine> aboutLines(const AboutInfo& info);

class AboutDialog : public ModalPage {
 public:
  // The maker's web site, opened by the page's link.
  static constexpr const char* kMakerWebSite = "https://www.velmor-audio.com/";
  AboutDialog(EditorBase35* editor, AboutInfo info) : editor_(editor), info_(std::move(info)) {}
  VSTGUI::CView* createView(const VSTGUI::CRect& rect, VSTGUI::CFrame* frame,
                            VSTGUI::CControlListener* listener) override;
  int32_t valueChanged(VSTGUI::CControl* control) override { return closeOnRelease(control); }
  DrawerScrollView* getTextArea() const { return textArea_; }
  VSTGUI::CWebLink* getWebLink() const { return webLink_; }

 private:
  EditorBase35* editor_;
  AboutInfo info_;
  DrawerScrollView* textArea_ = nullptr;
  VSTGUI::CWebLink* webLink_ = nullptr;
};
