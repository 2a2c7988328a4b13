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
    kPageLight(0xffe6dfd2), kPageInk(0xff303030);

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
    g.setColour(on ? kText : hover ? kText : kDim);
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

// A knob film strip: the pointer sweeps 270 degrees over the frames.
auto knob(bool disabled) {
  return [disabled](Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
    const auto c = r.reduced(r.getWidth() * 0.12f);
    const float t = frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 0.0f;
    const float start = juce::MathConstants<float>::pi * 1.25f, range = juce::MathConstants<float>::pi * 1.5f;
    juce::Path track, value;
    track.addCentredArc(c.getCentreX(), c.getCentreY(), c.getWidth() / 2, c.getHeight() / 2, 0, -start + juce::MathConstants<float>::twoPi, -start + juce::MathConstants<float>::twoPi + range, true);
    const float thick = std::max(2.0f, r.getWidth() * 0.06f);
    g.setColour(kEdge);
    g.strokePath(track, juce::PathStrokeType(thick));
    if (!disabled && t > 0.0f) {
      value.addCentredArc(c.getCentreX(), c.getCentreY(), c.getWidth() / 2, c.getHeight() / 2, 0, -start + juce::MathConstants<float>::twoPi, -start + juce::MathConstants<float>::twoPi + range * t, true);
      g.setColour(kAccent);
      g.strokePath(value, juce::PathStrokeType(thick));
    }
    const auto cap = c.reduced(c.getWidth() * 0.16f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff4a4f58), cap.getX(), cap.getY(), Colour(0xff23262b), cap.getRight(), cap.getBottom(), false));
    g.fillEllipse(cap);
    g.setColour(kEdge);
    g.drawEllipse(cap, 1.0f);
    const float angle = -juce::MathConstants<float>::pi * 0.75f + juce::MathConstants<float>::pi * 1.5f * t;
    const float len = cap.getWidth() * 0.42f;
    g.setColour(disabled ? kDim : kText);
    g.drawLine(cap.getCentreX(), cap.getCentreY(), cap.getCentreX() + std::sin(angle) * len,
               cap.getCentreY() - std::cos(angle) * len, std::max(1.5f, r.getWidth() * 0.04f));
  };
}

// A level meter film strip: frame k lights k segments (green, then amber, red last).
auto meter(int bars) {
  return [bars](Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
    const int segments = 20;
    const float segW = r.getWidth() / static_cast<float>(segments);
    const int lit = frames > 1 ? frame * segments / (frames - 1) : 0;
    const float barH = (r.getHeight() - 2.0f) / static_cast<float>(bars);
    for (int b = 0; b < bars; ++b) {
      for (int s = 0; s < segments; ++s) {
        const Colour on = s >= segments - 2 ? kRed : s >= segments - 6 ? kAccent : kGreen;
        g.setColour(s < lit ? on : on.withAlpha(0.12f));
        g.fillRect(r.getX() + s * segW + 0.5f, r.getY() + 1.0f + b * barH + 0.5f, segW - 1.0f, barH - 1.0f);
      }
    }
  };
}

auto digits(std::string glyphs) {
  return [glyphs](Graphics& g, juce::Rectangle<float> r, int frame, int) {
    g.setColour(kText);
    g.setFont(font(r.getHeight() * 0.8f, true));
    g.drawText(std::string(1, glyphs[static_cast<size_t>(frame) % glyphs.size()]), r, juce::Justification::centred, false);
  };
}

