/*
 * Ties buttons, menus and labels to the plug-in core in both directions. Core notifications end in
 * updateWidget, which reads the setup and changes the widget without notification, so that it does
 * not come back as a click; clicks write to the core. For the plain parameter buttons, mouseDown
 * opens a gesture, the click sets the value and mouseUp closes the gesture and then records
 * history. Menus answer later, so their gesture runs from the click to the menu's callback, and a
 * shared pointer and a serial number tell that callback whether its carer and its menu still
 * count.
 */
#include "framework/plugin/carers/button_carers.h"

#include "model/catalog/parameter.h"

namespace rk {

// The button listener brings the clicks and the mouse listener the press and release around them.
ParameterButtonCarerBase::ParameterButtonCarerBase(PluginCore& c, const ParameterAddress& a, juce::Button& b)
    : SingleParameterWidgetCarer(c, a), button(&b) {
  button->addListener(this);
  button->addMouseListener(this, false);
}

ParameterButtonCarerBase::~ParameterButtonCarerBase() {
  button->removeMouseListener(this);
  button->removeListener(this);
}

void ParameterButtonCarerBase::mouseDown(const juce::MouseEvent&) {
  if (!button->isEnabled()) return;
  core->beginParameterGesture(address, true);
  // Remembers that a gesture was opened, so that a release after a press on a disabled button
  // closes nothing.
  gestureActive = true;
}

// JUCE calls the button's own mouseUp before its mouse listeners, so a click sent on release has
// already set the value inside the gesture.
void ParameterButtonCarerBase::mouseUp(const juce::MouseEvent&) {
  if (!gestureActive) return;
  core->endParameterGesture(address, true);
  recordHistoryStep(true);
  gestureActive = false;
}

int ParameterSwitchCarer::switchKind() const {
  const int kind = setup().getParameterKind(address);
  if (isBoolKind(kind)) return kind;
  // A list of two states counts as a switch; one of three gives 0, and the carer then neither
  // shows nor sets anything.
  if (isSteppedKind(kind) && setup().getParameterNumSteps(address) == 2) return kind;
  return 0;
}

void ParameterSwitchCarer::updateWidget() {
  const int kind = switchKind();
  if (kind == 0) return;
  const bool on = isBoolKind(kind) ? setup().getParameterBoolValue(address) : setup().getParameterIndex(address) != 0;
  // The inequality flips the state when inverted: on and inverted gives an unlit button.
  // buttonClicked applies the same test to get back.
  button->setToggleState(on != inverted, juce::dontSendNotification);
}

void ParameterSwitchCarer::buttonClicked(juce::Button*) {
  const int kind = switchKind();
  const bool on = button->getToggleState() != inverted;
  if (isBoolKind(kind))
    core->setParameterBoolValue(address, on, true);
  else if (kind != 0)
    core->setParameterIndex(address, on ? 1 : 0, true);
}

void InvertibleButtonCarer::setInverted(bool invert) {
  if (invert == inverted) return;
  inverted = invert;
  // The parameter is unchanged, so no notification would redraw the button.
  refresh();
}

ParameterRadioCarer::ParameterRadioCarer(PluginCore& c, const ParameterAddress& a, int value, juce::Button& b)
    : ParameterButtonCarerBase(c, a, b), radioValue(value) {}

// A group needs no shared state: the carers compare the same index with their own value.
void ParameterRadioCarer::updateWidget() {
  button->setToggleState(setup().getParameterIndex(address) == radioValue, juce::dontSendNotification);
}

void ParameterRadioCarer::buttonClicked(juce::Button*) {
  // Only a button that is on after the click selects its value.
  if (!button->getToggleState()) return;
  // With radioValue 2 and toggleOffValue 0, a click while the index is 2 sets 0, and a click at
  // any other index sets 2.
  if (toggleOffEnabled && setup().getParameterIndex(address) == radioValue)
    core->setParameterIndex(address, toggleOffValue, true);
  else
    core->setParameterIndex(address, radioValue, true);
}

void ParameterRadioCarer::setRadioValue(int value) {
  radioValue = value;
  refresh();
}

// Needs no refresh, as these values matter only at the next click.
void ParameterRadioCarer::setToggleOffValue(bool enabled, int value) {
  toggleOffEnabled = enabled;
  toggleOffValue = value;
}

void ParameterCycleCarer::buttonClicked(juce::Button*) {
  const int i = setup().getParameterIndex(address), n = setup().getParameterNumSteps(address);
  // With 3 states, index 1 goes to 2 and index 2 goes back to 0.
  core->setParameterIndex(address, i + 1 < n ? i + 1 : 0, true);
}

void ParameterSyncSwitchCarer::updateWidget() {
  button->setToggleState(setup().isParameterSynced(address) != inverted, juce::dontSendNotification);
}

void ParameterSyncSwitchCarer::buttonClicked(juce::Button*) {
  core->setParameterSynced(address, button->getToggleState() != inverted, true);
}

// Ends one shown menu on the carer, unless the carer died while the menu was open.
class ParameterMenuCarerBase::MenuCallback : public juce::ModalComponentManager::Callback {
 public:
  // Shares the pointer cell, not the carer, so the cell can still be read after the carer is gone.
  MenuCallback(std::shared_ptr<ParameterMenuCarerBase*> c, int s) : carer(std::move(c)), serial(s) {}
  void modalStateFinished(int result) override {
    if (*carer != nullptr) (*carer)->menuFinished(result, serial);
  }

