// Dialog pages: button placement, centring, the alert's close rule and message limit, the
// About list, and the About scroll bar's drawer outliving the page object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/controls/hover_buttons.h"
#include "editor/dialog_pages.h"
#include "editor/divider.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/frame.h"
#include "editor/embedded_skin.h"

using namespace VSTGUI;

namespace {

struct NullListener : CControlListener {
  void valueChanged(CControl*) override {}
};

// The skin is registered before each test, because the pages take their pictures from it. The
// frame is 740 by 460, the size the page rectangles are worked out against.
struct PageFixture : ::testing::Test {
  void SetUp() override { registerVelmorSkin(); }
  CFrame frame{CRect(0, 0, 740, 460), nullptr, nullptr};
  NullListener listener;
};

// The caller owns the one reference to the new bitmap and has to forget it.
CBitmap* blank(CCoord w, CCoord h) { return new CBitmap(w, h); }

}  // namespace

TEST(PageGeometry, centresAndOverhangsASmallerEditor) {
  // Half of what is left over goes on each side: (740 - 400) / 2 = 170 and (460 - 240) / 2 = 110.
  // For the larger page the same sum is negative, (300 - 740) / 2 = -220.
  EXPECT_EQ(centredPageRect(CRect(0, 0, 740, 460), 400, 240), CRect(170, 110, 570, 350));
  // A page larger than the editor extends beyond it on both sides.
  EXPECT_EQ(centredPageRect(CRect(0, 0, 300, 200), 740, 460), CRect(-220, -130, 520, 330));
  // Halves go toward zero for odd sizes.
  EXPECT_EQ(centredPageRect(CRect(-5, 0, 0, 3), 3, 1), CRect(-4, 1, -1, 2));
}

TEST_F(PageFixture, rightButtonsRunLeftwardWithTheDialogsGap) {
  struct Case {
    bool velmor;
    CCoord rightMargin, bottomMargin, gap;
  };
  // Both dialogs go through the same steps and differ only in their margins, counted from the
  // page's right and bottom edges, and in the gap between buttons.
  for (const Case c : {Case{true, 196, 138, 10}, Case{false, 260, 222, 8}}) {
    std::unique_ptr<DialogPage> page;
    if (c.velmor) page = std::make_unique<VelmorDialog>();
    else page = std::make_unique<CDialog>();
    CViewContainer* view = page->createPage(frame.getViewSize(), &frame);
    ASSERT_NE(view, nullptr);
    const CCoord w = view->getWidth(), h = view->getHeight();
    // The picture holds two button states stacked on each other, so a height of 40 gives buttons
    // 20 high.
    CBitmap* b = blank(100, 40);
    page->addRightButton(b, 1, &listener);
    page->addRightButton(b, 2, &listener);
    page->addCenterButton(b, 3, &listener);
    // Drops the test's own reference; the buttons go on using the bitmap.
    b->forget();
    ASSERT_EQ(view->getNbViews(), 3);
    const CCoord right = w - c.rightMargin, bottom = h - c.bottomMargin;
    EXPECT_EQ(view->getView(0)->getViewSize(), CRect(right - 100, bottom - 20, right, bottom));
    // The second button ends one button width and one gap left of the first one's right edge. With
    // a gap of 10 its left edge is at right - 210.
    EXPECT_EQ(view->getView(1)->getViewSize(), CRect(right - 200 - c.gap, bottom - 20, right - 100 - c.gap, bottom));
    EXPECT_EQ(view->getView(2)->getViewSize().left, (w - 100) / 2);
    // CDialog's buttons report press and release at once.
    EXPECT_EQ(dynamic_cast<CDelKickButton*>(view->getView(0)) != nullptr, !c.velmor);
    // The view was never added to the frame, so the test has to release it.
    view->forget();
  }
}

TEST_F(PageFixture, textLineSpansThePageAtContentTop) {
  VelmorDialog page;
  CViewContainer* view = page.createPage(frame.getViewSize(), &frame);
  page.addText("Title", true);
  page.addText("Body", false);
  // Both texts start at 158, so adding a line does not move the next one down. Only the height
  // depends on the style: the bold line ends at 180, the plain one at 176.
  EXPECT_EQ(view->getView(0)->getViewSize(), CRect(0, 158, view->getWidth(), 159 + 18 + 3));
  EXPECT_EQ(view->getView(1)->getViewSize(), CRect(0, 158, view->getWidth(), 159 + 14 + 3));
  view->forget();
}

