// The tuner page against a scripted plug-in: note, cents and lamp for measured notes, the
// cents digits, the reference edit with its limits and reset, and the engine tuner
// switched off however the page goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/tuner_page.h"
#include "platform/vstgui/draw_context.h"
#include "editor/embedded_skin.h"

using namespace VSTGUI;

namespace {

// Lives outside the page, since the host object moves into the page and dies with it; the on and
// off counts stay readable after page.reset(). A note of -1 means no pitch.
struct HostState {
  int on = 0, off = 0;
  float note = -1.0f;
  float reference = 440.0f;
  bool audio = true;
};

// The plug-in's reference rules: tiny values ignored, 440 snapped, else 410..470.
class ScriptedHost : public TunerHost {
 public:
  explicit ScriptedHost(HostState& s) : s_(s) {}
  void tunerOn() override { ++s_.on; }
  void tunerOff() override { ++s_.off; }
  float getTunerNote() override { return s_.note; }
  void setTunerReference(float hz) override {
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the former reference then stays, as when "-3" is typed after "415.5".
    if (!(hz > 1e-7f)) return;
    s_.reference = std::fabs(hz - 440.0f) <= 1e-7f ? 440.0f : std::clamp(hz, 410.0f, 470.0f);
  }
  void resetTunerReference() override { s_.reference = 440.0f; }
  bool isTunerAt440() override { return s_.reference == 440.0f; }
  float getTunerReference() override { return s_.reference; }
  bool audioRecent() override { return s_.audio; }

 private:
  // Not owned: the state must outlive the page that owns this host, which is why the fixture
  // declares state before page.
  HostState& s_;
};

struct NullListener : CControlListener {
  void valueChanged(CControl*) override {}
};

struct TunerFixture : ::testing::Test {
  void SetUp() override {
    registerVelmorSkin();
    page = std::make_unique<VelmorTunerDialog>(std::make_unique<ScriptedHost>(state));
    view = page->createView(frame.getViewSize(), &frame, &listener);
    frame.setModalView(view);
  }
  void tickWith(float note) {
    state.note = note;
    page->tick();
  }
  HostState state;
  CFrame frame{CRect(0, 0, 740, 460), nullptr, nullptr};
  NullListener listener;
  std::unique_ptr<VelmorTunerDialog> page;
  CView* view = nullptr;
};

}  // namespace

TEST_F(TunerFixture, buildingStartsTheTunerAndPolling) {
  EXPECT_EQ(state.on, 1);
  ASSERT_NE(page->getTimer(), nullptr);
  EXPECT_TRUE(page->getTimer()->isRunning());
  EXPECT_EQ(page->getTimer()->getInterval(), 80u);
  EXPECT_EQ(page->getFrequencyEdit()->getText(), std::string("440.0"));
  EXPECT_FALSE(page->getResetButton()->isVisible());
  EXPECT_FALSE(page->getCentsDisplay()->isVisible());
  // The page is centred on the editor.
  EXPECT_EQ(view->getViewSize(), CRect(0, 30, 740, 430));
  // The timer drives the poll.
  state.note = 57.0f;
  // The first call only starts the count at 1000; with an interval of 80 the poll is due at 1080,
  // so 1079 must still leave the display at -1. Note 57 then gives 57 mod 12 = 9.
  CVSTGUITimer::fireDue(1000);  // arms
  CVSTGUITimer::fireDue(1079);
  EXPECT_EQ(page->getNoteDisplay()->getNote(), -1);
  CVSTGUITimer::fireDue(1080);
  EXPECT_EQ(page->getNoteDisplay()->getNote(), 9);
}

