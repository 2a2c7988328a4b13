/*
 * Runs a menu as one edit: a press sets open_, begins the edit and asks either the installed
 * chooser or a MenuPopup laid over the whole frame for a row. Either way the answer arrives in
 * chooseIn, which clears open_, moves the current index, tells a listener and ends the edit, even
 * when nothing was picked. The popup keeps a stack of lists, the root first and an open submenu
 * after its parent; hit testing, hover and drawing read that stack. Entries hold counted submenus,
 * given back when the entry goes.
 */
#include "platform/vstgui/option_menu.h"

#include <cstring>

#include "platform/vstgui/frame.h"
#include "platform/vstgui/mouse_observer.h"

namespace VSTGUI {

namespace {

// An empty hook tests false, and onMouseDown then uses the popup.
COptionMenu::Chooser& chooser() {
  static COptionMenu::Chooser hook;  // user-interface thread only
  return hook;
}

// Hit testing, list height and drawing must share this value, or a click lands on another row than
// the one shown.
constexpr CCoord kRowHeight = 18;

// The popped-up list and the submenu lists opened from it, on top of the frame's views. A
// row with a submenu opens it when the mouse rests on it or clicks it; a click on any other
// enabled entry chooses it, a click outside every list closes them all.
class MenuPopup : public CView, public IMouseObserver {
 public:
  // The view covers the whole frame, so a click outside the lists still reaches it and can close
  // them. The menu is held from here to the destructor, because close still needs it after the
  // popup has left the frame.
  MenuPopup(COptionMenu& menu, CFrame& frame, const CPoint& at) : CView(frame.getViewSize()), menu_(menu), frame_(frame) {
    menu_.remember();
    open(menu_, at, at.x);
    frame_.registerMouseObserver(this);
  }
  ~MenuPopup() override {
    frame_.unregisterMouseObserver(this);
    menu_.forget();
  }

  void draw(CDrawContext* context) override {
    for (const Level& level : levels_) drawLevel(context, level);
    setDirty(false);
  }

  // Separators and disabled rows swallow the click and leave the lists open. close may drop the
  // last reference to this popup, so nothing after it may touch a member.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override {
    const Hit hit = hitAt(where);
    if (hit.level >= 0) {
      COptionMenu& menu = *levels_[static_cast<size_t>(hit.level)].menu;
      const CMenuItem* item = menu.getEntry(hit.row);
      if (!item || item->separator || !item->enabled) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
      if (item->submenu) {
        openSubmenu(hit);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
      }
      close(&menu, hit.row);
    } else {
      close(&menu_, -1);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }

  // Hover: resting on a submenu row opens its list; on a plain row closes deeper lists.
  void onMouseMoved(CFrame*, const CPoint& where) override {
    const Hit hit = hitAt(where);
    if (hit.level != hover_.level || hit.row != hover_.row) {
      hover_ = hit;
      invalid();
    }
    if (hit.level < 0) return;
    const CMenuItem* item = levels_[static_cast<size_t>(hit.level)].menu->getEntry(hit.row);
    if (item && item->submenu && item->enabled) openSubmenu(hit);
    else if (levels_.size() > static_cast<size_t>(hit.level) + 1) truncate(static_cast<size_t>(hit.level) + 1);
  }
  void onMouseEntered(CView*, CFrame*) override {}
  void onMouseExited(CView*, CFrame*) override {}
  // Presses arrive through the view's own onMouseDown; acting here as well would handle them
  // twice.
  void onMouseDown(CFrame*, const CPoint&) override {}

 private:
  struct Level {
    COptionMenu* menu;
    CRect rect;
    int32_t openRow;  // the row whose submenu is the next level, or -1
  };
  struct Hit {
    int32_t level = -1, row = -1;
  };

