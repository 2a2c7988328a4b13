// Painting a sprite knob: a rotary slider drawn by a sprite look-and-feel of 101 frames
// of 48 x 48 pixels, 1,000 paints per iteration at changing positions.

#include <benchmark/benchmark.h>

#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/widgets/sprite_look_and_feels.h"

namespace {

constexpr int frames = 101;
constexpr int size = 48;

rk::SpriteImages knobFrames() {
  rk::SpriteImages set(frames);
  for (int i = 0; i < frames; ++i) {
    juce::Image img(juce::Image::ARGB, size, size, true);
    juce::Graphics g(img);
    g.setColour(juce::Colours::darkgrey);
    g.fillEllipse(2, 2, size - 4, size - 4);
    g.setColour(juce::Colours::white);
    // The pointer sweeps from -2.4 to 2.4 radians, measured from straight up: frame 50 has angle 0
    // and ends at (24, 4).
    const float a = -2.4f + 4.8f * static_cast<float>(i) / (frames - 1);
    g.drawLine(size / 2.0f, size / 2.0f, size / 2.0f + 20 * std::sin(a), size / 2.0f - 20 * std::cos(a), 3);
    set.setFrame(i, {rk::ScaledImage(img, 1), {}});
  }
  return set;
}

void BM_PaintSpriteKnob1000(benchmark::State& state) {
  // Comes first because JUCE components need the GUI set up, and so that it is also the last to be
  // destroyed.
  juce::ScopedJuceInitialiser_GUI gui;
  rk::SpriteLookAndFeel lnf(knobFrames());
  juce::Slider knob(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
  knob.setRange(0.0, 1.0);
  knob.setBounds(0, 0, size, size);
  knob.setLookAndFeel(&lnf);
  juce::Image target(juce::Image::ARGB, size, size, true);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // Steps through 0.00, 0.01 and so on to 1.00, then starts over, so successive paints differ.
      // Suppressing notifications keeps listener calls out of the measured time.
      knob.setValue((i % frames) / static_cast<double>(frames - 1), juce::dontSendNotification);
      juce::Graphics g(target);
      knob.paintEntireComponent(g, false);
    }
    // Uses a painted pixel, so the compiler cannot treat the result as unused.
    benchmark::DoNotOptimize(target.getPixelAt(size / 2, size / 2));
  }
  // Detaches the slider before it and the local look-and-feel are destroyed.
  knob.setLookAndFeel(nullptr);
}
BENCHMARK(BM_PaintSpriteKnob1000)->Unit(benchmark::kMillisecond);

}  // namespace
