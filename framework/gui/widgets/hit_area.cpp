/*
 * Tests points against a rectangle, a circle or no limit at all, and finds the centre of the area
 * in use. An area left to the look-and-feel is found by casting this object to a component and
 * that component's look-and-feel to a hit area.
 */
#include "framework/gui/widgets/hit_area.h"

namespace rk {

namespace {

// The hit area of the look-and-feel a component draws with, if it has one.
const SettableHitArea* lookAndFeelArea(const juce::Component& c) {
  return dynamic_cast<const SettableHitArea*>(&c.getLookAndFeel());
}

}  // namespace

void SettableHitArea::setRectangle(juce::Rectangle<int> r) {
  kind = rectangleKind;
  rectangle = r;
}

void SettableHitArea::setCircle(juce::Point<float> c, float radius) {
  kind = circleKind;
  centre = c;
  radiusSquared = radius * radius;
}

bool SettableHitArea::contains(int x, int y) const {
  switch (kind) {
    // The area != this test stops endless recursion when one object is both the component and its
    // own look-and-feel.
    case askLookAndFeel: {
      // On a look-and-feel (no component) kind 1 means the whole component hits.
      if (const auto* c = dynamic_cast<const juce::Component*>(this))
        if (const auto* area = lookAndFeelArea(*c); area != nullptr && area != this) return area->contains(x, y);
      return true;
    }
    case rectangleKind:
      return rectangle.contains(x, y);
    case circleKind: {
      const float dx = static_cast<float>(x) - centre.x;
      const float dy = static_cast<float>(y) - centre.y;
      // Comparing squares avoids a root, and the edge counts as a hit: with centre (10, 10) and
      // radius 5, the point (13, 14) gives 9 + 16 = 25.
      return dx * dx + dy * dy <= radiusSquared;
    }
    // Kind 0 and unknown kinds put no limit on hits.
    default:
      return true;
  }
}

juce::Point<float> SettableHitArea::getCentre() const {
  const auto* c = dynamic_cast<const juce::Component*>(this);
  switch (kind) {
    case rectangleKind:
      return rectangle.toFloat().getCentre();
    case circleKind:
      return centre;
    case 0:
      return c != nullptr ? c->getLocalBounds().toFloat().getCentre() : juce::Point<float>();
    case askLookAndFeel: {
      if (c == nullptr) return {};
      const auto* area = lookAndFeelArea(*c);
      if (area == nullptr || area == this) return c->getLocalBounds().toFloat().getCentre();
      // Reads the other area's kind here instead of calling its getCentre, because for kind 0 the
      // centre comes from this component's bounds, which a look-and-feel does not have.
      switch (area->kind) {
        case rectangleKind: return area->rectangle.toFloat().getCentre();
        case circleKind: return area->centre;
        case 0: return c->getLocalBounds().toFloat().getCentre();
        default: return {};
      }
    }
    default:
      return {};
  }
}

}  // namespace rk
