// The drawings of skin_look.h.

#include "tools/gen_skin/skin_look.h"

#include <algorithm>
#include <cmath>

namespace skin {

// The face is looked up by name on the machine that runs the generator, so the lettering depends
// on its installed fonts.
juce::Font font(float height, bool bold) {
  return juce::Font("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

void roundPanel(Graphics& g, juce::Rectangle<float> r, Colour fill, Colour edge, float radius) {
  g.setColour(fill);
  // The half-pixel inset keeps the 1-pixel outline, which is centred on its path, wholly inside r;
  // otherwise its outer half would be clipped.
  g.fillRoundedRectangle(r.reduced(0.5f), radius);
  g.setColour(edge);
  g.drawRoundedRectangle(r.reduced(0.5f), radius, 1.0f);
}

Draw knob(bool disabled) {
  return [disabled](Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
    // The inset leaves room for the arc's outer half: at width 92 it is about 11 pixels, the
    // stroke reaching under 3 beyond the circle.
    const auto c = r.reduced(r.getWidth() * 0.12f);
    // A single frame would divide by zero, so it counts as 0. Of 65 frames, frame 32 gives 0.5 and
    // angle 0, straight up.
    const float t = frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 0.0f;
    const float start = -juce::MathConstants<float>::pi * 0.75f, range = juce::MathConstants<float>::pi * 1.5f;
    const float angle = start + range * t;
    juce::Path track, value;
    track.addCentredArc(c.getCentreX(), c.getCentreY(), c.getWidth() / 2, c.getHeight() / 2, 0, start, start + range, true);
    const float thick = std::max(2.0f, r.getWidth() * 0.06f);
    g.setColour(kEdge);
    g.strokePath(track, juce::PathStrokeType(thick));
    if (!disabled && t > 0.0f) {
      value.addCentredArc(c.getCentreX(), c.getCentreY(), c.getWidth() / 2, c.getHeight() / 2, 0, start, angle, true);
      g.setColour(kAccent);
      g.strokePath(value, juce::PathStrokeType(thick));
    }
    const auto cap = c.reduced(c.getWidth() * 0.16f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff4a4f58), cap.getX(), cap.getY(), Colour(0xff23262b), cap.getRight(), cap.getBottom(), false));
    g.fillEllipse(cap);
    g.setColour(kEdge);
    g.drawEllipse(cap, 1.0f);
    // A knob that does nothing shows no pointer: it does not read as set to its minimum.
    if (disabled) return;
    const float len = cap.getWidth() * 0.42f;
    g.setColour(kText);
    // Y grows downwards, hence the minus: at frame 0 sine and cosine are both about -0.71,
    // pointing left and down.
    g.drawLine(cap.getCentreX(), cap.getCentreY(), cap.getCentreX() + std::sin(angle) * len,
               cap.getCentreY() - std::cos(angle) * len, std::max(1.5f, r.getWidth() * 0.04f));
  };
}

}  // namespace skin
