#pragma once
// Carers of buttons and menus bound to a core's parameters (switch, radio, cycle, sync
// switch, value menu), of undo and redo buttons, and of the current preset's name and
// modified-state indicator. Message thread only; no carer owns its widget.

#include <memory>

#include "framework/plugin/carers/parameter_carers.h"

namespace rk {

// A press on an enabled button opens a change gesture and the release closes it with one
// history step; the click in between sets the value.
class ParameterButtonCarerBase : public SingleParameterWidgetCarer,
                                 public juce::MouseListener,
                                 public juce::Button::Listener {
 public:
  ParameterButtonCarerBase(PluginCore& core, const ParameterAddress& address, juce::Button& button);
  ~ParameterButtonCarerBase() override;

  void mouseDown(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;

  juce::Button& getButton() const { return *button; }

 protected:
  juce::Button* button;
  bool gestureActive = false;
};

// A button whose toggle state may show the opposite of the parameter's.
class InvertibleButtonCarer : public ParameterButtonCarerBase {
 public:
  using ParameterButtonCarerBase::ParameterButtonCarerBase;
  void setInverted(bool inverted);

 protected:
  bool inverted = false;
};

class ParameterSwitchCarer : public InvertibleButtonCarer {
 public:
  using InvertibleButtonCarer::InvertibleButtonCarer;
  void updateWidget() override;
  void buttonClicked(juce::Button*) override;

 private:
  // The kind when the parameter is an on/off one (a bool, or stepped with exactly 2
  // states), else 0.
  int switchKind() const;
};

class ParameterRadioCarer : public ParameterButtonCarerBase {
 public:
  ParameterRadioCarer(PluginCore& core, const ParameterAddress& address, int radioValue, juce::Button& button);
  void updateWidget() override;
  void buttonClicked(juce::Button*) override;
  void setRadioValue(int value);
  // A click on the button of the current value sets `value` instead, when enabled.
  void setToggleOffValue(bool enabled, int value);

 private:
  int radioValue;
  bool toggleOffEnabled = false;
  int toggleOffValue = 0;
};

// Each click steps to the next state, wrapping to the first.
class ParameterCycleCarer : public ParameterButtonCarerBase {
 public:
  using ParameterButtonCarerBase::ParameterButtonCarerBase;
  void updateWidget() override {}
  void buttonClicked(juce::Button*) override;
};

class ParameterSyncSwitchCarer : public InvertibleButtonCarer {
 public:
  using InvertibleButtonCarer::InvertibleButtonCarer;
  void updateWidget() override;
  void buttonClicked(juce::Button*) override;
};

// A button that opens a pop-up menu; the menu is one change gesture and, when it changed
// the parameter, one history step.
class ParameterMenuCarerBase : public SingleParameterWidgetCarer, public juce::Button::Listener {
 public:
  ParameterMenuCarerBase(PluginCore& core, const ParameterAddress& address, juce::Button& button);
  ~ParameterMenuCarerBase() override;

  void updateWidget() override {}
  virtual void fillMenu(juce::PopupMenu& menu) = 0;
  // Whether the parameter was changed.
  virtual bool handleMenuResult(juce::PopupMenu& menu, int result) = 0;
  virtual juce::PopupMenu::Options getMenuOptions();

  void buttonClicked(juce::Button*) override;
  void setMenuLookAndFeel(juce::LookAndFeel* lookAndFeel) { menuLookAndFeel = lookAndFeel; }
  void setMenuTarget(juce::Component* target) { menuTarget = target; }
  bool isMenuShown() const { return menu != nullptr; }

 private:
  class MenuCallback;
  void menuFinished(int result, int serial);

  juce::Button* button;
  std::unique_ptr<juce::PopupMenu> menu;
  juce::LookAndFeel* menuLookAndFeel = nullptr;
  juce::Component* menuTarget = nullptr;
  // Cleared when the carer dies, so a menu finishing later finds no carer.
  std::shared_ptr<ParameterMenuCarerBase*> alive;
  int menuSerial = 0;  // of the menu shown last
  int openMenus = 0;   // shown menus whose gesture is still open
};

// Lists the parameter's states, the current one ticked; item id = state + 1.
class ParameterValueMenuCarer : public ParameterMenuCarerBase {
 public:
  using ParameterMenuCarerBase::ParameterMenuCarerBase;
  void fillMenu(juce::PopupMenu& menu) override;
  bool handleMenuResult(juce::PopupMenu& menu, int result) override;
};

class UndoRedoButtonCarer : public PluginWidgetCarer, public juce::Button::Listener {
 public:
  // isRedo non-zero: a redo button.
  UndoRedoButtonCarer(PluginCore& core, juce::Button& button, int isRedo);
  ~UndoRedoButtonCarer() override;

  void historyChanged(PluginCore&) override { refresh(); }
  void stateLoaded(PluginCore&, int) override { refresh(); }
  void updateWidget() override;
  void buttonClicked(juce::Button*) override;

 private:
  juce::Button* button;
  bool isRedo;
};

class CurrentPresetNameDisplayCarer : public PluginWidgetCarer {
 public:
  CurrentPresetNameDisplayCarer(PluginCore& core, juce::Label& label);
  void stateLoaded(PluginCore&, int) override { refresh(); }
  void namesChanged(PluginCore&) override { refresh(); }
  void updateWidget() override;

 private:
  juce::Label* label;
};

// Shown while the state differs from the loaded preset.
class CurrentPresetDirtyIndicatorCarer : public PluginWidgetCarer {
 public:
  CurrentPresetDirtyIndicatorCarer(PluginCore& core, juce::Component& indicator);
  void dirtyStateChanged(PluginCore&) override { refresh(); }
  void updateWidget() override;

 private:
  juce::Component* indicator;
};

}  // namespace rk
