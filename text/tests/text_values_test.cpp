/*
 * Pins the exact text and bytes that the separator list, the Base64 coder and the value formatter
 * produce, mostly through tables of inputs with their expected results. The list and Base64 tests
 * also make round trips, among them some that do not return the original, such as a token holding
 * the separator. In the format table a flag in each row selects the long or the short function.
 * The last test compares the encoder with JUCE's own over several lengths.
 */
#include <gtest/gtest.h>

#include "text/base64.h"
#include "text/separated_values.h"
#include "text/value_format.h"

namespace {

// The length comes from strlen, so the terminating zero is left out and a zero inside the text
// would cut the block short.
juce::MemoryBlock bytesOf(const char* s) { return juce::MemoryBlock(s, std::strlen(s)); }

TEST(SeparatedValues, splitsAtEverySeparatorAndJoinsBack) {
  struct Case {
    const char* text;
    int size;
    const char* joined;
  } cases[] = {{"a;b;c", 3, "a;b;c"}, {"", 0, ""}, {";", 2, ";"}, {"a;;b;", 4, "a;;b;"},
               {"-1;-1;", 3, "-1;-1;"}, {"one", 1, "one"}};
  for (const auto& c : cases) {
    // The size tells apart what the joined text cannot explain: "" gives no token, while ";" gives
    // two empty ones.
    rk::SeparatedValues sv(c.text, ';');
    EXPECT_EQ(sv.size(), c.size) << c.text;
    EXPECT_EQ(sv.toString(), juce::String(c.joined)) << c.text;
  }
  rk::SeparatedValues sv("a;;b;", ';');
  EXPECT_EQ(sv[0], "a");
  EXPECT_EQ(sv[1], "");
  EXPECT_EQ(sv[2], "b");
  EXPECT_EQ(sv[3], "");
}

TEST(SeparatedValues, appendsTokensUnchangedAndGuardsIndices) {
  rk::SeparatedValues sv(';');
  sv << juce::String("x;y") << -5;
  EXPECT_EQ(sv.size(), 2);
  EXPECT_EQ(sv[1], "-5");
  EXPECT_EQ(sv[-1], "");
  EXPECT_EQ(sv[2], "");
  // The list joins to "x;y;-5", so its two tokens come back as three.
  rk::SeparatedValues back(sv.toString(), ';');
  EXPECT_EQ(back.size(), 3);
  EXPECT_EQ(back[0], "x");
  EXPECT_EQ(back[1], "y");
  // An index past the end must leave the list as it is.
  sv.remove(7);
  EXPECT_EQ(sv.size(), 2);
  sv.remove(0);
  EXPECT_EQ(sv[0], "-5");
  // The copy keeps its one token after the original is cleared, which shows that the two do not
  // share their contents.
  rk::SeparatedValues copy = sv;
  sv.clear();
  EXPECT_EQ(sv.size(), 0);
  EXPECT_EQ(copy.size(), 1);
  // A single empty token joins to the empty text, which parses back to nothing.
  rk::SeparatedValues single(';');
  single << juce::String();
  EXPECT_EQ(single.toString(), "");
  EXPECT_EQ(rk::SeparatedValues(single.toString(), ';').size(), 0);
}

TEST(Base64, encodesWithPadding) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"ABC", "QUJD"}, {"A", "QQ=="}, {"AB", "QUI="}, {"", ""}, {"ABCD", "QUJDRA=="}};
  for (const auto& c : cases) EXPECT_EQ(rk::Base64::encode(bytesOf(c.in)), juce::String(c.out)) << c.in;
}

TEST(Base64, decodesLeniently) {
  EXPECT_EQ(rk::Base64::decodeToBlock("QQ=="), bytesOf("A"));
  EXPECT_EQ(rk::Base64::decodeToBlock("QUI="), bytesOf("AB"));
  // Decoding ends at the first '=', so the second group adds nothing.
  EXPECT_EQ(rk::Base64::decodeToBlock("QUJD=QUJD"), bytesOf("ABC"));
  // One character carries six bits, too few for a byte.
  EXPECT_EQ(rk::Base64::decodeToBlock("Q").getSize(), 0u);
  EXPECT_EQ(rk::Base64::decodeToBlock("QUI"), bytesOf("AB"));  // no padding: whole bytes
  // A space counts as 255 and spills into the neighbouring bits.
  const juce::MemoryBlock spaced = rk::Base64::decodeToBlock("QU JD");
  ASSERT_EQ(spaced.getSize(), 3u);
  EXPECT_NE(spaced, bytesOf("ABC"));
  // Q is 16 and U is 20, so the first byte is still 64 + 1 = 65, the letter A. The space then
  // changes the other two: 64 + 15 = 79 instead of 66, and 192 + 9 = 201 instead of 67. The final
  // D is left alone in its group and gives no byte.
  EXPECT_EQ(static_cast<uint8_t>(spaced[0]), static_cast<uint8_t>((16 << 2) + ((20 & 0x30) >> 4)));
  EXPECT_EQ(static_cast<uint8_t>(spaced[1]), static_cast<uint8_t>(((20 & 0x0F) << 4) + ((255 & 0x3C) >> 2)));
  EXPECT_EQ(static_cast<uint8_t>(spaced[2]), static_cast<uint8_t>(((255 & 0x03) << 6) + 9));
  // The destination is emptied first.
  juce::MemoryBlock dest = bytesOf("old data");
  rk::Base64::decode(dest, "QQ==");
  EXPECT_EQ(dest, bytesOf("A"));
  // Round trip of every byte value.
  juce::MemoryBlock all;
  // Copies the first byte of i in memory, which is its low byte on a little-endian machine.
  for (int i = 0; i < 256; ++i) all.append(&i, 1);
  EXPECT_EQ(rk::Base64::decodeToBlock(rk::Base64::encode(all)), all);
}

