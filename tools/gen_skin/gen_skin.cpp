// Draws the editor's skin: every picture the window, the tuner and the dialog pages
// use, with the sizes and frame layouts the views expect (film strips of fixed frame
// heights, two- and three-state buttons stacked vertically, the background that sets
// the window size); with --strip the standalone program's channel strip, with --pack the
// factory pack's picture. Output: one PNG per picture in the given folder.
//   velmor_gen_skin [--strip | --pack] OUTPUT_FOLDER

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using juce::Colour;
using juce::Graphics;

const Colour kPanel(0xff1c1e22), kPanelLight(0xff2a2d33), kEdge(0xff3a3e46), kText(0xffe8ecf0),
    kDim(0xff8a9099), kAccent(0xffe0a030), kAccentDark(0xff8a6420), kGreen(0xff3cc878), kRed(0xffe04848),
    kPageLight(0xffe6dfd2), kPageInk(0xff303030), kLabel(0xffb4bac4);

juce::Font font(float height, bool bold = false) {
  return juce::Font("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

struct Picture {
  std::string name;
  int width, frameHeight, frames;
  std::function<void(Graphics&, juce::Rectangle<float>, int frame, int frames)> draw;
};

void roundPanel(Graphics& g, juce::Rectangle<float> r, Colour fill, Colour edge, float radius = 3.0f) {
  g.setColour(fill);
  g.fillRoundedRectangle(r.reduced(0.5f), radius);
  g.setColour(edge);
  g.drawRoundedRectangle(r.reduced(0.5f), radius, 1.0f);
}

// A button of `states` images: 0 normal, 1 pressed or lit (2 hover for three states).
auto button(std::string label, bool accentWhenOn = true) {
  return [label, accentWhenOn](Graphics& g, juce::Rectangle<float> r, int frame, int) {
    const bool on = frame == 1;
    const bool hover = frame == 2;
    roundPanel(g, r, on ? (accentWhenOn ? kAccentDark : kPanelLight) : hover ? kEdge : kPanelLight,
               on ? kAccent : kEdge);
    // The resting label is dimmer than a lit one but still reads (7:1 on the button).
    g.setColour(on || hover ? kText : kLabel);
    g.setFont(font(std::min(12.0f, r.getHeight() * 0.6f), true));
    g.drawText(label, r, juce::Justification::centred, false);
  };
}

auto arrow(bool up) {
  return [up](Graphics& g, juce::Rectangle<float> r, int frame, int) {
    juce::Path p;
    const float cx = r.getCentreX(), cy = r.getCentreY(), s = std::min(r.getWidth(), r.getHeight()) * 0.35f;
    if (up)
      p.addTriangle(cx - s, cy + s * 0.6f, cx + s, cy + s * 0.6f, cx, cy - s * 0.6f);
    else
      p.addTriangle(cx - s, cy - s * 0.6f, cx + s, cy - s * 0.6f, cx, cy + s * 0.6f);
    g.setColour(frame == 1 ? kAccent : kDim);
    g.fillPath(p);
  };
}

auto panel(Colour fill, std::string title = {}) {
  return [fill, title](Graphics& g, juce::Rectangle<float> r, int, int) {
    roundPanel(g, r, fill, kEdge, 6.0f);
    if (!title.empty()) {
      g.setColour(kText);
      g.setFont(font(16.0f, true));
      g.drawText(title, r.removeFromTop(36.0f).reduced(12.0f, 0.0f), juce::Justification::centredLeft, false);
    }
  };
}

// A window-sized page: the surround shades the editor, a light box sits at `box` (the
// pages draw their texts in dark grey).
auto pageBox(juce::Rectangle<float> box, std::string title = {}) {
  return [box, title](Graphics& g, juce::Rectangle<float> r, int, int) {
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillRect(r);
    const auto b = box.translated(r.getX(), r.getY());
    roundPanel(g, b, kPageLight, kEdge, 6.0f);
    if (!title.empty()) {
      g.setColour(kPageInk);
      g.setFont(font(16.0f, true));
      g.drawText(title, b.withHeight(36.0f).reduced(12.0f, 0.0f), juce::Justification::centredLeft, false);
    }
  };
}

auto text(std::string words, Colour colour) {
  return [words, colour](Graphics& g, juce::Rectangle<float> r, int, int) {
    g.setColour(colour);
    g.setFont(font(std::min(13.0f, r.getHeight() * 0.7f)));
    g.drawText(words, r, juce::Justification::centred, false);
  };
}

// A knob film strip (or, disabled, the knob without pointer or arc): the pointer sweeps 270 degrees over the frames, from 7:30 through
// 12 to 4:30, and the lit arc runs from 7:30 to the pointer (JUCE's arc angles and the
// pointer's both count clockwise from 12 o'clock).
auto knob(bool disabled) {
  return [disabled](Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
    const auto c = r.reduced(r.getWidth() * 0.12f);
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
    g.drawLine(cap.getCentreX(), cap.getCentreY(), cap.getCentreX() + std::sin(angle) * len,
               cap.getCentreY() - std::cos(angle) * len, std::max(1.5f, r.getWidth() * 0.04f));
  };
}

// A level meter film strip: frame k lights k segments (green, then amber, red last) of
// one bar in rows 6 to 10 (stereo: the second channel's view lies 5 pixels lower, so the
// bars stack) or 6 to 15 (mono), between x 7 and 59; the rest of the frame stays clear,
// so nothing reaches the lock button below the meter.
auto meter(float barHeight) {
  return [barHeight](Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
    const int segments = 20;
    const float left = r.getX() + 7.0f, segW = 52.0f / static_cast<float>(segments);
    const int lit = frames > 1 ? frame * segments / (frames - 1) : 0;
    for (int s = 0; s < segments; ++s) {
      const Colour on = s >= segments - 2 ? kRed : s >= segments - 6 ? kAccent : kGreen;
      g.setColour(s < lit ? on : on.withAlpha(0.12f));
      g.fillRect(left + static_cast<float>(s) * segW, r.getY() + 6.0f, segW - 0.6f, barHeight);
    }
  };
}

// A clip lamp: a round red light, dark until lit.
void clipLamp(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  const auto c = juce::Rectangle<float>(5.0f, 5.0f).withCentre(r.getCentre());
  g.setColour(frame == 1 ? kRed : Colour(0xff3a1818));
  g.fillEllipse(c);
  if (frame == 1) {
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.fillEllipse(c.getX() + 1.0f, c.getY() + 1.0f, 1.5f, 1.5f);
  }
}

// The input lock: a padlock in the button's lower right (the part the mouse reaches,
// (12, 6)-(24, 18) of each frame), open and dim, or shut and lit.
void lockButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  const bool shut = frame == 1;
  const auto body = juce::Rectangle<float>(r.getX() + 13.0f, r.getY() + 11.0f, 10.0f, 7.0f);
  juce::Path shackle;
  const float lift = shut ? 0.0f : 2.5f;
  shackle.startNewSubPath(body.getX() + 2.0f, body.getY());
  shackle.lineTo(body.getX() + 2.0f, body.getY() - 2.5f - lift);
  shackle.quadraticTo(body.getCentreX(), body.getY() - 6.5f - lift, body.getRight() - 2.0f, body.getY() - 2.5f - lift);
  if (shut) shackle.lineTo(body.getRight() - 2.0f, body.getY());
  g.setColour(shut ? kAccent : kDim);
  g.strokePath(shackle, juce::PathStrokeType(1.5f));
  g.fillRoundedRectangle(body, 1.5f);
  g.setColour(kPanel);
  g.fillRect(body.getCentreX() - 0.75f, body.getY() + 2.0f, 1.5f, 3.0f);
}

// The amber display plates of the preset name and the macro texts (their text colours
// are dark). Where a macro does nothing its plate is covered by the controls panel's own
// colour: an empty place, not an empty box.
const Colour kPlate(0xffe9c47a), kPlateDeep(0xffd6a64e), kControlsPanel(0xff202328);
void plate(Graphics& g, juce::Rectangle<float> r, bool lit) {
  if (!lit) {
    g.setColour(kControlsPanel);
    g.fillRect(r);
    return;
  }
  g.setGradientFill(juce::ColourGradient(kPlate, 0, r.getY(), kPlateDeep, 0, r.getBottom(), false));
  g.fillRoundedRectangle(r, 4.0f);
  g.setColour(kAccentDark);
  g.drawRoundedRectangle(r.reduced(0.5f), 4.0f, 1.0f);
}

// The light search field and its placeholder (the typed text is dark brown).
const Colour kField(0xfff0e6d2), kFieldInk(0xff6e5a36);
void searchField(Graphics& g, juce::Rectangle<float> r) {
  g.setColour(kField);
  g.fillRoundedRectangle(r.reduced(0.5f), 4.0f);
  g.setColour(kAccentDark);
  g.drawRoundedRectangle(r.reduced(0.5f), 4.0f, 1.0f);
}

// A selection-count badge: light amber under the dark count, or (no count drawn) its
// hovered and pressed looks.
auto countBadge(Colour fill) {
  return [fill](Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
    Colour c = fill;
    if (frames == 3) c = frame == 1 ? kAccent : frame == 2 ? kPlate.brighter(0.2f) : kPlate;
    g.setColour(c);
    g.fillRoundedRectangle(r.reduced(1.0f), std::min(r.getHeight(), r.getWidth()) * 0.35f);
    g.setColour(kAccentDark);
    g.drawRoundedRectangle(r.reduced(1.5f), std::min(r.getHeight(), r.getWidth()) * 0.35f, 1.0f);
  };
}

// Tuner digits; the tens lean right and the units left in their frames, so the page's
// places for them (x 490 and 520) draw one number, not two spaced glyphs.
auto digits(std::string glyphs, juce::Justification align) {
  return [glyphs, align](Graphics& g, juce::Rectangle<float> r, int frame, int) {
    g.setColour(kText);
    g.setFont(font(r.getHeight() * 0.8f, true));
    g.drawText(std::string(1, glyphs[static_cast<size_t>(frame) % glyphs.size()]), r, align, false);
  };
}

// The tuner's meter, as wide as its view (280): a scale of 11 ticks from -50 to +50
// cents with 0 in the middle, the needle over the whole range (frame k of n stands for
// the middle of the cents the page maps to it), and the in-tune lamp's place below the
// scale (the page puts the lamp at y 99 to 111 of the meter) left clear of the needle.
auto tunerNeedle() {
  return [](Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
    const float t = (static_cast<float>(frame) + 0.5f) / static_cast<float>(frames);
    const float left = r.getX() + 14.0f, width = r.getWidth() - 28.0f, base = r.getY() + 76.0f;
    g.setFont(font(9.0f, true));
    for (int i = 0; i <= 10; ++i) {
      const float x = left + width * static_cast<float>(i) / 10.0f;
      g.setColour(i == 5 ? kGreen : kDim);
      g.drawLine(x, base, x, base - (i == 5 ? 16.0f : i % 5 == 0 ? 12.0f : 8.0f), i == 5 ? 2.0f : 1.0f);
      if (i % 5 == 0) {
        g.setColour(kText);
        const std::string label = i == 0 ? "-50" : i == 5 ? "0" : "+50";
        g.drawText(label, juce::Rectangle<float>(x - 16.0f, base + 3.0f, 32.0f, 11.0f), juce::Justification::centred, false);
      }
    }
    const float x = left + width * t;
    g.setColour(std::abs(t - 0.5f) < 0.03f ? kGreen : kAccent);
    g.drawLine(x, r.getY() + 8.0f, x, base + 1.0f, 3.0f);
  };
}

// The cents' sign: a bar, and for the plus a second one across it.
auto sign(bool plus) {
  return [plus](Graphics& g, juce::Rectangle<float> r, int, int) {
    g.setColour(kText);
    g.fillRect(r.withSizeKeepingCentre(r.getWidth() - 2.0f, 4.0f));
    if (plus) g.fillRect(r.withSizeKeepingCentre(4.0f, r.getHeight() - 2.0f));
  };
}

auto noteNames() {
  return [](Graphics& g, juce::Rectangle<float> r, int frame, int) {
    static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "-"};
    g.setColour(kText);
    g.setFont(font(r.getHeight() * 0.7f, true));
    g.drawText(names[frame % 13], r, juce::Justification::centred, false);
  };
}

