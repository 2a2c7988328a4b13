/*
 * Draws sliders and buttons from ready-made pictures, in two families: one look wraps a whole
 * sprite set, the other holds an indexed list of images with offsets, pivot, radius and area. A
 * slider draw turns the position into a frame number, a button draw asks chooseButtonSlot for a
 * state slot, and both end in one shared draw call that is told whether the control is enabled.
 * The static getters find the look through a component or pointer and fall back to plain geometry
 * when it is not a SpriteLaF. The two factories fill a button look from repository images and
 * answer null when the pictures they need are absent.
 */
#include "framework/gui/widgets/sprite_look_and_feels.h"

#include "framework/gui/resources/stuff_repository.h"
#include "framework/gui/widgets/button_state.h"

namespace rk {

// With 5 frames, 0.6 gives 4 * 0.6 + 0.5 = 2.9, so frame 2. The two end frames cover half the
// range of an inner one, and position 1 lands exactly on the last frame.
int roundedSpriteFrame(int count, double proportion) {
  if (count <= 1) return 0;
  return juce::jlimit(0, count - 1, static_cast<int>((count - 1) * proportion + 0.5));
}

// With 5 frames, 0.5 gives 2.5, so frame 2. Position 1 gives 5, one past the end, and needs the
// clamp to become 4.
int truncatedSpriteFrame(int count, double proportion) {
  if (count <= 1) return 0;
  // A proportion below 0 would truncate toward a negative frame.
  return juce::jlimit(0, count - 1, static_cast<int>(count * proportion));
}

// ---------------------------------------------------------------------------------------

SpriteLookAndFeel::SpriteLookAndFeel(const SpriteImages& set) : images(set) {
  // Kinds other than 0 and 1 leave the hit area as SettableHitArea set it up.
  if (images.getHitAreaKind() == 0) {
    setRectangle(images.getHitRectangle());
  } else if (images.getHitAreaKind() == 1) {
    const auto circle = images.getKnobCircle();
    setCircle(circle.getCentre(), circle.getWidth() / 2.0f);
  }
}

void SpriteLookAndFeel::drawSliderFrame(juce::Graphics& g, double proportion, bool enabled) {
  images.drawFrame(g, roundedSpriteFrame(images.getNumFrames(), proportion), enabled);
}

void SpriteLookAndFeel::drawRotarySlider(juce::Graphics& g, int, int, int, int, float sliderPosProportional, float,
                                         float, juce::Slider& slider) {
  drawSliderFrame(g, sliderPosProportional, slider.isEnabled());
}

void SpriteLookAndFeel::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                         juce::Slider::SliderStyle, juce::Slider& slider) {
  // The pixel positions are ignored. The proportion comes from the slider's value, so a skewed
  // range moves the frames as it moves the thumb.
  drawSliderFrame(g, slider.valueToProportionOfLength(slider.getValue()), slider.isEnabled());
}

void SpriteLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool isMouseOverButton, bool isButtonDown) {
  // The count is checked first, so a short set is not asked for a frame it lacks. An empty image
  // with a shifted offset still counts as present: that state then shows nothing on purpose
  // instead of falling back.
  const auto present = [this](int slot) {
    if (slot >= images.getNumFrames()) return false;
    const auto& f = images.getFrame(slot);
    return !f.image.isNull() || f.offset != juce::Point<int>();
  };
  const bool enabled = button.isEnabled();
  // Toggled-on states start at slot 4. A disabled, toggled-on button given slot 7 matches base + 3
  // and is drawn at full strength; given slot 4 it is drawn as disabled.
  const int base = button.getToggleState() ? 4 : 0;
  const int slot = chooseButtonSlot(button.getToggleState(), enabled, isButtonDown, isMouseOverButton, false, present);
  // A disabled button's own picture is drawn as it is; the plain one stands in faded.
  const int frame = slot >= 0 ? slot : base;
  images.drawFrame(g, frame, enabled || frame == base + 3);
}

// ---------------------------------------------------------------------------------------

SpriteLaF::SpriteLaF(int numImages) { images.resize(juce::jmax(0, numImages)); }