TEST_F(TunerFixture, showsNoteCentsAndLampOfMeasuredNotes) {
  struct Case {
    float note;
    int32_t pitchClass, cents;
    float lamp;
  };
  // The nearest whole note gives the pitch class and the rest the cents: 68.98 rounds to 69, so 69
  // mod 12 = 9 and -2 cents. A half rounds up, so 60.5 is 61 at -50, not 60 at +50. The lamp is
  // lit at -2 and 0 cents and dark at 4.
  for (const Case c : {Case{69.04f, 9, 4, 0.0f}, Case{68.98f, 9, -2, 1.0f}, Case{60.5f, 1, -50, 0.0f},
                       Case{72.0f, 0, 0, 1.0f}}) {
    SCOPED_TRACE(c.note);
    tickWith(c.note);
    EXPECT_EQ(page->getNoteDisplay()->getNote(), c.pitchClass);
    EXPECT_EQ(page->getCentsDisplay()->getCents(), c.cents);
    EXPECT_TRUE(page->getCentsDisplay()->isVisible());
    EXPECT_NEAR(page->getMeter()->getValue(), static_cast<float>(c.cents), 0.6f);
    EXPECT_EQ(page->getLamp()->getValue(), c.lamp);
  }
}

TEST_F(TunerFixture, noPitchOrNoAudioCentresTheNeedleAndHidesTheCents) {
  tickWith(69.2f);
  tickWith(-1.0f);
  EXPECT_EQ(page->getNoteDisplay()->getNote(), -1);
  EXPECT_EQ(page->getMeter()->getValue(), 0.0f);
  EXPECT_FALSE(page->getCentsDisplay()->isVisible());
  EXPECT_EQ(page->getLamp()->getValue(), 0.0f);
  tickWith(69.2f);
  state.audio = false;  // a pitch without recent audio counts as none
  tickWith(69.3f);
  EXPECT_EQ(page->getNoteDisplay()->getNote(), -1);
}

TEST_F(TunerFixture, anUnchangedNoteRedrawsNothing) {
  tickWith(69.04f);
  // Empties the invalid area left by the first tick, so that anything found later comes from the
  // tick under test.
  frame.redraw(true);
  ASSERT_TRUE(frame.getInvalidArea().isEmpty());
  tickWith(69.04f);
  EXPECT_TRUE(frame.getInvalidArea().isEmpty());
  tickWith(69.3f);
  EXPECT_FALSE(frame.getInvalidArea().isEmpty());
}

TEST(TunerCents, digitsAndMinusPlacement) {
  struct Case {
    int32_t cents;
    CCoord minusX, plusX, tensX, tensOffset, unitsOffset;
  };
  // -1 marks a part that is not drawn. The sign sits at 503 before one digit and at 473 before
  // two, where the tens digit takes 490. Digits are 42 apart in their strips; the units strip
  // starts at 0 and the tens strip at 1, so -23 gives a tens offset of (2 - 1) * 42 = 42 and a
  // units offset of 3 * 42.
  for (const Case c : {Case{-7, 503, -1, -1, 0, 7 * 42}, Case{-23, 473, -1, 490, 42, 3 * 42},
                       Case{50, -1, 473, 490, 4 * 42, 0}, Case{0, -1, -1, -1, 0, 0}, Case{4, -1, 503, -1, 0, 4 * 42},
                       Case{10, -1, 473, 490, 0, 0}}) {
    SCOPED_TRACE(c.cents);
    const auto l = TunerCentsTextDisplay::layoutFor(c.cents);
    EXPECT_EQ(l.minusX, c.minusX);
    EXPECT_EQ(l.plusX, c.plusX);
    EXPECT_EQ(l.tensX, c.tensX);
    if (c.tensX >= 0) {
      EXPECT_EQ(l.tensOffset, c.tensOffset);
    }
    EXPECT_EQ(l.unitsX, 520);
    EXPECT_EQ(l.unitsOffset, c.unitsOffset);
  }
}

TEST_F(TunerFixture, centsDrawTheSignWhereTheLayoutSays) {
  // Reads the fourth byte, the alpha, of one pixel within each of the two sign positions, from a
  // new context per call.
  auto probe = [&](float note) {
    tickWith(note);
    COffscreenContext ctx(740, 400);
    page->getCentsDisplay()->draw(&ctx);
    uint8_t near[4], far[4];
    ctx.getStoredPixel(503 + 8, 353, near);
    ctx.getStoredPixel(473 + 8, 353, far);
    return std::make_pair(near[3], far[3]);
  };
  auto [nearA, farA] = probe(68.93f);  // -7 cents
  EXPECT_GT(nearA, 200);
  EXPECT_EQ(farA, 0);
  // The near pixel is left unchecked here: the tens digit starts at 490 and may cover it.
  auto [nearB, farB] = probe(68.77f);  // -23 cents
  EXPECT_GT(farB, 200);
  (void)nearB;
  auto [nearC, farC] = probe(69.07f);  // +7 cents: the plus where the minus would be
  EXPECT_GT(nearC, 200);
  EXPECT_EQ(farC, 0);
}

