// The master section: the fader with its dB box (typing, snapping, wheel,
// Control-click), the mute switch and the meters' ballistics.
#include <cmath>

#include "standalone/strip/tests/strip_fixture.h"

using namespace VSTGUI;

namespace {

class MasterTest : public StripTest {
 protected:
  velmor::strip::CdBEdit* box() const { return strip->getMasterEdit(); }
  CVerticalSlider* fader() const { return strip->getMasterFader(); }
  std::string boxText() {
    // Idles before reading, so an update of the text left for the idle call is included.
    idle();
    return box()->getText();
  }
  // Replaces the text as a user would: a click opens the edit, backspaces empty it and Return
  // commits. The assertion leaves only this helper, not the calling test, so a box that does not
  // open also shows up as failures in the caller.
  void typeIntoBox(const std::string& text) {
    clickView(box());
    ASSERT_TRUE(box()->isEditing());
    clearText();
    type(text);
    key(0, VKEY_RETURN);
  }
  // Turns a linear gain back into dB: 1 gives 0, 0.5 gives about -6.02. The gain must be above 0.
  static float db(float gain) { return 20.0f * std::log10(gain); }
};

TEST_F(MasterTest, startsAtZeroDbWithTheFaderAtThreeQuarters) {
  // Position runs linearly over -36 to 12 dB, so 0 dB lies at (0 + 36) / 48 = 0.75.
  EXPECT_FLOAT_EQ(box()->getValue(), 0.75f);
  EXPECT_FLOAT_EQ(fader()->getValue(), 0.75f);
  EXPECT_EQ(boxText(), "0.0");
  EXPECT_EQ(fader()->getListener(), box()) << "the fader reports to its box";
}

TEST_F(MasterTest, faderEndsGiveTheRangeEndsNotSilence) {
  const CRect r = fader()->getViewSize();
  // Dragging the handle to the bottom.
  press(r.left + 14, r.top + 60);
  // Goes 40 pixels past the end, so the value reaches its limit wherever the handle was grabbed.
  // The limit is -36 dB, a gain of 10^(-36/20) = 0.015849 and not 0; the other end is 10^(12/20) =
  // 3.981072.
  move(r.left + 14, r.bottom + 40, kLButton);
  release(r.left + 14, r.bottom + 40);
  EXPECT_NEAR(handler.masterGain, 0.015849f, 1e-5f);
  EXPECT_EQ(boxText(), "-36.0");
  press(r.left + 14, r.top + 60);
  move(r.left + 14, r.top - 40, kLButton);
  release(r.left + 14, r.top - 40);
  EXPECT_NEAR(handler.masterGain, 3.981072f, 1e-5f);
  EXPECT_EQ(boxText(), "12.0");
  // Control-click on the box: back to 0 dB.
  clickView(box(), kLButton | kControl);
  EXPECT_NEAR(handler.masterGain, 1.0f, 1e-6f);
  EXPECT_EQ(boxText(), "0.0");
  EXPECT_FLOAT_EQ(fader()->getValue(), 0.75f);
}

TEST_F(MasterTest, typingSetsTheLevelAndClampsAtTheEnds) {
  // Position is (dB + 36) / 48: 3 gives 39 / 48 = 0.8125 and -12.5 gives 23.5 / 48. The rows share
  // one box, so "abc" following -12.5 shows that text without a number is read as 0 dB rather than
  // ignored. 100 and -100 stop at the range ends.
  const struct {
    const char* typed;
    float position;
    const char* shown;
  } cases[] = {{"3", 0.8125f, "3.0"}, {"-12.5", 0.48958333f, "-12.5"}, {"abc", 0.75f, "0.0"},
               {"100", 1.0f, "12.0"}, {"-100", 0.0f, "-36.0"}};
  for (const auto& c : cases) {
    typeIntoBox(c.typed);
    EXPECT_NEAR(box()->getValue(), c.position, 1e-6f) << c.typed;
    EXPECT_NEAR(fader()->getValue(), c.position, 1e-6f) << c.typed << ": the fader follows";
    EXPECT_EQ(boxText(), c.shown) << c.typed;
  }
  EXPECT_NEAR(db(handler.masterGain), -36.0f, 1e-4f);
}

TEST_F(MasterTest, wheelOverTheBoxStepsOneDbOrATenthWithShift) {
  const CPoint p = centre(box());
  EXPECT_TRUE(wheel(p.x, p.y, 1.0f));
  EXPECT_NEAR(db(handler.masterGain), 1.0f, 1e-4f);
  // One dB is 1/48 of the travel.
  EXPECT_NEAR(fader()->getValue(), 0.75f + 1.0f / 48.0f, 1e-6f);
  // With Shift the step is a tenth: 1.0 - 0.1 = 0.9 dB.
  EXPECT_TRUE(wheel(p.x, p.y, -1.0f, kShift));
  EXPECT_NEAR(db(handler.masterGain), 0.9f, 1e-4f);
  EXPECT_EQ(boxText(), "0.9");
  // The horizontal axis is refused unless kWheelExtra is set; with it the step is a whole dB
  // again, 0.9 + 1 = 1.9.
  EXPECT_FALSE(wheel(p.x, p.y, 1.0f, 0, kMouseWheelAxisX));
  EXPECT_TRUE(wheel(p.x, p.y, 1.0f, kWheelExtra, kMouseWheelAxisX));
  EXPECT_NEAR(db(handler.masterGain), 1.9f, 1e-4f);
}

TEST_F(MasterTest, aFaderMoveOfOneStepSnapsToTheTenthDbGrid) {
  // Off the grid first (a drag lands anywhere), then one wheel step on the fader.
  fader()->setValue(0.7531f);
  fader()->notifyValueChanged();
  EXPECT_NEAR(box()->getValue(), 0.7531f, 1e-6f) << "a drag is not snapped";
  const CPoint p = centre(fader());
  wheel(p.x, p.y, 1.0f);
  const float grid = 0.1f / 48.0f;
  const float position = box()->getValue();
  EXPECT_NEAR(position / grid, std::round(position / grid), 1e-3f) << position;
  // The unsnapped result would be about 1.149 dB, between the grid points 1.1 and 1.2. The
  // tolerance of one grid step accepts either neighbour, while the check above demands that it is
  // a grid point.
  EXPECT_NEAR(position, 0.7531f + 1.0f / 48.0f, grid);
  EXPECT_FLOAT_EQ(fader()->getValue(), position);
}

TEST_F(MasterTest, frameGainsMoveBoxAndFaderSilently) {
  strip->setMasterVolume(1.0f);
  EXPECT_FLOAT_EQ(fader()->getValue(), 0.75f);
  strip->setMasterVolume(0.0f);
  // A gain of 0 has no finite dB value and lands at the bottom of the travel.
  EXPECT_FLOAT_EQ(fader()->getValue(), 0.0f);
  strip->setMasterVolume(0.5f);
  EXPECT_NEAR(fader()->getValue(), (20.0f * std::log10(0.5f) + 36.0f) / 48.0f, 1e-6f);
  EXPECT_TRUE(handler.calls.empty());
  // A later user change back to the earlier level is still reported.
  clickView(box(), kLButton | kControl);
  EXPECT_TRUE(handler.called("master"));
  EXPECT_NEAR(handler.masterGain, 1.0f, 1e-6f);
}

TEST_F(MasterTest, unchangedPositionIsNotReportedAgain) {
  typeIntoBox("3");
  handler.calls.clear();
  // Both texts mean position 0.8125, so the second commit changes nothing.
  typeIntoBox("3.0");
  EXPECT_FALSE(handler.called("master"));
}

// Uses the box alone, with no listener. The default of 0.75 is again 0 dB, and the wheel step
// comes from 48 / 20 = 2.4, cut to 2 dB and divided by the range of 48.
TEST(dBEdit, offAtTheBottomUnlessTheBottomIsTheMinimum) {
  velmor::strip::CdBEdit box(-36.0f, 12.0f, CRect(0, 0, 40, 16), nullptr, 11);
  EXPECT_FLOAT_EQ(box.getDefaultValue(), 0.75f);
  EXPECT_FLOAT_EQ(box.getWheelInc(), 2.0f / 48.0f) << "the whole part of a twentieth of the range";
  box.setExternalValue(0.0f);
  EXPECT_EQ(box.valueToText(), "off");
  EXPECT_EQ(box.getExternalValue(), 0.0f);
  box.setExternalValue(1.0f);
  EXPECT_EQ(box.valueToText(), "0.0dB");
  box.setExternalValue(2.6f);
  // The gain 2.6 is rounded to 3; neither its level, about 8.3 dB, nor its position is used.
  EXPECT_EQ(box.getIntValue(), 3);
  // From here on the bottom stands for -36 dB, so the same gain of 0 reads back as 0.015849
  // instead of 0.
  box.setBottomIsMinimum(true);
  box.setExternalValue(0.0f);
  EXPECT_NEAR(box.getExternalValue(), 0.015849f, 1e-5f);
  EXPECT_EQ(box.valueToText(), "-36.0dB");
  velmor::strip::CdBEdit narrow(-5.0f, 5.0f, CRect(0, 0, 40, 16), nullptr, 11);
  // A twentieth of 10 dB is 0.5, whose whole part of 0 would leave the wheel without effect; half
  // a dB over 10 gives 0.05.
  EXPECT_FLOAT_EQ(narrow.getWheelInc(), 0.05f) << "half a dB when the range is under 20 dB";
}

TEST_F(MasterTest, muteSwitch) {
  clickView(strip->getMuteButton());
  EXPECT_TRUE(handler.called("mute on"));
  clickView(strip->getMuteButton());
  EXPECT_TRUE(handler.called("mute off"));
  handler.calls.clear();
  // A state set from outside changes the button but is not sent back to the handler.
  strip->setMute(true);
  EXPECT_EQ(strip->getMuteButton()->getValue(), 1.0f);
  EXPECT_TRUE(handler.calls.empty());
  // The mouse area leaves the picture's rim out.
  const CRect r = strip->getMuteButton()->getViewSize();
  click(r.left, r.top);
  EXPECT_TRUE(handler.calls.empty());
}

// ---- meters

class MeterTest : public StripTest {
 protected:
  void tick(uint32_t ms) { advance(ms); }
};

TEST_F(MeterTest, meterFollowsPeaksAndFalls120DbPerSecond) {
  EXPECT_FALSE(strip->isMeterRunning());
  strip->activate();
  EXPECT_TRUE(strip->isMeterRunning());
  // Activating resets both peaks, so levels gathered while the strip was inactive do not show.
  EXPECT_EQ(handler.peakResets, 2);
  tick(0);
  handler.peakLeft = 1.0f;
  handler.peakRight = 0.5f;
  tick(60);
  EXPECT_NEAR(strip->getMeterLeft()->getValue(), 0.0f, 1e-5f);
  EXPECT_NEAR(strip->getMeterRight()->getValue(), -6.0206f, 1e-3f);
  // The picture is a stack of images 100 rows high; 109 is the last of 110.
  EXPECT_EQ(strip->getMeterLeft()->getFrameOffset(), 109 * 100) << "0 dB shows the top image";
  EXPECT_EQ(handler.peakLeft, 0.0f) << "each read is followed by a reset";
  tick(60);
  // The peak was reset, so the meter only falls: 120 dB/s for 0.06 s is 7.2 dB.
  EXPECT_NEAR(strip->getMeterLeft()->getValue(), -7.2f, 1e-4f);
  // Nine falls in all make 64.8 dB, which passes -60 and selects the lowest image.
  for (int i = 0; i < 8; ++i) tick(60);
  EXPECT_LE(strip->getMeterLeft()->getValue(), -60.0f);
  EXPECT_EQ(strip->getMeterLeft()->getFrameOffset(), 0);
  strip->deactivate();
  EXPECT_FALSE(strip->isMeterRunning());
  const int reads = handler.peakReads;
  tick(60);
  EXPECT_EQ(handler.peakReads, reads) << "no meter updates while deactivated";
}

TEST_F(MeterTest, silenceBeforeAnyUpdateIsTheFloor) {
  strip->activate();
  tick(0);
  tick(60);
  // Both peaks are 0, which has no logarithm, so the value stays at the floor.
  EXPECT_EQ(strip->getMeterLeft()->getValue(), -10000.0f);
  EXPECT_EQ(strip->getMeterLeft()->getFrameOffset(), 0);
}

TEST(LevelIndicatorImages, theMeterPictureHas110ImagesOf100Rows) {
  // The picture is looked up by name, so the skin has to be registered before the bitmap is made.
  registerChannelStripSkin();
  CBitmap meter(CResourceDescription("CS-Level-Stereo.png"));
  EXPECT_EQ(meter.getWidth(), 16);
  EXPECT_EQ(meter.getHeight(), 11000);
  // Each image keeps its first 10 rows clear (the view is 110 rows high) and its bar in
  // the left 8 columns (the two meters' views overlap).
  for (int image : {0, 50, 109})
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(meter.getAlpha(x, image * 100 + y), 0) << image << " " << x << "," << y;
  // Samples one row in seven. As 7 and 100 share no factor, the sampled rows shift from one image
  // to the next.
  for (int y = 0; y < 11000; y += 7)
    for (int x = 9; x < 16; ++x) ASSERT_EQ(meter.getAlpha(x, y), 0) << x << "," << y;
}

}  // namespace