void SpriteLaF::setImage(int index, const ScaledImage& image, juce::Point<int> offset) {
  if (index < 0 || index >= images.size()) return;
  images.set(index, {image, offset});
  // An empty rectangle marks the bounds as stale, so the next getBounds() measures again.
  cachedBounds = {};
}

const ScaledImage& SpriteLaF::getImage(int index) const {
  return index >= 0 && index < images.size() ? images.getReference(index).image : ScaledImage::getEmpty();
}

juce::Point<int> SpriteLaF::getImageOffset(int index) const {
  return index >= 0 && index < images.size() ? images.getReference(index).offset : juce::Point<int>();
}

void SpriteLaF::getImage(int index, ScaledImage& out, juce::Point<int>& outOffset) const {
  out = getImage(index);
  outOffset = getImageOffset(index);
}

// Union of the non-empty images, each moved by its offset: (0, 0, 20, 20) unmoved and (0, 0, 10,
// 10) moved by (15, 15) give (0, 0, 25, 25). While the result is empty, it is measured again on
// each call.
juce::Rectangle<int> SpriteLaF::getBounds() const {
  if (cachedBounds.getWidth() <= 0 || cachedBounds.getHeight() <= 0) {
    juce::Rectangle<int> total;
    for (const auto& f : images)
      if (!f.image.isNull()) total = total.getUnion(f.image.getBounds() + f.offset);
    cachedBounds = total;
  }
  return cachedBounds;
}

void SpriteLaF::drawImage(juce::Graphics& g, int index, bool enabled) const {
  const auto& image = getImage(index);
  if (image.isNull()) return;
  // Restores the caller's opacity on return, so the fade does not spread to later drawing.
  const juce::Graphics::ScopedSaveState state(g);
  g.setOpacity(enabled ? 1.0f : disabledOpacity);
  const auto offset = getImageOffset(index);
  image.draw(g, offset.x, offset.y);
}

namespace {

// A null pointer casts to null, so the getters taking a look accept null and answer their empty
// defaults.
const SpriteLaF* spriteLaF(const juce::LookAndFeel* lnf) { return dynamic_cast<const SpriteLaF*>(lnf); }
const SpriteLaF* spriteLaF(const juce::Component& c) { return spriteLaF(&c.getLookAndFeel()); }

}  // namespace

// The component forms below can fall back to the component's own size; the look-and-feel forms
// have nothing to measure and answer empty or zero.
juce::Rectangle<int> SpriteLaF::getSpriteBounds(const juce::Component& c) {
  const auto* s = spriteLaF(c);
  return s != nullptr ? s->getBounds() : c.getLocalBounds();
}

juce::Rectangle<int> SpriteLaF::getSpriteBounds(const juce::LookAndFeel* lnf) {
  const auto* s = spriteLaF(lnf);
  return s != nullptr ? s->getBounds() : juce::Rectangle<int>();
}

juce::Point<int> SpriteLaF::getSpritePivot(const juce::Component& c) {
  const auto* s = spriteLaF(c);
  return s != nullptr ? s->pivot : juce::Point<int>(c.getWidth() / 2, c.getHeight() / 2);
}

juce::Point<int> SpriteLaF::getSpritePivot(const juce::LookAndFeel* lnf) {
  const auto* s = spriteLaF(lnf);
  return s != nullptr ? s->pivot : juce::Point<int>();
}

float SpriteLaF::getSpriteRadius(const juce::Component& c) {
  const auto* s = spriteLaF(c);
  return s != nullptr ? s->radius : static_cast<float>(juce::jmin(c.getWidth(), c.getHeight())) * 0.5f;
}

float SpriteLaF::getSpriteRadius(const juce::LookAndFeel* lnf) {
  const auto* s = spriteLaF(lnf);
  return s != nullptr ? s->radius : 0.0f;
}

juce::Rectangle<int> SpriteLaF::getSpriteArea(const juce::Component& c) {
  const auto* s = spriteLaF(c);
  return s != nullptr ? s->area : c.getLocalBounds();
}

