/*
 * Builds the alert and About pages, and the rectangles, texts and controls they are made of. A
 * page starts as a container over a background picture, centred on the editor's area, and its
 * views are then added in the container's own coordinates. DialogPage keeps that container and a
 * running right edge for its buttons, so createPage has to run before the add helpers. The About
 * page works in two steps: aboutInfoFor copies the facts, then aboutLines turns them into text
 * lines that the page stacks in a scroll view. Both pages close through closeOnRelease.
 */
#include "editor/dialog_pages.h"

#include <cstdio>

#include "editor/controls/hover_buttons.h"
#include "editor/controls/label.h"
#include "editor/controls/text_display.h"
#include "editor/web_link.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/frame.h"
#include "shell/preset_library.h"
#include "shell/preset_pack.h"
#include "shell/support/locks.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

namespace {

// A counted picture from the module's resources, released when the holder goes.
struct Picture {
  explicit Picture(const char* name) : bitmap(new CBitmap(CResourceDescription(name))) {}
  ~Picture() { bitmap->forget(); }
  // A copy would call forget a second time for the single reference taken by new.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  CBitmap* operator->() const { return bitmap; }
  operator CBitmap*() const { return bitmap; }
  CBitmap* bitmap;
};

CViewContainer* pageOver(const char* picture, const CRect& rect, CFrame* frame) {
  Picture bg(picture);
  return new CViewContainer(centredPageRect(rect, bg->getWidth(), bg->getHeight()), frame, bg);
}

}  // namespace

// Halves the area and the picture separately, which can differ by a pixel from halving their
// difference: an 800 wide area at 0 and a 101 wide picture give left 400 - 50 = 350, not 349.
CRect centredPageRect(const CRect& area, CCoord w, CCoord h) {
  const CCoord cx = area.left + (area.right - area.left) / 2;
  const CCoord cy = area.top + (area.bottom - area.top) / 2;
  const CCoord left = cx - w / 2, top = cy - h / 2;
  return CRect(left, top, left + w, top + h);
}

CRect sizedToBitmap(const CRect& r, const CBitmap* bitmap) {
  return CRect(r.left, r.top, r.left + bitmap->getWidth(), r.top + bitmap->getHeight());
}

CRect sizedToTwoStateBitmap(const CRect& r, const CBitmap* bitmap) {
  return CRect(r.left, r.top, r.left + bitmap->getWidth(), r.top + bitmap->getHeight() / 2);
}

CRect centredBitmapRect(const CBitmap* bitmap, const CRect& on) {
  return centredPageRect(on, bitmap->getWidth(), bitmap->getHeight());
}

// One state is half the bitmap high, so half of that is a quarter: a 60 high bitmap gives a
// rectangle 30 high whose top lies 15 above the centre.
CRect centredTwoStateRect(const CBitmap* bitmap, const CRect& on) {
  const CCoord cx = on.left + on.width() / 2, cy = on.top + on.height() / 2;
  const CCoord left = cx - bitmap->getWidth() / 2, top = cy - bitmap->getHeight() / 4;
  return CRect(left, top, left + bitmap->getWidth(), top + bitmap->getHeight() / 2);
}

CRect placedBelow(CCoord w, CCoord h, const CRect& on, CCoord distance) {
  const CCoord left = on.left + (on.width() - w) / 2, top = on.bottom + distance;
  return CRect(left, top, left + w, top + h);
}

// The close button reports 0 when it is let go, so a press gives 0 here and the page stays open
// until the release. A null control also gives 0.
int32_t closeOnRelease(CControl* control) {
  return control && control->getTag() == kPageCloseTag && control->getValue() == 0.0f ? 2 : 0;
}

DrawerScrollView::DrawerScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                                   CCoord scrollbarWidth, std::unique_ptr<IScrollbarDrawer> drawer)
    : CResizableScrollView(size, containerSize, frame, style, scrollbarWidth), drawer_(std::move(drawer)) {
  // The bars get a plain pointer from the member, as the parameter is empty after the move. Either
  // bar may be absent.
  for (CScrollbar* bar : {getHorizontalScrollbar(), getVerticalScrollbar()})
    if (bar) bar->setDrawer(drawer_.get());
}

DrawerScrollView::~DrawerScrollView() {
  // The bars are children and go after this body; they must not keep the drawer.
  for (CScrollbar* bar : {getHorizontalScrollbar(), getVerticalScrollbar()})
    if (bar) bar->setDrawer(nullptr);
}

// ---- page bases

CView* DialogPage::createView(const CRect& rect, CFrame* frame, CControlListener*) { return createPage(rect, frame); }

