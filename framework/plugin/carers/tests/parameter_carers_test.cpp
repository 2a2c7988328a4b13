/*
 * Parameter carers are tested here in both directions: a change in the core must reach the slider,
 * sprite or label, and a mouse action on a slider must reach the core as one gesture and one
 * history step. Mouse events are computed from slider values and handed straight to the handlers,
 * so most tests need no message loop; the wheel tests pump messages because they wait for a timer.
 * LinkerFixture joins three sliders, where dragging one moves the others while the link is active.
 * That link depends on JUCE's global modifier state, which the fixture sets and clears.
 */
#include "framework/plugin/carers/parameter_carers.h"

#include <gtest/gtest.h>

#include <optional>

#include "framework/gui/resources/sprite_images.h"
#include "framework/gui/widgets/pro_slider.h"
#include "framework/gui/widgets/sprite_components.h"
#include "framework/gui/widgets/tests/widget_probe.h"
#include "framework/plugin/core/tests/state/core_test_product.h"

using coretest::at;
using coretest::TestCore;
using widgets_test::pump;

namespace {

// A stepped parameter that answers any index, so the sprite's limits can be reached.
class FixedIndexParameter : public rk::Parameter {
 public:
  explicit FixedIndexParameter(const juce::String& name) : rk::Parameter(-1, name, name, {}) {}
  // The copy carries the current index along, as the copy constructor copies all members.
  std::unique_ptr<rk::Parameter> clone() const override { return std::make_unique<FixedIndexParameter>(*this); }
  int getType() const override { return kEngineDiscrete; }
  bool hasNormalValue() const override { return false; }
  bool isDiscrete() const override { return true; }
  int getIndexValue() const override { return index; }
  // Tests write this directly, behind the core's back, so no listener hears of it and the carer
  // needs an explicit refresh().
  int index = 0;
};

// A continuous parameter with a value text.
class TextedParameter : public coretest::RangeParameter {
 public:
  TextedParameter() : coretest::RangeParameter("level", "Level", -60.0f, 0.0f, -12.0f, "dB") {}
  std::unique_ptr<rk::Parameter> clone() const override { return std::make_unique<TextedParameter>(*this); }
  // One decimal is kept, so -6 reads "-6.0 dB" with the unit and "-6.0" without.
  juce::String getValueText(bool withUnit) const override {
    return juce::String(getUserValue(), 1) + (withUnit ? " dB" : "");
  }
};

struct CountingCarer : rk::SingleParameterWidgetCarer {
  using rk::SingleParameterWidgetCarer::SingleParameterWidgetCarer;
  // There is no real widget: the count shows how often the base class decided that a refresh was
  // due.
  void updateWidget() override { ++updates; }
  int updates = 0;
};

rk::PluginCore::Settings noOwnHistory() { return rk::PluginCore::Settings().withKeepsUndoHistory(false); }

void addRange(TestCore& core, const char* name) {
  // With a range of 0 to 1, the user value and the normalised value are the same number.
  core.setup().add(std::make_unique<coretest::RangeParameter>(name, juce::String(name).toUpperCase(), 0.0f, 1.0f,
                                                              0.5f, ""));
}

// A mouse event at the slider's pixel for value v (horizontal sliders).
juce::MouseEvent eventAt(juce::Slider& s, double v, juce::ModifierKeys mods, bool dragged) {
  // The position comes from the slider's layout, so its bounds must be set before this is called.
  const float x = s.getPositionOfValue(v);
  return widgets_test::mouseEvent(s, {x, s.getHeight() / 2.0f}, mods, {x, s.getHeight() / 2.0f}, dragged);
}

// A real drag on the slider from one value to another, as its mouse handlers see it.
void drag(juce::Slider& s, double from, double to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) {
  // Calling the handlers directly bypasses the slider's mouse listeners, so a test that needs the
  // carer to see a press or release must call it as well.
  s.mouseDown(eventAt(s, from, mods, false));
  s.mouseDrag(eventAt(s, to, mods, true));
  s.mouseUp(eventAt(s, to, mods, true));
}

std::unique_ptr<juce::Slider> horizontalSlider() {
  auto s = std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
  // An interval of 0 makes the slider continuous. At 1000 pixels wide, one pixel is about 0.001,
  // which is why values after a drag are compared with a tolerance of 0.002.
  s->setRange(0.0, 1.0, 0.0);
  s->setBounds(0, 0, 1000, 20);
  return s;
}

TEST(SingleParameterCarer, RefreshesOnlyForItsOwnParameterAndOnEveryStateLoad) {
  TestCore core;
  CountingCarer carer(core, at("gain"));
  EXPECT_EQ(carer.updates, 0) << "the owner refreshes the carer once it is built";

  core.setParameterIndex(at("mode"), 2, true);
  // Number and name of an address must both match: the first call has the right name under another
  // number, the second a name that is only the beginning of "gain".
  carer.parameterValueChanged(core, {2, "gain"});
  carer.parameterSyncChanged(core, {1, "gai"});
  EXPECT_EQ(carer.updates, 0);

  core.setParameterNormalisedValue(at("gain"), 0.25f, true);
  EXPECT_EQ(carer.updates, 1);
  // Loading the state just saved leaves gain at 0.25, yet it must still count as an update, since
  // a load refreshes whether or not the value differs.
  core.loadStateXml(*core.createStateXml(rk::PluginCore::kPresetState), rk::PluginCore::kPresetState);
  EXPECT_EQ(carer.updates, 2);

  carer.setParameterAddress(at("gain"));
  EXPECT_EQ(carer.updates, 2) << "an equal address changes nothing";
  // Moving to another parameter refreshes once, and the old one is no longer heard: the gain
  // change below leaves the count at 3.
  carer.setParameterAddress(at("mode"));
  EXPECT_EQ(carer.updates, 3);
  core.setParameterNormalisedValue(at("gain"), 0.5f, true);
  EXPECT_EQ(carer.updates, 3);
}

// A carer that counts into a number outliving it.
struct OutsideCountingCarer : rk::SingleParameterWidgetCarer {
  OutsideCountingCarer(rk::PluginCore& core, const rk::ParameterAddress& a, int& count)
      : rk::SingleParameterWidgetCarer(core, a), updates(count) {}
  void updateWidget() override { ++updates; }
  int& updates;
};

TEST(SingleParameterCarer, LeavesTheCoresListenersWhenDestroyedAndOnlyItself) {
  TestCore core;
  int goneUpdates = 0;
  CountingCarer before(core, at("gain"));
  // Registered between two others, so that removing the wrong listener, or more than one, would
  // show in the counts of its neighbours.
  auto gone = std::make_unique<OutsideCountingCarer>(core, at("gain"), goneUpdates);
  CountingCarer after(core, at("gain"));
  core.setParameterNormalisedValue(at("gain"), 0.25f, true);
  ASSERT_EQ(goneUpdates, 1);
  gone.reset();
  core.setParameterNormalisedValue(at("gain"), 0.5f, true);  // would reach a dead carer
  EXPECT_EQ(goneUpdates, 1) << "a destroyed carer hears nothing more";
  EXPECT_EQ(before.updates, 2) << "the carers around it still listen";
  EXPECT_EQ(after.updates, 2);
}

TEST(ParameterSliderCarer, StepIntervalFollowsTheParameterKind) {
  TestCore core;
  core.setup().add(rk::EngineDiscreteParameter::create(-1, "five", "Five", 11, 0, {"a", "b", "c", "d", "e"}, {}));
  struct Case {
    const char* name;
    double interval;
  } cases[] = {
      {"gain", 0.0},           // continuous
      {"five", 0.25},          // 5 states: (max - min) / 4
      {"mode", 1.0 / 3.0},     // list of 4
      {"bypass", 1.0},         // bool
      {"single", 0.0},         // one state: continuous, not a division by zero
      {"time", 0.0},           // syncable, running free
  };
  for (const auto& c : cases) {
    juce::Slider slider;
    // The starting interval of 0.125 matches none of the expected ones, so a carer that failed to
    // set it would be noticed. The constructor alone has to do this, as refresh() is not called.
    slider.setRange(0.0, 1.0, 0.125);
    rk::ParameterSliderCarer carer(core, at(c.name), slider);
    EXPECT_NEAR(slider.getInterval(), c.interval, 1e-9) << c.name;
    EXPECT_EQ(slider.getMinimum(), 0.0) << c.name;
    EXPECT_EQ(slider.getMaximum(), 1.0) << c.name;
  }
  juce::Slider untouched;
  untouched.setRange(0.0, 1.0, 0.125);
  rk::ParameterSliderCarer textCarer(core, at("title"), untouched);
  EXPECT_EQ(untouched.getInterval(), 0.125) << "a text parameter leaves the range alone";
}

TEST(ParameterSliderCarer, SyncableIntervalFollowsTheSyncSwitch) {
  TestCore core;
  juce::Slider slider;
  slider.setRange(0.0, 1.0, 0.0);
  rk::ParameterSliderCarer carer(core, at("time"), slider);
  EXPECT_EQ(slider.getInterval(), 0.0);
  core.setParameterSynced(at("time"), true, true);
  // The number of steps is asked for while synced. It must exceed 1, because n states have n - 1
  // gaps and the expected interval divides by that.
  const int n = core.getSetup()->getParameterNumSteps(at("time"));
  ASSERT_GT(n, 1);
  EXPECT_NEAR(slider.getInterval(), 1.0 / (n - 1), 1e-9);
  core.setParameterSynced(at("time"), false, true);
  EXPECT_EQ(slider.getInterval(), 0.0);
}

TEST(ParameterSliderCarer, ProSliderResetsToTheParameterDefault) {
  TestCore core;
  rk::ProSlider slider("gain");
  rk::ParameterSliderCarer carer(core, at("gain"), slider);
  // The carer's constructor passes the default on as a normalised value: (-12 + 60) / 60 = 0.8.
  EXPECT_NEAR(slider.getDefaultValue(), 48.0 / 60.0, 1e-6);  // -12 dB on -60..0
}

TEST(ParameterSliderCarer, SliderAndParameterFollowEachOther) {
  TestCore core;
  auto slider = horizontalSlider();
  rk::ParameterSliderCarer carer(core, at("gain"), *slider);
  carer.refresh();
  EXPECT_NEAR(slider->getValue(), 0.8, 1e-6);
  // Synchronous notification runs the carer inside setValue(), so the parameter can be checked on
  // the next line.
  slider->setValue(0.25, juce::sendNotificationSync);
  EXPECT_NEAR(core.setup().normalised("gain"), 0.25f, 1e-6);
  core.setParameterNormalisedValue(at("gain"), 0.5f, true);
  EXPECT_NEAR(slider->getValue(), 0.5, 1e-6);
}

TEST(ParameterSliderCarer, DragIsOneGestureAndOneHistoryStepNamedAfterTheParameter) {
  // A core that keeps its own history must not add a second step to the one for the drag, so both
  // settings expect the same count.
  for (bool coreKeepsHistory : {false, true}) {
    TestCore core(rk::PluginCore::Settings().withKeepsUndoHistory(coreKeepsHistory));
    auto slider = horizontalSlider();
    rk::ParameterSliderCarer carer(core, at("gain"), *slider);
    coretest::RecordingListener record;
    core.addListener(&record);
    const int before = core.getUndoHistory().size();
    drag(*slider, 0.5, 0.7);
    carer.mouseUp(eventAt(*slider, 0.7, {}, true));  // the slider's mouse listeners see the release
    core.removeListener(&record);

    ASSERT_FALSE(record.calls.empty());
    // The begin call has to come before any value change, so that the whole drag lies inside the
    // gesture.
    EXPECT_EQ(record.calls.front(), "began gain");
    EXPECT_EQ(record.count("history"), 1);
    EXPECT_EQ(record.count("began gain"), 1);
    EXPECT_EQ(record.count("ended gain"), 1);
    EXPECT_GE(record.count("value gain"), 1);
    ASSERT_EQ(core.getUndoHistory().size(), before + 1) << "core keeps history: " << coreKeepsHistory;
    EXPECT_EQ(core.getUndoHistory().getName(core.getUndoHistory().size() - 1), "Gain");
    EXPECT_NEAR(core.setup().normalised("gain"), 0.7f, 0.002f);
  }
}

TEST(ParameterSliderCarer, WheelBurstIsOneHistoryStepAfterThePause) {
  TestCore core(noOwnHistory());
  auto slider = horizontalSlider();
  rk::ParameterSliderCarer carer(core, at("gain"), *slider);
  const int before = core.getUndoHistory().size();
  juce::MouseWheelDetails wheel{0.0f, 0.1f, false, false, false};
  const auto e = eventAt(*slider, 0.5, {}, false);

  carer.mouseWheelMove(e, {0.0f, 0.0f, false, false, false});
  EXPECT_FALSE(carer.isWheelGestureActive()) << "a wheel event that moves nothing is ignored";

  const auto start = juce::Time::getMillisecondCounter();
  // The burst lasts 3 s, twice the pause of 1.5 s, so every event has to restart the wait;
  // otherwise a step would be recorded halfway.
  for (int i = 0; i < 15; ++i) {  // 0.2 s apart for 3 s
    carer.mouseWheelMove(e, wheel);
    pump(200);
  }
  EXPECT_TRUE(carer.isWheelGestureActive());
  EXPECT_EQ(core.getUndoHistory().size(), before) << "no step during the burst";
  juce::uint32 recordedAt = 0;
  while (juce::Time::getMillisecondCounter() - start < 6000 && core.getUndoHistory().size() == before) {
    pump(10);
    recordedAt = juce::Time::getMillisecondCounter();
  }
  ASSERT_EQ(core.getUndoHistory().size(), before + 1);
  // The last of the 15 events comes 14 intervals after the first, nominally at 2800 ms, so the
  // step is due near 4300 ms. The tolerance of 300 ms covers pumps that run long.
  const auto lastWheel = start + 14 * 200;
  EXPECT_NEAR(double(recordedAt - lastWheel), 1500.0, 300.0) << "1.5 s after the last wheel event";
  EXPECT_EQ(core.getUndoHistory().getName(before), "Gain");
  // Waits longer than the 1.5 s pause, so a timer that was still running would fire and add a
  // second step.
  pump(1700);
  EXPECT_EQ(core.getUndoHistory().size(), before + 1) << "exactly one step";
}

TEST(ParameterSliderCarer, LeavingOrPressingEndsTheWheelGestureAtOnce) {
  TestCore core(noOwnHistory());
  auto slider = horizontalSlider();
  rk::ParameterSliderCarer carer(core, at("gain"), *slider);
  const int before = core.getUndoHistory().size();
  const auto e = eventAt(*slider, 0.5, {}, false);
  // Movement on the horizontal axis alone starts a gesture too, as does the negative vertical one
  // further down.
  carer.mouseWheelMove(e, {0.1f, 0.0f, false, false, false});
  carer.mouseExit(e);
  EXPECT_EQ(core.getUndoHistory().size(), before + 1);
  carer.mouseExit(e);
  EXPECT_EQ(core.getUndoHistory().size(), before + 1) << "nothing left to record";
  carer.mouseWheelMove(e, {0.0f, -0.1f, false, false, false});
  carer.mouseDown(e);
  EXPECT_EQ(core.getUndoHistory().size(), before + 2);
  pump(1700);
  EXPECT_EQ(core.getUndoHistory().size(), before + 2) << "the timer was stopped";
}

TEST(ParameterSpriteCarer, FrameIsTheIndexLimitedToTheSprite) {
  TestCore core;
  auto param = std::make_unique<FixedIndexParameter>("fixed");
  // Ownership moves into the setup on the next line, so this pointer is kept to change the index
  // afterwards.
  FixedIndexParameter* fixed = param.get();
  core.setup().add(std::move(param));
  rk::SpriteComponent sprite("sprite", rk::SpriteImages(4), 1);
  rk::ParameterSpriteCarer carer(core, at("fixed"), sprite);
  // Four frames allow 0 to 3: index 7 is held at 3, -2 is raised to 0, and 2 passes unchanged.
  for (auto [index, frame] : {std::pair{7, 3}, {-2, 0}, {2, 2}}) {
    fixed->index = index;
    carer.refresh();
    EXPECT_EQ(sprite.getCurrentFrame(), frame) << index;
  }
}

TEST(ParameterSyncSpriteCarer, FrameOneWhileSynced) {
  TestCore core;
  rk::SpriteComponent sprite("sync", rk::SpriteImages(2), 0);
  rk::ParameterSyncSpriteCarer carer(core, at("time"), sprite);
  core.setParameterSynced(at("time"), true, true);
  EXPECT_EQ(sprite.getCurrentFrame(), 1);
  core.setParameterSynced(at("time"), false, true);
  EXPECT_EQ(sprite.getCurrentFrame(), 0);

  // With a single image there is no frame 1, so the synced state has to stay on frame 0.
  rk::SpriteComponent single("single", rk::SpriteImages(1), 0);
  rk::ParameterSyncSpriteCarer limited(core, at("time"), single);
  core.setParameterSynced(at("time"), true, true);
  EXPECT_EQ(single.getCurrentFrame(), 0);
}

TEST(ParameterDisplayCarer, ShowsTheValueTextWithOrWithoutUnit) {
  TestCore core;
  core.setup().add(std::make_unique<TextedParameter>());
  juce::Label label;
  rk::ParameterDisplayCarer carer(core, at("level"), label);
  core.setParameterValue(at("level"), -6.0f, true);
  EXPECT_EQ(label.getText(), "-6.0 dB");
  // The test refreshes by hand after changing this option, unlike after the parameter change
  // above, which reaches the label by itself.
  carer.setWithUnit(false);
  carer.refresh();
  EXPECT_EQ(label.getText(), "-6.0");
}

// Three sliders on three parameters, linked by Shift.
struct LinkerFixture : testing::Test {
  LinkerFixture() {
    // The order matters: parameters exist before the carers that address them, and carers before
    // the linker that takes them in.
    for (const char* name : {"a", "b", "c"}) addRange(core, name);
    for (int i = 0; i < 3; ++i) {
      sliders[i] = horizontalSlider();
      carers[i].emplace(core, at(names[i]), *sliders[i]);
      carers[i]->refresh();
    }
    // The empty address means no link switch parameter, so at first only the modifier keys can
    // activate the link.
    linker.emplace(&core, rk::ParameterAddress());
    for (auto& c : carers) linker->addSlider(*c);
    linker->setLinkModifiers(juce::ModifierKeys::shiftModifier);
  }
  // The modifier state is one static for the whole process, so keys left held here would leak into
  // the next test.
  ~LinkerFixture() override { juce::ModifierKeys::currentModifiers = {}; }

