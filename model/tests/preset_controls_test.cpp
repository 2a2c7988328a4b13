// Cross-faders, pad axes, tags and slot queries of the preset.

#include <gtest/gtest.h>

#include "model/preset.h"
#include "model/shared_res.h"

// A pad axis stores the index of a cross-fader, or -1 for none, so inserting or removing in the
// list must renumber the axes for each to keep its own cross-fader.
TEST(PresetControls, padAxesFollowInsertAndRemove) {
  Preset p;
  ASSERT_TRUE(p.insertXfader(-1, 0));
  ASSERT_TRUE(p.insertXfader(-1, 0));
  ASSERT_TRUE(p.setPadAxis(1, 0));
  ASSERT_TRUE(p.setPadAxis(2, 1));
  const auto axes = [&p] { return std::vector<int>{p.getPadAxis(0), p.getPadAxis(1), p.getPadAxis(2)}; };
  // Index -1 appends, which moves no existing entry and leaves the axes alone.
  p.insertXfader(-1, 0);
  EXPECT_EQ(axes(), (std::vector<int>{-1, 0, 1}));
  // Inserting at 1 pushes the old entry 1 to 2, so axis 2 follows it, while axis 1 still points at
  // 0.
  p.insertXfader(1, 0);
  EXPECT_EQ(axes(), (std::vector<int>{-1, 0, 2}));
  // Axis 1 pointed at the removed entry and is cleared; axis 2 pointed behind it and drops from 2
  // to 1.
  p.removeXfader(0);
  EXPECT_EQ(axes(), (std::vector<int>{-1, -1, 1}));
  EXPECT_FALSE(p.removeXfader(3));
  EXPECT_EQ(p.getPadAxis(3), -1);
  EXPECT_FALSE(p.setPadAxis(3, 0));
}

// Follows a position through the whole chain: the cross-fader computes each target's value, and
// the preset stores the valid ones as normal values and sends them to the engine. At 0.5 the range
// 0.2 to 0.8 gives 0.5.
TEST(PresetControls, positionPushesValidTargetsAsNormalValues) {
  Preset p;
  ASSERT_TRUE(p.setEffect(0, 0, "TA_HARBECK_CASTRELL"));
  ASSERT_TRUE(p.insertXfader(-1, MixXfader::kFader));
  ASSERT_TRUE(p.addXfaderTarget(0, -1, {0, 0, "Amount"}, 0.2f, 0.8f, 0.0f, true));
  ASSERT_TRUE(p.addXfaderTarget(0, -1, MixParamAddress::forChannel(3, "volume"), 0.0f, 1.0f, 0.0f, false));
  // Duplicates are judged by address alone, so a different range does not make this a new target.
  EXPECT_FALSE(p.addXfaderTarget(0, -1, {0, 0, "Amount"}, 0.0f, 1.0f, 0.0f, true)) << "address already present";
  EXPECT_EQ(p.getXfader(0)->getNumTargets(), 2);
  const float volumeBefore = p.getNormalValue(MixParamAddress::forChannel(3, "volume"));
  EXPECT_TRUE(p.setXfaderPosition(0, 0.5f));
  EXPECT_FLOAT_EQ(p.getNormalValue({0, 0, "Amount"}), 0.5f);
  EXPECT_FLOAT_EQ(p.getEngine()->getParameter(0, 0, 0), 0.5f);
  EXPECT_EQ(p.getNormalValue(MixParamAddress::forChannel(3, "volume")), volumeBefore) << "invalid target not applied";
  // Changing the engine behind the preset's back makes a silent second push visible.
  p.getEngine()->setParameterNormalised(0, 0, 0, 0.1f, 0);
  EXPECT_FALSE(p.setXfaderPosition(0, 0.5f));
  EXPECT_FLOAT_EQ(p.getEngine()->getParameter(0, 0, 0), 0.1f) << "an unchanged position pushes nothing";
  // Editing a target's range applies at once, without a move: 0.2 + 0.4 * 0.5 = 0.4.
  EXPECT_TRUE(p.setXfaderTargetMax(0, 0, 0.6f));
  EXPECT_FLOAT_EQ(p.getNormalValue({0, 0, "Amount"}), 0.4f);
  EXPECT_FALSE(p.setXfaderTargetMax(0, 0, 0.6f));
  EXPECT_TRUE(p.setXfaderPosition(0, 7.0f)) << "kept inside 0..1";
  EXPECT_EQ(p.getXfaderPosition(0), 1.0f);
}

