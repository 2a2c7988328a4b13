/*
 * Extends the option menu with a numeric id per entry and with selection that carries through
 * nested menus. The ids lie in ids_, parallel to the base class's entries, so whatever adds or
 * removes an entry here must change both in step. A menu is its own listener: a change arrives in
 * valueChanged, which lets propagateSelection update the checks and shown titles up the parent
 * chain and then passes the change to the outer listener. The style bits decide how checks spread.
 * CScrollMenu steps through entries with the wheel, and CRedirectPad forwards clicks to a menu.
 */
#include "editor/controls/id_menu.h"

#include <cstring>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {
constexpr CColor kDisabledText{150, 150, 150, 255};
// Gives null for a null pointer as well as for a plain option menu, so callers need one test.
CIdMenu* asIdMenu(COptionMenu* menu) { return dynamic_cast<CIdMenu*>(menu); }
}  // namespace

CIdMenu::CIdMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 CBitmap* backgroundClicked, int32_t style)
    : COptionMenu(size, nullptr, tag, background, backgroundClicked, style),
      outerListener_(listener),
      backgroundClicked_(backgroundClicked) {
  // The base was given no listener, so changes come to this object first and outerListener_ hears
  // of them from valueChanged.
  COptionMenu::setListener(this);
}

void CIdMenu::draw(CDrawContext* context) {
  setDirty(false);
  if (style_ & kIdNoDrawStyle) return;
  // The font colour is swapped just for this draw and restored at the end, so the grey of a
  // disabled entry does not stick.
  const CColor font = fontColor_;
  const int32_t current = getCurrentIndex();
  CMenuItem* item = current >= 0 ? getEntry(current) : nullptr;
  if (item && !item->enabled) fontColor_ = kDisabledText;
  // propagateSelection sets this title on the ancestors of the menu where the choice was made. It
  // points into that entry's own string, which must stay in place while it is shown.
  if (displayTitle_) {
    CFrame* frame = getFrame();
    if (frame && frame->getFocusView() == this && backgroundClicked_) backgroundClicked_->draw(context, size);
    else drawText(context, displayTitle_);
  } else {
    drawText(context, item ? item->title.c_str() : getTitle().c_str());
  }
  fontColor_ = font;
}

void CIdMenu::beginEdit() {
  // The listener is told first here and last in endEdit, so its edit encloses the frame's.
  if (outerListener_) outerListener_->controlBeginEdit(this);
  if (CFrame* frame = getFrame()) {
    frame->setFocusView(this);
    frame->beginEdit(tag_);
  }
}

void CIdMenu::endEdit() {
  if (CFrame* frame = getFrame()) frame->endEdit(tag_);
  if (outerListener_) outerListener_->controlEndEdit(this);
}

void CIdMenu::insertId(int32_t position, int32_t id) {
  if (ids_.capacity() == 0) ids_.reserve(8);
  // A position outside the list means append: with two ids, both -1 and 5 become 2.
  if (position < 0 || position > static_cast<int32_t>(ids_.size())) position = static_cast<int32_t>(ids_.size());
  ids_.insert(ids_.begin() + position, id);
}

// Where an entry added at `index` landed: index itself when it lay within the entries,
// else the end.
void CIdMenu::storeId(int32_t index, int32_t id) {
  // The count already includes the new entry. With three entries before the call, index 1 stores
  // at 1, while -1 or 9 stores at 3, the last place.
  const int32_t count = getNbEntries();
  insertId(index >= 0 && index < count ? index : count - 1, id);
}

CMenuItem* CIdMenu::addEntry(const char* title, int32_t index, int32_t flags) {
  (void)flags;
  CMenuItem* item = COptionMenu::addEntry(title, index);
  // The id is the count after adding, so the first entry of an empty menu gets 1.
  if (item) storeId(index, getNbEntries());
  return item;
}

CMenuItem* CIdMenu::addSeparator() {
  CMenuItem* item = COptionMenu::addSeparator();
  // Separators take a slot in ids_ too; otherwise the ids behind them would be off by one.
  if (item) insertId(static_cast<int32_t>(ids_.size()), kSeparatorId);
  return item;
}

bool CIdMenu::removeEntry(int32_t index) {
  // The id is erased only after the base has removed the entry, so a refused removal leaves both
  // lists as they were.
  if (!COptionMenu::removeEntry(index)) return false;
  if (index < static_cast<int32_t>(ids_.size())) ids_.erase(ids_.begin() + index);
  return true;
}

bool CIdMenu::removeAllEntry() {
  COptionMenu::removeAllEntry();
  ids_.clear();
  return true;
}