  // This is what the linker goes by, not the modifiers inside a mouse event: a test below passes
  // events without any and still switches the link.
  void hold(int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(flags); }
  void start(float a, float b, float c) {
    core.setParameterNormalisedValue(at("a"), a, true);
    core.setParameterNormalisedValue(at("b"), b, true);
    core.setParameterNormalisedValue(at("c"), c, true);
  }
  float value(const char* name) { return core.setup().normalised(name); }

  const char* names[3] = {"a", "b", "c"};
  // Destruction runs from the bottom up: the linker goes first, then the carers, their sliders and
  // last the core, so nothing outlives what it refers to.
  TestCore core;
  std::unique_ptr<juce::Slider> sliders[3];
  std::optional<rk::ParameterSliderCarer> carers[3];
  std::optional<rk::CaredSlidersLinker> linker;
};

TEST_F(LinkerFixture, ModesMoveTheFollowersWithinZeroToOne) {
  struct Case {
    int mode;
    float b, c;
  } cases[] = {
      {0, 0.7f, 0.7f},   // same value
      {1, 0.3f, 0.3f},   // mirrored
      {2, 1.0f, 0.3f},   // relative: 0.9 + 0.2 limited to 1, 0.1 + 0.2
      {3, 0.7f, 0.0f},   // relative mirrored: 0.9 - 0.2, 0.1 - 0.2 limited to 0
      {7, 0.9f, 0.1f},   // unknown: unchanged
  };
  for (const auto& c : cases) {
    // Each round starts afresh, because the previous mode has moved the followers. The drag is
    // +0.2, so mode 1 gives 1 - 0.7 = 0.3 and mode 2 adds 0.2 to each follower.
    start(0.5f, 0.9f, 0.1f);
    linker->setMode(c.mode);
    hold(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    drag(*sliders[0], 0.5, 0.7, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    EXPECT_NEAR(value("a"), 0.7f, 0.002f) << c.mode;
    EXPECT_NEAR(value("b"), c.b, 0.002f) << c.mode;
    EXPECT_NEAR(value("c"), c.c, 0.002f) << c.mode;
    EXPECT_NEAR(sliders[1]->getValue(), c.b, 0.002) << "the follower's slider follows its parameter";
    EXPECT_FALSE(linker->isLinking());
  }
}

TEST_F(LinkerFixture, LinkedDragOpensAndClosesOneGesturePerFollower) {
  coretest::RecordingListener record;
  core.addListener(&record);
  start(0.5f, 0.5f, 0.5f);
  hold(juce::ModifierKeys::shiftModifier);
  // The middle slider leads this time, so the followers lie on both sides of it in the list. The
  // leader also gets exactly one pair.
  drag(*sliders[1], 0.5, 0.6, juce::ModifierKeys::shiftModifier);
  core.removeListener(&record);
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_EQ(record.count(std::string("began ") + name), 1) << name;
    EXPECT_EQ(record.count(std::string("ended ") + name), 1) << name;
  }
}

TEST_F(LinkerFixture, OnlyTheExactModifiersLinkAndMouseButtonsDoNotCount) {
  struct Case {
    int held;
    bool links;
  } cases[] = {
      {0, false},
      {juce::ModifierKeys::shiftModifier, true},
      {juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier |
           juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::middleButtonModifier,
       true},
      {juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier, false},
      {juce::ModifierKeys::altModifier, false},
  };
  // Buttons are masked out before an exact comparison: Shift with three buttons is still Shift,
  // while Shift with Ctrl is something else.
  for (const auto& c : cases) {
    hold(c.held);
    EXPECT_EQ(linker->isLinkActive(), c.links) << c.held;
  }
  // Mouse buttons given as link modifiers are dropped too.
  linker->setLinkModifiers(juce::ModifierKeys(juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
  hold(juce::ModifierKeys::altModifier);
  EXPECT_TRUE(linker->isLinkActive());
  // With nothing set and nothing held a plain comparison would match, so an empty setting has to
  // be treated as never linking.
  linker->setLinkModifiers({});
  hold(0);
  EXPECT_FALSE(linker->isLinkActive()) << "no modifiers set: nothing links without the switch";
}

TEST_F(LinkerFixture, ModifiersPressedOrReleasedDuringADragSwitchTheLink) {
  start(0.5f, 0.2f, 0.2f);
  hold(juce::ModifierKeys::leftButtonModifier);
  auto& s = *sliders[0];
  s.mouseDown(eventAt(s, 0.5, {}, false));
  s.mouseDrag(eventAt(s, 0.6, {}, true));
  EXPECT_NEAR(value("b"), 0.2f, 1e-6) << "not linked yet";
  hold(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
  // The link starts in mid-drag and takes b straight from 0.2 to the leader's 0.65, with no new
  // press needed.
  s.mouseDrag(eventAt(s, 0.65, {}, true));
  EXPECT_TRUE(linker->isLinking());
  EXPECT_NEAR(value("b"), 0.65f, 0.002f);
  hold(juce::ModifierKeys::leftButtonModifier);
  // Once Shift is up, the leader goes on to 0.8 while b keeps the last linked value.
  s.mouseDrag(eventAt(s, 0.8, {}, true));
  EXPECT_FALSE(linker->isLinking());
  EXPECT_NEAR(value("b"), 0.65f, 0.002f);
  s.mouseUp(eventAt(s, 0.8, {}, true));
}

TEST_F(LinkerFixture, LinkSwitchParameterLinksWithoutKeys) {
  linker->setLinkParameter(&core, at("bypass"));
  start(0.5f, 0.2f, 0.2f);
  hold(0);
  drag(*sliders[2], 0.2, 0.4);
  EXPECT_NEAR(value("a"), 0.5f, 1e-6) << "switch off";
  core.setParameterBoolValue(at("bypass"), true, true);
  // Presses where the first drag left c, then moves down to 0.3. With no key held, only the switch
  // can make a and b follow.
  drag(*sliders[2], 0.4, 0.3);
  EXPECT_NEAR(value("a"), 0.3f, 0.002f);
  EXPECT_NEAR(value("b"), 0.3f, 0.002f);
}

TEST_F(LinkerFixture, DestroyedLinkerNoLongerListensToItsSliders) {
  // Only the linker goes; the carers stay, so the dragged slider must still set its own parameter.
  linker.reset();
  start(0.5f, 0.2f, 0.2f);
  hold(juce::ModifierKeys::shiftModifier);
  drag(*sliders[0], 0.5, 0.7, juce::ModifierKeys::shiftModifier);
  EXPECT_NEAR(value("a"), 0.7f, 0.002f);
  EXPECT_NEAR(value("b"), 0.2f, 1e-6);
}

TEST_F(LinkerFixture, AddingACarerTwiceKeepsOneEntry) {
  // The fixture has already added this carer. The drag then leads with b, so a is a follower, and
  // a duplicate entry would begin its gesture twice.
  linker->addSlider(*carers[0]);
  coretest::RecordingListener record;
  core.addListener(&record);
  hold(juce::ModifierKeys::shiftModifier);
  drag(*sliders[1], 0.5, 0.6, juce::ModifierKeys::shiftModifier);
  core.removeListener(&record);
  EXPECT_EQ(record.count("began a"), 1);
}

}  // namespace
