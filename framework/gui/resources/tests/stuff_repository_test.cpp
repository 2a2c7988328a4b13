/*
 * Loads small ZIP archives into a StuffRepository and checks which entry lands in which table and
 * under which key. loadArchive takes an enciphered file together with its expected digest, while
 * loadFromMemory takes plain ZIP bytes. The display factor has to be set before loading, because
 * it decides which density variant is kept. The later tests cover the owned tables, the order in
 * which entries are handed to addEntry, the Rc4 cipher on its own and the tools that bake and
 * restyle typeface files.
 */
#include <gtest/gtest.h>

#include "framework/gui/resources/stuff_repository.h"
#include "framework/gui/resources/tests/resource_test_support.h"
#include "framework/gui/resources/tests/test_archive.h"

using namespace resourcetest;

namespace {

// A bare name gets the folder of its table in front; a name that starts with a slash is a full key
// and stays as it is.
TEST(StuffRepository, namesGetTheirTableFolders) {
  EXPECT_EQ(rk::StuffRepository::imagePath("knob"), "/images/knob");
  EXPECT_EQ(rk::StuffRepository::imagePath("/ui/knob"), "/ui/knob");
  EXPECT_EQ(rk::StuffRepository::fontPath("Title"), "/fonts/Title");
  EXPECT_EQ(rk::StuffRepository::fontPath("/x/Title"), "/x/Title");
}

// Gives each test its own enciphered archive in a temporary folder, along with the digest that
// loadArchive asks for.
class ShippedArchiveTest : public testing::Test {
 protected:
  // Must stay declared before archive: members are initialised in this order, and the initialiser
  // of archive already writes into this folder.
  TempDir temp;
  ShippedArchive archive = encipherInto(buildTestZip(temp.dir), temp / "resources.bin");
};

TEST_F(ShippedArchiveTest, loadsEveryKindOfEntry) {
  rk::StuffRepository r;
  ASSERT_TRUE(r.loadArchive(archive.file, archive.digest));

  // The density variants of the knob share one key, since marker and extension are dropped from
  // it.
  EXPECT_EQ(r.getImageNames(), juce::StringArray({"/images/knob", "/images/lamp", "/images/plain"}));
  EXPECT_EQ(r.getPoints().size(), 2u);
  EXPECT_EQ(r.getPoint("/layout/meter"), juce::Point<int>(10, 20));
  EXPECT_EQ(r.getPoint("/layout/needle"), juce::Point<int>(-3, 4));
  // A rectangle of height 0 still counts as present, so test for one with hasRectangle and not by
  // its size.
  EXPECT_TRUE(r.hasRectangle("/layout/panel"));
  EXPECT_EQ(r.getRectangle("/layout/panel"), juce::Rectangle<int>(5, 6, 100, 0));
  EXPECT_EQ(r.getRectangle("/layout/screen"), juce::Rectangle<int>(1, 2, 3, 4));
  EXPECT_FALSE(r.hasRectangle("/layout/meter"));
  EXPECT_FALSE(r.hasPoint("/layout/panel"));

  ASSERT_TRUE(r.hasXml("/data/config"));
  EXPECT_EQ(r.getXml("/data/config")->getIntAttribute("version"), 2);
  // The logo is stored twice, as XML and as a drawable, under the same key.
  EXPECT_TRUE(r.hasXml("/images/logo"));
  // The prefix is compared without regard to letter case.
  EXPECT_EQ(r.getXmlNamesStartingWith("/DATA"), juce::StringArray("/data/config"));
  ASSERT_TRUE(r.hasDrawable("/images/logo"));
  juce::Image drawn(juce::Image::ARGB, 10, 10, true);
  {
    juce::Graphics g(drawn);
    r.getDrawable("/images/logo")->draw(g, 1.0f);
  }
  EXPECT_EQ(drawn.getPixelAt(5, 5), juce::Colour(0xff00ff00));

  ASSERT_TRUE(r.hasTypeface("Sans"));
  // "Sans" is the key taken from the entry, "DejaVu Sans" the name inside the font;
  // hasTypefaceNamed looks for the latter.
  EXPECT_TRUE(r.hasTypefaceNamed("DejaVu Sans"));
  ASSERT_TRUE(r.hasTypeface("Title"));
  EXPECT_EQ(r.getTypeface("Title")->getName(), "Title");
  EXPECT_GT(r.getTypeface("Title")->getStringWidth("Mix"), 0.5f);
  EXPECT_EQ(r.getTypefaceNames(), juce::StringArray({"/fonts/Sans", "/fonts/Title"}));

  // Passed over: the font outside fonts/, hidden files and folder entries.
  EXPECT_FALSE(r.hasTypeface("/Title"));
  EXPECT_FALSE(r.hasImage("/__MACOSX/._knob"));
  EXPECT_FALSE(r.hasImage("/images/.hidden"));
  // Entries that do not decode are skipped.
  EXPECT_FALSE(r.hasImage("broken"));
  EXPECT_FALSE(r.hasTypeface("Broken"));
}

TEST_F(ShippedArchiveTest, theDisplayDensityWins) {
  {
    // Forced before loading, because the variant is chosen at that point and not when getImage is
    // called.
    ScopedDisplayScale scale(2.0);
    rk::StuffRepository r;
    ASSERT_TRUE(r.loadArchive(archive.file, archive.digest));
    const auto knob = r.getImage("knob");
    EXPECT_EQ(knob.getScale(), 2);
    EXPECT_EQ(knob.getPixelWidth(), 40);
    EXPECT_EQ(knob.getPixelAt(5, 5), kKnob2x);
    // The lamp comes in double density alone, so at this factor its 11 pixels are used unchanged.
    EXPECT_EQ(r.getImage("lamp").getPixelWidth(), 11);
    // Unmarked images are stored as they are, at the display's scale.
    EXPECT_EQ(r.getImage("plain").getScale(), 2);
    EXPECT_EQ(r.getImage("plain").getPixelWidth(), 8);
  }
  // The factor is 1 again from here on, and a second repository has to load the archive anew.
  rk::StuffRepository r;
  ASSERT_TRUE(r.loadArchive(archive.file, archive.digest));
  const auto knob = r.getImage("knob");
  EXPECT_EQ(knob.getScale(), 1);
  EXPECT_EQ(knob.getPixelWidth(), 20);
  EXPECT_EQ(knob.getPixelAt(5, 5), kKnob1x);
  // Only a double-density file: a half-size copy, rounded up.
  const auto lamp = r.getImage("lamp");
  EXPECT_EQ(lamp.getScale(), 1);
  // (11 + 1) / 2 = 6.
  EXPECT_EQ(lamp.getPixelWidth(), 6);
  EXPECT_EQ(lamp.getPixelAt(2, 2), juce::Colours::green);
}

TEST_F(ShippedArchiveTest, aWrongDigestLoadsNothing) {
  rk::StuffRepository r;
  juce::String wrong = archive.digest;
  // Changes the first digit only, so the wrong digest still has the right length and form.
  wrong = (wrong[0] == '0' ? "1" : "0") + wrong.substring(1);
  EXPECT_FALSE(r.loadArchive(archive.file, wrong));
  // Digests are compared exactly; the right one in upper case is refused too.
  EXPECT_FALSE(r.loadArchive(archive.file, archive.digest.toUpperCase()));
  EXPECT_FALSE(r.loadArchive(temp / "missing.bin", archive.digest));
  EXPECT_FALSE(r.loadArchive(archive.file, {}));
  // The digest is SHA-256, written as lower-case hex.
  EXPECT_EQ(rk::StuffRepository::computeArchiveDigest(juce::MemoryBlock("abc", 3)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The refused loads must leave nothing behind in the tables.
  EXPECT_TRUE(r.getImageNames().isEmpty());
  EXPECT_TRUE(r.getPoints().empty());
  EXPECT_TRUE(r.getTypefaceNames().isEmpty());
  EXPECT_FALSE(r.hasXml("/data/config"));

  // The file on disk is no readable ZIP without the cipher.
  rk::StuffRepository plain;
  const auto bytes = fileBytes(archive.file);
  plain.loadFromMemory(bytes.getData(), bytes.getSize());
  EXPECT_TRUE(plain.getImageNames().isEmpty());
  const auto zip = buildTestZip(temp.dir);
  plain.loadFromMemory(zip.getData(), zip.getSize());
  EXPECT_TRUE(plain.hasImage("knob"));
}

TEST(StuffRepository, ownedTablesReplaceAndRemove) {
  rk::StuffRepository r;
  r.addSpriteImages("knob", std::make_unique<rk::SpriteImages>(2));
  // Adding under a name already taken replaces the earlier set, and the name is listed once.
  r.addSpriteImages("knob", std::make_unique<rk::SpriteImages>(5));
  EXPECT_EQ(r.getSpriteImages("knob")->getNumFrames(), 5);
  EXPECT_EQ(r.getSpriteImagesNames(), juce::StringArray("knob"));
  r.removeSpriteImages("knob");
  EXPECT_FALSE(r.hasSpriteImages("knob"));
  EXPECT_EQ(r.getSpriteImages("knob"), nullptr);

  r.addImage("/images/a", rk::ScaledImage(solidImage(2, 2, juce::Colours::red), 1));
  EXPECT_TRUE(r.hasImage("a"));
  // For a missing name this returns a null image, so the caller can go on without a check of its
  // own.
  EXPECT_TRUE(r.getImageOrEmpty("b").isNull());
  r.removeImage("a");
  EXPECT_FALSE(r.hasImage("/images/a"));

  r.setText("hello", "world");
  EXPECT_EQ(r.getText("hello"), "world");
  EXPECT_FALSE(r.hasText("other"));
  r.addLookAndFeel("light", std::make_unique<juce::LookAndFeel_V2>());
  EXPECT_EQ(r.getLookAndFeelNames(), juce::StringArray("light"));
  EXPECT_NE(r.getLookAndFeel("light"), nullptr);
}

// A subclass takes other kinds of entries through addEntry.
TEST(StuffRepository, subclassesSeeEveryEntry) {
  struct Recording : rk::StuffRepository {
    juce::StringArray keys;
    void addEntry(const juce::String& key, const juce::String& entry, juce::InputStream& stream) override {
      keys.add(key + "=" + entry);
      // Passing the entry on keeps the standard kinds loading; an override that leaves this out
      // takes over completely.
      rk::StuffRepository::addEntry(key, entry, stream);
    }
  } r;
  ZipWriter zip;
  zip.add("a.dat", "x");
  zip.add("noext", "y");
  zip.add("v1.2/readme", "z");
  const auto bytes = zip.finish();
  r.loadFromMemory(bytes.getData(), bytes.getSize());
  // The key is a slash and the entry name up to its first dot, even when that dot is in a folder
  // name: "v1.2/readme" becomes "/v1".
  EXPECT_EQ(r.keys, juce::StringArray({"/a=a.dat", "/noext=noext", "/v1=v1.2/readme"}));
}

TEST(StuffRepository, densityOrderPutsTheDisplaysVariantFirst) {
  // Archive order 1x, 2x, plain, 2x, 1x: at scale 2 the 2x entries come first (the later
  // one before the earlier), then the 1x ones (likewise), then the plain one.
  struct Recording : rk::StuffRepository {
    juce::StringArray entries;
    void addEntry(const juce::String&, const juce::String& entry, juce::InputStream&) override { entries.add(entry); }
  } r;
  ZipWriter zip;
  // The entries can be empty because this override does not call the base version, so nothing is
  // decoded.
  for (const char* name : {"a@1x.png", "a@2x.png", "p.png", "b@2x.png", "b@1x.png", "c@2X.png"}) zip.add(name, "");
  const auto bytes = zip.finish();
  ScopedDisplayScale scale(2.0);
  r.loadFromMemory(bytes.getData(), bytes.getSize());
  EXPECT_EQ(r.entries, juce::StringArray({"b@2x.png", "a@2x.png", "b@1x.png", "a@1x.png", "p.png", "c@2X.png"}));
}

TEST(Rc4, matchesThePublishedKeystreamAndRekeys) {
  // RFC 6229: key 0x0102030405, keystream offset 0.
  const juce::uint8 key[] = {1, 2, 3, 4, 5};
  const juce::uint8 expected[] = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27};
  rk::Rc4 plain(key, 5, 0);
  // The cipher XORs its keystream into the buffer, so a buffer of zeros shows the keystream
  // itself.
  juce::uint8 buffer[8] = {};
  plain.process(buffer, 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(buffer[k], expected[k]) << k;
  EXPECT_EQ(plain.getPosition(), 8u);

  // The third argument is the rekey interval in bytes. With 4 the key schedule starts over after
  // every fourth byte, so the first four keystream bytes repeat; with 0, as above, the stream runs
  // on.
  rk::Rc4 rekeyed(key, 5, 4);
  juce::uint8 repeated[12] = {};
  rekeyed.process(repeated, 12);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(repeated[k], expected[k % 4]) << k;
  EXPECT_EQ(rekeyed.getRekeyInterval(), 4);

  juce::uint8 one = 0, other = 0;
  // Position 6 is byte 6 % 4 = 2 of its block, so it yields the same keystream byte as position 2.
  rekeyed.seek(6);
  rekeyed.process(&one, 1);
  rekeyed.seek(2);
  rekeyed.process(&other, 1);
  EXPECT_EQ(one, expected[2]);
  EXPECT_EQ(other, expected[2]);

  rk::Rc4 seeking(key, 5, 0);
  seeking.skip(7);
  seeking.seek(3);  // backwards: the schedule runs again
  juce::uint8 b = 0;
  seeking.process(&b, 1);
  EXPECT_EQ(b, expected[3]);
}

TEST(TypefaceTools, bakeAndRestyle) {
  TempDir t;
  // Pairs of first character and count, closed by a pair of zeros: 65 and 3 stand for A, B and C.
  const int ranges[] = {65, 3, 0, 0};
  ASSERT_TRUE(rk::bakeTypeface("DejaVu Sans", "Book", 0, t / "Abc.bin", ranges));
  {
    // The block closes this stream before the same file is rewritten below. The baked typeface is
    // named after the file.
    juce::FileInputStream in(t / "Abc.bin");
    juce::CustomTypeface baked(in);
    EXPECT_EQ(baked.getName(), "Abc");
    EXPECT_GT(baked.getStringWidth("ABC"), 0.5f);
  }
  // Style 3 is bold (1) plus italic (2), as in juce::Font's flags. The glyphs have to survive the
  // restyling.
  ASSERT_TRUE(rk::restyleTypefaceFile(t / "Abc.bin", 3, "Headline"));
  juce::FileInputStream in(t / "Abc.bin");
  juce::CustomTypeface restyled(in);
  EXPECT_EQ(restyled.getName(), "Headline");
  EXPECT_EQ(restyled.getStyle(), "Bold Italic");
  EXPECT_GT(restyled.getStringWidth("ABC"), 0.5f);
  EXPECT_FALSE(rk::restyleTypefaceFile(t / "none.bin", 0, {}));

  ASSERT_TRUE(rk::bakeDefaultTypeface("DejaVu Sans", "Book", 0, t / "Default.bin"));
  juce::FileInputStream din(t / "Default.bin");
  juce::CustomTypeface full(din);
  // The infinity sign lies outside Latin-1, so its width shows that the default ranges reach
  // further than that.
  EXPECT_GT(full.getStringWidth(juce::String::charToString(0x221e)), 0.1f);
  // Three glyphs against 259: the ranges decide what is copied.
  EXPECT_LT((t / "Abc.bin").getSize() * 10, (t / "Default.bin").getSize());
}

}  // namespace
