#pragma once
// Pieces shared by the circuit-model compressors: a level meter read in dB, the
// gain-reduction read that relaxes toward 0 dB, the six-index meter query of the
// linked-stereo / mid-side compressors, their solo factors and side-chain split.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/compression_curve.h"
#include "dsp/level_detector.h"

// 20·log10 of the meter's level, or -10000 when the level is below 1e-4.
inline float readDb(const LevelDetector& meter) {
  return meter.level >= 1e-4f ? 20.0f * std::log10(meter.level) : kPeakFloorDb;
}

// The four meters of a linked-stereo / mid-side compressor: input left or mid, input right
// or side, output left or mid, output right or side.
struct CompressorMeters {
  LevelDetector meters[4];

  void setThresholdDb(float dB) {
    for (auto& m : meters) m.setThresholdDb(dB);
  }
  void setOutputGainDb(float dB) {
    for (auto& m : meters) m.setOutputGainDb(dB);
  }
  void releaseMs(float ms) {
    for (auto& m : meters) m.releaseMs(ms);
  }
  void feed(int first, const AlignedBlock16* frames, int channels) {
    meters[first].processFrame(frames[0]);
    if (channels > 1) meters[first + 1].processFrame(frames[1]);
  }

  // Index 0/1: gain reductions (grMain, grSide are called only when read); 2/3 input
  // meters, 4/5 output meters. In linked stereo the odd indices read 0 and the even ones
  // the larger of the two channels.
  template <typename ReadMain, typename ReadSide>
  float query(int32_t which, bool midSide, int channels, ReadMain grMain, ReadSide grSide) {
    switch (which) {
      case 0:
        return grMain();
      case 1:
        return midSide ? grSide() : 0.0f;
      case 2:
      case 4: {
        const int m = which == 2 ? 0 : 2;
        if (midSide) return readDb(meters[m]);
        if (channels < 2) return std::max(readDb(meters[m]), kMeterFloorDb);
        return std::max(readDb(meters[m]), readDb(meters[m + 1]));
      }
      case 3:
      case 5:
        return midSide ? readDb(meters[which == 3 ? 1 : 3]) : 0.0f;
      default:
        return 0.0f;
    }
  }
};

// Reads a linear gain meter in dB (never below -1000), then moves it `share` of the way
// toward unity, so it relaxes while nothing processes.
inline float readGainMeter(float& meter, float share) {
  const float dB = gainToDbFloored(meter);
  meter += (1.0f - meter) * share;
  return dB;
}

// Solo of the mid-side compressors: a channel's compressed signal is muted when only the
// other channel is soloed.
inline float midSoloFactor(bool midSolo, bool sideSolo) { return sideSolo && !midSolo ? 0.0f : 1.0f; }
inline float sideSoloFactor(bool midSolo, bool sideSolo) { return midSolo && !sideSolo ? 0.0f : 1.0f; }

// The detector frames of the mid and side channels from `count` side-chain frames: the
// side chain's mid (A + B)/2 and side (A − B)·sideScale, or a single frame for both.
// Returns the side-chain count the inner channels get (0 or 1).
inline int32_t splitSideChain(AlignedBlock16& midKey, AlignedBlock16& sideKey, const AlignedBlock16* keys,
                              int32_t count, float sideScale) {
  if (count <= 0) return 0;
  if (count == 1) {
    midKey = sideKey = keys[0];
    return 1;
  }
  for (int i = 0; i < kFrameSize; ++i) {
    midKey[i] = (keys[0][i] + keys[1][i]) * 0.5f;
    sideKey[i] = (keys[0][i] - keys[1][i]) * sideScale;
  }
  return 1;
}