auto tunerNeedle() {
  return [](Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
    const float t = static_cast<float>(frame) / static_cast<float>(frames - 1);  // -50..50 cents
    for (int i = 0; i <= 10; ++i) {
      const float x = r.getX() + 10.0f + (r.getWidth() - 20.0f) * static_cast<float>(i) / 10.0f;
      g.setColour(i == 5 ? kGreen : kDim);
      g.drawLine(x, r.getBottom() - 20.0f, x, r.getBottom() - (i == 5 ? 40.0f : 30.0f), 1.0f);
    }
    const float x = r.getX() + 10.0f + (r.getWidth() - 20.0f) * t;
    g.setColour(std::abs(t - 0.5f) < 0.03f ? kGreen : kAccent);
    g.drawLine(x, r.getY() + 10.0f, x, r.getBottom() - 10.0f, 3.0f);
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

void background(Graphics& g, juce::Rectangle<float> r, int, int) {
  g.setGradientFill(juce::ColourGradient(Colour(0xff24272c), 0, 0, Colour(0xff16181b), 0, r.getHeight(), false));
  g.fillRect(r);
  roundPanel(g, {8.0f, 36.0f, 505.0f, 296.0f}, Colour(0xff1a1c20), kEdge, 4.0f);   // browser
  roundPanel(g, {518.0f, 40.0f, 214.0f, 410.0f}, Colour(0xff1a1c20), kEdge, 6.0f);  // effect rack
  roundPanel(g, {8.0f, 336.0f, 505.0f, 116.0f}, Colour(0xff202328), kEdge, 6.0f);   // controls
  g.setColour(kDim);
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
      {"TotalFilterCountHoverButton.png", 20, 20, 3, button("")},
      {"PrevPresetButton.png", 12, 12, 2, arrow(true)},
      {"NextPresetButton.png", 12, 12, 2, arrow(false)},
      {"PrevPresetButtonDisabled.png", 6, 10, 1, arrow(true)},
      {"NextPresetButtonDisabled.png", 6, 10, 1, arrow(false)},
      {"SearchFieldInactive.png", 165, 20, 1, text("Search", kDim)},
      {"ClearSearchButton.png", 10, 20, 2, button("x", false)},
      {"LevelMeterStereo.png", 60, 18, 21, meter(2)},
      {"LevelMeterMono.png", 60, 23, 21, meter(1)},
      {"LevelMeterMonoBg.png", 56, 14, 1, panel(kPanel)},
      {"LevelMeterGlass.png", 58, 18, 1, [](Graphics& g, juce::Rectangle<float> r, int, int) {
         g.setColour(juce::Colours::white.withAlpha(0.06f));
         g.fillRect(r.removeFromTop(r.getHeight() / 2));
       }},
      {"LevelClipIndicatorStereo.png", 6, 5, 2, button("")},
      {"LevelClipIndicatorMono.png", 6, 10, 2, button("")},
      {"Shape1TextDisabledBg.png", 120, 45, 1, panel(kPanel)},
      {"Shape2TextDisabledBg.png", 120, 45, 1, panel(kPanel)},
      {"ShapeKnob.png", 92, 92, 65, knob(false)},
      {"ShapeKnobDisabled.png", 92, 92, 1, knob(true)},
      {"LevelKnob.png", 26, 26, 49, knob(false)},
      {"LevelKnobDisabled.png", 26, 26, 1, knob(true)},
      {"LockButton.png", 30, 24, 2, button("L")},
      {"MenuButton.png", 20, 20, 1, button("=")},
      {"MenuButtonClick.png", 20, 20, 1, button("=", true)},
      {"AddFavoriteButton.png", 50, 28, 2, button("+ Fav")},
      {"AddFavoriteButtonAddAnim.png", 50, 28, 12, button("+")},
      {"EditFavoriteButton.png", 40, 24, 2, button("Edit")},
      {"EditFavoriteButtonAddAnim.png", 40, 24, 12, button("+")},
      {"AddFavAnim.png", 40, 20, 12, effectIcon("Added")},
      {"Tuner-Btn.png", 40, 18, 2, button("Tuner")},
      {"BrowserTop.png", 501, 6, 1, panel(kPanelLight)},
      {"BrowserBottom.png", 501, 6, 1, panel(kPanelLight)},
      {"BrowserResizer.png", 501, 5, 1, panel(kEdge)},
      {"VertScrollbarBg.png", 8, 32, 1, panel(kPanel)},
      {"VertScrollbar.png", 6, 32, 1, panel(kDim)},
      {"HorizScrollbarBg.png", 32, 8, 1, panel(kPanel)},
      {"HorizScrollbar.png", 32, 6, 1, panel(kDim)},
      {"InfoScrollbar.png", 6, 24, 1, panel(kDim)},
      {"FilterCountBg.png", 28, 14, 1, panel(kPanelLight)},
      {"FilterCountPressed.png", 28, 14, 1, panel(kAccentDark)},
      {"FilterCountHover.png", 28, 14, 1, panel(kEdge)},
      {"SortArrowUp.png", 7, 4, 1, arrow(true)},
      {"SortArrowDown.png", 7, 4, 1, arrow(false)},
      {"Tuner-BG.png", 740, 400, 1, [](Graphics& g, juce::Rectangle<float> r, int f, int n) {
         // A dark box (light digits and needle) with a light field for the reference edit.
         g.setColour(juce::Colours::black.withAlpha(0.45f));
         g.fillRect(r);
         panel(kPanel, "Tuner")(g, juce::Rectangle<float>(110.0f, 4.0f, 620.0f, 392.0f).translated(r.getX(), r.getY()), f, n);
         roundPanel(g, juce::Rectangle<float>(142.0f, 64.0f, 78.0f, 26.0f).translated(r.getX(), r.getY()), kPageLight, kEdge);
       }},
      {"Tuner-Meter.png", 300, 150, 41, tunerNeedle()},
      {"Tuner-Notes.png", 80, 65, 13, noteNames()},
      {"Tuner-Cents.png", 60, 20, 1, text("cents", kDim)},
      {"Tuner-Hz.png", 24, 20, 1, text("Hz", kDim)},
      {"Tuner-0-9.png", 28, 42, 10, digits("0123456789")},
      {"Tuner-1-5.png", 28, 42, 5, digits("12345")},
      {"Tuner-Minus.png", 16, 6, 1, panel(kText)},
      {"Tuner-OK.png", 60, 24, 2, button("OK")},
      {"Tuner-Reset-Btn.png", 60, 24, 2, button("440")},
      {"Tuner-Close.png", 16, 16, 2, button("x", false)},
      {"DialogBg.png", 740, 460, 1, pageBox({180.0f, 90.0f, 420.0f, 290.0f})},
      {"DialogAbout.png", 740, 460, 1, aboutPage()},
      // The update page's layout runs from x 180 to 598 and y 124 to 341 of the window.
      {"DialogVersionCheck.png", 740, 460, 1, pageBox({180.0f, 116.0f, 420.0f, 240.0f}, "Check for Updates")},
      {"DialogTitleAlertGray.png", 400, 24, 1, text("Alert", kPageInk)},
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
  // The effect images, in the editor's category-group order.
  const char* effects[][2] = {{"reverb", "Reverb"},       {"eq", "EQ"},         {"castrell", "Castrell"},
                              {"delay", "Delay"},         {"gate", "Gate"},     {"transient", "Transient"},
                              {"exciter", "Exciter"},     {"stereo_enhancer", "Stereo"},
                              {"compressor", "Comp"},     {"de-esser", "De-ess"}, {"tape", "Tape"},
                              {"rotary_speaker", "Rotary"}, {"amplifier", "Amp"}, {"cabinet", "Cab"},
                              {"wah", "Wah"},             {"phaser", "Phaser"}, {"distortion", "Dist"},
                              {"octaver", "Oct"},         {"chorus", "Chorus"}, {"flanger", "Flanger"},
                              {"tremolo", "Trem"},        {"vibrato", "Vib"},   {"sampler", "Sampler"}};
  for (const auto& e : effects) list.push_back({std::string(e[0]) + ".png", 44, 28, 2, effectIcon(e[1])});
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
