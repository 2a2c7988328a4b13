#pragma once
// Butterworth shelving designs of order 1 to 8: low shelf, high shelf and band shelf.
// An analog low-shelf prototype (gain g at 0, 1 at infinity; poles on a circle of radius
// g^(-1/2N), zeros on one of radius g^(1/2N), at the Butterworth angles) is taken to z
// by the prewarped low-pass, high-pass or band-pass bilinear mapping and gathered into
// stages of at most second order. The first stage's numerator carries the gain that
// makes the response 1 at the reference end (Nyquist for the low shelf, 0 Hz for the
// high shelf, the farther end from the centre for the band shelf).
//
// The angle of the first pole pair (the one nearest the imaginary axis) is multiplied by
// a shape factor: 1 is the plain Butterworth shelf, larger values give a resonant
// corner, smaller a gentler one.

#include <cstdint>

namespace dspfilters {

// One stage in the usual direct form: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Stage {
  double a1 = 0.0;
  double a2 = 0.0;
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
};

constexpr int kMaxOrder = 8;

struct Cascade {
  int32_t stageCount = 0;
  Stage stages[kMaxOrder];

  // |H| at a frequency given as a fraction of the sample rate.
  double magnitudeAt(double normalisedFrequency) const noexcept;
};

// Design frequencies are limited to at most 0.45 of the sample rate (the prewarping
// tangent runs away toward Nyquist), the order to 1 .. kMaxOrder.
void butterworthLowShelf(Cascade& out, int order, double sampleRate, double cutoffHz, double gainDb,
                         double shape = 1.0) noexcept;
void butterworthHighShelf(Cascade& out, int order, double sampleRate, double cutoffHz, double gainDb,
                          double shape = 1.0) noexcept;
// Band edges at centre -/+ width/2, each kept inside (0, 0.499 fs); order N gives N stages.
void butterworthBandShelf(Cascade& out, int order, double sampleRate, double centreHz, double widthHz,
                          double gainDb, double shape = 1.0) noexcept;

}  // namespace dspfilters
