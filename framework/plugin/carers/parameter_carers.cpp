/*
 * Keeps sliders, sprites and labels in step with the core and turns slider movements into
 * parameter changes. The base class registers with the core, and the layer above it compares
 * addresses so that a value or sync change refreshes only the carers it concerns. Slider carers
 * also set the step size and group wheel moves into one history step. The linker listens to the
 * same sliders: when a link starts it notes the parameters' values and opens gestures, then sets
 * the other parameters from the driver's movement until the link ends.
 */
#include "framework/plugin/carers/parameter_carers.h"

#include "framework/gui/widgets/pro_slider.h"
#include "framework/gui/widgets/sprite_components.h"
#include "model/catalog/parameter.h"

namespace rk {

// Does not refresh, since a virtual call from here would not reach the derived updateWidget. The
// widget shows the parameter from its first refresh on.
PluginWidgetCarer::PluginWidgetCarer(PluginCore& c) : core(&c) { core->addListener(this); }

PluginWidgetCarer::~PluginWidgetCarer() { core->removeListener(this); }

void PluginWidgetCarer::recordHistoryStep(const ParameterAddress& address, bool notify) {
  // Such a core records the change itself, and a push here would add a second step for it.
  if (core->keepsUndoHistory()) return;
  core->pushUndoState(core->getSetup()->getParameterLabel(address), notify);
}

SingleParameterWidgetCarer::SingleParameterWidgetCarer(PluginCore& c, const ParameterAddress& a)
    : PluginWidgetCarer(c), address(a) {}

// A load can change any parameter, so there is no address to compare.
void SingleParameterWidgetCarer::stateLoaded(PluginCore&, int) { refresh(); }

void SingleParameterWidgetCarer::parameterValueChanged(PluginCore&, const ParameterAddress& changed) {
  if (changed == address) refresh();
}

void SingleParameterWidgetCarer::parameterSyncChanged(PluginCore&, const ParameterAddress& changed) {
  if (changed == address) refresh();
}

void SingleParameterWidgetCarer::setParameterAddress(const ParameterAddress& newAddress) {
  if (newAddress == address) return;
  // Stored before the hook runs, because the hook reads the new address through refresh.
  address = newAddress;
  parameterAddressChanged();
}

ParameterSliderCarer::ParameterSliderCarer(PluginCore& c, const ParameterAddress& a, juce::Slider& s)
    : SingleParameterWidgetCarer(c, a), slider(&s) {
  // Done before the carer listens, so nothing that setting the range causes can arrive as a user's
  // change.
  updateRange();
  slider->addListener(this);
  slider->addMouseListener(this, false);
}

ParameterSliderCarer::~ParameterSliderCarer() {
  stopTimer();
  slider->removeMouseListener(this);
  slider->removeListener(this);
}

void ParameterSliderCarer::updateWidget() {
  // Sent without notification, or the value would return through sliderValueChanged and be written
  // to the core again.
  slider->setValue(setup().getParameterNormalisedValue(address), juce::dontSendNotification);
}

void ParameterSliderCarer::parameterSyncChanged(PluginCore& c, const ParameterAddress& changed) {
  SingleParameterWidgetCarer::parameterSyncChanged(c, changed);
  // Syncing can turn a continuous parameter into a stepped one, so the interval must follow as
  // well as the value.
  if (changed == address) updateRange();
}

void ParameterSliderCarer::parameterAddressChanged() {
  refresh();
  updateRange();
}

// Keeps the slider's own minimum and maximum and changes only the interval. The answer for a
// syncable kind holds just for its present sync state, so this must run again when that changes.
void setSliderStepsFor(juce::Slider& slider, PluginSetup& s, const ParameterAddress& address) {
  const double lo = slider.getMinimum(), hi = slider.getMaximum();
  auto stepped = [&] {
    const int n = s.getParameterNumSteps(address);
    // A single state has no interval to divide into: it stays continuous.
    slider.setRange(lo, hi, n > 1 ? (hi - lo) / (n - 1) : 0.0);
  };
  // For a slider from 0 to 1 and five states the interval is 1 / 4 = 0.25, which puts the states
  // at 0, 0.25, 0.5, 0.75 and 1.
  switch (s.getParameterKind(address)) {
    case Parameter::kEngineContinuous:
    case Parameter::kFloat:
      slider.setRange(lo, hi, 0.0);
      break;
    case Parameter::kBool:
    case Parameter::kEngineBool:
    case Parameter::kDiscrete:
    case Parameter::kEngineDiscrete:
    case Parameter::kList:
    case Parameter::kEngineList:
      stepped();
      break;
    case Parameter::kEngineSyncable:
      if (s.isParameterSynced(address))
        stepped();
      else
        slider.setRange(lo, hi, 0.0);
      break;
    default:
      break;
  }
}

void ParameterSliderCarer::updateRange() {
  setSliderStepsFor(*slider, setup(), address);
  // Only a ProSlider takes a default value here; other sliders get their steps and nothing more.
  if (auto* pro = dynamic_cast<ProSlider*>(slider))
    pro->setDefaultValue(setup().getParameterDefaultNormalisedValue(address));
}

void ParameterSliderCarer::sliderValueChanged(juce::Slider*) {
  // The slider's value is passed on as the normalised value, so its range has to be 0 to 1.
  core->setParameterNormalisedValue(address, static_cast<float>(slider->getValue()), true);
}

void ParameterSliderCarer::sliderDragStarted(juce::Slider*) { core->beginParameterGesture(address, true); }

// The history step is left to mouseUp, which JUCE passes to mouse listeners after the slider's own
// mouseUp has ended the drag.
void ParameterSliderCarer::sliderDragEnded(juce::Slider*) { core->endParameterGesture(address, true); }

void ParameterSliderCarer::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) {
  if (wheel.deltaX == 0.0f && wheel.deltaY == 0.0f) return;
  wheelGestureActive = true;
  // Each move restarts the wait, so moves at 0, 1000 and 2000 ms give one history step at 3500 ms,
  // unless a press or the pointer leaving ends the gesture sooner.
  startTimer(kWheelGestureMs);
}

