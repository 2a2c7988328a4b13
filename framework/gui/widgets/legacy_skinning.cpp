#include "framework/gui/widgets/legacy_skinning.h"

#include "framework/gui/widgets/highlight_look_and_feel.h"

namespace rk::legacy {

namespace {

constexpr float disabledFrameOpacity = 0.2f;

}  // namespace

// ---------------------------------------------------------------------------------------

ImagePanel::ImagePanel(const juce::String& name, bool shouldDeleteChildren)
    : juce::Component(name), deleteChildren(shouldDeleteChildren) {}

ImagePanel::~ImagePanel() {
  if (deleteChildren) deleteAllChildren();
  releaseDrawable();
}

void ImagePanel::releaseDrawable() {
  if (ownsDrawable) delete drawable;
  drawable = nullptr;
  ownsDrawable = false;
}

void ImagePanel::paint(juce::Graphics& g) {
  if (drawable != nullptr) drawable->drawWithin(g, getLocalBounds().toFloat(), placement, opacity);
}

void ImagePanel::setDrawable(juce::Drawable* newDrawable, bool takeOwnership, juce::RectanglePlacement p) {
  const juce::MessageManagerLock lock;
  if (newDrawable != drawable) releaseDrawable();
  drawable = newDrawable;
  ownsDrawable = takeOwnership && newDrawable != nullptr;
  placement = p;
  repaint();
}

void ImagePanel::setImage(const juce::Image& image, juce::RectanglePlacement p) {
  const juce::MessageManagerLock lock;
  releaseDrawable();
  drawable = new juce::DrawableImage(image);
  ownsDrawable = true;
  placement = p;
  repaint();
}

void ImagePanel::setOpacity(float newOpacity) {
  if (newOpacity == opacity) return;
  opacity = newOpacity;
  repaint();
}

// ---------------------------------------------------------------------------------------

FilmStripBaseLookAndFeel::FilmStripBaseLookAndFeel(int numFrames)
    : frames(static_cast<size_t>(juce::jmax(0, numFrames))) {}

const FilmStripBaseLookAndFeel::Frame& FilmStripBaseLookAndFeel::frameAt(int index) const {
  static const Frame empty;
  return index >= 0 && index < getNumFrames() ? frames[static_cast<size_t>(index)] : empty;
}

void FilmStripBaseLookAndFeel::setFrame(int index, const juce::Image& image, juce::Point<int> offset) {
  if (index < 0 || index >= getNumFrames()) return;
  frames[static_cast<size_t>(index)] = {image, offset};
}

void FilmStripBaseLookAndFeel::getFrame(int index, juce::Image& imageOut, juce::Point<int>& offsetOut) const {
  imageOut = frameAt(index).image;
  offsetOut = frameAt(index).offset;
}

const juce::Image& FilmStripBaseLookAndFeel::getFrameImage(int index) const { return frameAt(index).image; }
const juce::Point<int>& FilmStripBaseLookAndFeel::getFrameOffset(int index) const { return frameAt(index).offset; }

void FilmStripSliderLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int, int,
                                                  float sliderPosProportional, float, float, juce::Slider& slider) {
  const int n = getNumFrames();
  if (n <= 0) return;
  const juce::Graphics::ScopedSaveState state(g);
  const int index = juce::jlimit(0, n - 1, static_cast<int>(static_cast<float>(n) * sliderPosProportional));
  g.setOpacity(slider.isEnabled() ? 1.0f : disabledFrameOpacity);
  const auto offset = getFrameOffset(index);
  g.drawImageAt(getFrameImage(index), x + offset.x, y + offset.y);
}

int FilmStripButtonLookAndFeel::chooseFrame(bool toggled, bool enabled, bool pressed, bool mouseOver) const {
  const int base = toggled ? 4 : 0;
  // Candidates from the most specific state to the plain one.
  int candidates[3] = {base, -1, -1};
  if (!enabled) {
    candidates[0] = base + 3;
    candidates[1] = base;
  } else if (pressed) {
    candidates[0] = base + 2;
    candidates[1] = base + 1;
    candidates[2] = base;
  } else if (mouseOver) {
    candidates[0] = base + 1;
    candidates[1] = base;
  }
  for (int frame : candidates)
    if (frame >= 0 && getFrameImage(frame).isValid()) return frame;
  return -1;
}

void FilmStripButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool isMouseOverButton, bool isButtonDown) {
  const juce::Graphics::ScopedSaveState state(g);
  g.setOpacity(button.isEnabled() ? 1.0f : disabledFrameOpacity);
  const int frame = chooseFrame(button.getToggleState(), button.isEnabled(), isButtonDown, isMouseOverButton);
  if (frame < 0) return;
  const auto offset = getFrameOffset(frame);
  g.drawImageAt(getFrameImage(frame), offset.x, offset.y);
}

