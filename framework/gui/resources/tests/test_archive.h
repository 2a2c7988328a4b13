#pragma once
// Builds the resource archives the tests and benchmarks load: a ZIP of generated images
// (with "@1x" / "@2x" variants), points and rectangles files, an SVG, an XML document and
// fonts from the system's DejaVu package, enciphered with the product's archive cipher
// and recorded with its digest.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include "framework/gui/resources/stuff_repository.h"

namespace resourcetest {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class ZipWriter {
 public:
  // compressionLevel 0 stores the bytes as they are (PNGs do not shrink any further).
  void add(const juce::String& name, const juce::MemoryBlock& data, int compressionLevel = 9) {
    builder_.addEntry(new juce::MemoryInputStream(data, true), compressionLevel, name, juce::Time());
  }
  void add(const juce::String& name, const juce::String& text) {
    add(name, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
  }
  juce::MemoryBlock finish() {
    juce::MemoryOutputStream out;
    builder_.writeToStream(out, nullptr);
    return out.getMemoryBlock();
  }

 private:
  juce::ZipFile::Builder builder_;
};

inline juce::MemoryBlock png(int w, int h, juce::Colour colour) {
  juce::Image image(juce::Image::ARGB, w, h, true);
  image.clear(image.getBounds(), colour);
  juce::MemoryOutputStream out;
  juce::PNGImageFormat().writeImageToStream(image, out);
  return out.getMemoryBlock();
}

inline juce::MemoryBlock fileBytes(const juce::File& file) {
  juce::MemoryBlock data;
  file.loadFileAsData(data);
  return data;
}

// What the archive holds, by entry: colours tell the density variants apart.
inline const juce::Colour kKnob1x = juce::Colours::red;
inline const juce::Colour kKnob2x = juce::Colours::blue;

inline juce::MemoryBlock buildTestZip(const juce::File& scratch) {
  ZipWriter zip;
  zip.add("images/knob.png", png(30, 30, juce::Colours::white));  // loses to either variant
  zip.add("images/knob@1x.png", png(20, 20, kKnob1x));
  zip.add("images/knob@2x.png", png(40, 40, kKnob2x));
  zip.add("images/lamp@2x.png", png(11, 11, juce::Colours::green));
  zip.add("images/plain.png", png(8, 6, juce::Colours::yellow));
  zip.add("images/logo.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
          "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>");
  zip.add("data/config.xml", "<config version=\"2\"><item name=\"a\"/></config>");
  zip.add("layout/points.txt", "# comment\n\nmeter: 10, 20 # right edge\nneedle:-3,4\n");
  zip.add("layout/rectangles.txt", "panel: 5,6,100\nscreen: 1, 2, 3, 4 # full\n");
  zip.add("fonts/Sans.ttf", fileBytes(juce::File(kSystemFont)));
  const juce::File baked = scratch.getChildFile("Title.bin");
  if (rk::bakeDefaultTypeface("DejaVu Sans", "Bold", 1, baked)) zip.add("fonts/Title.bin", fileBytes(baked));
  // Entries the loader must pass over.
  zip.add("Title.ttf", fileBytes(juce::File(kSystemFont)));
  zip.add("__MACOSX/._knob.png", png(4, 4, juce::Colours::black));
  zip.add("images/.hidden.png", png(4, 4, juce::Colours::black));
  zip.add("images/empty/", juce::MemoryBlock());
  zip.add("fonts/Broken.bin", juce::String("not a typeface"));
  zip.add("images/broken.png", juce::String("not an image"));
  return zip.finish();
}

// The enciphered archive file and its digest, as the product ships and records them.
struct ShippedArchive {
  juce::File file;
  juce::String digest;
};

inline ShippedArchive encipherInto(juce::MemoryBlock zip, const juce::File& file) {
  rk::StuffRepository::createArchiveCipher().process(zip.getData(), zip.getSize());
  file.replaceWithData(zip.getData(), zip.getSize());
  return {file, rk::StuffRepository::computeArchiveDigest(zip)};
}

// A large archive of count distinct noise PNGs of about bytesEach bytes each.
inline juce::MemoryBlock buildBulkZip(int count, int bytesEach) {
  ZipWriter zip;
  juce::Random random(1234);
  const int side = juce::jmax(8, static_cast<int>(std::sqrt(bytesEach / 4.0)));
  for (int i = 0; i < count; ++i) {
    juce::Image image(juce::Image::ARGB, side, side, false);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < side; ++y) {
      auto* line = data.getLinePointer(y);
      for (int x = 0; x < side * 4; ++x) line[x] = static_cast<juce::uint8>(random.nextInt(256));
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    zip.add("images/bulk/" + juce::String(i) + (i % 2 == 0 ? "@2x.png" : "@1x.png"), out.getMemoryBlock(), 0);
  }
  return zip.finish();
}

}  // namespace resourcetest
