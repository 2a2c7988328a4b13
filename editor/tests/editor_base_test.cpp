// The editor base: tag split, knob mode and its setting, modal pages, the floater on an
// injected clock, the frame's focus rule and the safe open forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "editor/divider.h"
#include "editor/editor_base.h"
#include "editor/velmor_frame.h"
#include "editor/controls/label.h"
#include "shell/dkh.h"
#include "platform/vstgui/buttons.h"
#include "shell/support/registry.h"
#include "tests/support/temp_folder.h"

using namespace VSTGUI;

namespace {

// The last control change an editor received. The count tells a new call from values left over
// from an earlier one.
struct Split {
  int32_t id = -1, a = -1, b = -1, c = -1, calls = 0;
};

// An editor with a toggle and a focusable list, which also acts as the frame's focus owner. Time
// comes from now, so tests move the clock by hand and never wait. The frame owns both views, so
// control and list are valid only while the window is open.
class TestEditor : public EditorBase35, public CVelmorFrame::FocusOwner {
 public:
  TestEditor() : EditorBase35(nullptr, 0) { setRect(300, 200); }
  uint32_t now = 1000;
  Split last;
  CControl* control = nullptr;
  CView* list = nullptr;
  void buildView() override {
    getFrame()->setTickSource([this] { return now; });
    control = new COnOffButton(CRect(10, 40, 30, 60), this, 0, nullptr);
    getFrame()->addView(control);
    list = new CView(CRect(100, 0, 200, 100));
    list->setWantsFocus(true);
    getFrame()->addView(list);
    finishBuild();
  }
  void valueChanged(CControl*, int32_t id, int32_t a, int32_t b, int32_t c) override {
    // The old count is read before the whole record is replaced, so it keeps growing.
    last = Split{id, a, b, c, last.calls + 1};
  }
  bool focusActiveBrowser() override {
    // While a modal page is up the list must not take the focus behind it, so the request is
    // declined.
    if (!list || getFrame()->getModalView()) return false;
    getFrame()->setFocusView(list);
    return true;
  }
  using EditorBase35::valueChanged;
};

// A page with one button. It adds to a counter of the test when it is deleted and answers each
// control change with fixed flags, so a test decides whether its button closes the page.
class TestPage : public ModalPage {
 public:
  TestPage(int* deleted, int32_t flags) : deleted_(deleted), flags_(flags) {}
  ~TestPage() override { ++*deleted_; }
  CView* createView(const CRect& rect, CFrame*, CControlListener* listener) override {
    auto* view = new CViewContainer(rect);
    // The button sits in the page's top left corner, where a click at (5, 5) hits it.
    button = new COnOffButton(CRect(0, 0, 10, 10), listener, 800, nullptr);
    view->addView(button);
    return view;
  }
  int32_t valueChanged(CControl*) override { return flags_; }
  CControl* button = nullptr;

 private:
  int* deleted_;
  int32_t flags_;
};

struct OpenEditor : ::testing::Test {
  void SetUp() override {
    // The knob modes are shared by all editors, so one test's choice would otherwise carry over
    // into the next.
    EditorBase35::resetKnobModes();
    editor.open(nullptr);
    editor.plugReady();  // no plug-in: the views come with plugReady
    ASSERT_TRUE(editor.isBuilt());
  }
  TestEditor editor;
};

}  // namespace

TEST(ControlTag, splitsIntoIdAndThreeFields) {
  // The id takes the low 11 bits, a and b take 7 bits each from bits 11 and 18, and c takes the
  // rest from bit 25.
  const ControlTag t = splitTag(5 + 3 * (1 << 11) + 7 * (1 << 18) + 2 * (1 << 25));
  EXPECT_EQ((std::vector<int32_t>{t.id, t.a, t.b, t.c}), (std::vector<int32_t>{5, 3, 7, 2}));
  // The top field keeps its sign: its seven bits are all set and read as -1, not 127.
  const ControlTag n = splitTag(static_cast<int32_t>(0xFE000001u));
  EXPECT_EQ((std::vector<int32_t>{n.id, n.a, n.b, n.c}), (std::vector<int32_t>{1, 0, 0, -1}));
}