  Hit hitAt(const CPoint& where) const {
    // The deepest list is tried first, because later lists are drawn over earlier ones. A point 40
    // below a list's top gives row 40 / 18 = 2; outside the lists both fields stay -1.
    for (size_t i = levels_.size(); i-- > 0;) {
      const CRect& r = levels_[i].rect;
      if (r.pointInside(where))
        return {static_cast<int32_t>(i), static_cast<int32_t>((where.y - r.top) / kRowHeight)};
    }
    return {};
  }

  // A list for `menu` with its top left at `at`, kept inside the frame: when it does not fit
  // at the right it ends at `leftEdge` instead, when it does not fit below it moves up.
  void open(COptionMenu& menu, const CPoint& at, CCoord leftEdge) {
    CCoord width = 120;
    COffscreenContext measure(1, 1);
    measure.setFont(menu.getFont());
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
      width = std::max(width, measure.getStringWidth(menu.getEntry(i)->title.c_str()) + 40);
    const CRect frame = getViewSize();
    const CCoord height = kRowHeight * menu.getNbEntries();
    CCoord x = at.x;
    // In a frame 400 wide, a root list of width 120 asked for at x 350 moves to 280. A submenu
    // whose parent starts at 230 gets leftEdge 232 and goes to 112, on the parent's other side.
    if (x + width > frame.right) x = levels_.empty() ? frame.right - width : leftEdge - width;
    CCoord y = std::min(at.y, frame.bottom - height);
    x = std::max<CCoord>(0, x);
    // Clamping to 0 comes last, so a list taller than the frame still shows its first rows.
    y = std::max<CCoord>(0, y);
    levels_.push_back({&menu, CRect(x, y, x + width, y + height), -1});
    invalid();
  }

  void openSubmenu(const Hit& hit) {
    Level& level = levels_[static_cast<size_t>(hit.level)];
    // Hover comes here on every move over the row, so a submenu that is already open stays,
    // together with the lists below it.
    if (level.openRow == hit.row && levels_.size() > static_cast<size_t>(hit.level) + 1) return;
    truncate(static_cast<size_t>(hit.level) + 1);
    Level& parent = levels_[static_cast<size_t>(hit.level)];
    parent.openRow = hit.row;
    COptionMenu* submenu = parent.menu->getEntry(hit.row)->submenu;
    // open appends to levels_, which may reallocate it, so parent must not be used after this
    // call.
    open(*submenu, CPoint(parent.rect.right - 2, parent.rect.top + hit.row * kRowHeight), parent.rect.left + 2);
  }

  // Callers pass at least 1, so the root list remains and back() is valid. Its openRow is cleared
  // because the list it referred to is gone.
  void truncate(size_t count) {
    if (levels_.size() <= count) return;
    levels_.resize(count);
    levels_.back().openRow = -1;
    invalid();
  }

  void drawLevel(CDrawContext* context, const Level& level) const {
    const CRect& list = level.rect;
    COptionMenu& menu = *level.menu;
    context->setFillColor(MakeCColor(40, 42, 48));
    context->setFrameColor(MakeCColor(90, 94, 104));
    context->drawRect(list, CDrawContext::kDrawFilledAndStroked);
    context->setFont(menu.getFont());
    for (int32_t i = 0; i < menu.getNbEntries(); ++i) {
      const CMenuItem* item = menu.getEntry(i);
      // The text starts 16 in from the left edge to leave a column for the check mark.
      const CRect row(list.left + 16, list.top + i * kRowHeight, list.right - 4, list.top + (i + 1) * kRowHeight);
      if (item->separator) {
        context->setFrameColor(MakeCColor(90, 94, 104));
        context->drawLine(CPoint(list.left + 4, row.top + kRowHeight / 2), CPoint(list.right - 4, row.top + kRowHeight / 2));
        continue;
      }
      // The row under the pointer is lit like the row whose submenu is open.
      const bool hovered = item->enabled && &level == hoveredLevel() && i == hover_.row;
      if (i == level.openRow || hovered) {
        context->setFillColor(MakeCColor(74, 80, 94));
        context->fillRect(CRect(list.left + 1, row.top, list.right - 1, row.bottom));
      }
      context->setFontColor(item->enabled ? MakeCColor(230, 232, 236) : MakeCColor(120, 124, 130));
      context->drawString(item->title.c_str(), row, false, kLeftText);
      if (item->submenu) context->drawString("\xE2\x96\xB8", CRect(list.right - 14, row.top, list.right - 2, row.bottom));
      if (menu.showsCheck(i)) context->drawString("\xE2\x9C\x93", CRect(list.left, row.top, list.left + 16, row.bottom));
    }
  }

