#pragma once
// Null tests against a kept rendering: an effect's output for a fixed signal and setting,
// stored as little-endian float32 (left and right interleaved) in a test folder's data/,
// and compared sample by sample with what the effect renders now. Set
// VELMOR_WRITE_NULL_REFERENCES=1 to write the files instead (done once from the build
// whose output the tests keep).

#include <string>
#include <utility>
#include <vector>

#include "dsp/effect.h"

namespace testsupport {

// `frames` 16-sample frames of two decorrelated noise channels (bursts at changing
// levels) through an effect of the factory code's class at 48 kHz, set by (index, native
// value) pairs after reset. Left and right interleaved.
std::vector<float> renderStereoNoise(DspEffect& fx, const std::vector<std::pair<int, float>>& params, int frames);

struct NullResult {
  bool ok = false;
  std::string message;   // why it failed, or the residual found
  double residualDb = 0;  // largest |now - kept| relative to the kept peak, in dB
};

// Compares `rendered` with data/<name>.f32 (or writes it, see above); the residual must
// stay below `limitDb` relative to the kept output's peak.
NullResult compareWithKept(const std::string& name, const std::vector<float>& rendered, double limitDb);

}  // namespace testsupport
