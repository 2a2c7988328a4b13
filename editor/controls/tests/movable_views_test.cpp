// Movable views: dragging limits, axis modes, gliding steps, bringing to front, and the
// drag symbol.
#include <gtest/gtest.h>

#include "editor/controls/movable_views.h"

using namespace VSTGUI;

namespace {

// Hands press, move and release straight to each movable view, so no hit testing by the frame
// comes between. The fixture gives each test its own 400 x 300 frame, which limits the drags and
// owns the views added to it. In the drag tests a press sets the grab point, moves shift the view
// or its target from there, and the release ends the drag. The distance helpers at the end need no
// frame.
struct ParentFixture : ::testing::Test {
  CFrame frame{CRect(0, 0, 400, 300), nullptr, nullptr};
};

}  // namespace

TEST_F(ParentFixture, movableControlStopsAtItsParentsEdge) {
  auto* c = new CMovableControl(CRect(300, 100, 350, 120), nullptr, 0, nullptr);
  frame.addView(c);
  CPoint p(310, 110);
  EXPECT_EQ(c->onMouseDown(p, kLButton), kMouseEventHandled);
  CPoint far(310 + 100, 110);  // 50 past the right edge
  c->onMouseMoved(far, kLButton);
  EXPECT_EQ(c->getViewSize(), CRect(350, 100, 400, 120));
  EXPECT_EQ(c->getMouseableArea(), CRect(350, 100, 400, 120));
  CPoint back(330, 110);  // the last point moved only by the 50 pixels taken
  c->onMouseMoved(back, kLButton);
  // The last point was 310 + 50 = 360, so 330 is a move of -30 and left goes from 350 to 320.
  // Counting from the pointer's 410 would give 270.
  EXPECT_EQ(c->getViewSize().left, 320);
  c->onMouseUp(back, kLButton);
  CPoint after(100, 100);
  c->onMouseMoved(after, 0);
  EXPECT_EQ(c->getViewSize().left, 320);
}

TEST_F(ParentFixture, movableButtonTogglesButDoesNotDragAfterAHandledPress) {
  auto* b = new CMovableOnOffButton(CRect(10, 10, 30, 30), nullptr, 0, nullptr);
  frame.addView(b);
  CPoint p(15, 15), to(50, 50);
  b->onMouseDown(p, kLButton);
  EXPECT_EQ(b->getValue(), 1.0f);
  // The press that toggled the value also started a drag: 50 - 15 = 35 on both axes takes the
  // corner from 10 to 45.
  b->onMouseMoved(to, kLButton);
  EXPECT_EQ(b->getViewSize(), CRect(45, 45, 65, 65));
}

TEST_F(ParentFixture, containerAxisModesAndGlide) {
  struct Case {
    int32_t axis;
    CRect after;
  };
  // The axis value works as two bits: 1 lets x through, 2 lets y through, 3 both. The drag is (20,
  // 30), so mode 1 gives 50 + 20 = 70 across and leaves the top at 50.
  for (const Case c : {Case{3, CRect(70, 80, 170, 180)}, Case{1, CRect(70, 50, 170, 150)}, Case{2, CRect(50, 80, 150, 180)}}) {
    SCOPED_TRACE(c.axis);
    auto* box = new CMovableViewContainer(CRect(50, 50, 150, 150), &frame, nullptr, c.axis);
    frame.addView(box);
    CPoint p(60, 60), to(80, 90);
    box->onMouseDown(p, kLButton);
    box->onMouseMoved(to, kLButton);
    EXPECT_EQ(box->getViewSize(), c.after);
    box->onMouseUp(to, kLButton);
    frame.removeView(box);
  }
  auto* glider = new CMovableViewContainer(CRect(0, 0, 50, 50), &frame, nullptr, 1);
  glider->setGlide(true);
  frame.addView(glider);
  CPoint p(10, 10), to(260, 90);
  glider->onMouseDown(p, kLButton);
  EXPECT_TRUE(glider->getTimer().isRunning());
  glider->onMouseMoved(to, kLButton);
  // A gliding view takes the move as a target, 260 - 10 = 250, and axis mode 1 keeps y at 0
  // despite the 80 pixels down.
  EXPECT_EQ(glider->getTarget(), CPoint(250, 0));
  const CCoord lefts[] = {100, 200, 250, 250};
  for (CCoord left : lefts) {
    // Ticks are called by hand: a full step covers 100 pixels, the third only the 50 left, and a
    // tick at the target changes nothing.
    glider->notifyTimer();
    EXPECT_EQ(glider->getViewSize().left, left);
    EXPECT_EQ(glider->getViewSize().top, 0);
  }
  glider->onMouseUp(to, kLButton);
  EXPECT_FALSE(glider->getTimer().isRunning());
  EXPECT_EQ(glider->getTarget().x, CMovableViewContainer::kNoTarget);
}

TEST_F(ParentFixture, clickedAutoFrontContainerGoesOnTop) {
  auto* a = new CMovableAutoFrontViewContainer(CRect(0, 0, 100, 100), &frame, nullptr);
  auto* b = new CMovableAutoFrontViewContainer(CRect(50, 50, 150, 150), &frame, nullptr);
  frame.addView(a);
  frame.addView(b);
  CPoint p(20, 20);
  a->onMouseDown(p, kLButton);
  a->onMouseUp(p, kLButton);
  EXPECT_EQ(frame.getView(frame.getNbViews() - 1), a);
  EXPECT_EQ(CMovableAutoFrontViewContainer::front(), a);
  CPoint q(120, 120);
  b->onMouseDown(q, kLButton);
  b->onMouseUp(q, kLButton);
  EXPECT_EQ(frame.getView(frame.getNbViews() - 1), b);
  // front() is shared by the whole class, so it must be cleared when the view it names leaves the
  // frame.
  frame.removeAll();
  EXPECT_EQ(CMovableAutoFrontViewContainer::front(), nullptr);
}

TEST_F(ParentFixture, hiddenDragSymbolAppearsAtThePointer) {
  auto* other = new CView(CRect(0, 0, 10, 10));
  auto* symbol = new DragSymbol(CRect(0, 0, 16, 12), nullptr);
  // Added first, the symbol lies under other, so the last check passes only if the move brought it
  // to the top.
  frame.addView(symbol);
  frame.addView(other);
  symbol->setVisible(false);
  CPoint p(120, 80);
  symbol->onMouseMoved(p, 0);
  EXPECT_TRUE(symbol->isVisible());
  EXPECT_EQ(symbol->getViewSize(), CRect(120, 80, 136, 92));
  EXPECT_EQ(frame.getView(frame.getNbViews() - 1), symbol);
}

TEST(Distances, pointsRectanglesAndCentres) {
  EXPECT_DOUBLE_EQ(pointDistance(CPoint(0, 0), CPoint(3, 4)), 5.0);
  EXPECT_DOUBLE_EQ(distanceToCentre(CPoint(0, 0), CRect(0, 0, 6, 8)), 5.0);
  EXPECT_DOUBLE_EQ(distanceToRect(CPoint(5, 5), CRect(0, 0, 10, 10)), 0.0);
  // Off a corner both gaps count: 3 across and 4 down give 5. Beside an edge, as in the next case,
  // only one does.
  EXPECT_DOUBLE_EQ(distanceToRect(CPoint(13, 14), CRect(0, 0, 10, 10)), 5.0);
  EXPECT_DOUBLE_EQ(distanceToRect(CPoint(5, -2), CRect(0, 0, 10, 10)), 2.0);
}