TEST(PresetControls, namesAndLabels) {
  Preset p;
  ASSERT_TRUE(p.insertXfader(-1, MixXfader::kSwitch));
  EXPECT_EQ(p.getXfaderDisplayName(0), "Xfader 1");
  EXPECT_EQ(p.getXfaderSwitchText(0, true), "On");
  EXPECT_EQ(p.getXfaderSwitchText(0, false), "Off");
  ASSERT_TRUE(p.setXfaderLabel(0, "Drive"));
  EXPECT_FALSE(p.setXfaderLabel(0, "Drive"));
  EXPECT_EQ(p.getXfaderDisplayName(0), "1: Drive");
  ASSERT_TRUE(p.setXfaderSwitchLabel(0, false, "Dry"));
  EXPECT_EQ(p.getXfaderSwitchText(0, false), "Dry");
  ASSERT_TRUE(p.setEffect(1, 2, "TA_HARBECK_CASTRELL"));
  // The two texts number slots differently: the target label uses the index counted from 0, the
  // display name counts from 1. A parameter name that the effect does not have is shown as given.
  EXPECT_EQ(p.getTargetLabel({1, 2, "Amount"}), "AUX1 2, Amount");
  EXPECT_EQ(p.getDisplayName({1, 2, "Amount"}), "AUX1 3, Amount");
  EXPECT_EQ(p.getTargetLabel({1, 2, "missing"}), "AUX1 2, missing");
  EXPECT_EQ(p.getTargetLabel(MixParamAddress::forChannel(0, "volume")), "IN Volume");
  EXPECT_EQ(p.getDisplayName({}), "");
}

// The first argument selects the list: false for the four fixed tags, whose values alone change
// here, and true for the user's own.
TEST(PresetControls, tagsAndInformation) {
  Preset p;
  EXPECT_TRUE(p.setTagValue(false, 0, "Bass"));
  EXPECT_FALSE(p.setTagValue(false, 0, "Bass"));
  EXPECT_FALSE(p.setTagValue(false, 4, "x"));
  EXPECT_TRUE(p.addUserTag("b", "2"));
  EXPECT_TRUE(p.insertUserTag(0, "a", "1"));
  // An index beyond the end appends, so the list reads a, b, c.
  EXPECT_TRUE(p.insertUserTag(99, "c", "3"));
  EXPECT_EQ(p.getTagName(true, 0) + p.getTagName(true, 1) + p.getTagName(true, 2), "abc");
  EXPECT_EQ(p.indexOfTag(true, "c"), 2);
  EXPECT_EQ(p.indexOfTag(false, "Genre"), 3);
  EXPECT_TRUE(p.setUserTagName(2, "d"));
  EXPECT_TRUE(p.removeUserTag(7)) << "an index past the end still answers true";
  EXPECT_EQ(p.getTagCount(true), 3);
  EXPECT_TRUE(p.removeUserTag(0));
  EXPECT_EQ(p.getTagName(true, 0), "b");
  // The match is exact, including case.
  EXPECT_TRUE(Preset::isReservedTagName("Producer"));
  EXPECT_FALSE(Preset::isReservedTagName("producer"));
  EXPECT_TRUE(p.setInformation("x"));
  EXPECT_FALSE(p.setInformation("x"));
  EXPECT_TRUE(p.isModified());
}

TEST(PresetControls, slotQueriesAndTargetTests) {
  Preset p;
  EXPECT_EQ(p.getReductionMeterCount(0, 0), 0);
  const struct {
    const char* id;
    int meters;
  } cases[] = {{"TA_MULTIBANDCOMPR", 4}, {"TA_HARBECK_LIMITERMS", 2}, {"TA_DEESSER", 1}, {"TA_HARBECK_EQ2", 0}};
  // Each pass replaces the effect in the same slot, and the checks after the loop rely on the
  // equaliser left there by the last one.
  for (const auto& c : cases) {
    ASSERT_TRUE(p.setEffect(0, 1, c.id)) << c.id;
    EXPECT_EQ(p.getReductionMeterCount(0, 1), c.meters) << c.id;
  }
  EXPECT_TRUE(p.isEqSlot(0, 1));
  EXPECT_FALSE(p.isGuitarAmpSlot(0, 1));
  // Multiplying by the ceiling turns the load back into a sum of weights, so the effect's own
  // weight can be compared directly.
  EXPECT_FLOAT_EQ(p.getProcessingLoad() * SharedRes::getInstance()->getLoadCeiling(),
                  7.0f + p.getEffect(0, 1)->getProcessingWeight());

  // Cross-fader 0 is a switch and 1 is a fader, and the last argument below picks between them.
  // Mute suits the switch, volume only the fader, so the same address can be valid for one and
  // refused for the other.
  ASSERT_TRUE(p.insertXfader(-1, MixXfader::kSwitch));
  ASSERT_TRUE(p.insertXfader(-1, MixXfader::kFader));
  EXPECT_TRUE(p.isValidXfaderTarget(MixParamAddress::forChannel(0, "mute"), 0));
  EXPECT_FALSE(p.isValidXfaderTarget(MixParamAddress::forChannel(0, "volume"), 0));
  EXPECT_TRUE(p.isValidXfaderTarget(MixParamAddress::forChannel(0, "volume"), 1));
  EXPECT_FALSE(p.isValidXfaderTarget(MixParamAddress::forGlobal("sidechain_mix"), 1)) << "float kind";
  EXPECT_FALSE(p.canDriveFader({0, 1, "no_such"}));
  EXPECT_TRUE(p.canDriveSelector(MixParamAddress::forLfo(0, "waveform")));
}
