/*
 * Fills the repository's tables from a ZIP archive, serves them by name and writes typeface files.
 * loadArchive checks the digest of the bytes as stored, deciphers them in place and hands the ZIP
 * to loadZip, which loadFromMemory reaches directly with a plain one. loadZip orders the entries
 * by density and passes them to addEntry, which picks a table by extension or file name. XML,
 * sprite sets, drawables and look-and-feels stay owned by the repository and are lent out as plain
 * pointers. The tables have no lock of their own, so loading should be finished before other
 * threads look names up.
 */
#include "framework/gui/resources/stuff_repository.h"

#include <openssl/evp.h>

#include <cmath>
#include <vector>

namespace rk {

// --- Rc4 ------------------------------------------------------------------------------

Rc4::Rc4(const void* key, int keyLength, int rekeyInterval)
    : rekeyInterval_(rekeyInterval), keyLength_(juce::jmax(0, keyLength)) {
  // The cipher keeps its own copy of the key because schedule runs again on every re-key and
  // backward seek, when the caller's buffer may be gone. At least one byte is allocated, so an
  // empty or negative length still leaves key_[0] to read.
  key_.malloc(static_cast<size_t>(juce::jmax(1, keyLength_)));
  if (keyLength_ > 0) std::memcpy(key_.get(), key, static_cast<size_t>(keyLength_));
  else key_[0] = 0;
  schedule();
}

// Rebuilds the permutation from the key and returns to position 0, so the key stream starts over
// from its first byte. The length is held at 1 or more here too, since k % length would otherwise
// divide by zero.
void Rc4::schedule() {
  const int length = juce::jmax(1, keyLength_);
  for (int k = 0; k < 256; ++k) state_[k] = static_cast<uint8_t>(k);
  int j = 0;
  for (int k = 0; k < 256; ++k) {
    j = (j + state_[k] + key_[k % length]) & 255;
    std::swap(state_[k], state_[j]);
  }
  i_ = j_ = 0;
  position_ = 0;
}

// Produces one key stream byte and counts it. position_ is raised before the re-key test, and
// schedule sets it back to 0, so with an interval of 4 the fifth byte equals the first and
// position_ stays within 0 to 3.
uint8_t Rc4::next() {
  i_ = (i_ + 1) & 255;
  j_ = (j_ + state_[i_]) & 255;
  std::swap(state_[i_], state_[j_]);
  const uint8_t byte = state_[(state_[i_] + state_[j_]) & 255];
  ++position_;
  if (rekeyInterval_ != 0 && position_ % static_cast<uint32_t>(rekeyInterval_) == 0) schedule();
  return byte;
}

// XORs the key stream into the buffer in place, so running it again from the same position
// restores the data. The state carries over between calls: two consecutive pieces give the same
// result as one call over both.
void Rc4::process(void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (rekeyInterval_ != 0) {
    for (size_t k = 0; k < size; ++k) bytes[k] ^= next();
    return;
  }
  // Without re-keying the indices stay in registers: archives are tens of megabytes.
  unsigned i = static_cast<unsigned>(i_), j = static_cast<unsigned>(j_);
  // The same step as next without the count and the re-key test; a change to one must be made in
  // the other. Swapping does not alter the sum of the two state bytes, so si + sj serves as the
  // index that next computes after its swap.
  for (size_t k = 0; k < size; ++k) {
    i = (i + 1) & 255;
    const uint8_t si = state_[i];
    j = (j + si) & 255;
    const uint8_t sj = state_[j];
    state_[i] = sj;
    state_[j] = si;
    bytes[k] ^= state_[(si + sj) & 255];
  }
  i_ = static_cast<int>(i);
  j_ = static_cast<int>(j);
  position_ += static_cast<uint32_t>(size);
}

// Goes through next rather than only raising position_, because the state depends on each earlier
// step and a re-key may fall inside the skipped stretch.
void Rc4::skip(size_t count) {
  for (size_t k = 0; k < count; ++k) next();
}

// The stream cannot be stepped backwards, so an earlier offset restarts it and discards bytes:
// from position 100, seek(40) reschedules and draws 40 bytes, while seek(130) draws 30. With
// re-keying the stream repeats every interval, so offset 10 with interval 4 becomes 2, and the
// loop ends before another re-key.
void Rc4::seek(uint32_t offset) {
  if (rekeyInterval_ != 0) offset %= static_cast<uint32_t>(rekeyInterval_);
  if (offset < position_) schedule();
  while (position_ < offset) next();
}

// --- names ----------------------------------------------------------------------------

juce::String StuffRepository::imagePath(const juce::String& name) {
  // "knob" becomes "/images/knob", while "/skin/knob" is left alone. A full path passes through
  // unchanged, so applying this twice does no harm.
  return name.startsWith("/") ? name : "/images/" + name;
}

juce::String StuffRepository::fontPath(const juce::String& name) {
  return name.startsWith("/") ? name : "/fonts/" + name;
}

// --- loading --------------------------------------------------------------------------

Rc4 StuffRepository::createArchiveCipher() {
  // The key is a constant of the product, assembled here so that it does not sit in the
  // binary as one plain run of bytes. Anyone with the program can recover it: the cipher
  // only keeps the artwork from being browsed as a plain ZIP. Never log it.
  static constexpr uint8_t kMask[16] = {0x5a, 0x17, 0xc3, 0x88, 0x2e, 0x91, 0x4d, 0xf0,
                                        0x36, 0xab, 0x6c, 0x05, 0xd2, 0x79, 0xe4, 0x1b};
  static constexpr uint8_t kMixed[16] = {0x0c, 0x72, 0xaf, 0xe7, 0x5c, 0xe2, 0x69, 0x85,
                                         0x47, 0xcf, 0x1f, 0x71, 0xbd, 0x0b, 0x97, 0x6e};
  uint8_t key[16];
  for (int k = 0; k < 16; ++k) key[k] = static_cast<uint8_t>(kMask[k] ^ kMixed[k] ^ static_cast<uint8_t>(k * 29));
  // Interval 0 selects the fast loop in process. Each call returns a fresh cipher at position 0,
  // so an archive has to be processed from its first byte.
  Rc4 cipher(key, 16, 0);
  std::memset(key, 0, sizeof key);
  return cipher;
}

// Gives an empty string when OpenSSL reports failure, which loadArchive treats as a refusal.
juce::String StuffRepository::computeArchiveDigest(const juce::MemoryBlock& fileBytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(fileBytes.getData(), fileBytes.getSize(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  // Group size 0 leaves out the spaces that toHexString would otherwise put between bytes; the
  // digest comparison is an exact string match.
  return juce::String::toHexString(digest, static_cast<int>(length), 0);
}

bool StuffRepository::loadArchive(const juce::File& file, const juce::String& expectedDigest) {
  if (!file.existsAsFile()) return false;
  juce::MemoryBlock data;
  if (!file.loadFileAsData(data)) return false;
  // The digest covers the enciphered bytes, so it must be taken before process overwrites them in
  // data.
  const juce::String digest = computeArchiveDigest(data);
  if (digest.isEmpty() || digest != expectedDigest) return false;
  createArchiveCipher().process(data.getData(), data.getSize());
  // The stream reads from data without copying it, so data has to outlive zip; declaring it first
  // ensures that. The true makes the ZipFile delete the stream.
  juce::ZipFile zip(new juce::MemoryInputStream(data, false), true);
  loadZip(zip);
  return true;
}

// The bytes are not copied, so the caller must keep them alive until this returns. Entries are
// added to whatever the tables already hold.
void StuffRepository::loadFromMemory(const void* data, size_t size) {
  juce::ZipFile zip(new juce::MemoryInputStream(data, size, false), true);
  loadZip(zip);
}

namespace {

// Gives the density marked at the end of the name, or 0 for none: "knob@2x" gives 2. The
// exact-case form sorts entries in loadZip; the other leaves the decision to ScaledImage when
// addEntry needs the pixel scale.
int densityOf(const juce::String& nameWithoutExtension, bool ignoreCase) {
  if (ignoreCase) return ScaledImage::getScaleFromFileName(nameWithoutExtension);
  if (nameWithoutExtension.endsWith("@2x")) return 2;
  if (nameWithoutExtension.endsWith("@1x")) return 1;
  return 0;
}

juce::String withoutExtension(const juce::String& name) {
  return name.containsChar('.') ? name.upToLastOccurrenceOf(".", false, false) : name;
}

// Leading white space, an optional "-", then decimal digits; no digits give 0.
int leadingInteger(const juce::String& text) {
  auto p = text.getCharPointer();
  while (p.isWhitespace()) ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  long long value = 0;
  while (p.isDigit()) {
    // Clamping after each digit keeps the next multiplication well inside long long: "99999999999"
    // gives 2147483647, and with a minus sign -2147483647.
    value = juce::jmin<long long>(value * 10 + (*p - '0'), 0x7fffffffLL);
    ++p;
  }
  return static_cast<int>(negative ? -value : value);
}

// Sizes are rounded up so that no partial row or column is lost: 15 pixels at factor 0.5 give 8.
// The drawing uses the exact factor, so the last column may be only partly covered, which is why
// the new image starts cleared. A size of 0 gives a null image, which addEntry drops.
juce::Image rescaledBy(const juce::Image& image, double factor) {
  const int w = static_cast<int>(std::ceil(image.getWidth() * factor));
  const int h = static_cast<int>(std::ceil(image.getHeight() * factor));
  if (w <= 0 || h <= 0) return {};
  juce::Image out(image.getFormat(), w, h, true);
  juce::Graphics g(out);
  g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
  g.drawImageTransformed(image, juce::AffineTransform::scale(static_cast<float>(factor)), false);
  return out;
}

}  // namespace

void StuffRepository::loadZip(juce::ZipFile& archive) {
  const float s = static_cast<float>(ScaledImage::getDisplayScaleFactor());
  // The display's density first, then the other marked densities, then the unmarked
  // entries: an image name is stored once, so the first variant seen wins.
  std::vector<int> front, middle, back;
  for (int index = 0; index < archive.getNumEntries(); ++index) {
    const auto* entry = archive.getEntry(index);
    const juce::String& name = entry->filename;
    // Folder entries and files whose own name starts with a dot carry no resources.
    if (name.endsWith("/") || name.fromLastOccurrenceOf("/", false, false).startsWith(".")) continue;
    const int density = densityOf(withoutExtension(name), false);
    if (density != 0 && static_cast<float>(density) == s) front.insert(front.begin(), index);
    else if (density != 0) middle.insert(middle.begin(), index);
    else back.push_back(index);
  }
  for (const auto* group : {&front, &middle, &back})
    for (int index : *group) {
      const juce::String name = archive.getEntry(index)->filename;
      juce::String key = withoutExtension(name);
      if (!key.startsWith("/")) key = "/" + key;
      std::unique_ptr<juce::InputStream> stream(archive.createStreamForEntry(index));
      if (stream != nullptr) addEntry(key, name, *stream);
    }
}

// Chooses by extension first and by folder or file name afterwards, so an .xml or .png under
// fonts/ is still taken as XML or image. An entry that fails to parse or decode adds nothing and
// leaves any earlier value in place.
void StuffRepository::addEntry(const juce::String& key, const juce::String& entryName, juce::InputStream& stream) {
  if (entryName.endsWithIgnoreCase(".xml")) {
    if (auto element = juce::parseXML(stream.readEntireStreamAsString())) xml_[key] = std::move(element);
    return;
  }
  if (entryName.endsWithIgnoreCase(".png") || entryName.endsWithIgnoreCase(".jpg") ||
      entryName.endsWithIgnoreCase(".jpeg")) {
    // The density marker is cut off so that all variants share one name: "/images/knob@2x" is
    // stored as "/images/knob".
    const juce::String name = key.containsChar('@') ? key.upToLastOccurrenceOf("@", false, false) : key;
    // Tested before decoding, so the losing variants cost no decoding time. It also means an image
    // already in the repository is kept when another archive is loaded.
    if (hasImage(name)) return;
    juce::Image image = juce::ImageFileFormat::loadFrom(stream);
    if (image.isNull()) return;
    const int d = ScaledImage::getDefaultScale();
    const int c = densityOf(withoutExtension(entryName), true);
    // Brings the pixels to the default density: with d = 2, a 1x image is doubled; with d = 1, a
    // 2x image is halved. An unmarked image (c = 0) is taken to be at density d already and is not
    // resampled.
    if (c != 0 && c != d) image = rescaledBy(image, static_cast<double>(d) / c);
    if (image.isNull()) return;
    images_[name] = ScaledImage(image, d);
    return;
  }
  if (entryName.startsWith("fonts/")) {
    if (entryName.endsWithIgnoreCase(".bin")) {
      // A damaged file reads as a typeface without a name: skipped like other bad entries.
      juce::Typeface::Ptr typeface = new juce::CustomTypeface(stream);
      if (typeface->getName().isNotEmpty()) typefaces_[key] = typeface;
    } else if (entryName.endsWithIgnoreCase(".ttf") || entryName.endsWithIgnoreCase(".otf")) {
      juce::MemoryBlock data;
      stream.readIntoMemoryBlock(data);
      if (auto typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize()))
        typefaces_[key] = typeface;
    }
    return;
  }
  // The file name must match in full, so "mypoints.txt" is not read as a point list.
  if (entryName.endsWith("/points.txt") || entryName == "points.txt") {
    loadNamedValues(key, stream, false);
    return;
  }
  if (entryName.endsWith("/rectangles.txt") || entryName == "rectangles.txt") {
    loadNamedValues(key, stream, true);
    return;
  }
  if (entryName.endsWithIgnoreCase(".svg")) {
    auto element = juce::parseXML(stream.readEntireStreamAsString());
    if (element == nullptr) return;
    // The drawable is built before the element is moved into xml_, as the move leaves element
    // null. The XML is kept even when no drawable results, so hasXml can be true where hasDrawable
    // is false.
    auto drawable = juce::Drawable::createFromSVG(*element);
    xml_[key] = std::move(element);
    if (drawable != nullptr) drawables_[key] = std::move(drawable);
  }
}

// Reads lines of the form "name: values", with "#" starting a comment; lines without a colon are
// passed over. The names take the list's own folder: in "images/points.txt", "knob: 10, 20 #
// centre" stores (10, 20) as "/images/knob". A repeated name replaces the earlier value.
void StuffRepository::loadNamedValues(const juce::String& key, juce::InputStream& stream, bool rectangles) {
  const juce::String prefix = key.upToLastOccurrenceOf("/", true, false);
  juce::StringArray lines;
  lines.addLines(stream.readEntireStreamAsString());
  for (const auto& raw : lines) {
    const juce::String line = raw.upToFirstOccurrenceOf("#", false, false).trim();
    if (line.isEmpty() || !line.containsChar(':')) continue;
    const juce::String name = prefix + line.upToFirstOccurrenceOf(":", false, false).trim();
    const juce::String values = line.fromFirstOccurrenceOf(":", false, false);
    if (rectangles) {
      juce::StringArray tokens;
      // A missing token reads as an empty string and so gives 0: "5, 6" becomes x 5, y 6 with no
      // width or height.
      tokens.addTokens(values, ",", "");
      rectangles_[name] = {leadingInteger(tokens[0]), leadingInteger(tokens[1]), leadingInteger(tokens[2]),
                           leadingInteger(tokens[3])};
    } else {
      // Without a comma the first part is the whole text and the second is empty, so "10" gives
      // (10, 0).
      points_[name] = {leadingInteger(values.upToFirstOccurrenceOf(",", false, false).trim()),
                       leadingInteger(values.fromFirstOccurrenceOf(",", false, false))};
    }
  }
}

// Members are destroyed in reverse order of declaration, which would release typefaces_ before
// lookAndFeels_. Clearing by hand puts the users ahead of what they use.
StuffRepository::~StuffRepository() {
  // Sprite sets and look-and-feels may refer to images and typefaces: they go first.
  spriteImages_.clear();
  lookAndFeels_.clear();
  drawables_.clear();
}

// --- tables ---------------------------------------------------------------------------

namespace {

template <typename Map>
juce::StringArray namesOf(const Map& map) {
  juce::StringArray names;
  for (const auto& [name, value] : map) names.add(name);
  return names;
}

// Lends the owned object, or null for an absent name. The pointer lasts only until that entry is
// replaced or removed, or the repository is destroyed; callers must not delete it.
template <typename Map>
auto* pointerIn(const Map& map, const juce::String& name) {
  const auto it = map.find(name);
  return it != map.end() ? it->second.get() : nullptr;
}

}  // namespace

bool StuffRepository::hasXml(const juce::String& name) const { return xml_.count(name) != 0; }
juce::XmlElement* StuffRepository::getXml(const juce::String& name) const { return pointerIn(xml_, name); }
// The prefix ignores case while the map's order does not, so every name is tested rather than a
// range looked up.
juce::StringArray StuffRepository::getXmlNamesStartingWith(const juce::String& prefix) const {
  juce::StringArray names;
  for (const auto& [name, element] : xml_)
    if (name.startsWithIgnoreCase(prefix)) names.add(name);
  return names;
}
void StuffRepository::addXml(const juce::String& name, std::unique_ptr<juce::XmlElement> element) {
  xml_[name] = std::move(element);
}

bool StuffRepository::hasPoint(const juce::String& name) const { return points_.count(name) != 0; }
juce::Point<int> StuffRepository::getPoint(const juce::String& name) const {
  const auto it = points_.find(name);
  return it != points_.end() ? it->second : juce::Point<int>();
}
void StuffRepository::addPoint(const juce::String& name, juce::Point<int> point) { points_[name] = point; }

bool StuffRepository::hasRectangle(const juce::String& name) const { return rectangles_.count(name) != 0; }
juce::Rectangle<int> StuffRepository::getRectangle(const juce::String& name) const {
  const auto it = rectangles_.find(name);
  return it != rectangles_.end() ? it->second : juce::Rectangle<int>();
}
void StuffRepository::addRectangle(const juce::String& name, juce::Rectangle<int> r) { rectangles_[name] = r; }

bool StuffRepository::hasImage(const juce::String& name) const { return images_.count(imagePath(name)) != 0; }
ScaledImage StuffRepository::getImage(const juce::String& name) const { return getImageOrEmpty(name); }
// The reference points into the table, so it must not be held across removeImage for that name;
// getImage returns a copy instead.
const ScaledImage& StuffRepository::getImageOrEmpty(const juce::String& name) const {
  const auto it = images_.find(imagePath(name));
  return it != images_.end() ? it->second : ScaledImage::getEmpty();
}
void StuffRepository::addImage(const juce::String& name, const ScaledImage& image) { images_[name] = image; }
void StuffRepository::removeImage(const juce::String& name) { images_.erase(imagePath(name)); }
juce::StringArray StuffRepository::getImageNames() const { return namesOf(images_); }

bool StuffRepository::hasSpriteImages(const juce::String& name) const { return spriteImages_.count(name) != 0; }
SpriteImages* StuffRepository::getSpriteImages(const juce::String& name) const {
  return pointerIn(spriteImages_, name);
}
juce::StringArray StuffRepository::getSpriteImagesNames() const { return namesOf(spriteImages_); }
// Takes ownership. Replacing an existing name destroys the old set, along with any pointer to it
// that getSpriteImages gave out.
void StuffRepository::addSpriteImages(const juce::String& name, std::unique_ptr<SpriteImages> images) {
  spriteImages_[name] = std::move(images);
}
void StuffRepository::removeSpriteImages(const juce::String& name) { spriteImages_.erase(name); }

bool StuffRepository::hasDrawable(const juce::String& name) const { return drawables_.count(name) != 0; }
juce::Drawable* StuffRepository::getDrawable(const juce::String& name) const { return pointerIn(drawables_, name); }
void StuffRepository::addDrawable(const juce::String& name, std::unique_ptr<juce::Drawable> drawable) {
  drawables_[name] = std::move(drawable);
}

bool StuffRepository::hasLookAndFeel(const juce::String& name) const { return lookAndFeels_.count(name) != 0; }
juce::LookAndFeel* StuffRepository::getLookAndFeel(const juce::String& name) const {
  return pointerIn(lookAndFeels_, name);
}
juce::StringArray StuffRepository::getLookAndFeelNames() const { return namesOf(lookAndFeels_); }
void StuffRepository::addLookAndFeel(const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel) {
  lookAndFeels_[name] = std::move(lookAndFeel);
}

bool StuffRepository::hasTypeface(const juce::String& name) const { return typefaces_.count(fontPath(name)) != 0; }
juce::Typeface::Ptr StuffRepository::getTypeface(const juce::String& name) const {
  const auto it = typefaces_.find(fontPath(name));
  return it != typefaces_.end() ? it->second : nullptr;
}
juce::StringArray StuffRepository::getTypefaceNames() const { return namesOf(typefaces_); }
void StuffRepository::addTypeface(const juce::String& name, juce::Typeface::Ptr typeface) {
  typefaces_[name] = std::move(typeface);
}
// Compares the typeface's own name, not the key it is stored under, hence the walk through the
// whole table.
bool StuffRepository::hasTypefaceNamed(const juce::String& familyName) const {
  for (const auto& [name, typeface] : typefaces_)
    if (typeface != nullptr && typeface->getName() == familyName) return true;
  return false;
}

bool StuffRepository::hasText(const juce::String& name) const { return texts_.count(name) != 0; }
juce::String StuffRepository::getText(const juce::String& name) const {
  const auto it = texts_.find(name);
  return it != texts_.end() ? it->second : juce::String();
}
void StuffRepository::setText(const juce::String& name, const juce::String& text) { texts_[name] = text; }

// --- typeface tools -------------------------------------------------------------------

namespace {

// Reads the default character back out of a loaded typeface file.
class RestylableTypeface : public juce::CustomTypeface {
 public:
  using juce::CustomTypeface::CustomTypeface;
  // defaultCharacter is a protected member of CustomTypeface, so only a subclass can hand it out.
  juce::juce_wchar getDefaultCharacter() const { return defaultCharacter; }
};

bool writeTypeface(juce::CustomTypeface& typeface, const juce::File& file) {
  // A FileOutputStream opened on an existing file continues at its end, so the old file has to go
  // first or the new data would follow it.
  if (file.exists() && !file.deleteFile()) return false;
  juce::FileOutputStream out(file, 32768);
  if (!out.openedOk()) return false;
  return typeface.writeToStream(out) && out.getStatus().wasOk();
}

}  // namespace

// Copies the chosen glyphs of an installed font into a new typeface file. A null ranges pointer
// adds no glyphs, but the file is still written.
bool bakeTypeface(const juce::String& familyName, const juce::String& styleName, int flags,
                  const juce::File& outputFile, const int* ranges) {
  juce::Font font(familyName, styleName, 1.0f);
  juce::Typeface::Ptr source = font.getTypefacePtr();
  if (source == nullptr) return false;
  juce::CustomTypeface baked;
  // The typeface is named after the output file, so "Title.bin" gives "Title". With flags 3 it is
  // marked both bold and italic.
  baked.setCharacteristics(outputFile.getFileNameWithoutExtension(), source->getAscent(), (flags & 1) != 0,
                           (flags & 2) != 0, 0);
  // Only the count ends the list; a first character of 0 is valid, as the pair (0, 256) in
  // bakeDefaultTypeface shows.
  for (const int* r = ranges; r != nullptr && r[1] != 0; r += 2)
    baked.addGlyphsFromOtherTypeface(*source, static_cast<juce::juce_wchar>(r[0]), r[1]);
  return writeTypeface(baked, outputFile);
}

bool bakeDefaultTypeface(const juce::String& familyName, const juce::String& styleName, int flags,
                         const juce::File& outputFile) {
  static constexpr int kRanges[] = {0, 256, 8226, 1, 9679, 1, 8734, 1, 0, 0};
  return bakeTypeface(familyName, styleName, flags, outputFile, kRanges);
}

// Rewrites a typeface file in place with a new name and style flags, carrying over its glyphs,
// ascent and default character. The flags only mark the style; the outlines are not altered.
bool restyleTypefaceFile(const juce::File& file, int flags, const juce::String& name) {
  juce::MemoryBlock data;
  if (!file.existsAsFile() || !file.loadFileAsData(data)) return false;
  // The typeface is read from a copy in memory because writeTypeface deletes and recreates the
  // same file.
  juce::MemoryInputStream in(data, false);
  RestylableTypeface typeface(in);
  // setCharacteristics sets all these values together, so the ascent and default character are
  // passed back in to keep them. An empty name falls back to the file's name without its
  // extension.
  typeface.setCharacteristics(name.isNotEmpty() ? name : file.getFileNameWithoutExtension(), typeface.getAscent(),
                              (flags & 1) != 0, (flags & 2) != 0, typeface.getDefaultCharacter());
  return writeTypeface(typeface, file);
}

}  // namespace rk