void ParameterSliderCarer::endWheelGesture() {
  // Called on every press and exit too, so without this test a pointer merely passing over the
  // slider would record a step.
  if (!wheelGestureActive) return;
  stopTimer();
  recordHistoryStep(true);
  wheelGestureActive = false;
}

ParameterSpriteCarer::ParameterSpriteCarer(PluginCore& c, const ParameterAddress& a, SpriteComponent& s)
    : SingleParameterWidgetCarer(c, a), sprite(&s) {}

void ParameterSpriteCarer::updateWidget() {
  const int frames = sprite->getImages().getNumFrames();
  // With no frames the upper limit below would be -1, under the lower one.
  if (frames <= 0) return;
  // With 4 frames, index 7 shows frame 3.
  sprite->setFrame(juce::jlimit(0, frames - 1, setup().getParameterIndex(address)));
}

void ParameterSyncSpriteCarer::updateWidget() {
  const int frames = sprite->getImages().getNumFrames();
  if (frames <= 0) return;
  // A sprite with a single frame shows frame 0 in both states.
  sprite->setFrame(juce::jlimit(0, frames - 1, setup().isParameterSynced(address) ? 1 : 0));
}

ParameterDisplayCarer::ParameterDisplayCarer(PluginCore& c, const ParameterAddress& a, juce::Label& l)
    : SingleParameterWidgetCarer(c, a), label(&l) {}

void ParameterDisplayCarer::updateWidget() {
  label->setText(setup().getParameterValueText(address, withUnit), juce::dontSendNotification);
}

CaredSlidersLinker::CaredSlidersLinker(PluginCore* c, const ParameterAddress& link) : core(c), linkAddress(link) {}

CaredSlidersLinker::~CaredSlidersLinker() {
  // The sliders are reached through their safe pointers, not through the carers, so one already
  // deleted is passed over.
  for (auto& e : entries)
    if (juce::Slider* s = e.slider.getComponent()) s->removeListener(this);
}

void CaredSlidersLinker::setLinkParameter(PluginCore* c, const ParameterAddress& link) {
  core = c;
  linkAddress = link;
}

void CaredSlidersLinker::setLinkModifiers(juce::ModifierKeys modifiers) {
  // Mouse buttons are held during any drag and would spoil the comparison in isLinkActive, which
  // strips them as well.
  linkModifiers = modifiers.withoutMouseButtons();
}

