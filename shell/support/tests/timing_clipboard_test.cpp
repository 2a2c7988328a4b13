/*
 * Checks the elapsed-time arithmetic, the tick seconds and the clipboard calls. Borrowing between
 * seconds, milliseconds and microseconds is checked with start and end parts written straight into
 * the timer's fields, while another test times a real sleep. Bounds on measured time are wide
 * above, so that a busy machine does not fail them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "shell/support/drag_clipboard.h"
#include "shell/support/high_res_time.h"

TEST(HighResTime, elapsedBorrowsAcrossSecondBoundaries) {
  struct Case {
    int32_t s0, ms0, us0, s1, ms1, us1;
    int32_t s, ms, us;
  };
  // In the first row, 5 s 999 ms 900 us to 6 s 0 ms 100 us is only 200 us, so both lower parts
  // have to borrow.
  const Case cases[] = {
      {5, 999, 900, 6, 0, 100, 0, 0, 200},
      {1, 0, 0, 3, 500, 250, 2, 500, 250},
      {1, 500, 500, 2, 400, 400, 0, 899, 900},
      {7, 7, 7, 7, 7, 7, 0, 0, 0},
  };
  for (const Case& c : cases) {
    HighResTime t;
    t.startSeconds = c.s0, t.startMilliseconds = c.ms0, t.startMicroseconds = c.us0;
    t.seconds = c.s1, t.milliseconds = c.ms1, t.microseconds = c.us1;
    // No row expects -1, so a part that subtractStart left unwritten would show.
    int32_t ms = -1, us = -1;
    EXPECT_EQ(t.subtractStart(&ms, &us), c.s) << "from " << c.s0 << "." << c.ms0 << "." << c.us0;
    EXPECT_EQ(ms, c.ms);
    EXPECT_EQ(us, c.us);
  }
}

TEST(HighResTime, measuresRealTimeAndPartsStayInRange) {
  HighResTime t;
  t.start();
  EXPECT_GE(t.startMilliseconds, 0);
  EXPECT_LT(t.startMilliseconds, 1000);
  EXPECT_GE(t.startMicroseconds, 0);
  EXPECT_LT(t.startMicroseconds, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  int ms = t.elapsedMilliseconds();
  EXPECT_GE(ms, 29);
  EXPECT_LT(ms, 2000);
}

TEST(TickCount, secondsSinceAcrossTheWrapIsSmallAndPositive) {
  double now = tickSeconds();
  EXPECT_GE(now, 0.0);
  EXPECT_LT(now, 4294967.296);
  // A start taken just before the 32-bit millisecond counter wrapped.
  double start = now + 4294967.296 - 0.25;
  // The plain difference is 0.25 - 4294967.296 s. Adding one wrap of 2^32 ms brings it back to
  // about 0.25 s.
  double d = secondsSince(start);
  EXPECT_GT(d, 0.2);
  EXPECT_LT(d, 1.0);
  EXPECT_GE(secondsSince(now), 0.0);
  uint32_t counter = 0;
  EXPECT_TRUE(readPerformanceCounter(&counter, 5));
}

TEST(Clipboard, boundedCopyRefusesTooSmallBuffers) {
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(copyTextBounded("ten chars!", small, 4), nullptr);
  EXPECT_EQ(small[3], '\0') << "the last byte is always NUL";
  // Ten characters and the NUL make 11 bytes, the exact fit.
  char fits[11];
  EXPECT_EQ(copyTextBounded("ten chars!", fits, 11), fits);
  EXPECT_STREQ(fits, "ten chars!");
  EXPECT_EQ(copyTextBounded("x", fits, 0), nullptr);
}

TEST(Clipboard, withoutAMessageLoopNothingIsTouched) {
  // No JUCE message manager exists in this process: the calls answer failure.
  EXPECT_EQ(copyTextToClipboard("text"), 0);
  char buf[16];
  EXPECT_EQ(getClipboardText(nullptr, buf, sizeof buf), nullptr);
  EXPECT_EQ(startFileDragDrop("/tmp/x.wav"), kDropEffectNone);
}
