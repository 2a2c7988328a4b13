// The standalone program's channel strip (406 x 351), in the same look as the editor,
// and the factory pack's picture.

#include "tools/gen_skin/skin_look.h"

#include <cmath>

namespace skin {
namespace {

// Paints the strip's controls frame by frame. Most painters take a drawing context, the area of
// one frame, the frame's number and the number of frames, and choose the control's state from the
// frame number; slotDisplay instead fixes its state when the painter is made. stripPictures and
// packPictures then pair the painters with file names, frame sizes and frame counts. These four
// colours are the ends of slotDisplay's plate gradient, the Deep ones at the bottom, from which
// the grip and the name window's outline are also derived.
const Colour kDisplayOn(0xffe7b45a), kDisplayOnDeep(0xffc98f34), kDisplayOff(0xffa39b8c), kDisplayOffDeep(0xff857d70);

// The strip's panel: chain on the left, tempo bar on top, master section on the right;
// dark windows where the time signature and the tempo are written, the light box of
// the master value and the meter's backdrop.
void stripBackground(Graphics& g, juce::Rectangle<float> r, int, int) {
  // Both gradient points have x = 0, so the shade runs straight down. Only this fill follows r:
  // the rest of the background uses fixed coordinates, so r has to start at 0, 0.
  g.setGradientFill(juce::ColourGradient(Colour(0xff24272c), 0, 0, Colour(0xff16181b), 0, r.getHeight(), false));
  g.fillRect(r);
  g.setColour(kText);
  g.setFont(font(15.0f, true));
  g.drawText("VELMOR", juce::Rectangle<float>(12.0f, 10.0f, 120.0f, 20.0f), juce::Justification::centredLeft, false);
  g.setColour(kDim);
  g.setFont(font(9.0f, true));
  g.drawText("CHANNEL STRIP", juce::Rectangle<float>(12.0f, 30.0f, 120.0f, 12.0f), juce::Justification::centredLeft, false);
  // Panels go down before the labels and windows that stand on them, as their opaque fill would
  // cover anything drawn earlier. The chain ends at x = 308 and the master section begins at 314,
  // a gap of 6 pixels.
  roundPanel(g, {140.0f, 18.0f, 258.0f, 50.0f}, Colour(0xff202328), kEdge, 6.0f);   // tempo bar
  roundPanel(g, {6.0f, 88.0f, 302.0f, 258.0f}, Colour(0xff1a1c20), kEdge, 6.0f);    // effect chain
  roundPanel(g, {314.0f, 100.0f, 86.0f, 244.0f}, Colour(0xff202328), kEdge, 6.0f);  // master
  // Each window is 37 x 20, the frame size of CS-Sign-Tempo-Hover.png, so displayHover's outline
  // fits its edge. Change the two together.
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
  // Nine ticks, 12.5 pixels apart, from y = 144 to y = 244. The track spans 126 to 262, so it runs
  // 18 pixels past the first and the last tick.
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
// The look is captured by value, so the returned painter stays valid after this call and ignores
// the frame number: each look becomes a picture of its own instead of a frame.
auto slotDisplay(bool on, SlotLook look) {
  return [on, look](Graphics& g, juce::Rectangle<float> r, int, int) {
    const auto plate = juce::Rectangle<float>(r.getX(), r.getY(), 247.0f, 43.0f);
    g.setColour(juce::Colours::black.withAlpha(look == SlotLook::Drag ? 0.45f : 0.3f));
    // The 251 x 47 picture is 4 pixels larger each way than the plate, just enough for the shadow
    // of the dragged look. A longer offset would be cut off at the edge.
    g.fillRoundedRectangle(plate.translated(look == SlotLook::Drag ? 4.0f : 2.0f, look == SlotLook::Drag ? 4.0f : 2.0f), 5.0f);
    // Clicked and Drag change these two colours before anything uses them, so the grip and the
    // name outline, both taken from bottom, shift with the plate. The two hover looks leave the
    // plate alone and light only the part under the pointer.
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
    // The window covers x = 24 to 211 of the 247 pixel plate, leaving 36 pixels free at its right
    // end.
    g.fillRoundedRectangle(name, 4.0f);
    g.setColour(bottom.darker(0.3f));
    g.drawRoundedRectangle(name.reduced(0.5f), 4.0f, 1.0f);
  };
}

// The slot's switch (four images: off, off hovered, on, on hovered): a round power key.
void slotSwitch(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  const bool on = frame >= 2, hover = frame % 2 == 1;
  // In a 38 x 40 frame the key is centred at 19, 21: the middle across, one pixel below the middle
  // down.
  const auto c = juce::Rectangle<float>(26.0f, 26.0f).withCentre({r.getX() + 19.0f, r.getCentreY() + 1.0f});
  g.setColour(hover ? kEdge.brighter(0.3f) : kPanelLight);
  g.fillEllipse(c);
  g.setColour(on ? kGreen : kEdge);
  g.drawEllipse(c.reduced(1.0f), 2.0f);
  juce::Path power;
  // Angles count clockwise from the top in radians, so the arc leaves a gap of 1.2 radians, about
  // 69 degrees, around twelve o'clock. The upright stroke drawn last passes through that gap.
  power.addCentredArc(c.getCentreX(), c.getCentreY(), 6.0f, 6.0f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
  g.setColour(on ? kGreen : kDim);
  g.strokePath(power, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
  g.drawLine(c.getCentreX(), c.getCentreY() - 8.0f, c.getCentreX(), c.getCentreY() - 1.0f, 2.0f);
}

void addEffectButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  // The frame is as large as slotDisplay's plate, 247 x 43; the inset of one pixel leaves 245 x
  // 41.
  const auto plate = juce::Rectangle<float>(r.getX() + 1.0f, r.getY() + 1.0f, 245.0f, 41.0f);
  g.setColour(frame == 1 ? kAccentDark.withAlpha(0.6f) : Colour(0xff202328));
  g.fillRoundedRectangle(plate, 5.0f);
  juce::Path outline;
  outline.addRoundedRectangle(plate.reduced(0.5f), 5.0f);
  juce::Path dashed;
  const float dashes[] = {4.0f, 3.0f};
  // The dashes, 4 pixels drawn and 3 skipped, come out as closed shapes, which is why the result
  // is filled and not stroked. The last argument is the number of entries in dashes and must
  // change with that array.
  juce::PathStrokeType(1.0f).createDashedStroke(dashed, outline, dashes, 2);
  g.setColour(frame == 1 ? kAccent : kDim);
  g.fillPath(dashed);
  g.setFont(font(12.0f, true));
  g.drawText("+  Add Effect", plate, juce::Justification::centred, false);
}

void binButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  const Colour ink = frame == 1 ? kRed : kDim;
  // A 28 x 28 frame leaves a bin of 14 x 18, and the parts below are measured from this box.
  const auto c = r.reduced(7.0f, 5.0f);
  g.setColour(ink);
  g.fillRect(c.getX(), c.getY() + 2.0f, c.getWidth(), 2.0f);                 // lid
  g.fillRect(c.getCentreX() - 3.0f, c.getY(), 6.0f, 2.0f);                    // handle
  g.drawRect(c.getX() + 1.5f, c.getY() + 5.0f, c.getWidth() - 3.0f, c.getHeight() - 5.0f, 1.5f);
  // Two ribs split the body into thirds: with a body 11 pixels wide from x = 8.5 they stand at
  // about 12.2 and 15.8.
  for (int i = 1; i <= 2; ++i) {
    const float x = c.getX() + 1.5f + (c.getWidth() - 3.0f) * static_cast<float>(i) / 3.0f;
    g.drawLine(x, c.getY() + 8.0f, x, c.getBottom() - 3.0f, 1.0f);
  }
}

void metronomeButton(Graphics& g, juce::Rectangle<float> r, int frame, int) {
  roundPanel(g, r.reduced(2.0f), frame == 1 ? kAccentDark : kPanelLight, frame == 1 ? kAccent : kEdge, 4.0f);
  juce::Path body;
  const float cx = r.getCentreX(), top = r.getY() + 7.0f, bottom = r.getBottom() - 7.0f;
  // The triangle is the case, 18 pixels wide at the foot. The pendulum drawn after it leans 8
  // pixels to the right, so its tip comes out past the sloping side.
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
  // Frame 0 paints nothing, so the window beneath shows unchanged while the pointer is elsewhere.
  if (frame == 0) return;
  g.setColour(frame == 1 ? kDim : frame == 2 ? kAccentDark : kAccent);
  g.drawRoundedRectangle(r.reduced(0.5f), 3.0f, 1.0f);
}

// The tempo slider pops up under the displays: its upper part is left clear.
void tempoSlider(Graphics& g, juce::Rectangle<float> r, int, int) {
  const auto panelArea = juce::Rectangle<float>(r.getX(), r.getY() + 36.0f, r.getWidth(), 32.0f);
  // The panel fills rows 36 to 67 of the 68 pixel picture. Its alpha of 0xf0 lets a little of what
  // lies beneath show through.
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
  // The coloured line is 2 pixels thick and straddles the cap's middle, y = 22 in the 44 pixel
  // picture.
  g.fillRect(cap.getX() + 3.0f, cap.getCentreY() - 1.0f, cap.getWidth() - 6.0f, 2.0f);
}

// One meter image of 100 rows: the bar stands in the left 8 columns (the right meter's
// view overlaps the left one's right part) and in rows 10..99, so the 10 rows the view
// shows beyond the image, the next image's first rows, stay clear.
void stripMeter(Graphics& g, juce::Rectangle<float> r, int frame, int frames) {
  const int segments = 30;
  // Rounds to the nearest segment in whole numbers. With 110 frames, frame 0 gives 54 / 109 = 0,
  // frame 2 gives 114 / 109 = 1 and frame 109 gives 3324 / 109 = 30, so both ends are exact. A
  // single frame would divide by zero, hence the test.
  const int lit = frames > 1 ? (frame * segments + (frames - 1) / 2) / (frames - 1) : 0;
  for (int s = 0; s < segments; ++s) {
    // Segments take 3 rows, 2 painted and 1 empty, counted from the bottom: s = 0 paints rows 97
    // and 98, s = 29 paints rows 10 and 11.
    const float y = r.getBottom() - 3.0f * static_cast<float>(s + 1);
    // From the bottom: 21 green segments, 6 in the accent colour and 3 red. Unlit ones keep a
    // faint tint of their own colour, so the scale still shows at silence.
    const Colour on = s >= segments - 3 ? kRed : s >= segments - 9 ? kAccent : kGreen;
    g.setColour(s < lit ? on : on.withAlpha(0.14f));
    g.fillRect(r.getX() + 1.0f, y, 7.0f, 2.0f);
  }
}

}  // namespace

// Entries give the file name, the width and height of one frame, the number of frames and the
// painter. The frame count must agree with the states its painter tells apart: four for slotSwitch
// and displayHover, two for the buttons, while stripMeter scales to the count it is given.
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
  // Two states by five looks add ten pictures, with names such as CS-Display-Off-HoverDisplay.png.
  // The text in looks is part of the file name, so renaming one renames the file.
  for (bool on : {true, false})
    for (const auto& [name, look] : looks)
      list.push_back({std::string("CS-Display-") + (on ? "On-" : "Off-") + name + ".png", 251, 47, 1, slotDisplay(on, look)});
  return list;
}

namespace {

// The factory pack's picture, for the pack area of the window (78 by 71 pixels): the
// pack's name over a mixer's level curve.
void factoryPackPicture(Graphics& g, juce::Rectangle<float> r, int, int) {
  roundPanel(g, r, kPanelLight, kAccentDark, 5.0f);
  juce::Path curve;
  // In the 78 x 71 picture this leaves a box 62 wide and 24 high, from y = 38 to y = 62, below
  // both lines of text.
  const juce::Rectangle<float> wave = r.reduced(8.0f, 0.0f).withTrimmedTop(38.0f).withTrimmedBottom(9.0f);
  for (int i = 0; i <= 60; ++i) {
    const float t = static_cast<float>(i) / 60.0f;
    // Two and a half swings that fade to about a tenth, with a ripple scaling them between 0.2 and
    // 1. No factor exceeds 1, so the curve stays within 12 pixels of the box's middle.
    const float v = std::sin(t * 6.2832f * 2.5f) * std::exp(-2.2f * t) * (0.6f + 0.4f * std::sin(t * 40.0f));
    const juce::Point<float> at(wave.getX() + t * wave.getWidth(), wave.getCentreY() - v * wave.getHeight() * 0.5f);
    // The first point has to open the path; a lineTo on an empty path would draw a line from 0, 0.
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

}  // namespace

std::vector<Picture> packPictures() { return {{"image2.png", 78, 71, 1, factoryPackPicture}}; }

}  // namespace skin
