// The effect slot list: add, remove, bypass, show and rename through the handler, the
// add and remove buttons following the slots, and the drag that animates the other
// slots and reorders the chain.
#include <cstring>

#include "platform/vstgui/tests/recording_listener.h"
#include "standalone/strip/tests/strip_fixture.h"

using namespace VSTGUI;

namespace {

// Helpers for a list whose slots lie 50 pixels apart, the first at (49, 96). Positions are read
// from the views at the time of the call, so during an animation they give a point on the way.
class SlotsTest : public StripTest {
 protected:
  void addSlots(int n) {
    // Adds from index 0, so this is meant for an empty strip; clearing the calls leaves only what
    // the test itself causes.
    for (int i = 0; i < n; ++i) strip->addSlot(i);
    handler.calls.clear();
  }
  std::string label(int i) const { return strip->getSlotView(i)->getLabel()->getText(); }
  CCoord top(int i) const { return strip->getSlotView(i)->getViewSize().top; }
  // A point on slot i's name area, its grip, in frame coordinates.
  CPoint nameOf(int i) const { return CPoint(49 + 100, top(i) + 20); }
  CPoint gripOf(int i) const { return CPoint(49 + 10, top(i) + 20); }
};

TEST_F(SlotsTest, addButtonAsksForTheNextSlotAndMovesDown) {
  EXPECT_EQ(strip->getAddButton()->getViewSize(), CRect(49, 96, 296, 139));
  EXPECT_EQ(strip->getAddButton()->getMouseableArea(), CRect(53, 101, 291, 134));
  clickView(strip->getAddButton());
  // The click only asks. No slot appears until the test calls addSlot below.
  EXPECT_EQ(handler.calls, std::vector<std::string>{"add 0"}) << "on release only, once";
  for (int i = 0; i < 5; ++i) {
    strip->addSlot(i);
    EXPECT_TRUE(strip->getSlotView(i)->isVisible());
    EXPECT_TRUE(strip->getBinButton(i)->isVisible());
    // After the fifth slot there is no next place to check; the button is hidden instead.
    if (i < 4) {
      EXPECT_EQ(strip->getAddButton()->getViewSize().top, 96 + 50 * (i + 1));
      EXPECT_EQ(strip->getAddButton()->getMouseableArea().top, 101 + 50 * (i + 1));
    }
  }
  EXPECT_FALSE(strip->getAddButton()->isVisible()) << "hidden at five effects";
  handler.calls.clear();
  // A stray release with five effects asks for nothing.
  strip->getAddButton()->setValue(0.0f);
  // A hidden button gets no clicks, so the release is sent by hand to reach the limit in the strip
  // itself.
  strip->getAddButton()->notifyValueChanged();
  EXPECT_TRUE(handler.calls.empty());
}

TEST_F(SlotsTest, unnamedSlotsAreLabelledByPositionInItalics) {
  addSlots(2);
  EXPECT_EQ(label(0), "Effect 1");
  EXPECT_EQ(label(1), "Effect 2");
  EXPECT_EQ(strip->getSlotView(1)->getLabel()->getTxtFace(), kItalicFace);
  // The label shown for an unnamed slot is not its name: the name stays empty.
  EXPECT_STREQ(strip->getSlotPresetName(1), "");
  strip->setSlotPresetName(1, "Warm Bus");
  EXPECT_EQ(label(1), "Warm Bus");
  EXPECT_STREQ(strip->getSlotPresetName(1), "Warm Bus");
  EXPECT_EQ(strip->getSlotView(1)->getLabel()->getTxtFace(), kNormalFace);
  EXPECT_STREQ(strip->getSlotView(1)->getNameArea()->getTooltipText(), "Warm Bus");
  // An empty name undoes everything the name set: the numbered label, the italic face and the
  // missing tooltip come back.
  strip->setSlotPresetName(1, "");
  EXPECT_EQ(label(1), "Effect 2");
  EXPECT_EQ(strip->getSlotView(1)->getLabel()->getTxtFace(), kItalicFace);
  EXPECT_EQ(strip->getSlotView(1)->getNameArea()->getTooltipText(), nullptr);
  EXPECT_STREQ(strip->getSlotPresetName(1), "");
}

TEST_F(SlotsTest, removeButtonsAskAndRemovalMovesLaterSlotsUp) {
  addSlots(3);
  strip->setSlotPresetName(2, "Third");
  strip->setSlotBypass(2, true);
  clickView(strip->getBinButton(1));
  EXPECT_EQ(handler.calls, std::vector<std::string>{"remove 1"});
  // Plays the host's answer to the request. Slot 2 moves to place 1 and has to take its name and
  // its bypassed state along, while the last display is hidden.
  strip->removeSlot(1);
  EXPECT_EQ(label(1), "Third");
  EXPECT_FALSE(strip->getSlotView(1)->isOn());
  EXPECT_EQ(strip->getSlotView(1)->getLabel()->getFontColor(), (CColor{33, 22, 0, 255}));
  EXPECT_FALSE(strip->getSlotView(2)->isVisible());
  EXPECT_FALSE(strip->getBinButton(2)->isVisible());
  EXPECT_TRUE(strip->getBinButton(1)->isVisible());
  // Two effects remain: 96 + 2 * 50 = 196.
  EXPECT_EQ(strip->getAddButton()->getViewSize().top, 196);
  EXPECT_TRUE(strip->getAddButton()->isVisible());
  EXPECT_EQ(strip->getEffectCount(), 2);
}

TEST_F(SlotsTest, switchBypassesAndTheFrameSetsTheLook) {
  addSlots(2);
  VelmorSlotView* slot = strip->getSlotView(1);
  // The switch takes clicks where its picture is opaque: its centre.
  const CRect b = slot->getOnOffButton()->getViewSize();
  CPoint p((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  // The switch's rectangle is relative to its slot, so the slot's corner is added first. Both
  // calls change `p` in place, which leaves it in frame coordinates for the clicks.
  slot->localToFrame(p.offset(slot->getViewSize().left, slot->getViewSize().top));
  click(p.x, p.y);
  EXPECT_EQ(handler.calls, std::vector<std::string>{"bypass 1 on"});
  click(p.x, p.y);
  EXPECT_EQ(handler.calls.back(), "bypass 1 off");
  handler.calls.clear();
  strip->setSlotBypass(0, true);
  EXPECT_FALSE(strip->getSlotView(0)->isOn());
  // The first argument tells an active slot from a bypassed one. The second picks the look: 0 at
  // rest, 1 over the grip, 2 over the name, 3 pressed on the name, 4 dragged.
  EXPECT_EQ(strip->getSlotView(0)->getBackground(), strip->displayBitmap(false, 0));
  strip->setSlotBypass(0, false);
  EXPECT_EQ(strip->getSlotView(0)->getBackground(), strip->displayBitmap(true, 0));
  EXPECT_TRUE(handler.calls.empty());
}

TEST_F(SlotsTest, clickOnTheNameShowsTheEffect) {
  addSlots(2);
  const CPoint p = nameOf(1);
  press(p.x, p.y);
  EXPECT_EQ(strip->getSlotView(1)->getBackground(), strip->displayBitmap(true, 3)) << "the clicked look";
  release(p.x, p.y);
  // The press changes only the look; the request goes out on release, since a press may still turn
  // into a drag.
  EXPECT_EQ(handler.calls, std::vector<std::string>{"show 1"});
  // The hold timer firing after the release does nothing.
  advance(800);
  EXPECT_FALSE(strip->getSlotView(1)->isDragging());
}

TEST_F(SlotsTest, hoverLooks) {
  addSlots(1);
  move(nameOf(0).x, nameOf(0).y);
  EXPECT_EQ(strip->getSlotView(0)->getBackground(), strip->displayBitmap(true, 2));
  move(gripOf(0).x, gripOf(0).y);
  EXPECT_EQ(strip->getSlotView(0)->getBackground(), strip->displayBitmap(true, 1));
  // A point outside the slot, so leaving it has to restore the resting look.
  move(10, 10);
  EXPECT_EQ(strip->getSlotView(0)->getBackground(), strip->displayBitmap(true, 0));
}

TEST_F(SlotsTest, draggingAnimatesTheOthersAndTheDropMoves) {
  addSlots(3);
  VelmorSlotView* first = strip->getSlotView(0);
  VelmorSlotView* second = strip->getSlotView(1);
  const CPoint g = gripOf(0);
  press(g.x, g.y);
  EXPECT_TRUE(first->isDragging()) << "a press on the grip drags at once";
  EXPECT_EQ(first->getBackground(), strip->displayBitmap(true, 4));
  // 60 pixels down (after the 2-pixel lift): one row.
  move(g.x, g.y + 62, kLButton);
  // The drag offset is 62 - 2 = 60, so the dragged slot follows the mouse freely while the others
  // move by whole rows.
  EXPECT_EQ(top(0), 96 + 60);
  EXPECT_EQ(strip->getSlotTargetTop(1), 96);
  EXPECT_EQ(strip->getSlotTargetTop(2), -1) << "slot 2 stays where it is";
  // The last child is drawn on top; without the raise the slot would slide beneath its neighbours.
  EXPECT_EQ(frame->getView(frame->getNbViews() - 1), first) << "the dragged slot is in front";
  // The animation runs 190 ms with a cube-law start.
  advance(0);
  advance(95);
  // Halfway in time is 0.5 cubed = 0.125 of the way: 50 * 0.125 = 6.25 pixels. The tolerance
  // allows for whole-pixel positions.
  EXPECT_NEAR(second->getViewSize().top, 146 - 50 * 0.125, 1.0);
  // 195 ms in all, past the end at 190.
  advance(100);
  EXPECT_EQ(second->getViewSize().top, 96);
  EXPECT_EQ(second->getMouseableArea().top, 96);
  EXPECT_EQ(strip->getSlotTargetTop(1), -1) << "the end of the animation clears the target";
  release(g.x, g.y + 62);
  EXPECT_EQ(handler.calls, std::vector<std::string>{"move 0 1"});
  // The drop reorders the displays themselves, so the pointers taken before the drag are now found
  // under each other's index.
  EXPECT_EQ(strip->getSlotView(0), second);
  EXPECT_EQ(strip->getSlotView(1), first);
  EXPECT_EQ(first->getViewSize(), CRect(49, 146, 300, 193));
  // Unnamed labels go by position, so they are numbered afresh and do not travel with their slots.
  EXPECT_EQ(label(0), "Effect 1");
  EXPECT_EQ(label(1), "Effect 2");
  // The tag is kOnOffTag plus the index, here 1. Left unchanged, the switch would bypass the
  // effect at the old place.
  EXPECT_EQ(first->getOnOffButton()->getTag(), 7) << "the moved slot's switch reports its new place";
  EXPECT_FALSE(first->isDragging());
}

TEST_F(SlotsTest, anAnimationAlreadyHeadingForTheRowIsLeftRunning) {
  addSlots(3);
  const CPoint g = gripOf(0);
  press(g.x, g.y);
  move(g.x, g.y + 62, kLButton);
  advance(0);
  // 50 of the 190 ms, so slot 1 is still on its way when the mouse moves again.
  advance(50);
  Animation::Animator* animator = frame->getAnimator();
  ASSERT_TRUE(animator->hasAnimation(strip->getSlotView(1), VelmorSlotView::kMoveAnimation));
  const CCoord midway = top(1);
  move(g.x, g.y + 66, kLButton);  // still one row
  EXPECT_TRUE(animator->hasAnimation(strip->getSlotView(1), VelmorSlotView::kMoveAnimation));
  // The clock has not moved, so any change of position would come from the move being restarted or
  // cut short.
  EXPECT_EQ(top(1), midway);
  // Back up: slot 1 heads home again, the running move is cancelled.
  move(g.x, g.y + 2, kLButton);
  EXPECT_EQ(strip->getSlotTargetTop(1), 146);
  advance(0);
  advance(200);
  EXPECT_EQ(top(1), 146);
  release(g.x, g.y + 2);
  EXPECT_EQ(handler.calls.back(), "move 0 0") << "a drop on its own place still reports";
}

TEST_F(SlotsTest, dragStaysInsideTheList) {
  addSlots(2);
  const CPoint g = gripOf(1);
  press(g.x, g.y);
  // Far beyond the list, so only the limits decide. With two slots the bottom stops at 195; the
  // right edge may pass its resting 300 by 3 pixels, and on the way back the slot may go 6 above
  // 96 and 5 left of 49.
  move(g.x + 400, g.y + 400, kLButton);
  EXPECT_EQ(strip->getSlotView(1)->getViewSize().bottom, 95 + 50 * 2);
  EXPECT_EQ(strip->getSlotView(1)->getViewSize().right, 303);
  move(g.x - 400, g.y - 400, kLButton);
  EXPECT_EQ(strip->getSlotView(1)->getViewSize().top, 90);
  EXPECT_EQ(strip->getSlotView(1)->getViewSize().left, 44);
  release(g.x - 400, g.y - 400);
  EXPECT_EQ(handler.calls.back(), "move 1 0");
}

TEST_F(SlotsTest, aPressOnTheNameDragsAfterHoldOrAMove) {
  addSlots(3);
  CPoint p = nameOf(2);
  press(p.x, p.y);
  EXPECT_FALSE(strip->getSlotView(2)->isDragging());
  move(p.x + 3, p.y + 5, kLButton);
  EXPECT_FALSE(strip->getSlotView(2)->isDragging()) << "5 pixels are not yet a drag";
  // Six pixels down start the drag at once, with no time passing.
  move(p.x, p.y + 6, kLButton);
  EXPECT_TRUE(strip->getSlotView(2)->isDragging());
  // No move comes before this release, so the drop has to take its place from the release point:
  // 100 pixels up are two rows of 50.
  release(p.x, p.y - 100);  // two rows up
  EXPECT_EQ(handler.calls, std::vector<std::string>{"move 2 0"});
  handler.calls.clear();
  advance(0);
  // Longer than the 190 ms slide. nameOf(1) below reads the slot's current position, which has to
  // be its resting one.
  advance(300);  // the others finish sliding down
  // Held still for 750 ms: the drag starts without a move.
  p = nameOf(1);
  press(p.x, p.y);
  // Lets the hold timer run at the time of the press; 749 ms later it is one short.
  advance(0);
  advance(749);
  EXPECT_FALSE(strip->getSlotView(1)->isDragging());
  advance(1);
  EXPECT_TRUE(strip->getSlotView(1)->isDragging());
  EXPECT_EQ(top(1), 146 - 2) << "lifted by the 2-pixel offset";
  release(p.x, p.y);
  EXPECT_EQ(handler.calls, std::vector<std::string>{"move 1 1"});
}

TEST_F(SlotsTest, namedSlotShowsItsTooltipAfterASecond) {
  addSlots(1);
  strip->setSlotPresetName(0, "Long Preset Name");
  const CPoint p = nameOf(0);
  move(p.x, p.y);
  advance(0);
  // One millisecond short of a second; the next step passes it.
  advance(999);
  EXPECT_EQ(strip->getTooltipSupport()->getShownLabel(), nullptr);
  advance(2);
  ASSERT_NE(strip->getTooltipSupport()->getShownLabel(), nullptr);
  EXPECT_STREQ(static_cast<CTextLabel*>(strip->getTooltipSupport()->getShownLabel())->getText(), "Long Preset Name");
  press(p.x, p.y);
  EXPECT_EQ(strip->getTooltipSupport()->getShownLabel(), nullptr) << "a press takes it down";
  release(p.x, p.y);
}

// A slot display needs only its listener: a list of its own (here a recording one) gets
// the click on the name, the drag and the drop with the slot's index, and the switch
// reports to the control listener with the display's tag.
TEST(SlotView, reportsToTheListenerItIsGiven) {
  struct Listener : VelmorSlotViewListener {
    std::vector<std::string> calls;
    // No pictures are supplied, so the display has to work with null bitmaps.
    CBitmap* displayBitmap(bool, int) const override { return nullptr; }
    CBitmap* getSlotOnOffBitmap() const override { return nullptr; }
    void dragSlot(int32_t i, const CPoint& d) override { calls.push_back(say("drag", i, d)); }
    void dropSlot(int32_t i, const CPoint& d) override { calls.push_back(say("drop", i, d)); }
    void showSlotEffect(int32_t i) override { calls.push_back("show " + std::to_string(i)); }
    static std::string say(const char* what, int32_t i, const CPoint& d) {
      return std::string(what) + " " + std::to_string(i) + " " + std::to_string(static_cast<int>(d.x)) + "," +
             std::to_string(static_cast<int>(d.y));
    }
  } listener;
  RecordingListener switches;
  // Declared after both listeners and so destroyed before them; the slot, handed to the frame,
  // does not outlive the objects it reports to.
  CFrame frame(CRect(0, 0, 406, 351), nullptr, nullptr);
  auto* slot = new VelmorSlotView(&listener, &switches, CRect(49, 146, 300, 193), 1);
  frame.addView(slot);
  EXPECT_EQ(slot->getOnOffButton()->getTag(), VelmorSlotView::kOnOffTag + 1);
  CPoint name(149, 166), up(149, 166);
  frame.onMouseDown(name, kLButton);
  frame.onMouseUp(up, kLButton);
  EXPECT_EQ(listener.calls, std::vector<std::string>{"show 1"});
  listener.calls.clear();
  // The frame holds a single slot, so the 3 in the reports can only come from the index set here,
  // not from a position.
  slot->setIndex(3);
  CPoint grip(59, 166), below(59, 196);
  frame.onMouseDown(grip, kLButton);
  frame.onMouseMoved(below, kLButton);
  frame.onMouseUp(below, kLButton);
  // The press on the grip already reports a drag at the lift offset of -2,-2. Moving from 166 to
  // 196 adds 30, giving 28, and the drop repeats the last offset.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"drag 3 -2,-2", "drag 3 -2,28", "drop 3 -2,28"}));
  slot->getOnOffButton()->setValue(0.0f);
  slot->getOnOffButton()->notifyValueChanged();
  // The switch goes to the control listener; the slot listener has no part in it.
  EXPECT_EQ(switches.values, std::vector<float>{0.0f});
}

}  // namespace
