#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "framework/gui/resources/sprite_images.h"
#include "framework/gui/widgets/hit_area.h"

namespace rk {

class StuffRepository;

// Frame of a sprite of count frames for a position 0..1: rounded to the nearest frame,
// clamped to the strip.
int roundedSpriteFrame(int count, double proportion);
// The same truncated (each frame covers an equal share of the range), clamped.
int truncatedSpriteFrame(int count, double proportion);

// One sprite set drawing buttons (eight state slots) and sliders (one frame per position).
class SpriteLookAndFeel : public juce::LookAndFeel_V2, public SettableHitArea {
 public:
  explicit SpriteLookAndFeel(const SpriteImages& images);

  const SpriteImages& getImages() const { return images; }

  void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
  void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                        float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
  void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                            bool isMouseOverButton, bool isButtonDown) override;

 private:
  void drawSliderFrame(juce::Graphics& g, double proportion, bool enabled);

  SpriteImages images;
};

// An indexed image list with the layout facts of a sprite control.
class SpriteLaF : public juce::LookAndFeel_V2, public SettableHitArea {
 public:
  explicit SpriteLaF(int numImages);

  // Indices outside the list are ignored; getters answer an empty image there.
  void setImage(int index, const ScaledImage& image, juce::Point<int> offset);
  int getNumImages() const { return images.size(); }
  const ScaledImage& getImage(int index) const;
  juce::Point<int> getImageOffset(int index) const;
  void getImage(int index, ScaledImage& out, juce::Point<int>& outOffset) const;
  juce::Rectangle<int> getBounds() const;

  void setPivot(juce::Point<int> p) { pivot = p; }
  juce::Point<int> getPivot() const { return pivot; }
  void setRadius(float r) { radius = r; }
  float getRadius() const { return radius; }
  void setArea(juce::Rectangle<int> r) { area = r; }
  juce::Rectangle<int> getArea() const { return area; }
  void setDisabledOpacity(float o) { disabledOpacity = o; }
  float getDisabledOpacity() const { return disabledOpacity; }

  static juce::Rectangle<int> getSpriteBounds(const juce::Component& c);
  static juce::Rectangle<int> getSpriteBounds(const juce::LookAndFeel* lnf);
  static juce::Point<int> getSpritePivot(const juce::Component& c);
  static juce::Point<int> getSpritePivot(const juce::LookAndFeel* lnf);
  static float getSpriteRadius(const juce::Component& c);
  static float getSpriteRadius(const juce::LookAndFeel* lnf);
  static juce::Rectangle<int> getSpriteArea(const juce::Component& c);
  static juce::Rectangle<int> getSpriteArea(const juce::LookAndFeel* lnf);
  // Puts the sprite's pivot on position.
  static void placeSpriteAt(juce::Component& c, juce::Point<int> position);

 protected:
  // Draws image index at its offset, faded when disabled; nothing for an empty image.
  void drawImage(juce::Graphics& g, int index, bool enabled) const;

 private:
  juce::Array<SpriteImages::Frame> images;
  mutable juce::Rectangle<int> cachedBounds;
  juce::Point<int> pivot;
  float radius = 0.0f;
  juce::Rectangle<int> area;
  float disabledOpacity = 0.5f;
};

// Sliders: one image per equal share of the range.
class SpriteSliderLaF : public SpriteLaF {
 public:
  explicit SpriteSliderLaF(int numImages) : SpriteLaF(numImages) {}

  void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
  void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                        float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
};

// Buttons: eight state slots.
class SpriteButtonLaF : public SpriteLaF {
 public:
  SpriteButtonLaF() : SpriteLaF(8) {}

  void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                            bool isMouseOverButton, bool isButtonDown) override;

  // Null unless both base "pressed" and "released" images exist: released in slot 0,
  // pressed in slot 2.
  static std::unique_ptr<SpriteButtonLaF> fromPressedReleased(const StuffRepository& repository,
                                                              const juce::String& base);
  // Type 0-4: "up"/"down", "down"/"up", "left"/"right", "right"/"left", "on"/"off";
  // second in slot 0, first in slot 4, "mid" in slots 2 and 6. Null when neither
  // direction exists.
  static std::unique_ptr<SpriteButtonLaF> fromDirections(const StuffRepository& repository, const juce::String& base,
                                                         int type);
};

}  // namespace rk
