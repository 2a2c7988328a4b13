// The rack of the product frame on the real toolkit, engine and test plug-in: adding,
// removing, moving and bypassing effects keep the frame's slots, the engine's slots and
// the Window menu in step; titles, the cascade, the plug-in's messages and the frame's
// share of a sample-rate change.

#include <wx/app.h>
#include <wx/menu.h>

#include <algorithm>
#include <thread>

#include "standalone/app/tests/rack_fixture.h"
#include "standalone/app/velmor_window.h"
#include "standalone/engine/host_globals.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/host/window_placement.h"
#include "standalone/strip/channel_strip_editor.h"

using apptest::RackTest;
using velmor::RackSlot;
using velmor::VelmorFrame;

namespace {

// The Window menu's labels after "Effect &Rack".
std::vector<std::string> effectItems(wxMenu* menu) {
  std::vector<std::string> labels;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    // The rack's own entry is there whatever the number of effects, so it is left out of the
    // comparison.
    if (item->GetId() == velmor::kMenuRack) continue;
    labels.push_back(item->GetItemLabel().utf8_string() + " #" + std::to_string(item->GetId()));
  }
  return labels;
}

std::vector<std::string> expectedItems(int count) {
  std::vector<std::string> labels;
  for (int i = 0; i < count; ++i) {
    // The identifier is joined to the label so that one string comparison covers both. For i = 1
    // the result is "Effect &2", a tab, "Ctrl+2 #41": label, shortcut and identifier all follow
    // the position, not the instance.
    labels.push_back("Effect &" + std::to_string(i + 1) + "\tCtrl+" + std::to_string(i + 1) + " #" +
                     std::to_string(40 + i));
  }
  return labels;
}

class Rack : public RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the frame
    // would be started with no toolkit and no engine.
    if (IsSkipped()) return;
    recordPlugFolder(loggingPlugFolder());
    ASSERT_TRUE(startFrame()) << "no frame";
  }
  // The frame's chain and the engine's chain, instance by instance.
  void expectInStep(const std::vector<RackSlot*>& order) {
    // The sizes must agree before the slots are compared. On failure this leaves the helper, not
    // the calling test.
    ASSERT_EQ(frame->getSlotCount(), static_cast<int>(order.size()));
    // The loop runs over all engine slots, beyond the end of the chain too, so that an instance
    // left behind by a removal or a move is found.
    for (int i = 0; i < tarnhost::kSlots; ++i) {
      PlugSlot* s = engine->getSlot(i);
      if (i < static_cast<int>(order.size())) {
        // Every effect comes from the same library, so the slots are compared by pointer; names or
        // paths could not tell two of them apart.
        EXPECT_EQ(frame->getSlot(i), order[static_cast<size_t>(i)]) << "frame slot " << i;
        ASSERT_NE(s, nullptr) << "engine slot " << i;
        EXPECT_EQ(s->getEffect(), order[static_cast<size_t>(i)]->effect) << "engine slot " << i;
      } else {
        EXPECT_EQ(frame->getSlot(i), nullptr) << "frame slot " << i;
        // An emptied engine slot may be null or may remain without an instance; both count as
        // empty.
        EXPECT_TRUE(!s || !s->getEffect()) << "engine slot " << i << " still holds an instance";
      }
    }
    EXPECT_EQ(effectItems(frame->getWindowMenu()), expectedItems(static_cast<int>(order.size())));
  }
  // The list is a snapshot of pointers. It does not follow later moves, which is what lets a test
  // rearrange it by hand and compare.
  std::vector<RackSlot*> current() {
    std::vector<RackSlot*> v;
    for (int i = 0; i < frame->getSlotCount(); ++i) v.push_back(frame->getSlot(i));
    return v;
  }
};