bool CIdMenu::addEntryAutoId(const char* title, int32_t index) {
  // The count is read before adding, so ids start at 0 here, unlike in addEntry. After removals a
  // number can come up again.
  return addEntryWithId(getNbEntries(), title, index) != nullptr;
}

CMenuItem* CIdMenu::addEntryWithId(int32_t id, const char* title, int32_t index) {
  CMenuItem* item = COptionMenu::addEntry(title, index);
  if (item) storeId(index, id);
  return item;
}

bool CIdMenu::addSubMenu(COptionMenu* submenu, const char* title, int32_t id) {
  // An id below -99 asks for an automatic one: -100 in a menu of four entries becomes 4, while -99
  // is stored as given.
  if (id < -99) id = getNbEntries();
  return addSubMenuWithId(id, submenu, title) != nullptr;
}

CMenuItem* CIdMenu::addSubMenuWithId(int32_t id, COptionMenu* submenu, const char* title) {
  if (!submenu) return nullptr;
  CMenuItem* item = COptionMenu::addSubmenu(submenu, title);
  // The submenu was appended, so its position is the new count less one.
  if (item) insertId(getNbEntries() - 1, id);
  return item;
}

CRedirectPad* CIdMenu::createRedirectPad() {
  // The pad is a square against the right edge: a menu at (10, 10, 110, 30) gets one at (110, 10,
  // 130, 30). It is not added to a view here; that is up to the caller.
  const CCoord side = size.height();
  auto* pad = new CRedirectPad(CRect(size.right, size.top, size.right + side, size.bottom), this);
  pad->setTooltipText(getTooltipText());
  return pad;
}

int32_t CIdMenu::getLastId(int32_t index) const {
  // A negative index means the current entry. The answer is -1 if there is none, which can't be
  // told from a stored id of -1.
  if (index < 0) index = getCurrentIndex();
  if (index < 0 || index >= static_cast<int32_t>(ids_.size())) return -1;
  return ids_[static_cast<size_t>(index)];
}

CMenuItem* CIdMenu::insertSeparatorAt(int32_t index) {
  if (index == -1) return addSeparator();
  CMenuItem* item = COptionMenu::addSeparator(index);
  if (item) storeId(index, kSeparatorId);
  return item;
}

// With duplicate ids the first position wins.
int32_t CIdMenu::indexOfId(int32_t id) const {
  for (size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i] == id) return static_cast<int32_t>(i);
  return -1;
}

// Looks among this menu's own ids first, and then, if hierarchical, in submenus that follow their
// parent and carry checks. If id 7 sits in the submenu of entry 2, the submenu selects it, b
// becomes 2, and this menu selects entry 2. The title returned belongs to the entry found; null
// means no match.
const char* CIdMenu::selectById(int32_t id) {
  int32_t b = indexOfId(id);
  const char* result = nullptr;
  if (b >= 0) {
    result = getEntry(b)->title.c_str();
  } else if (style_ & kIdMenuHierarchical) {
    for (int32_t n = 0; n < getNbEntries(); ++n) {
      CIdMenu* q = asIdMenu(getEntry(n)->submenu);
      if (!q || !(q->getStyle() & kIdMenuFollowsParent) || !(q->getStyle() & kIdCheckStyle)) continue;
      const int32_t c = q->getCurrentIndex();
      // The old check is cleared before the submenu is searched, so that it can't wipe out a new
      // one. The loop goes on after a hit to clear the remaining submenus as well.
      if ((q->getStyle() & kIdCheckOnSelect) && c >= 0) q->checkEntry(c, false);
      if (!result) {
        if (const char* title = q->selectById(id)) {
          result = title;
          b = n;
        }
      }
    }
  }
  if (!result) return nullptr;
  setCurrent(b, true);
  if (style_ & kIdCheckOnSelect) checkEntry(b, true);
  return result;
}

void CIdMenu::selectSubMenuEntry(COptionMenu* submenu) {
  const int32_t at = positionOfSubmenu(submenu, 0, getNbEntries());
  if (at >= 0) setCurrent(at, true);
}

void CIdMenu::checkSubMenuEntry(COptionMenu* submenu, bool state) {
  const int32_t at = positionOfSubmenu(submenu, 0, getNbEntries());
  if (at >= 0) checkEntry(at, state);
}

int32_t CIdMenu::positionOfSubmenu(const COptionMenu* submenu, int32_t from, int32_t to) {
  // The range is half open and clamped to the entries.
  for (int32_t i = std::max(0, from); i < std::min(to, getNbEntries()); ++i)
    if (submenu && getEntry(i)->submenu == submenu) return i;
  return -1;
}

