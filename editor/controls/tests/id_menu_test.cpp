// Id menus: ids kept in step with inserts, removals and separators, selection by id
// across submenus, the wheel-stepping menu and the redirect pad.
#include <gtest/gtest.h>

#include <vector>

#include "editor/controls/id_menu.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/tests/recording_listener.h"

using namespace VSTGUI;

namespace {

using Ids = std::vector<int32_t>;

// The chooser is shared by all menus. Clearing it in the destructor also covers an ASSERT that
// leaves the test early, so no later test inherits it.
struct ChooserScope {
  explicit ChooserScope(COptionMenu::Chooser c) { COptionMenu::setChooser(std::move(c)); }
  ~ChooserScope() { COptionMenu::setChooser(nullptr); }
};

TEST(IdMenu, idsFollowAddsInsertsRemovalsAndSeparators) {
  CFrame frame(CRect(0, 0, 200, 200), nullptr, nullptr);
  auto* menu = new CIdMenu(CRect(0, 0, 80, 20), nullptr, 7);
  frame.addView(menu);
  menu->addEntry("Add as New Favorite");
  menu->addEntry("Delete Favorite");
  // addEntry numbers these two from 1, while addEntryAutoId uses the count before adding. The
  // third entry therefore gets 2 again: ids need not be unique.
  EXPECT_EQ(menu->getIds(), (Ids{1, 2}));
  EXPECT_TRUE(menu->addEntryAutoId("Third"));
  EXPECT_EQ(menu->getIds(), (Ids{1, 2, 2}));  // the count before adding
  menu->addSeparator();
  // A separator takes a place in the id list too, which keeps ids and entries on the same index.
  EXPECT_EQ(menu->getLastId(3), CIdMenu::kSeparatorId);
  menu->insertSeparatorAt(1);
  // Inserting at 1 moves the later ids up by one, just as it moves the entries.
  EXPECT_EQ(menu->getIds(), (Ids{1, CIdMenu::kSeparatorId, 2, 2, CIdMenu::kSeparatorId}));
  EXPECT_TRUE(menu->getEntry(1)->separator);
  // Positions from callers are checked: nothing changes for one past the entries.
  EXPECT_FALSE(menu->removeEntry(5));
  EXPECT_FALSE(menu->removeEntry(-1));
  EXPECT_EQ(menu->getIds().size(), 5u);
  EXPECT_EQ(menu->getLastId(5), -1);
  // Without an argument the id belongs to the current entry; both a missing selection and a bad
  // index give -1.
  EXPECT_EQ(menu->getLastId(), -1);  // no current entry
  menu->removeAllEntry();
  EXPECT_TRUE(menu->getIds().empty());

  menu->addEntryWithId(5, "five");
  menu->addEntryWithId(6, "six");
  // The third argument is the position, so this entry goes in front of the other two, in the ids
  // as well as in the entries.
  menu->addEntryWithId(4, "four", 0);
  EXPECT_EQ(menu->getIds(), (Ids{4, 5, 6}));
  EXPECT_EQ(menu->getEntry(0)->title, "four");
  menu->addEntryWithId(7, "seven", 99);  // beyond the end: appended
  EXPECT_TRUE(menu->removeEntry(0));
  // Removing the first of 4, 5, 6, 7 has to drop its id as well, otherwise each later index would
  // read the id before it.
  EXPECT_EQ(menu->getIds(), (Ids{5, 6, 7}));
  EXPECT_EQ(menu->indexOfId(6), 1);
  EXPECT_EQ(menu->indexOfId(42), -1);
  // The range starts at index 1, and an end beyond the three entries is cut off there. Entry 0
  // lies before it and stays enabled.
  menu->setEntriesEnabled(1, 99, false);
  EXPECT_TRUE(menu->getEntry(0)->enabled);
  EXPECT_FALSE(menu->getEntry(2)->enabled);
}

TEST(IdMenu, popupChoiceReachesTheListenerAndReadsAsId) {
  CFrame frame(CRect(0, 0, 200, 200), nullptr, nullptr);
  RecordingListener listener;
  auto* menu = new CIdMenu(CRect(), &listener, 9);
  frame.addView(menu);
  menu->addEntryWithId(1, "Add as New Favorite");
  menu->addSeparator();
  menu->addEntryWithId(4, "Rename Favorite");
  // The answer is an index that counts the separator: 0 is the first entry, 1 the separator, 2 the
  // entry with id 4.
  ChooserScope choose([](COptionMenu&) { return 2; });
  // The menu's own rectangle is empty, so it is opened at a given point. The listener must still
  // be in place afterwards, and the choice makes one complete gesture.
  menu->popupAt(CPoint(50, 60));
  ASSERT_EQ(listener.values.size(), 1u);
  EXPECT_EQ(menu->getLastId(), 4);
  EXPECT_EQ(menu->getListener(), &listener);
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(listener.ends, 1);
}

TEST(IdMenu, selectByIdFindsEntriesInFollowingSubmenus) {
  CFrame frame(CRect(0, 0, 200, 200), nullptr, nullptr);
  auto* top = new CIdMenu(CRect(0, 0, 80, 20), nullptr, 1, nullptr, nullptr,
                          CIdMenu::kIdMenuHierarchical | CIdMenu::kIdCheckStyle);
  frame.addView(top);
  auto* sub = new CIdMenu(CRect(), nullptr, 1, nullptr, nullptr, CIdMenu::kIdMenuFollowsParent | CIdMenu::kIdCheckStyle);
  sub->addEntryWithId(10, "Ten");
  sub->addEntryWithId(11, "Eleven");
  top->addEntryWithId(1, "One");
  top->addSubMenuWithId(2, sub, "More");
  sub->forget();  // the item keeps it
  // The id is not in the top menu itself, so the search goes on into the submenu. Both levels are
  // then selected: index 1 in the submenu, and index 1 in the top menu for the entry that holds
  // it.
  const char* title = top->selectById(11);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "Eleven");
  EXPECT_EQ(sub->getCurrentIndex(), 1);
  EXPECT_EQ(top->getCurrentIndex(), 1);
  EXPECT_EQ(top->findSubMenu("More"), sub);
  // The entry "One" exists but opens no submenu, which gives null just like an unknown title.
  EXPECT_EQ(top->findSubMenu("One"), nullptr);
  EXPECT_EQ(top->selectById(99), nullptr);
  // A failed search leaves the earlier selection as it was.
  EXPECT_EQ(top->getCurrentIndex(), 1);
  top->setTagDeep(33);
  EXPECT_EQ(sub->getTag(), 33);
}

