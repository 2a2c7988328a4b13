// Tempo, time signature, metronome and click volume of the channel strip, driven by
// the frame's mouse, wheel and key events with the test's clock.
#include <cmath>
#include <cstring>

#include "standalone/strip/tests/strip_fixture.h"

using namespace VSTGUI;

namespace {

// The tap button shows once the tempo display has been clicked.
class TempoTest : public StripTest {
 protected:
  // Clicks the display only while the tap button is hidden, because a second click on the display
  // would hide the controls again.
  void showTempoControls() {
    if (!strip->getTapButton()->isVisible()) clickView(strip->getTempoButton());
    ASSERT_TRUE(strip->getTapButton()->isVisible());
  }
  // Sets the clock before the click, so that the tap is timed at t; the difference between two
  // calls is the interval the strip measures.
  void tapAt(uint32_t t) {
    now = t;
    clickView(strip->getTapButton());
  }
  // Opens the tempo text for typing with a press that carries the double-click flag; a plain click
  // on the display shows or hides the slider and the tap button instead.
  void openText() {
    const CPoint p = centre(strip->getTempoButton());
    press(p.x, p.y, kLButton | kDoubleClick);
    release(p.x, p.y);
  }
  std::string text() const { return strip->getTempoEdit()->getText(); }
};

// Two taps 500 ms apart give 60000 / 500 = 120. The third tap averages the two intervals to 550
// ms, and 60000 / 550 = 109.09 arrives as 109.
TEST_F(TempoTest, tapsAverageTheirIntervalsInWholeMilliseconds) {
  showTempoControls();
  tapAt(10000);
  EXPECT_FALSE(handler.called("tempo")) << "one tap has no interval";
  tapAt(10500);
  EXPECT_DOUBLE_EQ(handler.tempo, 120.0);
  EXPECT_EQ(text(), "120");
  tapAt(11100);  // intervals 600 and 500: 60000 / 550
  EXPECT_DOUBLE_EQ(handler.tempo, 109.0);
  EXPECT_DOUBLE_EQ(strip->getTempo(), 109.0);
  handler.calls.clear();
  tapAt(19100);  // 8 s later: the interval ends the averaging at once
  EXPECT_FALSE(handler.called("tempo"));
  EXPECT_DOUBLE_EQ(strip->getTempo(), 109.0);
  tapAt(19105);  // 5 ms: too short to count
  EXPECT_FALSE(handler.called("tempo"));
}

// An interval of 20 ms still counts, unlike the 5 ms one above, so the tempo is held at the upper
// limit and not dropped.
TEST_F(TempoTest, fastTapsStopAt320) {
  showTempoControls();
  tapAt(50000);
  tapAt(50020);  // 60000 / 20 = 3000 BPM
  EXPECT_DOUBLE_EQ(handler.tempo, 320.0);
}

// The position times 320 is the tempo, so 0.375 gives 120. Position 0 would give 0, which lies
// below the range, and comes out as 1; the slider then stands at 1/320 instead of 0.
TEST_F(TempoTest, sliderPositionsGiveWholeTempos) {
  const struct {
    float value;
    double bpm;
  } cases[] = {{0.375f, 120.0}, {0.0f, 1.0}, {1.0f, 320.0}, {0.5f, 160.0}};
  showTempoControls();
  CHorizontalSlider* slider = strip->getTempoSlider();
  for (const auto& c : cases) {
    slider->setValue(c.value);
    slider->notifyValueChanged();
    EXPECT_DOUBLE_EQ(handler.tempo, c.bpm) << "slider at " << c.value;
    EXPECT_NEAR(slider->getValue(), c.bpm / 320.0, 1e-6) << "the slider follows the tempo";
  }
  // The wheel over the slider: one beat a notch.
  slider->setValue(0.375f);
  slider->notifyValueChanged();
  EXPECT_TRUE(wheel(slider->getMouseableArea().left + 50, slider->getMouseableArea().top + 5, 1.0f));
  EXPECT_DOUBLE_EQ(handler.tempo, 121.0);
  // A press on the slider's track moves the handle there.
  const CRect area = slider->getMouseableArea();
  click(area.left + 8, area.top + 7);  // the handle's centre at the left end
  EXPECT_DOUBLE_EQ(handler.tempo, 1.0);
}

TEST_F(TempoTest, displayClickShowsSliderAndAClickElsewhereHidesIt) {
  EXPECT_FALSE(strip->getTempoSlider()->isVisible());
  clickView(strip->getTempoButton());
  EXPECT_TRUE(strip->getTempoSlider()->isVisible());
  EXPECT_TRUE(strip->getTapButton()->isVisible());
  clickView(strip->getTapButton());  // within the tempo controls: they stay
  EXPECT_TRUE(strip->getTempoSlider()->isVisible());
  click(30, 20);  // elsewhere
  EXPECT_FALSE(strip->getTempoSlider()->isVisible());
  EXPECT_FALSE(strip->getTapButton()->isVisible());
  clickView(strip->getTempoButton());
  clickView(strip->getTempoButton());  // a second click on the display hides them again
  EXPECT_FALSE(strip->getTempoSlider()->isVisible());
}

// The handler gets the typed value in full while the display rounds it: 120.5 is sent as 120.5 and
// shown as 121. Opening the text again brings back 120.5, so the fraction is not lost to the
// rounding.
TEST_F(TempoTest, typedTempoKeepsItsFractionAndShowsRounded) {
  EXPECT_FALSE(strip->onKeyDown('1', 0, 0)) << "no view takes keys before the text opens";
  openText();
  EXPECT_TRUE(strip->onKeyDown(0, VKEY_BACK, 0));
  EXPECT_TRUE(strip->getTempoEdit()->isEditing());
  EXPECT_EQ(text(), "12") << "120.00 started editing as 120";
  EXPECT_FALSE(strip->getTempoButton()->getMouseEnabled());
  EXPECT_EQ(strip->getTempoEdit()->getFontColor(), (CColor{0, 0, 0, 255}));
  clearText();
  type("120.5");
  key(0, VKEY_RETURN);
  EXPECT_DOUBLE_EQ(handler.tempo, 120.5);
  EXPECT_EQ(text(), "121");
  EXPECT_TRUE(strip->getTempoButton()->getMouseEnabled());
  EXPECT_EQ(strip->getTempoEdit()->getFontColor(), (CColor{178, 175, 174, 255}));
  openText();
  EXPECT_EQ(text(), "120.5");
  clearText();
  type("99.25");
  key(0, VKEY_RETURN);
  openText();
  EXPECT_EQ(text(), "99.25");
  key(0, VKEY_ESCAPE);
}

// Since each of these entries is refused, the tempo is still 120 when the next one opens the text.
// The upper limit itself, 320, is accepted.
TEST_F(TempoTest, typedTempoOutsideTheRangeOrNotANumberIsRefused) {
  for (const char* typed : {"500", "0", "abc", "320.5"}) {
    handler.calls.clear();
    openText();
    clearText();
    type(typed);
    key(0, VKEY_RETURN);
    EXPECT_FALSE(handler.called("tempo")) << typed;
    EXPECT_EQ(text(), "120") << typed << ": the display shows the current tempo again";
  }
  openText();
  clearText();
  type("320");
  key(0, VKEY_RETURN);
  EXPECT_DOUBLE_EQ(handler.tempo, 320.0);
}

// Each step starts from the tempo the last one left: 120 + 3 = 123, then one beat to 124 with
// Shift, then 124 - 500 held at 1.
TEST_F(TempoTest, wheelOverTheDisplayStepsWholeBeats) {
  const CPoint p = centre(strip->getTempoButton());
  EXPECT_TRUE(wheel(p.x, p.y, 3.0f));
  EXPECT_DOUBLE_EQ(handler.tempo, 123.0);
  EXPECT_TRUE(wheel(p.x, p.y, 3.0f, kShift));
  EXPECT_DOUBLE_EQ(handler.tempo, 124.0) << "Shift limits a step to one beat";
  EXPECT_TRUE(wheel(p.x, p.y, -500.0f));
  EXPECT_DOUBLE_EQ(handler.tempo, 1.0);
  handler.calls.clear();
  EXPECT_FALSE(wheel(p.x, p.y, 1.0f, 0, kMouseWheelAxisX)) << "horizontal without the extra flag";
  EXPECT_FALSE(handler.called("tempo"));
  EXPECT_TRUE(wheel(p.x, p.y, 1.0f, kWheelExtra, kMouseWheelAxisX));
  EXPECT_DOUBLE_EQ(handler.tempo, 2.0);
}

// A tempo the strip accepts is not reported back to the handler; a refused one is answered with
// the tempo still in force, here 98.6.
TEST_F(TempoTest, frameTemposOutsideTheRangeAreSentBack) {
  strip->setTempo(98.6);
  EXPECT_EQ(text(), "99");
  EXPECT_FALSE(handler.called("tempo"));
  // NaN compares false with both limits, so a check that looks only for too low or too high would
  // let it through.
  for (double bad : {0.0, 320.5, -4.0, std::nan("")}) {
    // Reset so that the 98.6 below must come from a fresh call and not from the previous round.
    handler.tempo = 0.0;
    strip->setTempo(bad);
    EXPECT_DOUBLE_EQ(handler.tempo, 98.6) << bad;
  }
}

TEST_F(TempoTest, timeSignatureMenuIdsAndDisplayText) {
  CIdMenu* menu = strip->getTimeSignatureMenu();
  // An id holds the numerator times 256 plus the denominator: 7/8 is 7 * 256 + 8 = 1800. Ids and
  // titles both run in the menu's order.
  const int32_t ids[] = {514, 516, 772, 1028, 1284, 1540, 1796, 1288, 1544, 1800, 2312, 2824, 3080};
  const char* titles[] = {"2/2", "2/4", "3/4", "4/4", "5/4", "6/4", "7/4", "5/8", "6/8", "7/8", "9/8", "11/8", "12/8"};
  ASSERT_EQ(menu->getNbEntries(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(menu->getLastId(i), ids[i]);
    EXPECT_EQ(menu->getEntry(i)->title, titles[i]);
  }
  // Choosing "7/8": the hover button pops the menu, the chooser picks entry 9.
  COptionMenu::setChooser([](COptionMenu&) { return 9; });
  clickView(strip->getTimeSignatureHover());
  // The chooser is static, shared by the menus; left set, it would go on choosing entry 9 in later
  // tests.
  COptionMenu::setChooser(nullptr);
  EXPECT_TRUE(handler.called("signature 7/8"));
  // The display puts a hair space (U+200A) on either side of the slash, unlike the menu title. The
  // literal is split before the 8, because 8 is a hex digit and would be read as part of the \x8A
  // escape.
  EXPECT_STREQ(strip->getTimeSignatureText(), "7\xE2\x80\x8A/\xE2\x80\x8A" "8");
  EXPECT_STREQ(menu->getDisplayTitle(), strip->getTimeSignatureText());
  EXPECT_EQ(strip->getTimeSignatureHover()->getValue(), 0.0f) << "the hover button springs back";
  for (int i = 0; i < 13; ++i) EXPECT_EQ(menu->getEntry(i)->checked, i == 9) << "only the chosen entry is checked: " << i;
  strip->setTimeSignature(3, 4);
  EXPECT_TRUE(menu->getEntry(2)->checked);
  EXPECT_FALSE(menu->getEntry(9)->checked);
}

// A signature the menu has is taken without a call to the handler. 5/16 and 0/0 are not in the
// menu, so the strip keeps 6/8 and reports that.
TEST_F(TempoTest, frameSignaturesOutsideTheMenuAreSentBack) {
  strip->setTimeSignature(6, 8);
  EXPECT_EQ(std::string(strip->getTimeSignatureText()), "6\xE2\x80\x8A/\xE2\x80\x8A" "8");
  EXPECT_TRUE(handler.calls.empty());
  strip->setTimeSignature(5, 16);
  EXPECT_TRUE(handler.called("signature 6/8"));
  EXPECT_EQ(std::string(strip->getTimeSignatureText()), "6\xE2\x80\x8A/\xE2\x80\x8A" "8");
  // Without this the call recorded for 5/16 would satisfy the next check.
  handler.calls.clear();
  strip->setTimeSignature(0, 0);
  EXPECT_TRUE(handler.called("signature 6/8"));
}

TEST_F(TempoTest, metronomeSwitch) {
  clickView(strip->getMetronomeButton());
  EXPECT_TRUE(handler.called("metronome on"));
  clickView(strip->getMetronomeButton());
  EXPECT_TRUE(handler.called("metronome off"));
  handler.calls.clear();
  // Set from outside, the switch moves without reporting back to the handler.
  strip->setMetronome(true);
  EXPECT_EQ(strip->getMetronomeButton()->getValue(), 1.0f);
  EXPECT_TRUE(handler.calls.empty());
}

// The knob's travel from 0 to 1 covers -36 to 12 dB, so dB = 48 * value - 36 and the gain is
// 10^(dB / 20). At 0.5 that is -12 dB, a gain of 0.251189.
TEST_F(TempoTest, clickKnobSendsGainAndShowsItsDbAboveTheKnob) {
  CAnimKnob* knob = strip->getClickKnob();
  EXPECT_EQ(knob->getValue(), 0.75f);
  const struct {
    float value;
    float gain;
    const char* label;
  } cases[] = {{0.75f, 1.0f, "0.0 dB"}, {0.0f, 0.015849f, "-36.0 dB"}, {1.0f, 3.981072f, "12.0 dB"}, {0.5f, 0.251189f, "-12.0 dB"}};
  for (const auto& c : cases) {
    knob->setValue(c.value);
    knob->notifyValueChanged();
    EXPECT_NEAR(handler.clickGain, c.gain, 1e-5f) << c.label;
    ASSERT_NE(strip->getFloater(), nullptr);
    EXPECT_STREQ(strip->getFloater()->getText(), c.label);
    EXPECT_EQ(strip->getFloaterPoint(), CPoint(375, 14)) << "12 pixels above the knob's top, at its centre";
  }
  // The wheel moves the knob by 1 dB.
  knob->setValue(0.75f);
  const CPoint p = centre(knob);
  wheel(p.x, p.y, 1.0f);
  EXPECT_NEAR(20.0f * std::log10(handler.clickGain), 1.0f, 1e-4f);
  // The frame's gains come back as knob positions.
  strip->setMetronomeVolume(1.0f);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.75f);
  // A gain of 0 has no finite dB value and lands at the bottom of the travel; 100 is 40 dB, beyond
  // the knob's 12, and lands at the top.
  strip->setMetronomeVolume(0.0f);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.0f);
  strip->setMetronomeVolume(100.0f);
  EXPECT_FLOAT_EQ(knob->getValue(), 1.0f);
}

