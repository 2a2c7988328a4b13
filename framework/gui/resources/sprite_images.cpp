/*
 * Builds ordered sets of frames from files, repository images or strips, and measures, draws and
 * saves them. Builders create a set of fixed size and fill it through setFrame; a slot left
 * unfilled holds a null image and draws nothing. PixelSnappedTransform keeps a scale-and-shift
 * matrix that its setters recompute. SpriteRenderer uses two of them: setup comes first and makes
 * the transforms and two blank sets, renderFrame then draws a source at both densities, and
 * getImages returns the set for the display.
 */
#include "framework/gui/resources/sprite_images.h"

#include <cmath>

#include "framework/gui/resources/image_decoding.h"
#include "framework/gui/resources/stuff_repository.h"
#include "framework/gui/util/component_utils.h"

namespace rk {

SpriteImages::SpriteImages(int numFrames) {
  for (int i = 0; i < numFrames; ++i) frames_.add(Frame{});
}

// An index outside the set is ignored, so the set never grows here. The cached bounds are dropped
// because the union may change with the frame.
void SpriteImages::setFrame(int index, const Frame& frame) {
  if (index < 0 || index >= frames_.size()) return;
  frames_.set(index, frame);
  cachedBounds_ = {};
}

const SpriteImages::Frame& SpriteImages::getFrame(int index) const {
  if (index < 0 || index >= frames_.size()) {
    static const Frame empty{};
    return empty;
  }
  return frames_.getReference(index);
}

juce::Rectangle<int> SpriteImages::getBounds() const {
  // An empty rectangle stands for not computed, so a set with no images scans its frames on each
  // call. Frames of 10 by 10 at offsets (0, 0) and (5, 0) give a width of 15.
  if (cachedBounds_.getWidth() <= 0 || cachedBounds_.getHeight() <= 0) {
    juce::Rectangle<int> u;
    for (const auto& f : frames_)
      if (!f.image.isNull()) u = u.getUnion(f.image.getBounds() + f.offset);
    cachedBounds_ = u;
  }
  return cachedBounds_;
}

// Measures from the origin, margin included: bounds at (2, 3) of size 10 by 10 give 12 by 13.
juce::Rectangle<int> SpriteImages::getExtent() const {
  const auto b = getBounds();
  return {0, 0, b.getRight(), b.getBottom()};
}

void SpriteImages::drawFrame(juce::Graphics& g, int index, bool enabled) const {
  if (index < 0 || index >= frames_.size()) return;
  const juce::Graphics::ScopedSaveState save(g);
  g.setOpacity(enabled ? 1.0f : disabledOpacity_);
  const auto& f = frames_.getReference(index);
  f.image.draw(g, f.offset.x, f.offset.y);
}

bool SpriteImages::saveFrames(const juce::File& folder, const juce::String& prefix) const {
  folder.createDirectory();
  if (!folder.isDirectory()) return false;
  bool all = true;
  // savePng stands left of && so that it runs for the remaining frames after one has failed. A
  // frame with a null image counts as a failure.
  for (int i = 0; i < frames_.size(); ++i) all = frames_.getReference(i).image.savePng(folder, prefix + juce::String(i)) && all;
  return all;
}

bool SpriteImages::saveFilmStrip(const juce::File& folder, const juce::String& name) const {
  if (frames_.isEmpty()) return false;
  if (!folder.createDirectory().wasOk() || !folder.isDirectory()) return false;
  const ScaledImage& first = frames_.getReference(0).image;
  // The first frame sets the cell size and the scale: four frames of 32 units make a strip 128
  // high. Frame offsets are not applied, and a null first frame gives a size of zero, hence no
  // strip.
  const int w = first.getBounds().getWidth(), h = first.getBounds().getHeight();
  ScaledImage strip = ScaledImage::createBlank(w, h * frames_.size(), first.getScale());
  if (strip.isNull()) return false;
  {
    auto g = strip.createGraphicsContext();
    for (int i = 0; i < frames_.size(); ++i) frames_.getReference(i).image.draw(*g, 0, i * h);
  }
  return strip.savePng(folder, name);
}

juce::String SpriteImages::asFolderName(const juce::String& base) { return base.endsWith("/") ? base : base + "/"; }

namespace {

using Set = std::unique_ptr<SpriteImages>;

// Frame i of the set from the repository image of that name; a missing one leaves the
// frame empty.
void setRepositoryFrame(SpriteImages& set, int index, const StuffRepository& repository, const juce::String& name) {
  if (repository.hasImage(name)) set.setFrame(index, {repository.getImage(name), {}});
}

struct NamedSlot {
  int index;
  const char* name;
};

// A set of numFrames frames holding the two images of the base folder in their slots;
// null when neither image exists.
Set fromTwoImages(const StuffRepository& repository, const juce::String& base, int numFrames, NamedSlot a, NamedSlot b) {
  const juce::String folder = SpriteImages::asFolderName(base);
  if (!repository.hasImage(folder + a.name) && !repository.hasImage(folder + b.name)) return nullptr;
  auto set = std::make_unique<SpriteImages>(numFrames);
  setRepositoryFrame(*set, a.index, repository, folder + a.name);
  setRepositoryFrame(*set, b.index, repository, folder + b.name);
  return set;
}

}  // namespace

Set SpriteImages::fromFolder(const juce::File& folder, const juce::String& wildcard) {
  auto files = folder.findChildFiles(juce::File::findFiles, false, wildcard);
  if (files.isEmpty()) return nullptr;
  // The folder listing has no promised order. The comparison is textual, so "10.png" comes before
  // "2.png"; numbered files need leading zeros to keep their order.
  std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
    return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
  });
  auto set = std::make_unique<SpriteImages>(files.size());
  for (int i = 0; i < files.size(); ++i) {
    ScaledImage image = ScaledImage::fromFile(files.getReference(i));
    if (image.isNull()) return nullptr;
    set->setFrame(i, {image, {}});
  }
  return set;
}