TEST(IdMenu, submenuChoiceChecksItsParentEntry) {
  CFrame frame(CRect(0, 0, 200, 200), nullptr, nullptr);
  RecordingListener listener;
  const int32_t checks = CIdMenu::kIdCheckStyle | CIdMenu::kIdCheckOnSelect;
  auto* top = new CIdMenu(CRect(0, 0, 80, 20), &listener, 1, nullptr, nullptr, checks);
  frame.addView(top);
  // The submenu reports to the top menu, which passes the choice on to the real listener. It is
  // linked to its parent explicitly and is not added to the frame.
  auto* sub = new CIdMenu(CRect(), top, 1, nullptr, nullptr, checks);
  sub->setParentMenu(top);
  top->addEntryWithId(1, "Plain");
  top->addSubMenuWithId(2, sub, "Group");
  sub->forget();
  sub->addEntryWithId(20, "A");
  sub->addEntryWithId(21, "B");
  // Checked beforehand so the test can see this mark being removed when the choice falls in the
  // other branch.
  top->getEntry(0)->checked = true;
  ChooserScope choose([](COptionMenu&) { return 1; });
  CPoint p(5, 5);
  sub->onMouseDown(p, kLButton);
  EXPECT_TRUE(sub->getEntry(1)->checked);
  EXPECT_FALSE(sub->getEntry(0)->checked);
  EXPECT_TRUE(top->getEntry(1)->checked);
  EXPECT_FALSE(top->getEntry(0)->checked);
  // The title comes from the chosen leaf, not from the "Group" entry that leads to it.
  EXPECT_STREQ(top->getDisplayTitle(), "B");
  EXPECT_EQ(listener.values.size(), 1u);  // reported once, to the top menu's listener
  // The result is the menu that holds the checked entry, not the entry itself.
  EXPECT_EQ(top->findCheckedLeaf(), sub);
}

