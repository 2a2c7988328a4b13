/*
 * Checks the window placement arithmetic on plain boxes and spots, so no display or window is
 * needed. Most tests walk a table of cases and compare the resulting top-left corner with one
 * worked out by hand. Both axes follow the same rules independently, which lets a case vary one
 * axis while the other stays put.
 */
#include <gtest/gtest.h>

#include <climits>

#include "standalone/host/window_placement.h"

using host::Box;
using host::Spot;

TEST(WindowPlacement, centringPullsBackAndClampsToTheArea) {
  const Box area{100, 50, 1000, 700};
  const struct {
    int w, h;
    Spot at;
  } cases[] = {
      {200, 100, {500, 350}},    // centred, integer division
      {201, 101, {499, 349}},
      {1000, 700, {100, 50}},    // exactly the area
      {1400, 900, {100, 50}},    // larger: left and top edges
  };
  for (const auto& c : cases) EXPECT_EQ(host::centredInArea(area, c.w, c.h), c.at) << c.w << "x" << c.h;
}

TEST(WindowPlacement, keepOnScreenMovesJustEnoughOrRefusesAFrameWhollyOutside) {
  const Box area{0, 0, 1000, 800};
  const struct {
    const char* name;
    // Edges are half-open: a frame at x = 1000, or one ending exactly at 0, shares no pixel with
    // the area and is refused.
    Box frame;
    bool kept;
    Spot at;
  } cases[] = {
      {"inside stays", {10, 20, 300, 200}, true, {10, 20}},
      {"over the right edge", {900, 20, 300, 200}, true, {700, 20}},
      {"over the bottom edge", {10, 700, 300, 200}, true, {10, 600}},
      {"over the left edge", {-100, 20, 300, 200}, true, {0, 20}},
      {"over the top edge", {10, -50, 300, 200}, true, {10, 0}},
      {"wider than the area: left edge", {-50, 0, 1200, 200}, true, {0, 0}},
      {"wholly right of the area", {1000, 20, 300, 200}, false, {}},
      {"wholly left of the area", {-300, 20, 300, 200}, false, {}},
      {"wholly below", {10, 800, 300, 200}, false, {}},
  };
  for (const auto& c : cases) {
    Spot s;
    EXPECT_EQ(host::keptInArea(area, c.frame, s), c.kept) << c.name;
    // The spot means nothing after a refusal: x may already be written when y fails, as in "wholly
    // below".
    if (c.kept) {
      EXPECT_EQ(s, c.at) << c.name;
    }
  }
}

// Positions from a file may lie anywhere an int reaches, and a window's far edge beyond.
TEST(WindowPlacement, positionsAtTheEndsOfTheIntRangeNeverOverflow) {
  const Box area{0, 0, 1000, 800};
  const struct {
    const char* name;
    // Each case carries its own area, so the last can end at INT_MAX - 100; the frame's far edge,
    // INT_MAX + 100, fits only in 64 bits.
    Box area, frame;
    bool kept;
    Spot at;
  } cases[] = {
      {"far right, far below", area, {INT_MAX - 50, INT_MAX - 50, 300, 200}, false, {}},
      {"at the largest int", area, {INT_MAX, 20, 300, 200}, false, {}},
      {"at the smallest int", area, {INT_MIN, INT_MIN, 300, 200}, false, {}},
      {"an area at the end of the range", {INT_MAX - 1000, 0, 900, 800}, {INT_MAX - 200, 10, 300, 200}, true,
       {INT_MAX - 400, 10}},
  };
  for (const auto& c : cases) {
    Spot s;
    EXPECT_EQ(host::keptInArea(c.area, c.frame, s), c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(s, c.at) << c.name;
    }
  }
  // Wherever it was, a window can be brought into the area.
  EXPECT_EQ(host::broughtIntoArea(area, {INT_MAX - 50, INT_MAX - 50, 300, 200}), (Spot{700, 600}));
  EXPECT_EQ(host::broughtIntoArea(area, {INT_MIN, INT_MIN, 300, 200}), (Spot{0, 0}));
  EXPECT_EQ(host::broughtIntoArea(area, {10, 20, 300, 200}), (Spot{10, 20})) << "inside stays";
  EXPECT_EQ(host::broughtIntoArea(area, {-5000, 10, 1200, 900}), (Spot{0, 0})) << "larger: left and top edges";
}

TEST(WindowPlacement, tempoDialogGoesToTheSideWithRoom) {
  const Box area{0, 0, 1000, 800};
  EXPECT_EQ(host::besideFrame(area, {600, 40, 300, 200}, 150), (Spot{600 - 150 - 14, 40})) << "frame on the right";
  EXPECT_EQ(host::besideFrame(area, {100, 40, 300, 200}, 150), (Spot{100 + 300 + 14, 40})) << "frame on the left";
  // The centres coincide at 500, and only a strictly greater frame centre sends the dialog left.
  EXPECT_EQ(host::besideFrame(area, {350, 40, 300, 200}, 150), (Spot{350 + 300 + 14, 40})) << "centred: right";
}
