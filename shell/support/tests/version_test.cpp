/*
 * Checks how version texts are parsed, packed into one integer and printed again. The major part
 * lies above bit 16 and the other two take eight bits each, so comparing integers orders versions.
 * The last test reads the version of the running module and expects other paths to fail.
 */
#include "shell/support/version.h"

#include <gtest/gtest.h>

TEST(Version, parseTable) {
  struct Case {
    const char* text;
    uint32_t expect;
  };
  const Case cases[] = {
      {"2.1.4", 0x020104},
      {"2.1", 0x020100},
      {"2.1.4b", 0x020104},
      {"2.1.4.7", 0x020104},
      {"300.2.1", (300u << 16) | 0x0201},
      {"2.x1.3", 0x020003},                // the rest of a part after another character is skipped
      {"", 0},
      {"99999999999999999999.1.1", 0xFFFF0101},  // saturates, never overflows
      {"1.99999999999.2", 0x01FF02},
      {"70000.300.256", 0xFFFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseVersionString(c.text), c.expect) << "'" << c.text << "'" << std::hex << " got "
                                                    << parseVersionString(c.text);
}

TEST(Version, packClampsAndFieldsRoundTrip) {
  // Each part goes to its nearest bound: 70000 to 65535, 300 to 255 and -1 to 0.
  uint32_t v = packVersion(70000, 300, -1);
  EXPECT_EQ(versionMajor(v), 65535);
  EXPECT_EQ(versionMinor(v), 255);
  EXPECT_EQ(versionBuild(v), 0);
  EXPECT_EQ(formatVersion(0x020104), "2.1.4");
  EXPECT_EQ(formatVersion(packVersion(300, 2, 1)), "300.2.1");
  // As text "10" would sort before "4"; packed, 0x020104 is below 0x02010A.
  EXPECT_LT(parseVersionString("2.1.4"), parseVersionString("2.1.10")) << "packed versions compare in order";
  EXPECT_LT(parseVersionString("2.9.9"), parseVersionString("10.0.0"));
  // 214748364 * 10 + 7 is exactly the largest int32_t, so 8 is the first digit to saturate.
  EXPECT_EQ(accumulateDigitSaturating(214748364, 7), 2147483647);
  EXPECT_EQ(accumulateDigitSaturating(214748364, 8), 2147483647);
  EXPECT_EQ(accumulateDigitSaturating(12, 3), 123);
}

TEST(Version, onlyTheOwnModuleHasAVersion) {
  uint32_t v = 77;
  EXPECT_FALSE(readFileVersionOrZero("/etc/hostname", v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(readFileVersion("/no/such/file", v));
  std::string own = ownModulePath();
  ASSERT_FALSE(own.empty());
  EXPECT_TRUE(readFileVersion(own.c_str(), v));
  EXPECT_EQ(v, kProductVersion);
}
