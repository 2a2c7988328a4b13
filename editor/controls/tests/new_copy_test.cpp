// newCopy of the library's views: a copy is a new, unattached view of the same class
// with the original's settings, and every bitmap it shares is counted once more, so the
// original and the copy can each be released on their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "editor/controls/editor_views.h"
#include "editor/controls/id_menu.h"
#include "editor/controls/label.h"
#include "editor/controls/movable_views.h"
#include "editor/controls/multi_state_buttons.h"
#include "editor/controls/stretchable.h"
#include "editor/controls/text_display.h"
#include "editor/controls/value_sliders.h"

using namespace VSTGUI;

namespace {

struct Case {
  const char* type;
  std::function<CView*(CBitmap*)> make;
};

}  // namespace

TEST(NewCopy, copiesKeepClassSettingsAndTheirOwnCounts) {
  auto* bitmap = new CBitmap(40, 80);
  // The display a tooltip layer lies over (the layer takes its rectangle).
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  auto* display = new CTextDisplay(CRect(1, 2, 41, 42), &frame, LabelStyle(), 10, 10, 8, 1);
  const Case cases[] = {
      {"CView", [](CBitmap* b) { auto* v = new CView(CRect(1, 2, 41, 42)); v->setBackground(b); return v; }},
      {"CControl", [](CBitmap* b) { return new CControl(CRect(1, 2, 41, 42), nullptr, 7, b); }},
      {"Label", [](CBitmap* b) { return new Label(CRect(1, 2, 41, 42), "Twelve", kCenterText, b); }},
      {"CRedirectPad", [](CBitmap*) { return new CRedirectPad(CRect(1, 2, 41, 42), nullptr); }},
      {"COnOffButtonTriple", [](CBitmap* b) { return new COnOffButtonTriple(CRect(1, 2, 41, 42), nullptr, 7, b, 1); }},
      {"COnOffButtonQuad", [](CBitmap* b) { return new COnOffButtonQuad(CRect(1, 2, 41, 42), nullptr, 7, b, 1, true); }},
      {"COnOffButtonHexa", [](CBitmap* b) { return new COnOffButtonHexa(CRect(1, 2, 41, 42), nullptr, 7, b, 1, true); }},
      {"CMovableControl", [](CBitmap* b) { return new CMovableControl(CRect(1, 2, 41, 42), nullptr, 7, b); }},
      {"StretchableRect", [](CBitmap* b) { return new StretchableRect(CRect(1, 2, 41, 42), b, b, b, b); }},
      {"RepeatingAnimKnob",
       [](CBitmap* b) { return new RepeatingAnimKnob(CRect(1, 2, 41, 42), nullptr, 7, b, CPoint(), b); }},
      {"CHoverKickButtonWithCount",
       [](CBitmap* b) {
         return new CHoverKickButtonWithCount(CRect(1, 2, 41, 42), nullptr, 7, b, nullptr, kWhiteCColor, CRect(0, 0, 10, 10));
       }},
      {"VerticalDivider", [](CBitmap* b) { return new VerticalDivider(CRect(1, 2, 41, 42), nullptr, 7, b); }},
      {"CTextDisplayTooltipView",
       [display](CBitmap* b) {
         auto* v = new CTextDisplayTooltipView(display);
         v->setBackground(b);
         return v;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const int32_t before = bitmap->getNbReference();
    CView* original = c.make(bitmap);
    original->setVisible(false);
    original->setMouseableArea(CRect(5, 6, 30, 31));
    original->setAttribute('row ', 3);
    auto* control = dynamic_cast<CControl*>(original);
    if (control) control->setValue(0.75f);
    const int32_t held = bitmap->getNbReference();

    CView* copy = original->newCopy();
    EXPECT_TRUE(copy->isTypeOf(c.type));
    EXPECT_EQ(copy->getNbReference(), 1);
    EXPECT_EQ(copy->getParentView(), nullptr);
    EXPECT_EQ(copy->getViewSize(), CRect(1, 2, 41, 42));
    EXPECT_EQ(copy->getMouseableArea(), CRect(5, 6, 30, 31));
    EXPECT_FALSE(copy->isVisible());
    int32_t row = 0;
    EXPECT_TRUE(copy->getAttribute('row ', row));
    EXPECT_EQ(row, 3);
    if (control) {
      auto* copied = dynamic_cast<CControl*>(copy);
      ASSERT_NE(copied, nullptr);
      EXPECT_EQ(copied->getTag(), control->getTag());
      EXPECT_FLOAT_EQ(copied->getValue(), 0.75f);
    }
    EXPECT_EQ(bitmap->getNbReference() - before, 2 * (held - before));  // every shared bitmap counted again
    original->forget();
    EXPECT_EQ(bitmap->getNbReference() - before, held - before);
    copy->forget();
    EXPECT_EQ(bitmap->getNbReference(), before);
  }
  display->forget();
  bitmap->forget();
}

// A divider copied in the middle of a drag goes on where the original is: the same
// position, and the same grab offset for the rest of the drag.
TEST(NewCopy, aDividersCopyKeepsItsPositionAndGrabOffset) {
  VerticalDivider divider(CRect(0, 100, 200, 108), nullptr, 28, nullptr);
  CPoint grab(50, 104), to(50, 150);
  divider.onMouseDown(grab, kLButton);  // grabbed 4 pixels below its top
  divider.onMouseMoved(to, kLButton);
  ASSERT_EQ(divider.getPosition(), 146);
  std::unique_ptr<VerticalDivider, void (*)(VerticalDivider*)> copy(divider.newCopy(),
                                                                    [](VerticalDivider* d) { d->forget(); });
  EXPECT_EQ(copy->getPosition(), 146);
  CPoint end(50, 130);
  copy->onMouseUp(end, kLButton);
  EXPECT_EQ(copy->getPosition(), 126) << "the grab offset came along";
  EXPECT_EQ(copy->getValue(), 0.0f);
}

// A label's copy shows the text the original was given last.
TEST(NewCopy, aLabelsCopyKeepsItsText) {
  Label label(CRect(0, 0, 80, 16), "First");
  label.setText("Second");
  std::unique_ptr<Label, void (*)(Label*)> copy(label.newCopy(), [](Label* l) { l->forget(); });
  EXPECT_EQ(copy->getText(), "Second");
  EXPECT_EQ(copy->getHoriAlign(), label.getHoriAlign());
}
