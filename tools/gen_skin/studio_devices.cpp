// The studio picture: 23 effect images at their places in the window, rack units
// at the top, the amplifier on its cabinet in the middle, pedals along the floor. Each
// image holds its dim state above its lit one; the dim state is the lit drawing with its
// lamps and displays out, washed to grey and darkened.

#include "tools/gen_skin/skin_look.h"

#include <algorithm>
#include <cmath>

namespace skin {
namespace {

// Draws the devices as functions of a lit flag and turns them into two-frame pictures.
// studioDevices pairs each name with a size and a Fill, built from the shared parts below: lamps,
// dials, rack faces, screens, meters and faders. studioImage wraps a Fill as a Draw, running it on
// a separate image and washing the result out when the frame is the dim one. A Fill therefore only
// has to switch its lights, and keeps its shapes the same in both states so the frames line up.
const Colour kLamp(0xffffb040), kLampGreen(0xff50f090), kLampRed(0xffff5050), kScreen(0xff70e0ff);

// x and y are the centre and size is the diameter of the bulb. The glow is twice as wide and drawn
// first, so the bulb stays crisp on top; unlit, the glow is left out and the bulb drops to under a
// third of its brightness.
void lamp(Graphics& g, float x, float y, Colour colour, bool lit, float size = 3.0f) {
  if (lit) {
    g.setColour(colour.withAlpha(0.35f));
    g.fillEllipse(x - size, y - size, size * 2, size * 2);
  }
  g.setColour(lit ? colour : colour.darker(2.5f));
  g.fillEllipse(x - size / 2, y - size / 2, size, size);
}

// turn runs from 0 to 1 over the knob's travel and is not clamped. The call replaces the context's
// colour, so a caller that relies on the ink set by screen must finish its trace before drawing
// dials.
void dial(Graphics& g, float cx, float cy, float radius, float turn = 0.6f, Colour cap = Colour(0xff30333a)) {
  g.setColour(juce::Colours::black.withAlpha(0.5f));
  g.fillEllipse(cx - radius + 0.5f, cy - radius + 1.0f, radius * 2, radius * 2);
  g.setGradientFill(juce::ColourGradient(cap.brighter(0.6f), cx - radius, cy - radius, cap.darker(0.4f), cx + radius,
                                         cy + radius, false));
  g.fillEllipse(cx - radius, cy - radius, radius * 2, radius * 2);
  // Maps the travel to 270 degrees, from -135 to +135 with zero pointing up: the default 0.6 gives
  // 0.15 pi, 27 degrees right of the top.
  const float a = juce::MathConstants<float>::pi * (-0.75f + 1.5f * turn);
  g.setColour(juce::Colours::white.withAlpha(0.85f));
  // Sine goes with x and minus cosine with y because the angle starts at the top and y grows
  // downwards. The width is kept at 1 or more so the pointers of tiny knobs stay visible: a radius
  // of 2.8 would otherwise give 0.84.
  g.drawLine(cx, cy, cx + std::sin(a) * radius * 0.8f, cy - std::cos(a) * radius * 0.8f, std::max(1.0f, radius * 0.3f));
}

// A 19-inch unit: ears with screws at both ends, the face between them.
juce::Rectangle<float> rackUnit(Graphics& g, juce::Rectangle<float> r, Colour face) {
  g.setColour(Colour(0xff50545c));
  g.fillRoundedRectangle(r, 2.0f);
  g.setColour(Colour(0xff15171a));
  // Units under 14 pixels high get only the upper pair of screws, since the lower pair would crowd
  // it. The gate, the lowest unit here at 18, still has all four. The equality test is exact
  // because both sides compute the same expression.
  for (float x : {r.getX() + 3.0f, r.getRight() - 3.0f})
    for (float y : {r.getY() + 4.0f, r.getBottom() - 4.0f})
      if (r.getHeight() >= 14.0f || y == r.getY() + 4.0f) g.fillEllipse(x - 1.5f, y - 1.5f, 3.0f, 3.0f);
  auto front = r.reduced(6.0f, 1.0f);
  g.setGradientFill(juce::ColourGradient(face.brighter(0.25f), 0, front.getY(), face.darker(0.3f), 0, front.getBottom(), false));
  g.fillRect(front);
  g.setColour(juce::Colours::black.withAlpha(0.5f));
  g.drawRect(front, 1.0f);
  // Callers lay out their controls in this area, 8 pixels in from the sides and 2 from the top and
  // bottom: a 62 x 18 unit leaves 46 x 14.
  return front.reduced(2.0f, 1.0f);
}

// A dark display window; lit it glows in `ink`.
juce::Rectangle<float> screen(Graphics& g, juce::Rectangle<float> r, bool lit, Colour ink = kScreen) {
  // Works in two parts: it paints the window, then leaves the context set to the ink, full when
  // lit and a quarter as strong when not. Callers draw their trace straight away without choosing
  // a colour, so nothing that sets a colour may come between. The returned area is 2 pixels inside
  // the window.
  g.setColour(Colour(0xff07090b));
  g.fillRoundedRectangle(r, 1.5f);
  if (lit) {
    g.setColour(ink.withAlpha(0.18f));
    g.fillRoundedRectangle(r.reduced(1.0f), 1.0f);
  }
  g.setColour(ink.withAlpha(lit ? 1.0f : 0.25f));
  return r.reduced(2.0f);
}

// A moving-coil meter: cream scale, a red zone, a black needle.
void vuMeter(Graphics& g, juce::Rectangle<float> r, bool lit, float deflection) {
  g.setColour(Colour(0xff101010));
  g.fillRect(r);
  const auto scale = r.reduced(1.5f);
  g.setColour(lit ? Colour(0xfff4dc9a) : Colour(0xff8c8470));
  g.fillRect(scale);
  juce::Path arc;
  // The arc's centre lies below the scale by 0.3 of its height, which flattens the curve as on a
  // real meter. The scale runs from -0.9 to 0.9 radians, and the red zone repeats the same arc
  // over its last quarter, from 0.45.
  arc.addCentredArc(scale.getCentreX(), scale.getBottom() + scale.getHeight() * 0.3f, scale.getWidth() * 0.42f,
                    scale.getHeight() * 0.95f, 0.0f, -0.9f, 0.9f, true);
  g.setColour(Colour(0xff302818));
  g.strokePath(arc, juce::PathStrokeType(0.8f));
  juce::Path red;
  red.addCentredArc(scale.getCentreX(), scale.getBottom() + scale.getHeight() * 0.3f, scale.getWidth() * 0.42f,
                    scale.getHeight() * 0.95f, 0.0f, 0.45f, 0.9f, true);
  g.setColour(Colour(0xffc02020));
  g.strokePath(red, juce::PathStrokeType(1.5f));
  // Puts the needle on the same range as the arc: 0 is the left end, 1 the right. The compressor's
  // 0.25 gives -0.45, halfway down the left side, and castrell's 0.55 gives 0.09, just right of
  // the middle.
  const float a = -0.9f + 1.8f * deflection;
  const float px = scale.getCentreX(), py = scale.getBottom() + scale.getHeight() * 0.3f;
  g.setColour(Colour(0xff101010));
  g.drawLine(px, py, px + std::sin(a) * scale.getHeight() * 1.15f, py - std::cos(a) * scale.getHeight() * 1.15f, 1.0f);
}

void faders(Graphics& g, juce::Rectangle<float> r, int count, bool lit) {
  // The width is shared equally and each fader stands in the middle of its share. In the equaliser
  // ten faders share 64 pixels, so they are 6.4 apart and their caps about 4.1 wide.
  const float step = r.getWidth() / static_cast<float>(count);
  for (int i = 0; i < count; ++i) {
    const float x = r.getX() + step * (static_cast<float>(i) + 0.5f);
    g.setColour(Colour(0xff0a0b0d));
    g.fillRect(x - 0.75f, r.getY(), 1.5f, r.getHeight());
    // A sine of the index gives uneven settings between 0.15 and 0.85 of the height. Nothing here
    // is random, so the lit and dim frames show the caps at the same heights.
    const float level = 0.5f + 0.35f * std::sin(static_cast<float>(i) * 1.3f);
    const float y = r.getBottom() - r.getHeight() * level;
    g.setColour(lit ? kLamp : Colour(0xffb0b4bc));
    g.fillRect(x - step * 0.32f, y - 1.5f, step * 0.64f, 3.0f);
  }
}

// A stompbox: painted enclosure, knobs at the top, a lamp, a footswitch at the bottom.
Fill stompbox(Colour paint, int knobs) {
  // Paint and knob count are captured by value, as the returned Fill is stored in the device list
  // and runs after this call has ended.
  return [paint, knobs](Graphics& g, juce::Rectangle<float> r, bool lit) {
    const auto body = r.reduced(1.0f, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRoundedRectangle(body.translated(1.0f, 1.0f), 3.0f);
    g.setGradientFill(juce::ColourGradient(paint.brighter(0.3f), body.getX(), body.getY(), paint.darker(0.4f),
                                           body.getRight(), body.getBottom(), false));
    g.fillRoundedRectangle(body, 3.0f);
    g.setColour(paint.darker(0.8f));
    g.drawRoundedRectangle(body.reduced(0.5f), 3.0f, 1.0f);
    // Knobs shrink when many share a narrow box. The distortion's body is 25 wide with three
    // knobs, 25 / 7.8 = 3.205, so the cap of 3.2 just applies; a fourth knob would bring it down
    // to 2.4.
    const float kr = std::min(3.2f, body.getWidth() / (2.6f * static_cast<float>(knobs)));
    for (int k = 0; k < knobs; ++k) {
      // Each knob stands in the middle of an equal share of the width, so a single one is centred;
      // three on a 25 pixel body stand about 4.2, 12.5 and 20.8 from its left side. The turn grows
      // by 0.2 from one to the next so that they don't all point the same way.
      const float x = body.getX() + body.getWidth() * (static_cast<float>(k) + 0.5f) / static_cast<float>(knobs);
      dial(g, x, body.getY() + 5.0f, kr, 0.3f + 0.2f * static_cast<float>(k), Colour(0xff202020));
    }
    lamp(g, body.getCentreX(), body.getY() + 12.5f, kLampRed, lit, 2.6f);
    // Wide pedals get a 9 pixel switch and narrow ones a smaller one: the flanger's body, 20 wide,
    // gives 8.4. The centre is then set so that 4 pixels of enclosure remain below the switch at
    // either size.
    const float sw = std::min(9.0f, body.getWidth() * 0.42f);
    const auto foot = juce::Rectangle<float>(sw, sw).withCentre({body.getCentreX(), body.getBottom() - sw * 0.5f - 4.0f});
    g.setGradientFill(juce::ColourGradient(Colour(0xffe0e2e6), foot.getX(), foot.getY(), Colour(0xff707478),
                                           foot.getRight(), foot.getBottom(), false));
    g.fillEllipse(foot);
    g.setColour(Colour(0xff303236));
    g.drawEllipse(foot, 0.8f);
  };
}

}  // namespace

// Builds a fresh list at each call, as name, then size, then painter. The size is that of one
// state, not of the finished two-state image. Painters measure from the rectangle they receive,
// but many offsets are fixed pixels, so changing a size means checking its layout too.
std::vector<std::pair<std::string, std::pair<juce::Point<int>, Fill>>> studioDevices() {
  using R = juce::Rectangle<float>;
  std::vector<std::pair<std::string, std::pair<juce::Point<int>, Fill>>> list;
  // Takes the painter by value and moves it into the list, so lambdas and stompbox results go in
  // alike. It refers to the local list and must not outlive this function.
  const auto add = [&](const char* name, int w, int h, Fill fill) { list.push_back({name, {{w, h}, std::move(fill)}}); };

  add("reverb", 80, 22, [](Graphics& g, R r, bool lit) {  // a plate reverb: decay display and two knobs
    const auto f = rackUnit(g, r, Colour(0xff2c4a6e));
    const auto s = screen(g, f.withWidth(f.getWidth() * 0.55f).reduced(1.0f, 1.5f), lit);
    juce::Path decay;
    for (int i = 0; i <= 40; ++i) {
      const float t = static_cast<float>(i) / 40.0f;
      // Nearly ten swings across the window, fading to about 2 percent at the right end. The half
      // height keeps the first swings inside the window.
      const float y = s.getCentreY() + std::sin(t * 60.0f) * std::exp(-4.0f * t) * s.getHeight() * 0.5f;
      if (i == 0) decay.startNewSubPath(s.getX(), y); else decay.lineTo(s.getX() + t * s.getWidth(), y);
    }
    // Uses the ink that screen left behind, so it has to come before the dials.
    g.strokePath(decay, juce::PathStrokeType(1.0f));
    dial(g, f.getRight() - 20.0f, f.getCentreY(), 5.0f, 0.4f);
    dial(g, f.getRight() - 7.0f, f.getCentreY(), 5.0f, 0.7f);
  });
  add("eq", 84, 36, [](Graphics& g, R r, bool lit) {  // a graphic equaliser: a row of band faders
    const auto f = rackUnit(g, r, Colour(0xff3c3f46));
    // The 8 pixels trimmed from the top keep the faders clear of the lamp in the upper right
    // corner.
    faders(g, f.reduced(2.0f, 3.0f).withTrimmedTop(8.0f), 10, lit);
    lamp(g, f.getRight() - 4.0f, f.getY() + 5.0f, kLampGreen, lit);
  });
  add("castrell", 90, 56, [](Graphics& g, R r, bool lit) {  // the one-knob leveller: one big knob and its meter
    const auto f = rackUnit(g, r, Colour(0xff6e4a2a));
    vuMeter(g, R(f.getX() + 4.0f, f.getY() + 8.0f, 36.0f, 24.0f), lit, 0.55f);
    dial(g, f.getRight() - 20.0f, f.getCentreY(), 15.0f, 0.65f, Colour(0xff1e1e1e));
    // The lamp sits under the middle of the meter: 4 pixels of margin plus half of its width of 36
    // gives 22.
    lamp(g, f.getX() + 22.0f, f.getBottom() - 9.0f, kLampRed, lit);
  });
  add("delay", 108, 44, [](Graphics& g, R r, bool lit) {  // an echo: repeats fading in the display, time knobs
    const auto f = rackUnit(g, r, Colour(0xff2e5a48));
    const auto s = screen(g, R(f.getX() + 3.0f, f.getY() + 5.0f, 52.0f, f.getHeight() - 10.0f), lit, kLampGreen);
    for (int i = 0; i < 5; ++i) {
      // Each repeat is 0.7 of the one before. In a window 26 pixels high the bars measure about
      // 26, 18.2, 12.7, 8.9 and 6.2, all standing on the bottom edge.
      const float h = s.getHeight() * std::pow(0.7f, static_cast<float>(i));
      g.fillRect(s.getX() + 3.0f + 10.0f * static_cast<float>(i), s.getBottom() - h, 3.0f, h);
    }
    for (int k = 0; k < 3; ++k) dial(g, f.getX() + 66.0f + 12.0f * static_cast<float>(k), f.getCentreY() + 2.0f, 4.5f, 0.3f + 0.2f * k);
    lamp(g, f.getRight() - 5.0f, f.getY() + 5.0f, kLamp, lit);
  });
  add("gate", 62, 18, [](Graphics& g, R r, bool lit) {  // a noise gate: open/closed lamps, threshold knob
    const auto f = rackUnit(g, r, Colour(0xff484c54));
    lamp(g, f.getX() + 5.0f, f.getCentreY(), kLampGreen, lit);
    // This lamp stays out in both states, so the lit picture shows an open gate with only the
    // green lamp on.
    lamp(g, f.getX() + 12.0f, f.getCentreY(), kLampRed, false);
    const auto s = screen(g, R(f.getX() + 17.0f, f.getY() + 2.0f, 18.0f, f.getHeight() - 4.0f), lit, kLampGreen);
    juce::Path square;  // the gate's opening as a square pulse
    // Goes up and down 4 pixels from either end, so the pulse widens with the window: 14 pixels
    // across leave a top of 6.
    square.startNewSubPath(s.getX(), s.getBottom());
    square.lineTo(s.getX() + 4.0f, s.getBottom());
    square.lineTo(s.getX() + 4.0f, s.getY());
    square.lineTo(s.getRight() - 4.0f, s.getY());
    square.lineTo(s.getRight() - 4.0f, s.getBottom());
    square.lineTo(s.getRight(), s.getBottom());
    g.strokePath(square, juce::PathStrokeType(1.0f));
    dial(g, f.getRight() - 6.0f, f.getCentreY(), 4.0f, 0.5f);
  });
  add("transient", 80, 20, [](Graphics& g, R r, bool lit) {  // a transient shaper: attack and sustain
    const auto f = rackUnit(g, r, Colour(0xff5a2e5a));
    const auto s = screen(g, R(f.getX() + 2.0f, f.getY() + 2.0f, 30.0f, f.getHeight() - 4.0f), lit, Colour(0xffff80ff));
    juce::Path spike;
    spike.startNewSubPath(s.getX(), s.getBottom());
    spike.lineTo(s.getX() + 5.0f, s.getY());
    // The control point lies close to the baseline soon after the peak, so the curve falls steeply
    // and then levels into a long tail.
    spike.quadraticTo(s.getX() + 9.0f, s.getBottom() - 2.0f, s.getRight(), s.getBottom());
    g.strokePath(spike, juce::PathStrokeType(1.0f));
    dial(g, f.getRight() - 22.0f, f.getCentreY(), 5.0f, 0.75f);
    dial(g, f.getRight() - 8.0f, f.getCentreY(), 5.0f, 0.35f);
  });
  add("exciter", 92, 36, [](Graphics& g, R r, bool lit) {  // an exciter: harmonics bars and drive knobs
    const auto f = rackUnit(g, r, Colour(0xff7a6a24));
    const auto s = screen(g, R(f.getX() + 3.0f, f.getY() + 13.0f, 40.0f, f.getHeight() - 16.0f), lit, kLamp);
    for (int i = 0; i < 7; ++i) {
      // Bars climb evenly from 0.3 of the window's height to all of it, the seventh at i = 6
      // reaching 1.0.
      const float h = s.getHeight() * (0.3f + 0.7f * static_cast<float>(i) / 6.0f);
      g.fillRect(s.getX() + 1.0f + 5.5f * static_cast<float>(i), s.getBottom() - h, 3.0f, h);
    }
    dial(g, f.getRight() - 34.0f, f.getCentreY() + 4.0f, 7.0f, 0.7f);
    dial(g, f.getRight() - 13.0f, f.getCentreY() + 4.0f, 7.0f, 0.45f);
  });
  add("stereo_enhancer", 84, 36, [](Graphics& g, R r, bool lit) {  // a stereo widener: two spreading fields
    const auto f = rackUnit(g, r, Colour(0xff2a5460));
    const auto s = screen(g, R(f.getX() + 3.0f, f.getY() + 3.0f, 44.0f, f.getHeight() - 6.0f), lit);
    // The two ovals mirror each other about the window's centre: one spans -15 to 3, the other -3
    // to 15, so they overlap by 6 pixels. Both use the ink from screen.
    g.drawEllipse(s.getCentreX() - 15.0f, s.getCentreY() - 8.0f, 18.0f, 16.0f, 1.2f);
    g.drawEllipse(s.getCentreX() - 3.0f, s.getCentreY() - 8.0f, 18.0f, 16.0f, 1.2f);
    dial(g, f.getRight() - 14.0f, f.getCentreY(), 9.0f, 0.8f);
  });
  add("compressor", 104, 36, [](Graphics& g, R r, bool lit) {  // a compressor: its reduction meter, four knobs
    const auto f = rackUnit(g, r, Colour(0xff3a3d44));
    vuMeter(g, R(f.getRight() - 34.0f, f.getY() + 10.0f, 32.0f, f.getHeight() - 11.0f), lit, 0.25f);
    // Knobs stand 15 pixels apart and their turn rises from 0.25 to 0.7 in steps of 0.15.
    for (int k = 0; k < 4; ++k) dial(g, f.getX() + 8.0f + 15.0f * static_cast<float>(k), f.getBottom() - 9.0f, 5.0f, 0.25f + 0.15f * k);
    lamp(g, f.getRight() - 40.0f, f.getBottom() - 5.0f, kLamp, lit);
  });
  add("de-esser", 62, 20, [](Graphics& g, R r, bool lit) {  // a de-esser: a hiss band held down
    const auto f = rackUnit(g, r, Colour(0xff4a3a5e));
    const auto s = screen(g, R(f.getX() + 2.0f, f.getY() + 2.0f, 26.0f, f.getHeight() - 4.0f), lit, Colour(0xffa0c0ff));
    juce::Path hiss;
    for (int i = 0; i <= 24; ++i) {
      const float x = s.getX() + s.getWidth() * static_cast<float>(i) / 24.0f;
      // Alternate points go above and below the middle to make a zigzag. Past i = 12 the swing
      // drops from 0.45 to 0.15 of the height, a third of what it was: the band being held down.
      const float y = s.getCentreY() + (i % 2 ? 1.0f : -1.0f) * s.getHeight() * (i > 12 ? 0.15f : 0.45f);
      if (i == 0) hiss.startNewSubPath(x, y); else hiss.lineTo(x, y);
    }
    g.strokePath(hiss, juce::PathStrokeType(0.8f));
    dial(g, f.getRight() - 7.0f, f.getCentreY(), 5.0f, 0.55f);
  });
  add("sampler", 100, 26, [](Graphics& g, R r, bool lit) {  // a sampler: its screen and a grid of pads
    const auto f = rackUnit(g, r, Colour(0xff30343c));
    const auto s = screen(g, R(f.getX() + 2.0f, f.getY() + 2.0f, 34.0f, f.getHeight() - 4.0f), lit);
    juce::Path wave;
    for (int i = 0; i <= 30; ++i) {
      const float t = static_cast<float>(i) / 30.0f;
      // The fade is linear and reaches zero at t = 1, so the wave ends exactly on the middle line.
      const float y = s.getCentreY() + std::sin(t * 40.0f) * (1.0f - t) * s.getHeight() * 0.45f;
      if (i == 0) wave.startNewSubPath(s.getX(), y); else wave.lineTo(s.getX() + t * s.getWidth(), y);
    }
    g.strokePath(wave, juce::PathStrokeType(0.8f));
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 6; ++col) {
        const R pad(f.getX() + 40.0f + 8.5f * static_cast<float>(col), f.getY() + 2.5f + 9.5f * static_cast<float>(row), 7.0f, 7.0f);
        // When lit, every third pad along a diagonal glows: columns 0 and 3 in the upper row, 2
        // and 5 in the lower, four of the twelve. Dim, all pads share one grey.
        g.setColour(lit && (row + col) % 3 == 0 ? kLamp : Colour(0xff5a5e66));
        g.fillRoundedRectangle(pad, 1.5f);
      }
  });
  add("tape", 64, 50, [](Graphics& g, R r, bool lit) {  // a tape machine: two reels over the heads
    const auto body = r.reduced(1.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff6a6e76), 0, body.getY(), Colour(0xff34373c), 0, body.getBottom(), false));
    g.fillRoundedRectangle(body, 3.0f);
    // Reels are 26 wide and centred 15 pixels in from each side, which on the 62 pixel body leaves
    // 6 pixels between them.
    for (float cx : {body.getX() + 15.0f, body.getRight() - 15.0f}) {
      const R reel = R(26.0f, 26.0f).withCentre({cx, body.getY() + 16.0f});
      g.setColour(Colour(0xff1a1a1a));
      g.fillEllipse(reel);
      g.setColour(lit ? Colour(0xffd8c8a0) : Colour(0xff9a9a9a));
      g.drawEllipse(reel.reduced(2.0f), 1.5f);
      for (int s = 0; s < 3; ++s) {
        // Three discs at 0, 120 and 240 degrees around the hub, in the colour already set for the
        // rim, so they change with the lit state as well.
        const float a = juce::MathConstants<float>::twoPi * static_cast<float>(s) / 3.0f;
        g.fillEllipse(cx + std::sin(a) * 6.5f - 2.5f, body.getY() + 16.0f - std::cos(a) * 6.5f - 2.5f, 5.0f, 5.0f);
      }
    }
    g.setColour(Colour(0xff2a1a10));
    // Each run of tape goes from a reel's outer side down to the middle. The head block is painted
    // afterwards so that it covers the point where they meet.
    g.drawLine(body.getX() + 3.0f, body.getY() + 18.0f, body.getCentreX(), body.getY() + 35.0f, 1.5f);
    g.drawLine(body.getRight() - 3.0f, body.getY() + 18.0f, body.getCentreX(), body.getY() + 35.0f, 1.5f);
    g.setColour(Colour(0xffb0b4bc));
    g.fillRect(body.getCentreX() - 5.0f, body.getY() + 34.0f, 10.0f, 4.0f);
    lamp(g, body.getX() + 6.0f, body.getBottom() - 5.0f, kLampRed, lit);
    for (int k = 0; k < 3; ++k) dial(g, body.getCentreX() - 8.0f + 10.0f * k, body.getBottom() - 5.0f, 3.0f, 0.5f);
  });
  add("rotary_speaker", 52, 100, [](Graphics& g, R r, bool lit) {  // a rotary cabinet: louvres, horn, drum
    const auto body = r.reduced(1.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff8a5a30), body.getX(), 0, Colour(0xff5a3418), body.getRight(), 0, false));
    g.fillRoundedRectangle(body, 3.0f);
    g.setColour(Colour(0xff3a200c));
    g.drawRoundedRectangle(body.reduced(0.5f), 3.0f, 1.0f);
    for (auto box : {R(body.getX() + 6.0f, body.getY() + 8.0f, body.getWidth() - 12.0f, 30.0f),
                     R(body.getX() + 6.0f, body.getY() + 52.0f, body.getWidth() - 12.0f, 38.0f)}) {
      g.setColour(Colour(0xff1e120a));
      g.fillRect(box);
      g.setColour(lit ? Colour(0xffc89858) : Colour(0xff6a5038));
      // Slats repeat every 4 pixels and stop short of the lower edge: the 30 pixel opening gets
      // seven, the 38 pixel one nine. Lighting the device brightens the slats, as if from a glow
      // inside.
      for (float y = box.getY() + 3.0f; y < box.getBottom() - 1.0f; y += 4.0f) g.fillRect(box.getX() + 1.0f, y, box.getWidth() - 2.0f, 1.5f);
    }
    // Centred in the strip of wood between the openings, which ends the upper one at 38 and starts
    // the lower one at 52.
    lamp(g, body.getCentreX(), body.getY() + 45.0f, kLamp, lit);
  });
  add("amplifier", 54, 32, [](Graphics& g, R r, bool lit) {  // an amplifier head: handle, knob row, pilot lamp
    // The head starts 5 pixels down to leave room for the handle. The handle reaches to 7 and is
    // drawn first, so the body hides its lower edge and it looks attached.
    const auto body = r.withTrimmedTop(5.0f).reduced(1.0f, 0.0f);
    g.setColour(Colour(0xff202020));
    g.fillRoundedRectangle(R(r.getCentreX() - 10.0f, r.getY() + 1.0f, 20.0f, 6.0f), 2.0f);
    g.setColour(Colour(0xff1c1c1c));
    g.fillRoundedRectangle(body, 2.5f);
    const auto panel = body.reduced(3.0f, 4.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xffe8d8a8), 0, panel.getY(), Colour(0xffb8a478), 0, panel.getBottom(), false));
    g.fillRect(panel);
    // The five knobs end at 37 pixels from the panel's left side, leaving the right end of the 46
    // pixel panel for the lamp at 42.
    for (int k = 0; k < 5; ++k) dial(g, panel.getX() + 5.0f + 8.0f * static_cast<float>(k), panel.getCentreY(), 2.8f, 0.6f, Colour(0xff181818));
    lamp(g, panel.getRight() - 4.0f, panel.getCentreY(), kLampRed, lit, 3.0f);
  });
  add("cabinet", 64, 60, [](Graphics& g, R r, bool lit) {  // a guitar cabinet: four speakers behind the cloth
    const auto body = r.reduced(1.0f);
    g.setColour(Colour(0xff1c1c1c));
    g.fillRoundedRectangle(body, 3.0f);
    const auto cloth = body.reduced(4.0f);
    g.setColour(lit ? Colour(0xff4a4236) : Colour(0xff34302a));
    g.fillRect(cloth);
    for (int i = 0; i < 4; ++i) {
      // i % 2 picks the column and i / 2 the row, so i = 2 is the lower left speaker. At 0.26 and
      // 0.74 the centres are about 26 pixels apart across and 24 down, enough to keep the 22 pixel
      // speakers from touching.
      const float cx = cloth.getX() + cloth.getWidth() * (i % 2 ? 0.74f : 0.26f);
      const float cy = cloth.getY() + cloth.getHeight() * (i / 2 ? 0.74f : 0.26f);
      g.setColour(Colour(0xff141414));
      g.fillEllipse(cx - 11.0f, cy - 11.0f, 22.0f, 22.0f);
      // A cabinet has no lamp, so its lit state shows only in the lighter cloth, rims and cones.
      g.setColour(lit ? Colour(0xff807060) : Colour(0xff50483e));
      g.drawEllipse(cx - 9.0f, cy - 9.0f, 18.0f, 18.0f, 1.0f);
      g.fillEllipse(cx - 3.5f, cy - 3.5f, 7.0f, 7.0f);
    }
  });
  add("wah", 32, 50, [](Graphics& g, R r, bool lit) {  // a wah pedal: the rocking treadle on its base
    const auto base = r.reduced(1.0f);
    g.setColour(Colour(0xff222428));
    g.fillRoundedRectangle(base, 4.0f);
    juce::Path treadle;
    // The treadle stops 9 pixels above the base's lower edge, and the lamp is centred in that
    // strip.
    treadle.addRoundedRectangle(base.getX() + 3.0f, base.getY() + 3.0f, base.getWidth() - 6.0f, base.getHeight() - 12.0f, 3.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff5a5e66), 0, base.getY(), Colour(0xff2e3136), 0, base.getBottom(), false));
    g.fillPath(treadle);
    g.setColour(Colour(0xff15161a));
    // Grip ribs every 4 pixels. The limit keeps the last one on the treadle: on a base 48 high
    // they run from 7 to 35, and the treadle ends at 39.
    for (float y = base.getY() + 7.0f; y < base.getBottom() - 12.0f; y += 4.0f) g.fillRect(base.getX() + 6.0f, y, base.getWidth() - 12.0f, 1.5f);
    lamp(g, base.getCentreX(), base.getBottom() - 4.5f, kLampRed, lit, 2.6f);
  });
  // The pedals from here on differ only in size, paint and number of knobs; a change to stompbox
  // reaches all seven.
  add("phaser", 26, 36, stompbox(Colour(0xffe07820), 1));
  add("distortion", 27, 38, stompbox(Colour(0xffc82828), 3));
  add("octaver", 24, 36, stompbox(Colour(0xff7040b0), 2));
  add("chorus", 36, 34, stompbox(Colour(0xff2888d0), 2));
  add("flanger", 22, 34, stompbox(Colour(0xff20a080), 1));
  add("vibrato", 27, 38, stompbox(Colour(0xffd0b020), 2));
  add("tremolo", 22, 32, stompbox(Colour(0xff3a6ad8), 1));
  return list;
}