void CaredSlidersLinker::addSlider(ParameterSliderCarer& carer) {
  // A carer added twice would have its parameter set and its gesture opened twice. The entry keeps
  // a plain pointer, so the carer must live as long as the linker handles slider events.
  for (const auto& e : entries)
    if (e.carer == &carer) return;
  carer.getSlider().addListener(this);
  entries.add({&carer, &carer.getSlider(), -1.0f});
}

bool CaredSlidersLinker::isLinkActive() const {
  if (core != nullptr && linkAddress.parameterName.isNotEmpty() && core->getSetup() != nullptr &&
      core->getSetup()->getParameterBoolValue(linkAddress))
    return true;
  // Without this test an empty setting would equal no keys held, and the sliders would be linked
  // all the time.
  if (linkModifiers.getRawFlags() == 0) return false;
  // The match is exact: with Shift set, holding Shift and Ctrl does not link.
  return juce::ModifierKeys::getCurrentModifiers().withoutMouseButtons() == linkModifiers;
}

// Does nothing while a link is running, so the start values stay those of its beginning, nor for a
// slider that was not added.
void CaredSlidersLinker::beginLink(juce::Slider* slider) {
  if (activeIndex >= 0) return;
  int dragged = -1;
  for (int i = entries.size(); --i >= 0;)
    if (&entries.getReference(i).carer->getSlider() == slider) {
      dragged = i;
      break;
    }
  if (dragged < 0) return;
  const ParameterAddress& driver = entries.getReference(dragged).carer->getParameterAddress();
  for (auto& e : entries) {
    const ParameterAddress& a = e.carer->getParameterAddress();
    e.startValue = e.carer->getCore().getSetup()->getParameterNormalisedValue(a);
    // The driver's own carer opens the gesture of its parameter, so entries on that address are
    // left out here and in endLink.
    if (!(a == driver)) e.carer->getCore().beginParameterGesture(a, true);
  }
  activeIndex = dragged;
}

void CaredSlidersLinker::endLink() {
  if (activeIndex < 0) return;
  const ParameterAddress driver = entries.getReference(activeIndex).carer->getParameterAddress();
  for (auto& e : entries) {
    e.startValue = -1.0f;
    const ParameterAddress& a = e.carer->getParameterAddress();
    if (!(a == driver)) e.carer->getCore().endParameterGesture(a, true);
  }
  activeIndex = -1;
}

void CaredSlidersLinker::sliderDragStarted(juce::Slider* slider) {
  if (isLinkActive()) beginLink(slider);
}

void CaredSlidersLinker::sliderDragEnded(juce::Slider*) {
  // The link may have ended during the drag, when the keys were released or the link parameter
  // went off.
  if (activeIndex >= 0) endLink();
}

void CaredSlidersLinker::sliderValueChanged(juce::Slider* slider) {
  const bool wanted = isLinkActive();
  // Joins or leaves in mid-drag when the link condition has changed since the last movement. On
  // joining, the start values are those of this moment.
  if (wanted != (activeIndex >= 0)) {
    if (wanted)
      beginLink(slider);
    else
      endLink();
  }
  if (activeIndex < 0) return;
  const Entry& driver = entries.getReference(activeIndex);
  const auto v = static_cast<float>(driver.carer->getSlider().getValue());
  const float d = driver.startValue;
  for (int i = 0; i < entries.size(); ++i) {
    if (i == activeIndex) continue;
    const Entry& e = entries.getReference(i);
    const float s = e.startValue;
    float value;
    // With the driver gone from d 0.5 to v 0.7 and a follower started at s 0.4, the four modes
    // give 0.7, 0.3, 0.6 and 0.2.
    switch (mode) {
      case kSame: value = v; break;
      case kMirrored: value = 1.0f - v; break;
      case kRelative: value = s + (v - d); break;
      case kRelativeMirrored: value = s - (v - d); break;
      default: value = s; break;
    }
    // Relative modes can leave the range: 0.9 + 0.2 is held at 1. As the sum starts from the start
    // value each time, the follower returns to 0.9 when the driver goes back.
    e.carer->getCore().setParameterNormalisedValue(e.carer->getParameterAddress(), juce::jlimit(0.0f, 1.0f, value),
                                                   true);
  }
}

}  // namespace rk