TEST_F(Rack, addRemoveAndMoveKeepTheFramesSlotsTheEnginesSlotsAndTheWindowMenuInStep) {
  ASSERT_EQ(frame->getSlotCount(), 1);
  // Here the expected order is read from the frame itself, so this call really tests the engine
  // and the menu against it. The frame's own order is tested further down, where the list is kept
  // by hand.
  expectInStep(current());
  EXPECT_TRUE(frame->getAddEffectItem()->IsEnabled());
  for (int n = 2; n <= 5; ++n) {
    // The count before the call is the index of the new last slot, so after the call the chain
    // holds n effects and the new one is at n - 1.
    frame->addEffect(frame->getSlotCount());
    expectInStep(current());
    EXPECT_EQ(frame->getSlot(n - 1)->window != nullptr, true) << "a new effect shows its window";
    EXPECT_TRUE(frame->getSlot(n - 1)->window->IsShown());
    // Adding stays possible up to four effects and is switched off at the fifth.
    EXPECT_EQ(frame->getAddEffectItem()->IsEnabled(), n < 5) << n << " effects";
  }
  EXPECT_EQ(frame->getChannelStripEditor()->getEffectCount(), 5);
  // A sixth is refused by the menu command and by the operation.
  wxCommandEvent add(wxEVT_MENU, velmor::kMenuAddEffect);
  frame->ProcessWindowEvent(add);
  // The direct call goes past the menu item's state, so the limit has to hold inside the operation
  // as well.
  frame->addEffect(5);
  ASSERT_EQ(frame->getSlotCount(), 5);

  std::vector<RackSlot*> order = current();
  // Moves both ways; the menu's items stay positional.
  frame->moveEffect(0, 3);
  // The second argument of moveEffect is the position after the move. Calling the effects A B C D
  // E, moving 0 to 3 gives B C D A E: the first four turn by one and E stays.
  std::rotate(order.begin(), order.begin() + 1, order.begin() + 4);
  expectInStep(order);
  frame->moveEffect(4, 1);
  // Moving 4 to 1 takes E out of B C D A E and puts it second, giving B E C D A; the three between
  // shift up by one.
  std::rotate(order.begin() + 1, order.begin() + 4, order.begin() + 5);
  expectInStep(order);
  // Moves outside the chain change nothing.
  frame->moveEffect(-1, 2);
  // One bad source below zero, one target just past the last index of 4, and one source beyond the
  // chain.
  frame->moveEffect(2, 5);
  frame->moveEffect(7, 0);
  expectInStep(order);

  // Removing closes the window (its place is kept in nothing now) and shifts the rest.
  frame->removeEffect(1);
  // The list is now B C D A, so the removal has to close the gap in the frame, the engine and the
  // menu alike.
  order.erase(order.begin() + 1);
  expectInStep(order);
  EXPECT_TRUE(frame->getAddEffectItem()->IsEnabled());
  EXPECT_EQ(frame->getChannelStripEditor()->getEffectCount(), 4);
  // With four effects left, index 4 is the first that does not exist.
  frame->removeEffect(4);  // no such slot
  expectInStep(order);
  while (frame->getSlotCount() > 0) {
    frame->removeEffect(0);
    // The removed slot's pointer is dropped from the list without being followed, as the slot may
    // be gone by now. The last round compares an empty chain.
    order.erase(order.begin());
    expectInStep(order);
  }
  // The menu command adds at the end again.
  frame->ProcessWindowEvent(add);
  EXPECT_EQ(frame->getSlotCount(), 1);
  expectInStep(current());
}