TEST_F(TempoTest, knobPressShowsTheLabelAtOnceAndItGoesAfter600ms) {
  CAnimKnob* knob = strip->getClickKnob();
  const CPoint p = centre(knob);
  press(p.x, p.y);
  ASSERT_NE(strip->getFloater(), nullptr) << "begin-edit shows the label before any move";
  EXPECT_STREQ(strip->getFloater()->getText(), "0.0 dB");
  release(p.x, p.y);
  idle();
  advance(599);
  EXPECT_NE(strip->getFloater(), nullptr);
  // A change in the meantime keeps the label and restarts the time.
  knob->setValue(0.8f);
  knob->notifyValueChanged();
  idle();
  // By now 1198 ms have passed since the release, so the label can still be there only if the
  // change restarted the time; the last millisecond then completes the 600.
  advance(599);
  EXPECT_NE(strip->getFloater(), nullptr);
  advance(1);
  EXPECT_EQ(strip->getFloater(), nullptr);
}

}  // namespace

// A knob mode the plug-in reports is kept: circular takes the pointer's angle (the top
// of the knob is the middle of its travel), linear the pointer's travel.
TEST_F(TempoTest, clickKnobFollowsTheCircularAndLinearModesAPlugInReports) {
  CAnimKnob* knob = strip->getClickKnob();
  const CRect r = knob->getViewSize();
  const CCoord cx = (r.left + r.right) / 2;
  struct Restore {
    VelmorChannelStripEditor* strip;
    ~Restore() { strip->setKnobMode(kRelativCircularMode); }  // the mode is the process's
  } restore{strip};
  strip->setKnobMode(kCircularMode);
  press(cx, r.top);
  release(cx, r.top);
  EXPECT_NEAR(knob->getValue(), 0.5f, 0.01f);
  strip->setKnobMode(kLinearMode);
  // From 0.75 the 40 pixels add 40 / 200 = 0.2, which ends at 0.95.
  knob->setValue(0.75f);
  press(cx, r.top + 20);
  move(cx + 10, r.top + 20 - 30, kLButton);  // right 10 and up 30: 40 of the 200 pixels
  release(cx + 10, r.top - 10);
  EXPECT_NEAR(knob->getValue(), 0.95f, 1e-5f);
}