Set SpriteImages::fromNumberedFiles(int count, const juce::File& folder, const juce::String& prefix) {
  if (count <= 0) return nullptr;
  auto set = std::make_unique<SpriteImages>(count);
  for (int i = 0; i < count; ++i) {
    const juce::String name = prefix + juce::String(i);
    // The name itself, else the names saveFrames writes (the display's density first):
    // a density marker can only follow the number.
    ScaledImage image = ScaledImage::fromFile(folder.getChildFile(name));
    const int preferred = ScaledImage::getDefaultScale();
    for (int scale : {preferred, 3 - preferred})
      if (image.isNull() && (scale == 1 || scale == 2))
        image = ScaledImage::fromFile(folder.getChildFile(name + "@" + juce::String(scale) + "x.png"));
    if (image.isNull()) return nullptr;
    set->setFrame(i, {image, {}});
  }
  return set;
}

Set SpriteImages::fromNumberedImages(int count, const StuffRepository& repository, const juce::String& prefix) {
  if (count <= 0) return nullptr;
  auto set = std::make_unique<SpriteImages>(count);
  for (int i = 0; i < count; ++i) {
    const juce::String name = prefix + juce::String(i);
    if (!repository.hasImage(name)) return nullptr;
    set->setFrame(i, {repository.getImage(name), {}});
  }
  return set;
}

Set SpriteImages::fromFilmStrip(const StuffRepository& repository, const juce::String& name, int count, bool vertical) {
  // A count of zero or less has no piece size; no set rather than a division by it.
  if (count <= 0) return nullptr;
  const ScaledImage& strip = repository.getImageOrEmpty(name);
  auto set = std::make_unique<SpriteImages>(count);
  // Unlike in the numbered builders, a missing image gives count empty frames rather than null, so
  // callers have to test the frames.
  if (strip.isNull()) return set;
  const juce::Image& pixels = strip.getImage();
  // Sizes are in image pixels and the division drops the rest: 130 pixels over 4 frames give
  // pieces of 32 and leave the last 2 unused. A strip with fewer pixels than frames gives size 0
  // and empty frames.
  const int pw = vertical ? pixels.getWidth() : pixels.getWidth() / count;
  const int ph = vertical ? pixels.getHeight() / count : pixels.getHeight();
  if (pw <= 0 || ph <= 0) return set;
  for (int i = 0; i < count; ++i) {
    const juce::Rectangle<int> piece(vertical ? 0 : i * pw, vertical ? i * ph : 0, pw, ph);
    set->setFrame(i, {ScaledImage(pixels.getClippedImage(piece), strip.getScale()), {}});
  }
  return set;
}

Set SpriteImages::fromOnOff(const StuffRepository& repository, const juce::String& base) {
  return fromTwoImages(repository, base, 2, {0, "off"}, {1, "on"});
}

