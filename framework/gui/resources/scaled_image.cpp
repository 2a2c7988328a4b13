/*
 * Ties a bitmap to its pixel density and draws it at logical size, recolours grey artwork, and
 * writes PNG files. Pixels and scale enter through setImage, which derives both bounds from them.
 * Drawing shrinks the context by the scale and places the bitmap in image pixels. juce::Image
 * shares its pixels when copied: clear and the in-place tints reach other holders of the same
 * image, and functions that must spare the source copy it first. The display scale is one
 * mutex-guarded value for the process.
 */
#include "framework/gui/resources/scaled_image.h"

#include "framework/gui/resources/image_decoding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <mutex>
#include <optional>

namespace rk {

namespace {

std::mutex& displayScaleMutex() {
  static std::mutex m;
  return m;
}

std::optional<double>& cachedDisplayScale() {
  static std::optional<double> value;
  return value;
}

// Without a message manager there is no desktop to ask; the answer is then not kept,
// so that a later GUI start still reads the real display.
std::optional<double> readMainDisplayScale() {
  if (juce::MessageManager::getInstanceWithoutCreating() == nullptr) return std::nullopt;
  const juce::MessageManagerLock lock;
  if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) return display->scale;
  // Reached with a desktop but no primary display; unlike the answer without a message manager,
  // this 1.0 is cached.
  return 1.0;
}

juce::Image blankArgb(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  return juce::Image(juce::Image::ARGB, width, height, true);
}

}  // namespace

double ScaledImage::getDisplayScaleFactor() {
  std::lock_guard<std::mutex> guard(displayScaleMutex());
  auto& cached = cachedDisplayScale();
  if (!cached) {
    if (auto read = readMainDisplayScale()) cached = *read;
    else return 1.0;
  }
  return *cached;
}

void ScaledImage::setDisplayScaleFactor(double factor) {
  std::lock_guard<std::mutex> guard(displayScaleMutex());
  cachedDisplayScale() = factor;
}

// A factor of 1.25 gives 1 and 1.75 gives 2; 0.4 rounds to 0 and is raised to 1, because the scale
// later divides sizes.
int ScaledImage::getDefaultScale() { return juce::jmax(1, juce::roundToInt(getDisplayScaleFactor())); }

ScaledImage::ScaledImage() : scale_(getDefaultScale()) {}

ScaledImage::ScaledImage(const juce::Image& image, int scale) : scale_(scale) { setImage(image, scale); }

ScaledImage::ScaledImage(const juce::File& file) : ScaledImage(fromFile(file)) {}

ScaledImage::ScaledImage(int width, int height, int scale)
    : ScaledImage(createBlank(width, height, scale == 0 ? getDefaultScale() : scale)) {}

ScaledImage ScaledImage::createBlank(int width, int height, int scale) {
  if (scale <= 0) return ScaledImage();
  return ScaledImage(blankArgb(width * scale, height * scale), scale);
}

ScaledImage ScaledImage::createBlank(int width, int height) { return createBlank(width, height, getDefaultScale()); }

const ScaledImage& ScaledImage::getEmpty() {
  static const ScaledImage empty;
  return empty;
}

int ScaledImage::getScaleFromFileName(const juce::String& nameWithoutExtension) {
  if (nameWithoutExtension.endsWithIgnoreCase("@2x")) return 2;
  if (nameWithoutExtension.endsWithIgnoreCase("@1x")) return 1;
  return 0;
}

ScaledImage ScaledImage::fromFile(const juce::File& file) {
  const int scale = getScaleFromFileName(file.getFileNameWithoutExtension());
  if (scale == 0 || !file.existsAsFile()) return ScaledImage();
  const juce::Image image = decodeImageFile(file);
  if (image.isNull()) return ScaledImage();
  return ScaledImage(image, scale);
}

void ScaledImage::setImage(const juce::Image& image, int scale) {
  image_ = image;
  scale_ = scale;
  updateBounds();
}

// Must run after a change of image or scale. The whole-number bounds drop a fraction: 5 pixels at
// scale 2 are 2.5 wide in logicalBounds_ but 2 in bounds_. The minimum of 1 keeps a zero scale
// from dividing by zero.
void ScaledImage::updateBounds() {
  const float s = static_cast<float>(juce::jmax(1, scale_));
  logicalBounds_ = {0.0f, 0.0f, static_cast<float>(image_.getWidth()) / s, static_cast<float>(image_.getHeight()) / s};
  bounds_ = {0, 0, static_cast<int>(logicalBounds_.getWidth()), static_cast<int>(logicalBounds_.getHeight())};
}