// Two states of an effect image: dim, then lit.
auto effectIcon(std::string label) {
  return [label](Graphics& g, juce::Rectangle<float> r, int frame, int) {
    const bool lit = frame == 1;
    roundPanel(g, r.reduced(1.0f), lit ? Colour(0xff3b3220) : kPanelLight, lit ? kAccent : kEdge, 5.0f);
    g.setColour(lit ? kAccent : kDim);
    g.setFont(font(9.0f, true));
    g.drawText(label, r.reduced(2.0f), juce::Justification::centred, false);
  };
}

// ---- the studio picture: 23 effect images at their places in the window, rack units
// at the top, the amplifier on its cabinet in the middle, pedals along the floor. Each
// image holds its dim state above its lit one; the dim state is the lit drawing with its
// lamps and displays out, washed to grey and darkened.

using Fill = std::function<void(Graphics&, juce::Rectangle<float>, bool lit)>;

const Colour kLamp(0xffffb040), kLampGreen(0xff50f090), kLampRed(0xffff5050), kScreen(0xff70e0ff);

void lamp(Graphics& g, float x, float y, Colour colour, bool lit, float size = 3.0f) {
  if (lit) {
    g.setColour(colour.withAlpha(0.35f));
    g.fillEllipse(x - size, y - size, size * 2, size * 2);
  }
  g.setColour(lit ? colour : colour.darker(2.5f));
  g.fillEllipse(x - size / 2, y - size / 2, size, size);
}

void dial(Graphics& g, float cx, float cy, float radius, float turn = 0.6f, Colour cap = Colour(0xff30333a)) {
  g.setColour(juce::Colours::black.withAlpha(0.5f));
  g.fillEllipse(cx - radius + 0.5f, cy - radius + 1.0f, radius * 2, radius * 2);
  g.setGradientFill(juce::ColourGradient(cap.brighter(0.6f), cx - radius, cy - radius, cap.darker(0.4f), cx + radius,
                                         cy + radius, false));
  g.fillEllipse(cx - radius, cy - radius, radius * 2, radius * 2);
  const float a = juce::MathConstants<float>::pi * (-0.75f + 1.5f * turn);
  g.setColour(juce::Colours::white.withAlpha(0.85f));
  g.drawLine(cx, cy, cx + std::sin(a) * radius * 0.8f, cy - std::cos(a) * radius * 0.8f, std::max(1.0f, radius * 0.3f));
}

// A 19-inch unit: ears with screws at both ends, the face between them.
juce::Rectangle<float> rackUnit(Graphics& g, juce::Rectangle<float> r, Colour face) {
  g.setColour(Colour(0xff50545c));
  g.fillRoundedRectangle(r, 2.0f);
  g.setColour(Colour(0xff15171a));
  for (float x : {r.getX() + 3.0f, r.getRight() - 3.0f})
    for (float y : {r.getY() + 4.0f, r.getBottom() - 4.0f})
      if (r.getHeight() >= 14.0f || y == r.getY() + 4.0f) g.fillEllipse(x - 1.5f, y - 1.5f, 3.0f, 3.0f);
  auto front = r.reduced(6.0f, 1.0f);
  g.setGradientFill(juce::ColourGradient(face.brighter(0.25f), 0, front.getY(), face.darker(0.3f), 0, front.getBottom(), false));
  g.fillRect(front);
  g.setColour(juce::Colours::black.withAlpha(0.5f));
  g.drawRect(front, 1.0f);
  return front.reduced(2.0f, 1.0f);
}

// A dark display window; lit it glows in `ink`.
juce::Rectangle<float> screen(Graphics& g, juce::Rectangle<float> r, bool lit, Colour ink = kScreen) {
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
  arc.addCentredArc(scale.getCentreX(), scale.getBottom() + scale.getHeight() * 0.3f, scale.getWidth() * 0.42f,
                    scale.getHeight() * 0.95f, 0.0f, -0.9f, 0.9f, true);
  g.setColour(Colour(0xff302818));
  g.strokePath(arc, juce::PathStrokeType(0.8f));
  juce::Path red;
  red.addCentredArc(scale.getCentreX(), scale.getBottom() + scale.getHeight() * 0.3f, scale.getWidth() * 0.42f,
                    scale.getHeight() * 0.95f, 0.0f, 0.45f, 0.9f, true);
  g.setColour(Colour(0xffc02020));
  g.strokePath(red, juce::PathStrokeType(1.5f));
  const float a = -0.9f + 1.8f * deflection;
  const float px = scale.getCentreX(), py = scale.getBottom() + scale.getHeight() * 0.3f;
  g.setColour(Colour(0xff101010));
  g.drawLine(px, py, px + std::sin(a) * scale.getHeight() * 1.15f, py - std::cos(a) * scale.getHeight() * 1.15f, 1.0f);
}

