#pragma once
// Building blocks of the circuit-model equalisers' amplifier stages: the 2x oversampling path with the fixed delay that
// keeps the main signal in step with it, and a stage that adds a term computed from its low-passed signal (at the
// stream's rate or at twice it).

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/control_rate.h"
#include "dsp/frame.h"
#include "dsp/oversampler.h"

// Fixed delay matching the oversampled stages' latency.
struct StageDelay {
  static constexpr int kLength = 3;
  float ring[kLength] = {};
  int pos = 0;
  void reset() {
    for (float& v : ring) v = 0.0f;
    pos = 0;
  }
  void process(float* x, int count) {
    for (int i = 0; i < count; ++i) {
      const float y = ring[pos];
      ring[pos] = x[i];
      x[i] = y;
      pos = pos + 1 == kLength ? 0 : pos + 1;
    }
  }
};

// One oversampling path: 2x up, half-band down.
struct StageOversampler {
  float upHistory[3] = {};
  Decimator2x down;
  void reset() {
    for (float& v : upHistory) v = 0.0f;
    down.reset();
  }
};

// A stage whose term is f(stage low-pass(x)) per sample: at the stream's rate, or at
// twice it (up-sampled x, the term decimated, x delayed by the path's latency to match).
struct SideTermStage {
  static constexpr int32_t kLatency = StageDelay::kLength;

  Biquad lowpass;
  StageOversampler os;
  StageDelay delay;

  void reset() {
    lowpass.clearState();
    os.reset();
    delay.reset();
  }
  // The low-pass (damping 1.42) at hz, or at oversampledHz for twice the rate.
  void design(float fs, bool oversampled, float hz, float oversampledHz) {
    lowpass.sampleRate = oversampled ? 2.0f * fs : fs;
    lowpass.setLowpass(oversampled ? oversampledHz : hz, 1.42f);
  }
  template <class F>
  void term(float* x, float* out, bool oversampled, F f) {
    if (!oversampled) {
      for (int i = 0; i < kFrameSize; ++i) out[i] = f(lowpass.tick(x[i]));
      return;
    }
    float up[2 * kFrameSize];
    upsample2x(os.upHistory, up, x, kFrameSize);
    for (float& v : up) v = f(lowpass.tick(v));
    os.down.filter(out, up);
    delay.process(x, kFrameSize);
  }
};

// The oversampling row (on above 0.5): on a change every stage restarts from silence and
// is designed for the new rate. Returns whether it changed.
inline bool switchOversampling(bool& on, float value, SideTermStage* stages, int count, float fs, float hz,
                               float oversampledHz) {
  if (on == (value > 0.5f)) return false;
  on = value > 0.5f;
  for (int k = 0; k < count; ++k) {
    stages[k].reset();
    stages[k].design(fs, on, hz, oversampledHz);
  }
  return true;
}
