#pragma once
// The fitted matched-design correction tables, embedded at build time from
// dsp/data/correction_tables.bin (float32, little-endian; written by
// tools/gen_correction_tables/gen_correction_tables.py).

#include <cstddef>

inline constexpr size_t kCorrectionTableValues = 2 * 51 * 25 + 3 * 51 * 31 + 3 * 26 * 11 + 9 * 26 * 25 * 11 +
                                                 3 * 26 * 25 * 13 * 13;

extern "C" const unsigned char velmorCorrectionTables[];
extern "C" const unsigned char velmorCorrectionTablesEnd[];
