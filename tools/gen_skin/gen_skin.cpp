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

#include "tools/gen_skin/skin_look.h"

using namespace skin;

namespace {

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
