/*
 * Tests mouse events by combining a button check with a check that the press and the current
 * position both lie in one area.
 */
#include "framework/gui/widgets/mouse_events.h"

namespace rk {

namespace {

bool bothPositionsIn(const juce::MouseEvent& e, juce::Rectangle<int> r) {
  // Checking both points rejects drags that start outside r or have left it.
  return r.contains(e.getPosition()) && r.contains(e.getMouseDownPosition());
}

bool clickOn(const juce::MouseEvent& e, juce::Component& c) {
  // Event positions are relative to eventComponent, so they can be compared with the local bounds
  // of c only when the two are the same.
  return e.eventComponent == &c && bothPositionsIn(e, c.getLocalBounds());
}

}  // namespace

bool isLeftButtonEvent(const juce::MouseEvent& e) { return e.mods.isLeftButtonDown(); }
bool isRightButtonEvent(const juce::MouseEvent& e) { return e.mods.isRightButtonDown(); }

bool isLeftClickInside(const juce::MouseEvent& e, juce::Rectangle<int> r) {
  return isLeftButtonEvent(e) && bothPositionsIn(e, r);
}

bool isRightClickInside(const juce::MouseEvent& e, juce::Rectangle<int> r) {
  return isRightButtonEvent(e) && bothPositionsIn(e, r);
}

bool isLeftClickOn(const juce::MouseEvent& e, juce::Component& c) { return isLeftButtonEvent(e) && clickOn(e, c); }
bool isRightClickOn(const juce::MouseEvent& e, juce::Component& c) { return isRightButtonEvent(e) && clickOn(e, c); }

}  // namespace rk