// Frame 1 is the lit state and any other number the dim one. The painter works on an image of its
// own, because the dim state is made by reading back finished pixels, and it sees a rectangle at
// 0, 0 wherever r lies. The image starts fully transparent, so parts the painter leaves bare stay
// see-through.
Draw studioImage(Fill fill) {
  return [fill](Graphics& g, juce::Rectangle<float> r, int frame, int) {
    const bool lit = frame == 1;
    juce::Image device(juce::Image::ARGB, static_cast<int>(r.getWidth()), static_cast<int>(r.getHeight()), true,
                       juce::SoftwareImageType());
    {
      // The inner braces end this context before the pixels are read, so that the drawing is
      // complete by then.
      Graphics d(device);
      fill(d, device.getBounds().toFloat(), lit);
    }
    if (!lit) {
      for (int y = 0; y < device.getHeight(); ++y)
        for (int x = 0; x < device.getWidth(); ++x) {
          const Colour c = device.getPixelAt(x, y);
          const float grey = 0.3f * c.getFloatRed() + 0.59f * c.getFloatGreen() + 0.11f * c.getFloatBlue();
          // Mixes three parts grey with one part of the original channel, then scales to 0.45.
          // Pure red has a grey of 0.3 and comes out as 54, 25, 25; white gives 114, the highest
          // possible value, so the conversion to eight bits can't overflow.
          const auto wash = [&](float v) { return static_cast<juce::uint8>(255.0f * 0.45f * (0.75f * grey + 0.25f * v)); };
          // Alpha is kept as it was, so the smooth edges of the dim device match those of the lit
          // one.
          device.setPixelAt(x, y, Colour(wash(c.getFloatRed()), wash(c.getFloatGreen()), wash(c.getFloatBlue()), c.getAlpha()));
        }
    }
    g.drawImageAt(device, static_cast<int>(r.getX()), static_cast<int>(r.getY()));
  };
}

}  // namespace skin
