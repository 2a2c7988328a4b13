// The engine object's editing operations: each reaches the current preset, and those
// that change cross-faders or pad axes tell the listeners, last registered first.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/core.h"
#include "model/shared_res.h"
#include "model/tests/preset_test_support.h"

namespace {

// Runs the editing calls of Core on a small fixed preset and checks the answer, the preset
// afterwards and the events heard. Two Recorders write into one log under their own names, so the
// order of its entries is the order in which the listeners were told. The fixture loads the preset
// in SetUp, and the table test calls SetUp again before each case, so an index means the same
// thing in each. The remaining tests cover what a single row cannot show: silence without notify,
// a selector following its target, captured values, and the selection and snapshots.
class Recorder : public CoreListener {
 public:
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void xfaderInserted(Core*, int x) override { add("inserted " + std::to_string(x)); }
  void xfaderChanged(Core*, int x) override { add("changed " + std::to_string(x)); }
  void xfaderTargetAdded(Core*, int x, int t) override { add("added " + std::to_string(x) + " " + std::to_string(t)); }
  void xfaderTargetRemoved(Core*, int x, int t) override {
    add("removed " + std::to_string(x) + " " + std::to_string(t));
  }
  void padAxisChanged(Core*, int axis) override { add("axis " + std::to_string(axis)); }

 private:
  // One string per event, for example "second: added 0 0", so a whole sequence can be compared in
  // one step.
  void add(const std::string& event) { log_.push_back(name_ + ": " + event); }
  std::string name_;
  // Owned by the fixture, which declares it ahead of the recorders; it is therefore built before
  // them and destroyed after them.
  std::vector<std::string>& log_;
};

// The same address that the preset text in SetUp spells "3;-1;volume", so fader 0 already drives
// it. Adding it there again is refused.
const MixParamAddress kOutVolume = MixParamAddress::forChannel(3, "volume");
// Row 0, column 0: the first effect of the preset. In text form it is "0;0;Amount", which is how
// the LFO case passes it.
const MixParamAddress kAmount{0, 0, "Amount"};

// A preset with effects in four slots, a fader driving the Out volume, a switch and a
// selector, and one user tag.
class CoreOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    const juce::String extra =
        "<xfader value=\"0\" label=\"Shape\"><interpolation param=\"3;-1;volume\" min=\"0.2\" max=\"0.9\"/></xfader>"
        "<xfader value=\"0\" label=\"Blend\" type=\"switch\" offlabel=\"Dry\"/>"
        "<xfader value=\"0\" label=\"Pick\" type=\"selector\"/>"
        "<user_tags><tag name=\"mood\" value=\"dark\"/></user_tags>";
    // The ids fill the slots row by row, five to a row: position 5 is slot 1;0 and position 10 is
    // slot 2;0. Moving an id breaks the cases that address "ir" in 1;0 or "sample" in 2;0.
    const auto doc = presettest::parse(presettest::document(
        {"TA_HARBECK_CASTRELL", "TA_ECHOTAPE", "TA_DUMMY", "TA_DUMMY", "TA_DUMMY", "TA_CABIR", "TA_DUMMY", "TA_DUMMY",
         "TA_DUMMY", "TA_DUMMY", "TA_SAMPLE_PLAYER"},
        extra));
    ASSERT_TRUE(core.loadPresetXml(*doc, false));
    core.addListener(&first);
    // Registered last, so it is told first. When SetUp runs again on the same core, both are
    // already registered and adding them once more has no effect.
    core.addListener(&second);
  }
  // Asks the core each time, because each load installs another preset and a kept reference would
  // point to the old one.
  Preset& preset() { return *core.getPreset(); }
  const MixXfader& xfader(int i) { return *preset().getXfader(i); }

  Core core;
  std::vector<std::string> log;
  Recorder first{"first", log};
  Recorder second{"second", log};
};

juce::MemoryBlock bytes(std::initializer_list<float> values) {
  const std::vector<float> v(values);
  // The block copies the floats, so the vector may go away on return. Comparisons are byte for
  // byte, which means exact values without tolerance.
  return juce::MemoryBlock(v.data(), sizeof(float) * v.size());
}

}  // namespace

