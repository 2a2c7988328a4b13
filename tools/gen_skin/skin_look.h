#pragma once
// What every picture of the skin shares: the palette, the typeface, a picture's
// description (name, size, film-strip frames and its drawing), and the drawings that
// more than one file of the generator uses. gen_skin.cpp draws the editor's pictures,
// studio_devices.cpp the effect images, strip_skin.cpp the channel strip and the
// factory pack's picture.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace skin {

using juce::Colour;
using juce::Graphics;

inline const Colour kPanel(0xff1c1e22), kPanelLight(0xff2a2d33), kEdge(0xff3a3e46), kText(0xffe8ecf0),
    kDim(0xff8a9099), kAccent(0xffe0a030), kAccentDark(0xff8a6420), kGreen(0xff3cc878), kRed(0xffe04848),
    kPageLight(0xffe6dfd2), kPageInk(0xff303030), kLabel(0xffb4bac4);

juce::Font font(float height, bool bold = false);

// How a picture draws one of its frames (frame of frames) into r.
using Draw = std::function<void(Graphics&, juce::Rectangle<float> r, int frame, int frames)>;

struct Picture {
  std::string name;
  int width, frameHeight, frames;
  Draw draw;
};

void roundPanel(Graphics& g, juce::Rectangle<float> r, Colour fill, Colour edge, float radius = 3.0f);

// A knob film strip (or, disabled, the knob without pointer or arc): the pointer sweeps 270 degrees over the frames, from 7:30 through
// 12 to 4:30, and the lit arc runs from 7:30 to the pointer (JUCE's arc angles and the
// pointer's both count clockwise from 12 o'clock).
Draw knob(bool disabled);

// ---- the effect images (studio_devices.cpp)
// A device drawn lit or dim.
using Fill = std::function<void(Graphics&, juce::Rectangle<float>, bool lit)>;
// Each effect image's name, size and drawing.
std::vector<std::pair<std::string, std::pair<juce::Point<int>, Fill>>> studioDevices();
// Both states of a device: the dim one is the drawing with its lamps out, grey and dark.
Draw studioImage(Fill fill);

// ---- the channel strip and the factory pack's picture (strip_skin.cpp)
std::vector<Picture> stripPictures();
std::vector<Picture> packPictures();

}  // namespace skin