TEST_F(Rack, bypassReachesTheInstanceTheStripAndTheTitle) {
  frame->addEffect(1);
  hosttest::clearJournal(loggingPlugPath());
  frame->setBypass(1, true);
  EXPECT_TRUE(frame->getSlot(1)->bypassed);
  EXPECT_FALSE(frame->getSlot(0)->bypassed);
  auto lines = hosttest::journalLines(loggingPlugPath());
  // Both instances load the same library and share one journal, so this line shows that the call
  // was made, not which instance got it; the flags above tell the slots apart.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "44 0 1 0"), lines.end()) << hosttest::journalOf(loggingPlugPath());
  EXPECT_EQ(frame->getSlot(1)->window->GetTitle().utf8_string(), "Untitled - Velmor - [Effect 2]  (BYPASSED)");
  frame->setBypass(1, false);
  lines = hosttest::journalLines(loggingPlugPath());
  // The journal was not cleared in between, but the third number is 0 for off and 1 for on, so the
  // earlier line cannot be mistaken for this one.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "44 0 0 0"), lines.end());
  EXPECT_EQ(frame->getSlot(1)->window->GetTitle().utf8_string(), "Untitled - Velmor - [Effect 2] ");
  // The bypass travels with its effect.
  frame->setBypass(0, true);
  frame->moveEffect(0, 1);
  EXPECT_TRUE(frame->getSlot(1)->bypassed);
  // The number in the title is the position and changes with the move, while the bypass mark stays
  // with the effect: the former Effect 1 is now a bypassed Effect 2.
  EXPECT_EQ(frame->getSlot(1)->window->GetTitle().utf8_string(), "Untitled - Velmor - [Effect 2]  (BYPASSED)");
  EXPECT_EQ(frame->getSlot(0)->window->GetTitle().utf8_string(), "Untitled - Velmor - [Effect 1] ");
}

TEST_F(Rack, presetAndKnobMessagesOfThePlugInReachTheStripAndTheTitles) {
  frame->addEffect(1);
  AEffect* second = frame->getSlot(1)->effect;
  // The callback takes a pointer to writable memory, so the name is an array and not a literal.
  char name[] = "Warm Tape";
  tarnhost::HostCallback(second, audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC("pres"), name, 0.0f);
  // The call came from the user-interface thread, so the result is there at once, with no pumping.
  EXPECT_STREQ(frame->getStrip()->getSlotPresetName(1), "Warm Tape");
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Untitled - Velmor - Effect Rack");
  EXPECT_EQ(frame->getSlot(1)->window->GetTitle().utf8_string(), "Untitled - Velmor - [Effect 2] Warm Tape");
  EXPECT_EQ(frame->getSlot(0)->window->GetTitle().utf8_string(), "Untitled - Velmor - [Effect 1] ");

  // From the plug-in's own thread the message is handed to the user-interface thread.
  char other[] = "Clean Bus";
  std::thread([&] {
    // The user-interface thread is blocked in join meanwhile, so the callback has to return
    // without waiting for it; otherwise both would hang. The name appears once the events are
    // pumped.
    tarnhost::HostCallback(second, audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC("pres"), other, 0.0f);
  }).join();
  ASSERT_TRUE(pumpUntil([&] { return std::string(frame->getStrip()->getSlotPresetName(1)) == "Clean Bus"; }));
  EXPECT_EQ(frame->getSlot(1)->window->GetTitle().utf8_string(), "Untitled - Velmor - [Effect 2] Clean Bus");

  // Another vendor, or an instance in no slot, changes nothing.
  char stray[] = "Stray";
  tarnhost::HostCallback(second, audioMasterVendorSpecific, tarnFourCC("xxxx"), tarnFourCC("pres"), stray, 0.0f);
  // This instance is valid as an argument but belongs to no slot. The call before it had a known
  // instance and a foreign vendor code, so each test of the message is tried alone.
  AEffect outsider{};
  tarnhost::HostCallback(&outsider, audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC("pres"), stray, 0.0f);
  EXPECT_STREQ(frame->getStrip()->getSlotPresetName(0), "");
  EXPECT_STREQ(frame->getStrip()->getSlotPresetName(1), "Clean Bus");

  // 'knob': the editor's knob mode, rounded.
  for (const auto& [opt, mode] : {std::pair{0.2f, 0}, {1.4f, 1}, {1.6f, 2}, {2.0f, 2}}) {
    // The value goes to the nearest whole number, not down: 1.4 gives 1 but 1.6 gives 2.
    tarnhost::HostCallback(second, audioMasterVendorSpecific, tarnFourCC("harb"), tarnFourCC("knob"), nullptr, opt);
    EXPECT_EQ(frame->getChannelStripEditor()->getKnobMode(), mode) << opt;
  }
}