void faders(Graphics& g, juce::Rectangle<float> r, int count, bool lit) {
  const float step = r.getWidth() / static_cast<float>(count);
  for (int i = 0; i < count; ++i) {
    const float x = r.getX() + step * (static_cast<float>(i) + 0.5f);
    g.setColour(Colour(0xff0a0b0d));
    g.fillRect(x - 0.75f, r.getY(), 1.5f, r.getHeight());
    const float level = 0.5f + 0.35f * std::sin(static_cast<float>(i) * 1.3f);
    const float y = r.getBottom() - r.getHeight() * level;
    g.setColour(lit ? kLamp : Colour(0xffb0b4bc));
    g.fillRect(x - step * 0.32f, y - 1.5f, step * 0.64f, 3.0f);
  }
}

// A stompbox: painted enclosure, knobs at the top, a lamp, a footswitch at the bottom.
Fill stompbox(Colour paint, int knobs) {
  return [paint, knobs](Graphics& g, juce::Rectangle<float> r, bool lit) {
    const auto body = r.reduced(1.0f, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRoundedRectangle(body.translated(1.0f, 1.0f), 3.0f);
    g.setGradientFill(juce::ColourGradient(paint.brighter(0.3f), body.getX(), body.getY(), paint.darker(0.4f),
                                           body.getRight(), body.getBottom(), false));
    g.fillRoundedRectangle(body, 3.0f);
    g.setColour(paint.darker(0.8f));
    g.drawRoundedRectangle(body.reduced(0.5f), 3.0f, 1.0f);
    const float kr = std::min(3.2f, body.getWidth() / (2.6f * static_cast<float>(knobs)));
    for (int k = 0; k < knobs; ++k) {
      const float x = body.getX() + body.getWidth() * (static_cast<float>(k) + 0.5f) / static_cast<float>(knobs);
      dial(g, x, body.getY() + 5.0f, kr, 0.3f + 0.2f * static_cast<float>(k), Colour(0xff202020));
    }
    lamp(g, body.getCentreX(), body.getY() + 12.5f, kLampRed, lit, 2.6f);
    const float sw = std::min(9.0f, body.getWidth() * 0.42f);
    const auto foot = juce::Rectangle<float>(sw, sw).withCentre({body.getCentreX(), body.getBottom() - sw * 0.5f - 4.0f});
    g.setGradientFill(juce::ColourGradient(Colour(0xffe0e2e6), foot.getX(), foot.getY(), Colour(0xff707478),
                                           foot.getRight(), foot.getBottom(), false));
    g.fillEllipse(foot);
    g.setColour(Colour(0xff303236));
    g.drawEllipse(foot, 0.8f);
  };
}

std::vector<std::pair<std::string, std::pair<juce::Point<int>, Fill>>> studioDevices() {
  using R = juce::Rectangle<float>;
  std::vector<std::pair<std::string, std::pair<juce::Point<int>, Fill>>> list;
  const auto add = [&](const char* name, int w, int h, Fill fill) { list.push_back({name, {{w, h}, std::move(fill)}}); };

  add("reverb", 80, 22, [](Graphics& g, R r, bool lit) {  // a plate reverb: decay display and two knobs
    const auto f = rackUnit(g, r, Colour(0xff2c4a6e));
    const auto s = screen(g, f.withWidth(f.getWidth() * 0.55f).reduced(1.0f, 1.5f), lit);
    juce::Path decay;
    for (int i = 0; i <= 40; ++i) {
      const float t = static_cast<float>(i) / 40.0f;
      const float y = s.getCentreY() + std::sin(t * 60.0f) * std::exp(-4.0f * t) * s.getHeight() * 0.5f;
      if (i == 0) decay.startNewSubPath(s.getX(), y); else decay.lineTo(s.getX() + t * s.getWidth(), y);
    }
    g.strokePath(decay, juce::PathStrokeType(1.0f));
    dial(g, f.getRight() - 20.0f, f.getCentreY(), 5.0f, 0.4f);
    dial(g, f.getRight() - 7.0f, f.getCentreY(), 5.0f, 0.7f);
  });
  add("eq", 84, 36, [](Graphics& g, R r, bool lit) {  // a graphic equaliser: a row of band faders
    const auto f = rackUnit(g, r, Colour(0xff3c3f46));
    faders(g, f.reduced(2.0f, 3.0f).withTrimmedTop(8.0f), 10, lit);
    lamp(g, f.getRight() - 4.0f, f.getY() + 5.0f, kLampGreen, lit);
  });
  add("castrell", 90, 56, [](Graphics& g, R r, bool lit) {  // the one-knob leveller: one big knob and its meter
    const auto f = rackUnit(g, r, Colour(0xff6e4a2a));
    vuMeter(g, R(f.getX() + 4.0f, f.getY() + 8.0f, 36.0f, 24.0f), lit, 0.55f);
    dial(g, f.getRight() - 20.0f, f.getCentreY(), 15.0f, 0.65f, Colour(0xff1e1e1e));
    lamp(g, f.getX() + 22.0f, f.getBottom() - 9.0f, kLampRed, lit);
  });
  add("delay", 108, 44, [](Graphics& g, R r, bool lit) {  // an echo: repeats fading in the display, time knobs
    const auto f = rackUnit(g, r, Colour(0xff2e5a48));
    const auto s = screen(g, R(f.getX() + 3.0f, f.getY() + 5.0f, 52.0f, f.getHeight() - 10.0f), lit, kLampGreen);
    for (int i = 0; i < 5; ++i) {
      const float h = s.getHeight() * std::pow(0.7f, static_cast<float>(i));
      g.fillRect(s.getX() + 3.0f + 10.0f * static_cast<float>(i), s.getBottom() - h, 3.0f, h);
    }
    for (int k = 0; k < 3; ++k) dial(g, f.getX() + 66.0f + 12.0f * static_cast<float>(k), f.getCentreY() + 2.0f, 4.5f, 0.3f + 0.2f * k);
    lamp(g, f.getRight() - 5.0f, f.getY() + 5.0f, kLamp, lit);
  });
  add("gate", 62, 18, [](Graphics& g, R r, bool lit) {  // a noise gate: open/closed lamps, threshold knob
    const auto f = rackUnit(g, r, Colour(0xff484c54));
    lamp(g, f.getX() + 5.0f, f.getCentreY(), kLampGreen, lit);
    lamp(g, f.getX() + 12.0f, f.getCentreY(), kLampRed, false);
    const auto s = screen(g, R(f.getX() + 17.0f, f.getY() + 2.0f, 18.0f, f.getHeight() - 4.0f), lit, kLampGreen);
    juce::Path square;  // the gate's opening as a square pulse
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
    spike.quadraticTo(s.getX() + 9.0f, s.getBottom() - 2.0f, s.getRight(), s.getBottom());
    g.strokePath(spike, juce::PathStrokeType(1.0f));
    dial(g, f.getRight() - 22.0f, f.getCentreY(), 5.0f, 0.75f);
    dial(g, f.getRight() - 8.0f, f.getCentreY(), 5.0f, 0.35f);
  });
  add("exciter", 92, 36, [](Graphics& g, R r, bool lit) {  // an exciter: harmonics bars and drive knobs
    const auto f = rackUnit(g, r, Colour(0xff7a6a24));
    const auto s = screen(g, R(f.getX() + 3.0f, f.getY() + 13.0f, 40.0f, f.getHeight() - 16.0f), lit, kLamp);
    for (int i = 0; i < 7; ++i) {
      const float h = s.getHeight() * (0.3f + 0.7f * static_cast<float>(i) / 6.0f);
      g.fillRect(s.getX() + 1.0f + 5.5f * static_cast<float>(i), s.getBottom() - h, 3.0f, h);
    }
    dial(g, f.getRight() - 34.0f, f.getCentreY() + 4.0f, 7.0f, 0.7f);
    dial(g, f.getRight() - 13.0f, f.getCentreY() + 4.0f, 7.0f, 0.45f);
  });
  add("stereo_enhancer", 84, 36, [](Graphics& g, R r, bool lit) {  // a stereo widener: two spreading fields
    const auto f = rackUnit(g, r, Colour(0xff2a5460));
    const auto s = screen(g, R(f.getX() + 3.0f, f.getY() + 3.0f, 44.0f, f.getHeight() - 6.0f), lit);
    g.drawEllipse(s.getCentreX() - 15.0f, s.getCentreY() - 8.0f, 18.0f, 16.0f, 1.2f);
    g.drawEllipse(s.getCentreX() - 3.0f, s.getCentreY() - 8.0f, 18.0f, 16.0f, 1.2f);
    dial(g, f.getRight() - 14.0f, f.getCentreY(), 9.0f, 0.8f);
  });
  add("compressor", 104, 36, [](Graphics& g, R r, bool lit) {  // a compressor: its reduction meter, four knobs
    const auto f = rackUnit(g, r, Colour(0xff3a3d44));
    vuMeter(g, R(f.getRight() - 34.0f, f.getY() + 10.0f, 32.0f, f.getHeight() - 11.0f), lit, 0.25f);
    for (int k = 0; k < 4; ++k) dial(g, f.getX() + 8.0f + 15.0f * static_cast<float>(k), f.getBottom() - 9.0f, 5.0f, 0.25f + 0.15f * k);
    lamp(g, f.getRight() - 40.0f, f.getBottom() - 5.0f, kLamp, lit);
  });
  add("de-esser", 62, 20, [](Graphics& g, R r, bool lit) {  // a de-esser: a hiss band held down
    const auto f = rackUnit(g, r, Colour(0xff4a3a5e));
    const auto s = screen(g, R(f.getX() + 2.0f, f.getY() + 2.0f, 26.0f, f.getHeight() - 4.0f), lit, Colour(0xffa0c0ff));
    juce::Path hiss;
    for (int i = 0; i <= 24; ++i) {
      const float x = s.getX() + s.getWidth() * static_cast<float>(i) / 24.0f;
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
      const float y = s.getCentreY() + std::sin(t * 40.0f) * (1.0f - t) * s.getHeight() * 0.45f;
      if (i == 0) wave.startNewSubPath(s.getX(), y); else wave.lineTo(s.getX() + t * s.getWidth(), y);
    }
    g.strokePath(wave, juce::PathStrokeType(0.8f));
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 6; ++col) {
        const R pad(f.getX() + 40.0f + 8.5f * static_cast<float>(col), f.getY() + 2.5f + 9.5f * static_cast<float>(row), 7.0f, 7.0f);
        g.setColour(lit && (row + col) % 3 == 0 ? kLamp : Colour(0xff5a5e66));
        g.fillRoundedRectangle(pad, 1.5f);
      }
  });
  add("tape", 64, 50, [](Graphics& g, R r, bool lit) {  // a tape machine: two reels over the heads
    const auto body = r.reduced(1.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff6a6e76), 0, body.getY(), Colour(0xff34373c), 0, body.getBottom(), false));
    g.fillRoundedRectangle(body, 3.0f);
    for (float cx : {body.getX() + 15.0f, body.getRight() - 15.0f}) {
      const R reel = R(26.0f, 26.0f).withCentre({cx, body.getY() + 16.0f});
      g.setColour(Colour(0xff1a1a1a));
      g.fillEllipse(reel);
      g.setColour(lit ? Colour(0xffd8c8a0) : Colour(0xff9a9a9a));
      g.drawEllipse(reel.reduced(2.0f), 1.5f);
      for (int s = 0; s < 3; ++s) {
        const float a = juce::MathConstants<float>::twoPi * static_cast<float>(s) / 3.0f;
        g.fillEllipse(cx + std::sin(a) * 6.5f - 2.5f, body.getY() + 16.0f - std::cos(a) * 6.5f - 2.5f, 5.0f, 5.0f);
      }
    }
    g.setColour(Colour(0xff2a1a10));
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
      for (float y = box.getY() + 3.0f; y < box.getBottom() - 1.0f; y += 4.0f) g.fillRect(box.getX() + 1.0f, y, box.getWidth() - 2.0f, 1.5f);
    }
    lamp(g, body.getCentreX(), body.getY() + 45.0f, kLamp, lit);
  });
  add("amplifier", 54, 32, [](Graphics& g, R r, bool lit) {  // an amplifier head: handle, knob row, pilot lamp
    const auto body = r.withTrimmedTop(5.0f).reduced(1.0f, 0.0f);
    g.setColour(Colour(0xff202020));
    g.fillRoundedRectangle(R(r.getCentreX() - 10.0f, r.getY() + 1.0f, 20.0f, 6.0f), 2.0f);
    g.setColour(Colour(0xff1c1c1c));
    g.fillRoundedRectangle(body, 2.5f);
    const auto panel = body.reduced(3.0f, 4.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xffe8d8a8), 0, panel.getY(), Colour(0xffb8a478), 0, panel.getBottom(), false));
    g.fillRect(panel);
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
      const float cx = cloth.getX() + cloth.getWidth() * (i % 2 ? 0.74f : 0.26f);
      const float cy = cloth.getY() + cloth.getHeight() * (i / 2 ? 0.74f : 0.26f);
      g.setColour(Colour(0xff141414));
      g.fillEllipse(cx - 11.0f, cy - 11.0f, 22.0f, 22.0f);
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
    treadle.addRoundedRectangle(base.getX() + 3.0f, base.getY() + 3.0f, base.getWidth() - 6.0f, base.getHeight() - 12.0f, 3.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff5a5e66), 0, base.getY(), Colour(0xff2e3136), 0, base.getBottom(), false));
    g.fillPath(treadle);
    g.setColour(Colour(0xff15161a));
    for (float y = base.getY() + 7.0f; y < base.getBottom() - 12.0f; y += 4.0f) g.fillRect(base.getX() + 6.0f, y, base.getWidth() - 12.0f, 1.5f);
    lamp(g, base.getCentreX(), base.getBottom() - 4.5f, kLampRed, lit, 2.6f);
  });
  add("phaser", 26, 36, stompbox(Colour(0xffe07820), 1));
  add("distortion", 27, 38, stompbox(Colour(0xffc82828), 3));
  add("octaver", 24, 36, stompbox(Colour(0xff7040b0), 2));
  add("chorus", 36, 34, stompbox(Colour(0xff2888d0), 2));
  add("flanger", 22, 34, stompbox(Colour(0xff20a080), 1));
  add("vibrato", 27, 38, stompbox(Colour(0xffd0b020), 2));
  add("tremolo", 22, 32, stompbox(Colour(0xff3a6ad8), 1));
  return list;
}

