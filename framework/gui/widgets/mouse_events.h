#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

// Small tests of a mouse event that the framework's widgets share.
bool isLeftButtonEvent(const juce::MouseEvent& e);
bool isRightButtonEvent(const juce::MouseEvent& e);
// The button is held and both the position and the mouse-down position lie in r.
bool isLeftClickInside(const juce::MouseEvent& e, juce::Rectangle<int> r);
bool isRightClickInside(const juce::MouseEvent& e, juce::Rectangle<int> r);
// As above for the local bounds of c, and only for events that c itself received.
bool isLeftClickOn(const juce::MouseEvent& e, juce::Component& c);
bool isRightClickOn(const juce::MouseEvent& e, juce::Component& c);

// Copies *source into target when source is given; says in assigned whether it did.
template <typename Ptr>
void assignIfValid(Ptr& target, bool& assigned, const Ptr* source) {
  assigned = source != nullptr;
  if (assigned) target = *source;
}

}  // namespace rk