void CIdMenu::setEntriesEnabled(int32_t from, int32_t to, bool state) {
  // The end is not included: from 2 to 5 changes entries 2, 3 and 4.
  for (int32_t i = std::max(0, from); i < std::min(to, getNbEntries()); ++i) setEnabled(i, state);
}

// Searches this menu's direct entries and does not descend.
COptionMenu* CIdMenu::findSubMenu(const char* title) {
  for (int32_t i = 0; i < getNbEntries(); ++i) {
    CMenuItem* item = getEntry(i);
    if (item->submenu && title && item->title == title) return item->submenu;
  }
  return nullptr;
}

CIdMenu* CIdMenu::findCheckedLeaf() {
  CIdMenu* menu = this;
  while (menu && (menu->getStyle() & kIdCheckStyle)) {
    const int32_t style = menu->getStyle();
    if (style & kIdCheckOnSelect) {
      CIdMenu* next = nullptr;
      for (int32_t i = 0; i < menu->getNbEntries() && !next; ++i) {
        CMenuItem* item = menu->getEntry(i);
        CIdMenu* sub = asIdMenu(item->submenu);
        // Descends into the first checked entry whose submenu qualifies; if there is none, this
        // menu is the leaf.
        if (item->checked && sub && ((sub->getStyle() & kIdMenuFollowsParent) || !(style & kIdMenuHierarchical)))
          next = sub;
      }
      if (!next) return menu;
      menu = next;
    } else {
      const int32_t c = menu->getCurrentIndex();
      CMenuItem* item = c >= 0 ? menu->getEntry(c) : nullptr;
      CIdMenu* sub = item ? asIdMenu(item->submenu) : nullptr;
      if (!sub) return menu;
      if ((sub->getStyle() & kIdMenuFollowsParent) || !(style & kIdMenuHierarchical)) return nullptr;
      menu = sub;
    }
  }
  return nullptr;
}

void CIdMenu::setTagDeep(int32_t tag) {
  setTag(tag);
  for (int32_t i = 0; i < getNbEntries(); ++i)
    if (CIdMenu* sub = asIdMenu(getEntry(i)->submenu)) sub->setTagDeep(tag);
    else if (COptionMenu* plain = getEntry(i)->submenu) plain->setTag(tag);
}

void CIdMenu::popupAt(const CPoint& where) {
  CPoint local = where;
  frameToLocal(local);
  // An empty rectangle makes the menu open at the point itself. The former size is not restored
  // afterwards.
  const CRect at(local.x, local.y, local.x, local.y);
  setViewSize(at, false);
  setMouseableArea(at);
  // Our option menu opens on the left button unless its style allows the right one.
  onMouseDown(local, kRButton | kLButton);
}

void CIdMenu::valueChanged(CControl* control) {
  auto* menu = dynamic_cast<CIdMenu*>(control);
  // Cleared before propagateSelection, so a menu chosen from directly shows its own entry again
  // and not a title left by a submenu.
  if (menu && !(menu->getStyle() & kIdNoTextStyle)) displayTitle_ = nullptr;
  if (menu) propagateSelection(menu);
  if (control == this) {
    if (outerListener_) outerListener_->valueChanged(control);
    return;
  }
  CControlListener* theirs = menu ? menu->getListener() : control ? control->getListener() : nullptr;
  // The comparison with this prevents endless recursion, and the one with outerListener_ leaves a
  // single call to it below.
  if (theirs && theirs != outerListener_ && theirs != this) theirs->valueChanged(control);
  else if (outerListener_) outerListener_->valueChanged(control);
}

void CIdMenu::propagateSelection(CIdMenu* menu) {
  const int32_t style = menu->getStyle();
  // A menu without a parent and with neither style bit has no checks to pass on.
  if ((style & (kIdMenuFollowsParent | kIdMenuHierarchical)) || menu->parentMenu_)
    updateChecks(menu, menu->getCurrentIndex());
  if (!menu->parentMenu_) return;
  const int32_t current = menu->getCurrentIndex();
  const char* title = current >= 0 ? menu->getEntry(current)->title.c_str() : nullptr;
  CIdMenu* child = menu;
  CIdMenu* p = menu->parentMenu_;
  CIdMenu* top = p;
  while (p) {
    p->displayTitle_ = title;
    int32_t from = 0, to = p->getNbEntries();
    // For entries A, separator, B, child, separator, D the child is at 3, so from becomes 2 and to
    // becomes 4.
    if (p->getStyle() & kIdMenuRadioGroups) {
      // Only the run between separators that holds the child's entry.
      const int32_t at = p->positionOfSubmenu(child, 0, to);
      for (int32_t i = at; i >= 0; --i)
        if (p->getEntry(i)->separator) {
          from = i + 1;
          break;
        }
      for (int32_t i = std::max(at, 0); i < to; ++i)
        if (p->getEntry(i)->separator) {
          to = i;
          break;
        }
    }
    // Runs on each level in turn, so that an ancestor marks the entry leading to the choice. A
    // child that isn't found gives -1.
    updateChecks(p, p->positionOfSubmenu(child, from, to));
    top = p;
    child = p;
    p = p->parentMenu_;
  }
  if (top && !(top->getStyle() & kIdNoTextStyle)) top->invalid();
}

