/*
 * Checks version comparison, tokenizing and the tap detector. The detector tests run on a clock
 * that moves only when tapAfter advances it, so intervals are exact and nothing sleeps. Unless a
 * test changes them, the detector's defaults apply: three taps and a time-out of 3000 ms.
 */
#include <gtest/gtest.h>

#include "framework/gui/util/tap_detector.h"
#include "framework/gui/util/text_utils.h"

namespace {

TEST(CompareVersionStrings, ordersDottedVersions) {
  // Parts compare as numbers, so 1.15 is above 1.2 would be, and the first difference decides.
  // Missing, empty or non-numeric parts count as 0 and text after a number is ignored: "1..2"
  // equals "1.0.2" and "2b" equals "2".
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {{"1.0.0", "1.0.0", 0},   {"2.0.0", "1.0.0", 1},      {"1.0.0", "2.0.0", -1},
               {"1.0", "1.0.0", 0},     {"2.0", "1.15.1", 1},       {"1.15.1", "2.0", -1},
               {"2.0.11", "1.15", 1},   {"1.15", "2.0.11", -1},     {"3.2.5.1", "3.2.5", 1},
               {"", "0.0.0", 0},        {"2.1.4-beta", "2.1.4", 0}, {"2b", "2", 0},
               {"rc1", "0", 0},         {" 7.1", "7.01", 0},        {"1..2", "1.0.2", 0},
               {"99999999999999999999", "1", 1}};
  for (const auto& c : cases) EXPECT_EQ(rk::compareVersionStrings(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(Tokenize, splitsAtWhiteSpaceAndKeepsQuotedText) {
  const juce::StringArray t = rk::tokenize("a  \"b c\"\td");
  ASSERT_EQ(t.size(), 4);
  EXPECT_EQ(t[0], "a");
  // Two spaces in a row enclose an empty token, which is kept. The quotes protect the space in "b
  // c" and stay part of the token.
  EXPECT_EQ(t[1], "");
  EXPECT_EQ(t[2], "\"b c\"");
  EXPECT_EQ(t[3], "d");
  EXPECT_EQ(rk::tokenize("x,y;z", ",;", "").size(), 3);
}

// A clock the test moves by hand.
juce::int64 gNow = 1'000'000;
// A plain function, because the detector takes a function pointer that cannot carry state; hence
// the global time.
juce::int64 testClock() { return gNow; }

struct TapFixture : ::testing::Test {
  // Earlier tests have moved the global time, so each one starts from the same value.
  void SetUp() override { gNow = 1'000'000; }
  void tapAfter(juce::int64 ms) {
    gNow += ms;
    detector.tap();
  }
  rk::TapDetector detector{&testClock};
};

TEST_F(TapFixture, readsTheRateOfTheLastTapsAndRestartsAfterTheTimeout) {
  EXPECT_FALSE(detector.isReady());
  tapAfter(0);
  tapAfter(1000);
  EXPECT_FALSE(detector.isReady());
  EXPECT_EQ(detector.getFrequency(), 0.0f);
  tapAfter(1000);
  ASSERT_TRUE(detector.isReady());
  EXPECT_FLOAT_EQ(detector.getFrequency(), 1.0f);
  EXPECT_FLOAT_EQ(detector.getBpm(), 60.0f);
  EXPECT_FLOAT_EQ(detector.getIntervalSeconds(), 1.0f);
  tapAfter(500);  // a fourth tap: the reading covers the last three
  EXPECT_TRUE(detector.isReady());
  // The last three taps span 1000 + 500 ms over two intervals, which averages 0.75 s.
  EXPECT_FLOAT_EQ(detector.getIntervalSeconds(), 0.75f);
  tapAfter(4000);
  // A gap of 4000 ms exceeds the time-out, so this tap is the first of a new sequence and two more
  // are needed.
  EXPECT_FALSE(detector.isReady());
  tapAfter(100);
  EXPECT_FALSE(detector.isReady());
  tapAfter(100);
  EXPECT_TRUE(detector.isReady());
  EXPECT_FLOAT_EQ(detector.getFrequency(), 10.0f);
  EXPECT_FLOAT_EQ(detector.getBpm(), 600.0f);
  detector.reset();
  EXPECT_FALSE(detector.isReady());
  EXPECT_EQ(detector.getIntervalSeconds(), 0.0f);
}

TEST_F(TapFixture, aTapExactlyAtTheTimeoutContinuesTheSequence) {
  tapAfter(0);
  tapAfter(3000);
  tapAfter(3000);
  EXPECT_TRUE(detector.isReady());
  // One millisecond more than the time-out is enough to start over.
  tapAfter(3001);
  EXPECT_FALSE(detector.isReady());
}

TEST_F(TapFixture, ignoresTapsInTheSameMillisecondSoTheRateStaysFinite) {
  tapAfter(0);
  tapAfter(0);
  tapAfter(0);
  // Only the first of the three taps counted. With the two spaced ones below there are three kept
  // taps over 400 ms, so 0.2 s each and 5 per second.
  EXPECT_FALSE(detector.isReady());
  tapAfter(200);
  tapAfter(0);
  tapAfter(200);
  ASSERT_TRUE(detector.isReady());
  EXPECT_FLOAT_EQ(detector.getFrequency(), 5.0f);
  EXPECT_TRUE(std::isfinite(detector.getBpm()));
}

TEST_F(TapFixture, aClockThatWentBackStartsANewSequence) {
  tapAfter(0);
  tapAfter(500);
  tapAfter(-2000);
  // The tap that went back is kept as the first of the new sequence, so two more make the detector
  // ready.
  EXPECT_FALSE(detector.isReady());
  tapAfter(500);
  tapAfter(500);
  EXPECT_TRUE(detector.isReady());
  EXPECT_GT(detector.getFrequency(), 0.0f);
}

TEST_F(TapFixture, requiredTapCountChanges) {
  detector.setRequiredTaps(1);  // ignored
  tapAfter(0);
  tapAfter(100);
  EXPECT_FALSE(detector.isReady());
  tapAfter(100);
  EXPECT_TRUE(detector.isReady());
  detector.setRequiredTaps(4);
  // Three taps are kept and four are now required; the next tap closes the gap without starting
  // over.
  EXPECT_FALSE(detector.isReady());
  tapAfter(100);
  EXPECT_TRUE(detector.isReady());
  detector.setRequiredTaps(2);  // four kept: not ready until the next tap trims
  EXPECT_FALSE(detector.isReady());
  tapAfter(100);
  // This tap trims the list to the newest two, 100 ms apart.
  EXPECT_TRUE(detector.isReady());
  EXPECT_FLOAT_EQ(detector.getIntervalSeconds(), 0.1f);
  detector.setTimeout(50);
  tapAfter(100);
  // The 100 ms gap is now longer than the time-out of 50, so only this tap remains.
  EXPECT_FALSE(detector.isReady());
}

}  // namespace
