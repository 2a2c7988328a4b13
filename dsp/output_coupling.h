#pragma once
// A first-order high-pass at a few hertz, as a circuit's output coupling capacitor.

#include "dsp/biquad.h"
#include "dsp/denormal_guard.h"

// The output coupling capacitor of an effect whose modelled circuit passes DC: asymmetric
// clipping, or a gain that follows an asymmetric waveform within its cycle, puts DC on the
// signal while notes play, and a first-order high-pass well below the audible band keeps
// it (and the step at every note start and end) off the output. One section per channel.
struct OutputCoupling {
  static constexpr float kCornerHz = 5.0f;
  OnePole section[2];

  void setSampleRate(float fs) noexcept {
    section[0].sampleRate = fs;
    section[0].setHighpass(kCornerHz);
    section[1].copyCoefficients(section[0]);
  }
  void reset() noexcept {
    for (OnePole& s : section) s.clearState();
  }
  void process(float* frame, int channel) noexcept {
    section[channel].processInPlace(frame);
    ::flushTiny(section[channel]);
  }
};