TEST_F(Rack, effectWindowsCascadeFromTheirStartAndRestartWhenOneWouldLeaveTheDisplay) {
  // The first window was placed at start-up.
  const host::Box area = host::getDisplayClientArea(frame);
  // The cascade starts at (460, 25). The first window used that place, so the next one is due a
  // step further, at (481, 49).
  EXPECT_EQ(frame->getNextWindowX(), 460 + 21);
  EXPECT_EQ(frame->getNextWindowY(), 25 + 24);
  // Later windows step by (21, 24) while they stay on the display, else start again.
  for (int n = 1; n < 5; ++n) {
    // These are read before adding, because addEffect uses the position and then advances it.
    const int x = frame->getNextWindowX(), y = frame->getNextWindowY();
    frame->addEffect(n);
    const wxPoint at = frame->getSlot(n)->window->GetPosition();
    const wxSize size = frame->getSlot(n)->window->GetSize();
    // The frame's position counts from the corner of the display area, so the area's origin is
    // added to get screen coordinates. The window's real size decides which branch applies, which
    // keeps the test independent of the display's size.
    const bool fits = area.x + x + size.x <= area.x + area.width && area.y + y + size.y <= area.y + area.height;
    if (fits) {
      EXPECT_EQ(at, wxPoint(area.x + x, area.y + y)) << n;
      EXPECT_EQ(frame->getNextWindowX(), x + 21);
    } else {
      // A window that would not fit takes the start position itself, so the next position is again
      // one step beyond the start.
      EXPECT_EQ(frame->getNextWindowX(), 460 + 21) << n << ": restarted";
      EXPECT_EQ(frame->getNextWindowY(), 25 + 24);
    }
  }
}

TEST_F(Rack, closingAnEffectWindowKeepsTheEffectAndShowingItAgainOpensItThere) {
  RackSlot* slot = frame->getSlot(0);
  ASSERT_TRUE(slot->window);
  EXPECT_TRUE(frame->getCloseAllItem()->IsEnabled());
  slot->window->Move(37, 58);
  hosttest::clearJournal(loggingPlugPath());
  slot->window->Close(false);
  // The slot forgets its window as soon as it closes, and its position is stored for the next
  // opening. The window object itself goes later, in the idle processing below.
  EXPECT_EQ(slot->window, nullptr);
  EXPECT_EQ(slot->windowX, 37);
  EXPECT_EQ(slot->windowY, 58);
  EXPECT_EQ(frame->getSlotCount(), 1);
  EXPECT_FALSE(frame->getCloseAllItem()->IsEnabled()) << "no effect window is left";
  auto lines = hosttest::journalLines(loggingPlugPath());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "15 0 0 0"), lines.end()) << "the editor was closed";
  wxTheApp->ProcessIdle();

  wxCommandEvent show(wxEVT_MENU, velmor::kMenuEffect0);
  frame->ProcessWindowEvent(show);
  ASSERT_TRUE(slot->window);
  // The stored position is used, not the next place of the cascade.
  EXPECT_EQ(slot->window->GetPosition(), wxPoint(37, 58));
  EXPECT_TRUE(slot->window->IsShown());
  EXPECT_TRUE(frame->getCloseAllItem()->IsEnabled());

  // "Close All Effect Windows" closes every window and keeps every effect.
  frame->addEffect(1);
  frame->getSlot(1)->window->Move(80, 90);
  wxCommandEvent closeAll(wxEVT_MENU, velmor::kMenuCloseAll);
  frame->ProcessWindowEvent(closeAll);
  EXPECT_EQ(frame->getSlot(0)->window, nullptr);
  EXPECT_EQ(frame->getSlot(1)->window, nullptr);
  EXPECT_EQ(frame->getSlot(1)->windowX, 80);
  EXPECT_EQ(frame->getSlotCount(), 2);
  EXPECT_FALSE(frame->getCloseAllItem()->IsEnabled());
  // Showing an effect that does not exist does nothing.
  frame->showEffect(3);
  // This is the command of the fifth effect while the chain holds two, so the menu path is tried
  // with a missing slot as well as the direct call.
  wxCommandEvent showFifth(wxEVT_MENU, velmor::kMenuEffect0 + 4);
  frame->ProcessWindowEvent(showFifth);
  // The item would be enabled if an effect window had opened.
  EXPECT_FALSE(frame->getCloseAllItem()->IsEnabled());
}