TEST_F(PageFixture, alertClosesOnReleaseOfOkOnly) {
  AlertDialog alert(nullptr, "Something went wrong");
  CView* view = alert.createView(frame.getViewSize(), &frame, &listener);
  ASSERT_NE(view, nullptr);
  auto* page = static_cast<CViewContainer*>(view);
  // The button is looked up by its type, which keeps the test independent of the order in which
  // the alert adds its views.
  CControl* ok = nullptr;
  for (int32_t i = 0; i < page->getNbViews(); ++i)
    if (auto* c = dynamic_cast<CKickButton*>(page->getView(i))) ok = c;
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->getTag(), kPageCloseTag);
  // The alert reads the control's value to tell a press from a release, so the value is set before
  // each call. A result of 0 keeps the page open and 2 asks for it to be closed.
  ok->setValue(1.0f);
  EXPECT_EQ(alert.valueChanged(ok), 0);  // pressed
  ok->setValue(0.0f);
  EXPECT_EQ(alert.valueChanged(ok), 2);  // released
  // A button other than OK leaves the alert open.
  CKickButton other(CRect(0, 0, 1, 1), nullptr, 801, nullptr);
  EXPECT_EQ(alert.valueChanged(&other), 0);
  view->forget();
}

TEST(Alert, longMessagesAreCutTo1023Bytes) {
  const std::string longText(3000, 'x');
  EXPECT_EQ(AlertDialog(nullptr, longText.c_str()).message().size(), 1023u);
  EXPECT_EQ(AlertDialog(nullptr, "short").message(), "short");
  EXPECT_EQ(AlertDialog(nullptr, nullptr).message(), "");
}

TEST(AboutList, listsNonTestPacksByNameOrADash) {
  AboutInfo info;
  info.pluginVersion = "2.1.4 [64-bit VST]";
  std::vector<AboutLine> lines = aboutLines(info);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Plug-in version 2.1.4 [64-bit VST]");
  EXPECT_EQ(lines[1].text, "ADD-ON PRESET PACKS");
  // The step is the distance to the next line: 19 after the heading, 14 after an ordinary line.
  EXPECT_EQ(lines[1].step, 19);
  EXPECT_TRUE(lines[1].bold);
  // The three bytes are an en dash in UTF-8, which stands in the list when there is no pack to
  // name.
  EXPECT_EQ(lines[2].text, " \xE2\x80\x93");

  info.hostIsStandalone = true;
  info.hostVersion = "1.0.2";
  info.hostBuild = "77";
  // Each version number takes one byte, so 0x0A0B0C reads 10.11.12. The flag marks a test pack:
  // Beta is left out, and three fixed lines plus three packs make the six expected below. The
  // packs are given out of order to show the sorting.
  info.packs = {{"Vocals", 0x010203, false}, {"Beta", 0x020000, true}, {"Drums", 0x0A0B0C, false},
                {"Bass", 0x010000, false}};
  lines = aboutLines(info);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].text, "Standalone host version 1.0.2 (build 77)");
  EXPECT_EQ(lines[1].step, 14);
  EXPECT_EQ(lines[3].text, "Bass version 1.0.0");
  EXPECT_EQ(lines[4].text, "Drums version 10.11.12");
  EXPECT_EQ(lines[5].text, "Vocals version 1.2.3");

  // A standalone host without a version text adds no line; one without a build no " (build".
  info.hostVersion.clear();
  EXPECT_EQ(aboutLines(info)[1].text, "ADD-ON PRESET PACKS");
  info.hostVersion = "1.0.2";
  info.hostBuild.clear();
  EXPECT_EQ(aboutLines(info)[1].text, "Standalone host version 1.0.2");
}

TEST_F(PageFixture, aboutScrollbarDrawerOutlivesThePageObject) {
  AboutInfo info;
  info.pluginVersion = "2.1.4";
  // Twelve packs make the text 202 pixels high, so that the area needs its scroll bar.
  for (int i = 0; i < 12; ++i) info.packs.push_back({"Pack " + std::to_string(10 + i), 0x010000, false});
  auto about = std::make_unique<AboutDialog>(nullptr, info);
  CView* view = about->createView(frame.getViewSize(), &frame, &listener);
  DrawerScrollView* area = about->getTextArea();
  ASSERT_NE(area, nullptr);
  // Heading at 2 + 19, then 12 packs 14 apart: the last line ends at 2 + 19 + 12 * 14 + 13.
  EXPECT_EQ(area->getContainerSize(), CRect(0, 0, area->getWidth(), 2 + 19 + 12 * 14 + 13));
  frame.setModalView(view);
  // Draws once while the page object still exists, so that the second drawing can be compared with
  // a working state.
  frame.redraw(true);
  // The page goes (as closing it does), its view stays hidden in the frame.
  about.reset();
  // The view stops being modal before it joins the frame as an ordinary child. From then on the
  // frame owns it, and the test must not forget it.
  frame.setModalView(nullptr);
  frame.addView(view);
  ASSERT_NE(area->getVerticalScrollbar(), nullptr);
  // The bar has to use the drawer held by the scroll view. One owned by the page object would be
  // gone by now, and the redraw below would use freed memory.
  EXPECT_EQ(area->getVerticalScrollbar()->getDrawer(), area->getDrawer());
  EXPECT_NE(area->getDrawer(), nullptr);
  frame.redraw(true);  // draws the bar with the drawer the view owns
}