// Sets the two things the add helpers depend on: the container, without which they do nothing, and
// the right edge for the first right-hand button.
CViewContainer* DialogPage::createPage(const CRect& rect, CFrame* frame) {
  container_ = pageOver("DialogBg.png", rect, frame);
  buttonRight_ = container_->getWidth() - layout_.rightMargin;
  return container_;
}

// The label is four pixels taller than the font size and spans the whole page, so centring the
// text centres it on the page. The line sits at contentTop on each call; nothing moves down for a
// later one.
void DialogPage::addText(const char* text, bool bold) {
  if (!container_) return;
  CFontDesc* font = editorFont(bold ? 18 : 14, true);
  const CCoord top = layout_.contentTop;
  auto* label = new Label(CRect(0, top - 1, container_->getWidth(), top + font->getSize() + 3), text, kCenterText);
  label->setStyle(kNoDrawStyle);
  label->setTransparency(true);
  label->setFont(font);
  label->setFontColor(textColor_);
  container_->addView(label);
}

void DialogPage::addImage(const char* resourceName) {
  if (!container_) return;
  Picture image(resourceName);
  const CCoord x = (container_->getWidth() - image->getWidth()) / 2;
  auto* view = new CView(CRect(x, layout_.contentTop, x + image->getWidth(), layout_.contentTop + image->getHeight()));
  view->setBackground(image);
  view->setMouseEnabled(false);
  container_->addView(view);
}

CControl* DialogPage::makeButton(const CRect& r, CBitmap* bitmap, int32_t tag, CControlListener* listener) {
  if (layout_.releaseOnLeave) return new CDelKickButton(r, listener, tag, bitmap);
  return new CKickButton(r, listener, tag, bitmap);
}

// Fills the bottom line from right to left. With the edge at 580, a button 80 wide and a gap of
// 10, this button spans 500 to 580 and the next one ends at 490. Its height is half the bitmap,
// which holds two states.
void DialogPage::addRightButton(CBitmap* bitmap, int32_t tag, CControlListener* listener) {
  if (!container_ || !bitmap) return;
  const CCoord w = bitmap->getWidth(), bottom = container_->getHeight() - layout_.bottomMargin;
  container_->addView(makeButton(CRect(buttonRight_ - w, bottom - bitmap->getHeight() / 2, buttonRight_, bottom),
                                 bitmap, tag, listener));
  buttonRight_ -= w + layout_.buttonGap;
}

// Leaves buttonRight_ alone, so centred buttons take no room from the right-hand row.
void DialogPage::addCenterButton(CBitmap* bitmap, int32_t tag, CControlListener* listener) {
  if (!container_ || !bitmap) return;
  const CCoord w = bitmap->getWidth(), bottom = container_->getHeight() - layout_.bottomMargin;
  const CCoord left = (container_->getWidth() - w) / 2 + centreOffset_;
  container_->addView(makeButton(CRect(left, bottom - bitmap->getHeight() / 2, left + w, bottom), bitmap, tag, listener));
}

// ---- alert

AlertDialog::AlertDialog(EditorBase35* editor, const char* message)
    : editor_(editor), message_(message ? message : "") {
  // The limit counts bytes, not characters; a null message has already become an empty string.
  if (message_.size() > kMaxMessage) message_.resize(kMaxMessage);
}

CView* AlertDialog::createView(const CRect& rect, CFrame* frame, CControlListener* listener) {
  CViewContainer* page = createPage(rect, frame);
  if (!page) return nullptr;
  addImage("DialogTitleAlertGray.png");
  LabelStyle style;
  style.font = editorFont(12);
  style.face = kNormalFace;
  style.align = kCenterText;
  style.transparency = 1;
  style.fontColor = CColor{72, 72, 72, 255};
  const CCoord fontSize = style.font->getSize();
  auto* text = new CTextDisplay(CRect(202, 202, 574, 297), page, style, fontSize + 4, fontSize + 3, 0, 0);
  text->setText(message_.c_str());
  text->invalid();
  page->addView(text);
  Picture ok("OKDlgButton.png");
  addCenterButton(ok, kPageCloseTag, listener);
  return page;
}

// The editor base's alert lives with the pages it shows.
void EditorBase35::showAlertText(const char* text) {
  // An alert raised before the editor is built is dropped, not kept for later.
  if (!isBuilt()) return;
  showModalPage(new AlertDialog(this, text));
}

// ---- About

