#pragma once
// Natural-order comparison of texts, by which presets, packs, favourites and browser
// columns are sorted: digit runs compare by value (file2 before file10), ASCII letters
// without case, digits before letters and punctuation at the same place.

#include <string>

// Negative, 0 or positive like strcmp; texts equal apart from leading zeros and case give 0.
int compareNaturalCore(const char* a, const char* b);
// compareNaturalCore, with ties broken by a case-insensitive comparison.
int compareNatural(const char* a, const char* b);
// Texts beginning with '-' sort before other non-empty texts; otherwise compareNatural.
int compareNaturalDashFirst(const char* a, const char* b);

inline int compareNaturalCore(const std::string& a, const char* b) { return compareNaturalCore(a.c_str(), b); }
inline int compareNaturalCore(const char* a, const std::string& b) { return compareNaturalCore(a, b.c_str()); }
inline int compareNaturalCore(const std::string& a, const std::string& b) {
  return compareNaturalCore(a.c_str(), b.c_str());
}
