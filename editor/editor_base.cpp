/*
 * Runs the life of a plug-in editor window. `open` makes the frame and builds the views at once if
 * the plug-in is initialised, otherwise `plugReady` builds them later; `finishBuild` then marks
 * the editor built. Until that mark is set, and while an idle command is pending, control
 * callbacks are dropped. Control changes go to the open modal page first, then to the derived
 * editor with the tag split into fields. `idle` drives deferred commands, focus requests and the
 * floater's timeout. The two knob modes are shared by all editors in the process, the user's one
 * taking precedence.
 */
#include "editor/editor_base.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "editor/controls/hover_buttons.h"
#include "editor/velmor_frame.h"
#include "shell/support/registry.h"
#include "shell/support/trace_log.h"
#include "shell/velmor_plug.h"

// POSIX leaves this declaration to the program. `spawnDetached` passes it on so that the child
// gets the host's environment.
extern char** environ;

using namespace VSTGUI;

namespace {

// Process-wide knob modes: the user's setting (-1 unset) and the host's.
int32_t knobMode = -1;
int32_t hostKnobMode = 1;

constexpr uint32_t kFloaterTimeoutMs = 600;

bool hasControlCharacters(const char* text) {
  // The bytes are read as unsigned because a signed char from 0x80 up would be negative and count
  // as below 0x20, which would refuse UTF-8 text.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 0x20 || *p == 0x7F) return true;
  return false;
}

}  // namespace

// The first element is the program, looked up along PATH when it has no slash. True means that the
// child was started; its exit status is discarded.
bool spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // The pointers refer to the strings inside `argv`, which outlive the spawn call. The cast is
  // only for the C signature, as the spawn functions do not change the arguments.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end with a null pointer, since no count is passed.
  args.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Reaped off the user-interface thread, so no zombie is left in the host's process.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return true;
}

bool isOpenableLink(const char* text) {
  return text && std::strncmp(text, "https://", 8) == 0 && text[8] != '\0' && !hasControlCharacters(text) &&
         !std::strchr(text, ' ');
}