TEST(ScrollMenu, wheelStepsOverUnusableEntriesAndAlwaysNotifies) {
  CFrame frame(CRect(0, 0, 200, 200), nullptr, nullptr);
  RecordingListener listener;
  auto* menu = new CScrollMenu(CRect(0, 0, 80, 20), &listener, 3);
  frame.addView(menu);
  menu->addEntry("a");
  menu->addSeparator();
  menu->addEntry("c");
  // With the separator at 1 and this entry disabled, index 3 is the next usable one after 0.
  menu->setEnabled(2, false);
  menu->addEntry("d");
  menu->setCurrent(0);
  const CPoint at(5, 5);
  EXPECT_TRUE(menu->onWheel(at, kMouseWheelAxisY, -1.0f, 0));
  EXPECT_EQ(menu->getCurrentIndex(), 3);
  // The index cannot go further, but the listener is still told, which makes two values for two
  // wheel steps.
  EXPECT_TRUE(menu->onWheel(at, kMouseWheelAxisY, -1.0f, 0));  // already last
  EXPECT_EQ(menu->getCurrentIndex(), 3);
  EXPECT_EQ(listener.values.size(), 2u);
  EXPECT_FALSE(menu->onWheel(at, kMouseWheelAxisX, -1.0f, 0));
  // The horizontal axis is refused without kWheelExtra and accepted with it. A positive distance
  // steps back, again over both unusable entries, to index 0.
  EXPECT_TRUE(menu->onWheel(at, kMouseWheelAxisX, 1.0f, kWheelExtra));
  EXPECT_EQ(menu->getCurrentIndex(), 0);
}

TEST(RedirectPad, passesClicksToItsMenuOnly) {
  CFrame frame(CRect(0, 0, 200, 200), nullptr, nullptr);
  RecordingListener listener;
  auto* menu = new CIdMenu(CRect(10, 10, 90, 30), &listener, 3);
  frame.addView(menu);
  menu->addEntryWithId(8, "eight");
  menu->setTooltipText("Pick");
  CRedirectPad* pad = menu->createRedirectPad();
  // The pad joins the menu's right edge at 90 and is 20 wide, equal to the menu's height. The
  // caller still has to add it to the frame.
  EXPECT_EQ(pad->getViewSize(), CRect(90, 10, 110, 30));
  EXPECT_STREQ(pad->getTooltipText(), "Pick");
  EXPECT_TRUE(pad->getTransparency());
  frame.addView(pad);
  ChooserScope choose([](COptionMenu&) { return 0; });
  // This point is outside the menu and inside the pad, so the choice can reach the menu only
  // through the pad.
  CPoint p(95, 15);
  frame.onMouseDown(p, kLButton);
  EXPECT_EQ(menu->getLastId(), 8);
  // A pad without a target has to let the click pass rather than claim it.
  pad->setTarget(nullptr);
  EXPECT_EQ(pad->onMouseDown(p, kLButton), kMouseEventNotHandled);
}

TEST(IdMenu, noDrawStyleLeavesTheAreaUntouched) {
  CFrame frame(CRect(0, 0, 100, 40), nullptr, nullptr);
  // The red part of 10 differs clearly from the menus' 200, so one colour byte is enough to tell
  // which was drawn.
  frame.setBackgroundColor(CColor{10, 20, 30, 255});
  auto* shown = new CIdMenu(CRect(0, 0, 50, 20), nullptr, 1);
  auto* hidden = new CIdMenu(CRect(50, 0, 100, 20), nullptr, 2, nullptr, nullptr, CIdMenu::kIdNoDrawStyle);
  for (CIdMenu* m : {shown, hidden}) {
    m->setBackColor(CColor{200, 0, 0, 255});
    m->addEntry("x");
    frame.addView(m);
  }
  frame.redraw(true);
  uint8_t p[4];
  frame.getBackBuffer().getStoredPixel(2, 2, p);
  // Index 2 is the red byte, as pixels are stored blue first. The second sample lies in the menu
  // with the no-draw style and has to show the frame's background.
  EXPECT_EQ(p[2], 200);
  frame.getBackBuffer().getStoredPixel(52, 2, p);
  EXPECT_EQ(p[2], 10);
}

}  // namespace