TEST_F(TunerFixture, referenceEditKeepsLimitsAndResetRestores440) {
  CTextEdit* edit = page->getFrequencyEdit();
  struct Case {
    const char* typed;
    const char* shown;
    bool resetShown;
  };
  // The rows run in order and share one page, so a refused entry shows the previous row's value:
  // "abc" and "-3" both keep 415.5.
  for (const Case c : {Case{"500", "470.0", true}, Case{"432", "432.0", true}, Case{"415.5", "415.5", true},
                       Case{"abc", "415.5", true}, Case{"-3", "415.5", true}, Case{"300", "410.0", true},
                       Case{"440", "440.0", false}}) {
    SCOPED_TRACE(c.typed);
    edit->setText("");
    edit->typeText(std::string(c.typed) + "\n");
    EXPECT_EQ(std::string(edit->getText()), c.shown);
    EXPECT_EQ(page->getResetButton()->isVisible(), c.resetShown);
  }
  edit->setText("");
  edit->typeText("500\n");
  // Made apart from the page's own button: valueChanged goes by the tag and the value, and a kick
  // button acts on 0, the release.
  CKickButton reset(CRect(0, 0, 1, 1), nullptr, VelmorTunerDialog::kResetTag, nullptr);
  reset.setValue(1.0f);
  EXPECT_EQ(page->valueChanged(&reset), 0);
  EXPECT_EQ(std::string(edit->getText()), "470.0");  // the press does nothing
  reset.setValue(0.0f);
  EXPECT_EQ(page->valueChanged(&reset), 0);
  EXPECT_EQ(std::string(edit->getText()), "440.0");
  EXPECT_FALSE(page->getResetButton()->isVisible());
}

TEST_F(TunerFixture, hzButtonOpensTheEditAndHidesWhileEditing) {
  CControl* hz = page->getHzButton();
  hz->setValue(1.0f);
  EXPECT_EQ(page->valueChanged(hz), 0);
  // Unlike the kick buttons this one acts on 1, and the page sets it back to 0 itself, ready for
  // the next press.
  EXPECT_EQ(hz->getValue(), 0.0f);
  EXPECT_TRUE(page->getFrequencyEdit()->isEditing());
  EXPECT_EQ(page->getFrequencyEdit()->getHoriAlign(), kCenterText);
  EXPECT_FALSE(hz->isVisible());
  page->getFrequencyEdit()->typeText("\n");
  EXPECT_FALSE(page->getFrequencyEdit()->isEditing());
  EXPECT_EQ(page->getFrequencyEdit()->getHoriAlign(), kRightText);
  EXPECT_TRUE(hz->isVisible());
}

TEST_F(TunerFixture, closeButtonSwitchesTheTunerOffOnce) {
  CKickButton close(CRect(0, 0, 1, 1), nullptr, VelmorTunerDialog::kCloseTag, nullptr);
  close.setValue(1.0f);
  EXPECT_EQ(page->valueChanged(&close), 0);
  EXPECT_EQ(state.off, 0);
  close.setValue(0.0f);
  // The release returns 2, which closes the page; the tuner is already off by then, and destroying
  // the page must not switch it off a second time.
  EXPECT_EQ(page->valueChanged(&close), 2);
  EXPECT_EQ(state.off, 1);
  EXPECT_FALSE(page->getTimer()->isRunning());
  page.reset();
  EXPECT_EQ(state.off, 1);
}

TEST_F(TunerFixture, pageGoingOtherwiseSwitchesTheTunerOff) {
  // The window closes: the frame drops its views first, then the page object goes.
  frame.removeAll(true);
  // Nothing calls valueChanged here, so the switch-off has to come from the teardown itself, and
  // just once over both steps.
  page.reset();
  EXPECT_EQ(state.off, 1);
}
