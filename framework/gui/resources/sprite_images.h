#pragma once
// A sprite's frames (knob positions, button states, meter lamps) with the layout facts
// that widgets need, the builders that assemble a set from files, the resource
// repository, film strips or a cross-fade, and the renderer that turns high-resolution
// frames of a circular control into matched normal- and double-density sets.

#include <juce_graphics/juce_graphics.h>

#include <memory>

#include "framework/gui/resources/scaled_image.h"

namespace rk {

class StuffRepository;

class SpriteImages {
 public:
  struct Frame {
    ScaledImage image;
    juce::Point<int> offset;  // logical position of the image's top-left corner
  };

  explicit SpriteImages(int numFrames);

  // Ignored when the index is out of range.
  void setFrame(int index, const Frame& frame);
  int getNumFrames() const { return frames_.size(); }
  // An empty frame for an index out of range.
  const Frame& getFrame(int index) const;

  juce::Rectangle<float> getKnobCircle() const { return knobCircle_; }
  void setKnobCircle(juce::Rectangle<float> r) { knobCircle_ = r; }
  juce::Rectangle<int> getHitRectangle() const { return hitRectangle_; }
  void setHitRectangle(juce::Rectangle<int> r) { hitRectangle_ = r; }
  // 0: the hit rectangle; 1: the circle inscribed in the knob circle.
  int getHitAreaKind() const { return hitAreaKind_; }
  void setHitAreaKind(int kind) { hitAreaKind_ = kind; }
  float getDisabledOpacity() const { return disabledOpacity_; }
  void setDisabledOpacity(float opacity) { disabledOpacity_ = opacity; }

  // Union of the frames' logical bounds at their offsets.
  juce::Rectangle<int> getBounds() const;
  // (0, 0) to the bounds' right and bottom edges.
  juce::Rectangle<int> getExtent() const;

  void drawFrame(juce::Graphics& g, int index, bool enabled) const;
  bool saveFrames(const juce::File& folder, const juce::String& prefix) const;
  bool saveFilmStrip(const juce::File& folder, const juce::String& name) const;

  // Builders: a new set, or null.
  static std::unique_ptr<SpriteImages> fromFolder(const juce::File& folder, const juce::String& wildcard);
  static std::unique_ptr<SpriteImages> fromNumberedFiles(int count, const juce::File& folder, const juce::String& prefix);
  static std::unique_ptr<SpriteImages> fromNumberedImages(int count, const StuffRepository& repository,
                                                          const juce::String& prefix);
  // Null for a count of 0 or less.
  static std::unique_ptr<SpriteImages> fromFilmStrip(const StuffRepository& repository, const juce::String& name,
                                                     int count, bool vertical);
  static std::unique_ptr<SpriteImages> fromOnOff(const StuffRepository& repository, const juce::String& base);
  static std::unique_ptr<SpriteImages> fromFade(const StuffRepository& repository, const juce::String& base, int count);
  static std::unique_ptr<SpriteImages> fromPressedReleased(const StuffRepository& repository, const juce::String& base);
  // type 0 up/down, 1 down/up, 2 left/right, 3 right/left, 4 on/off (first/second).
  static std::unique_ptr<SpriteImages> fromDirections(const StuffRepository& repository, const juce::String& base,
                                                      int type);

  // A base name made a folder name: "knob" and "knob/" both give "knob/".
  static juce::String asFolderName(const juce::String& base);

 private:
  juce::Array<Frame> frames_;
  mutable juce::Rectangle<int> cachedBounds_;
  juce::Rectangle<float> knobCircle_;
  juce::Rectangle<int> hitRectangle_;
  int hitAreaKind_ = 0;
  float disabledOpacity_ = 0.5f;
};

// Maps source pixels to output pixels so that a chosen source point lands on the centre
// of an output pixel at normal density; grid is the output density.
class PixelSnappedTransform {
 public:
  PixelSnappedTransform() { update(); }

  void setScale(float scale);
  void setGrid(int grid);
  void setOrigin(juce::Point<float> origin);
  float getScale() const { return scale_; }
  int getGrid() const { return grid_; }
  juce::Point<float> getOrigin() const { return origin_; }
  const juce::AffineTransform& getTransform() const { return transform_; }

  float scaleLength(float length) const { return length * scale_; }
  int scaleLength(int length, bool snapToGrid) const;
  juce::Point<float> transformPoint(juce::Point<float> p) const { return p.transformedBy(transform_); }
  juce::Point<float> transformPixel(juce::Point<int> p) const;
  juce::Point<int> transformPixelSnapped(juce::Point<int> p) const;
  juce::Rectangle<float> transformRectangle(juce::Rectangle<float> r) const;
  juce::Rectangle<int> getAlignedBounds(juce::Rectangle<int> sourceRectangle) const;
  juce::Image render(const juce::Image& source) const;

 private:
  void update();

  float scale_ = 1.0f;
  int grid_ = 1;
  juce::Point<float> origin_;
  juce::AffineTransform transform_;
};

class SpriteRenderer {
 public:
  // Nothing happens when either radius is 0.
  void setup(int numFrames, float outputRadius, float sourceRadius, juce::Point<float> sourceCentre);
  void renderFrame(int index, const juce::Image& source);
  bool loadNumberedFiles(const juce::File& folder, const juce::String& prefix);
  bool loadGrid(const juce::File& file, int rows, int columns, bool rowMajor);

  // The set for the default display scale; the renderer keeps ownership.
  SpriteImages* getImages() const;
  SpriteImages* getImages1x() const { return images1x_.get(); }
  SpriteImages* getImages2x() const { return images2x_.get(); }
  int getNumFrames() const { return images1x_ != nullptr ? images1x_->getNumFrames() : 0; }
  const PixelSnappedTransform& getTransform1x() const { return transform1x_; }
  const PixelSnappedTransform& getTransform2x() const { return transform2x_; }

 private:
  PixelSnappedTransform transform1x_;
  PixelSnappedTransform transform2x_;
  std::unique_ptr<SpriteImages> images1x_;
  std::unique_ptr<SpriteImages> images2x_;
};

}  // namespace rk
