/*
 * Extends juce::Slider with resets, snapping, fine and unbounded dragging, inversion and
 * drag-and-drop. Construction sets the configuration; after that JUCE calls the mouse, drag and
 * value overrides, which add their step and hand the rest to the base class. mouseDrag records
 * whether snapping is suspended before the base drag asks snapValue for a value, so that order
 * matters. startedDragging and stoppedDragging form a pair that switches unbounded pointer
 * movement on and off.
 */
#include "framework/gui/widgets/pro_slider.h"

namespace rk {

namespace {

constexpr int mouseButtonFlags = juce::ModifierKeys::allMouseButtonModifiers;

// Runs f on the main mouse source, when the desktop has one.
template <typename F>
void withMainMouseSource(F f) {
  auto& desktop = juce::Desktop::getInstance();
  if (desktop.getNumMouseSources() == 0) return;
  // A named copy is needed because the callbacks take the source by non-const reference.
  auto source = desktop.getMainMouseSource();
  f(source);
}

}  // namespace

// Passing {} for one of the two sets applies just the other. Entries already on the component
// under other names or ids stay as they are.
void applyColoursAndProperties(juce::Component& c, const std::map<int, juce::Colour>& colours,
                               const juce::NamedValueSet& properties) {
  for (const auto& p : properties) c.getProperties().set(p.name, p.value);
  for (const auto& [id, colour] : colours) c.setColour(id, colour);
}

ProSlider::ProSlider(const juce::String& name) : juce::Slider(name) {
  // Starts from JUCE's own sensitivity, so mouseDrag has a valid base value when none is
  // configured.
  dragSensitivity = getMouseDragSensitivity();
  // The final false stops JUCE's modifier keys from switching to velocity mode during a drag.
  setVelocityModeParameters(1.0, 1, 0.0, false);
}

// Delegates first, so the JUCE drag sensitivity read there remains when the settings give 0 or
// less.
ProSlider::ProSlider(const juce::String& name, const Settings& s) : ProSlider(name) {
  applyColoursAndProperties(*this, {}, s.properties);
  setRange(s.minimum, s.maximum, s.interval);
  setSliderStyle(static_cast<SliderStyle>(s.sliderStyle));
  setIncDecButtonsMode(static_cast<IncDecButtonMode>(s.incDecButtonsMode));
  setSliderSnapsToMousePosition(s.snapsToMousePosition);
  setTextBoxStyle(static_cast<TextEntryBoxPosition>(s.textBoxPosition), s.textBoxReadOnly, s.textBoxWidth,
                  s.textBoxHeight);
  if (s.lookAndFeel != nullptr) setLookAndFeel(s.lookAndFeel);
  applyColoursAndProperties(*this, s.colours, {});
  setUnboundedDrag(s.unboundedDrag, s.restorePointer);
  inverted = s.inverted;
  setResetModifiers(s.resetModifiers);
  snapOverrideModifiers = s.snapOverrideModifiers;
  fineModifiers = s.fineModifiers;
  if (s.dragSensitivity > 0) dragSensitivity = s.dragSensitivity;
}

// With numSteps 5 the interval is 1.0 / 4 = 0.25, giving the values 0, 0.25, 0.5, 0.75 and 1. The
// listener is attached last, so the setup calls cannot notify it.
ProSlider* ProSlider::create(const juce::String& name, juce::Slider::Listener* listener, int sliderStyle,
                             bool unbounded, int numSteps, int sensitivity) {
  auto* s = new ProSlider(name);
  s->setSliderStyle(static_cast<SliderStyle>(sliderStyle));
  s->setUnboundedDrag(unbounded, false);
  s->setSliderSnapsToMousePosition(!unbounded);
  s->setTextBoxStyle(NoTextBox, true, 0, 0);
  // A single step has no interval: such a slider is continuous.
  s->setRange(0.0, 1.0, numSteps >= 2 ? 1.0 / (numSteps - 1) : 0.0);
  s->setResetModifiers(juce::ModifierKeys::ctrlModifier);
  s->setSnapOverrideModifiers(juce::ModifierKeys::altModifier);
  if (sensitivity > 0) s->setDragSensitivity(sensitivity);
  if (listener != nullptr) s->addListener(listener);
  return s;
}

ProSlider* ProSlider::create(const juce::String& name, const Settings& settings) {
  return new ProSlider(name, settings);
}

void ProSlider::setDefaultValue(double v) {
  defaultValue = v;
  hasDefault = true;
}

// Mouse buttons are stripped because mouseUp compares against flags without them; a button bit
// left here would never match.
void ProSlider::setResetModifiers(juce::ModifierKeys mods) { resetModifiers = mods.withoutMouseButtons(); }

void ProSlider::addSnapRange(double snapTo, double rangeStart, bool includeStart, double rangeEnd, bool includeEnd) {
  snapRanges.add({snapTo, includeStart, rangeStart, includeEnd, rangeEnd});
}

void ProSlider::clearSnapRanges() { snapRanges.clearQuick(); snapRanges.minimiseStorageOverheads(); }

void ProSlider::setUnboundedDrag(bool unbounded, bool restore) {
  unboundedDrag = unbounded;
  restorePointer = restore;
}

void ProSlider::setInverted(bool shouldInvert) {
  inverted = shouldInvert;
  repaint();
}

void ProSlider::setDragAndDrop(bool enabled, const juce::String& description, const juce::Image& image) {
  dragAndDropEnabled = enabled;
  // An empty description falls back to the component's name.
  dragDescription = description.isEmpty() ? getName() : description;
  dragImage = image;
}

void ProSlider::mouseDrag(const juce::MouseEvent& e) {
  if (!isEnabled()) return;
  // A right-button drag carries the control itself. Without a DragAndDropContainer among the
  // parents it goes on as a slider drag.
  if (dragAndDropEnabled && e.mods.isRightButtonDown()) {
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this)) {
      container->startDragging(juce::var(dragDescription), this, juce::ScaledImage(dragImage), false, nullptr);
      return;
    }
  }
  const int flags = e.mods.getRawFlags();
  snapSuspended = (flags & snapOverrideModifiers) != 0;
  // More pixels per full range means finer control: a sensitivity of 250 becomes 2500 while a fine
  // modifier is held.
  const int sensitivity = (flags & fineModifiers) != 0 ? dragSensitivity * 10 : dragSensitivity;
  if (sensitivity != getMouseDragSensitivity()) setMouseDragSensitivity(sensitivity);
  juce::Slider::mouseDrag(e);
}

