#pragma once
// The JUCE side of bitmaps and contexts; included only by the toolkit's own sources.

#include <juce_graphics/juce_graphics.h>

#include "platform/vstgui/bitmap.h"
#include "platform/vstgui/draw_context.h"

namespace VSTGUI {

struct CBitmap::Impl {
  juce::Image image;  // ARGB premultiplied; bytes B, G, R, A on little-endian machines
};

struct CDrawContext::Impl {
  juce::Image image;
  std::unique_ptr<juce::Graphics> g;
  explicit Impl(juce::Image target) : image(std::move(target)), g(std::make_unique<juce::Graphics>(image)) {}
};

inline juce::Colour toJuce(const CColor& c) { return juce::Colour(c.red, c.green, c.blue, c.alpha); }
juce::Font toJuceFont(const CFontDesc* font, int32_t size, int32_t face);

}  // namespace VSTGUI
