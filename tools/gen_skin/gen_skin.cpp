// Draws the editor's skin: every picture the window, the tuner and the dialog pages
// use, with the sizes and frame layouts the views expect (film strips of fixed frame
// heights, two- and three-state buttons stacked vertically, the background that sets
// the window size). Output: one PNG per picture in the given folder.
//   velmor_gen_skin OUTPUT_FOLDER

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmor_gen_skin OUTPUT_FOLDER\n");
    return 2;
  }
  const juce::File folder(juce::String::fromUTF8(argv[1]));
  folder.createDirectory();
  for (const Picture& p : pictures()) {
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
