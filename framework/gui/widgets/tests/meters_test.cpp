/*
 * Paints a needle meter and a waiting wheel into images and judges them by single pixels. The
 * needle tests fix pivot, length and thickness, then probe points on and off the line that an
 * angle should give. The wheel tests pump time so that its timer can tick, then compare the phase
 * with the painted spokes. The wheel turns only once it is both started and visible, in either
 * order.
 */
#include <gtest/gtest.h>

#include "framework/gui/widgets/needle_meter.h"
#include "framework/gui/widgets/waiting_wheel.h"
#include "widget_probe.h"

namespace {

using widgets_test::paintToImage;

TEST(NeedleMeter, needlePointsAlongItsAngleCounterClockwise) {
  rk::NeedleMeter m("n");
  m.setBounds(0, 0, 100, 100);
  m.setColour(rk::NeedleMeter::needleColourId, juce::Colours::white);
  m.setNeedle({50, 90}, 60, 3);
  struct Case {
    float angle;
    juce::Point<int> on, off;
  };
  const float pi = juce::MathConstants<float>::pi;
  // Image y grows downwards, so the sine of the angle is subtracted: at pi / 4, going 21 right and
  // 21 up from the pivot (50, 90) gives (71, 69).
  for (const Case c : {Case{pi / 2, {50, 40}, {70, 40}}, Case{0.0f, {90, 90}, {50, 40}},
                       Case{pi / 4, {71, 69}, {50, 40}}, Case{pi, {15, 90}, {90, 90}}}) {
    m.setAngle(c.angle);
    EXPECT_FLOAT_EQ(m.getAngle(), c.angle);
    const auto img = paintToImage(m);
    EXPECT_EQ(img.getPixelAt(c.on.x, c.on.y).getAlpha(), 255) << c.angle;
    EXPECT_EQ(img.getPixelAt(c.off.x, c.off.y).getAlpha(), 0) << c.angle;
  }
}

TEST(NeedleMeter, shadowIsDrawnOffsetUnderTheNeedleOnlyWhenThick) {
  rk::NeedleMeter m("n");
  m.setBounds(0, 0, 100, 100);
  m.setColour(rk::NeedleMeter::needleColourId, juce::Colours::white);
  m.setColour(rk::NeedleMeter::shadowColourId, juce::Colours::blue);
  m.setNeedle({50, 90}, 60, 3);
  m.setAngle(juce::MathConstants<float>::pi / 2);
  // The probe at (60, 50) is the needle's x of 50 plus the shadow offset of 10, so only a shadow
  // can colour it.
  m.setShadow({10, 0}, 0);
  EXPECT_EQ(paintToImage(m).getPixelAt(60, 50).getAlpha(), 0);
  m.setShadow({10, 0}, 3);
  const auto img = paintToImage(m);
  EXPECT_EQ(img.getPixelAt(60, 50), juce::Colours::blue);
  EXPECT_EQ(img.getPixelAt(50, 50), juce::Colours::white);
}

TEST(NeedleMeter, coloursAreNotInheritedFromTheParent) {
  juce::Component parent;
  parent.setColour(rk::NeedleMeter::needleColourId, juce::Colours::white);
  rk::NeedleMeter m("n");
  parent.addAndMakeVisible(m);
  m.setBounds(0, 0, 100, 100);
  m.setNeedle({50, 90}, 60, 3);
  m.setAngle(juce::MathConstants<float>::pi / 2);
  EXPECT_NE(paintToImage(m).getPixelAt(50, 50), juce::Colours::white);
}

TEST(WaitingWheel, brightestSpokeFollowsThePhase) {
  rk::WaitingWheel w("w", juce::Colours::black, 12);
  w.setBounds(0, 0, 100, 100);
  const auto idle = paintToImage(w);
  EXPECT_EQ(idle.getPixelAt(50, 10).getAlpha(), 255);  // up, at full strength
  EXPECT_LT(idle.getPixelAt(90, 50).getAlpha(), 255);
  EXPECT_EQ(idle.getPixelAt(50, 50).getAlpha(), 0);    // the hub is empty
  w.setVisible(true);
  w.start();
  // Polls in 10 ms steps and gives up after 2000 ms, so a wheel that never turns fails the
  // assertion instead of hanging.
  for (int waited = 0; w.getPhase() != 3 && waited < 2000; waited += 10) widgets_test::pump(10);
  ASSERT_EQ(w.getPhase(), 3);
  w.stop();
  const auto turned = paintToImage(w);  // three of twelve steps: a quarter turn clockwise
  EXPECT_EQ(turned.getPixelAt(90, 50).getAlpha(), 255);
  EXPECT_LT(turned.getPixelAt(50, 10).getAlpha(), 255);
}

TEST(WaitingWheel, turnsEveryTickOnlyWhileRunningAndVisible) {
  rk::WaitingWheel w("w", juce::Colours::black, 12);
  w.setBounds(0, 0, 100, 100);
  w.start();
  EXPECT_FALSE(w.isAnimating());  // not visible yet
  w.setVisible(true);
  EXPECT_TRUE(w.isAnimating());
  // Three ticks plus 25 ms of slack; accepting phases 2 to 4 leaves room for timer jitter.
  widgets_test::pump(3 * rk::WaitingWheel::tickMs + 25);
  EXPECT_GE(w.getPhase(), 2);
  EXPECT_LE(w.getPhase(), 4);
  w.stop();
  EXPECT_FALSE(w.isAnimating());
  const int phase = w.getPhase();
  widgets_test::pump(2 * rk::WaitingWheel::tickMs);
  EXPECT_EQ(w.getPhase(), phase);
  w.start();
  // Hiding must end the animation by itself, as stop() is not called after the second start().
  w.setVisible(false);
  EXPECT_FALSE(w.isAnimating());
}

TEST(WaitingWheel, withoutSpokesNothingTurnsOrDraws) {
  rk::WaitingWheel w("w", juce::Colours::black, 0);
  w.setBounds(0, 0, 40, 40);
  w.setVisible(true);
  w.start();
  // Two ticks could pass here, so a phase that still advanced would show.
  widgets_test::pump(2 * rk::WaitingWheel::tickMs + 20);
  EXPECT_EQ(w.getPhase(), 0);
  const auto img = paintToImage(w);
  for (int y = 0; y < 40; y += 4)
    for (int x = 0; x < 40; x += 4) ASSERT_EQ(img.getPixelAt(x, y).getAlpha(), 0);
}

}  // namespace
