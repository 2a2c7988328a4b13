#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace rk {

// Watches the global mouse position and tells its listeners when the pointer enters or
// leaves a set of components, optionally only after it stayed there for a while.
class MouseRegion : public juce::MouseListener, private juce::MultiTimer {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void mouseEnteredRegion(MouseRegion& region) = 0;
    virtual void mouseLeftRegion(MouseRegion& region) = 0;
  };

  struct Requirements {
    bool requireShowing = false;
    bool requireEnabled = false;
    bool includeChildren = false;
  };

  explicit MouseRegion(const juce::String& name);
  ~MouseRegion() override;

  const juce::String& getName() const { return name; }
  // The component is held weakly: once deleted it no longer counts.
  void addComponent(juce::Component* c, const Requirements& requirements);
  void setEnterDelay(int ms) { enterDelayMs = ms; }
  void setExitDelay(int ms) { exitDelayMs = ms; }
  bool isInside() const { return inside; }

  void addListener(Listener* l) { listeners.add(l); }
  void removeListener(Listener* l) { listeners.remove(l); }

  void mouseMove(const juce::MouseEvent& e) override;
  void mouseUp(const juce::MouseEvent& e) override;

  // Tests the pointer position now; with useDelays a change waits for its delay.
  void update(bool useDelays);

 private:
  enum TimerIds { enterTimer = 0, exitTimer = 1 };

  struct Entry {
    juce::WeakReference<juce::Component> component;
    Requirements requirements;
  };

  void timerCallback(int timerId) override;
  bool pointerIsInside() const;

  juce::String name;
  std::vector<Entry> entries;
  bool inside = false;
  juce::ListenerList<Listener> listeners;
  int enterDelayMs = 0;
  int exitDelayMs = 0;
};

}  // namespace rk
