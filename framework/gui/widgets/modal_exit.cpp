/*
 * Ends the modal state of the component at index 0, the frontmost modal one; the legacy function
 * forwards to the same code.
 */
#include "framework/gui/widgets/modal_exit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

void exitCurrentModalState(int returnValue) {
  if (auto* modal = juce::Component::getCurrentlyModalComponent(0)) modal->exitModalState(returnValue);
}

namespace legacy {
void exitCurrentModalState(int returnValue) { rk::exitCurrentModalState(returnValue); }
}  // namespace legacy

}  // namespace rk
