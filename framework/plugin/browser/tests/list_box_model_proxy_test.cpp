/*
 * Drives a ListBoxModelProxy directly, with no list box, against a delegate that logs the calls it
 * gets as short strings. The fixture connects the two and switches the proxy on; the tests then
 * feed it made-up mouse events and compare the log with the expected order. The second-click
 * report hangs on a timer, so some tests run the message loop for real while another calls the
 * timer callback itself.
 */
#include "framework/plugin/browser/list_box_model_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "framework/plugin/browser/tests/browser_test_support.h"

namespace {

using browsertest::leftButton;
using browsertest::mouseEvent;
using browsertest::rightButton;

struct RecordingDelegate : rk::ListBoxModelProxy::Delegate {
  int rows = 5;
  std::vector<std::string> calls;
  int getNumRows(rk::ListBoxModelProxy*) override {
    // Row counts are logged too, but events() drops them, so the expected logs don't depend on how
    // often the proxy asks for the count.
    calls.push_back("rows");
    return rows;
  }
  void paintListBoxItem(rk::ListBoxModelProxy*, int row, juce::Graphics&, int, int, bool) override {
    calls.push_back("paint " + std::to_string(row));
  }
  void selectedRowsChanged(rk::ListBoxModelProxy*, int row) override { calls.push_back("selected " + std::to_string(row)); }
  void listBoxItemClicked(rk::ListBoxModelProxy*, int row, const juce::MouseEvent&) override {
    calls.push_back("click " + std::to_string(row));
  }
  void listBoxItemClickedAgain(rk::ListBoxModelProxy*, int row) override { calls.push_back("again " + std::to_string(row)); }
  void listBoxItemDoubleClicked(rk::ListBoxModelProxy*, int row, const juce::MouseEvent&) override {
    calls.push_back("double " + std::to_string(row));
  }
  void deleteKeyPressed(rk::ListBoxModelProxy*, int row) override { calls.push_back("delete " + std::to_string(row)); }
  // Not logged: the tooltip is judged by the returned text, "tip 1" for row 1.
  juce::String getTooltipForRow(rk::ListBoxModelProxy*, int row) override { return "tip " + juce::String(row); }
  // The calls other than the row count.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c != "rows") out.push_back(c);
    return out;
  }
};

struct ProxyTest : testing::Test {
  ProxyTest() {
    proxy.setDelegate(&delegate);
    proxy.setActive(true);
  }
  void click(int row, juce::ModifierKeys mods = leftButton()) { proxy.listBoxItemClicked(row, mouseEvent(area, {}, mods)); }
  juce::Component area;
  // Declared before the proxy, so it is destroyed after it and the proxy's pointer stays valid for
  // the proxy's whole life.
  RecordingDelegate delegate;
  rk::ListBoxModelProxy proxy;
};

TEST_F(ProxyTest, SecondLeftClickOnTheSameRowIsReportedAfterTheDoubleClickTimeOut) {
  EXPECT_EQ(rk::ListBoxModelProxy::getSecondClickInterval(), juce::MouseEvent::getDoubleClickTimeout() + 100);
  click(2);
  EXPECT_FALSE(proxy.isWaitingForSecondClick());  // a first click never waits
  click(2);
  EXPECT_TRUE(proxy.isWaitingForSecondClick());
  // The real wait, as the list box runs it (its end is due in half a second; the deadline
  // is for a loaded machine).
  const auto end = juce::Time::getMillisecondCounter() + 10000;
  // The timer reports through the message loop, so the loop has to be pumped in short slices; a
  // plain sleep would never let the wait end.
  while (proxy.isWaitingForSecondClick() && juce::Time::getMillisecondCounter() < end)
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_EQ(delegate.events(), (std::vector<std::string>{"click 2", "click 2", "again 2"}));
  // A reported second click keeps the row, whereas the cancelling events in the next test set it
  // to -1.
  EXPECT_EQ(proxy.getLastClickedRow(), 2);
}

TEST_F(ProxyTest, DoubleClickRightClickAndOtherEventsCancelTheWait) {
  click(1);
  click(1);
  proxy.listBoxItemDoubleClicked(1, mouseEvent(area, {}, leftButton(), 2));
  EXPECT_FALSE(proxy.isWaitingForSecondClick());
  // Runs 100 ms past the interval, so a timer that was still going would fire here and leave an
  // "again 1" for the check at the end.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(rk::ListBoxModelProxy::getSecondClickInterval() + 100);

  click(3, rightButton());
  EXPECT_EQ(proxy.getLastClickedRow(), -1);
  click(3);
  EXPECT_FALSE(proxy.isWaitingForSecondClick());  // the right click reset the row

  for (auto cancel : std::vector<std::function<void()>>{[&] { proxy.listWasScrolled(); },
                                                          [&] { proxy.selectedRowsChanged(3); },
                                                          [&] { proxy.deleteKeyPressed(3); },
                                                          [&] { proxy.getDragSourceDescription({}); }}) {
    // Each cancel leaves the last row at -1, so on the later passes the first click records row 3
    // and the second starts the wait.
    click(3);
    click(3);
    ASSERT_TRUE(proxy.isWaitingForSecondClick());
    cancel();
    EXPECT_FALSE(proxy.isWaitingForSecondClick());
    EXPECT_EQ(proxy.getLastClickedRow(), -1);
  }
  // rfind with position 0 matches at the start of the string, which makes this a prefix test for
  // "again".
  for (const auto& e : delegate.events()) EXPECT_EQ(e.rfind("again", 0), std::string::npos) << e;
  // The double click ends the wait but is itself still forwarded, exactly once.
  EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "double 1"), 1);
}

TEST_F(ProxyTest, TimeOutReportsNothingWhenTheRowIsGone) {
  click(4);
  click(4);
  // Row 4 was the last of five rows when clicked; with three rows the valid ones are 0 to 2. The
  // row is therefore checked when the wait ends, not when it starts.
  delegate.rows = 3;
  proxy.timerCallback();
  EXPECT_EQ(delegate.events(), (std::vector<std::string>{"click 4", "click 4"}));
}

TEST_F(ProxyTest, InactiveProxyForwardsOnlyRowCountAndPainting) {
  proxy.setActive(false);
  juce::Image image(juce::Image::ARGB, 10, 10, true);
  juce::Graphics g(image);
  click(1);
  click(1);
  EXPECT_FALSE(proxy.isWaitingForSecondClick());
  proxy.selectedRowsChanged(1);
  proxy.deleteKeyPressed(1);
  proxy.listBoxItemDoubleClicked(1, mouseEvent(area, {}, leftButton(), 2));
  EXPECT_EQ(proxy.getTooltipForRow(1), "");
  EXPECT_EQ(proxy.getNumRows(), 5);
  proxy.paintListBoxItem(1, g, 10, 10, false);
  proxy.paintListBoxItem(5, g, 10, 10, false);  // past the rows: not forwarded
  proxy.paintListBoxItem(-1, g, 10, 10, false);
  // Rows run from 0 to 4, so 5 and -1 are dropped, and the clicks, selection, delete key and
  // double click above left no trace either.
  EXPECT_EQ(delegate.events(), (std::vector<std::string>{"paint 1"}));
  // Switching on again is enough; the delegate set in the fixture was kept.
  proxy.setActive(true);
  EXPECT_EQ(proxy.getTooltipForRow(1), "tip 1");
}

TEST_F(ProxyTest, ScrollingNeverReachesTheDelegate) {
  proxy.listWasScrolled();
  EXPECT_TRUE(delegate.events().empty());
}

}  // namespace
