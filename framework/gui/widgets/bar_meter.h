#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "framework/gui/resources/scaled_image.h"

namespace rk {

// A segmented level bar: the lit picture is revealed over the unlit one up to the level,
// which rises at once and falls at a set rate; an over lamp stays lit for a while after
// the level reached full scale.
class BarMeter : public juce::Component, public juce::SettableTooltipClient {
 public:
  // 0 vertical growing up, 1 horizontal growing left, 2 vertical growing down,
  // 3 horizontal growing right.
  BarMeter(const juce::String& name, const ScaledImage& unlit, const ScaledImage& lit, int orientation, int barEnd,
           int firstSegment, int segmentStep, int numSegments, int overLampPosition, int overLampSize);

  void setLevel(float x);
  void setDecayRate(float perSecond) { decayPerSecond = perSecond; }
  void setOverHoldTime(int ms) { overHoldMs = ms; }

  float getLevel() const { return level; }
  int getLitSegments() const { return litSegments; }
  bool isOverLampLit() const { return overLampLit; }
  // Counts the repaints setLevel asked for.
  int getRepaintRequests() const { return repaintRequests; }
  // Milliseconds of wall-clock time; tests put in a clock of their own.
  void setClock(std::function<juce::int64()> newClock);

  void paint(juce::Graphics& g) override;

 private:
  void drawLit(juce::Graphics& g, int start, int extent) const;

  ScaledImage unlitImage;
  ScaledImage litImage;
  int orientation;
  int barEnd;
  int firstSegment;
  int segmentStep;
  int numSegments;
  int overLampPosition;
  int overLampSize;
  float level = 0.0f;
  int litSegments = 0;
  bool overLampLit = false;
  float decayPerSecond = 0.0f;
  int overHoldMs = 0;
  juce::int64 lastOverTime = 0;
  juce::int64 lastUpdateTime = 0;
  int repaintRequests = 0;
  std::function<juce::int64()> clock;
};

}  // namespace rk