struct FormatCase {
  float value;
  bool kilo, milli, shortForm;
  const char* text;
};

TEST(ValueFormat, choosesDecimalsByMagnitude) {
  // Some rows sit on the edges of the rules: 999.6 is below the kilo step and still rounds to
  // "1000", 150.5 and 2500.5 go to the even neighbour, and -3.25 in the short form rounds its half
  // up in magnitude to "-3.3".
  const FormatCase cases[] = {
      {0.005f, false, true, false, "5.00 m"},  {0.05f, false, true, false, "50.0 m"},
      {0.5f, false, true, false, "500 m"},     {1500, true, false, false, "1.50 k"},
      {15000, true, false, false, "15.0 k"},   {12345, true, false, false, "12.3 k"},
      {1000, true, false, false, "1.00 k"},    {999.6f, true, false, false, "1000"},
      {0.5f, false, false, false, "0.500"},    {5, false, false, false, "5.00"},
      {50, false, false, false, "50.0"},       {500, false, false, false, "500"},
      {150.5f, false, false, false, "150"},    {2500.5f, false, false, false, "2500"},
      {-3.25f, false, false, false, "-3.25"},  {-3.25f, false, false, true, "-3.3"},
      {0.0f, true, true, false, "0.0"},        {-0.0f, true, true, true, "0.0"},
      {0.005f, false, true, true, "5.0 m"},    {0.0125f, false, true, true, "12 m"},
      {0.0999f, false, true, true, "100 m"},   {1500, true, false, true, "1.5 k"},
      {15000, true, false, true, "15 k"},      {0.5f, false, false, true, "0.50"},
      {50, false, false, true, "50"},          {2.0f, true, true, false, "2.00"},
  };
  for (const auto& c : cases) {
    // The minus sign in the expected texts is the negative prefix passed here; the number itself
    // is formatted without a sign.
    const juce::String got = c.shortForm ? rk::formatValueWithUnitShort(c.value, c.kilo, c.milli, "", "-")
                                         : rk::formatValueWithUnit(c.value, c.kilo, c.milli, "", "-");
    EXPECT_EQ(got, juce::String(c.text)) << "value " << c.value << " kilo " << c.kilo << " milli " << c.milli
                                         << " short " << c.shortForm;
  }
  EXPECT_EQ(rk::formatValueWithUnit(2.5f, false, false, "+", "-"), "+2.50");
}

}  // namespace

namespace {

// JUCE's own encoder is the reference for every tail length and every byte value.
TEST(Base64, roundTripsEveryTailLengthAgainstTheReferenceEncoder) {
  juce::MemoryBlock all(300);
  // Because 7 is odd, the first 256 bytes take every byte value once before the pattern repeats.
  for (size_t i = 0; i < all.getSize(); ++i) all[i] = static_cast<char>(i * 7 + 3);
  // The lengths cover each remainder of a division by three, and so each amount of padding, as
  // well as the empty block.
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 256u, 299u, 300u}) {
    const juce::MemoryBlock block(all.getData(), n);
    const juce::String text = rk::Base64::encode(block);
    EXPECT_EQ(text, juce::Base64::toBase64(block.getData(), block.getSize())) << n;
    // Each started group of three bytes takes four characters: for 4 bytes, (4 + 2) / 3 is 2 in
    // whole numbers, which gives 8.
    EXPECT_EQ(text.length(), static_cast<int>((n + 2) / 3 * 4)) << n;
    const juce::MemoryBlock back = rk::Base64::decodeToBlock(text);
    // Stops here on a wrong size, before the contents are compared.
    ASSERT_EQ(back.getSize(), n);
    if (n > 0) {  // JUCE compares empty blocks through a null memcmp
      EXPECT_EQ(back, block) << n;
    }
  }
}

}  // namespace