juce::Rectangle<int> SpriteLaF::getSpriteArea(const juce::LookAndFeel* lnf) {
  const auto* s = spriteLaF(lnf);
  return s != nullptr ? s->area : juce::Rectangle<int>();
}

// The size reaches from the component's origin to the far edge of the bounds, so offset images
// fit. Position (100, 80), pivot (20, 20) and bounds (5, 5, 30, 30) give (80, 60, 35, 35). Without
// a SpriteLaF the component keeps its size and is centred on the position.
void SpriteLaF::placeSpriteAt(juce::Component& c, juce::Point<int> position) {
  const auto b = getSpriteBounds(c);
  const auto p = getSpritePivot(c);
  c.setBounds(position.x - p.x, position.y - p.y, b.getX() + b.getWidth(), b.getY() + b.getHeight());
}

// ---------------------------------------------------------------------------------------

void SpriteSliderLaF::drawRotarySlider(juce::Graphics& g, int, int, int, int, float sliderPosProportional, float,
                                       float, juce::Slider& slider) {
  // With 4 images, 0.5 picks image 2. An empty list gives index 0, for which drawImage draws
  // nothing.
  drawImage(g, truncatedSpriteFrame(getNumImages(), sliderPosProportional), slider.isEnabled());
}

void SpriteSliderLaF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                       juce::Slider::SliderStyle, juce::Slider& slider) {
  drawImage(g, truncatedSpriteFrame(getNumImages(), slider.valueToProportionOfLength(slider.getValue())),
            slider.isEnabled());
}

void SpriteButtonLaF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool isMouseOverButton, bool isButtonDown) {
  // Here an image alone makes a slot present; its offset does not count. A negative slot draws
  // nothing, and a disabled button is faded whichever slot was chosen.
  const int slot = chooseButtonSlot(button.getToggleState(), button.isEnabled(), isButtonDown, isMouseOverButton,
                                    true, [this](int s) { return !getImage(s).isNull(); });
  if (slot >= 0) drawImage(g, slot, button.isEnabled());
}

// The caller owns the result and must keep it alive while a component uses it, since JUCE
// components do not own their look.
std::unique_ptr<SpriteButtonLaF> SpriteButtonLaF::fromPressedReleased(const StuffRepository& repository,
                                                                      const juce::String& base) {
  const auto folder = SpriteImages::asFolderName(base);
  const auto pressed = folder + "pressed";
  const auto released = folder + "released";
  if (!repository.hasImage(pressed) || !repository.hasImage(released)) return nullptr;
  auto lnf = std::make_unique<SpriteButtonLaF>();
  lnf->setImage(0, repository.getImage(released), {});
  lnf->setImage(2, repository.getImage(pressed), {});
  return lnf;
}

std::unique_ptr<SpriteButtonLaF> SpriteButtonLaF::fromDirections(const StuffRepository& repository,
                                                                 const juce::String& base, int type) {
  // The row is the type; the first name goes to the toggled-on slot 4, the second to slot 0. Type
  // 4 puts "on" in 4 and "off" in 0.
  static const char* const names[5][2] = {{"up", "down"}, {"down", "up"}, {"left", "right"}, {"right", "left"},
                                          {"on", "off"}};
  // Must come before the table is indexed.
  if (type < 0 || type > 4) return nullptr;
  const auto folder = SpriteImages::asFolderName(base);
  const auto first = folder + names[type][0];
  const auto second = folder + names[type][1];
  const auto mid = folder + "mid";
  const bool hasFirst = repository.hasImage(first);
  const bool hasSecond = repository.hasImage(second);
  if (!hasFirst && !hasSecond) return nullptr;
  auto lnf = std::make_unique<SpriteButtonLaF>();
  if (hasSecond) lnf->setImage(0, repository.getImage(second), {});
  if (hasFirst) lnf->setImage(4, repository.getImage(first), {});
  // The middle picture is optional and serves both toggle states: slot 2 for off, slot 6 for on.
  if (repository.hasImage(mid)) {
    lnf->setImage(2, repository.getImage(mid), {});
    lnf->setImage(6, repository.getImage(mid), {});
  }
  return lnf;
}

}  // namespace rk
