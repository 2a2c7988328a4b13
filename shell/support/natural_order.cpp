#include "shell/support/natural_order.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the digit runs at a and b by value and moves both past them. Runs of any
// length compare exactly (no overflow): after their leading zeros, the longer run is the
// larger number, and runs of equal length compare digit by digit.
int compareDigitRuns(const char*& a, const char*& b) {
  while (*a == '0' && isDigit(a[1])) ++a;
  while (*b == '0' && isDigit(b[1])) ++b;
  const char* aStart = a;
  const char* bStart = b;
  while (isDigit(*a)) ++a;
  while (isDigit(*b)) ++b;
  const ptrdiff_t aLength = a - aStart;
  const ptrdiff_t bLength = b - bStart;
  if (aLength <= 9 && bLength <= 9) {
    int64_t aValue = 0;
    int64_t bValue = 0;
    for (const char* p = aStart; p < a; ++p) aValue = aValue * 10 + (*p - '0');
    for (const char* p = bStart; p < b; ++p) bValue = bValue * 10 + (*p - '0');
    return static_cast<int>(aValue - bValue);
  }
  if (aLength != bLength) return aLength < bLength ? -1 : 1;
  for (ptrdiff_t i = 0; i < aLength; ++i) {
    if (aStart[i] != bStart[i]) return aStart[i] < bStart[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

int compareNaturalCore(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  if (*a == 0) return *b != 0 ? -1 : 0;
  while (*a != 0) {
    if (*b == 0) return 1;
    const bool aDigit = isDigit(*a);
    const bool bDigit = isDigit(*b);
    if (aDigit && bDigit) {
      const int difference = compareDigitRuns(a, b);
      if (difference != 0) return difference;
      continue;
    }
    if (aDigit) return -1;
    if (bDigit) return 1;
    const signed char ca = static_cast<signed char>(foldAscii(*a));
    const signed char cb = static_cast<signed char>(foldAscii(*b));
    if (ca != cb) return ca - cb;
    ++a;
    ++b;
  }
  return *b != 0 ? -1 : 0;
}

int compareNatural(const char* a, const char* b) {
  const int core = compareNaturalCore(a, b);
  if (core != 0) return core;
  return strcasecmp(a ? a : "", b ? b : "");
}

int compareNaturalDashFirst(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  const bool aDash = a[0] == '-';
  const bool bDash = b[0] == '-';
  if (aDash && b[0] != 0 && !bDash) return -1;
  if (bDash && a[0] != 0 && !aDash) return 1;
  return compareNatural(a, b);
}
