#pragma once
// Bitmaps in two pixel densities: an image with its number of image pixels per logical
// pixel, so that drawing code works in logical units and the image is drawn at its
// native density. Files carry the density in their name ("@2x" / "@1x" before the
// extension).

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace rk {

class ScaledImage {
 public:
  // Null image at the default scale.
  ScaledImage();
  ScaledImage(const juce::Image& image, int scale);
  // As fromFile. A name without a density marker gives an empty image (a zero scale
  // would divide the logical size by zero).
  explicit ScaledImage(const juce::File& file);
  // A cleared ARGB image of the logical size; a scale of 0 means the default scale.
  ScaledImage(int width, int height, int scale);

  // A cleared ARGB image of width x scale by height x scale pixels; a scale of 0 or less
  // (or an empty size) gives an empty image at the default scale.
  static ScaledImage createBlank(int width, int height, int scale);
  static ScaledImage createBlank(int width, int height);
  // The one shared empty image.
  static const ScaledImage& getEmpty();

  // The main display's scale factor, read once (on first use) and kept for the process.
  static double getDisplayScaleFactor();
  // That factor rounded to the nearest integer (at least 1).
  static int getDefaultScale();
  // Replaces the cached factor: tests and tools force a display density with it.
  static void setDisplayScaleFactor(double factor);

  // 2 for a name ending "@2x", 1 for "@1x" (ignoring case), else 0.
  static int getScaleFromFileName(const juce::String& nameWithoutExtension);
  static ScaledImage fromFile(const juce::File& file);

  void setImage(const juce::Image& image, int scale);
  ScaledImage createCopy() const;
  void clear();
  void clear(juce::Rectangle<int> logicalArea, juce::Colour colour);

  juce::Colour getPixelAt(int x, int y) const;
  juce::Colour getPixelAt(juce::Point<int> p) const { return getPixelAt(p.x, p.y); }

  const juce::Image& getImage() const { return image_; }
  bool isNull() const { return image_.isNull(); }
  int getScale() const { return scale_; }
  int getPixelWidth() const { return image_.getWidth(); }
  int getPixelHeight() const { return image_.getHeight(); }
  juce::Rectangle<int> getBounds() const { return bounds_; }
  juce::Rectangle<float> getLogicalBounds() const { return logicalBounds_; }
  float getLogicalWidth() const { return logicalBounds_.getWidth(); }
  float getLogicalHeight() const { return logicalBounds_.getHeight(); }

  // True only when the scale equals the display's factor itself (none match at 1.5).
  bool matchesDisplayScale() const;

  // Crops to the smallest rectangle holding every pixel with a non-zero alpha; a fully
  // transparent image becomes null. With alignToScale the edges land on multiples of
  // the scale.
  void trim(bool alignToScale);

  // A graphics context on the image that draws in logical units.
  std::unique_ptr<juce::Graphics> createGraphicsContext() const;

  void draw(juce::Graphics& g, int x, int y) const;
  // The transform applies to logical coordinates.
  void draw(juce::Graphics& g, const juce::AffineTransform& transform) const;
  // Both rectangles in logical units.
  void draw(juce::Graphics& g, juce::Rectangle<int> destination, juce::Rectangle<int> source) const;

  // Writes folder/baseName + "@2x" / "@1x" / "" + ".png", replacing an existing file.
  bool savePng(const juce::File& folder, const juce::String& baseName) const;

 private:
  void updateBounds();

  juce::Image image_;
  int scale_;
  juce::Rectangle<int> bounds_;
  juce::Rectangle<float> logicalBounds_;
};

// Writes an image as PNG through a 32768-byte buffered stream, replacing the file.
bool writePngFile(const juce::Image& image, const juce::File& file);

// Hue, saturation and lightness colouring of grey-scale artwork.
class ImageTint {
 public:
  ImageTint() = default;
  explicit ImageTint(const juce::String& text) { parse(text); }

  bool isValid() const { return hue >= 0.0f; }
  // "h s l [a]" as integers (degrees, percent, percent, 0..255) or as floats when the
  // text holds "." or ","; or eight hexadecimal digits of an ARGB colour. Anything else
  // changes nothing.
  void parse(const juce::String& text);
  // The tint's fields from a colour (as the hexadecimal form of parse).
  void setFromColour(juce::Colour colour);

  void applyTo(juce::Image& image) const;
  juce::Colour applyTo(juce::Colour colour) const;
  juce::Image tinted(const juce::Image& source, juce::Image::PixelFormat format) const;
  ScaledImage tinted(const ScaledImage& source) const;

  float hue = -1.0f;
  float saturation = -1.0f;
  float lightness = -1.0f;
  float alpha = -1.0f;

 private:
  juce::Colour colourFor(juce::Colour c) const;
};

juce::Colour colouriseColour(juce::Colour c, juce::Colour tint);
void colouriseImage(juce::Image& image, juce::Colour tint);
juce::Image colouriseImageCopy(const juce::Image& image, juce::Colour tint);

// Double-density PNG files into normal-density ones.
bool makeHalfSizeImageFile(const juce::File& source, const juce::File& destination);
void makeHalfSizeNumberedImages(int count, const juce::File& sourceFolder, const juce::String& sourcePrefix,
                                const juce::File& destinationFolder, const juce::String& destinationPrefix);
void makeHalfSizeImagesInFolder(const juce::File& sourceFolder, const juce::String& wildcard,
                                const juce::File& destinationFolder);

}  // namespace rk
