/*
 * Shows one frame at a time from an image set or from a list of drawables, and builds a button on
 * the former. Frame changes repaint only when the index really changes. SpriteComponent can slide
 * to a frame on a timer, while TallyButton holds a running offset, maps it to a frame and passes
 * that to its child sprite.
 */
#include "framework/gui/widgets/sprite_components.h"

#include <cstdlib>

namespace rk {

SpriteComponent::SpriteComponent(const juce::String& name, const SpriteImages& set, int initialFrame)
    : juce::Component(name), images(set) {
  setFrame(initialFrame);
}

void SpriteComponent::setFrame(int n) {
  // As unsigned, a negative n becomes a huge number, so one comparison rejects both ends, and
  // everything when there are no frames.
  if (static_cast<unsigned>(n) >= static_cast<unsigned>(images.getNumFrames()) || n == currentFrame) return;
  currentFrame = n;
  repaint();
}

void SpriteComponent::animateToFrame(int target, int durationMs) {
  stopTimer();
  startFrame = currentFrame;
  targetFrame = target;
  if (target == currentFrame) return;
  if (durationMs <= 0) {
    setFrame(target);
    return;
  }
  // Not zero, thanks to the return above. Going from frame 2 to 10 in 400 ms gives 8 steps and a
  // 50 ms interval, unless the minimum is larger.
  const int steps = std::abs(target - currentFrame);
  startTime = static_cast<int>(juce::Time::getMillisecondCounter());
  endTime = startTime + durationMs;
  startTimer(juce::jmax(durationMs / steps, minimumSlideIntervalMs));
}

void SpriteComponent::timerCallback() {
  const int now = static_cast<int>(juce::Time::getMillisecondCounter());
  if (now < endTime) {
    const juce::int64 elapsed = now - startTime;
    // The frame follows elapsed time, not the tick count, so late ticks skip frames instead of
    // stretching the slide. From 2 to 10 over 400 ms, 150 ms gives 2 + 150 * 8 / 400 = 5. The
    // 64-bit product avoids overflow.
    setFrame(startFrame + static_cast<int>(elapsed * (targetFrame - startFrame) / (endTime - startTime)));
  } else {
    stopTimer();
    setFrame(targetFrame);
  }
}

void SpriteComponent::paint(juce::Graphics& g) { images.drawFrame(g, currentFrame, isEnabled()); }

// ---------------------------------------------------------------------------------------

DrawableSpriteComponent::DrawableSpriteComponent(const juce::String& name, int numFrames, int initialFrame)
    : juce::Component(name), frames(static_cast<size_t>(juce::jmax(0, numFrames))), currentFrame(initialFrame) {}

DrawableSpriteComponent::~DrawableSpriteComponent() {
  for (auto& f : frames)
    if (f.owned) delete f.drawable;
}

void DrawableSpriteComponent::setFrame(int index, juce::Drawable* drawable, bool owned, juce::Point<float> offset,
                                       float opacity) {
  if (!isValidIndex(index)) {
    if (owned) delete drawable;  // handed over: the frame would have owned it
    return;
  }
  auto& f = frames[static_cast<size_t>(index)];
  // Setting the same drawable again must not delete it; only its ownership flag, offset and
  // opacity are replaced.
  if (f.owned && f.drawable != drawable) delete f.drawable;
  f = {drawable, owned && drawable != nullptr, offset, opacity};
  if (index == currentFrame) repaint();
}

void DrawableSpriteComponent::setFrame(int index, const juce::Image& image, juce::Point<float> offset,
                                       float opacity) {
  if (!isValidIndex(index)) return;
  setFrame(index, new juce::DrawableImage(image), true, offset, opacity);
}

void DrawableSpriteComponent::setCurrentFrame(int n) {
  if (isValidIndex(n)) storeCurrentFrame(n);
}

// Does no range check; setCurrentFrame validates the index first.
void DrawableSpriteComponent::storeCurrentFrame(int n) {
  if (n == currentFrame) return;
  currentFrame = n;
  repaint();
}

juce::Point<float>& DrawableSpriteComponent::getFrameOffset(int index) {
  // An invalid index yields a shared spare point, so writing through the result touches no frame.
  // Changing an offset this way does not repaint.
  return isValidIndex(index) ? frames[static_cast<size_t>(index)].offset : spare;
}

juce::Rectangle<float> DrawableSpriteComponent::getFrameBounds(int index) const {
  if (!isValidIndex(index)) return {};
  const auto& f = frames[static_cast<size_t>(index)];
  if (f.drawable == nullptr) return {};
  return f.drawable->getDrawableBounds().withPosition(f.offset);
}

// Hides Component::getBounds: this is the union of the frames' areas, not the component's place in
// its parent.
juce::Rectangle<float> DrawableSpriteComponent::getBounds() const {
  juce::Rectangle<float> total;
  for (int i = getNumFrames(); --i >= 0;)
    if (frames[static_cast<size_t>(i)].drawable != nullptr) total = total.getUnion(getFrameBounds(i));
  return total;
}

void DrawableSpriteComponent::paint(juce::Graphics& g) {
  if (!isValidIndex(currentFrame)) return;
  const auto& f = frames[static_cast<size_t>(currentFrame)];
  if (f.drawable == nullptr) return;
  const auto origin = f.drawable->getDrawableBounds().getPosition();
  // Subtracting the drawable's own origin puts its top-left corner at the offset, matching
  // getFrameBounds. With origin (5, 5) and offset (20, 10) it is drawn at (15, 5).
  f.drawable->drawAt(g, f.offset.x - origin.x, f.offset.y - origin.y, f.opacity);
}

// ---------------------------------------------------------------------------------------

TallyButton::TallyButton(const juce::String& name, const SpriteImages& images, int initialFrame)
    : juce::Button(name), sprite(name + ".sprite", images, initialFrame), offset(initialFrame) {
  setInterceptsMouseClicks(true, false);
  // The sprite covers the whole button, so it must let clicks through.
  sprite.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(sprite);
}

int TallyButton::getFrameForState(int state) const {
  const int n = sprite.getImages().getNumFrames();
  if (n <= 0) return 0;
  // Any negative sum (a negative state or tally) wraps into the sprite too.
  return ((state + offset) % n + n) % n;
}

// While pressed, the button previews the next frame, the same one a click then makes current.
void TallyButton::updateSprite() { sprite.setFrame(getFrameForState(isMouseButtonDown() ? 1 : 0)); }

void TallyButton::setTally(int value) {
  offset = value;
  updateSprite();
}

void TallyButton::clicked() {
  if (sprite.getImages().getNumFrames() <= 0) return;
  // Stores the wrapped frame, so the tally stays within range: with 4 frames, 3 is followed by 0.
  offset = getFrameForState(1);
  updateSprite();
}

void TallyButton::mouseDown(const juce::MouseEvent& e) {
  juce::Button::mouseDown(e);
  updateSprite();
}

void TallyButton::mouseUp(const juce::MouseEvent& e) {
  // The base call comes first because it may run clicked(), which changes the tally the sprite
  // then shows.
  juce::Button::mouseUp(e);
  updateSprite();
}

void TallyButton::resized() { sprite.setBounds(getLocalBounds()); }

}  // namespace rk
