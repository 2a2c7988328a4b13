// The standalone editor base: life cycle, the modal page's filter and the floating
// value label's placement and time-out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vstgui/buttons.h"
#include "standalone/strip/standalone_editor.h"

using namespace VSTGUI;

namespace {

// A minimal editor with two buttons that report to it. It counts the life cycle calls and keeps
// the tag of each change that reaches it. Time moves only when a test changes `now`.
class Editor : public StandaloneEditor {
 public:
  Editor() : StandaloneEditor(300, 200) { setTickSource([this] { return now; }); }
  // Closes here because releaseView is overridden in this class; once the base destructor runs,
  // that override can no longer be reached. A test may already have closed the editor, so a second
  // close has to do no harm.
  ~Editor() override { close(); }
  void buildView() override {
    ++builds;
    // Only 5 pixels from the top, so a label raised by kFloaterRise would leave the frame; the
    // other button has room above it.
    top = new COnOffButton(CRect(10, 5, 40, 25), this, 1, nullptr);
    low = new COnOffButton(CRect(100, 120, 140, 160), this, 2, nullptr);
    frame->addView(top);
    frame->addView(low);
  }
  void releaseView() override { ++releases; }
  void idleView() override { ++idles; }
  void onValueChanged(CControl* control) override { seen.push_back(control->getTag()); }
  uint32_t now = 100;
  int builds = 0, releases = 0, idles = 0;
  std::vector<int32_t> seen;
  COnOffButton* top = nullptr;
  COnOffButton* low = nullptr;
};

// Sets the caller's flag when destroyed, which shows the moment the last reference to the page's
// view goes.
struct PageView : CView {
  explicit PageView(bool* gone) : CView(CRect(0, 0, 300, 200)), gone_(gone) {}
  ~PageView() override { *gone_ = true; }
  bool* gone_;
};

struct Page : StandaloneModalPageHandler {
  explicit Page(int32_t answer, bool* gone) : answer_(answer), gone_(gone) {}
  ~Page() override { *gone_ = true; }
  int32_t filterValueChanged(CControl*) override { return answer_; }
  int32_t answer_;
  bool* gone_;
};

TEST(StandaloneEditor, opensOnceClosesAndOpensAgain) {
  Editor e;
  CControl probe(CRect(), nullptr, 9);
  e.valueChanged(&probe);
  EXPECT_TRUE(e.seen.empty()) << "nothing reaches the editor before open";
  ASSERT_TRUE(e.open(nullptr));
  CFrame* first = e.getFrame();
  // Opening an open editor succeeds but keeps the frame and does not build the view again.
  ASSERT_TRUE(e.open(nullptr));
  EXPECT_EQ(e.getFrame(), first);
  EXPECT_EQ(e.builds, 1);
  e.idle();
  EXPECT_EQ(e.idles, 1);
  e.close();
  EXPECT_EQ(e.releases, 1);
  EXPECT_EQ(e.getFrame(), nullptr);
  e.valueChanged(&probe);
  e.idle();
  EXPECT_TRUE(e.seen.empty());
  EXPECT_EQ(e.idles, 1);
  ASSERT_TRUE(e.open(nullptr));
  EXPECT_EQ(e.builds, 2);
}

TEST(StandaloneEditor, modalPageFiltersChanges) {
  // Answer 2 closes the page although the editor never sees the change, so the two bits have to be
  // handled independently.
  const struct {
    int32_t answer;
    bool editorSees;
    bool pageCloses;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const auto& c : cases) {
    Editor e;
    ASSERT_TRUE(e.open(nullptr));
    bool gone = false, viewGone = false;
    auto* view = new PageView(&viewGone);
    // The editor takes the handler over, so the test never deletes it and learns of its end
    // through `gone`.
    e.showModalPage(7, view, new Page(c.answer, &gone));
    EXPECT_EQ(e.getFrame()->getModalView(), view);
    e.valueChanged(e.top);
    EXPECT_EQ(!e.seen.empty(), c.editorSees) << c.answer;
    EXPECT_EQ(gone, c.pageCloses) << c.answer;
    EXPECT_EQ(e.getModalPageId() == 0, c.pageCloses) << c.answer;
    if (c.pageCloses) {
      EXPECT_EQ(e.getFrame()->getModalView(), nullptr);
      EXPECT_TRUE(viewGone) << c.answer << ": the closed page's view is released";
    }
    // Answers 0 and 1 leave the page up, so here close has to release its view. The flags are
    // declared after the editor and die before it; closing now lets the view set its flag while
    // that still exists.
    e.close();
    EXPECT_TRUE(viewGone) << c.answer;
  }
}

TEST(StandaloneEditor, floaterSitsAboveTheControlAndGoesAfter600ms) {
  Editor e;
  ASSERT_TRUE(e.open(nullptr));
  e.showFloaterValue(e.low, 42);
  ASSERT_NE(e.getFloater(), nullptr);
  EXPECT_STREQ(e.getFloater()->getText(), "42");
  EXPECT_EQ(e.getFloaterPoint(), CPoint(120, 120 - 28));
  EXPECT_TRUE(e.getFrame()->isChild(e.getFloater()));
  // Fitted around its anchor: centred on x 120, 16 rows around y 92.
  const CRect r = e.getFloater()->getViewSize();
  EXPECT_NEAR((r.left + r.right) / 2.0, 120.0, 1.0);
  EXPECT_EQ(r.top, 84);
  EXPECT_EQ(r.bottom, 100);
  FloaterLabel* shown = e.getFloater();
  e.idle();
  e.now += 300;
  e.showFloaterValue(e.low, 43);  // updated in place, the time starts again
  EXPECT_EQ(e.getFloater(), shown);
  EXPECT_STREQ(shown->getText(), "43");
  e.idle();
  // The clock reads 999: 899 ms after the first label but 599 after the update, so the label is
  // still there only because the update restarted the time. One more millisecond makes 600.
  e.now += 599;
  e.idle();
  EXPECT_NE(e.getFloater(), nullptr);
  e.now += 1;
  e.idle();
  EXPECT_EQ(e.getFloater(), nullptr);
}

TEST(StandaloneEditor, floaterNearTheTopStaysInsideAndMovesToANewControl) {
  Editor e;
  ASSERT_TRUE(e.open(nullptr));
  e.showFloaterText(e.top, "top");
  // Centre x is (10 + 40) / 2 = 25; 5 - 28 = -23 is raised to 8.
  EXPECT_EQ(e.getFloaterPoint(), CPoint(25, 8)) << "never above y 8";
  e.showFloaterValue(e.low, 5);
  EXPECT_EQ(e.getFloaterPoint(), CPoint(120, 92));
  ASSERT_NE(e.getFloater(), nullptr);
  EXPECT_STREQ(e.getFloater()->getText(), "5");
  // Two buttons and one label; a first label left behind would make four.
  EXPECT_EQ(e.getFrame()->getNbViews(), 3) << "the first label was replaced, not joined";
}

}  // namespace