ScaledImage ScaledImage::createCopy() const {
  return ScaledImage(image_.isNull() ? juce::Image() : image_.createCopy(), scale_);
}

void ScaledImage::clear() {
  if (!image_.isNull()) image_.clear(image_.getBounds());
}

void ScaledImage::clear(juce::Rectangle<int> logicalArea, juce::Colour colour) {
  if (!image_.isNull()) image_.clear(logicalArea * scale_, colour);
}

juce::Colour ScaledImage::getPixelAt(int x, int y) const { return image_.getPixelAt(x * scale_, y * scale_); }

bool ScaledImage::matchesDisplayScale() const { return static_cast<double>(scale_) == getDisplayScaleFactor(); }

void ScaledImage::trim(bool alignToScale) {
  if (image_.isNull()) return;
  const int w = image_.getWidth(), h = image_.getHeight();
  // The box starts inside out, so the first visible pixel sets all four edges, and an image
  // without one leaves right below left. Right and bottom are exclusive: a lone pixel at (3, 5)
  // gives 3, 5, 4, 6.
  int left = w, top = h, right = 0, bottom = 0;
  {
    const juce::Image::BitmapData data(image_, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (data.getPixelColour(x, y).getAlpha() != 0) {
          left = juce::jmin(left, x);
          right = juce::jmax(right, x + 1);
          top = juce::jmin(top, y);
          bottom = juce::jmax(bottom, y + 1);
        }
  }
  if (right <= left || bottom <= top) {
    setImage({}, scale_);
    return;
  }
  if (alignToScale && scale_ > 1) {
    // Edges move outwards so no visible pixel is lost: at scale 2, left 3 becomes 2 and right 7
    // becomes 8.
    left -= left % scale_;
    top -= top % scale_;
    right = (right + scale_ - 1) / scale_ * scale_;
    bottom = (bottom + scale_ - 1) / scale_ * scale_;
  }
  const juce::Rectangle<int> area(left, top, right - left, bottom - top);
  if (image_.getBounds().contains(area)) {
    // The clipped image refers to the original pixels rather than copying them, so later drawing
    // into either shows in both.
    setImage(image_.getClippedImage(area), scale_);
    return;
  }
  // The aligned edges lie past an odd-sized image: copy into an image of the full
  // aligned size, so that its logical size stays whole.
  juce::Image out(image_.getFormat(), area.getWidth(), area.getHeight(), true);
  // With 5 columns at scale 2, a right edge of 5 is aligned to 6: five columns are copied and the
  // sixth stays transparent.
  const auto kept = area.getIntersection(image_.getBounds());
  {
    juce::Graphics g(out);
    g.drawImageAt(image_.getClippedImage(kept), kept.getX() - area.getX(), kept.getY() - area.getY());
  }
  setImage(out, scale_);
}

// Needs a non-null image. Though the method is const, drawing through the context changes the
// pixels, also for copies that share them.
std::unique_ptr<juce::Graphics> ScaledImage::createGraphicsContext() const {
  auto g = std::make_unique<juce::Graphics>(image_);
  g->addTransform(juce::AffineTransform::scale(static_cast<float>(scale_)));
  return g;
}

// At scale 2 the context is halved and x = 10 becomes 20, so the image still lands at logical 10.
// In a context already doubled for the display the two factors cancel, and one image pixel meets
// one device pixel.
void ScaledImage::draw(juce::Graphics& g, int x, int y) const {
  if (image_.isNull() || scale_ <= 0) return;
  const juce::Graphics::ScopedSaveState save(g);
  g.addTransform(juce::AffineTransform::scale(1.0f / static_cast<float>(scale_)));
  g.drawImageAt(image_, x * scale_, y * scale_, false);
}

void ScaledImage::draw(juce::Graphics& g, const juce::AffineTransform& t) const {
  if (image_.isNull() || scale_ <= 0) return;
  const float s = static_cast<float>(scale_);
  // Equals shrinking by the scale first and applying t afterwards, so the translation column stays
  // undivided: at scale 2 with a shift of 10, image pixel 8 lands at 14.
  g.drawImageTransformed(image_, juce::AffineTransform(t.mat00 / s, t.mat01 / s, t.mat02, t.mat10 / s, t.mat11 / s, t.mat12),
                         false);
}

void ScaledImage::draw(juce::Graphics& g, juce::Rectangle<int> dst, juce::Rectangle<int> src) const {
  if (image_.isNull() || scale_ <= 0) return;
  const juce::Graphics::ScopedSaveState save(g);
  g.addTransform(juce::AffineTransform::scale(1.0f / static_cast<float>(scale_)));
  const auto d = dst * scale_;
  const auto s = src * scale_;
  g.drawImage(image_, d.getX(), d.getY(), d.getWidth(), d.getHeight(), s.getX(), s.getY(), s.getWidth(), s.getHeight(),
              false);
}

bool writePngFile(const juce::Image& image, const juce::File& file) {
  if (image.isNull()) return false;
  // FileOutputStream continues at the end of an existing file, so the old one has to go first or
  // the new PNG would follow its bytes.
  if (file.exists() && !file.deleteFile()) return false;
  juce::FileOutputStream out(file, 32768);
  if (!out.openedOk()) return false;
  juce::PNGImageFormat png;
  return png.writeImageToStream(image, out) && out.getStatus().wasOk();
}

// The suffixes are the ones getScaleFromFileName recognises, so files saved at scale 1 or 2 load
// again at the same density; other scales add no marker for fromFile to read.
bool ScaledImage::savePng(const juce::File& folder, const juce::String& baseName) const {
  const char* suffix = scale_ == 2 ? "@2x" : scale_ == 1 ? "@1x" : "";
  return writePngFile(image_, folder.getChildFile(baseName + suffix + ".png"));
}

// ---------------------------------------------------------------------------------------
// Tints

void ImageTint::parse(const juce::String& text) {
  if (text.isEmpty()) return;
  if (text.containsChar(' ')) {
    juce::StringArray tokens;
    tokens.addTokens(text, " ", "");
    if (tokens.size() < 3) return;
    if (text.containsAnyOf(".,")) {
      hue = tokens[0].getFloatValue();
      saturation = tokens[1].getFloatValue();
      lightness = tokens[2].getFloatValue();
      alpha = tokens.size() > 3 ? tokens[3].getFloatValue() : 1.0f;
    } else {
      // "180 50 0" gives hue 0.5, saturation 0.5, lightness 0 and, with no fourth number, alpha 1.
      hue = static_cast<float>(tokens[0].getIntValue()) / 360.0f;
      saturation = static_cast<float>(tokens[1].getIntValue()) / 100.0f;
      lightness = static_cast<float>(tokens[2].getIntValue()) / 100.0f;
      alpha = static_cast<float>(tokens.size() > 3 ? tokens[3].getIntValue() : 255) / 255.0f;
    }
    return;
  }
  if (text.containsOnly("0123456789abcdefABCDEF")) setFromColour(juce::Colour(static_cast<juce::uint32>(text.getHexValue64())));
}

// Converts brightness to a lightness from -1 (black) through 0 to 1 (white), as colourFor expects.
// Full red has s = 1 and b = 1, giving lightness 0 and saturation 1; at b = 0.5 lightness is -0.5,
// span 0.5, and saturation is still 1.
void ImageTint::setFromColour(juce::Colour colour) {
  float h = 0, s = 0, b = 0;
  colour.getHSB(h, s, b);
  hue = h;
  lightness = (2.0f - s) * b - 1.0f;
  // Pure black and pure white sit at lightness -1 / +1, where the saturation has no
  // meaning (and the formula divides by zero): they carry none.
  const float span = 1.0f - std::abs(lightness);
  saturation = span > 0.0f ? s * b / span : 0.0f;
  alpha = colour.getFloatAlpha();
}

juce::Colour ImageTint::colourFor(juce::Colour c) const {
  const float f = c.getBrightness();
  const juce::Colour base =
      juce::Colour::greyLevel(0.5f).interpolatedWith(juce::Colour::fromHSV(hue, 1.0f, 1.0f, 1.0f), saturation);
  const float g = lightness;
  // t runs from -1 (black) through 0 (the base colour) to 1 (white). At lightness 0 it is 2f - 1,
  // so mid-grey becomes the base colour itself; at 0.5 black artwork already gives t = 0, and at
  // -0.5 white artwork gets no further than 0.
  const float t = g >= 0.0f ? 1.0f - 2.0f * (1.0f - g) * (1.0f - f) : 2.0f * (g + 1.0f) * f - 1.0f;
  return t >= 0.0f ? base.interpolatedWith(juce::Colours::white, t) : base.interpolatedWith(juce::Colours::black, -t);
}

juce::Colour ImageTint::applyTo(juce::Colour colour) const {
  return colourFor(colour).withAlpha(colour.getFloatAlpha() * alpha);
}

namespace {

// Visits every pixel whose alpha is not zero and replaces it by what the function gives.
template <typename Fn>
void recolourOpaquePixels(juce::Image& image, Fn&& fn) {
  juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
  for (int y = 0; y < data.height; ++y)
    for (int x = 0; x < data.width; ++x) {
      const juce::Colour c = data.getPixelColour(x, y);
      if (c.getAlpha() != 0) data.setPixelColour(x, y, fn(c));
    }
}

}  // namespace

void ImageTint::applyTo(juce::Image& image) const {
  if (!isValid() || image.isNull()) return;
  if (alpha == 0.0f) {
    image.clear(image.getBounds());
    return;
  }
  // Fixed-point alpha with 1024 as one: 0.5 gives 512, and a pixel alpha of 200 becomes 512 * 200
  // >> 10 = 100. The cap keeps a tint alpha above 1 from wrapping in eight bits.
  const int factor = static_cast<int>(alpha * 1024.0f);
  recolourOpaquePixels(image, [&](juce::Colour c) {
    return colourFor(c).withAlpha(static_cast<juce::uint8>(juce::jmin(255, (factor * c.getAlpha()) >> 10)));
  });
}

juce::Image ImageTint::tinted(const juce::Image& source, juce::Image::PixelFormat format) const {
  if (source.isNull()) return {};
  // convertedToFormat returns the same shared image when the format already matches, so that case
  // needs createCopy to keep the source untouched.
  juce::Image copy = source.getFormat() == format ? source.createCopy() : source.convertedToFormat(format);
  applyTo(copy);
  return copy;
}

ScaledImage ImageTint::tinted(const ScaledImage& source) const {
  ScaledImage copy = source.createCopy();
  juce::Image pixels = copy.getImage();  // shares the copy's pixel data
  applyTo(pixels);
  return copy;
}

juce::Colour colouriseColour(juce::Colour c, juce::Colour tint) {
  if (c.getAlpha() == 0) return c;
  ImageTint t;
  t.setFromColour(tint);
  // Held at 1 so that the tint's opacity counts once, in the return below: a half-opaque colour
  // with a half-opaque tint gives a quarter, not an eighth.
  t.alpha = 1.0f;
  return t.applyTo(c).withMultipliedAlpha(tint.getFloatAlpha());
}

void colouriseImage(juce::Image& image, juce::Colour tint) {
  if (image.isNull()) return;
  if (tint.getAlpha() == 0) {
    image.clear(image.getBounds());
    return;
  }
  recolourOpaquePixels(image, [&](juce::Colour c) { return colouriseColour(c, tint); });
}

juce::Image colouriseImageCopy(const juce::Image& image, juce::Colour tint) {
  if (image.isNull()) return {};
  juce::Image copy = image.createCopy();
  colouriseImage(copy, tint);
  return copy;
}

// ---------------------------------------------------------------------------------------
// Half-size conversion

bool makeHalfSizeImageFile(const juce::File& source, const juce::File& destination) {
  if (!source.existsAsFile()) return false;
  const juce::Image image = decodeImageFile(source);
  if (image.isNull()) return false;
  // Odd sizes round up, so 5 pixels become 3 and the last column keeps its place.
  juce::Image half(juce::Image::ARGB, (image.getWidth() + 1) / 2, (image.getHeight() + 1) / 2, true);
  {
    juce::Graphics g(half);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(image, juce::AffineTransform::scale(0.5f), false);
  }
  return writePngFile(half, destination);
}

void makeHalfSizeNumberedImages(int count, const juce::File& sourceFolder, const juce::String& sourcePrefix,
                                const juce::File& destinationFolder, const juce::String& destinationPrefix) {
  for (int i = 0; i < count; ++i)
    makeHalfSizeImageFile(sourceFolder.getChildFile(sourcePrefix + juce::String(i)),
                          destinationFolder.getChildFile(destinationPrefix + juce::String(i)));
}

void makeHalfSizeImagesInFolder(const juce::File& sourceFolder, const juce::String& wildcard,
                                const juce::File& destinationFolder) {
  for (const auto& file : sourceFolder.findChildFiles(juce::File::findFiles, false, wildcard)) {
    const juce::String name = file.getFileName();
    if (!name.contains("@2x")) break;
    makeHalfSizeImageFile(file, destinationFolder.getChildFile(name.replaceFirstOccurrenceOf("@2x", "@1x")));
  }
}

}  // namespace rk
