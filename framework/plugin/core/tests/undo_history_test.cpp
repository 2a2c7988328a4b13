/*
 * Walks one history through pushes, undos, a push after an undo and a clear, checking positions,
 * sizes and returned snapshots along the way.
 */
#include <gtest/gtest.h>

#include "framework/plugin/core/undo_history.h"

namespace {

std::unique_ptr<juce::XmlElement> snapshot(int n) {
  auto e = std::make_unique<juce::XmlElement>("state");
  e->setAttribute("n", n);
  return e;
}

// Null reads as -1, a number no snapshot here carries, so a refused step cannot pass for a real
// one.
int n(const juce::XmlElement* e) { return e == nullptr ? -1 : e->getIntAttribute("n"); }

TEST(UndoHistory, undoRedoAndPushAfterUndoDropsTheSnapshotsAbove) {
  rk::UndoHistory h;
  EXPECT_FALSE(h.canUndo());
  EXPECT_FALSE(h.canRedo());
  EXPECT_EQ(h.stepBack(), nullptr);
  EXPECT_EQ(h.getPosition(), -1);

  for (int i = 1; i <= 3; ++i) h.push(snapshot(i), "step " + juce::String(i));
  EXPECT_EQ(h.getPosition(), 2);
  EXPECT_TRUE(h.canUndo());
  EXPECT_FALSE(h.canRedo());

  EXPECT_EQ(n(h.stepBack()), 2);
  EXPECT_EQ(n(h.stepBack()), 1);
  EXPECT_FALSE(h.canUndo());
  EXPECT_EQ(h.stepBack(), nullptr);
  EXPECT_EQ(h.getPosition(), 0);
  EXPECT_TRUE(h.canRedo());
  EXPECT_EQ(n(h.stepForward()), 2);

  // The position is 1 here, so the push deletes snapshot 3 and puts snapshot 4 at index 2.
  h.push(snapshot(4), "step 4");
  EXPECT_FALSE(h.canRedo());
  EXPECT_EQ(h.stepForward(), nullptr);
  ASSERT_EQ(h.size(), 3);
  EXPECT_EQ(n(h.getSnapshot(2)), 4);
  EXPECT_EQ(h.getName(2), "step 4");
  EXPECT_EQ(h.getName(1), "step 2");

  h.clear();
  EXPECT_EQ(h.size(), 0);
  EXPECT_EQ(h.getPosition(), -1);
  EXPECT_FALSE(h.canRedo());
}

}  // namespace
