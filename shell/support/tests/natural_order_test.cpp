/*
 * Checks the natural string comparisons with tables of pairs and with one sorted preset list. The
 * core comparison treats names as equal if they differ just in case or leading zeros, and the full
 * one breaks the tie for zeros.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/support/natural_order.h"

namespace {

// The size of a result varies, so the tables compare its sign.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(NaturalOrder, comparesDigitRunsByValueAndLettersWithoutCase) {
  // "01" and "1" have the same value, so the core gives 0 and the full comparison puts the longer
  // spelling first.
  struct Case {
    const char* a;
    const char* b;
    int core;     // sign of compareNaturalCore
    int natural;  // sign of compareNatural
  } cases[] = {
      {"a2", "a10", -1, -1},  {"a10", "A11", -1, -1}, {"A11", "b1", -1, -1},  {"01", "1", 0, -1},
      {"1x", "x1", -1, -1},   {"x1", "xa", -1, -1},   {"", "a", -1, -1},      {"", "", 0, 0},
      {"abc", "ab", 1, 1},    {"ABC", "abc", 0, 0},  {"file2", "file10", -1, -1},
      // Digit runs beyond 32 bits compare exactly instead of overflowing.
      {"p99999999999999999999", "p100000000000000000000", -1, -1},
      {"p4294967296", "p4294967295", 1, 1},
      {"p000000000000012", "p12", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(compareNaturalCore(c.a, c.b)), c.core) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(compareNatural(c.a, c.b)), c.natural) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, since std::sort relies on a consistent order.
    EXPECT_EQ(sign(compareNatural(c.b, c.a)), -c.natural) << c.b << " vs " << c.a;
  }
  EXPECT_EQ(compareNaturalCore("a7", "a3"), 4) << "the difference of the numbers";
}

TEST(NaturalOrder, dashFirstSortsPresetLists) {
  std::vector<std::string> names = {"Alpha", "b10", "-Default", "b9", "-Another", ""};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return compareNaturalDashFirst(a.c_str(), b.c_str()) < 0; });
  // The empty name comes first, then names with a dash, then the rest, where b9 precedes b10 by
  // number.
  const std::vector<std::string> expected = {"", "-Another", "-Default", "Alpha", "b9", "b10"};
  EXPECT_EQ(names, expected);
}

}  // namespace
