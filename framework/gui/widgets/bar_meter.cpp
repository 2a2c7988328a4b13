/*
 * Turns a level from 0 to 1 into a number of lit segments and an over lamp state, and asks for a
 * repaint when either changes. setLevel does the timing and rounding, while paint only reads the
 * stored results. Time is looked at only in setLevel, so the bar falls and the lamp goes out only
 * while calls keep coming.
 */
#include "framework/gui/widgets/bar_meter.h"

namespace rk {

BarMeter::BarMeter(const juce::String& name, const ScaledImage& unlit, const ScaledImage& lit, int o, int end,
                   int first, int step, int segments, int lampPosition, int lampSize)
    : juce::Component(name),
      unlitImage(unlit),
      litImage(lit),
      orientation(o),
      barEnd(end),
      firstSegment(first),
      segmentStep(step),
      numSegments(segments),
      overLampPosition(lampPosition),
      overLampSize(lampSize),
      clock([] { return juce::Time::currentTimeMillis(); }) {
  lastUpdateTime = clock();
  // About 12 days back, so the lamp starts dark for any shorter hold time.
  lastOverTime = lastUpdateTime - 0x40000000;  // never over yet
  setOpaque(true);
}

void BarMeter::setClock(std::function<juce::int64()> newClock) {
  clock = std::move(newClock);
  // Both times are taken again, because readings of two different clocks cannot be compared.
  lastUpdateTime = clock();
  lastOverTime = lastUpdateTime - 0x40000000;
}

void BarMeter::setLevel(float x) {
  const juce::int64 now = clock();
  // At 0.5 per second, 200 ms give a fall of 0.1, so a level of 0.8 with input 0 becomes 0.7.
  // Without a decay rate the fall is the full range and the level follows x at once.
  const float fall = decayPerSecond > 0.0f ? static_cast<float>(now - lastUpdateTime) * decayPerSecond / 1000.0f : 1.0f;
  lastUpdateTime = now;
  const float newLevel = juce::jlimit(juce::jmax(level - fall, 0.0f), 1.0f, x);
  const int segments = juce::roundToInt(static_cast<float>(numSegments) * newLevel);
  if (x >= 1.0f) lastOverTime = now;
  const bool overLit = now <= lastOverTime + overHoldMs;
  const bool changed = segments != litSegments || overLit != overLampLit;
  level = newLevel;
  litSegments = segments;
  overLampLit = overLit;
  if (changed) {
    ++repaintRequests;
    repaint();
  }
}

void BarMeter::drawLit(juce::Graphics& g, int start, int extent) const {
  juce::Rectangle<int> part;
  if (orientation == 0 || orientation == 2)
    part = {0, start, getWidth(), extent};
  else
    part = {start, 0, extent, getHeight()};
  litImage.draw(g, part, part);
}

void BarMeter::paint(juce::Graphics& g) {
  g.setOpacity(1.0f);
  unlitImage.draw(g, 0, 0);
  if (orientation < 0 || orientation > 3) return;
  const bool growsBack = orientation == 0 || orientation == 1;  // up or left: from barEnd backwards
  if (litSegments > 0) {
    // The first segment has its own length: with firstSegment 5 and segmentStep 4, three lit
    // segments cover 2 * 4 + 5 = 13 pixels.
    const int extent = (litSegments - 1) * segmentStep + firstSegment;
    drawLit(g, growsBack ? barEnd - extent : barEnd, extent);
  }
  if (overLampLit) drawLit(g, growsBack ? overLampPosition - overLampSize : overLampPosition, overLampSize);
}

}  // namespace rk