// Both states of a device: the dim one is the drawing with its lamps out, grey and dark.
auto studioImage(Fill fill) {
  return [fill](Graphics& g, juce::Rectangle<float> r, int frame, int) {
    const bool lit = frame == 1;
    juce::Image device(juce::Image::ARGB, static_cast<int>(r.getWidth()), static_cast<int>(r.getHeight()), true,
                       juce::SoftwareImageType());
    {
      Graphics d(device);
      fill(d, device.getBounds().toFloat(), lit);
    }
    if (!lit) {
      for (int y = 0; y < device.getHeight(); ++y)
        for (int x = 0; x < device.getWidth(); ++x) {
          const Colour c = device.getPixelAt(x, y);
          const float grey = 0.3f * c.getFloatRed() + 0.59f * c.getFloatGreen() + 0.11f * c.getFloatBlue();
          const auto wash = [&](float v) { return static_cast<juce::uint8>(255.0f * 0.45f * (0.75f * grey + 0.25f * v)); };
          device.setPixelAt(x, y, Colour(wash(c.getFloatRed()), wash(c.getFloatGreen()), wash(c.getFloatBlue()), c.getAlpha()));
        }
    }
    g.drawImageAt(device, static_cast<int>(r.getX()), static_cast<int>(r.getY()));
  };
}