  // Leaves the frame and applies the choice (-1: none) to the menu it was made in.
  void close(COptionMenu* in, int32_t row) {
    // Leaving the frame can release its reference, so this one keeps the popup, and through it
    // menu_, alive until chooseIn is done. The popup is already off the frame when the listener
    // runs.
    remember();
    if (CViewContainer* parent = getParentView()) parent->removeView(this, true);
    menu_.chooseIn(in, row);
    forget();
  }

  // drawLevel compares addresses with this result, so it must be given elements of levels_, not
  // copies.
  const Level* hoveredLevel() const {
    return hover_.level >= 0 && static_cast<size_t>(hover_.level) < levels_.size() ? &levels_[static_cast<size_t>(hover_.level)]
                                                                                     : nullptr;
  }

  COptionMenu& menu_;
  CFrame& frame_;
  std::vector<Level> levels_;
  Hit hover_;
};

}  // namespace

void COptionMenu::setChooser(Chooser hook) { chooser() = std::move(hook); }

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* pressed, int32_t style)
    : CParamDisplay(size, background, style) {
  setListener(listener);
  setTag(tag);
  setCounted(pressed_, pressed);
}

COptionMenu::~COptionMenu() {
  removeAllEntry();
  setCounted(pressed_, static_cast<CBitmap*>(nullptr));
}

// A negative index, or one past the end, appends. The title "-" makes a separator. The returned
// pointer goes into items_, so adding or removing entries can invalidate it.
CMenuItem* COptionMenu::addEntry(const char* title, int32_t index, bool enabled) {
  CMenuItem item;
  item.title = title ? title : "";
  item.enabled = enabled;
  if (item.title == "-") item.separator = true;
  const size_t at = index < 0 || index > getNbEntries() ? items_.size() : static_cast<size_t>(index);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
  return &items_[at];
}

CMenuItem* COptionMenu::addSeparator(int32_t index) {
  CMenuItem* item = addEntry("-", index, false);
  item->separator = true;
  return item;
}

CMenuItem* COptionMenu::addSubmenu(COptionMenu* submenu, const char* title) {
  CMenuItem* item = addEntry(title);
  // Attached only after the insertion: addEntry copies its item into the vector, and copying the
  // plain pointer would take no count.
  setCounted(item->submenu, submenu);
  return item;
}

bool COptionMenu::removeEntry(int32_t index) {
  if (index < 0 || index >= getNbEntries()) return false;
  // Erasing the entry destroys only a plain pointer, so the count has to be given back first.
  setCounted(items_[static_cast<size_t>(index)].submenu, static_cast<COptionMenu*>(nullptr));
  items_.erase(items_.begin() + index);
  if (current_ >= getNbEntries()) current_ = getNbEntries() - 1;
  return true;
}

void COptionMenu::removeAllEntry() {
  for (CMenuItem& item : items_) setCounted(item.submenu, static_cast<COptionMenu*>(nullptr));
  items_.clear();
  current_ = -1;
}

CMenuItem* COptionMenu::getEntry(int32_t index) {
  return index >= 0 && index < getNbEntries() ? &items_[static_cast<size_t>(index)] : nullptr;
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator) {
  if (!countSeparator) {
    // Here index counts only the entries that are not separators: with "A", a separator and "B",
    // index 1 becomes 2.
    for (int32_t i = 0, n = 0; i < getNbEntries(); ++i) {
      if (items_[static_cast<size_t>(i)].separator) continue;
      if (n++ == index) {
        index = i;
        break;
      }
    }
  }
  if (index < 0 || index >= getNbEntries()) return false;
  current_ = index;
  value_ = static_cast<float>(index);
  setDirty();
  return true;
}