bool isOpenablePdf(const char* path) {
  if (!path || !*path || hasControlCharacters(path)) return false;
  const size_t n = std::strlen(path);
  // Five characters is the least that leaves one before the extension: "a.pdf" passes and ".pdf"
  // does not. The length test also keeps `path + n - 4` inside the string. The extension matches
  // in either case.
  if (n < 5 || strcasecmp(path + n - 4, ".pdf") != 0) return false;
  struct stat info {};
  // `stat` follows symbolic links, so a link to a regular file passes, while a folder named like a
  // PDF does not.
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// ---- EditorBase

EditorBase::EditorBase(VelmorPlug* plug) : AEffGUIEditorT<VelmorEditorSeam>(plug) {
  debugTrace("EditorBase\n");
  setRectOrigin(0, 0);
  debugTrace("1EditorBase\n");
  setRect(0, 0);
  debugTrace("2EditorBase\n");
}

// Sets the size and puts the origin back to 0, 0. The fields are 16 bits wide, so both values must
// fit a VstInt16.
void EditorBase::setRect(int32_t width, int32_t height) {
  debugTrace("SetRect %d %d\n", width, height);
  rect.top = 0;
  rect.left = 0;
  rect.bottom = static_cast<VstInt16>(height);
  rect.right = static_cast<VstInt16>(width);
}

void EditorBase::setRectOrigin(int32_t x, int32_t y) {
  debugTrace("SetRectOrigin %d %d\n", x, y);
  // Width and height are taken before the corner changes, because they are derived from it. A 1024
  // by 768 rectangle moved to 10, 20 ends at right 1034 and bottom 788.
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  rect.left = static_cast<VstInt16>(x);
  rect.top = static_cast<VstInt16>(y);
  rect.right = static_cast<VstInt16>(x + w);
  rect.bottom = static_cast<VstInt16>(y + h);
  debugTrace("Did SetRectOrigin %d %d\n", x, y);
}

// Every case calls a virtual method, so a derived editor's override answers. A number outside 1 to
// 23 answers 0.
VstIntPtr EditorBase::onEditorHook(int number, VstIntPtr a, VstIntPtr b, VstIntPtr c) {
  switch (number) {
    case 1: plugOpened(); return 0;
    case 2: return hook2(a, b, c);
    case 3: return hook3(a, b, c);
    case 4: return isEditorOpen() ? 1 : 0;
    case 5: plugReady(); return 0;
    case 6: return hook6(a, b, c);
    case 7: return hook7(a, b, c);
    case 8: return hook8(a, b, c);
    case 9: return hook9(a, b, c);
    case 10: return hostNotification(a, b, c);
    case 11: return hook11(a, b, c);
    case 12: return hook12(a, b, c);
    case 13: return hook13(a, b, c);
    case 14: return hook14(a, b, c);
    case 15: sampleRateChanged(); return 0;
    case 16: return hook16(a, b, c);
    case 17: return hook17(a, b, c);
    case 18: return hook18(a, b, c);
    case 19: return hook19(a, b, c);
    case 20: return hook20(a, b, c);
    case 21: return hook21(a, b, c);
    case 22: return hook22(a, b, c);
    case 23: return hook23(a, b, c);
    default: return 0;
  }
}

// ---- EditorBase35

EditorBase35::EditorBase35(VelmorPlug* plug, int32_t styleFlags) : EditorBase(plug), styleFlags_(styleFlags) {
  // This is the editor's size until `createFrame` replaces it with that of a background picture,
  // if one is set.
  setRect(1024, 768);
}

EditorBase35::~EditorBase35() {
  if (frame) {
    // Inside a destructor this virtual call runs this class's `closeWindow`, not an override in a
    // derived editor, whose part is already destroyed by then. After `close` the frame is null and
    // the block is skipped.
    closeWindow();
    delete frame;
    frame = nullptr;
  }
  setCounted(floaterTile_, static_cast<CBitmap*>(nullptr));
}

int32_t EditorBase35::userKnobMode() { return knobMode; }
void EditorBase35::setUserKnobMode(int32_t mode) { knobMode = mode; }
void EditorBase35::resetKnobModes() {
  knobMode = -1;
  hostKnobMode = 1;
}

int32_t EditorBase35::getKnobMode() const {
  // The unsigned cast turns the unset -1 into a huge number, so one comparison accepts exactly 0
  // to 2 and anything else falls back to the host's mode.
  return static_cast<uint32_t>(knobMode) <= 2 ? knobMode : hostKnobMode;
}

bool EditorBase35::setKnobMode(VstInt32 mode) {
  if (static_cast<uint32_t>(mode) > 2) return false;
  // Only the host's mode changes here; a mode set by the user still wins in `getKnobMode`.
  hostKnobMode = mode;
  return true;
}

void EditorBase35::loadKnobModeSetting() {
  const std::optional<std::string> text = readRegistryString(1, "KnobMode");
  // Only a single digit from 0 to 2 is taken. Missing or different text leaves the current mode as
  // it was.
  if (text && text->size() == 1 && (*text)[0] >= '0' && (*text)[0] <= '2') knobMode = (*text)[0] - '0';
}

void EditorBase35::saveKnobModeSetting() {
  // Writes the one-digit form that `loadKnobModeSetting` accepts, such as "2" for mode 2. An unset
  // mode passes a null value in place of a digit.
  if (static_cast<uint32_t>(knobMode) <= 2) {
    const char digit[2] = {static_cast<char>('0' + knobMode), 0};
    writeRegistryString(1, "KnobMode", digit);
  } else {
    writeRegistryString(1, "KnobMode", nullptr);
  }
}

void EditorBase35::createFrame(void* parent) {
  CRect size(0, 0, rect.right - rect.left, rect.bottom - rect.top);
  if (background_) {
    const CCoord w = background_->getWidth(), h = background_->getHeight();
    // Keeps left and top no greater than right and bottom. A picture of 800 by 600 gives 0, 0,
    // 800, 600, and the editor's own rectangle follows, so both agree on the size.
    size = CRect(std::min<CCoord>(0, w), std::min<CCoord>(0, h), std::max<CCoord>(0, w), std::max<CCoord>(0, h));
    setRect(size.width(), size.height());
  }
  if (styleFlags_ & kDropFrameStyle)
    frame = new CDropFrame(size, parent, this, this);
  else
    frame = new CVelmorFrame(size, parent, this);
  if (styleFlags_ == 0) frame->setDropActive(false);
  if (background_) frame->setBackground(background_);
}

bool EditorBase35::open(void* parent) {
  // A second call on a window that is open and built changes nothing. If the views were never
  // built, the call goes through the whole sequence again.
  if (built_ && windowOpen_) return true;
  ticksStale_ = true;
  built_ = false;
  debugTrace("Editor open ptr %ld %d\n", reinterpret_cast<long>(parent), plug() ? plug()->isInitialized() : 0);
  AEffGUIEditorT<VelmorEditorSeam>::open(parent);
  createFrame(parent);
  page_ = nullptr;
  pageView_ = nullptr;
  // An uninitialised plug-in gets an empty frame for now; `plugReady` builds the views once the
  // hook arrives.
  if (plug() && plug()->isInitialized()) buildView();
  windowOpen_ = true;
  if (frame) frame->open();
  return true;
}

// This is the only place that sets `built_`. Before it runs, control callbacks return early and
// `idle` skips the periodic work. `afterOpen` comes last so that it sees the editor in its
// finished state.
void EditorBase35::finishBuild() {
  if (frame) frame->invalid();
  built_ = true;
  windowOpen_ = true;
  afterOpen();
}

void EditorBase35::plugReady() {
  // The test makes repeated notifications harmless: hooks 5, 6 and 7 all lead here, and once the
  // editor is built the later ones do nothing.
  if (windowOpen_ && !built_) buildView();
}

void EditorBase35::closeWindow() {
  built_ = false;
  // The views go before the page that created them. The pointers cleared below refer to views that
  // were in the frame and must not be used after this.
  if (frame) frame->removeAll(true);
  delete page_;
  page_ = nullptr;
  pageView_ = nullptr;
  focusRequest_ = nullptr;
  floater_ = nullptr;
  floaterContainer_ = nullptr;
}

void EditorBase35::close() {
  debugTrace("Close editor\n");
  // Cleared before the teardown, so that a control reporting a change while its view is removed is
  // ignored.
  windowOpen_ = false;
  closeWindow();
  delete frame;
  frame = nullptr;
  idleCommand_ = 0;
  systemWindow_ = nullptr;
}

uint32_t EditorBase35::getIdleTicks() {
  // The frame's clock is read at most once per idle pass, as `idle` marks the value stale. Without
  // a frame the last value read is returned.
  if (ticksStale_ && frame) {
    idleTicks_ = frame->getTicks();
    ticksStale_ = false;
  }
  return idleTicks_;
}

void EditorBase35::idle() {
  ticksStale_ = true;
  if (idleCommand_ != 0) {
    debugTrace("Idle command %d\n", idleCommand_);
    doIdleCommand();
    // Cleared only after the command has run. Until then the control callbacks return early, so
    // controls changed by the command do not report back as user edits.
    idleCommand_ = 0;
    debugTrace("Idle command done\n");
  }
  if (windowOpen_ && built_ && frame) {
    // A requested focus waits until no other view holds it, so an edit in progress is not
    // interrupted. The request is kept for later idle passes.
    if (focusRequest_ && !frame->getFocusView()) {
      focusRequest_->beginEdit();
      focusRequest_->takeFocus();
      focusRequest_ = nullptr;
    }
    // The unsigned difference stays right when the tick count wraps. At 600 ms the floater is
    // still shown; at 601 ms it goes.
    if (floater_ && getIdleTicks() - floaterShownAt_ > kFloaterTimeoutMs) hideFloater();
    periodicUpdate();
  }
  AEffGUIEditorT<VelmorEditorSeam>::idle();
}

void EditorBase35::valueChanged(CControl* control) {
  if (!windowOpen_ || !built_ || idleCommand_ != 0 || !control) return;
  int32_t tag = control->getTag();
  if (page_) {
    ModalPage* asked = page_;
    const int32_t flags = asked->valueChanged(control);
    // The page's handler may have closed or replaced the page. In that case its flags no longer
    // apply to the current page, and the control may be gone, so it is not touched.
    if (page_ == asked) {
      // The tag is read again because the page's handler may have changed it before passing the
      // control on.
      if (flags & 1) tag = control->getTag();
      if (flags & 2) closeModalPage();
    }
    if (!(flags & 1)) return;
  }
  // For example, tag 266245 is 5 + 2 * 2048 + 1 * 262144, which splits into id 5, a 2, b 1 and c
  // 0.
  const ControlTag t = splitTag(tag);
  valueChanged(control, t.id, t.a, t.b, t.c);
}

// Begin and end of an edit go straight to the derived editor, even with a modal page open; only
// value changes are offered to the page.
void EditorBase35::controlBeginEdit(CControl* control) {
  if (!windowOpen_ || !built_ || idleCommand_ != 0 || !control) return;
  const ControlTag t = splitTag(control->getTag());
  controlEditGesture(true, control, t.id, t.a, t.b, t.c);
}

void EditorBase35::controlEndEdit(CControl* control) {
  if (!windowOpen_ || !built_ || idleCommand_ != 0 || !control) return;
  const ControlTag t = splitTag(control->getTag());
  controlEditGesture(false, control, t.id, t.a, t.b, t.c);
}

// The editor takes ownership of `page` and deletes it in `closeModalPage` or `closeWindow`. A null
// page just removes the one before.
void EditorBase35::showModalPage(ModalPage* page) {
  if (page_) closeModalPage();
  page_ = page;
  // `closeModalPage` leaves the old page's view in the frame, out of sight; this is where it is
  // finally removed.
  if (pageView_ && frame) {
    frame->removeView(pageView_, true);
    pageView_ = nullptr;
  }
  if (!frame || !page) return;
  pageView_ = page->createView(getEditorRect(), frame, this);
  frame->setModalView(pageView_);
  frame->invalid();
}

void EditorBase35::closeModalPage() {
  if (frame) {
    // The view is moved out of sight and not destroyed, because this can run from `valueChanged`
    // while one of the view's own controls is still reporting. `pageView_` stays set so that the
    // next `showModalPage` can remove it.
    if (frame->getModalView() == pageView_ && pageView_) {
      frame->setModalView(nullptr);
      hideModalView(pageView_);
      frame->addView(pageView_);
    } else {
      frame->setModalView(nullptr);
    }
    frame->invalid();
  }
  delete page_;
  page_ = nullptr;
}

void EditorBase35::hideModalView(CView* view) {
  if (!view) return;
  const CRect r = view->getViewSize();
  // Mirrors the view to the left of x 0 at the same size: left 100 and right 300 become -300 and
  // -100. The mouse area shifts by the same distance, here -400, so the hidden view catches no
  // clicks.
  view->setViewSize(CRect(-r.right, r.top, -r.left, r.bottom), true);
  CRect m = view->getMouseableArea();
  m.offset(-(r.left + r.right), 0);
  view->setMouseableArea(m);
}

CRect EditorBase35::getViewRectInFrame(CView* view, CView* stop) const {
  CRect r = view->getViewSize();
  const CView* limit = stop ? stop : frame;
  // Adds the corner of each container between the view and the limit, but not the limit's own. A
  // view at 5, 5 in a container at 100, 50 gives 105, 55. A null `stop` means the frame.
  for (CViewContainer* p = view->getParentView(); p && p != limit; p = p->getParentView())
    r.offset(p->getViewSize().left, p->getViewSize().top);
  return r;
}

void EditorBase35::hideFloater() {
  if (!floater_) return;
  // Invalidated while still in its container, so the area it covered is redrawn.
  floater_->invalid();
  if (floaterContainer_) floaterContainer_->removeView(floater_, true);
  floater_ = nullptr;
}

void EditorBase35::showFloater(const CPoint& point, const char* text, CViewContainer* container) {
  if (!frame) return;
  // A floater at the same point is kept and only gets new text, as when a knob is dragged; another
  // point needs a new label.
  if (floater_ && point != floaterPoint_) hideFloater();
  if (floater_) {
    floater_->setTextAndFit(text);
  } else {
    floaterPoint_ = point;
    floaterContainer_ = container ? container : frame;
    CBitmap* tile = useOwnFloaterTile_ ? floaterTile_ : frame->getTooltipTile();
    // A colour with zero alpha counts as not set, and the frame's tooltip colour takes its place.
    const CColor textColor = floaterTextColor_.alpha ? floaterTextColor_ : frame->getTooltipTextColor();
    const CColor backColor = floaterBackColor_.alpha ? floaterBackColor_ : frame->getTooltipBackColor();
    // The box is 2048 wide and 16 high, centred on the point, which leaves the label room for its
    // text.
    floater_ = new FloaterLabel(point.x, CRect(point.x - 1024, point.y - 8, point.x + 1024, point.y + 8), text, tile);
    if (backColor.alpha) floater_->setBackColor(backColor);
    if (textColor.alpha) {
      floater_->setFontColor(textColor);
      floater_->setFrameColor(textColor);
    }
    floaterContainer_->addView(floater_);
  }
  // Each call restarts the timeout, so the floater stays while the value keeps changing.
  floaterShownAt_ = frame->getTicks();
  floater_->invalid();
}

void EditorBase35::showFloaterForView(CView* view, const char* text, CViewContainer* container) {
  const CRect r = getViewRectInFrame(view, container);
  // Centred 28 pixels above the view, but not above y 8, where the 16-pixel box touches the top. A
  // view at top 100 gives 72; one at top 20 gives 8.
  showFloater(CPoint((r.left + r.right) / 2, std::max<CCoord>(8, r.top - 28)), text, container);
}

void EditorBase35::showFloaterForValue(CView* view, int32_t value, CViewContainer* container) {
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  showFloaterForView(view, text, container);
}

bool EditorBase35::shellOpen(const char* file, const char* /*directory*/) {
  if (!file) return false;
  const char* target = nullptr;
  if (std::strstr(file, "://")) {
    target = isOpenableLink(file) ? file : kProductsPage;
  } else if (isOpenablePdf(file)) {
    target = file;
  }
  if (!target || !spawnDetached({"xdg-open", target})) {
    debugTrace("ShellExecute %d '%s' '%s'\n", 0, file, "");
    return false;
  }
  return true;
}

bool EditorBase35::showInExplorer(const char* path) {
  if (!path || !*path || hasControlCharacters(path)) return false;
  struct stat info {};
  if (stat(path, &info) != 0) return false;
  std::string folder = path;
  if (!S_ISDIR(info.st_mode)) {
    const size_t slash = folder.find_last_of('/');
    // "/a/b.wav" gives "/a", "/b.wav" gives "/", and a name without a slash gives the current
    // folder.
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  }
  return spawnDetached({"xdg-open", folder});
}

void EditorBase35::moveViewTo(CView* view, CCoord x, CCoord y) {
  if (!view) return;
  CRect size = view->getViewSize();
  CRect mouse = view->getMouseableArea();
  const CCoord dx = x - size.left, dy = y - size.top;
  size.offset(dx, dy);
  mouse.offset(dx, dy);
  // Marks the old position for redrawing before the view leaves it. The mouse area moves by the
  // same offset and so keeps its place relative to the view.
  view->invalid();
  view->setViewSize(size, true);
  view->setMouseableArea(mouse);
}

void EditorBase35::bringToFront(CView* view) {
  CViewContainer* container = view ? view->getParentView() : nullptr;
  if (!container) return;
  container->removeView(view, false);  // the container's reference goes with the view
  container->addView(view);
  view->invalid();
}

CViewContainer* EditorBase35::buildMessagePanel(const CRect& area, const char* panelPicture,
                                                const std::vector<std::string>& lines, const char* buttonPicture,
                                                int32_t buttonTag, CControlListener* listener) {
  auto* back = new CBitmap(CResourceDescription(panelPicture));
  const CCoord w = back->getWidth(), h = back->getHeight();
  const CCoord left = area.left + (area.width() - w) / 2, top = area.top + (area.height() - h) / 2;
  auto* panel = new CViewContainer(CRect(left, top, left + w, top + h), nullptr, back);
  // The panel holds its own reference to the picture, so the one from `new` is given up here; the
  // button's picture below works the same way.
  back->forget();
  CCoord y = 0;
  // Lines "A" and "+B" put A at 0 to 20 and B at 30 to 50, and the button then starts at 60.
  for (const std::string& line : lines) {
    size_t skip = 0;
    while (skip < line.size() && line[skip] == '+') {
      y += 10;
      ++skip;
    }
    panel->addView(new Label(CRect(0, y, w, y + 20), line.c_str() + skip, kCenterText));
    y += 20;
  }
  auto* face = new CBitmap(CResourceDescription(buttonPicture));
  // The picture stacks two states, so the button is half its height.
  const CCoord bw = face->getWidth(), bh = face->getHeight() / 2;
  const CCoord bx = (w - bw) / 2, by = y + 10;
  panel->addView(new CDelOnOffButton(CRect(bx, by, bx + bw, by + bh), listener, buttonTag, face));
  face->forget();
  return panel;
}

void EditorBase35::enableTooltips(bool state) {
  if (CFrame* f = getFrame()) f->enableTooltips(state);
}

CView* EditorBase35::createTooltip(const char* text, const CPoint& where) {
  CFrame* f = getFrame();
  return f ? f->createTooltip(text, where) : nullptr;
}

void EditorBase35::forgetMouseDownView() {
  if (CFrame* f = getFrame()) f->clearMouseDownView();
}

int32_t EditorBase35::startFileDrag(const char* path) {
  CFrame* f = getFrame();
  if (!f || !path) return 0;
  forgetMouseDownView();
  return f->startFileDrag(path);
}

bool CDropFrame::onDrop(CDragContainer* drag, const CPoint& where) {
  // Calls the container's version directly, passing over any handling in CVelmorFrame, so the
  // child views are asked first and the listener only gets what they refuse.
  if (CViewContainer::onDrop(drag, where)) return true;
  return listener_ && listener_->onDrop(drag, where);
}

void CDropFrame::onDragEnter(CDragContainer* drag, const CPoint& where) {
  setCursor(kCursorDefault);
  CVelmorFrame::onDragEnter(drag, where);
}

void CDropFrame::onDragLeave(CDragContainer* drag, const CPoint& where) {
  setCursor(kCursorDefault);
  CVelmorFrame::onDragLeave(drag, where);
}

void CDropFrame::onDragMove(CDragContainer* drag, const CPoint& where) {
  CVelmorFrame::onDragMove(drag, where);
  // Unlike a drop, a move is always reported to the listener, even when a view is under the
  // pointer.
  if (listener_) listener_->onDragMove(drag, where);
}
