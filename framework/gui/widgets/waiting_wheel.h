#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

// A spinning spoke wheel shown while work is in progress; it animates only while running
// and visible.
class WaitingWheel : public juce::Component, private juce::Timer {
 public:
  static constexpr int tickMs = 50;

  WaitingWheel(const juce::String& name, juce::Colour colour, int numSpokes);

  void start();
  void stop();
  bool isRunning() const { return running; }
  int getPhase() const { return phase; }
  bool isAnimating() const { return isTimerRunning(); }

  void paint(juce::Graphics& g) override;
  void visibilityChanged() override;

 private:
  void timerCallback() override;
  void updateTimer();

  int numSpokes;
  juce::Colour colour;
  bool running = false;
  int phase = 0;
};

}  // namespace rk
