#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "framework/gui/widgets/minimal_text_button_look_and_feel.h"
#include "framework/gui/widgets/sprite_components.h"

// The framework's older generation of skinning classes.
namespace rk::legacy {

// A panel showing one drawable or image, placed inside its bounds.
class ImagePanel : public juce::Component, public juce::SettableTooltipClient {
 public:
  ImagePanel(const juce::String& name, bool deleteChildren);
  ~ImagePanel() override;

  void paint(juce::Graphics& g) override;
  // Both may be called from another thread: they lock the message manager.
  void setDrawable(juce::Drawable* newDrawable, bool takeOwnership, juce::RectanglePlacement placement);
  void setImage(const juce::Image& image, juce::RectanglePlacement placement);
  void setOpacity(float newOpacity);
  juce::RectanglePlacement& getPlacement() { return placement; }
  juce::Drawable* getDrawable() const { return drawable; }

 private:
  void releaseDrawable();

  bool deleteChildren;
  juce::Drawable* drawable = nullptr;
  bool ownsDrawable = false;
  juce::RectanglePlacement placement{juce::RectanglePlacement::centred};
  float opacity = 1.0f;
};

// A fixed number of frames, each an image with an offset.
class FilmStripBaseLookAndFeel : public juce::LookAndFeel_V2 {
 public:
  explicit FilmStripBaseLookAndFeel(int numFrames);

  // Indices outside the strip are ignored (getters answer an empty frame).
  void setFrame(int index, const juce::Image& image, juce::Point<int> offset);
  int getNumFrames() const { return static_cast<int>(frames.size()); }
  void getFrame(int index, juce::Image& imageOut, juce::Point<int>& offsetOut) const;
  const juce::Image& getFrameImage(int index) const;
  const juce::Point<int>& getFrameOffset(int index) const;

 private:
  struct Frame {
    juce::Image image;
    juce::Point<int> offset;
  };
  const Frame& frameAt(int index) const;

  std::vector<Frame> frames;
};

// A rotary slider showing the frame of the strip its position falls on.
class FilmStripSliderLookAndFeel : public FilmStripBaseLookAndFeel {
 public:
  explicit FilmStripSliderLookAndFeel(int numFrames) : FilmStripBaseLookAndFeel(numFrames) {}
  void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// A button showing one of eight frames: off 0-3 and on 4-7, each normal, mouse over,
// pressed and disabled; an empty frame falls back to a simpler state's.
class FilmStripButtonLookAndFeel : public FilmStripBaseLookAndFeel {
 public:
  FilmStripButtonLookAndFeel() : FilmStripBaseLookAndFeel(8) {}
  void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                            bool isMouseOverButton, bool isButtonDown) override;
  // The frame drawn for a state, or -1 when all its candidates are empty.
  int chooseFrame(bool toggled, bool enabled, bool pressed, bool mouseOver) const;
};

// Shows one of a fixed number of drawables, each at its own position and opacity: the
// drawable sprite under its older names. A current frame outside the frames draws nothing.
class SpriteComponent : public rk::DrawableSpriteComponent {
 public:
  SpriteComponent(const juce::String& name, int numFrames, int initialFrame)
      : rk::DrawableSpriteComponent(name, numFrames, initialFrame) {}

  void setFrameDrawable(int index, juce::Drawable* drawable, bool takeOwnership, juce::Point<float> position,
                        float opacity) {
    setFrame(index, drawable, takeOwnership, position, opacity);
  }
  void setFrameImage(int index, const juce::Image& image, juce::Point<float> position, float opacity) {
    setFrame(index, image, position, opacity);
  }
  void setCurrentFrame(int index) { storeCurrentFrame(index); }
  juce::Point<float>& getFramePosition(int index) { return getFrameOffset(index); }
  juce::Rectangle<float> getTotalBounds() const { return rk::DrawableSpriteComponent::getBounds(); }
};

// A linear slider drawn as a bare image thumb at pixel size.
class ThumbSliderLookAndFeel : public juce::LookAndFeel_V2 {
 public:
  // A negative radius becomes half the thumb's larger pixel side.
  ThumbSliderLookAndFeel(const juce::Image& thumb, int thumbRadius, float disabledAlpha);

  void drawLinearSliderBackground(juce::Graphics&, int, int, int, int, float, float, float,
                                  juce::Slider::SliderStyle, juce::Slider&) override {}
  void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                             juce::Slider& slider) override;
  int getSliderThumbRadius(juce::Slider&) override { return thumbRadius; }

 private:
  juce::Image thumb;
  int thumbRadius;
  float disabledAlpha;
};

// A text button without background in a chosen font; the text is the base drawing's.
class MinimalTextButtonLookAndFeel : public rk::detail::MinimalButtonFontLookAndFeel {};

// Adds a red frame to write-enabled buttons, labels and rotary sliders drawn by another
// look-and-feel.
class HighlightLookAndFeel : public juce::LookAndFeel_V2 {
 public:
  HighlightLookAndFeel(juce::LookAndFeel* wrapped, bool ownsWrapped);
  ~HighlightLookAndFeel() override;

  void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                            bool isMouseOverButton, bool isButtonDown) override;
  void drawLabel(juce::Graphics& g, juce::Label& label) override;
  void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

 private:
  juce::LookAndFeel* wrapped;
  bool ownsWrapped;
};

}  // namespace rk::legacy
