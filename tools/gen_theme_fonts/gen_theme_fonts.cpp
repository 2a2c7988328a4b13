// Serialises the regular, semibold and bold cuts of a TrueType family into JUCE's
// custom-typeface form, which the dialog theme embeds. The output is committed; rerun:
//   velmor_gen_theme_fonts <output folder> <regular.ttf> <semibold.ttf> <bold.ttf>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace {

// Latin-1 and Latin Extended-A cover every text the dialogs show.
struct Range {
  juce::juce_wchar first;
  int count;
};
constexpr Range kRanges[] = {{0x20, 0x5f}, {0xa0, 0xe0}};

bool convert(const juce::File& ttf, const juce::String& family, const juce::String& style, bool bold,
             const juce::File& out) {
  juce::MemoryBlock data;
  if (!ttf.loadFileAsData(data)) {
    std::fprintf(stderr, "cannot read %s\n", ttf.getFullPathName().toRawUTF8());
    return false;
  }
  juce::Typeface::Ptr source = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
  if (source == nullptr) {
    std::fprintf(stderr, "not a font: %s\n", ttf.getFullPathName().toRawUTF8());
    return false;
  }
  // The dialogs' layout is drawn for an ascent of 0.8 of the font height, whatever the
  // source face says; copying glyphs takes the source's ascent, so it is set afterwards.
  constexpr float kAscent = 0.8f;
  juce::CustomTypeface custom;
  for (const Range& r : kRanges) custom.addGlyphsFromOtherTypeface(*source, r.first, r.count);
  custom.setCharacteristics(family + " " + style, kAscent, bold, false, ' ');
  out.deleteFile();
  juce::FileOutputStream stream(out);
  if (!stream.openedOk() || !custom.writeToStream(stream)) {
    std::fprintf(stderr, "cannot write %s\n", out.getFullPathName().toRawUTF8());
    return false;
  }
  std::printf("%s: %lld bytes\n", out.getFileName().toRawUTF8(), static_cast<long long>(stream.getPosition()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <output folder> <regular.ttf> <semibold.ttf> <bold.ttf>\n", argv[0]);
    return 2;
  }
  juce::ScopedJuceInitialiser_GUI gui;
  const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
  folder.createDirectory();
  auto arg = [&](int i) { return juce::File::getCurrentWorkingDirectory().getChildFile(argv[i]); };
  const bool ok = convert(arg(2), "Velmor Dialog", "Regular", false, folder.getChildFile("dialog-regular.bin")) &&
                  convert(arg(3), "Velmor Dialog", "Semibold", false, folder.getChildFile("dialog-semibold.bin")) &&
                  convert(arg(4), "Velmor Dialog", "Bold", true, folder.getChildFile("dialog-bold.bin"));
  return ok ? 0 : 1;
}
