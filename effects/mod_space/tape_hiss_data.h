#pragma once
// The multi-head echo's tape-hiss loop (tools/gen_tape_hiss): signed 16-bit samples at
// 44100 Hz, read cyclically.

#include <cstdint>

constexpr int32_t kTapeHissLength = 76709;
extern const int16_t kTapeHiss[kTapeHissLength];