AboutInfo aboutInfoFor(const VelmorPlug* plug) {
  AboutInfo info;
  info.pluginVersion = std::string(VelmorPlug::kVersionText) + " [64-bit VST]";
  // The host fields stay empty for a null plug-in or another host, and aboutLines then leaves out
  // the host line.
  if (plug && plug->isHostVelmor()) {
    info.hostIsStandalone = true;
    info.hostVersion = plug->getHostVersionText();
    info.hostBuild = plug->getHostBuildText();
  }
  PresetLibrary& library = presetLibrary();
  // Held while the list is read. The names are copied into the result, so the page can use them
  // later without the lock.
  ScopedLock hold(library.lock);
  for (const PresetPack* pack : library.packData.packs)
    if (pack) info.packs.push_back(AboutInfo::Pack{pack->displayName, pack->version, pack->isTestPack});
  return info;
}

std::vector<AboutLine> aboutLines(const AboutInfo& info) {
  std::vector<AboutLine> lines;
  lines.push_back({"Plug-in version " + info.pluginVersion, 0, false});
  if (info.hostIsStandalone && !info.hostVersion.empty()) {
    std::string text = "Standalone host version " + info.hostVersion;
    if (!info.hostBuild.empty()) text += " (build " + info.hostBuild + ")";
    lines.push_back({text, 14, false});
  }
  lines.push_back({"ADD-ON PRESET PACKS", 19, true});
  // Byte-wise by name; a name equal to one already placed goes before it.
  std::vector<const AboutInfo::Pack*> sorted;
  for (const AboutInfo::Pack& pack : info.packs) {
    // Test packs are left out before sorting, so a list holding nothing else counts as empty and
    // gets the placeholder line below.
    if (pack.isTest) continue;
    auto at = sorted.begin();
    while (at != sorted.end() && (*at)->name < pack.name) ++at;
    // Stores pointers into info.packs, which stays unchanged for the whole call; the returned
    // lines hold their own text.
    sorted.insert(at, &pack);
  }
  for (const AboutInfo::Pack* pack : sorted) {
    char version[40];
    // The low two bytes are the last two numbers and the rest is the first: 0x020104 prints as
    // "2.1.4".
    std::snprintf(version, sizeof version, "%d.%d.%d", static_cast<int>(pack->version >> 16),
                  static_cast<int>((pack->version >> 8) & 0xFF), static_cast<int>(pack->version & 0xFF));
    lines.push_back({pack->name + " version " + version, 14, false});
  }
  if (sorted.empty()) lines.push_back({" \xE2\x80\x93", 14, false});
  return lines;
}

CView* AboutDialog::createView(const CRect& rect, CFrame* frame, CControlListener* listener) {
  CViewContainer* page = pageOver("DialogAbout.png", rect, frame);
  {
    Picture close("CloseButton.png");
    // The empty rectangle only supplies the top left corner; the size comes from the picture.
    page->addView(new CKickButton(sizedToTwoStateBitmap(CRect(573, 98, 573, 98), close), listener, kPageCloseTag, close));
  }
  // The page's picture shows the maker's address there; the link only makes it clickable.
  auto* link = new CWebLink(CRect(433, 238, 545, 256), "", editor_, kMakerWebSite);
  link->setTransparency(true);
  webLink_ = link;
  page->addView(link);
  Picture bar("InfoScrollbar.png");
  auto drawer = std::make_unique<LSScrollbarDrawer>(nullptr, bar, 4, 4, 0);
  // The content size is not known yet, so the container starts empty and is sized after the lines
  // are added. The view takes over the drawer here.
  textArea_ = new DrawerScrollView(CRect(203, 269, 576, 349), CRect(), frame, 12, bar->getWidth() + 4, std::move(drawer));
  textArea_->setScrollStep(14);
  textArea_->setTransparency(true);
  if (CScrollbar* vsb = textArea_->getVerticalScrollbar()) {
    vsb->setScrollerInsets(2, 0);
    vsb->setMinimumScrollerLength(10);
  }
  const CCoord width = textArea_->getWidth();
  CRect line(2, 2, width + 2, 15);
  bool first = true;
  for (const AboutLine& text : aboutLines(info_)) {
    // The steps add up, as each moves the same rectangle. The first line ends at 15; a heading
    // step of 19 and one pack step of 14 bring the bottom to 48.
    if (!first) line.offset(0, text.step);
    first = false;
    auto* label = new CTextLabel(line, text.text.c_str());
    label->setFont(editorFont(11, text.bold));
    label->setFontColor(CColor{64, 64, 64, 255});
    label->setHoriAlign(kLeftText);
    label->setTransparency(true);
    textArea_->addView(label);
  }
  // The last line's bottom becomes the content height, so this has to follow the loop.
  textArea_->setContainerSize(CRect(0, 0, width, line.bottom));
  page->addView(textArea_);
  return page;
}