Set SpriteImages::fromFade(const StuffRepository& repository, const juce::String& base, int count) {
  const juce::String folder = asFolderName(base);
  // Two frames are the least that have both ends, and count - 1 divides below. "on" is required;
  // without "off" it fades in from transparency.
  if (count < 2 || !repository.hasImage(folder + "on")) return nullptr;
  const ScaledImage on = repository.getImage(folder + "on");
  const ScaledImage& off = repository.getImageOrEmpty(folder + "off");
  auto set = std::make_unique<SpriteImages>(count);
  for (int i = 0; i < count; ++i) {
    ScaledImage frame = ScaledImage::createBlank(on.getBounds().getWidth(), on.getBounds().getHeight(), on.getScale());
    if (!frame.isNull()) {
      auto g = frame.createGraphicsContext();
      if (!off.isNull()) {
        g->setOpacity(1.0f);
        off.draw(*g, 0, 0);
      }
      // Five frames give opacities 0, 0.25, 0.5, 0.75 and 1; the ends are set outright, so the
      // last frame shows the full "on" image.
      g->setOpacity(i == 0 ? 0.0f : i == count - 1 ? 1.0f : static_cast<float>(i) / static_cast<float>(count - 1));
      on.draw(*g, 0, 0);
    }
    set->setFrame(i, {frame, {}});
  }
  return set;
}

// Uses two slots of the eight-slot layout that fromDirections also fills; the other six stay
// empty.
Set SpriteImages::fromPressedReleased(const StuffRepository& repository, const juce::String& base) {
  return fromTwoImages(repository, base, 8, {0, "released"}, {2, "pressed"});
}

Set SpriteImages::fromDirections(const StuffRepository& repository, const juce::String& base, int type) {
  static const char* const names[5][2] = {{"up", "down"}, {"down", "up"}, {"left", "right"}, {"right", "left"}, {"on", "off"}};
  const juce::String folder = asFolderName(base);
  const bool known = type >= 0 && type < 5;
  const juce::String mid = folder + "mid";
  // The first name goes to slot 4 and the second to slot 0, so type 0 puts "down" at 0 and "up" at
  // 4. An unknown type leaves both names empty and ends in null.
  const juce::String first = known ? folder + names[type][0] : juce::String();
  const juce::String second = known ? folder + names[type][1] : juce::String();
  const bool hasFirst = first.isNotEmpty() && repository.hasImage(first);
  const bool hasSecond = second.isNotEmpty() && repository.hasImage(second);
  if (!hasFirst && !hasSecond) return nullptr;
  auto set = std::make_unique<SpriteImages>(8);
  setRepositoryFrame(*set, 0, repository, second);
  setRepositoryFrame(*set, 4, repository, first);
  // Order matters: "mid" goes in first and the pressed images then replace it where they exist,
  // while a missing one leaves "mid" standing.
  setRepositoryFrame(*set, 2, repository, mid);
  setRepositoryFrame(*set, 6, repository, mid);
  setRepositoryFrame(*set, 2, repository, second + "-pressed");
  setRepositoryFrame(*set, 6, repository, first + "-pressed");
  return set;
}

// ---------------------------------------------------------------------------------------

void PixelSnappedTransform::setScale(float scale) {
  scale_ = scale;
  update();
}

void PixelSnappedTransform::setGrid(int grid) {
  grid_ = grid;
  update();
}

void PixelSnappedTransform::setOrigin(juce::Point<float> origin) {
  origin_ = origin;
  update();
}

// Places the origin on a half-unit of the grid, then enlarges by the grid. With scale 3, grid 2
// and origin 5, c is 1.5, 7.5 rounds to 8, and the origin lands at 8.5 * 2 = 17, the middle of a
// 2-pixel cell.
void PixelSnappedTransform::update() {
  const int grid = juce::jmax(1, grid_);
  const float c = scale_ / static_cast<float>(grid);
  const float dx = std::round(c * origin_.x), dy = std::round(c * origin_.y);
  transform_ = juce::AffineTransform::scale(c)
                   .translated(dx + 0.5f - c * origin_.x, dy + 0.5f - c * origin_.y)
                   .scaled(static_cast<float>(grid));
}

int PixelSnappedTransform::scaleLength(int length, bool snapToGrid) const {
  const float scaled = static_cast<float>(length) * scale_;
  if (!snapToGrid) return juce::roundToInt(scaled);
  return grid_ * juce::roundToInt(scaled / static_cast<float>(juce::jmax(1, grid_)));
}

juce::Point<float> PixelSnappedTransform::transformPixel(juce::Point<int> p) const {
  return transformPoint(p.toFloat() + juce::Point<float>(0.5f, 0.5f));
}

juce::Point<int> PixelSnappedTransform::transformPixelSnapped(juce::Point<int> p) const {
  const float g = static_cast<float>(juce::jmax(1, grid_));
  const auto q = transformPixel(p);
  return {juce::roundToInt(q.x / g) * grid_, juce::roundToInt(q.y / g) * grid_};
}

juce::Rectangle<float> PixelSnappedTransform::transformRectangle(juce::Rectangle<float> r) const {
  return juce::Rectangle<float>(transformPoint(r.getTopLeft()), transformPoint(r.getBottomRight()));
}