// The About page: the light box with the product's name, and the maker's address where
// the page's link lies over it (433, 238)-(545, 256).
auto aboutPage() {
  return [](Graphics& g, juce::Rectangle<float> r, int f, int n) {
    pageBox({180.0f, 90.0f, 420.0f, 290.0f}, "About Velmor")(g, r, f, n);
    g.setColour(kPageInk);
    g.setFont(font(26.0f, true));
    g.drawText("Velmor 2", juce::Rectangle<float>(180.0f, 150.0f, 420.0f, 40.0f).translated(r.getX(), r.getY()),
               juce::Justification::centred, false);
    g.setColour(kAccentDark);
    g.setFont(font(11.0f));
    const auto link = juce::Rectangle<float>(433.0f, 238.0f, 112.0f, 18.0f).translated(r.getX(), r.getY());
    g.drawText("velmor-audio.com", link, juce::Justification::centred, false);
    g.fillRect(link.getX() + 8.0f, link.getBottom() - 3.0f, link.getWidth() - 16.0f, 1.0f);
  };
}

// The update page's status pictures, drawn for the light box.
enum class Status { Connecting, UpToDate, NoConnection };
auto statusIcon(Status kind) {
  return [kind](Graphics& g, juce::Rectangle<float> r, int, int) {
    const float d = 24.0f;
    const auto c = juce::Rectangle<float>(d, d).withCentre(r.getCentre());
    if (kind == Status::Connecting) {
      juce::Path arc;
      arc.addCentredArc(c.getCentreX(), c.getCentreY(), d / 2 - 2, d / 2 - 2, 0.0f, 0.0f,
                        juce::MathConstants<float>::pi * 1.5f, true);
      g.setColour(kDim);
      g.strokePath(arc, juce::PathStrokeType(3.0f));
      return;
    }
    g.setColour(kind == Status::UpToDate ? kGreen : kRed);
    g.fillEllipse(c);
    g.setColour(juce::Colours::white);
    juce::Path mark;
    if (kind == Status::UpToDate) {
      mark.startNewSubPath(c.getX() + 6, c.getCentreY());
      mark.lineTo(c.getX() + 10.5f, c.getBottom() - 7);
      mark.lineTo(c.getRight() - 6, c.getY() + 7);
    } else {
      mark.startNewSubPath(c.getX() + 7, c.getY() + 7);
      mark.lineTo(c.getRight() - 7, c.getBottom() - 7);
      mark.startNewSubPath(c.getRight() - 7, c.getY() + 7);
      mark.lineTo(c.getX() + 7, c.getBottom() - 7);
    }
    g.strokePath(mark, juce::PathStrokeType(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
  };
}

// "NEW" on an accent pill, centred in its picture.
auto newBadge() {
  return [](Graphics& g, juce::Rectangle<float> r, int, int) {
    const auto pill = r.withSizeKeepingCentre(r.getWidth() - 8.0f, 24.0f);
    g.setColour(kAccent);
    g.fillRoundedRectangle(pill, 12.0f);
    g.setColour(kPageInk);
    g.setFont(font(13.0f, true));
    g.drawText("NEW", pill, juce::Justification::centred, false);
  };
}

// An underlined link text for the light box.
auto linkText(std::string words) {
  return [words](Graphics& g, juce::Rectangle<float> r, int, int) {
    g.setColour(kAccentDark);
    g.setFont(font(11.0f));
    g.drawText(words, r, juce::Justification::centredLeft, false);
    const float w = std::min(r.getWidth(), font(11.0f).getStringWidthFloat(words));
    g.fillRect(r.getX(), r.getBottom() - 4.0f, w, 1.0f);
  };
}

auto holderEdge(bool top) {
  return [top](Graphics& g, juce::Rectangle<float> r, int, int) {
    auto edge = top ? r.removeFromTop(2.0f) : r.removeFromBottom(2.0f);
    g.setColour(kPanelLight);
    g.fillRect(edge);
    g.setColour(kEdge);
    g.fillRect(top ? edge.removeFromTop(1.0f) : edge.removeFromBottom(1.0f));
  };
}

// A scroll bar's track and thumb as cross-sections, the same at every step along the bar.
auto scrollTrack(bool vertical) {
  return [vertical](Graphics& g, juce::Rectangle<float> r, int, int) {
    g.setColour(kPanel);
    g.fillRect(r);
    g.setColour(kEdge);
    if (vertical) g.fillRect(r.getX(), r.getY(), 1.0f, r.getHeight());
    else g.fillRect(r.getX(), r.getY(), r.getWidth(), 1.0f);
  };
}
auto scrollThumb(bool vertical) {
  return [vertical](Graphics& g, juce::Rectangle<float> r, int, int) {
    const auto bar = vertical ? r.reduced(1.0f, 0.0f) : r.reduced(0.0f, 1.0f);
    g.setColour(kDim);
    g.fillRect(bar);
    g.setColour(kDim.brighter(0.4f));
    if (vertical) g.fillRect(bar.getX(), bar.getY(), 1.0f, bar.getHeight());
    else g.fillRect(bar.getX(), bar.getY(), bar.getWidth(), 1.0f);
  };
}

void background(Graphics& g, juce::Rectangle<float> r, int, int) {
  g.setGradientFill(juce::ColourGradient(Colour(0xff24272c), 0, 0, Colour(0xff16181b), 0, r.getHeight(), false));
  g.fillRect(r);
  roundPanel(g, {8.0f, 36.0f, 505.0f, 296.0f}, Colour(0xff1a1c20), kEdge, 4.0f);   // browser
  roundPanel(g, {518.0f, 40.0f, 219.0f, 418.0f}, Colour(0xff1a1c20), kEdge, 6.0f);  // the studio
  roundPanel(g, {8.0f, 336.0f, 505.0f, 116.0f}, kControlsPanel, kEdge, 6.0f);   // controls
  searchField(g, {330.0f, 11.0f, 165.0f, 20.0f});
  plate(g, {144.0f, 347.0f, 200.0f, 22.0f}, true);  // preset name
  plate(g, {30.0f, 383.0f, 120.0f, 45.0f}, true);   // Shape text
  plate(g, {366.0f, 383.0f, 120.0f, 45.0f}, true);  // Blend text
  g.setColour(kDim.brighter(0.35f));
  g.setFont(font(10.0f, true));
  g.drawText("SHAPE", juce::Rectangle<float>(149.0f, 440.0f, 92.0f, 12.0f), juce::Justification::centred, false);
  g.drawText("BLEND", juce::Rectangle<float>(282.0f, 440.0f, 92.0f, 12.0f), juce::Justification::centred, false);
  g.drawText("INPUT", juce::Rectangle<float>(78.0f, 371.0f, 52.0f, 12.0f), juce::Justification::centred, false);
  g.drawText("OUTPUT", juce::Rectangle<float>(392.0f, 371.0f, 52.0f, 12.0f), juce::Justification::centred, false);
}

std::vector<Picture> pictures() {
  std::vector<Picture> list = {
      {"Background.png", 740, 460, 1, background},
      {"TabPresets.png", 62, 20, 2, button("Presets")},
      {"TabFavorites.png", 72, 20, 2, button("Favorites")},
      {"ShowFiltersButton.png", 20, 20, 2, arrow(false)},
      {"HideFiltersButton.png", 20, 20, 2, arrow(true)},
      {"TotalFilterCountHoverButton.png", 20, 20, 3, countBadge(kPlate)},
      {"PrevPresetButton.png", 12, 12, 2, arrow(true)},
      {"NextPresetButton.png", 12, 12, 2, arrow(false)},
      {"PrevPresetButtonDisabled.png", 6, 10, 1, arrow(true)},
      {"NextPresetButtonDisabled.png", 6, 10, 1, arrow(false)},
      {"SearchFieldInactive.png", 165, 20, 1, [](Graphics& g, juce::Rectangle<float> r, int, int) {
         searchField(g, r);
         g.setColour(kFieldInk);
         g.setFont(font(11.0f));
         g.drawText("Search", r.reduced(6.0f, 0.0f), juce::Justification::centredLeft, false);
       }},
      {"ClearSearchButton.png", 10, 20, 2, button("x", false)},
      {"LevelMeterStereo.png", 60, 18, 21, meter(4.0f)},
      {"LevelMeterMono.png", 60, 23, 21, meter(9.0f)},
      {"LevelMeterMonoBg.png", 52, 8, 1, [](Graphics& g, juce::Rectangle<float> r, int, int) {
         g.setColour(Colour(0xff0e0f11));
         g.fillRect(r);
       }},
      {"LevelMeterGlass.png", 55, 12, 1, [](Graphics& g, juce::Rectangle<float> r, int, int) {
         g.setColour(juce::Colours::white.withAlpha(0.06f));
         g.fillRect(r.removeFromTop(r.getHeight() / 2));
       }},
      {"LevelClipIndicatorStereo.png", 6, 5, 2, clipLamp},
      {"LevelClipIndicatorMono.png", 6, 10, 2, clipLamp},
      {"Shape1TextDisabledBg.png", 120, 45, 1, [](Graphics& g, juce::Rectangle<float> r, int, int) { plate(g, r, false); }},
      {"Shape2TextDisabledBg.png", 120, 45, 1, [](Graphics& g, juce::Rectangle<float> r, int, int) { plate(g, r, false); }},
      {"ShapeKnob.png", 92, 92, 65, knob(false)},
      {"ShapeKnobDisabled.png", 92, 92, 1, knob(true)},
      {"LevelKnob.png", 26, 26, 49, knob(false)},
      {"LevelKnobDisabled.png", 26, 26, 1, knob(true)},
      {"LockButton.png", 26, 18, 2, lockButton},
      {"MenuButton.png", 20, 20, 1, button("=")},
      {"MenuButtonClick.png", 20, 20, 1, button("=", true)},
      {"AddFavoriteButton.png", 50, 28, 2, button("+ Fav")},
      {"AddFavoriteButtonAddAnim.png", 50, 28, 12, button("+")},
      {"EditFavoriteButton.png", 40, 24, 2, button("Edit")},
      {"EditFavoriteButtonAddAnim.png", 40, 24, 12, button("+")},
      {"AddFavAnim.png", 40, 20, 12, effectIcon("Added")},
      {"Tuner-Btn.png", 40, 18, 2, button("Tuner")},
      // The list holders draw these over their list's edges: only the 2 pixels outside the
      // list (it is inset by 2) are painted, so no row or header is covered.
      {"BrowserTop.png", 501, 6, 1, holderEdge(true)},
      {"BrowserBottom.png", 501, 6, 1, holderEdge(false)},
      {"BrowserResizer.png", 501, 5, 1, panel(kEdge)},
      // The lists' bars tile their pictures without caps: each is uniform along its length,
      // so the tiles join into one track and one thumb.
      {"VertScrollbarBg.png", 8, 32, 1, scrollTrack(true)},
      {"VertScrollbar.png", 6, 32, 1, scrollThumb(true)},
      {"HorizScrollbarBg.png", 32, 8, 1, scrollTrack(false)},
      {"HorizScrollbar.png", 32, 6, 1, scrollThumb(false)},
      {"InfoScrollbar.png", 6, 24, 1, panel(kDim)},
      {"FilterCountBg.png", 28, 14, 1, countBadge(kPlate)},
      {"FilterCountPressed.png", 28, 14, 1, countBadge(kAccent)},
      {"FilterCountHover.png", 28, 14, 1, countBadge(kPlate.brighter(0.2f))},
      {"SortArrowUp.png", 7, 4, 1, arrow(true)},
      {"SortArrowDown.png", 7, 4, 1, arrow(false)},
      {"Tuner-BG.png", 740, 400, 1, [](Graphics& g, juce::Rectangle<float> r, int f, int n) {
         // A dark box (light digits and needle) with a light field for the reference edit.
         g.setColour(juce::Colours::black.withAlpha(0.45f));
         g.fillRect(r);
         panel(kPanel, "Tuner")(g, juce::Rectangle<float>(110.0f, 4.0f, 620.0f, 392.0f).translated(r.getX(), r.getY()), f, n);
         roundPanel(g, juce::Rectangle<float>(142.0f, 64.0f, 78.0f, 26.0f).translated(r.getX(), r.getY()), kPageLight, kEdge);
       }},
      {"Tuner-Meter.png", 280, 150, 41, tunerNeedle()},
      {"Tuner-Notes.png", 80, 65, 13, noteNames()},
      {"Tuner-Cents.png", 60, 20, 1, text("cents", kDim)},
      {"Tuner-Hz.png", 24, 20, 1, text("Hz", kDim)},
      {"Tuner-0-9.png", 28, 42, 10, digits("0123456789", juce::Justification::centredLeft)},
      {"Tuner-1-5.png", 28, 42, 5, digits("12345", juce::Justification::centredRight)},
      {"Tuner-Minus.png", 16, 6, 1, sign(false)},
      {"Tuner-Plus.png", 16, 16, 1, sign(true)},
      {"Tuner-OK.png", 60, 24, 2, button("OK")},
      {"Tuner-Reset-Btn.png", 60, 24, 2, button("440")},
      {"Tuner-Close.png", 16, 16, 2, button("x", false)},
      {"DialogBg.png", 740, 460, 1, pageBox({180.0f, 90.0f, 420.0f, 290.0f})},
      {"DialogAbout.png", 740, 460, 1, aboutPage()},
      // The update page's layout runs from x 180 to 598 and y 124 to 341 of the window.
      {"DialogVersionCheck.png", 740, 460, 1, pageBox({180.0f, 116.0f, 420.0f, 240.0f}, "Check for Updates")},
      // The alert's title in the pages' title face.
      {"DialogTitleAlertGray.png", 400, 24, 1, [](Graphics& g, juce::Rectangle<float> r, int, int) {
         g.setColour(kPageInk);
         g.setFont(font(16.0f, true));
         g.drawText("Alert", r, juce::Justification::centred, false);
       }},
      {"OKDlgButton.png", 80, 24, 2, button("OK")},
      {"CloseButton.png", 16, 16, 2, button("x", false)},
      // Status icons beside the status line (centred on it at y 241 or 230); the
      // pictures under it fit the box, the links being one picture each (no pressed state).
      {"you_have_the_latest_version.png", 32, 34, 1, statusIcon(Status::UpToDate)},
      {"new_version_available.png", 72, 40, 1, newBadge()},
      {"no_connection.png", 32, 32, 1, statusIcon(Status::NoConnection)},
      {"connecting.png", 32, 42, 1, statusIcon(Status::Connecting)},
      {"check_web_page_for_updates.png", 220, 20, 1, linkText("Check our web page for updates")},
      {"go_to_download_page.png", 126, 24, 1, button("Download page")},
      {"updates_info_field.png", 380, 86, 1, [](Graphics& g, juce::Rectangle<float> r, int, int) {
         roundPanel(g, r, juce::Colours::white.withAlpha(0.6f), kEdge, 3.0f);
       }},
  };
  for (auto& [name, device] : studioDevices())
    list.push_back({name + ".png", device.first.x, device.first.y, 2, studioImage(device.second)});
  return list;
}


// ---- the standalone program's channel strip (406 x 351), in the same look.

const Colour kDisplayOn(0xffe7b45a), kDisplayOnDeep(0xffc98f34), kDisplayOff(0xffa39b8c), kDisplayOffDeep(0xff857d70);

// The strip's panel: chain on the left, tempo bar on top, master section on the right;
// dark windows where the time signature and the tempo are written, the light box of
// the master value and the meter's backdrop.
void stripBackground(Graphics& g, juce::Rectangle<float> r, int, int) {
  g.setGradientFill(juce::ColourGradient(Colour(0xff24272c), 0, 0, Colour(0xff16181b), 0, r.getHeight(), false));
  g.fillRect(r);
  g.setColour(kText);
  g.setFont(font(15.0f, true));
  g.drawText("VELMOR", juce::Rectangle<float>(12.0f, 10.0f, 120.0f, 20.0f), juce::Justification::centredLeft, false);
  g.setColour(kDim);
  g.setFont(font(9.0f, true));
  g.drawText("CHANNEL STRIP", juce::Rectangle<float>(12.0f, 30.0f, 120.0f, 12.0f), juce::Justification::centredLeft, false);
  roundPanel(g, {140.0f, 18.0f, 258.0f, 50.0f}, Colour(0xff202328), kEdge, 6.0f);   // tempo bar
  roundPanel(g, {6.0f, 88.0f, 302.0f, 258.0f}, Colour(0xff1a1c20), kEdge, 6.0f);    // effect chain
  roundPanel(g, {314.0f, 100.0f, 86.0f, 244.0f}, Colour(0xff202328), kEdge, 6.0f);  // master
  for (auto box : {juce::Rectangle<float>(213.0f, 33.0f, 37.0f, 20.0f), juce::Rectangle<float>(268.0f, 33.0f, 37.0f, 20.0f)})
    roundPanel(g, box, Colour(0xff0e0f11), kEdge, 3.0f);
  g.setColour(kDim);
  g.setFont(font(8.0f, true));
  g.drawText("SIGN", juce::Rectangle<float>(213.0f, 22.0f, 37.0f, 10.0f), juce::Justification::centred, false);
  g.drawText("BPM", juce::Rectangle<float>(268.0f, 22.0f, 37.0f, 10.0f), juce::Justification::centred, false);
  g.drawText("CLICK", juce::Rectangle<float>(355.0f, 58.0f, 40.0f, 10.0f), juce::Justification::centred, false);
  g.drawText("MASTER", juce::Rectangle<float>(314.0f, 104.0f, 86.0f, 12.0f), juce::Justification::centred, false);
  g.drawText("dB", juce::Rectangle<float>(322.0f, 320.0f, 34.0f, 10.0f), juce::Justification::centred, false);
  // Fader track and scale.
  g.setColour(Colour(0xff0e0f11));
  g.fillRoundedRectangle(351.0f, 126.0f, 6.0f, 136.0f, 3.0f);
  g.setColour(kEdge);
  for (int i = 0; i <= 8; ++i) {
    const float y = 144.0f + 100.0f * static_cast<float>(i) / 8.0f;
    g.drawLine(330.0f, y, 338.0f, y, 1.0f);
  }
  roundPanel(g, {363.0f, 132.0f, 24.0f, 114.0f}, Colour(0xff0e0f11), kEdge, 2.0f);  // meters
  roundPanel(g, {322.0f, 303.0f, 34.0f, 15.0f}, kAccent, kAccentDark, 2.0f);         // master value
  g.setColour(kDim);
  g.setFont(font(9.0f, true));
  g.drawText("EFFECTS", juce::Rectangle<float>(12.0f, 72.0f, 120.0f, 12.0f), juce::Justification::centredLeft, false);
}

// A slot display: the amber plate of an active effect (grey when bypassed), a grip at
// the left, a name window in the middle; the plate is 247 x 43 with a shadow below.
enum class SlotLook { Normal, Hover, HoverDisplay, Clicked, Drag };
auto slotDisplay(bool on, SlotLook look) {
  return [on, look](Graphics& g, juce::Rectangle<float> r, int, int) {
    const auto plate = juce::Rectangle<float>(r.getX(), r.getY(), 247.0f, 43.0f);
    g.setColour(juce::Colours::black.withAlpha(look == SlotLook::Drag ? 0.45f : 0.3f));
    g.fillRoundedRectangle(plate.translated(look == SlotLook::Drag ? 4.0f : 2.0f, look == SlotLook::Drag ? 4.0f : 2.0f), 5.0f);
    Colour top = on ? kDisplayOn : kDisplayOff, bottom = on ? kDisplayOnDeep : kDisplayOffDeep;
    if (look == SlotLook::Clicked) {
      top = top.darker(0.25f);
      bottom = bottom.darker(0.25f);
    } else if (look == SlotLook::Drag) {
      top = top.brighter(0.15f);
      bottom = bottom.brighter(0.1f);
    }
    g.setGradientFill(juce::ColourGradient(top, 0, plate.getY(), bottom, 0, plate.getBottom(), false));
    g.fillRoundedRectangle(plate, 5.0f);
    g.setColour(on ? kAccentDark : kEdge);
    g.drawRoundedRectangle(plate.reduced(0.5f), 5.0f, 1.0f);
    // Grip: three ridges, lit while the pointer is on them.
    g.setColour(look == SlotLook::Hover ? Colour(0xfffff0d0) : bottom.darker(0.4f));
    for (int i = 0; i < 3; ++i) g.fillRect(plate.getX() + 6.0f + 4.0f * static_cast<float>(i), plate.getY() + 11.0f, 2.0f, 21.0f);
    // Name window.
    const auto name = juce::Rectangle<float>(plate.getX() + 24.0f, plate.getY() + 6.0f, 187.0f, 31.0f);
    g.setColour(look == SlotLook::HoverDisplay ? juce::Colours::white.withAlpha(0.35f) : juce::Colours::white.withAlpha(0.16f));
    g.fillRoundedRectangle(name, 4.0f);
    g.setColour(bottom.darker(0.3f));
    g.drawRoundedRectangle(name.reduced(0.5f), 4.0f, 1.0f);
  };
}

// The slot's switch (four images: off, off hovered, on, on hovered): a round power key.
void slotSwitch(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  const bool on = frame >= 2, hover = frame % 2 == 1;
  const auto c = juce::Rectangle<float>(26.0f, 26.0f).withCentre({r.getX() + 19.0f, r.getCentreY() + 1.0f});
  g.setColour(hover ? kEdge.brighter(0.3f) : kPanelLight);
  g.fillEllipse(c);
  g.setColour(on ? kGreen : kEdge);
  g.drawEllipse(c.reduced(1.0f), 2.0f);
  juce::Path power;
  power.addCentredArc(c.getCentreX(), c.getCentreY(), 6.0f, 6.0f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
  g.setColour(on ? kGreen : kDim);
  g.strokePath(power, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
  g.drawLine(c.getCentreX(), c.getCentreY() - 8.0f, c.getCentreX(), c.getCentreY() - 1.0f, 2.0f);
}

void addEffectButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  const auto plate = juce::Rectangle<float>(r.getX() + 1.0f, r.getY() + 1.0f, 245.0f, 41.0f);
  g.setColour(frame == 1 ? kAccentDark.withAlpha(0.6f) : Colour(0xff202328));
  g.fillRoundedRectangle(plate, 5.0f);
  juce::Path outline;
  outline.addRoundedRectangle(plate.reduced(0.5f), 5.0f);
  juce::Path dashed;
  const float dashes[] = {4.0f, 3.0f};
  juce::PathStrokeType(1.0f).createDashedStroke(dashed, outline, dashes, 2);
  g.setColour(frame == 1 ? kAccent : kDim);
  g.fillPath(dashed);
  g.setFont(font(12.0f, true));
  g.drawText("+  Add Effect", plate, juce::Justification::centred, false);
}

void binButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  const Colour ink = frame == 1 ? kRed : kDim;
  const auto c = r.reduced(7.0f, 5.0f);
  g.setColour(ink);
  g.fillRect(c.getX(), c.getY() + 2.0f, c.getWidth(), 2.0f);                 // lid
  g.fillRect(c.getCentreX() - 3.0f, c.getY(), 6.0f, 2.0f);                    // handle
  g.drawRect(c.getX() + 1.5f, c.getY() + 5.0f, c.getWidth() - 3.0f, c.getHeight() - 5.0f, 1.5f);
  for (int i = 1; i <= 2; ++i) {
    const float x = c.getX() + 1.5f + (c.getWidth() - 3.0f) * static_cast<float>(i) / 3.0f;
    g.drawLine(x, c.getY() + 8.0f, x, c.getBottom() - 3.0f, 1.0f);
  }
}

void metronomeButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  roundPanel(g, r.reduced(2.0f), frame == 1 ? kAccentDark : kPanelLight, frame == 1 ? kAccent : kEdge, 4.0f);
  juce::Path body;
  const float cx = r.getCentreX(), top = r.getY() + 7.0f, bottom = r.getBottom() - 7.0f;
  body.addTriangle(cx - 9.0f, bottom, cx + 9.0f, bottom, cx, top);
  g.setColour(frame == 1 ? kText : kDim);
  g.strokePath(body, juce::PathStrokeType(1.5f));
  g.drawLine(cx, bottom - 3.0f, cx + 8.0f, top + 3.0f, 1.5f);
}

void muteButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  roundPanel(g, r.reduced(2.0f), frame == 1 ? Colour(0xff5a1c1c) : kPanelLight, frame == 1 ? kRed : kEdge, 3.0f);
  g.setColour(frame == 1 ? kText : kDim);
  g.setFont(font(12.0f, true));
  g.drawText("M", r, juce::Justification::centred, false);
}

void tapButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  roundPanel(g, r.reduced(3.0f), frame == 1 ? kAccentDark : kPanelLight, frame == 1 ? kAccent : kEdge, 4.0f);
  g.setColour(frame == 1 ? kText : kDim);
  g.setFont(font(11.0f, true));
  g.drawText("TAP", r, juce::Justification::centred, false);
}

// The outline over a display window: none, hovered, pressed (on), on and hovered.
void displayHover(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  if (frame == 0) return;
  g.setColour(frame == 1 ? kDim : frame == 2 ? kAccentDark : kAccent);
  g.drawRoundedRectangle(r.reduced(0.5f), 3.0f, 1.0f);
}

// The tempo slider pops up under the displays: its upper part is left clear.
void tempoSlider(Graphics& g, juce::Rectangle<float> r, int, int) {
  const auto panelArea = juce::Rectangle<float>(r.getX(), r.getY() + 36.0f, r.getWidth(), 32.0f);
  roundPanel(g, panelArea, Colour(0xf0202328), kAccentDark, 5.0f);
  g.setColour(Colour(0xff0e0f11));
  g.fillRoundedRectangle(r.getX() + 8.0f, r.getY() + 45.0f, 179.0f, 4.0f, 2.0f);
  g.setColour(kDim);
  g.setFont(font(8.0f));
  g.drawText("1", juce::Rectangle<float>(r.getX() + 6.0f, r.getY() + 56.0f, 20.0f, 10.0f), juce::Justification::centredLeft, false);
  g.drawText("320", juce::Rectangle<float>(r.getX() + 165.0f, r.getY() + 56.0f, 30.0f, 10.0f), juce::Justification::centredRight, false);
}

