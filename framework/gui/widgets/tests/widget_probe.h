#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets_test {

// The component painted whole into a cleared ARGB image of its size.
inline juce::Image paintToImage(juce::Component& c) {
  juce::Image img(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
  juce::Graphics g(img);
  c.paintEntireComponent(g, false);
  return img;
}

// A solid image of one colour.
inline juce::Image solidImage(int w, int h, juce::Colour colour) {
  juce::Image img(juce::Image::ARGB, w, h, true);
  img.clear(img.getBounds(), colour);
  return img;
}

// A mouse event on c from the main mouse source.
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                   juce::Point<float> downPosition, bool dragged, int clicks = 1) {
  const auto now = juce::Time::getCurrentTime();
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                          juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                          downPosition, now, clicks, dragged);
}

// Runs the message loop for about ms milliseconds.
inline void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

}  // namespace widgets_test
