#pragma once
// Option menus: entries with separators, submenus, check marks and enable states, a
// current index and a title. A left press (or a right press when the style allows it)
// begins an edit and pops the menu up inside the frame; a row with a submenu opens it on
// hover or click, and the choice ends the edit. Tests choose through setChooser.

#include <functional>
#include <string>
#include <vector>

#include "platform/vstgui/param_display.h"

namespace VSTGUI {

class COptionMenu;

struct CMenuItem {
  std::string title;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  COptionMenu* submenu = nullptr;  // counted
  int32_t tag = -1;
};

class COptionMenu : public CParamDisplay {
 public:
  // Style bits of the menu beside the display bits: an entry's own check mark always
  // shows, and with kMenuCheckStyle alone (not kMultipleCheckStyle) the current entry's too;
  // kMenuNoTextStyle draws the background without the title, kMenuNoDrawStyle draws
  // nothing but the pressed picture while the menu is open.
  enum : int32_t {
    kMenuCheckOnSelect = 0x1,
    kMenuCheckStyle = 0x400,
    kMultipleCheckStyle = kMenuCheckStyle | kMenuCheckOnSelect,
    kMenuNoTextStyle = 0x800,
    kMenuNoDrawStyle = 0x1000,
    kPopupOnRight = 1 << 20,
    kUserStyle1 = 0x10000000,
    kUserStyle2 = 0x20000000,
    kUserStyle3 = 0x40000000,
  };

  COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
              CBitmap* pressed = nullptr, int32_t style = 0);
  ~COptionMenu() override;

  CMenuItem* addEntry(const char* title, int32_t index = -1, bool enabled = true);
  CMenuItem* addSeparator(int32_t index = -1);
  CMenuItem* addSubmenu(COptionMenu* submenu, const char* title);
  bool removeEntry(int32_t index);
  void removeAllEntry();
  int32_t getNbEntries() const { return static_cast<int32_t>(items_.size()); }
  CMenuItem* getEntry(int32_t index);
  bool setCurrent(int32_t index, bool countSeparator = true);
  int32_t getCurrentIndex() const { return current_; }
  // Moves the current index without checks or notification (-1: none).
  void setCurrentIndexSilently(int32_t index) { current_ = index >= -1 && index < getNbEntries() ? index : current_; }
  void checkEntry(int32_t index, bool state);
  void setEnabled(int32_t index, bool state);
  void setTitle(const char* title) { title_ = title ? title : ""; }
  const std::string& getTitle() const { return title_; }
  // The submenu chosen in the last popup (this menu when an own entry was chosen).
  COptionMenu* getLastChosenMenu() const { return lastMenu_; }

  // Popup: the chooser answers the chosen index (or -1); without one the menu shows
  // inside the frame and the choice comes from a click.
  using Chooser = std::function<int32_t(COptionMenu& menu)>;
  static void setChooser(Chooser chooser);
  // Applies a choice (-1: none): current index, listener, end of the edit and the popup.
  void choose(int32_t index);
  // A choice made in the submenu `in` (this menu or one below it) ends this menu's popup.
  void chooseIn(COptionMenu* in, int32_t index);
  bool isOpen() const { return open_; }
  // Whether the popup shows a check mark by the entry.
  bool showsCheck(int32_t index) const;

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  void draw(CDrawContext* context) override;
  bool isTypeOf(const char* type) const override;
  bool wantsFocus() const override { return false; }

 private:
  std::vector<CMenuItem> items_;
  int32_t current_ = -1;
  std::string title_;
  CBitmap* pressed_ = nullptr;
  COptionMenu* lastMenu_ = nullptr;
  bool open_ = false;
};

}  // namespace VSTGUI