// ---------------------------------------------------------------------------------------

SpriteComponent::SpriteComponent(const juce::String& name, int numFrames, int initialFrame)
    : juce::Component(name), frames(static_cast<size_t>(juce::jmax(0, numFrames))), currentFrame(initialFrame) {}

SpriteComponent::~SpriteComponent() {
  for (auto& f : frames)
    if (f.owned) delete f.drawable;
}

void SpriteComponent::paint(juce::Graphics& g) {
  if (!isValidIndex(currentFrame)) return;
  const auto& f = frames[static_cast<size_t>(currentFrame)];
  if (f.drawable == nullptr) return;
  const auto origin = f.drawable->getDrawableBounds().getPosition();
  f.drawable->drawAt(g, f.position.x - origin.x, f.position.y - origin.y, f.opacity);
}

void SpriteComponent::setFrameDrawable(int index, juce::Drawable* drawable, bool takeOwnership,
                                       juce::Point<float> position, float opacity) {
  if (!isValidIndex(index)) return;
  auto& f = frames[static_cast<size_t>(index)];
  if (f.owned && f.drawable != drawable) delete f.drawable;
  f = {drawable, takeOwnership && drawable != nullptr, position, opacity};
  if (index == currentFrame) repaint();
}

void SpriteComponent::setFrameImage(int index, const juce::Image& image, juce::Point<float> position,
                                    float opacity) {
  if (!isValidIndex(index)) return;
  setFrameDrawable(index, new juce::DrawableImage(image), true, position, opacity);
}

void SpriteComponent::setCurrentFrame(int index) {
  if (index == currentFrame) return;
  currentFrame = index;
  repaint();
}

juce::Point<float>& SpriteComponent::getFramePosition(int index) {
  return isValidIndex(index) ? frames[static_cast<size_t>(index)].position : spare;
}

juce::Rectangle<float> SpriteComponent::getFrameBounds(int index) const {
  if (!isValidIndex(index)) return {};
  const auto& f = frames[static_cast<size_t>(index)];
  if (f.drawable == nullptr) return {};
  return f.drawable->getDrawableBounds().withPosition(f.position);
}

juce::Rectangle<float> SpriteComponent::getTotalBounds() const {
  juce::Rectangle<float> total;
  for (int i = getNumFrames(); --i >= 0;)
    if (frames[static_cast<size_t>(i)].drawable != nullptr) total = total.getUnion(getFrameBounds(i));
  return total;
}

// ---------------------------------------------------------------------------------------

ThumbSliderLookAndFeel::ThumbSliderLookAndFeel(const juce::Image& image, int radius, float alpha)
    : thumb(image),
      thumbRadius(radius < 0 ? juce::jmax(image.getWidth(), image.getHeight()) / 2 : radius),
      disabledAlpha(alpha) {}

void ThumbSliderLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   juce::Slider::SliderStyle style, juce::Slider& slider) {
  const juce::Graphics::ScopedSaveState state(g);
  g.setOpacity(slider.isEnabled() ? 1.0f : disabledAlpha);
  const int p = juce::roundToInt(sliderPos);
  const int w = thumb.getWidth();
  const int h = thumb.getHeight();
  if (style == juce::Slider::LinearHorizontal)
    g.drawImageAt(thumb, p - w / 2, y + height / 2 - h / 2);
  else if (style == juce::Slider::LinearVertical)
    g.drawImageAt(thumb, x - w / 2 + width / 2, p - h / 2);
  else
    juce::LookAndFeel_V2::drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}

// ---------------------------------------------------------------------------------------

HighlightLookAndFeel::HighlightLookAndFeel(juce::LookAndFeel* w, bool owns) : wrapped(w), ownsWrapped(owns) {}

HighlightLookAndFeel::~HighlightLookAndFeel() {
  if (ownsWrapped) delete wrapped;
}

void HighlightLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour, bool isMouseOverButton,
                                                bool isButtonDown) {
  wrapped->drawButtonBackground(g, button, backgroundColour, isMouseOverButton, isButtonDown);
  if (isWriteEnabled(button)) drawHighlightFrame(g, button.getLocalBounds());
}

void HighlightLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label) {
  wrapped->drawLabel(g, label);
  if (isWriteEnabled(label)) drawHighlightFrame(g, label.getLocalBounds());
}

void HighlightLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider) {
  wrapped->drawRotarySlider(g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, slider);
  if (isWriteEnabled(slider)) drawHighlightFrame(g, {x, y, width, height});
}

}  // namespace rk::legacy