TEST_F(CoreOperations, eachOperationReachesThePresetAndTellsTheListenersItNames) {
  struct Case {
    const char* name;
    std::function<bool(Core&)> op;
    // What the operation returns: false for a refusal, which includes setting what is already
    // there.
    bool answer;
    const char* event;  // heard by both listeners, second first; null: none
    // Checked for refused operations too, where it shows that the preset stayed as it was.
    std::function<bool(const Preset&)> result;
  };
  // Each case starts with three faders: 0 drives the Out volume, 1 is the switch "Blend", 2 the
  // selector "Pick". Inserting therefore gives 4, and removing fader 0 leaves 2 with "Blend" moved
  // down to index 0. The refused cases name a missing fader, a value or target already present, or
  // an effect id the catalog does not have, and no listener hears of them. Many successful edits
  // are silent as well, so a null event does not mean failure.
  const Case cases[] = {
      {"insertXfader", [](Core& c) { return c.insertXfader(1, MixXfader::kSwitch, true); }, true, "inserted 1",
       [](const Preset& p) { return p.getXfaderCount() == 4 && p.getXfader(1)->type == MixXfader::kSwitch; }},
      {"removeXfader", [](Core& c) { return c.removeXfader(0, true); }, true, "changed 0",
       [](const Preset& p) { return p.getXfaderCount() == 2 && p.getXfader(0)->label == "Blend"; }},
      {"removeXfader missing", [](Core& c) { return c.removeXfader(7, true); }, false, nullptr,
       [](const Preset& p) { return p.getXfaderCount() == 3; }},
      {"setXfaderLabel", [](Core& c) { return c.setXfaderLabel(0, "Tone"); }, true, nullptr,
       [](const Preset& p) { return p.getXfader(0)->label == "Tone"; }},
      {"setXfaderSwitchLabel", [](Core& c) { return c.setXfaderSwitchLabel(1, true, "Wet", true); }, true,
       "changed 1", [](const Preset& p) { return p.getXfader(1)->onLabel == "Wet"; }},
      {"setXfaderSwitchLabel unchanged", [](Core& c) { return c.setXfaderSwitchLabel(1, false, "Dry", true); }, false,
       nullptr, [](const Preset& p) { return p.getXfader(1)->offLabel == "Dry"; }},
      {"addXfaderTarget",
       [](Core& c) { return c.addXfaderTarget(0, 0, kAmount, 0.1f, 0.6f, 0.0f, true, true); }, true, "added 0 0",
       [](const Preset& p) { return p.getXfader(0)->getNumTargets() == 2 && p.getXfader(0)->getTarget(0)->address == kAmount; }},
      {"addXfaderTarget present",
       [](Core& c) { return c.addXfaderTarget(0, -1, kOutVolume, 0.0f, 1.0f, 0.0f, true, true); }, false, nullptr,
       [](const Preset& p) { return p.getXfader(0)->getNumTargets() == 1; }},
      {"removeXfaderTarget", [](Core& c) { return c.removeXfaderTarget(0, 0, true); }, true, "removed 0 0",
       [](const Preset& p) { return p.getXfader(0)->getNumTargets() == 0; }},
      {"setXfaderTargetMin", [](Core& c) { return c.setXfaderTargetMin(0, 0, 0.3f); }, true, nullptr,
       [](const Preset& p) { return p.getXfader(0)->getTarget(0)->min == 0.3f; }},
      {"setXfaderTargetMax", [](Core& c) { return c.setXfaderTargetMax(0, 0, 0.4f); }, true, nullptr,
       [](const Preset& p) { return p.getXfader(0)->getTarget(0)->max == 0.4f; }},
      {"setXfaderTargetCurve", [](Core& c) { return c.setXfaderTargetCurve(0, 0, 1.0f); }, true, nullptr,
       [](const Preset& p) { return p.getXfader(0)->getTarget(0)->curve == 1.0f; }},
      {"setPadAxis", [](Core& c) { return c.setPadAxis(2, 1, true); }, true, "axis 2",
       [](const Preset& p) { return p.getPadAxis(2) == 1; }},
      {"setPadAxis unchanged", [](Core& c) { return c.setPadAxis(0, -1, true); }, false, nullptr,
       [](const Preset& p) { return p.getPadAxis(0) == -1; }},
      {"setInformation", [](Core& c) { return c.setInformation("notes"); }, true, nullptr,
       [](const Preset& p) { return p.getInformation() == "notes"; }},
      {"setUserTagName", [](Core& c) { return c.setUserTagName(0, "feel"); }, true, nullptr,
       [](const Preset& p) { return p.getTagName(true, 0) == "feel"; }},
      {"setTagValue", [](Core& c) { return c.setTagValue(false, 1, "Keys"); }, true, nullptr,
       [](const Preset& p) { return p.getTagValue(false, 1) == "Keys"; }},
      {"insertUserTag", [](Core& c) { return c.insertUserTag(0, "era", "70s"); }, true, nullptr,
       [](const Preset& p) { return p.getTagCount(true) == 2 && p.getTagName(true, 0) == "era"; }},
      {"removeUserTag", [](Core& c) { return c.removeUserTag(0); }, true, nullptr,
       [](const Preset& p) { return p.getTagCount(true) == 0; }},
      {"setSynced", [](Core& c) { return c.setSynced({0, 1, "time"}, true); }, true, nullptr,
       [](const Preset& p) { return p.findParameter({0, 1, "time"})->isSynced(); }},
      {"setStringValue", [](Core& c) { return c.setStringValue(MixParamAddress::forLfo(0, "param"), "0;0;Amount"); },
       true, nullptr, [](const Preset& p) { return p.getLfoTarget(0) == kAmount; }},
      {"setRawValue", [](Core& c) { return c.setRawValue(1, 0, "ir", bytes({0.5f, 0.25f})); }, true, nullptr,
       [](const Preset& p) { return p.findParameter({1, 0, "ir"})->getRawValue() == bytes({0.5f, 0.25f}); }},
      {"setRawValueWithName",
       [](Core& c) { return c.setRawValueWithName(2, 0, "sample", "kick", bytes({1.0f, 2.0f, 3.0f})); }, true,
       nullptr, [](const Preset& p) {
         // The name lands in a parameter of its own beside the sample data, so both have to be
         // looked at.
         return p.getStringValue({2, 0, "sample_name"}) == "kick" &&
                p.findParameter({2, 0, "sample"})->getRawValue() == bytes({1.0f, 2.0f, 3.0f});
       }},
      {"setRawFloats", [](Core& c) { return c.setRawFloats(1, 0, "ir", juce::Array<float>{1.0f, 0.0f, 0.0f, 0.0f}); },
       true, nullptr,
       [](const Preset& p) { return p.findParameter({1, 0, "ir"})->getRawValue() == bytes({1.0f, 0.0f, 0.0f, 0.0f}); }},
      {"swapSlots", [](Core& c) { return c.swapSlots(0, 0, 0, 1); }, true, nullptr,
       [](const Preset& p) {
         // Both slots are checked, since a one-way copy would satisfy either half alone.
         return p.getEffect(0, 0)->getId() == "TA_ECHOTAPE" && p.getEffect(0, 1)->getId() == "TA_HARBECK_CASTRELL";
       }},
      {"copyEffect", [](Core& c) { return c.copyEffect(0, 0, 3, 4); }, true, nullptr,
       [](const Preset& p) { return p.getEffect(3, 4)->getId() == "TA_HARBECK_CASTRELL"; }},
      {"setEffect", [](Core& c) { return c.setEffect(3, 0, "TA_DEESSER"); }, true, nullptr,
       [](const Preset& p) { return p.getEffect(3, 0)->getId() == "TA_DEESSER"; }},
      {"setEffect unknown id", [](Core& c) { return c.setEffect(3, 0, "TA_NO_SUCH"); }, false, nullptr,
       [](const Preset& p) { return p.isEmptySlot(3, 0); }},
  };
  for (const Case& c : cases) {
    // Called by hand to undo the previous case; the framework itself runs it only once, ahead of
    // the test body.
    SetUp();
    // Drops the events of the previous case, which would otherwise be compared again.
    log.clear();
    EXPECT_EQ(c.op(core), c.answer) << c.name;
    EXPECT_TRUE(c.result(preset())) << c.name;
    // For "inserted 1" this is "second: inserted 1", then "first: inserted 1". Comparing the
    // complete log also catches an event too many.
    const std::vector<std::string> expected =
        c.event ? std::vector<std::string>{std::string("second: ") + c.event, std::string("first: ") + c.event}
                : std::vector<std::string>{};
    EXPECT_EQ(log, expected) << c.name;
  }
}