void CIdMenu::updateChecks(CIdMenu* menu, int32_t index) {
  const int32_t style = menu->getStyle();
  if (!(style & kIdCheckStyle)) return;
  const int32_t count = menu->getNbEntries();
  // In this mode the mark is the current index. The submenu being left is cleared first, with -1,
  // before the index moves.
  if (!(style & kIdCheckOnSelect)) {
    const int32_t current = menu->getCurrentIndex();
    if (index == current || current < 0 || current >= count) return;
    CIdMenu* sub = asIdMenu(menu->getEntry(current)->submenu);
    if (sub && ((sub->getStyle() & kIdMenuFollowsParent) || !(style & kIdMenuHierarchical))) updateChecks(sub, -1);
    menu->setCurrentIndexSilently(index < 0 ? -1 : index);
    return;
  }
  // An index of -1 keeps the whole menu as the range, so no entry stays checked except those
  // skipped below.
  int32_t from = 0, to = count;
  if ((style & kIdMenuRadioGroups) && index >= 0 && index < count) {
    for (int32_t i = index; i >= 0; --i)
      if (menu->getEntry(i)->separator) {
        from = i + 1;
        break;
      }
    for (int32_t i = index; i < count; ++i)
      if (menu->getEntry(i)->separator) {
        to = i;
        break;
      }
  }
  for (int32_t n = from; n < to; ++n) {
    CMenuItem* e = menu->getEntry(n);
    CIdMenu* sub = asIdMenu(e->submenu);
    // In a hierarchical menu, a submenu that does not follow its parent keeps its check when
    // another entry is chosen.
    if (sub && !(sub->getStyle() & kIdMenuFollowsParent) && (style & kIdMenuHierarchical) && n != index) continue;
    // Must come before the check is overwritten, as it relies on the old state to clear the branch
    // being left.
    if (sub && n != index && e->checked) updateChecks(sub, -1);
    e->checked = n == index;
  }
}

// ---- scroll menu

bool CScrollMenu::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                          const CButtonState& buttons) {
  // Other axes are declined, so the event stays unhandled here.
  if (axis == kMouseWheelAxisY || (buttons & kWheelExtra)) return onWheel(where, distance, buttons);
  return false;
}

bool CScrollMenu::onWheel(const CPoint&, const float& distance, const CButtonState&) {
  if (!getMouseEnabled()) return false;
  if (distance == 0.0f) return true;
  // The size of the distance doesn't matter: one wheel event moves by at most one selectable
  // entry, forward for negative values.
  const int32_t step = distance < 0 ? 1 : -1;
  for (int32_t i = getCurrentIndex() + step; i >= 0 && i < getNbEntries(); i += step) {
    CMenuItem* e = getEntry(i);
    // Disabled entries, separators and submenus are stepped over: from 2, with a separator at 3, a
    // negative distance selects 4. There is no wrap at the ends.
    if (e->enabled && !e->separator && !e->submenu) {
      setCurrent(i, true);
      break;
    }
  }
  setDirty();
  invalid();
  // The menu passes itself, so valueChanged takes the branch that reports to the outer listener.
  CIdMenu::valueChanged(this);
  return true;
}

// ---- redirect pad

CRedirectPad::CRedirectPad(const CRect& size, CIdMenu* target) : CControl(size, nullptr, 0, nullptr), target_(target) {
  setTransparency(true);
}

CMouseEventResult CRedirectPad::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // The point goes on unchanged, although it lies outside the menu's own rectangle.
  return target_ ? target_->onMouseDown(where, buttons) : kMouseEventNotHandled;
}

bool CRedirectPad::isTypeOf(const char* type) const {
  // Null is rejected before strcmp sees it; names other than this class's own are left to the
  // base.
  return type && (std::strcmp(type, "CRedirectPad") == 0 || CControl::isTypeOf(type));
}

}  // namespace VSTGUI