 private:
  std::shared_ptr<ParameterMenuCarerBase*> carer;
  int serial;
};

ParameterMenuCarerBase::ParameterMenuCarerBase(PluginCore& c, const ParameterAddress& a, juce::Button& b)
    : SingleParameterWidgetCarer(c, a), button(&b), alive(std::make_shared<ParameterMenuCarerBase*>(this)) {
  button->addListener(this);
}

// The cell is cleared first, so late callbacks will not reach menuFinished; the loop below
// therefore ends the gestures they would have ended.
ParameterMenuCarerBase::~ParameterMenuCarerBase() {
  *alive = nullptr;
  button->removeListener(this);
  // Menus still open keep their gestures paired.
  for (; openMenus > 0; --openMenus) core->endParameterGesture(address, true);
}

juce::PopupMenu::Options ParameterMenuCarerBase::getMenuOptions() {
  return juce::PopupMenu::Options().withTargetComponent(menuTarget);
}

void ParameterMenuCarerBase::buttonClicked(juce::Button*) {
  // The menu is kept as a member because handleMenuResult needs it after this call has returned.
  menu = std::make_unique<juce::PopupMenu>();
  if (menuLookAndFeel != nullptr) menu->setLookAndFeel(menuLookAndFeel);
  fillMenu(*menu);
  core->beginParameterGesture(address, true);
  ++openMenus;
  // The serial is raised before it is handed over, so the newest menu's callback carries the
  // current value. The modal manager owns the callback.
  menu->showMenuAsync(getMenuOptions(), new MenuCallback(alive, ++menuSerial));
}

// If menu 1 finishes after menu 2 was opened, serial 1 differs from 2: its gesture ends, but the
// parameter and the newer menu are left alone.
void ParameterMenuCarerBase::menuFinished(int result, int serial) {
  --openMenus;
  // A menu replaced by a later click only closes its gesture; the later one decides.
  const bool current = serial == menuSerial && menu != nullptr;
  // The value is set while the gesture is open, and the history step is recorded only after it has
  // closed.
  const bool changed = current && handleMenuResult(*menu, result);
  core->endParameterGesture(address, true);
  if (changed) recordHistoryStep(true);
  if (current) menu.reset();
}

void ParameterValueMenuCarer::fillMenu(juce::PopupMenu& m) {
  const int n = setup().getParameterNumSteps(address), current = setup().getParameterIndex(address);
  const Parameter* parameter = setup().getParameter(address);
  // Ids start at 1 because JUCE reports 0 for a menu dismissed without a choice.
  for (int i = 0; i < n; ++i)
    m.addItem(i + 1, parameter != nullptr ? parameter->getPositionText(i) : juce::String(), true, i == current);
}

// Result 3 sets index 2; a dismissed menu reports no change, so no history step follows.
bool ParameterValueMenuCarer::handleMenuResult(juce::PopupMenu&, int result) {
  if (result == 0) return false;
  core->setParameterIndex(address, result - 1, true);
  return true;
}

UndoRedoButtonCarer::UndoRedoButtonCarer(PluginCore& c, juce::Button& b, int redo)
    : PluginWidgetCarer(c), button(&b), isRedo(redo != 0) {
  button->addListener(this);
}

UndoRedoButtonCarer::~UndoRedoButtonCarer() { button->removeListener(this); }

// Runs again after history changes and state loads, either of which can alter what can be undone.
void UndoRedoButtonCarer::updateWidget() { button->setEnabled(isRedo ? core->canRedo() : core->canUndo()); }

void UndoRedoButtonCarer::buttonClicked(juce::Button*) {
  if (isRedo)
    core->redo();
  else
    core->undo();
}

CurrentPresetNameDisplayCarer::CurrentPresetNameDisplayCarer(PluginCore& c, juce::Label& l)
    : PluginWidgetCarer(c), label(&l) {}

void CurrentPresetNameDisplayCarer::updateWidget() {
  label->setText(core->getSetup()->getSourcePresetName(), juce::dontSendNotification);
}

CurrentPresetDirtyIndicatorCarer::CurrentPresetDirtyIndicatorCarer(PluginCore& c, juce::Component& i)
    : PluginWidgetCarer(c), indicator(&i) {}

void CurrentPresetDirtyIndicatorCarer::updateWidget() { indicator->setVisible(core->isStateDirty()); }

}  // namespace rk
