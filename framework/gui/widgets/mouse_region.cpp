/*
 * Turns global mouse moves and releases into enter and leave notifications for a group of
 * components. Each event re-tests the pointer against the entries; a change is reported at once or
 * after its delay, when the timer callback tests again without delays.
 */
#include "framework/gui/widgets/mouse_region.h"

namespace rk {

MouseRegion::MouseRegion(const juce::String& n) : name(n) { juce::Desktop::getInstance().addGlobalMouseListener(this); }

MouseRegion::~MouseRegion() {
  juce::Desktop::getInstance().removeGlobalMouseListener(this);
  stopTimer(enterTimer);
  stopTimer(exitTimer);
}

void MouseRegion::addComponent(juce::Component* c, const Requirements& requirements) {
  entries.push_back({c, requirements});
}

void MouseRegion::mouseMove(const juce::MouseEvent&) { update(true); }
void MouseRegion::mouseUp(const juce::MouseEvent&) { update(true); }
void MouseRegion::timerCallback(int) { update(false); }

bool MouseRegion::pointerIsInside() const {
  auto& desktop = juce::Desktop::getInstance();
  // The main source is the first in the list, so the list must not be empty.
  if (desktop.getNumMouseSources() == 0) return false;
  const auto p = desktop.getMainMouseSource().getScreenPosition().toInt();
  for (const auto& entry : entries) {
    auto* c = entry.component.get();
    if (c == nullptr) continue;
    if (entry.requirements.requireShowing && !c->isShowing()) continue;
    if (entry.requirements.requireEnabled && !c->isEnabled()) continue;
    // reallyContains also fails where another component covers c.
    if (c->reallyContains(c->getLocalPoint(nullptr, p), entry.requirements.includeChildren)) return true;
  }
  return false;
}

void MouseRegion::update(bool useDelays) {
  const bool nowInside = pointerIsInside();
  // An opposite observation cancels a change that is still waiting.
  stopTimer(nowInside ? exitTimer : enterTimer);
  if (nowInside == inside) return;
  const int delay = nowInside ? enterDelayMs : exitDelayMs;
  const int timer = nowInside ? enterTimer : exitTimer;
  if (useDelays && delay > 0) {
    // A running timer is left alone, so further moves do not prolong the wait.
    if (!isTimerRunning(timer)) startTimer(timer, delay);
    return;
  }
  // Stored before the callbacks, so isInside() already gives the new state to listeners.
  inside = nowInside;
  if (inside)
    listeners.call([this](Listener& l) { l.mouseEnteredRegion(*this); });
  else
    listeners.call([this](Listener& l) { l.mouseLeftRegion(*this); });
}

}  // namespace rk
