/*
 * Exercises the cross-fader on its own, without a preset or an engine: one position is turned into
 * a current value for each target, between that target's min and max. The type chooses the rule
 * applied when the position moves, while editing a single target recomputes it by the fader rule.
 * The setters answer whether something changed, and the tests lean on that answer as well as on
 * the values. Inserting a target also computes its value, so the order of inserting and moving
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/mix_xfader.h"

namespace {

const MixParamAddress kDrive{0, 1, "drive"};
const MixParamAddress kTone{0, 1, "tone"};

// The expected values follow min + (max - min) * position^(10^curve). Curve 1 gives the exponent
// 10, curve -1 gives 0.1 and curve 0 is linear. A min above the max simply runs downwards: 0.8 -
// 0.6 * 0.25 = 0.65.
TEST(MixXfader, faderTargetsFollowTheCurveLaw) {
  const struct {
    float min, max, curve, position, expected;
  } cases[] = {{0.2f, 0.8f, 0.0f, 0.5f, 0.5f},
               {0.2f, 0.8f, 1.0f, 0.5f, 0.2f + 0.6f * std::pow(0.5f, 10.0f)},
               {0.2f, 0.8f, -1.0f, 0.5f, 0.2f + 0.6f * std::pow(0.5f, 0.1f)},
               {0.8f, 0.2f, 0.0f, 0.25f, 0.65f},
               {0.0f, 1.0f, 0.5f, 1.0f, 1.0f},
               {0.0f, 1.0f, 0.5f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    MixXfader x;
    x.addTarget(kDrive, "Drive", c.min, c.max, c.curve, true);
    x.setPosition(c.position);  // position 0 is the start: insertion computed it
    EXPECT_NEAR(x.getTarget(0)->current, c.expected, 1e-6f)
        << "min " << c.min << " max " << c.max << " curve " << c.curve << " position " << c.position;
  }
  MixXfader x;
  x.addTarget(kDrive, "Drive", 0.2f, 0.8f, 1.0f, true);
  x.setPosition(0.5f);
  // A literal result guards against the same mistake in the formula and in the table: 0.5^10 is
  // about 0.000977, times 0.6 is 0.000586, plus 0.2.
  EXPECT_NEAR(x.getTarget(0)->current, 0.200586f, 1e-6f);
}

TEST(MixXfader, switchAndSelectorRules) {
  MixXfader sw;
  sw.type = MixXfader::kSwitch;
  sw.addTarget(kDrive, "", 0.1f, 0.9f, 3.0f, true);
  // A switch takes min below 0.5 and max from 0.5 on, and ignores the curve of 3.
  sw.setPosition(0.49f);
  EXPECT_EQ(sw.getTarget(0)->current, 0.1f);
  sw.setPosition(0.5f);
  EXPECT_EQ(sw.getTarget(0)->current, 0.9f);
  // Target edits always use the fader rule, whatever the type.
  sw.setPosition(0.25f);
  EXPECT_TRUE(sw.setTargetValueA(0, 0.0f));
  EXPECT_NEAR(sw.getTarget(0)->current, 0.9f * std::pow(0.25f, 1000.0f), 1e-6f);
  EXPECT_TRUE(sw.setTargetCurve(0, 0.0f));
  // This value tells the two rules apart: the fader rule gives 0.9 * 0.25 = 0.225, where the
  // switch rule would give the min, 0.
  EXPECT_FLOAT_EQ(sw.getTarget(0)->current, 0.225f);
  EXPECT_FALSE(sw.setTargetCurve(0, 0.0f));

  MixXfader sel;
  sel.type = MixXfader::kSelector;
  EXPECT_TRUE(sel.setPosition(0.3f));  // no targets: nothing to change
  sel.addTarget(kDrive, "", 0.0f, 1.0f, 0.0f, true);
  sel.addTarget(kTone, "", 0.2f, 0.4f, 0.0f, true);
  // Only the first target follows a selector. The second one's value is captured before the move
  // to show that it stays as insertion left it.
  const float second = sel.getTarget(1)->current;
  sel.setPosition(0.75f);
  EXPECT_EQ(sel.getTarget(0)->current, 0.75f);
  EXPECT_EQ(sel.getTarget(1)->current, second);

  MixXfader other;
  // With a type outside the known ones, moving the position leaves the target at its inserted
  // value.
  other.type = 7;
  other.addTarget(kDrive, "", 0.0f, 1.0f, 0.0f, true);
  other.setPosition(1.0f);
  EXPECT_EQ(other.getTarget(0)->current, 0.0f);
}

TEST(MixXfader, positionChangesAreReported) {
  MixXfader x;
  x.addTarget(kDrive, "", 0.0f, 1.0f, 0.0f, true);
  EXPECT_TRUE(x.setPosition(0.5f));
  // The planted value would be overwritten by any recomputation, so its survival shows that an
  // equal position returns early.
  x.getTarget(0)->current = 0.9f;
  EXPECT_FALSE(x.setPosition(0.5f));
  EXPECT_EQ(x.getTarget(0)->current, 0.9f);  // not recomputed
  // NaN never compares equal to itself, so setting it twice is reported as a change both times.
  EXPECT_TRUE(x.setPosition(NAN));
  EXPECT_TRUE(x.setPosition(NAN));
  EXPECT_TRUE(x.setName("Shape"));
  EXPECT_FALSE(x.setName("Shape"));
}

TEST(MixXfader, targetListOperations) {
  MixXfader x;
  // Moving to 1 before any insertion means that a new target must start at its max, not at its
  // min.
  x.setPosition(1.0f);
  x.addTarget(kDrive, "a", 0.0f, 0.5f, 0.0f, true);
  x.addTarget(kTone, "b", 0.0f, 1.0f, 0.0f, false);
  // An index past the end appends, so this target lands at index 2.
  MixXfader::Target* t = x.insertTarget(10, {1, 0, "x"}, "c", 0.0f, 0.25f, 0.0f, true);
  EXPECT_EQ(x.getNumTargets(), 3);
  EXPECT_EQ(x.getTarget(2), t);
  EXPECT_EQ(t->current, 0.25f);  // computed at the cross-fader's position
  x.insertTarget(0, {2, 0, "y"}, "d", 0.0f, 1.0f, 0.0f, true);
  EXPECT_EQ(x.indexOfTarget({2, 0, "y"}), 0);
  EXPECT_EQ(x.indexOfTarget(kTone), 2);
  EXPECT_EQ(x.indexOfTarget({3, 3, "none"}), -1);
  // Removing at an index outside the list is ignored, and the count stays at 4.
  x.removeTarget(9);
  EXPECT_EQ(x.getNumTargets(), 4);
  x.removeTarget(0);
  EXPECT_EQ(x.indexOfTarget(kDrive), 0);
  EXPECT_TRUE(x.setTargetAddress(0, kTone));
  EXPECT_FALSE(x.setTargetAddress(0, kTone));
  EXPECT_TRUE(x.setTargetParameterName(0, "z"));
  EXPECT_FALSE(x.setTargetParameterName(0, "z"));
  // Index 1 now holds the target added as "b", which was inserted as not valid, so the first call
  // is a real change.
  EXPECT_TRUE(x.setTargetValid(1, true));
  EXPECT_FALSE(x.setTargetValid(1, true));
  EXPECT_TRUE(x.setTargetValueB(0, 1.0f));
  EXPECT_EQ(x.getTarget(0)->current, 1.0f);
  EXPECT_FALSE(x.setTargetValueB(0, 1.0f));
  // The static form takes its own position: the target gets the value for 0.5 although the
  // cross-fader still stands at 1.
  MixXfader::evaluateTarget(*x.getTarget(0), 0.5f);
  EXPECT_EQ(x.getTarget(0)->current, 0.5f);
  x.clearTargets();
  EXPECT_EQ(x.getNumTargets(), 0);
}

TEST(MixXfader, copiesCarryEveryField) {
  MixXfader x;
  x.type = MixXfader::kSwitch;
  x.label = "Mode";
  x.offLabel = "Clean";
  x.onLabel = "Dirty";
  x.addTarget(kDrive, "Drive", 0.1f, 0.9f, 2.0f, true);
  x.setPosition(0.7f);
  auto copy = x.create();
  EXPECT_EQ(copy->type, MixXfader::kSwitch);
  EXPECT_EQ(copy->position, 0.7f);
  EXPECT_EQ(copy->label, "Mode");
  EXPECT_EQ(copy->offLabel, "Clean");
  EXPECT_EQ(copy->onLabel, "Dirty");
  ASSERT_EQ(copy->getNumTargets(), 1);
  const auto* t = copy->getTarget(0);
  // The copy owns separate targets, so editing one cross-fader cannot reach the other.
  EXPECT_NE(t, x.getTarget(0));
  EXPECT_EQ(t->address, kDrive);
  EXPECT_EQ(t->label, "Drive");
  EXPECT_EQ(t->min, 0.1f);
  EXPECT_EQ(t->max, 0.9f);
  EXPECT_EQ(t->curve, 2.0f);
  EXPECT_EQ(t->valid, 1);
  // The switch result is carried over. Recomputing with the fader rule at 0.7 and curve 2 would
  // give almost 0.1 instead.
  EXPECT_EQ(t->current, 0.9f);
}

}  // namespace