TEST_F(CoreOperations, listenersHearNothingWithoutNotifyOrOnceRemoved) {
  // With -1 the fader goes to the end, behind the three from SetUp, so it gets index 3. That is
  // the index removed and reported below.
  ASSERT_TRUE(core.insertXfader(-1, MixXfader::kFader, false));
  ASSERT_TRUE(core.setPadAxis(0, 3, false));
  EXPECT_TRUE(log.empty());
  core.removeListener(&second);
  // If a second registration counted, the log would hold the event twice.
  core.addListener(&first);  // registered once only
  ASSERT_TRUE(core.removeXfader(3, true));
  EXPECT_EQ(log, std::vector<std::string>{"first: changed 3"});
}

TEST_F(CoreOperations, aSelectorTakesTheValueOfItsNewTarget) {
  const MixParamAddress waveform = MixParamAddress::forLfo(0, "waveform");
  // Set before the target is added: the selector still stands at 0 from the preset text, so a
  // position of 1 afterwards can only have come from the parameter.
  ASSERT_TRUE(preset().setNormalValue(waveform, 1.0f));
  ASSERT_TRUE(core.addXfaderTarget(2, -1, waveform, 0.0f, 1.0f, 0.0f, true, true));
  EXPECT_FLOAT_EQ(preset().getXfaderPosition(2), 1.0f);
  EXPECT_FLOAT_EQ(preset().getNormalValue(waveform), 1.0f);
  // The listeners get the -1 that the caller passed for "at the end", not the index the target
  // ended up with.
  EXPECT_EQ(log, (std::vector<std::string>{"second: added 2 -1", "first: added 2 -1"}));
  ASSERT_TRUE(core.addXfaderTarget(0, -1, kAmount, 0.0f, 1.0f, 0.0f, true, false));
  // The same call on a plain fader, this time without notify, leaves its position at the 0 it was
  // loaded with.
  EXPECT_EQ(preset().getXfaderPosition(0), 0.0f) << "a fader keeps its position";
}