void COptionMenu::checkEntry(int32_t index, bool state) {
  if (CMenuItem* item = getEntry(index)) item->checked = state;
}

void COptionMenu::setEnabled(int32_t index, bool state) {
  if (CMenuItem* item = getEntry(index)) item->enabled = state;
}

void COptionMenu::choose(int32_t index) { chooseIn(this, index); }

// Ends the popup with a choice from `in`, or from this menu when `in` is null. Separators,
// disabled rows, submenu rows and indices out of range count as no choice: an open menu still
// closes and ends its edit, while a closed one does nothing. beginEdit is called here only when
// onMouseDown has not done so, which keeps it paired with the endEdit below.
void COptionMenu::chooseIn(COptionMenu* in, int32_t index) {
  COptionMenu* menu = in ? in : this;
  const CMenuItem* item = menu->getEntry(index);
  const bool valid = item && item->enabled && !item->separator && !item->submenu;
  if (!open_) {
    if (!valid) return;
    beginEdit();  // a choice made without the popup is an edit of its own
  }
  // Cleared before the listener is told, so it finds isOpen() false and getLastChosenMenu()
  // already up to date.
  open_ = false;
  lastMenu_ = menu;
  invalid();
  if (valid) {
    menu->setCurrent(index);
    // A submenu without a listener of its own reports through this menu's.
    CControlListener* listener = menu->getListener() ? menu->getListener() : getListener();
    if (listener) listener->valueChanged(menu);
  }
  endEdit();
}

bool COptionMenu::showsCheck(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(items_.size())) return false;
  if (items_[static_cast<size_t>(index)].checked) return true;
  // Comparing both bits tells the styles apart: 0x400 alone marks the current entry, while 0x401
  // leaves only the entries' own marks.
  return (style_ & kMultipleCheckStyle) == kMenuCheckStyle && index == current_;
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const CButtonState& buttons) {
  (void)where;
  const bool right = (buttons & kRButton) != 0;
  if (!(buttons & kLButton) && !(right && (style_ & kPopupOnRight))) return kMouseEventNotHandled;
  CFrame* frame = getFrame();
  if (!chooser() && (!frame || items_.empty())) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  // A press while the menu is open must not begin a second edit or add a second popup.
  if (open_) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  // The edit begins before the menu shows, so the listener can prepare its entries.
  open_ = true;
  beginEdit();
  invalid();
  if (chooser()) {
    // An answer of -1 goes through choose too, since that is what clears open_ and ends the edit.
    choose(chooser()(*this));
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // The listener may have emptied the menu during beginEdit; the edit is then ended without a
  // popup.
  if (items_.empty()) {
    choose(-1);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // The list hangs from the menu's lower left corner, converted because the popup works in frame
  // coordinates.
  CPoint at(size.left, size.bottom);
  localToFrame(at);
  frame->addView(new MenuPopup(*this, *frame, at));
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::draw(CDrawContext* context) {
  setDirty(false);
  if (open_ && pressed_) {
    pressed_->draw(context, size);
    return;
  }
  if (style_ & kMenuNoDrawStyle) return;
  const CMenuItem* item = current_ >= 0 ? &items_[static_cast<size_t>(current_)] : nullptr;
  // A null text makes drawText paint the background alone. With no current entry the menu's own
  // title is shown.
  drawText(context, (style_ & kMenuNoTextStyle) ? nullptr : item ? item->title.c_str() : title_.c_str());
}

bool COptionMenu::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "COptionMenu") == 0 || CParamDisplay::isTypeOf(type));
}

}  // namespace VSTGUI
