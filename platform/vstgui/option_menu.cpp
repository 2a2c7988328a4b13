#include "platform/vstgui/option_menu.h"

#include <cstring>

#include "platform/vstgui/frame.h"

namespace VSTGUI {

namespace {

COptionMenu::Chooser& chooser() {
  static COptionMenu::Chooser hook;  // user-interface thread only
  return hook;
}

constexpr CCoord kRowHeight = 18;

// The popped-up list, on top of the frame's views: a click on an entry chooses it, any
// other click closes the list.
class MenuPopup : public CView {
 public:
  MenuPopup(COptionMenu& menu, const CRect& frameRect, const CPoint& at) : CView(frameRect), menu_(menu) {
    menu_.remember();
    CCoord width = 120;
    COffscreenContext measure(1, 1);
    measure.setFont(menu.getFont());
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
      width = std::max(width, measure.getStringWidth(menu.getEntry(i)->title.c_str()) + 30);
    const CCoord height = kRowHeight * menu.getNbEntries();
    CCoord x = std::min(at.x, frameRect.right - width), y = std::min(at.y, frameRect.bottom - height);
    list_ = CRect(std::max<CCoord>(0, x), std::max<CCoord>(0, y), std::max<CCoord>(0, x) + width,
                  std::max<CCoord>(0, y) + height);
  }
  ~MenuPopup() override { menu_.forget(); }

  void draw(CDrawContext* context) override {
    context->setFillColor(MakeCColor(40, 42, 48));
    context->setFrameColor(MakeCColor(90, 94, 104));
    context->drawRect(list_, CDrawContext::kDrawFilledAndStroked);
    context->setFont(menu_.getFont());
    for (int32_t i = 0; i < menu_.getNbEntries(); ++i) {
      const CMenuItem* item = menu_.getEntry(i);
      const CRect row(list_.left + 16, list_.top + i * kRowHeight, list_.right - 4, list_.top + (i + 1) * kRowHeight);
      if (item->separator) {
        context->setFrameColor(MakeCColor(90, 94, 104));
        context->drawLine(CPoint(list_.left + 4, row.top + kRowHeight / 2), CPoint(list_.right - 4, row.top + kRowHeight / 2));
        continue;
      }
      context->setFontColor(item->enabled ? MakeCColor(230, 232, 236) : MakeCColor(120, 124, 130));
      context->drawString(item->title.c_str(), row, false, kLeftText);
      if (item->checked || i == menu_.getCurrentIndex())
        context->drawString(item->checked ? "\xE2\x9C\x93" : "", CRect(list_.left, row.top, list_.left + 16, row.bottom));
    }
    setDirty(false);
  }

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override {
    int32_t chosen = -1;
    if (list_.pointInside(where)) {
      const int32_t row = (where.y - list_.top) / kRowHeight;
      const CMenuItem* item = menu_.getEntry(row);
      if (item && item->enabled && !item->separator && !item->submenu) chosen = row;
    }
    remember();
    if (CViewContainer* parent = getParentView()) parent->removeView(this, true);
    menu_.choose(chosen);
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }

 private:
  COptionMenu& menu_;
  CRect list_;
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
  setCounted(item->submenu, submenu);
  return item;
}

bool COptionMenu::removeEntry(int32_t index) {
  if (index < 0 || index >= getNbEntries()) return false;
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
  if (style_ & kCheckCurrent)
    for (int32_t i = 0; i < getNbEntries(); ++i) items_[static_cast<size_t>(i)].checked = i == index;
  setDirty();
  return true;
}

void COptionMenu::checkEntry(int32_t index, bool state) {
  if (CMenuItem* item = getEntry(index)) item->checked = state;
}

void COptionMenu::setEnabled(int32_t index, bool state) {
  if (CMenuItem* item = getEntry(index)) item->enabled = state;
}

void COptionMenu::choose(int32_t index) {
  open_ = false;
  lastMenu_ = this;
  invalid();
  if (index < 0 || index >= getNbEntries() || !items_[static_cast<size_t>(index)].enabled ||
      items_[static_cast<size_t>(index)].separator)
    return;
  beginEdit();
  setCurrent(index);
  notifyValueChanged();
  endEdit();
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const CButtonState& buttons) {
  const bool right = (buttons & kRButton) != 0;
  if (!(buttons & kLButton) && !(right && (style_ & kPopupOnRight))) return kMouseEventNotHandled;
  if (chooser()) {
    open_ = true;
    choose(chooser()(*this));
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  CFrame* frame = getFrame();
  if (!frame || items_.empty()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  CPoint at(size.left, size.bottom);
  localToFrame(at);
  (void)where;
  open_ = true;
  invalid();
  frame->addView(new MenuPopup(*this, frame->getViewSize(), at));
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::draw(CDrawContext* context) {
  if (open_ && pressed_) {
    pressed_->draw(context, size);
  } else if (!(style_ & kNoDrawStyleMenu)) {
    const CMenuItem* item = current_ >= 0 ? &items_[static_cast<size_t>(current_)] : nullptr;
    drawText(context, item ? item->title.c_str() : title_.c_str());
  } else if (CBitmap* bitmap = getBackground()) {
    bitmap->draw(context, size, getBackOffset());
  }
  setDirty(false);
}

bool COptionMenu::isTypeOf(const char* type) const {
  return type && (std::strcmp(type, "COptionMenu") == 0 || CParamDisplay::isTypeOf(type));
}

}  // namespace VSTGUI
