#pragma once
// The process-wide store of a product's graphical resources (XML, images, SVG
// drawables, typefaces, named points and rectangles, sprite sets, look-and-feels and
// texts), keyed by path-like names such as "/images/knob" or "/fonts/Title". It is filled
// from one enciphered resource archive (a ZIP file) when the product starts.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>

#include "framework/gui/resources/scaled_image.h"
#include "framework/gui/resources/sprite_images.h"

namespace rk {

// RC4 with a re-key interval (0: never). It keeps the archive unreadable to a casual
// look at the file; it is obfuscation, not protection.
class Rc4 {
 public:
  Rc4(const void* key, int keyLength, int rekeyInterval);
  void process(void* buffer, size_t size);
  void skip(size_t count);
  void seek(uint32_t offset);
  uint32_t getPosition() const { return position_; }
  int getRekeyInterval() const { return rekeyInterval_; }

 private:
  void schedule();
  uint8_t next();

  uint8_t state_[256] = {};
  int i_ = 0, j_ = 0;
  uint32_t position_ = 0;
  int rekeyInterval_;
  juce::HeapBlock<uint8_t> key_;
  int keyLength_;
};

class StuffRepository {
 public:
  StuffRepository() = default;
  virtual ~StuffRepository();
  StuffRepository(const StuffRepository&) = delete;
  StuffRepository& operator=(const StuffRepository&) = delete;

  static juce::String imagePath(const juce::String& name);
  static juce::String fontPath(const juce::String& name);

  // The product's archive cipher (plain RC4 under the built-in key). The tool that
  // packs the archive enciphers with it; deciphering is the same operation.
  static Rc4 createArchiveCipher();
  // The digest loadArchive checks: SHA-256 of the file's bytes, 64 lower-case hex digits.
  static juce::String computeArchiveDigest(const juce::MemoryBlock& fileBytes);

  // False for a missing file or a digest mismatch, and then nothing is loaded.
  bool loadArchive(const juce::File& file, const juce::String& expectedDigest);
  // A plain ZIP archive in memory; no check.
  void loadFromMemory(const void* data, size_t size);
  virtual void addEntry(const juce::String& key, const juce::String& entryName, juce::InputStream& stream);

  // Every get... expects its name to be present (test with has... first); an absent name
  // gives null, an empty value or the origin.
  bool hasXml(const juce::String& name) const;
  juce::XmlElement* getXml(const juce::String& name) const;
  juce::StringArray getXmlNamesStartingWith(const juce::String& prefix) const;
  void addXml(const juce::String& name, std::unique_ptr<juce::XmlElement> element);

  const std::map<juce::String, juce::Point<int>>& getPoints() const { return points_; }
  bool hasPoint(const juce::String& name) const;
  juce::Point<int> getPoint(const juce::String& name) const;
  void addPoint(const juce::String& name, juce::Point<int> point);

  bool hasRectangle(const juce::String& name) const;
  juce::Rectangle<int> getRectangle(const juce::String& name) const;
  void addRectangle(const juce::String& name, juce::Rectangle<int> rectangle);

  bool hasImage(const juce::String& name) const;
  ScaledImage getImage(const juce::String& name) const;
  const ScaledImage& getImageOrEmpty(const juce::String& name) const;
  void addImage(const juce::String& name, const ScaledImage& image);
  void removeImage(const juce::String& name);
  juce::StringArray getImageNames() const;

  bool hasSpriteImages(const juce::String& name) const;
  SpriteImages* getSpriteImages(const juce::String& name) const;
  juce::StringArray getSpriteImagesNames() const;
  void addSpriteImages(const juce::String& name, std::unique_ptr<SpriteImages> images);
  void removeSpriteImages(const juce::String& name);

  bool hasDrawable(const juce::String& name) const;
  juce::Drawable* getDrawable(const juce::String& name) const;
  void addDrawable(const juce::String& name, std::unique_ptr<juce::Drawable> drawable);

  bool hasLookAndFeel(const juce::String& name) const;
  juce::LookAndFeel* getLookAndFeel(const juce::String& name) const;
  juce::StringArray getLookAndFeelNames() const;
  void addLookAndFeel(const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel);

  bool hasTypeface(const juce::String& name) const;
  juce::Typeface::Ptr getTypeface(const juce::String& name) const;
  juce::StringArray getTypefaceNames() const;
  void addTypeface(const juce::String& name, juce::Typeface::Ptr typeface);
  bool hasTypefaceNamed(const juce::String& familyName) const;

  bool hasText(const juce::String& name) const;
  juce::String getText(const juce::String& name) const;
  void setText(const juce::String& name, const juce::String& text);

 private:
  void loadZip(juce::ZipFile& archive);
  void loadNamedValues(const juce::String& key, juce::InputStream& stream, bool rectangles);

  std::map<juce::String, std::unique_ptr<juce::XmlElement>> xml_;
  std::map<juce::String, juce::Point<int>> points_;
  std::map<juce::String, juce::Rectangle<int>> rectangles_;
  std::map<juce::String, ScaledImage> images_;
  std::map<juce::String, std::unique_ptr<SpriteImages>> spriteImages_;
  std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables_;
  std::map<juce::String, std::unique_ptr<juce::LookAndFeel>> lookAndFeels_;
  std::map<juce::String, juce::Typeface::Ptr> typefaces_;
  std::map<juce::String, juce::String> texts_;
};

// Typeface files of the framework's own ("fonts/*.bin"). flags: bit 0 bold, bit 1 italic.
// ranges: (first character, count) pairs ended by a pair whose count is 0.
bool bakeTypeface(const juce::String& familyName, const juce::String& styleName, int flags,
                  const juce::File& outputFile, const int* ranges);
// The first 256 characters plus the bullet, the black circle and the infinity sign.
bool bakeDefaultTypeface(const juce::String& familyName, const juce::String& styleName, int flags,
                         const juce::File& outputFile);
bool restyleTypefaceFile(const juce::File& file, int flags, const juce::String& name);

}  // namespace rk