TEST_F(CoreOperations, captureStoresTheTargetsValueAndSkipsTargetsWithout) {
  ASSERT_TRUE(preset().setNormalValue(kOutVolume, 0.6f));
  // False picks the minimum, so 0.2 becomes 0.6 and the maximum is not involved.
  EXPECT_TRUE(core.captureXfaderTarget(false, 0, 0));
  EXPECT_FLOAT_EQ(xfader(0).getTarget(0)->min, 0.6f);
  // A target whose parameter gives no value (-1): nothing changes.
  ASSERT_TRUE(core.addXfaderTarget(0, -1, {0, 4, "Amount"}, 0.1f, 0.9f, 0.0f, false, false));
  // Slot 0;4 is empty, so there is no value to store. Writing the -1 into the target would put its
  // maximum outside the normal range.
  EXPECT_FALSE(core.captureXfaderTarget(true, 0, 1));
  EXPECT_FLOAT_EQ(xfader(0).getTarget(1)->max, 0.9f);
  // Swapping only exchanges the two stored ends, 0.1 and 0.9, so it works even though the
  // parameter has no value.
  EXPECT_TRUE(core.swapXfaderTargetMinMax(0, 1));
  EXPECT_FLOAT_EQ(xfader(0).getTarget(1)->min, 0.9f);
  EXPECT_FLOAT_EQ(xfader(0).getTarget(1)->max, 0.1f);
  EXPECT_FALSE(core.swapXfaderTargetMinMax(0, 5));
}

TEST_F(CoreOperations, effectStateSelectionSnapshotsAndPicker) {
  // An effect made straight from the catalog, outside the preset, so its 0.7 can reach slot 0;0
  // only through the written state. The fixture's core keeps the shared resources alive meanwhile.
  auto donor = SharedRes::getInstance()->getCatalog()->createEffect("TA_HARBECK_CASTRELL");
  donor->getParameter("Amount")->setNormalValue(0.7f);
  EXPECT_TRUE(core.readEffectState(0, 0, *donor->writeState()));
  EXPECT_FLOAT_EQ(preset().getNormalValue(kAmount), 0.7f);
  EXPECT_FALSE(core.readEffectState(5, 0, *donor->writeState()));

  // The answer says nothing about success; getSelection below shows that the pair was stored.
  EXPECT_FALSE(core.setSelection(3, 4)) << "always false";
  int a = 0, b = 0;
  core.getSelection(a, b);
  // Puts both numbers into one check: 3 and 4 give 34, while an exchanged pair would give 43.
  EXPECT_EQ(a * 10 + b, 34);

  core.storeSnapshot(true);
  ASSERT_NE(core.getSnapshot(true), nullptr);
  // The flag picks one of two separate snapshots, so storing one leaves the other empty.
  EXPECT_EQ(core.getSnapshot(false), nullptr);
  // Compares the written form, that is the content, not the identity of the two presets.
  EXPECT_EQ(presettest::write(*core.getSnapshot(true)), presettest::write(preset()));
  core.discardSnapshot(true);
  EXPECT_EQ(core.getSnapshot(true), nullptr);

  // The picker calls are expected to answer just as the preset does, so each is compared with the
  // same call made on the preset directly.
  EXPECT_EQ(core.queryPicker(), preset().queryPicker());
  EXPECT_EQ(core.getPickerLatency(), preset().getPickerLatency());
  EXPECT_EQ(core.copyPickerCapture(nullptr, 0), preset().copyPickerCapture(nullptr, 0));
}