void ProSlider::mouseUp(const juce::MouseEvent& e) {
  if (isEnabled()) {
    // The modifiers must match exactly: with ctrl as the reset key, ctrl+shift does not reset.
    // With no reset modifiers set, a plain left click does. On mouse-up JUCE still reports the
    // released button in mods.
    if (hasDefault && e.mouseWasClicked() && e.mods.isLeftButtonDown() &&
        (e.mods.getRawFlags() & ~mouseButtonFlags) == resetModifiers.getRawFlags())
      setValue(defaultValue, juce::sendNotificationSync);
    if (unboundedDrag) withMainMouseSource([](juce::MouseInputSource& s) { s.enableUnboundedMouseMovement(false); });
  }
  juce::Slider::mouseUp(e);
}

void ProSlider::mouseDoubleClick(const juce::MouseEvent& e) {
  if (isEnabled() && doubleClickResets && hasDefault && e.mods.isLeftButtonDown())
    setValue(defaultValue, juce::sendNotificationAsync);
  juce::Slider::mouseDoubleClick(e);
}

// The base test and the restricted hit area must both accept the point.
bool ProSlider::hitTest(int x, int y) { return juce::Slider::hitTest(x, y) && SettableHitArea::contains(x, y); }

void ProSlider::startedDragging() {
  juce::Slider::startedDragging();
  if (!unboundedDrag) return;
  withMainMouseSource([this](juce::MouseInputSource& s) {
    // The false hides the cursor at once instead of when it leaves the screen.
    s.enableUnboundedMouseMovement(true, false);
    // Kept in local coordinates, so the pointer returns to the same spot on the slider even if the
    // slider moved on screen.
    dragStartPointer = getLocalPoint(nullptr, s.getScreenPosition());
  });
}

void ProSlider::stoppedDragging() {
  juce::Slider::stoppedDragging();
  if (!unboundedDrag) return;
  withMainMouseSource([this](juce::MouseInputSource& s) {
    s.enableUnboundedMouseMovement(false);
    if (restorePointer) s.setScreenPosition(localPointToGlobal(dragStartPointer));
  });
}

// Must stay the exact inverse of valueToProportionOfLength. On an inverted 0 to 1 linear range,
// value 0.25 sits at proportion 0.75, and 0.75 maps back to 0.25.
double ProSlider::proportionOfLengthToValue(double proportion) {
  return juce::Slider::proportionOfLengthToValue(inverted ? 1.0 - proportion : proportion);
}

double ProSlider::valueToProportionOfLength(double value) {
  const double p = juce::Slider::valueToProportionOfLength(value);
  return inverted ? 1.0 - p : p;
}

double ProSlider::snapValue(double attemptedValue, juce::Slider::DragMode dragMode) {
  // The drag mode is checked too, because snapSuspended keeps its value from the last drag and
  // must not affect changes made outside one.
  if (snapRanges.isEmpty() || (dragMode != notDragging && snapSuspended)) return attemptedValue;
  // The limits are compared at float precision, as the ranges are written.
  const float v = static_cast<float>(attemptedValue);
  for (const auto& r : snapRanges) {
    const float start = static_cast<float>(r.rangeStart);
    const float end = static_cast<float>(r.rangeEnd);
    // The first matching range in order of adding wins. For a range 0.4 to 0.6 that snaps to 0.5
    // and includes only its start, 0.4 and 0.55 give 0.5 while 0.6 stays.
    if ((start < v && v < end) || (v == start && r.includeStart) || (v == end && r.includeEnd)) return r.snapTo;
  }
  return attemptedValue;
}

}  // namespace rk
