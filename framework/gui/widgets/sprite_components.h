#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "framework/gui/resources/sprite_images.h"

namespace rk {

// Shows one frame of a sprite set, and can slide from frame to frame over a time.
class SpriteComponent : public juce::Component, public juce::SettableTooltipClient, public juce::Timer {
 public:
  static constexpr int minimumSlideIntervalMs = 40;

  SpriteComponent(const juce::String& name, const SpriteImages& images, int initialFrame);

  // Frames outside the set are refused.
  void setFrame(int n);
  void animateToFrame(int target, int durationMs);
  int getCurrentFrame() const { return currentFrame; }
  const SpriteImages& getImages() const { return images; }

  void paint(juce::Graphics& g) override;
  void timerCallback() override;

 private:
  SpriteImages images;
  int currentFrame = 0;
  int startFrame = 0;
  int targetFrame = 0;
  int startTime = 0;
  int endTime = 0;
};

// Shows one of a fixed number of drawables, each with its own offset and opacity.
class DrawableSpriteComponent : public juce::Component, public juce::SettableTooltipClient {
 public:
  DrawableSpriteComponent(const juce::String& name, int numFrames, int initialFrame);
  ~DrawableSpriteComponent() override;

  // Indices outside the frames are ignored (an owned drawable given for one is deleted).
  void setFrame(int index, juce::Drawable* drawable, bool owned, juce::Point<float> offset, float opacity);
  void setFrame(int index, const juce::Image& image, juce::Point<float> offset, float opacity);
  void setCurrentFrame(int n);

  int getNumFrames() const { return static_cast<int>(frames.size()); }
  int getCurrentFrame() const { return currentFrame; }
  juce::Point<float>& getFrameOffset(int index);
  juce::Rectangle<float> getFrameBounds(int index) const;
  juce::Rectangle<float> getBounds() const;

  void paint(juce::Graphics& g) override;

 protected:
  // Any frame number, also one outside the frames (then nothing is drawn).
  void storeCurrentFrame(int n);

 private:
  struct Frame {
    juce::Drawable* drawable = nullptr;
    bool owned = false;
    juce::Point<float> offset;
    float opacity = 1.0f;
  };
  bool isValidIndex(int index) const { return index >= 0 && index < getNumFrames(); }

  std::vector<Frame> frames;
  int currentFrame;
  juce::Point<float> spare;  // answered for offsets outside the frames
};

// A button stepping through the frames of a sprite, one per click; while the mouse is
// held on it the next frame shows.
class TallyButton : public juce::Button {
 public:
  TallyButton(const juce::String& name, const SpriteImages& images, int initialFrame);

  // The frame state steps after the tally, wrapped into the sprite; 0 for a sprite
  // without frames.
  int getFrameForState(int state) const;
  void updateSprite();
  void setTally(int value);
  int getTally() const { return offset; }
  const SpriteComponent& getSprite() const { return sprite; }

  void mouseDown(const juce::MouseEvent& e) override;
  void mouseUp(const juce::MouseEvent& e) override;
  void resized() override;

 protected:
  void clicked() override;
  void paintButton(juce::Graphics&, bool, bool) override {}

 private:
  SpriteComponent sprite;
  int offset;
};

}  // namespace rk