TEST_F(OpenEditor, controlsReachTheEditorWithTheirTagSplit) {
  editor.control->setTag(5 + 3 * (1 << 11) + 7 * (1 << 18) + 2 * (1 << 25));
  // The point lies inside the toggle, so the change takes the whole way from the frame through the
  // control to the editor.
  CPoint at(20, 50);
  editor.getFrame()->onMouseDown(at, kLButton);
  EXPECT_EQ(editor.last.calls, 1);
  EXPECT_EQ(editor.last.c, 2);
  editor.requestIdleCommand(3);  // dropped while an idle command waits
  editor.valueChanged(editor.control);
  // The count stands still, which shows that the second change was dropped.
  EXPECT_EQ(editor.last.calls, 1);
}

TEST(KnobMode, userSettingWinsAndOnlyOneDigitCounts) {
  testsupport::TempFolder home;
  // Sends the registry to a temporary folder, so the test neither reads nor changes the user's own
  // settings. This has to come before the first access.
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  EditorBase35::resetKnobModes();
  TestEditor editor;
  EXPECT_EQ(editor.getKnobMode(), 1);  // the host's default
  // Only modes 0 to 2 are accepted.
  EXPECT_FALSE(editor.setKnobMode(3));
  EXPECT_TRUE(editor.setKnobMode(0));
  EXPECT_EQ(editor.getKnobMode(), 0);
  // Two digits, a digit out of range and an empty text are all ignored and leave the current mode,
  // 0, as it is.
  for (const char* bad : {"22", "3", ""}) {
    writeRegistryString(1, "KnobMode", bad);
    editor.loadKnobModeSetting();
    EXPECT_EQ(editor.getKnobMode(), 0) << bad;
  }
  writeRegistryString(1, "KnobMode", "2");
  editor.loadKnobModeSetting();
  EXPECT_EQ(editor.getKnobMode(), 2);
  // A mode of -1 means that the user has made no choice. Saving it removes the stored value
  // instead of writing -1.
  EditorBase35::setUserKnobMode(-1);
  editor.saveKnobModeSetting();
  EXPECT_FALSE(readRegistryString(1, "KnobMode").has_value());
  // Done while the folder still exists, so that later tests do not look for their settings in a
  // deleted one.
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(OpenEditor, showingAPageClosesTheFirstAndClosingHidesItsView) {
  // The pages count into this local variable when they are deleted, and the fixture's editor
  // outlives it. Every page therefore has to be closed before the test ends.
  int deleted = 0;
  auto* first = new TestPage(&deleted, 2);
  editor.showModalPage(first);
  CView* firstView = editor.pageView();
  EXPECT_EQ(editor.getFrame()->getModalView(), firstView);
  // The toggle, the list and the page's view.
  EXPECT_EQ(editor.getFrame()->getNbViews(), 3);
  editor.showModalPage(new TestPage(&deleted, 2));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(editor.getFrame()->getNbViews(), 3);  // the first view was released at that moment
  // The page's own button closes it (flag bit 1): the view stays, hidden left of the frame.
  auto* page = static_cast<TestPage*>(editor.currentPage());
  CPoint at(5, 5);
  // The click lands on the page's button while that button is still handling it. The page object
  // may go at once, but its view has to stay alive until the button returns.
  editor.getFrame()->onMouseDown(at, kLButton);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(editor.currentPage(), nullptr);
  // The view moved left by the frame's width of 300 and kept its size.
  EXPECT_EQ(editor.pageView()->getViewSize(), CRect(-300, 0, 0, 200));
  EXPECT_TRUE(editor.getFrame()->isChild(editor.pageView()));
  EXPECT_EQ(editor.last.calls, 0);  // the page's control did not reach the editor
  (void)page;
}

TEST_F(OpenEditor, floaterRefitsForTheSamePointAndTimesOut) {
  editor.showFloater(CPoint(50, 50), "12", nullptr);
  FloaterLabel* shown = editor.floater();
  ASSERT_NE(shown, nullptr);
  // The same point means the same value is still being changed, so the existing label gets the new
  // text and no second one is made.
  editor.showFloater(CPoint(50, 50), "123", nullptr);
  EXPECT_EQ(editor.floater(), shown);
  editor.showFloater(CPoint(60, 50), "1", nullptr);
  EXPECT_NE(editor.floater(), nullptr);
  // The floater was last shown at 1000. At 1600 exactly 600 have passed and it stays; one more
  // tick removes it.
  editor.now += 600;
  editor.idle();
  EXPECT_NE(editor.floater(), nullptr);
  editor.now += 1;
  editor.idle();
  EXPECT_EQ(editor.floater(), nullptr);
  // A view 20 pixels below the frame's top puts the floater at y 8, not -8.
  CView* view = editor.control;
  view->setViewSize(CRect(10, 20, 30, 40));
  editor.showFloaterForValue(view, 7, nullptr);
  EXPECT_EQ(editor.floater()->getViewSize().top, 0);  // 8 - 8
}

TEST_F(OpenEditor, focusFallsBackToTheActiveListAndIgnoresUnwillingViews) {
  CFrame* frame = editor.getFrame();
  // Clearing the focus makes the frame ask its owner, which hands it to the list.
  frame->setFocusView(nullptr);
  EXPECT_EQ(frame->getFocusView(), editor.list);
  CPoint at(20, 50);
  frame->onMouseDown(at, kLButton);  // the toggle's edit asks for the focus
  EXPECT_EQ(frame->getFocusView(), editor.list);
  int deleted = 0;
  editor.showModalPage(new TestPage(&deleted, 0));
  // The owner declines while the page is up, so this time the focus stays empty.
  frame->setFocusView(nullptr);
  EXPECT_EQ(frame->getFocusView(), nullptr);
  editor.closeModalPage();
  // Closing the page gives the list its focus back without a further request.
  EXPECT_EQ(frame->getFocusView(), editor.list);
}

TEST_F(OpenEditor, secondOpenDoesNothingAndCloseForgetsTheWindow) {
  CFrame* frame = editor.getFrame();
  // Opening again counts as success but keeps the existing frame, so the views in it survive.
  EXPECT_TRUE(editor.open(nullptr));
  EXPECT_EQ(editor.getFrame(), frame);
  editor.close();
  // The frame is gone after close(), so the pointer taken at the start must not be used here.
  EXPECT_EQ(editor.getFrame(), nullptr);
  EXPECT_FALSE(editor.isEditorOpen());
}

TEST(SafeOpen, onlyHttpsLinksAndExistingPdfFiles) {
  EXPECT_TRUE(isOpenableLink("https://example.org/page"));
  // Another scheme, a missing host, a blank and a line break each rule a link out.
  for (const char* bad : {"http://example.org", "file:///etc/passwd", "https://", "https://a b", "javascript:x", "https://a\nb"})
    EXPECT_FALSE(isOpenableLink(bad)) << bad;
  testsupport::TempFolder folder;
  const std::string pdf = folder / "Manual.pdf";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // checked.
  std::ofstream(pdf) << "%PDF-1.4";
  EXPECT_TRUE(isOpenablePdf(pdf.c_str()));
  // A missing file, a folder and an existing file of another type are all refused.
  EXPECT_FALSE(isOpenablePdf((folder / "missing.pdf").c_str()));
  EXPECT_FALSE(isOpenablePdf(folder.path().c_str()));
  std::ofstream(folder / "notes.txt") << "x";
  EXPECT_FALSE(isOpenablePdf((folder / "notes.txt").c_str()));
  TestEditor editor;
  // One path holds a control character, the other names nothing on disk.
  EXPECT_FALSE(editor.showInExplorer("/tmp/\x01evil"));
  EXPECT_FALSE(editor.showInExplorer((folder / "missing").c_str()));
}

TEST(FrameTooltip, appearsAfterASecondOfRestAndGoesAfterFive) {
  uint32_t now = 0;
  CVelmorFrame frame(CRect(0, 0, 300, 300), nullptr, nullptr);
  // The frame reads now through a reference, so now is declared first and outlives it.
  frame.setTickSource([&] { return now; });
  auto* view = new CView(CRect(10, 10, 110, 60));
  view->setTooltipText("  Lock/unlock input level ");
  frame.addView(view);
  CPoint at(20, 20);
  frame.onMouseMoved(at, 0);
  now = 2000;
  frame.idle();
  EXPECT_EQ(frame.getTooltipView(), nullptr);  // tooltips are off by default
  frame.enableTooltips(true);
  frame.onMouseMoved(at, 0);  // same point: the wait does not restart
  // Moving by one pixel starts the wait anew at 2000. At 3000 the full second is reached but not
  // passed, so the tooltip comes at 3001.
  CPoint moved(21, 20);
  frame.onMouseMoved(moved, 0);
  now += 1000;
  frame.idle();
  EXPECT_EQ(frame.getTooltipView(), nullptr);
  now += 1;
  frame.idle();
  auto* label = dynamic_cast<BrimTextLabel*>(frame.getTooltipView());
  ASSERT_NE(label, nullptr);
  // The blanks around the text are trimmed.
  EXPECT_STREQ(label->getText(), "Lock/unlock input level");
  EXPECT_EQ(label->getViewSize().top, 40);
  // Five seconds count from the moment the tooltip appeared, and again the limit has to be passed,
  // not just reached.
  now += 5001;
  frame.idle();
  EXPECT_EQ(frame.getTooltipView(), nullptr);
  // A click hides a shown tooltip and stops the wait until the next move.
  CPoint again(22, 20);
  frame.onMouseMoved(again, 0);
  frame.onMouseDown(again, kLButton);
  // Twice the usual wait passes without a tooltip, because the click ended the wait that the move
  // had begun.
  now += 2000;
  frame.idle();
  EXPECT_EQ(frame.getTooltipView(), nullptr);
}

namespace {

// Records which numbered hook ran, with its arguments.
class HookEditor : public TestEditor {
 public:
  // Each entry holds the hook number followed by its three arguments.
  std::vector<std::vector<VstIntPtr>> calls;
  VstIntPtr record(int n, VstIntPtr a, VstIntPtr b, VstIntPtr c) {
    calls.push_back({n, a, b, c});
    // The answer depends on the hook number, so a test can see that the hook's own result came
    // back to the caller.
    return 100 + n;
  }
// Writes one recording override for each hook that is named by its number alone. Hooks 1, 10 and
// 15 have names of their own and are recorded by hand below.
#define VELMOR_HOOK(n) \
  VstIntPtr hook##n(VstIntPtr a, VstIntPtr b, VstIntPtr c) override { return record(n, a, b, c); }
  VELMOR_HOOK(2) VELMOR_HOOK(3) VELMOR_HOOK(8) VELMOR_HOOK(9) VELMOR_HOOK(11) VELMOR_HOOK(12) VELMOR_HOOK(13)
  VELMOR_HOOK(14) VELMOR_HOOK(16) VELMOR_HOOK(17) VELMOR_HOOK(18) VELMOR_HOOK(19) VELMOR_HOOK(21) VELMOR_HOOK(22)
  VELMOR_HOOK(23)
#undef VELMOR_HOOK
  VstIntPtr hostNotification(VstIntPtr a, VstIntPtr b, VstIntPtr c) override { return record(10, a, b, c); }
  // This hook and the next take no arguments and return nothing, so zeros are recorded for them.
  void plugOpened() override { record(1, 0, 0, 0); }
  void sampleRateChanged() override { record(15, 0, 0, 0); }
};

}  // namespace

// Every numbered hook is reached with its arguments; the base's forwards go to the hooks
// nothing else calls, each to its own; hooks 6 and 7 build a window's missing views.
TEST(EditorHooks, eachNumberReachesItsHookAndTheForwardsTheirOwn) {
  HookEditor editor;
  // 4, 6 and 7 are left out here because they deal with the window and its views; they are tested
  // at the end.
  for (int n : {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23}) {
    editor.calls.clear();
    const VstIntPtr answer = editor.onEditorHook(n, 7, 8, 9);
    // Exactly one call: a number must not reach a second hook as well. The next line reads the
    // first entry, so the test stops here if there is none.
    ASSERT_EQ(editor.calls.size(), 1u) << n;
    EXPECT_EQ(editor.calls[0][0], n);
    const bool passesArguments = n != 1 && n != 15;
    if (passesArguments) {
      EXPECT_EQ(editor.calls[0], (std::vector<VstIntPtr>{n, 7, 8, 9}));
      EXPECT_EQ(answer, 100 + n);
    }
  }
  editor.calls.clear();
  // Numbers without a hook answer 0 and call nothing.
  EXPECT_EQ(editor.onEditorHook(20, 1, 2, 3), 0);
  EXPECT_EQ(editor.onEditorHook(24, 1, 2, 3), 0);
  EXPECT_TRUE(editor.calls.empty());

  std::vector<int> forwarded;
  for (int f = 1; f <= Dkh::kEditorForwards; ++f) forwarded.push_back(Dkh::editorHookOfForward(f));
  for (int hook : forwarded) {
    // These hooks must not be the target of a forward, which would run them a second time.
    for (int own : {1, 4, 5, 10, 15}) EXPECT_NE(hook, own);
    EXPECT_EQ(std::count(forwarded.begin(), forwarded.end(), hook), 1) << hook;
  }
  // Forwards count from 1, so the numbers just outside the range at either end have no hook and
  // give 0.
  EXPECT_EQ(Dkh::editorHookOfForward(0), 0);
  EXPECT_EQ(Dkh::editorHookOfForward(Dkh::kEditorForwards + 1), 0);

  for (int n : {6, 7}) {
    TestEditor fresh;
    fresh.open(nullptr);
    // Hook 4 answers 1 as soon as the window is open, even before its views exist, and 0 once it
    // is closed.
    EXPECT_EQ(fresh.onEditorHook(4, 0, 0, 0), 1);
    EXPECT_FALSE(fresh.isBuilt());
    fresh.onEditorHook(n, 0, 0, 0);
    EXPECT_TRUE(fresh.isBuilt()) << n;
    fresh.close();
    EXPECT_EQ(fresh.onEditorHook(4, 0, 0, 0), 0);
  }
}

// moveViewTo keeps the size and moves the mouse area along; bringToFront draws the view
// last without releasing it; the panel builder stacks its lines and centres its button.
TEST_F(OpenEditor, layoutHelpersAndTheMessagePanel) {
  CFrame* frame = editor.getFrame();
  EditorBase35::moveViewTo(editor.control, 50, 70);
  EXPECT_EQ(editor.control->getViewSize(), CRect(50, 70, 70, 90));
  EXPECT_EQ(editor.control->getMouseableArea(), CRect(50, 70, 70, 90));
  // The toggle was added first, so it starts at the back and the change of order below can be
  // seen.
  ASSERT_EQ(frame->getView(0), editor.control);
  EditorBase35::bringToFront(editor.control);
  EXPECT_EQ(frame->getView(frame->getNbViews() - 1), editor.control);
  EXPECT_EQ(editor.control->getFrame(), frame);

  // The plus sign is a mark for the layout and is not part of the shown text.
  CViewContainer* panel =
      EditorBase35::buildMessagePanel(CRect(0, 0, 740, 460), "DialogBg.png", {"One", "+Two", "Three"}, "OKDlgButton.png", 9, &editor);
  const CRect size = panel->getViewSize();
  // A tolerance of 1 allows for the rounding of odd sizes.
  EXPECT_NEAR((size.left + size.right) / 2, 370, 1);
  EXPECT_NEAR((size.top + size.bottom) / 2, 230, 1);
  ASSERT_EQ(panel->getNbViews(), 4);
  // The steps are 30 after the first line, 20 after the one marked with a plus and 30 after the
  // last, which puts the button at 80.
  const CCoord tops[] = {0, 30, 50};
  const char* texts[] = {"One", "Two", "Three"};
  for (int i = 0; i < 3; ++i) {
    auto* label = static_cast<Label*>(panel->getView(i));
    EXPECT_EQ(label->getViewSize().top, tops[i]);
    EXPECT_EQ(label->getText(), texts[i]);
  }
  CView* button = panel->getView(3);
  EXPECT_EQ(button->getViewSize().top, 80);
  EXPECT_NEAR(button->getViewSize().left + button->getViewSize().width() / 2, size.width() / 2, 1);
  // The panel was not added to a frame, so the test releases it together with its labels and
  // button.
  panel->forget();

  editor.enableTooltips(true);
  EXPECT_TRUE(frame->tooltipsEnabled());
  editor.enableTooltips(false);
  EXPECT_FALSE(frame->tooltipsEnabled());
  auto* kick = new CKickButton(CRect(200, 150, 220, 170), &editor, 0, nullptr);
  frame->addView(kick);  // it follows its press to the release
  CPoint at(210, 160);
  frame->onMouseDown(at, kLButton);
  // The test stops here if the press was not captured, since the check after forgetting it would
  // then prove nothing.
  ASSERT_EQ(frame->getMouseDownView(), kick);
  editor.forgetMouseDownView();
  EXPECT_EQ(frame->getMouseDownView(), nullptr);
}

namespace {

// The style is set in the constructor, because open() uses it to choose the kind of frame. The
// dropped path is copied, so it stays readable after the drag has ended.
class DropEditor : public TestEditor {
 public:
  DropEditor() { styleFlags_ = kDropFrameStyle; }
  bool onDrop(CDragContainer* drag, const CPoint& where) override {
    dropped.push_back(drag->getItem(0));
    at = where;
    return true;
  }
  std::vector<std::string> dropped;
  CPoint at;
};

// Counts the drops it is offered and takes each one by returning true, which keeps them from the
// editor.
class TakingView : public CView {
 public:
  using CView::CView;
  bool onDrop(CDragContainer*, const CPoint&) override { return ++taken, true; }
  int taken = 0;
};

}  // namespace

// With the drop style the frame offers a drop to its views first and hands what they
// leave to the editor; without it the frame takes no drops at all. Without a window a
// file drag ends at once with no effect.
TEST(DropFrame, viewsFirstThenTheEditorsListener) {
  DropEditor editor;
  editor.open(nullptr);
  editor.plugReady();
  CFrame* frame = editor.getFrame();
  ASSERT_NE(dynamic_cast<CDropFrame*>(frame), nullptr);
  EXPECT_TRUE(frame->isDropActive());
  auto* view = new TakingView(CRect(200, 150, 250, 190));
  frame->addView(view);
  CDragContainer drag({"/tmp/a.wav"});
  EXPECT_TRUE(frame->onDrop(&drag, CPoint(210, 160)));
  EXPECT_EQ(view->taken, 1);
  EXPECT_TRUE(editor.dropped.empty());
  // No view takes a drop at this point, so it goes on to the editor with its position unchanged.
  EXPECT_TRUE(frame->onDrop(&drag, CPoint(5, 5)));
  EXPECT_EQ(editor.dropped, std::vector<std::string>{"/tmp/a.wav"});
  EXPECT_EQ(editor.at, CPoint(5, 5));
  EXPECT_EQ(editor.startFileDrag("/tmp/a.wav"), 0);
  editor.close();

  TestEditor plain;
  plain.open(nullptr);
  EXPECT_EQ(dynamic_cast<CDropFrame*>(plain.getFrame()), nullptr);
  EXPECT_FALSE(plain.getFrame()->isDropActive());
  EXPECT_FALSE(plain.onDrop(&drag, CPoint(5, 5)));
  plain.close();
}

// A divider's copy keeps its owner's tag and its place, in no container.
TEST(DividerCopy, keepsTagAndPlace) {
  TestEditor editor;
  CDivider divider(CRect(0, 100, 300, 106), &editor, 42);
  CDivider* copy = divider.newCopy();
  EXPECT_EQ(copy->getTag(), 42);
  EXPECT_EQ(copy->getViewSize(), CRect(0, 100, 300, 106));
  EXPECT_EQ(copy->getParentView(), nullptr);
  // The copy belongs to the caller, while the original lives on the stack and is not forgotten.
  copy->forget();
}