TEST_F(Rack, anEffectWindowsClientAreaIsTheEditorsRectangleAndFollowsSizeRequests) {
  RackSlot* slot = frame->getSlot(0);
  ASSERT_TRUE(slot->window);
  // The logging plug-in's editor is 400 x 300.
  EXPECT_EQ(slot->window->GetClientSize(), wxSize(400, 300));
  // Width and height are those of the client area, so the window's borders and title come on top.
  frame->sizeWindow(0, 600, 400);
  EXPECT_EQ(slot->window->GetClientSize(), wxSize(600, 400));
  // This asks the editor for its rectangle again and so undoes the size requested above.
  frame->fitToEditor(0);
  EXPECT_EQ(slot->window->GetClientSize(), wxSize(400, 300));
  // A request for a slot without a window, or without a slot, is ignored.
  frame->sizeWindow(3, 10, 10);
  // Slot 3 never existed, whereas slot 0 still has its effect and just loses its window; both
  // cases have to be ignored, and the window must not come back.
  slot->window->Close(false);
  frame->sizeWindow(0, 10, 10);
  frame->fitToEditor(0);
  EXPECT_EQ(slot->window, nullptr);
}

TEST_F(Rack, aSampleRateChangeReachesEveryInstanceWithProcessingSwitchedAround) {
  frame->addEffect(1);
  hosttest::clearJournal(loggingPlugPath());
  frame->sampleRateChanged(48000.0);
  const auto lines = hosttest::journalLines(loggingPlugPath());
  // Processing goes off, the new rate is set, and processing goes on again; the order matters
  // because the rate must not change while an instance is processing.
  const std::vector<std::string> once = {"12 0 0 0", "10 0 0 48000", "12 0 1 0"};
  std::vector<std::string> expected;
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), once.begin(), once.end());
  // Comparing the whole journal also rules out extra calls and interleaving: six lines, with one
  // instance finished before the next begins.
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(currentSampleRate(), 48000.0f);
  // The same rate again: the instances hear it once more.
  hosttest::clearJournal(loggingPlugPath());
  frame->sampleRateChanged(48000.0);
  // An unchanged rate is not a reason to skip the calls, so the same six lines are expected.
  EXPECT_EQ(hosttest::journalLines(loggingPlugPath()), expected);
}

TEST(Keys, toolkitKeysBecomeVstVirtualKeysAndModifiers) {
  const std::pair<int, int> keys[] = {{WXK_TAB, 2},   {WXK_SPACE, 7}, {WXK_DELETE, 22}, {WXK_LEFT, 11},
                                      {WXK_UP, 12},   {WXK_RIGHT, 13}, {WXK_DOWN, 14},  {'A', 0},
                                      {WXK_RETURN, 0}};
  // A key without a mapping gives 0, as the letter and Return do here.
  for (const auto& [code, vk] : keys) EXPECT_EQ(velmor::vstVirtualKey(code), vk) << code;
  struct Mods {
    bool shift, alt, control;
    int bits;
  };
  // The bits add up: Shift is 1, Alt is 2 and Control sets two bits at once, 4 and 8. Shift with
  // Control is therefore 1 + 12 = 13, and all three make 15.
  const Mods mods[] = {{false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
                       {false, false, true, 12}, {true, false, true, 13}, {true, true, true, 15}};
  for (const Mods& m : mods) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.SetShiftDown(m.shift);
    e.SetAltDown(m.alt);
    // The raw setter means the physical Control key on every platform; the plain one stands for
    // Command on macOS.
    e.SetRawControlDown(m.control);
    EXPECT_EQ(velmor::vstModifiers(e), m.bits) << m.bits;
  }
}

}  // namespace
