#pragma once
// Option menus whose entries carry caller-chosen ids, so that a user of the menu reacts
// to "the entry with id 3" however entries are inserted, removed or separated; with
// check marks across submenus and an optional display title. The scroll menu steps with
// the mouse wheel; the redirect pad passes clicks on to a menu.

#include <vector>

#include "platform/vstgui/option_menu.h"

namespace VSTGUI {

class CRedirectPad;

class CIdMenu : public COptionMenu, public CControlListener {
 public:
  // Style bits read by the id menu.
  enum : int32_t {
    kIdCheckOnSelect = 0x00000001,
    kIdCheckStyle = 0x00000400,
    kIdNoTextStyle = 0x00000800,
    kIdNoDrawStyle = 0x00001000,
    kIdMenuRadioGroups = 0x10000000,
    kIdMenuFollowsParent = 0x20000000,
    kIdMenuHierarchical = 0x40000000,
  };
  static constexpr int32_t kSeparatorId = -99999;

  CIdMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
          CBitmap* backgroundClicked = nullptr, int32_t style = 0);

  void draw(CDrawContext* context) override;
  void beginEdit() override;
  void endEdit() override;
  CControlListener* getListener() const { return outerListener_; }

  // The new entry's id is the entry count after adding.
  CMenuItem* addEntry(const char* title, int32_t index = -1, int32_t flags = 0);
  CMenuItem* addSeparator();
  bool removeEntry(int32_t index);
  bool removeAllEntry();

  virtual bool addEntryAutoId(const char* title, int32_t index = -1);
  // An id below -99 becomes the entry count before adding.
  virtual bool addSubMenu(COptionMenu* submenu, const char* title, int32_t id = -100);
  virtual CMenuItem* addEntryWithId(int32_t id, const char* title, int32_t index = -1);
  virtual CMenuItem* addSubMenuWithId(int32_t id, COptionMenu* submenu, const char* title);
  // A pad of the menu's height against its right edge that opens the menu; the caller's.
  virtual CRedirectPad* createRedirectPad();

  // The id at a position; a negative index asks for the current entry. -1 for none.
  int32_t getLastId(int32_t index = -1) const;
  CMenuItem* insertSeparatorAt(int32_t index);
  // Makes the entry with the id current (searching submenus with kIdMenuHierarchical);
  // answers its title, or null for an unknown id (nothing changes then).
  const char* selectById(int32_t id);
  void selectSubMenuEntry(COptionMenu* submenu);
  void checkSubMenuEntry(COptionMenu* submenu, bool state);
  void setEntriesEnabled(int32_t from, int32_t to, bool state);
  COptionMenu* findSubMenu(const char* title);
  int32_t indexOfId(int32_t id) const;
  CIdMenu* findCheckedLeaf();
  void setTagDeep(int32_t tag);
  // Opens the menu at a point in frame coordinates.
  void popupAt(const CPoint& where);

  void setParentMenu(CIdMenu* parent) { parentMenu_ = parent; }
  CIdMenu* getParentMenu() const { return parentMenu_; }
  void setDisplayTitle(const char* title) { displayTitle_ = title; }
  const char* getDisplayTitle() const { return displayTitle_; }
  const std::vector<int32_t>& getIds() const { return ids_; }

  void valueChanged(CControl* control) override;

 private:
  void insertId(int32_t position, int32_t id);
  void storeId(int32_t index, int32_t id);
  static void propagateSelection(CIdMenu* menu);
  static void updateChecks(CIdMenu* menu, int32_t index);
  int32_t positionOfSubmenu(const COptionMenu* submenu, int32_t from, int32_t to);

  std::vector<int32_t> ids_;
  CControlListener* outerListener_;
  CIdMenu* parentMenu_ = nullptr;
  const char* displayTitle_ = nullptr;
  CBitmap* backgroundClicked_;
};

// An id menu that steps to the next usable entry with the mouse wheel.
class CScrollMenu : public CIdMenu {
 public:
  using CIdMenu::CIdMenu;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
};

// An invisible control that hands its clicks to a menu.
class CRedirectPad : public CControl {
 public:
  CRedirectPad(const CRect& size, CIdMenu* target);
  CRedirectPad* newCopy() const override { return new CRedirectPad(*this); }
  void draw(CDrawContext*) override { setDirty(false); }
  bool isDirty() const override { return false; }
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  bool isTypeOf(const char* type) const override;
  CIdMenu* getTarget() const { return target_; }
  void setTarget(CIdMenu* target) { target_ = target; }

 private:
  CIdMenu* target_;
};

}  // namespace VSTGUI