void tempoKnob(Graphics& g, juce::Rectangle<float> r, int, int) {
  g.setColour(kAccent);
  g.fillRoundedRectangle(r.reduced(1.0f), 3.0f);
  g.setColour(kAccentDark);
  g.drawLine(r.getCentreX(), r.getY() + 3.0f, r.getCentreX(), r.getBottom() - 3.0f, 1.0f);
}

void faderCap(Graphics& g, juce::Rectangle<float> r, int, int) {
  const auto cap = r.reduced(1.0f, 2.0f);
  g.setGradientFill(juce::ColourGradient(Colour(0xff5a5f68), 0, cap.getY(), Colour(0xff2a2d33), 0, cap.getBottom(), false));
  g.fillRoundedRectangle(cap, 3.0f);
  g.setColour(kEdge.brighter(0.2f));
  g.drawRoundedRectangle(cap.reduced(0.5f), 3.0f, 1.0f);
  g.setColour(kAccent);
  g.fillRect(cap.getX() + 3.0f, cap.getCentreY() - 1.0f, cap.getWidth() - 6.0f, 2.0f);
}

// One meter image of 100 rows: the bar stands in the left 8 columns (the right meter's
// view overlaps the left one's right part) and in rows 10..99, so the 10 rows the view
// shows beyond the image, the next image's first rows, stay clear.
void stripMeter(Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
  const int segments = 30;
  const int lit = frames > 1 ? (frame * segments + (frames - 1) / 2) / (frames - 1) : 0;
  for (int s = 0; s < segments; ++s) {
    const float y = r.getBottom() - 3.0f * static_cast<float>(s + 1);
    const Colour on = s >= segments - 3 ? kRed : s >= segments - 9 ? kAccent : kGreen;
    g.setColour(s < lit ? on : on.withAlpha(0.14f));
    g.fillRect(r.getX() + 1.0f, y, 7.0f, 2.0f);
  }
}

