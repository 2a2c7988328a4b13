/*
 * Declares the slider together with the record it can be built from. Two sets of defaults exist: a
 * slider made from a name alone starts with the private field values, while Settings brings its
 * own, such as unbounded dragging and modifier keys. Most setters just store a value that the
 * mouse, drag and value overrides read later.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

#include "framework/gui/widgets/hit_area.h"

namespace rk {

// A slider with a restricted hit area, a default value restored by a modified click or a
// double click, snapping ranges, a fine-drag modifier, unbounded dragging and
// drag-and-drop of the control itself.
// juce::Slider already is a juce::SettableTooltipClient.
class ProSlider : public juce::Slider, public SettableHitArea {
 public:
  // What a slider is built from; copies share the look-and-feel, which they never own.
  struct Settings {
    double minimum = 0.0;
    double maximum = 1.0;
    // An interval of 0 makes the slider continuous.
    double interval = 0.0;
    // The style, button mode and text box position are ints that the constructor casts to JUCE's
    // enums unchecked, so they must hold valid enumerators.
    int sliderStyle = juce::Slider::RotaryVerticalDrag;
    int incDecButtonsMode = juce::Slider::incDecButtonsNotDraggable;
    bool unboundedDrag = true;
    bool restorePointer = false;
    bool snapsToMousePosition = false;
    bool inverted = false;
    juce::ModifierKeys resetModifiers{juce::ModifierKeys::ctrlModifier};
    int snapOverrideModifiers = juce::ModifierKeys::altModifier;
    int fineModifiers = juce::ModifierKeys::shiftModifier;
    int dragSensitivity = 0;  // applied only when above 0
    int textBoxPosition = juce::Slider::NoTextBox;
    bool textBoxReadOnly = true;
    int textBoxWidth = 0;
    int textBoxHeight = 0;
    // Null leaves the current look-and-feel in place. Otherwise the object must outlive its use by
    // the slider.
    juce::LookAndFeel* lookAndFeel = nullptr;
    std::map<int, juce::Colour> colours;
    juce::NamedValueSet properties;
  };

  explicit ProSlider(const juce::String& name);
  ProSlider(const juce::String& name, const Settings& settings);

  // The caller owns the result.
  static ProSlider* create(const juce::String& name, juce::Slider::Listener* listener, int sliderStyle,
                           bool unboundedDrag, int numSteps, int dragSensitivity);
  static ProSlider* create(const juce::String& name, const Settings& settings);

  void setDefaultValue(double v);
  // Switches resetting off or on without losing the stored default value.
  void setHasDefaultValue(bool has) { hasDefault = has; }
  double getDefaultValue() const { return defaultValue; }
  bool hasDefaultValue() const { return hasDefault; }
  void setDoubleClickResets(bool resets) { doubleClickResets = resets; }

  void setResetModifiers(juce::ModifierKeys mods);
  void setResetModifiers(int flags) { setResetModifiers(juce::ModifierKeys(flags)); }
  juce::ModifierKeys getResetModifiers() const { return resetModifiers; }

  void addSnapRange(double snapTo, double rangeStart, bool includeStart, double rangeEnd, bool includeEnd);
  void clearSnapRanges();

  void setSnapOverrideModifiers(int flags) { snapOverrideModifiers = flags; }
  void setFineModifiers(int flags) { fineModifiers = flags; }
  // Takes effect at the next mouseDrag, which passes the value to juce::Slider.
  void setDragSensitivity(int pixels) { dragSensitivity = pixels; }
  int getDragSensitivity() const { return dragSensitivity; }

  // Also clears a pointer restore requested earlier.
  void setUnboundedDrag(bool unbounded) { setUnboundedDrag(unbounded, false); }
  void setUnboundedDrag(bool unbounded, bool restore);

  void setInverted(bool shouldInvert);
  bool isInverted() const { return inverted; }

  void setDragAndDrop(bool enabled, const juce::String& description, const juce::Image& image);

  void mouseDrag(const juce::MouseEvent& e) override;
  void mouseUp(const juce::MouseEvent& e) override;
  void mouseDoubleClick(const juce::MouseEvent& e) override;
  bool hitTest(int x, int y) override;

  void startedDragging() override;
  void stoppedDragging() override;
  double proportionOfLengthToValue(double proportion) override;
  double valueToProportionOfLength(double value) override;
  double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;

 private:
  // The field order matters: addSnapRange fills this by position, and its own parameters come in a
  // different order.
  struct SnapRange {
    double snapTo;
    bool includeStart;
    double rangeStart;
    bool includeEnd;
    double rangeEnd;
  };

  juce::Array<SnapRange> snapRanges;
  // Updated by each slider drag event and not cleared on release.
  bool snapSuspended = false;
  // Zero matches no key, so snapping cannot be suspended until a modifier is set.
  int snapOverrideModifiers = 0;
  double defaultValue = 0.0;
  bool hasDefault = false;
  bool doubleClickResets = false;
  juce::ModifierKeys resetModifiers;
  int fineModifiers = 0;
  // The normal sensitivity, kept apart because JUCE's own value is ten times this during a fine
  // drag.
  int dragSensitivity = 0;
  bool unboundedDrag = false;
  bool restorePointer = false;
  // Written when an unbounded drag starts and read when it stops, if restorePointer is set.
  juce::Point<float> dragStartPointer;
  bool inverted = false;
  bool dragAndDropEnabled = false;
  juce::String dragDescription;
  juce::Image dragImage;
};

// Copies every colour of a settings map and every property of a set onto a component.
void applyColoursAndProperties(juce::Component& c, const std::map<int, juce::Colour>& colours,
                               const juce::NamedValueSet& properties);

}  // namespace rk
