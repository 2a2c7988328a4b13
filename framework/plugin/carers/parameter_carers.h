#pragma once
// Widget carers keep one editor widget in step with a plug-in core: they listen to the
// core, refresh the widget when what it shows changes, and turn the user's actions on it
// into parameter changes, gestures and undo steps. A carer owns neither its widget nor
// its core; both outlive it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/editor/parameter_address.h"
#include "framework/plugin/core/plugin_core.h"

namespace rk {

class SpriteComponent;

// A slider over a parameter's normalised range steps like the parameter: continuous
// kinds freely, bool and stepped kinds (and a synced syncable) by state, a single state
// freely; other kinds keep the slider's range.
void setSliderStepsFor(juce::Slider& slider, PluginSetup& setup, const ParameterAddress& address);
// Kind codes of on/off parameters (bool, engine bool) and of stepped ones (discrete and
// list kinds).
inline bool isBoolKind(int kind) { return kind == 4 || kind == 5; }
inline bool isSteppedKind(int kind) { return kind >= 6 && kind <= 9; }

class PluginWidgetCarer : public PluginCore::Listener {
 public:
  explicit PluginWidgetCarer(PluginCore& core);
  ~PluginWidgetCarer() override;

  virtual void refresh() { updateWidget(); }
  virtual void updateWidget() = 0;

  PluginCore& getCore() const { return *core; }

 protected:
  // One undo step named after the parameter, unless the core records its own at the end
  // of every gesture.
  void recordHistoryStep(const ParameterAddress& address, bool notify);

  PluginCore* core;
};

class SingleParameterWidgetCarer : public PluginWidgetCarer {
 public:
  SingleParameterWidgetCarer(PluginCore& core, const ParameterAddress& address);

  void stateLoaded(PluginCore&, int kind) override;
  void parameterValueChanged(PluginCore&, const ParameterAddress& changed) override;
  void parameterSyncChanged(PluginCore&, const ParameterAddress& changed) override;
  virtual void parameterAddressChanged() { refresh(); }

  void setParameterAddress(const ParameterAddress& newAddress);
  const ParameterAddress& getParameterAddress() const { return address; }

 protected:
  void recordHistoryStep(bool notify) { PluginWidgetCarer::recordHistoryStep(address, notify); }
  PluginSetup& setup() const { return *core->getSetup(); }

  ParameterAddress address;
};

class ParameterSliderCarer : public SingleParameterWidgetCarer,
                             public juce::Slider::Listener,
                             public juce::MouseListener,
                             private juce::Timer {
 public:
  ParameterSliderCarer(PluginCore& core, const ParameterAddress& address, juce::Slider& slider);
  ~ParameterSliderCarer() override;

  void updateWidget() override;
  void parameterSyncChanged(PluginCore& c, const ParameterAddress& changed) override;
  void parameterAddressChanged() override;

  void sliderValueChanged(juce::Slider*) override;
  void sliderDragStarted(juce::Slider*) override;
  void sliderDragEnded(juce::Slider*) override;

  void mouseDown(const juce::MouseEvent&) override { endWheelGesture(); }
  void mouseExit(const juce::MouseEvent&) override { endWheelGesture(); }
  void mouseUp(const juce::MouseEvent&) override { recordHistoryStep(true); }
  void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override;

  juce::Slider& getSlider() const { return *slider; }
  bool isWheelGestureActive() const { return wheelGestureActive; }
  // The step interval follows the parameter's kind; the reset value its default.
  void updateRange();
  void timerCallback() override { endWheelGesture(); }

  static constexpr int kWheelGestureMs = 1500;

 private:
  void endWheelGesture();

  juce::Slider* slider;
  bool wheelGestureActive = false;
};

// Shows a stepped parameter's index as a sprite frame.
class ParameterSpriteCarer : public SingleParameterWidgetCarer {
 public:
  ParameterSpriteCarer(PluginCore& core, const ParameterAddress& address, SpriteComponent& sprite);
  void updateWidget() override;

 protected:
  SpriteComponent* sprite;
};

// Frame 1 while the parameter is tempo-synced, frame 0 while it runs free.
class ParameterSyncSpriteCarer : public ParameterSpriteCarer {
 public:
  using ParameterSpriteCarer::ParameterSpriteCarer;
  void updateWidget() override;
};

class ParameterDisplayCarer : public SingleParameterWidgetCarer {
 public:
  ParameterDisplayCarer(PluginCore& core, const ParameterAddress& address, juce::Label& label);
  void updateWidget() override;
  void setWithUnit(bool with) { withUnit = with; }

 private:
  juce::Label* label;
  bool withUnit = true;
};

// Moves several cared sliders together while a link switch parameter is on or while
// given modifier keys are held.
class CaredSlidersLinker : public juce::Slider::Listener {
 public:
  enum LinkMode { kSame = 0, kMirrored = 1, kRelative = 2, kRelativeMirrored = 3 };

  CaredSlidersLinker(PluginCore* core, const ParameterAddress& linkAddress);
  // Unregisters from the sliders it listens to.
  ~CaredSlidersLinker() override;

  void setLinkParameter(PluginCore* core, const ParameterAddress& linkAddress);
  void setLinkModifiers(juce::ModifierKeys modifiers);
  void setMode(int mode) { this->mode = mode; }
  void addSlider(ParameterSliderCarer& carer);
  bool isLinkActive() const;
  bool isLinking() const { return activeIndex >= 0; }

  void sliderValueChanged(juce::Slider* slider) override;
  void sliderDragStarted(juce::Slider* slider) override;
  void sliderDragEnded(juce::Slider* slider) override;

 private:
  struct Entry {
    ParameterSliderCarer* carer;
    juce::Component::SafePointer<juce::Slider> slider;  // for the unregistering
    float startValue;
  };
  void beginLink(juce::Slider* slider);
  void endLink();

  PluginCore* core;
  ParameterAddress linkAddress;
  juce::ModifierKeys linkModifiers;
  juce::Array<Entry> entries;
  int mode = kSame;
  int activeIndex = -1;
};

}  // namespace rk