std::vector<Picture> stripPictures() {
  std::vector<Picture> list = {
      {"CS-BG.png", 406, 351, 1, stripBackground},
      {"CS-Btn-OnOff.png", 38, 40, 4, slotSwitch},
      {"CS-Btn-Add-Effect.png", 247, 43, 2, addEffectButton},
      {"CS-Btn-Bin.png", 28, 28, 2, binButton},
      {"CS-Btn-Metronome.png", 39, 36, 2, metronomeButton},
      {"CS-Btn-Mute-OnOff.png", 27, 26, 2, muteButton},
      {"CS-Tempo-Click.png", 51, 39, 2, tapButton},
      {"CS-Sign-Tempo-Hover.png", 37, 20, 4, displayHover},
      {"CS-Tempo-Slider.png", 199, 68, 1, tempoSlider},
      {"CS-Tempo-Knob.png", 16, 15, 1, tempoKnob},
      {"CS-Click-Knob.png", 32, 32, 80, knob(false)},
      {"CS-Slider.png", 28, 44, 1, faderCap},
      {"CS-Level-Stereo.png", 16, 100, 110, stripMeter},
  };
  const std::pair<const char*, SlotLook> looks[] = {{"Normal", SlotLook::Normal},
                                                    {"Hover", SlotLook::Hover},
                                                    {"HoverDisplay", SlotLook::HoverDisplay},
                                                    {"Clicked", SlotLook::Clicked},
                                                    {"Drag", SlotLook::Drag}};
  for (bool on : {true, false})
    for (const auto& [name, look] : looks)
      list.push_back({std::string("CS-Display-") + (on ? "On-" : "Off-") + name + ".png", 251, 47, 1, slotDisplay(on, look)});
  return list;
}

// The factory pack's picture, for the pack area of the window (78 by 71 pixels): the
// pack's name over a mixer's level curve.
void factoryPackPicture(Graphics& g, juce::Rectangle<float> r, int, int) {
  roundPanel(g, r, kPanelLight, kAccentDark, 5.0f);
  juce::Path curve;
  const juce::Rectangle<float> wave = r.reduced(8.0f, 0.0f).withTrimmedTop(38.0f).withTrimmedBottom(9.0f);
  for (int i = 0; i <= 60; ++i) {
    const float t = static_cast<float>(i) / 60.0f;
    const float v = std::sin(t * 6.2832f * 2.5f) * std::exp(-2.2f * t) * (0.6f + 0.4f * std::sin(t * 40.0f));
    const juce::Point<float> at(wave.getX() + t * wave.getWidth(), wave.getCentreY() - v * wave.getHeight() * 0.5f);
    if (i == 0)
      curve.startNewSubPath(at);
    else
      curve.lineTo(at);
  }
  g.setColour(kAccent);
  g.strokePath(curve, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
  g.setColour(kText);
  g.setFont(font(17.0f, true));
  g.drawText("CORE", r.withHeight(24.0f).translated(0.0f, 5.0f), juce::Justification::centred, false);
  g.setColour(kDim);
  g.setFont(font(10.0f));
  g.drawText("MIXES", r.withHeight(12.0f).translated(0.0f, 26.0f), juce::Justification::centred, false);
}

std::vector<Picture> packPictures() { return {{"image2.png", 78, 71, 1, factoryPackPicture}}; }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  const bool strip = mode == "--strip", pack = mode == "--pack";
  if (argc != 2 && !strip && !pack) {
    std::fprintf(stderr, "usage: velmor_gen_skin [--strip | --pack] OUTPUT_FOLDER\n");
    return 2;
  }
  const juce::File folder(juce::String::fromUTF8(argv[argc - 1]));
  folder.createDirectory();
  for (const Picture& p : strip ? stripPictures() : pack ? packPictures() : pictures()) {
    juce::Image image(juce::Image::ARGB, p.width, p.frameHeight * p.frames, true, juce::SoftwareImageType());
    {
      Graphics g(image);
      for (int f = 0; f < p.frames; ++f) {
        juce::Graphics::ScopedSaveState keep(g);
        const juce::Rectangle<float> r(0.0f, static_cast<float>(f * p.frameHeight), static_cast<float>(p.width),
                                       static_cast<float>(p.frameHeight));
        g.reduceClipRegion(r.toNearestInt());
        p.draw(g, r, f, p.frames);
      }
    }
    const juce::File file = folder.getChildFile(juce::String::fromUTF8(p.name.c_str()));
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out)) {
      std::fprintf(stderr, "velmor_gen_skin: cannot write %s\n", p.name.c_str());
      return 1;
    }
  }
  return 0;
}
