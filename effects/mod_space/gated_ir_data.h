#pragma once
// The non-linear reverb's stored impulse: a gated reverb response per output channel at
// 44100 Hz, loudest between samples 2048 and 6143 and all but silent after 12288.

constexpr int kGatedIrLength = 16384;
extern const float kGatedIr[2][kGatedIrLength];