juce::Rectangle<int> PixelSnappedTransform::getAlignedBounds(juce::Rectangle<int> sourceRectangle) const {
  const float g = static_cast<float>(juce::jmax(1, grid_));
  const auto t = transformRectangle(sourceRectangle.toFloat() + juce::Point<float>(0.5f, 0.5f));
  // Rounds outwards to whole grid cells so the artwork's edge is not cut: 2.6 to 9.2 on a grid of
  // 2 becomes 2 to 10.
  const int left = static_cast<int>(std::floor(t.getX() / g)), top = static_cast<int>(std::floor(t.getY() / g));
  const int right = static_cast<int>(std::ceil(t.getRight() / g)), bottom = static_cast<int>(std::ceil(t.getBottom() / g));
  return juce::Rectangle<int>(left, top, right - left, bottom - top) * grid_;
}

juce::Image PixelSnappedTransform::render(const juce::Image& source) const {
  if (source.isNull()) return {};
  const auto bounds = getAlignedBounds(source.getBounds());
  if (bounds.getRight() <= 0 || bounds.getBottom() <= 0) return {};
  // The image starts at (0, 0) rather than at the bounds' corner, so frames need no offset to stay
  // in register; what falls at negative coordinates is cut off. A 10 by 10 source at scale 1, grid
  // 1 and origin 0 gives 11 by 11.
  juce::Image out(source.getFormat(), bounds.getRight(), bounds.getBottom(), true);
  juce::Graphics g(out);
  g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
  g.drawImageTransformed(source, transform_, false);
  return out;
}

// ---------------------------------------------------------------------------------------

void SpriteRenderer::setup(int numFrames, float outputRadius, float sourceRadius, juce::Point<float> sourceCentre) {
  if (sourceRadius == 0.0f || outputRadius == 0.0f) return;
  transform1x_.setScale(outputRadius / sourceRadius);
  transform1x_.setGrid(1);
  transform1x_.setOrigin(sourceCentre);
  // Doubling scale and grid together leaves their quotient unchanged, so this matrix is twice the
  // 1x one and both densities snap the centre alike.
  transform2x_.setScale(2.0f * outputRadius / sourceRadius);
  transform2x_.setGrid(2);
  transform2x_.setOrigin(sourceCentre);
  images1x_ = std::make_unique<SpriteImages>(numFrames);
  images2x_ = std::make_unique<SpriteImages>(numFrames);
  const auto circle = transform1x_.transformRectangle(
      {sourceCentre.x - sourceRadius, sourceCentre.y - sourceRadius, 2.0f * sourceRadius, 2.0f * sourceRadius});
  for (auto* set : {images1x_.get(), images2x_.get()}) {
    set->setKnobCircle(circle);
    set->setHitAreaKind(1);
  }
}

// Does nothing before setup has made the sets. The same source is resampled for each density, so
// the 2x frame keeps detail that enlarging the 1x frame would lose.
void SpriteRenderer::renderFrame(int index, const juce::Image& source) {
  if (images1x_ == nullptr || images2x_ == nullptr) return;
  images1x_->setFrame(index, {ScaledImage(transform1x_.render(source), 1), {}});
  images2x_->setFrame(index, {ScaledImage(transform2x_.render(source), 2), {}});
}

bool SpriteRenderer::loadNumberedFiles(const juce::File& folder, const juce::String& prefix) {
  for (int i = 0; i < getNumFrames(); ++i) {
    const juce::File file = folder.getChildFile(prefix + juce::String(i));
    if (!file.existsAsFile()) return false;
    juce::FileInputStream in(file);
    if (!in.openedOk()) return false;
    const juce::Image image = decodeImage(in);
    if (image.isNull()) return false;
    renderFrame(i, image);
  }
  return true;
}

bool SpriteRenderer::loadGrid(const juce::File& file, int rows, int columns, bool rowMajor) {
  if (rows <= 0 || columns <= 0) return false;
  const juce::Image image = decodeImageFile(file);
  if (image.isNull()) return false;
  for (int i = 0; i < getNumFrames(); ++i) {
    // With 3 rows and 4 columns, frame 5 is at row 1, column 1 in row order and at row 2, column 1
    // in column order.
    const int row = rowMajor ? i / columns : i % rows;
    const int column = rowMajor ? i % columns : i / rows;
    renderFrame(i, getGridCell(image, row, column, rows, columns));
  }
  return true;
}

// The renderer keeps ownership: the pointer is null before setup, and a later setup destroys the
// set it refers to. A display factor of 1.75 rounds to 2 and picks the 2x set.
SpriteImages* SpriteRenderer::getImages() const {
  return ScaledImage::getDefaultScale() == 2 ? images2x_.get() : images1x_.get();
}

}  // namespace rk
