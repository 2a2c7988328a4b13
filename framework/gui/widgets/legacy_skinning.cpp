/*
 * Draws panels, film-strip knobs and buttons, image thumbs and red highlight frames for the older
 * skins. The strip classes share one frame store that answers an empty frame for a bad index;
 * sliders clamp their position to a frame, and buttons search a list of fallback slots. ImagePanel
 * and HighlightLookAndFeel each hold a raw pointer with a flag that decides whether they delete
 * it.
 */
#include "framework/gui/widgets/legacy_skinning.h"

#include "framework/gui/widgets/button_state.h"
#include "framework/gui/widgets/highlight_look_and_feel.h"

namespace rk::legacy {

namespace {

// Used by both film-strip classes; the thumb slider gets its own value through its constructor.
constexpr float disabledFrameOpacity = 0.2f;

}  // namespace

// ---------------------------------------------------------------------------------------

ImagePanel::ImagePanel(const juce::String& name, bool shouldDeleteChildren)
    : juce::Component(name), deleteChildren(shouldDeleteChildren) {}

ImagePanel::~ImagePanel() {
  // With the flag off, the children are not deleted here and stay their owner's responsibility.
  if (deleteChildren) deleteAllChildren();
  releaseDrawable();
}

// Resets the pointer and the flag together, so a second call deletes nothing. The destructor and
// both setters rely on this.
void ImagePanel::releaseDrawable() {
  if (ownsDrawable) delete drawable;
  drawable = nullptr;
  ownsDrawable = false;
}

void ImagePanel::paint(juce::Graphics& g) {
  if (drawable != nullptr) drawable->drawWithin(g, getLocalBounds().toFloat(), placement, opacity);
}

void ImagePanel::setDrawable(juce::Drawable* newDrawable, bool takeOwnership, juce::RectanglePlacement p) {
  // paint reads the drawable on the message thread, so the lock keeps it from being deleted or
  // swapped in the middle of a draw.
  const juce::MessageManagerLock lock;
  // Setting the same pointer again must not release it, or the panel would keep a deleted object.
  // Such a call still updates ownership: passing the owned drawable with takeOwnership false hands
  // it back to the caller.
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
  // The wrapper was created here, so the panel has to delete it.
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
  // Static, so the references returned by getFrameImage and getFrameOffset stay valid for a bad
  // index too.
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

// The width and height are not used: a frame is drawn at its own pixel size from (x, y) plus its
// offset.
void FilmStripSliderLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int, int,
                                                  float sliderPosProportional, float, float, juce::Slider& slider) {
  const int n = getNumFrames();
  if (n <= 0) return;
  const juce::Graphics::ScopedSaveState state(g);
  // Each frame gets an equal share of the travel. With 4 frames, position 0.5 gives frame 2, and
  // 1.0 gives 4, which the limit brings back to 3.
  const int index = juce::jlimit(0, n - 1, static_cast<int>(static_cast<float>(n) * sliderPosProportional));
  g.setOpacity(slider.isEnabled() ? 1.0f : disabledFrameOpacity);
  const auto offset = getFrameOffset(index);
  g.drawImageAt(getFrameImage(index), x + offset.x, y + offset.y);
}

int FilmStripButtonLookAndFeel::chooseFrame(bool toggled, bool enabled, bool pressed, bool mouseOver) const {
  // Passing true lets a pressed button use its mouse-over frame. If only frames 4 and 5 are set, a
  // pressed button that is toggled on tries 6, finds it empty and takes 5.
  return chooseButtonSlot(toggled, enabled, pressed, mouseOver, true,
                          [this](int slot) { return getFrameImage(slot).isValid(); });
}

void FilmStripButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool isMouseOverButton, bool isButtonDown) {
  const juce::Graphics::ScopedSaveState state(g);
  // Dims a disabled button even when it has a disabled frame of its own.
  g.setOpacity(button.isEnabled() ? 1.0f : disabledFrameOpacity);
  const int frame = chooseFrame(button.getToggleState(), button.isEnabled(), isButtonDown, isMouseOverButton);
  if (frame < 0) return;
  const auto offset = getFrameOffset(frame);
  g.drawImageAt(getFrameImage(frame), offset.x, offset.y);
}

// ---------------------------------------------------------------------------------------

ThumbSliderLookAndFeel::ThumbSliderLookAndFeel(const juce::Image& image, int radius, float alpha)
    : thumb(image),
      thumbRadius(radius < 0 ? juce::jmax(image.getWidth(), image.getHeight()) / 2 : radius),
      disabledAlpha(alpha) {}

// Centres the thumb on sliderPos along the slider's direction and in the middle of the area across
// it. A 20-pixel-wide thumb at position 50.4 on a horizontal slider rounds to 50 and starts at x =
// 40. Styles other than the two plain linear ones get the base class's thumb.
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
  // If the wrapped object is not owned, it must outlive the drawing done through this one.
  if (ownsWrapped) delete wrapped;
}

void HighlightLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour, bool isMouseOverButton,
                                                bool isButtonDown) {
  wrapped->drawButtonBackground(g, button, backgroundColour, isMouseOverButton, isButtonDown);
  // Drawn after the wrapped call so the frame lies on top, at the very edge of the button, since
  // this class has no inset border.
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
  // Frames the area passed for the dial rather than the component's bounds, so a slider's text box
  // stays outside the frame.
  if (isWriteEnabled(slider)) drawHighlightFrame(g, {x, y, width, height});
}

}  // namespace rk::legacy