namespace {

TEST_F(MeterTest, aMeterUpdateRedrawsOnlyTheMeters) {
  strip->activate();
  tick(0);
  // Draws everything once, so the area returned later holds only what the meter update marked.
  frame->redraw(true);
  handler.peakLeft = 1.0f;
  handler.peakRight = 0.7f;
  now += 60;
  // Calls idleView itself rather than idle(), leaving it to the redraw below to return the marked
  // area.
  strip->idleView();
  const CRect area = frame->redraw(false);
  CRect meters = strip->getMeterLeft()->getViewSize();
  meters.unite(strip->getMeterRight()->getViewSize());
  EXPECT_FALSE(area.isEmpty());
  // Cutting the area down to the meters leaves it unchanged only if it lies wholly inside them.
  // The copy is needed because bound changes its rectangle.
  EXPECT_EQ(CRect(area).bound(meters), area) << "redrawn " << area.left << "," << area.top << " - " << area.right << ","
                                               << area.bottom;
  // An update that changes no image redraws nothing.
  handler.peakLeft = 1.0f;
  // The peaks are set again because reading reset them. `now` has not moved, so there is no fall
  // and both meters keep their images.
  handler.peakRight = 0.7f;
  strip->idleView();
  EXPECT_TRUE(frame->redraw(false).isEmpty());
}

}  // namespace