namespace {

// An editor without views of its own that records what a divider reports to it.
class DividerEditor : public EditorBase35 {
 public:
  DividerEditor() : EditorBase35(nullptr, 0) { setRect(300, 200); }
  void buildView() override { finishBuild(); }
  void dividerMoved(CView*, int32_t tag, const CPoint& where) override {
    lastTag = tag;
    last = where;
    ++moves;
  }
  int32_t lastTag = -1, moves = 0;
  CPoint last;
};

}  // namespace

TEST(Divider, reportsItsCornerLessTheGrabOffset) {
  DividerEditor editor;
  CDivider divider(CRect(0, 40, 300, 44), &editor, 7);
  CPoint p(120, 45);  // 5 pixels below the top edge
  // The press only stores the grab offset from the divider's corner, here (120, 5). Later reports
  // subtract it: (130, 100) becomes (10, 95).
  divider.onMouseDown(p, kLButton);
  EXPECT_EQ(editor.moves, 0);
  CPoint to(130, 100);
  divider.onMouseMoved(to, 0);  // no button: nothing reported
  EXPECT_EQ(editor.moves, 0);
  divider.onMouseMoved(to, kLButton);
  EXPECT_EQ(editor.lastTag, 7);
  EXPECT_EQ(editor.last, CPoint(10, 95));
  CPoint up(140, 110);
  divider.onMouseUp(up, kLButton);
  // The release reports a position as well, which makes it the second move.
  EXPECT_EQ(editor.moves, 2);
  EXPECT_EQ(editor.last, CPoint(20, 105));
}

TEST(AlertFromEditor, showsOnlyOnceTheViewIsBuilt) {
  registerVelmorSkin();
  DividerEditor editor;
  // Without built views there is nothing to show the page in, so this alert is dropped and not
  // kept for later.
  editor.showAlert("before %d", 1);
  EXPECT_EQ(editor.currentPage(), nullptr);
  editor.open(nullptr);
  editor.plugReady();
  ASSERT_TRUE(editor.isBuilt());
  const std::string longText(2000, 'y');
  editor.showAlert("Pack %s needs version %d", "Drums", 3);
  auto* formatted = dynamic_cast<AlertDialog*>(editor.currentPage());
  ASSERT_NE(formatted, nullptr);
  EXPECT_EQ(formatted->message(), "Pack Drums needs version 3");
  editor.showAlert("Error: %s", longText.c_str());
  // The second alert replaces the first, so the page is fetched again and formatted must not be
  // used any more.
  auto* alert = dynamic_cast<AlertDialog*>(editor.currentPage());
  ASSERT_NE(alert, nullptr);
  // The limit applies to the finished text: the 7 bytes of the prefix and 2000 letters are cut to
  // 1023.
  EXPECT_EQ(alert->message().size(), 1023u);
  EXPECT_EQ(alert->message().substr(0, 8), "Error: y");
  EXPECT_EQ(editor.getFrame()->getModalView(), editor.pageView());
  editor.close();
}

TEST(PageGeometry, rectangleHelpers) {
  // The two-state helpers count half of the bitmap's height, 15 instead of 30.
  CBitmap two(40, 30);
  EXPECT_EQ(sizedToBitmap(CRect(5, 6, 0, 0), &two), CRect(5, 6, 45, 36));
  EXPECT_EQ(sizedToTwoStateBitmap(CRect(5, 6, 0, 0), &two), CRect(5, 6, 45, 21));
  EXPECT_EQ(centredBitmapRect(&two, CRect(0, 0, 100, 100)), CRect(30, 35, 70, 65));
  EXPECT_EQ(centredTwoStateRect(&two, CRect(0, 0, 100, 100)), CRect(30, 43, 70, 58));
  // The 20 wide box is centred under the 100 wide one, (100 - 20) / 2 = 40, and starts 4 below its
  // bottom edge at 50.
  EXPECT_EQ(placedBelow(20, 10, CRect(0, 0, 100, 50), 4), CRect(40, 54, 60, 64));
}

TEST(AboutList, plugInInfoWithoutAStandaloneHost) {
  const AboutInfo info = aboutInfoFor(nullptr);
  EXPECT_EQ(info.pluginVersion, "2.1.4 [64-bit VST]");
  EXPECT_FALSE(info.hostIsStandalone);
}
